// velmora_signal_helper: the program as its main() builds it (application
// object, signal watcher, window), brought into one state, so that a test
// can send it a signal from outside and watch it end.
//
// Usage: velmora_signal_helper MODE [DATABASE]
//   idle     the window as started, nothing attached
//   open     DATABASE opened with "Apri Database"
//   walk     DATABASE opened and "Sostituisti stringa" pressed with the
//            default texts, the confirmation answered Yes
//   confirm  DATABASE opened and "Sostituisti stringa" pressed, the
//            confirmation left open
//   stall    DATABASE opened, then the user-interface thread held in one
//            long call (a database call that does not come back), so that
//            the event loop cannot run
// On standard output, flushed at once: "ready" once the state is reached,
// "committed N" before each update of a walk (N rows committed so far),
// "progress" when the progress box shows, "box: TEXT" for every other box,
// "exec N" when the event loop returns N, then "detached" or "detach failed:
// TEXT" for the database still attached, and "closed" once the window is
// gone. The exit code is the event loop's, as in the program.
#include "app/TApplication.h"
#include "app/TForm1.h"
#include "app/TSignalWatcher.h"
#include "ibclient/binding/IGDSLibrary.h"
#include "ibclient/sql/TIBDatabase.h"
#include "tests/support/TShownBox.h"
#include "tests/support/TCommitReport.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    TSignalWatcher Signals([&application](int) { application.Terminate(); });
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1);
    auto form = std::make_unique<TForm1>();
    form->show();

    // Boxes: the confirmation answered (or left open), the progress box
    // reported, every other box reported and closed with Enter.
    QPointer<QWidget> seen;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible() || box == seen)
            return;
        seen = box;
        if (box->objectName() == QLatin1String("ProgressForm")) {
            Say(QStringLiteral("progress"));
            return;
        }
        const TShownBox shown = TShownBox::Of(box);
        if (shown.IsConfirmation()) {
            if (mode == QLatin1String("walk"))
                QTest::keyClick(box, Qt::Key_Y);
            else
                Say(QStringLiteral("ready"));
            return;
        }
        Say(QStringLiteral("box: ") + shown.text);
        QTest::keyClick(box, Qt::Key_Return);
    });
    boxes.start(5);

    if (mode != QLatin1String("idle")) {
        form->Edit1->setText(args.value(2));
        RunHandler(form->SpeedButton2, [&] { form->SpeedButton2Click(); });
    }
    std::unique_ptr<TCommitReport> report;
    QTimer::singleShot(0, [&] {
        if (mode == QLatin1String("walk") || mode == QLatin1String("confirm")) {
            report = std::make_unique<TCommitReport>();
            form->Button2->click();
            report.reset();
            return;
        }
        Say(QStringLiteral("ready"));
        if (mode == QLatin1String("stall"))
            std::this_thread::sleep_for(std::chrono::minutes(2));
    });

    const int code = application.exec();
    Say(QStringLiteral("exec %1").arg(code));
    if (form->IBDatabase1->Connected()) {
        try {
            form->IBDatabase1->SetConnected(false);
            Say(QStringLiteral("detached"));
        } catch (const Exception& E) {
            Say(QStringLiteral("detach failed: ") + E.Message());
        }
    }
    form.reset();
    Say(QStringLiteral("closed"));
    return code;
}
