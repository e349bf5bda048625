// The record grid as an accessible table, and the events that keep a screen
// reader's view of it current.
#include "grid/TDBGridAccessible.h"

#include "grid/TDBGrid.h"
#include "grid/TDBGridAccessibleCell.h"
#include "grid/TDBGridInplaceEdit.h"

#include <QAccessible>
#include <QWidget>

namespace {

QAccessibleInterface* Factory(const QString&, QObject* Object)
{
    // The grid has no meta-object of its own: the toolkit asks with its base
    // class's name, so the grid is recognised by its type.
    if (auto* grid = dynamic_cast<TDBGrid*>(Object))
        return new TDBGridAccessible(grid);
    return nullptr;
}

// The grids that someone has asked about, with their interfaces. Showing a
// grid asks (the toolkit announces the new widget), so nearly every grid is
// here. Never destroyed: the toolkit deletes the last interfaces at exit,
// after the program's own statics are gone.
QHash<const TDBGrid*, TDBGridAccessible*>& Asked()
{
    static auto* asked = new QHash<const TDBGrid*, TDBGridAccessible*>;
    return *asked;
}

// Follows the toolkit's notices of a screen reader switching its platform
// part on or off, so that the grid's many questions cost a flag's read.
class TActivation : public QAccessible::ActivationObserver {
public:
    TActivation() : FActive(QAccessible::isActive()) { QAccessible::installActivationObserver(this); }
    void accessibilityActiveChanged(bool Active) override { FActive = Active; }
    bool Active() const { return FActive; }

private:
    bool FActive;
};

// The grid's table when its changes have a listener: the toolkit hands
// events on only while a screen reader is connected. Until then they are
// not even built, since a walk sends several a row.
TDBGridAccessible* Listened(TDBGrid* Grid)
{
    return TDBGridAccessible::Listening() ? Asked().value(Grid) : nullptr;
}

} // namespace

TDBGridAccessible::TDBGridAccessible(TDBGrid* Grid) : QAccessibleWidget(Grid, QAccessible::Table), FGrid(Grid)
{
    Asked().insert(Grid, this);
}

TDBGridAccessible::~TDBGridAccessible()
{
    Asked().remove(FGrid);
    ForgetCells();
}

bool TDBGridAccessible::Listening()
{
    // Never destroyed, as the table of asked grids: the toolkit keeps it.
    static const TActivation* activation = new TActivation;
    return activation->Active();
}

void TDBGridAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

