// TDBGridAccessibleCell: one cell of the record grid as a screen reader sees
// it, a title (row -1) or a data cell. It holds only its position: its text,
// place and state are read from the grid when asked, so a cell stays right
// when the rows in view scroll under it.
#pragma once

#include <QAccessible>
#include <QPointer>

class TDBGrid;

class TDBGridAccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // Row and Column count from 0 over the data rows and columns; Row -1 is
    // the title row.
    TDBGridAccessibleCell(TDBGrid* Grid, int Row, int Column);

    bool IsTitle() const { return FRow < 0; }

    // QAccessibleInterface
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int Index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text Type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    // QAccessibleTableCellInterface (data cells only)
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return FColumn; }
    int rowIndex() const override { return FRow; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Whether this is the grid's current cell.
    bool IsCurrent() const;
    // The in-place editor while it is open over this cell, or nullptr.
    QWidget* OpenEditor() const;

    QPointer<TDBGrid> FGrid;
    int FRow;
    int FColumn;
};
