// The grid as a screen reader reads it, through the toolkit's accessibility
// interfaces: a table of the data columns with their titles and the rows in
// view with the text each cell shows, the current cell as selection and
// focus, the in-place editor as the current cell's child, and the events
// that announce a moved current cell, scrolled rows and an edited value.
#include "GridFixture.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <vector>

namespace {

const QStringList kTitles = {"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "EXTFILE"};

// The rows of the patient fixture as the grid shows them.
const std::vector<QStringList> kRows = {
    {"101", "1", "1", "+\\immagini\\2003\\p0001.jpg"},
    {"101", "1", "2", "+\\immagini\\2003\\p0002.jpg"},
    {"102", "7", "3", "D:\\Archivio\\immagini\\2004\\r0003.jpg"},
    {"103", "2", "4", "+\\immagini\\a\\+\\immagini\\p0004.jpg"},
    {"104", "3", "5", ""},
};

QAccessibleInterface* Table(TDBGrid* grid)
{
    return QAccessible::queryAccessibleInterface(grid);
}

// Every event the toolkit hands to the platform's accessibility bridge,
// recorded while the recorder lives. The toolkit sends none until a screen
// reader switches its platform part on, as the recorder does here.
class EventRecorder {
public:
    struct Event {
        QAccessible::Event type;
        int child;
        QAccessibleTableModelChangeEvent::ModelChangeType change;
        QString value;
        QAccessibleInterface* target; // compared, never read: it may be gone
        QAccessibleInterface* table;  // the table it belongs to
    };

    EventRecorder()
    {
        Instance = this;
        FPrevious = QAccessible::installUpdateHandler(&Record);
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~EventRecorder()
    {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(FPrevious);
        Instance = nullptr;
    }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // The events of one kind whose interface is the grid's or one of its
    // cells'.
    std::vector<Event> Of(QAccessible::Event type, QAccessibleInterface* table) const
    {
        std::vector<Event> found;
        for (const Event& e : events)
            if (e.type == type && e.table == table)
                found.push_back(e);
        return found;
    }

    std::vector<Event> events;

private:
    static void Record(QAccessibleEvent* event)
    {
        QAccessibleInterface* target = event->accessibleInterface();
        QAccessibleInterface* table = target;
        if (target && (target->role() == QAccessible::Cell || target->role() == QAccessible::ColumnHeader))
            table = target->parent();
        Event e{event->type(), event->child(), QAccessibleTableModelChangeEvent::ModelReset, QString(), target, table};
        if (event->type() == QAccessible::TableModelChanged)
            e.change = static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType();
        if (event->type() == QAccessible::ValueChanged)
            e.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        Instance->events.push_back(e);
    }

    static inline EventRecorder* Instance = nullptr;
    QAccessible::UpdateHandler FPrevious = nullptr;
};

TEST(GridAccessible, ClosedGridIsAnEmptyTable)
{
    GridFixture f;
    QAccessibleInterface* table = Table(f.grid);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->role(), QAccessible::Table);
    ASSERT_TRUE(table->tableInterface());
    EXPECT_EQ(table->tableInterface()->rowCount(), 0);
    EXPECT_EQ(table->tableInterface()->columnCount(), 0);
    EXPECT_EQ(table->childCount(), 0);
    EXPECT_EQ(table->tableInterface()->selectedCellCount(), 0);
    EXPECT_FALSE(table->tableInterface()->cellAt(0, 0));
}

TEST(GridAccessible, OpenGridReadsTitlesAndCells)
{
    GridFixture f;
    f.Open();
    QAccessibleInterface* table = Table(f.grid);
    QAccessibleTableInterface* t = table->tableInterface();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->columnCount(), kTitles.size());
    ASSERT_EQ(t->rowCount(), static_cast<int>(kRows.size()));
    EXPECT_EQ(table->childCount(), (t->rowCount() + 1) * t->columnCount());

    for (int c = 0; c < t->columnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(t->columnDescription(c), kTitles[c]);
        QAccessibleInterface* title = table->child(c);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(title->text(QAccessible::Name), kTitles[c]);
        EXPECT_EQ(title->parent(), table);
        EXPECT_EQ(table->indexOfChild(title), c);
    }
    for (int r = 0; r < t->rowCount(); ++r)
        for (int c = 0; c < t->columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            QAccessibleInterface* cell = t->cellAt(r, c);
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), kRows[r][c]);
            EXPECT_EQ(cell->parent(), table);
            const int index = table->indexOfChild(cell);
            EXPECT_EQ(index, (r + 1) * t->columnCount() + c);
            EXPECT_EQ(table->child(index), cell) << "one interface per cell";
            QAccessibleTableCellInterface* ci = cell->tableCellInterface();
            ASSERT_TRUE(ci);
            EXPECT_EQ(ci->rowIndex(), r);
            EXPECT_EQ(ci->columnIndex(), c);
            EXPECT_EQ(ci->table(), table);
            ASSERT_EQ(ci->columnHeaderCells().size(), 1);
            EXPECT_EQ(ci->columnHeaderCells().first()->text(QAccessible::Name), kTitles[c]);
            // The cell lies where the grid paints it.
            const QRect painted = f.grid->CellRect(c + 1, r + 1);
            EXPECT_EQ(cell->rect(), QRect(f.grid->viewport()->mapToGlobal(painted.topLeft()), painted.size()));
            EXPECT_EQ(table->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        }
    EXPECT_FALSE(t->cellAt(t->rowCount(), 0));
    EXPECT_FALSE(t->cellAt(0, t->columnCount()));
}

