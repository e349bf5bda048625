// The error display: what escapes an event handler is shown by the
// application object and the program goes on; the text rules of the error
// box; the application title; the box for a failed start-up.
#include "app/TApplication.h"
#include "ibclient/base/Exception.h"
#include "tests/support/ModalWatch.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// An error of the client layer's kind, as the start-up failure raises it.
class TestClientError : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
    // The class name is overridden so that the start-up box names EIBClientError rather than
    // EDatabaseError's own name, as the format check further down expects.
    QString ClassName() const override { return QStringLiteral("EIBClientError"); }
};

// An object whose event handler runs what the test gives it, then notes that
// the handler ran to its end. The error leaves through the application's
// notify only: it must not unwind through the toolkit's widget code, which
// is built without exception support (see RunHandler).
class Thrower : public QObject {
public:
    std::function<void()> Action;
    int Finished = 0;
    int EventsSeen = 0;

protected:
    // Only QEvent::User runs the test's action; every other event goes to QObject so the object
    // still behaves as usual.
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Counted before the action and Finished after it, so an error raised by the action leaves
        // EventsSeen one ahead of Finished for each handler it cut short.
        ++EventsSeen;
        if (Action)
            Action();
        ++Finished;
        return true;
    }
};

// A widget that counts the notices of a lost mouse capture.
class Grabber : public QWidget {
public:
    int Ungrabs = 0;

protected:
    bool event(QEvent* e) override
    {
        // The count is taken before QWidget handles the event, so a release of the grab is noted
        // even if the base class does nothing with it.
        if (e->type() == QEvent::UngrabMouse)
            ++Ungrabs;
        return QWidget::event(e);
    }
};

// The parts of a shown QMessageBox the tests compare: object name, window title as caption, text,
// icon and the button captions in the box's order.
struct ShownBox {
    QString objectName, caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Runs `deliver` and records every box shown meanwhile, closing each with
// its OK button.
std::vector<ShownBox> CollectBoxes(const std::function<void()>& deliver)
{
    std::vector<ShownBox> shown;
    // The watch calls this for each modal widget it sees; widgets that are not a QMessageBox are
    // passed over here.
    ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        ShownBox s{box->objectName(), box->windowTitle(), box->text(), box->icon(), {}};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        shown.push_back(s);
        // Clicking OK ends the box's modal loop so that deliver can return; a box without an OK
        // button would give a null button here.
        box->button(QMessageBox::Ok)->click();
    });
    deliver();
    EXPECT_EQ(watch.ForcedClose(), 0);
    return shown;
}

// Delivers an event to the object through the event loop's dispatch.
std::vector<ShownBox> SendEventAndCollectBoxes(Thrower& target)
{
    return CollectBoxes([&] {
        QEvent e(QEvent::User);
        // sendEvent delivers synchronously through the application's notify, so the error is
        // displayed and the box closed before this call returns.
        QCoreApplication::sendEvent(&target, &e);
    });
}

TEST(ErrorDisplay, AnErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    // Every later test relies on this global application object existing; only this test checks
    // it.
    ASSERT_NE(Application, nullptr);
    Application->SetTitle(QStringLiteral("Zidovi"));
    Thrower target;
    target.Action = [] { throw EDatabaseError(QStringLiteral("Database name is missing")); };
    std::vector<ShownBox> shown = SendEventAndCollectBoxes(target);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].objectName, QStringLiteral("ErrorBox"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("Zidovi"));
    // The period comes from AppendPeriod, since the message ends in a letter.
    EXPECT_EQ(shown[0].text, QStringLiteral("Database name is missing."));
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].buttons.size(), 1);
    // The throw skipped the handler's ++Finished, so the handler ended where the error was raised.
    EXPECT_EQ(target.Finished, 0) << "the handler must end where the error was raised";

    // The next event is handled as usual.
    target.Action = nullptr;
    EXPECT_TRUE(SendEventAndCollectBoxes(target).empty());
    // Both events reached the object, but only the second, which had no action, ran to its end.
    EXPECT_EQ(target.EventsSeen, 2);
    EXPECT_EQ(target.Finished, 1);
}