void TDBGridAccessible::NotifyLayout(TDBGrid* Grid)
{
    TDBGridAccessible* table = Asked().value(Grid);
    if (!table)
        return;
    // The toolkit passes the reset on to modelChange only while a screen
    // reader is connected; the cells are renumbered either way.
    table->ForgetCells();
    if (!Listening())
        return;
    QAccessibleTableModelChangeEvent event(Grid, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void TDBGridAccessible::NotifyRows(TDBGrid* Grid)
{
    TDBGridAccessible* table = Listened(Grid);
    if (!table)
        return;
    QAccessibleTableModelChangeEvent event(Grid, QAccessibleTableModelChangeEvent::DataChanged);
    event.setFirstRow(0);
    event.setLastRow(table->rowCount() - 1);
    event.setFirstColumn(0);
    event.setLastColumn(table->columnCount() - 1);
    QAccessible::updateAccessibility(&event);
}

void TDBGridAccessible::NotifyCurrent(TDBGrid* Grid)
{
    TDBGridAccessible* table = Listened(Grid);
    if (!table || !table->CurrentCell())
        return;
    const int index = table->ChildIndex(Grid->Row() - 1, Grid->Col() - 1);
    QAccessibleEvent selection(Grid, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
    // The editor announces itself when it takes the focus.
    if (Grid->hasFocus()) {
        QAccessibleEvent focus(Grid, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

void TDBGridAccessible::NotifyValue(TDBGrid* Grid, int Col)
{
    TDBGridAccessible* table = Listened(Grid);
    if (!table || Col < 1 || Col > table->columnCount() || Grid->Row() > table->rowCount())
        return;
    QAccessibleInterface* cell = table->cellAt(Grid->Row() - 1, Col - 1);
    QAccessibleValueChangeEvent event(cell, cell->text(QAccessible::Value));
    QAccessible::updateAccessibility(&event);
}

TDBGrid* TDBGridAccessible::Grid() const
{
    return static_cast<TDBGrid*>(widget());
}

void* TDBGridAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    if (Type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

int TDBGridAccessible::columnCount() const
{
    // A closed grid keeps one blank column to paint: no table column.
    return Grid()->DataRowCount() > 0 || Grid()->Active() ? Grid()->Columns().Count() : 0;
}

int TDBGridAccessible::rowCount() const
{
    return Grid()->DataRowCount();
}

int TDBGridAccessible::childCount() const
{
    return (rowCount() + 1) * columnCount();
}

int TDBGridAccessible::ChildIndex(int Row, int Column) const
{
    return (Row + 1) * columnCount() + Column;
}

QAccessibleInterface* TDBGridAccessible::child(int Index) const
{
    const int columns = columnCount();
    if (Index < 0 || columns == 0 || Index >= (rowCount() + 1) * columns)
        return nullptr;
    if (const auto known = FCells.constFind(Index); known != FCells.constEnd())
        return QAccessible::accessibleInterface(*known);
    auto* cell = new TDBGridAccessibleCell(Grid(), Index / columns - 1, Index % columns);
    FCells.insert(Index, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

int TDBGridAccessible::indexOfChild(const QAccessibleInterface* Child) const
{
    const auto* cell = dynamic_cast<const TDBGridAccessibleCell*>(Child);
    if (!cell || !cell->isValid() || cell->table() != this)
        return -1;
    return ChildIndex(cell->IsTitle() ? -1 : cell->rowIndex(), cell->columnIndex());
}

QAccessibleInterface* TDBGridAccessible::childAt(int X, int Y) const
{
    const QPoint at = Grid()->viewport()->mapFromGlobal(QPoint(X, Y));
    for (int row = -1; row < rowCount(); ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (Grid()->CellRect(column + 1, row + 1).contains(at))
                return child(ChildIndex(row, column));
    return nullptr;
}

QAccessibleInterface* TDBGridAccessible::focusChild() const
{
    if (TDBGridInplaceEdit* editor = Grid()->InplaceEditor(); editor && editor->hasFocus())
        return QAccessible::queryAccessibleInterface(editor);
    return CurrentCell();
}

QAccessibleInterface* TDBGridAccessible::cellAt(int Row, int Column) const
{
    if (Row < 0 || Row >= rowCount() || Column < 0 || Column >= columnCount())
        return nullptr;
    return child(ChildIndex(Row, Column));
}

QAccessibleInterface* TDBGridAccessible::CurrentCell() const
{
    return cellAt(Grid()->Row() - 1, Grid()->Col() - 1);
}

int TDBGridAccessible::selectedCellCount() const
{
    return CurrentCell() ? 1 : 0;
}

QList<QAccessibleInterface*> TDBGridAccessible::selectedCells() const
{
    if (QAccessibleInterface* cell = CurrentCell())
        return {cell};
    return {};
}

QString TDBGridAccessible::columnDescription(int Column) const
{
    if (Column < 0 || Column >= columnCount())
        return QString();
    return Grid()->Columns()[Column]->Title();
}

void TDBGridAccessible::modelChange(QAccessibleTableModelChangeEvent* Event)
{
    // The cells read their text from the grid when asked, so changed values
    // need nothing here; anything else renumbers them.
    if (Event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged)
        ForgetCells();
}

void TDBGridAccessible::ForgetCells()
{
    for (QAccessible::Id id : std::as_const(FCells))
        QAccessible::deleteAccessibleInterface(id);
    FCells.clear();
}
