// The mouse on the grid: presses on cells and indicator cells, the second
// press that opens the editor, the wheel, title presses, resizing and
// moving columns (lost again when the record set is reopened), and the
// vertical bar's actions; a move that fails keeps the grid where it was.
#include "GridFixture.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Schema, patient rows and the larger row script together; the bar cases assert that the bar's
// maximum, and so the last record number, is 1505 with this set.
const QStringList kManyRows = {QStringLiteral("patient_schema.sql"), QStringLiteral("patient_rows.sql"),
                               FixtureDatabase::kManyRows.Script()};

// Wheel events report 120 units of angle per notch, so a negative count scrolls down and moves
// forward through the rows: from row 1, Wheel(grid, -2) lands on AUTOID 3.
void Wheel(TDBGrid* grid, int notches)
{
    // Column 1, row 1 is the first field's first data cell: row 0 holds the titles and column 0
    // the indicator, so the event lands on data and not on a title or indicator cell.
    const QPoint pos = grid->CellRect(1, 1).center();
    QWheelEvent event(pos, grid->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->viewport(), &event);
}

// Titles in the grid's column order; the drag test compares this list before the drag, after it
// and after the record set is reopened.
QStringList Titles(TDBGrid* grid)
{
    QStringList titles;
    for (int i = 0; i < grid->Columns().Count(); ++i)
        titles << grid->Columns()[i]->Title();
    return titles;
}

// editorText is checked only when editor is true, both as the editor's text and as its selection.
struct ClickCase {
    const char* name;
    const char* script;
    const char* current; // AUTOID
    const char* col;     // the current column's field
    bool editor;
    const char* editorText;
};

const ClickCase kClicks[] = {
    {"a press on an indicator cell keeps the column", "Right click:indicator,4", "4", "NUMERO_CARTELLA", false, ""},
    {"a press on another cell only moves there", "click:NUMERO_CARTELLA,3", "3", "NUMERO_CARTELLA", false, ""},
    {"a second press on the current cell opens the editor", "click:NUMERO_CARTELLA,3 click:NUMERO_CARTELLA,3", "3",
     "NUMERO_CARTELLA", true, "7"},
    {"a press on the current cell after arriving by key opens the editor", "Down click:CODICE_CLIENTE,2", "2",
     "CODICE_CLIENTE", true, "101"},
    {"a press elsewhere closes the editor", "click:NUMERO_CARTELLA,3 click:NUMERO_CARTELLA,3 click:EXTFILE,2", "2",
     "EXTFILE", false, ""},
};

class GridClicks : public ::testing::TestWithParam<ClickCase> {};

// Every case expects browse state, so a press alone, even one that opens the editor, never starts
// an edit.
TEST_P(GridClicks, Script)
{
    const ClickCase& c = GetParam();
    GridFixture f;
    f.Open();
    f.RunScript(QString::fromLatin1(c.script));
    EXPECT_EQ(f.Current("AUTOID"), QString::fromLatin1(c.current));
    EXPECT_EQ(f.ColField(), QString::fromLatin1(c.col));
    EXPECT_EQ(f.EditorOpen(), c.editor);
    if (c.editor) {
        EXPECT_EQ(f.Editor()->text(), QString::fromLatin1(c.editorText));
        // An editor opened by a press selects all its text, so the selection must equal the whole
        // text.
        EXPECT_EQ(f.Editor()->selectedText(), QString::fromLatin1(c.editorText));
    }
    EXPECT_EQ(f.ds().State(), dsBrowse);
    EXPECT_TRUE(f.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GridClicks, ::testing::ValuesIn(kClicks),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Trace: row 1, two notches down reach 3, one up returns to 2, ten down stop at the last row 5,
// and one more down stays on 5.
TEST(GridMouse, TheWheelMovesOneRowPerNotchAndStopsAtTheLastRow)
{
    GridFixture f;
    f.Open();
    Wheel(f.grid, -2);
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("3"));
    Wheel(f.grid, 1);
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("2"));
    Wheel(f.grid, -10);
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("5"));
    Wheel(f.grid, -1);
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("5"));
    EXPECT_EQ(f.ds().State(), dsBrowse) << "the wheel never appends";
}