TEST(ErrorDisplay, AbortIsSilent)
{
    Thrower target;
    // Both the Abort call and a directly thrown EAbort show no box, yet Finished staying 0 shows
    // each still ended its handler.
    target.Action = [] { Abort(); };
    EXPECT_TRUE(SendEventAndCollectBoxes(target).empty());
    target.Action = [] { throw EAbort(QStringLiteral("not shown either")); };
    EXPECT_TRUE(SendEventAndCollectBoxes(target).empty());
    EXPECT_EQ(target.Finished, 0);
}

TEST(ErrorDisplay, ALineBrokenDatabaseErrorKeepsItsLines)
{
    Thrower target;
    target.Action = [] {
        throw EDatabaseError(QStringLiteral("Dynamic SQL Error\r\nSQL error code = -206\r\nColumn unknown\r\nEXTFILEX"));
    };
    std::vector<ShownBox> shown = SendEventAndCollectBoxes(target);
    ASSERT_EQ(shown.size(), 1u);
    // Each \r\n of the message becomes \n in the box, and the period goes after the last line.
    EXPECT_EQ(shown[0].text, QStringLiteral("Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nEXTFILEX."));
}

TEST(ErrorDisplay, AnObjectThatIsNotAnExceptionGetsTheApplicationErrorBox)
{
    // The executable's file name, escaped because it may hold dots or other characters special to
    // a regular expression.
    const QString module = QRegularExpression::escape(QCoreApplication::applicationFilePath().section('/', -1));
    struct Case {
        std::function<void()> raise;
        QString className;
    };
    // One standard exception and one plain int: neither derives from Exception, and both must be
    // shown by the generic box under their type names.
    const Case cases[] = {
        {[] { throw std::runtime_error("lost"); }, QStringLiteral("std::runtime_error")},
        {[] { throw 42; }, QStringLiteral("int")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className.toStdString());
        Thrower target;
        target.Action = c.raise;
        std::vector<ShownBox> shown = SendEventAndCollectBoxes(target);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].caption, QStringLiteral("Application Error"));
        EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        // "Exception %s in module %s at %p.\r\n%s%s\r\n" with two empty strings.
        const QRegularExpression format(QStringLiteral("^Exception %1 in module %2 at [0-9A-F]{%3}\\.\n\n$")
                                            .arg(QRegularExpression::escape(c.className), module)
                                            .arg(2 * sizeof(void*)));
        // The address is matched as uppercase hex padded to pointer width, for example 16 digits
        // in a 64-bit build, and each \r\n of the format appears as \n in the box.
        EXPECT_TRUE(format.match(shown[0].text).hasMatch()) << shown[0].text.toStdString();
    }
}

TEST(ErrorDisplay, AnInterruptedMouseCaptureEnds)
{
    Grabber grabber;
    grabber.resize(100, 100);
    grabber.show();
    // A live mouse grab is needed so that the error display has a capture to end.
    grabber.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &grabber);
    Thrower target;
    target.Action = [] { throw EDatabaseError(QStringLiteral("x")); };
    std::vector<ShownBox> shown = SendEventAndCollectBoxes(target);
    EXPECT_EQ(shown.size(), 1u);
    // Showing the box released the grab and sent exactly one UngrabMouse notice to the widget.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(grabber.Ungrabs, 1);
}