TEST(GridAccessible, CurrentCellIsTheSelectionAndTheFocus)
{
    struct Case {
        const char* script;
        int row;            // in the table, from 0
        const char* column; // the current column's field
    };
    const Case cases[] = {
        {"", 0, "CODICE_CLIENTE"},
        {"Down Down", 2, "CODICE_CLIENTE"},
        {"End", 0, "EXTFILE"},
        {"Down End Left", 1, "AUTOID"},
        {"Down Down Down Down", 4, "CODICE_CLIENTE"},
        {"click:EXTFILE,3", 2, "EXTFILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        GridFixture f;
        f.Open();
        f.RunScript(QString::fromLatin1(c.script));
        QAccessibleInterface* table = Table(f.grid);
        QAccessibleTableInterface* t = table->tableInterface();
        const int column = f.ColOf(QString::fromLatin1(c.column)) - 1;
        QAccessibleInterface* current = t->cellAt(c.row, column);
        ASSERT_TRUE(current);
        EXPECT_EQ(t->selectedCellCount(), 1);
        EXPECT_EQ(t->selectedCells(), QList<QAccessibleInterface*>{current});
        EXPECT_EQ(table->focusChild(), current);
        EXPECT_TRUE(current->state().selected);
        EXPECT_TRUE(current->state().focused);
        EXPECT_TRUE(current->tableCellInterface()->isSelected());
        for (int r = 0; r < t->rowCount(); ++r)
            for (int col = 0; col < t->columnCount(); ++col)
                if (r != c.row || col != column) {
                    EXPECT_FALSE(t->cellAt(r, col)->state().selected) << r << "," << col;
                    EXPECT_FALSE(t->cellAt(r, col)->state().focused) << r << "," << col;
                }
        // Focus elsewhere: still selected, no longer focused.
        f.RunScript(QStringLiteral("leave"));
        EXPECT_TRUE(current->state().selected);
        EXPECT_FALSE(current->state().focused);
    }
}

TEST(GridAccessible, CellsAreEditableWhereTheGridTakesTyping)
{
    GridFixture f;
    f.Open();
    QAccessibleTableInterface* t = Table(f.grid)->tableInterface();
    ASSERT_EQ(t->columnCount(), 4);
    // The fixture's modify statement writes every column but the key.
    const bool stored[] = {true, true, false, true};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t->cellAt(0, c)->state().editable, stored[c]) << c;
        EXPECT_EQ(t->cellAt(0, c)->state().readOnly, !stored[c]) << c;
        EXPECT_FALSE(t->cellAt(0, c)->state().invisible) << c;
    }
    f.grid->SetReadOnly(true);
    for (int c = 0; c < 4; ++c) {
        EXPECT_FALSE(t->cellAt(0, c)->state().editable) << c;
        EXPECT_TRUE(t->cellAt(0, c)->state().readOnly) << c;
    }
}

