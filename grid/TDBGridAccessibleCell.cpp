// One cell of the record grid for a screen reader.
#include "grid/TDBGridAccessibleCell.h"

#include "grid/TDBGrid.h"
#include "grid/TDBGridInplaceEdit.h"

#include <QWidget>
#include <QWindow>

TDBGridAccessibleCell::TDBGridAccessibleCell(TDBGrid* Grid, int Row, int Column)
    : FGrid(Grid), FRow(Row), FColumn(Column)
{
}

bool TDBGridAccessibleCell::isValid() const
{
    // Titles (row -1) always pass the row test. A data cell stays valid while the grid lives, its
    // column is still one of the grid's data columns and its row is below DataRowCount.
    return FGrid && FColumn >= 0 && FColumn < FGrid->Columns().Count() && FRow < FGrid->DataRowCount();
}

QWindow* TDBGridAccessibleCell::window() const
{
    // The cell has no widget of its own, so it reports the window of the grid's top-level widget.
    return FGrid ? FGrid->window()->windowHandle() : nullptr;
}

QAccessibleInterface* TDBGridAccessibleCell::parent() const
{
    // The cell's parent is the grid's table interface. columnHeaderCells and table() both reach
    // the grid through it.
    return FGrid ? QAccessible::queryAccessibleInterface(FGrid.data()) : nullptr;
}

QWidget* TDBGridAccessibleCell::OpenEditor() const
{
    // The editor belongs to this cell only while this is the current data cell and the grid is in
    // editor mode.
    if (!IsCurrent() || !FGrid->EditorMode())
        return nullptr;
    return FGrid->InplaceEditor();
}

int TDBGridAccessibleCell::childCount() const
{
    // While open, the editor is the cell's only child, at index 0.
    return OpenEditor() ? 1 : 0;
}

QAccessibleInterface* TDBGridAccessibleCell::child(int Index) const
{
    QWidget* editor = OpenEditor();
    return Index == 0 && editor ? QAccessible::queryAccessibleInterface(editor) : nullptr;
}

int TDBGridAccessibleCell::indexOfChild(const QAccessibleInterface* Child) const
{
    QWidget* editor = OpenEditor();
    return editor && Child && Child->object() == editor ? 0 : -1;
}

QString TDBGridAccessibleCell::text(QAccessible::Text Type) const
{
    if (!isValid())
        return QString();
    switch (Type) {
    case QAccessible::Name:
        // The grid counts from 1 and its column 0 is the indicator column, so cell (row 0, column
        // 2) reads CellText(3, 1). A data cell's name is its shown text, the same as its value.
        return IsTitle() ? FGrid->Columns()[FColumn]->Title() : FGrid->CellText(FColumn + 1, FRow + 1);
    case QAccessible::Value:
        return IsTitle() ? QString() : FGrid->CellText(FColumn + 1, FRow + 1);
    default:
        return QString();
    }
}

QRect TDBGridAccessibleCell::rect() const
{
    if (!isValid())
        return QRect();
    const QRect cell = FGrid->CellRect(FColumn + 1, FRow + 1);
    // The grid gives an empty rectangle for a cell out of view, and that is returned without
    // mapping.
    if (cell.isEmpty())
        return QRect();
    // The cell's rectangle is in viewport coordinates, so only its top-left corner is mapped to
    // the screen; its size is kept.
    return QRect(FGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::Role TDBGridAccessibleCell::role() const
{
    return IsTitle() ? QAccessible::ColumnHeader : QAccessible::Cell;
}

bool TDBGridAccessibleCell::IsCurrent() const
{
    // The grid's Row and Col count from 1, so current cell Row 1, Col 3 is this cell only when
    // FRow is 0 and FColumn is 2.
    return isValid() && !IsTitle() && FGrid->Row() == FRow + 1 && FGrid->Col() == FColumn + 1;
}

QAccessible::State TDBGridAccessibleCell::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    // The same emptiness test as in rect marks a cell that is out of view.
    if (FGrid->CellRect(FColumn + 1, FRow + 1).isEmpty()) {
        state.invisible = true;
        state.offscreen = true;
    }
    // Titles stop here: they are never focusable, selectable or editable.
    if (IsTitle())
        return state;
    state.focusable = true;
    state.selectable = true;
    const bool editable = FGrid->CellEditable(FColumn + 1);
    state.editable = editable;
    state.readOnly = !editable;
    if (IsCurrent()) {
        state.selected = true;
        // Focus counts while the grid has it or while the editor is open over this cell, since the
        // focus is then in the editor.
        state.focused = FGrid->hasFocus() || OpenEditor();
    }
    return state;
}

void* TDBGridAccessibleCell::interface_cast(QAccessible::InterfaceType Type)
{
    // Only data cells offer the table-cell interface; titles are plain column headers.
    if (Type == QAccessible::TableCellInterface && !IsTitle())
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool TDBGridAccessibleCell::isSelected() const
{
    return IsCurrent();
}

QList<QAccessibleInterface*> TDBGridAccessibleCell::columnHeaderCells() const
{
    QAccessibleInterface* grid = parent();
    // The titles are the grid's first children, so child FColumn of the grid is this column's
    // title.
    QAccessibleInterface* title = grid ? grid->child(FColumn) : nullptr;
    if (title)
        return {title};
    return {};
}