// A button's handler run through RunHandler: the error is shown, the click
// ends, and the button works again afterwards.
TEST(ErrorDisplay, AHeldButtonWhoseRepeatedActionFailsShowsOneBoxAndStopsRepeating)
{
    // The error box takes the release the button waits for; without it the
    // button would go on repeating the failing action behind the box.
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("+"), &window);
    // Repeats start after 50 ms and follow every 20 ms, so the 600 ms wait would bring many
    // repeats if the press were never taken away.
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(50);
    button->setAutoRepeatInterval(20);
    int actions = 0;
    QObject::connect(button, &QPushButton::clicked, button, [&] {
        ++actions;
        // RunHandler runs the throwing code inside the slot and shows the error there, so the
        // exception does not unwind through QAbstractButton's code.
        RunHandler(button, [] { throw EDatabaseError(QStringLiteral("Cannot move")); });
    });
    window.show();
    const std::vector<ShownBox> shown = CollectBoxes([&] {
        QTest::mousePress(button, Qt::LeftButton);
        // qWait runs the event loop, letting the repeat timer fire; the mouse is pressed but never
        // released by the test.
        QTest::qWait(600);
    });
    EXPECT_EQ(shown.size(), 1u);
    // A press alone emits no clicked, so the single action is the first repeat; the box then took
    // the release and no repeat followed.
    EXPECT_EQ(actions, 1);
    EXPECT_FALSE(button->isDown());
    // The application no longer records any widget as pressed, so the next press starts fresh.
    EXPECT_EQ(Application->PressedWidget(), nullptr);
}

TEST(ErrorDisplay, RunHandlerShowsAnErrorOfAButtonsHandler)
{
    QPushButton button(QStringLiteral("Apri Database"));
    int finished = 0;
    bool fail = true;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        RunHandler(&button, [&] {
            if (fail)
                throw EDatabaseError(QStringLiteral("Database name is missing"));
            ++finished;
        });
    });
    std::vector<ShownBox> shown = CollectBoxes([&] { button.click(); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Database name is missing."));
    // The throw came before ++finished, so the first click's handler stopped at the error.
    EXPECT_EQ(finished, 0);
    fail = false;
    // With fail cleared, the same connection runs to its end and shows no box.
    EXPECT_TRUE(CollectBoxes([&] { button.click(); }).empty());
    EXPECT_EQ(finished, 1);
}

TEST(ErrorDisplay, OnExceptionReplacesTheBox)
{
    QString seen;
    // With a handler set, the error goes to it with its sender and no box is shown; it is cleared
    // again before the checks so later tests get the box.
    Application->SetOnException([&](QObject*, const Exception& E) { seen = E.Message(); });
    Thrower target;
    target.Action = [] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); };
    EXPECT_TRUE(SendEventAndCollectBoxes(target).empty());
    Application->SetOnException(nullptr);
    EXPECT_EQ(seen, QStringLiteral("'x' is not a valid integer value"));
}

TEST(ErrorDisplay, PeriodRule)
{
    struct Case {
        QString text, shown;
    };
    // A period is appended only when the last character's code is above '.': '?' (0x3F), '7', '/'
    // (0x2F) and 'à' get one, while '.', '!', ')', quotes, a blank, a line break and '-' (0x2D) do
    // not, and an empty text stays empty.
    const Case cases[] = {
        {"Database name is missing", "Database name is missing."},
        {"Delete record?", "Delete record?."},
        {"Finished.", "Finished."},
        {"Stop!", "Stop!"},
        {"value (x)", "value (x)"},
        {"say \"x\"", "say \"x\""},
        {"say 'x'", "say 'x'"},
        {"trailing blank ", "trailing blank "},
        {"line\r\n", "line\r\n"},
        {"row 7", "row 7."},
        {"dash-", "dash-"},        // '-' is below '.'
        {"slash/", "slash/."},     // '/' is above '.'
        {"città", "città."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPeriod(c.text), c.shown) << c.text.toStdString();
}

TEST(ErrorDisplay, TheInnermostNonEmptyMessageOfAChainIsShown)
{
    // Builds the chain from its last message inwards, so each outer error holds the previous one
    // as its inner exception and the first message ends up outermost.
    auto chain = [](std::initializer_list<const char*> messages) {
        // The first message is the outermost error.
        std::shared_ptr<Exception> inner;
        std::vector<const char*> list(messages);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto e = std::make_shared<Exception>(QString::fromUtf8(*it));
            if (inner)
                e->SetInnerException(inner);
            inner = e;
        }
        return inner;
    };
    EXPECT_EQ(ExceptionBoxText(*chain({"Outer"})), QStringLiteral("Outer."));
    EXPECT_EQ(ExceptionBoxText(*chain({"Outer", ""})), QStringLiteral("Outer."));
    // Empty inner messages are skipped, so "Inner" wins over the empty innermost message; with
    // every message empty the text is an empty string, without a period.
    EXPECT_EQ(ExceptionBoxText(*chain({"Outer", "Inner", ""})), QStringLiteral("Inner."));
    EXPECT_EQ(ExceptionBoxText(*chain({"Outer", "Middle", "Inner!"})), QStringLiteral("Inner!"));
    EXPECT_EQ(ExceptionBoxText(*chain({"", "Inner"})), QStringLiteral("Inner."));
    EXPECT_EQ(ExceptionBoxText(*chain({"", ""})), QString());
}