TEST(GridAccessible, EditorIsTheCurrentCellsChild)
{
    GridFixture f;
    f.Open();
    f.RunScript(QStringLiteral("End F2"));
    ASSERT_TRUE(f.EditorOpen());
    QAccessibleInterface* table = Table(f.grid);
    QAccessibleInterface* cell = table->tableInterface()->cellAt(0, 3);
    ASSERT_EQ(cell->childCount(), 1);
    QAccessibleInterface* editor = cell->child(0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->object(), f.Editor());
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), QStringLiteral("EXTFILE"));
    EXPECT_EQ(editor->text(QAccessible::Value), kRows[0][3]);
    EXPECT_EQ(cell->indexOfChild(editor), 0);
    EXPECT_EQ(table->focusChild(), editor);
    EXPECT_TRUE(cell->state().focused);
    // Other cells have no child; a closed editor leaves none.
    EXPECT_EQ(table->tableInterface()->cellAt(1, 3)->childCount(), 0);
    f.RunScript(QStringLiteral("Esc"));
    ASSERT_FALSE(f.EditorOpen());
    EXPECT_EQ(cell->childCount(), 0);
    EXPECT_EQ(table->focusChild(), cell);
}

TEST(GridAccessible, MovesScrollsAndEditsAreAnnounced)
{
    GridFixture f(FixtureDatabase::kPatient, 3);
    f.Open();
    QAccessibleInterface* table = Table(f.grid);
    QAccessibleTableInterface* t = table->tableInterface();
    ASSERT_EQ(t->rowCount(), 3);
    const int columns = t->columnCount();
    EventRecorder recorder;

    // A move within the rows in view: the new current cell is selected and
    // focused; the cells keep their records.
    f.RunScript(QStringLiteral("Down"));
    auto selections = recorder.Of(QAccessible::Selection, table);
    ASSERT_FALSE(selections.empty());
    EXPECT_EQ(selections.back().child, 2 * columns);
    auto focus = recorder.Of(QAccessible::Focus, table);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().child, 2 * columns);
    EXPECT_TRUE(recorder.Of(QAccessible::TableModelChanged, table).empty());

    // Past the last row in view: the rows scroll and say so; the same cells
    // read the records now in view.
    recorder.events.clear();
    f.RunScript(QStringLiteral("Down Down"));
    auto changes = recorder.Of(QAccessible::TableModelChanged, table);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().change, QAccessibleTableModelChangeEvent::DataChanged);
    EXPECT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("4"));
    EXPECT_EQ(t->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("2"));
    focus = recorder.Of(QAccessible::Focus, table);
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().child, 3 * columns);

    // A value typed and stored: the cell announces its new value and
    // reads it.
    recorder.events.clear();
    f.RunScript(QStringLiteral("End t:x Enter"));
    const auto values = recorder.Of(QAccessible::ValueChanged, table);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back().target, t->cellAt(2, 3));
    EXPECT_EQ(values.back().value, QStringLiteral("x"));
    EXPECT_EQ(t->cellAt(2, 3)->text(QAccessible::Name), QStringLiteral("x"));

    // Closing the record set empties the table: a reset.
    recorder.events.clear();
    f.RunScript(QStringLiteral("Esc Esc"));
    f.data.dataSet->Close();
    changes = recorder.Of(QAccessible::TableModelChanged, table);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().change, QAccessibleTableModelChangeEvent::ModelReset);
    EXPECT_EQ(t->rowCount(), 0);
    EXPECT_EQ(table->childCount(), 0);
}

} // namespace