TEST(GridMouse, TheWheelOverTheOpenEditorMovesTheRowsToo)
{
    GridFixture f;
    f.Open();
    f.RunScript(QStringLiteral("Enter"));
    ASSERT_TRUE(f.EditorOpen());
    // The event goes to the editor rather than the viewport, at a point inside it; -120 is one
    // notch down.
    const QPointF pos(5, 5);
    QWheelEvent event(pos, f.Editor()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.Editor(), &event);
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("2"));
    EXPECT_FALSE(f.EditorOpen()) << "a move of the record set closes the editor";
    EXPECT_TRUE(f.errors.empty());
}

TEST(GridMouse, APressThatCannotPostTheRowKeepsTheGridOnIt)
{
    GridFixture f;
    f.Open();
    // Typing "-" opens the editor on CODICE_CLIENTE; the press on row 3 must post the row first,
    // and the failed conversion stops the move.
    f.RunScript(QStringLiteral("t:- click:CODICE_CLIENTE,3"));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], QStringLiteral("'-' is not a valid integer value for field 'CODICE_CLIENTE'"));
    EXPECT_EQ(f.Current("AUTOID"), QStringLiteral("1"));
    EXPECT_EQ(f.grid->Row(), 1);
    EXPECT_EQ(f.ds().State(), dsEdit);
    ASSERT_TRUE(f.EditorOpen());
    EXPECT_EQ(f.Editor()->text(), QStringLiteral("-"));
}

TEST(GridMouse, ATitlePressStoresTheTextAndReportsATitleClick)
{
    GridFixture f;
    f.Open();
    QStringList clicked;
    f.grid->SetOnTitleClick([&](TColumn* column) { clicked << column->Title(); });
    f.RunScript(QStringLiteral("End t:x"));
    // EXTFILE is too wide to share the view: End scrolled it to the left.
    EXPECT_EQ(f.grid->LeftCol(), f.ColOf(QStringLiteral("EXTFILE")));
    // Row 0 is the title row, so this presses EXTFILE's title rather than a data cell.
    f.Click(QStringLiteral("EXTFILE"), 0);
    EXPECT_FALSE(f.EditorOpen());
    EXPECT_EQ(f.ds().State(), dsEdit);
    EXPECT_EQ(f.Current("EXTFILE"), QStringLiteral("x"));
    EXPECT_EQ(clicked, QStringList{QStringLiteral("EXTFILE")});
}

TEST(GridMouse, AResizedColumnKeepsItsWidthUntilTheRecordSetIsOpenedAgain)
{
    GridFixture f;
    f.Open();
    const int before = f.grid->ColWidth(1);
    const QRect title = f.grid->CellRect(1, 0);
    // One pixel past the title cell's right edge is the column boundary, where a press starts a
    // resize rather than a move.
    const QPoint boundary(title.right() + 1, title.center().y());
    QTest::mousePress(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, boundary);
    QTest::mouseMove(f.grid->viewport(), boundary + QPoint(30, 0));
    QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, boundary + QPoint(30, 0));
    EXPECT_EQ(f.grid->ColWidth(1), before + 30);
    const int average = QFontMetrics(f.grid->font()).averageCharWidth();
    // The field's display width is derived from the new pixel width: with a width of 94 after the
    // drag and an average character width of 7, (94 + 3 - 3) / 7 = 13 characters.
    EXPECT_EQ(f.ds().Fields()[0]->DisplayWidth(), (before + 30 + average / 2 - 3) / average);

    // Closing and reopening rebuilds the columns from the fields, so the width before the drag
    // returns.
    f.ds().Close();
    f.Open();
    EXPECT_EQ(f.grid->ColWidth(1), before);
    EXPECT_TRUE(f.errors.empty());
}

