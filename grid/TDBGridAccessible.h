// TDBGridAccessible: what a screen reader sees of the record grid. The grid
// paints its cells itself, so without this it is a bare scroll area; here it
// is a table whose columns are the grid's data columns (the indicator column
// is left out), whose first children are the column titles and whose rows are
// the rows in view, each cell reading the text the grid shows. The current
// cell is the selection and the focus; while the in-place editor is open it
// is the current cell's one child.
//
// The grid reports its changes through the static Notify functions, which
// cost one test while no assistive technology listens.
#pragma once

#include <QAccessibleWidget>
#include <QHash>

class QString;
class TDBGrid;

class TDBGridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TDBGridAccessible(TDBGrid* Grid);
    ~TDBGridAccessible() override;

    // Makes the toolkit ask us for every grid; once per program.
    static void Install();
    // Whether a screen reader is connected (the toolkit's accessibility is
    // switched on): only then do the grid's changes have a listener.
    static bool Listening();

    // The columns or the number of rows changed: every cell is new.
    static void NotifyLayout(TDBGrid* Grid);
    // The rows in view show other records or other values; their number
    // is the same.
    static void NotifyRows(TDBGrid* Grid);
    // The current cell moved.
    static void NotifyCurrent(TDBGrid* Grid);
    // The current row's value of one column changed (Col in grid
    // coordinates, from 1).
    static void NotifyValue(TDBGrid* Grid, int Col);

    TDBGrid* Grid() const;

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType Type) override;
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface; rows and columns count from 0.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int Column) const override;
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    // Only the current cell is ever selected; moving it is the operator's.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* Event) override;

    // The child index of a cell; Row -1 is the title row.
    int ChildIndex(int Row, int Column) const;
    // The current cell, or nullptr when the grid shows no row.
    QAccessibleInterface* CurrentCell() const;

private:
    void ForgetCells();

    // The grid, kept apart from the toolkit's guarded pointer, which is
    // cleared before the interface is deleted.
    const TDBGrid* FGrid;
    // Child index -> the cell's registered interface, made on first demand.
    mutable QHash<int, QAccessible::Id> FCells;
};