TEST(ApplicationTitle, ComesFromTheExecutablesName)
{
    struct Case {
        QString path, title;
    };
    // The title is the file name up to its first dot, with its first character kept as it is and
    // the rest lowercased, cut to 255 characters: 300 'A's give "A" plus 254 'a's, and a leading
    // dot or a trailing slash leaves nothing.
    const Case cases[] = {
        {"/opt/velmora/ZIDOVI.Main", "Zidovi"},
        {"/opt/velmora/ZIDOVI.Main.exe", "Zidovi"},
        {"/tmp/a.b.c", "a"},
        {"/usr/bin/velmora", "velmora"},
        {"VELMORA", "Velmora"},
        {"/x/ÀRCHIVIO.bin", "Àrchivio"},
        {"/x/ÉLAN", "Élan"},  // only what follows the first character changes
        {"/x/.hidden", ""},
        {"/x/y/", ""},
        {QStringLiteral("/x/") + QString(300, 'A'), QStringLiteral("A") + QString(254, 'a')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationTitleFromPath(c.path), c.title) << c.path.toStdString();

    // The program's own title is its executable's.
    EXPECT_EQ(TApplication::applicationFilePath().section('/', -1), QStringLiteral("tst_error_display"));
    // The title is set back from the executable's own path, replacing the "Zidovi" set by the
    // first test; an all-lowercase name stays unchanged.
    Application->SetTitle(ApplicationTitleFromPath(TApplication::applicationFilePath()));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("tst_error_display"));
}

TEST(StartupFailure, ApplicationErrorTextFollowsTheFormat)
{
    // 0x4a3f1c is shown as uppercase hex, zero-padded to twice the pointer size, for example
    // 00000000004A3F1C in a 64-bit build.
    const void* address = reinterpret_cast<const void*>(std::uintptr_t{0x4a3f1c});
    const QString expected = QStringLiteral("Exception EIBClientError in module velmora at %1.\r\n"
                                            "Unable to load 100% of gds32.dll.\r\n")
                                 .arg(QStringLiteral("4A3F1C").rightJustified(2 * sizeof(void*), '0'));
    // The raw text keeps \r\n, and the message's '%' is copied as it stands rather than read as a
    // format directive.
    EXPECT_EQ(ApplicationErrorText(QStringLiteral("EIBClientError"), QStringLiteral("velmora"), address,
                                   QStringLiteral("Unable to load 100% of gds32.dll.")),
              expected);
}

TEST(StartupFailure, TheBoxNamesTheErrorClassModuleAndMessage)
{
    const QString message = QStringLiteral("Unable to load gds32.dll");
    std::vector<ShownBox> shown;
    ModalWatch watch([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed assertion here only leaves the lambda; the later size check then reports that
        // no box was recorded.
        ASSERT_NE(box, nullptr);
        shown.push_back({box->objectName(), box->windowTitle(), box->text(), box->icon(), {}});
        box->button(QMessageBox::Ok)->click();
    });
    // The throw and catch are there so that current_exception holds the TestClientError that
    // ShowStartupFailure must name.
    try {
        throw TestClientError(message);
    } catch (...) {
        ShowStartupFailure(std::current_exception());
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    const QRegularExpression format(
        QStringLiteral("^Exception EIBClientError in module tst_error_display at [0-9A-F]{%1}\\.\n"
                       "Unable to load gds32\\.dll\\.\n$")
            .arg(2 * sizeof(void*)));
    EXPECT_TRUE(format.match(shown[0].text).hasMatch()) << shown[0].text.toStdString();
}

} // namespace
