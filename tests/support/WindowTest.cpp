/*
 * Implements the window fixture and its helpers. SetUp creates and shows the form. Open, Press and
 * Rewrite drive the form, and TBoxAnswers or a ModalWatch handles the boxes it raises. Rewrite
 * then reads the stored paths through TOtherProgram.
 */
#include "tests/support/WindowTest.h"

#include <optional>

void GoToColumn(TDBGrid& grid, const QString& fieldName)
{
    auto shows = [&] { return grid.SelectedField() && grid.SelectedField()->FieldName() == fieldName; };
    QTest::keyClick(&grid, Qt::Key_Home);
    // At most ColCount()-2 presses of Right are made, so the loop always ends even if the column
    // is never found.
    for (int moves = 0; !shows() && moves < grid.ColCount() - 2; ++moves)
        QTest::keyClick(&grid, Qt::Key_Right);
    // The failure is recorded but does not stop the test.
    if (!shows())
        ADD_FAILURE() << "the grid shows no column " << fieldName.toStdString();
}

void PrintTo(const TRewriteRun& run, std::ostream* os)
{
    for (const TShownBox& box : run.boxes) {
        PrintTo(box, os);
        *os << "\n";
    }
    *os << "stored: " << run.stored.join(QStringLiteral(" | ")).toStdString();
}

void WindowTest::SetUp()
{
    // If the temporary folder cannot be made, the test stops here, before any form exists.
    ASSERT_TRUE(dir.isValid());
    form = std::make_unique<TForm1>();
    form->show();
    // Activating the form makes the key clicks simulated later go to this window.
    QApplication::setActiveWindow(form.get());
}

void WindowTest::TearDown()
{
    form.reset();
}

QString WindowTest::Database(const QStringList& scripts, const QString& name)
{
    const QString path = dir.filePath(name);
    FixtureDatabase::Create(scripts, path);
    return path;
}

void WindowTest::Open(const QString& path)
{
    std::optional<ModalWatch> unexpected;
    // An unexpected-box watch is added only when no other watch is active. The optional ends it
    // when Open returns.
    if (ModalWatch::Active() == 0)
        unexpected.emplace([](QWidget* box) {
            ADD_FAILURE() << "opening showed a box: " << testing::PrintToString(TShownBox::Of(box));
            // Closing the box lets click() return instead of waiting for an answer.
            box->close();
        });
    form->Edit1->setText(path);
    form->SpeedButton2->click();
}

std::vector<TShownBox> WindowTest::Press(QPushButton* button, int confirmKey)
{
    // The answers watch exists only while the click runs, so boxes shown later are not handled by
    // it.
    TBoxAnswers answers(confirmKey);
    button->click();
    return answers.shown;
}

TRewriteRun WindowTest::Rewrite(QPushButton* button, int confirmKey)
{
    TRewriteRun run;
    run.boxes = Press(button, confirmKey);
    // The paths are read through a connection made for this call, ordered by AUTOID.
    run.stored = TOtherProgram::Stored(form->IBDatabase1->DatabaseName());
    return run;
}

std::vector<TShownBox> WindowTest::Completed()
{
    return {TShownBox::Confirmation(), TShownBox::Finished()};
}

TRewriteRun WindowTest::Completed(const QStringList& stored)
{
    return {Completed(), stored};
}

QString WindowTest::StoppedByError(const std::vector<TShownBox>& shown)
{
    // The run must be exactly two boxes: the confirmation, then a box with the application's
    // caption that is not "Finito!".
    if (shown.size() != 2 || !shown[0].IsConfirmation() || shown[1].caption != ApplicationTitle()
        || shown[1].IsFinished()) {
        ADD_FAILURE() << "not a rewrite stopped by an error: " << testing::PrintToString(shown);
        return QString();
    }
    return shown[1].text;
}
