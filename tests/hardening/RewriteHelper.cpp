// velmora_rewrite_helper: the program's window in a process of its own, for
// tests that must kill the program in the middle of a rewrite (the program
// itself reads no command line and cannot be driven from outside).
//
// Usage: velmora_rewrite_helper DATABASE SEARCH REPLACEMENT
// It opens the window, types DATABASE into the path box and presses
// "Apri Database", puts SEARCH and REPLACEMENT into the two lower boxes and
// presses "Sostituisti stringa", answering Yes to the confirmation and Enter
// to every other box. On standard output, flushed at once, it writes
// "committed N" before each update (N rows committed so far), "box: TEXT"
// for each box other than the confirmation, and "done" at the end; the exit
// code is 0 when "Finito!" was shown, else 1.
#include "app/TApplication.h"
#include "app/TForm1.h"
#include "tests/support/TBoxAnswers.h"
#include "tests/support/TCommitReport.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: velmora_rewrite_helper DATABASE SEARCH REPLACEMENT\n");
        return 2;
    }
    bool finished = false;
    TBoxAnswers answers(Qt::Key_Y, [&](const TShownBox& box, QWidget*) {
        if (box.IsConfirmation())
            return;
        finished = finished || box.IsFinished();
        std::printf("box: %s\n", box.text.toUtf8().constData());
        std::fflush(stdout);
    });

    TForm1 form;
    form.show();
    form.Edit1->setText(args.at(1));
    form.SpeedButton2->click();
    form.Edit2->setText(args.at(2));
    form.Edit3->setText(args.at(3));
    {
        TCommitReport progress;
        form.Button2->click();
    }
    std::printf("done\n");
    std::fflush(stdout);
    return finished ? 0 : 1;
}