TEST(GridMouse, ADraggedTitleMovesItsFieldUntilTheRecordSetIsOpenedAgain)
{
    GridFixture f;
    f.Open();
    const QStringList original = Titles(f.grid);
    const QPoint from = f.grid->CellRect(f.ColOf(QStringLiteral("CODICE_CLIENTE")), 0).center();
    const QPoint to = f.grid->CellRect(f.ColOf(QStringLiteral("AUTOID")), 0).center();
    QTest::mousePress(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    // A short move just off the press comes before the move onto AUTOID's title; the test drags in
    // these two steps.
    QTest::mouseMove(f.grid->viewport(), from + QPoint(20, 0));
    QTest::mouseMove(f.grid->viewport(), to);
    QTest::mouseRelease(f.grid->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    const QStringList moved = {QStringLiteral("NUMERO_CARTELLA"), QStringLiteral("AUTOID"),
                               QStringLiteral("CODICE_CLIENTE"), QStringLiteral("EXTFILE")};
    EXPECT_EQ(Titles(f.grid), moved);
    // The record set's field order follows the columns: CODICE_CLIENTE now sits third among the
    // fields as well.
    EXPECT_EQ(f.ds().Fields()[2]->FieldName(), QStringLiteral("CODICE_CLIENTE"));
    EXPECT_EQ(f.ColField(), QStringLiteral("CODICE_CLIENTE")) << "the current column went with its field";

    f.ds().Close();
    // With the record set closed the grid keeps a single column.
    EXPECT_EQ(f.grid->Columns().Count(), 1);
    f.Open();
    EXPECT_EQ(Titles(f.grid), original);
    EXPECT_TRUE(f.errors.empty());
}

// recNo is the expected 1-based record number after the action; the test expects the bar's value
// to equal it too.
struct BarCase {
    const char* name;
    const char* start;
    int action; // QAbstractSlider::SliderAction, or -1 for a thumb released at `position`
    int position;
    int recNo;
};

// A fully fetched record set, eleven rows visible; "^End ^Home" starts on
// the first row, "^End" on the last with the rows before it in view.
const BarCase kBarCases[] = {
    {"line down goes below the last visible row", "^End ^Home", QAbstractSlider::SliderSingleStepAdd, 0, 12},
    {"line up at the top stays", "^End ^Home", QAbstractSlider::SliderSingleStepSub, 0, 1},
    {"line up goes above the first visible row", "^End", QAbstractSlider::SliderSingleStepSub, 0, 1494},
    {"page down moves by the visible rows", "^End ^Home", QAbstractSlider::SliderPageStepAdd, 0, 12},
    {"page up moves by the visible rows", "^End", QAbstractSlider::SliderPageStepSub, 0, 1494},
    {"bottom goes to the last row", "^End ^Home", QAbstractSlider::SliderToMaximum, 0, 1505},
    {"top goes to the first row", "^End", QAbstractSlider::SliderToMinimum, 0, 1},
    {"a thumb released in the middle goes to that row", "^End ^Home", -1, 700, 700},
    {"a thumb released at the count goes to the last row", "^End ^Home", -1, 1505, 1505},
    {"a thumb released at 1 goes to the first row", "^End", -1, 1, 1},
};

class GridBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(GridBar, Action)
{
    const BarCase& c = GetParam();
    GridFixture f(kManyRows);
    f.Open();
    f.RunScript(QString::fromLatin1(c.start));
    QScrollBar* bar = f.grid->verticalScrollBar();
    ASSERT_EQ(bar->maximum(), 1505);
    if (c.action >= 0) {
        // A triggered action moves the bar as a press on its arrows, track or ends would.
        bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(c.action));
    } else {
        // Holding the slider down, setting the position and releasing stands for a thumb drag; the
        // cases expect the record set at that position after the release.
        bar->setSliderDown(true);
        bar->setSliderPosition(c.position);
        bar->setSliderDown(false);
    }
    EXPECT_EQ(f.ds().RecNo(), c.recNo);
    // The bar's value follows the record number, so on this set it runs from 1 to 1505.
    EXPECT_EQ(bar->value(), c.recNo);
    // The grid's row is the data link's active record plus one, the title row being row 0.
    EXPECT_EQ(f.grid->Row(), f.grid->DataLink()->ActiveRecord() + 1);
    EXPECT_TRUE(f.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GridBar, ::testing::ValuesIn(kBarCases),
                         [](const ::testing::TestParamInfo<BarCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST(GridMouse, ABarActionThatCannotPostTheRowLeavesTheBarWhereTheRecordSetIs)
{
    GridFixture f(kManyRows);
    f.Open();
    // "-" is typed on the first row, so any move has to post text that CODICE_CLIENTE cannot take.
    f.RunScript(QStringLiteral("^End ^Home t:-"));
    QScrollBar* bar = f.grid->verticalScrollBar();
    // The attempt to reach the last row fails; the record set stays on record 1, still in edit,
    // and the bar is expected back at 1 rather than at its maximum.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.ds().RecNo(), 1);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(f.ds().State(), dsEdit);
}

} // namespace
