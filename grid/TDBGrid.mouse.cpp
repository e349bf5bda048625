// The record grid's mouse: presses on cells (the second one opens the
// editor), presses, drags and releases on titles (title clicks, moving and
// resizing columns), the wheel, and a capture cancelled from outside.
#include "grid/TDBGrid.h"

#include "ibclient/dataset/TDataSet.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

// A press on the title goes to TitlePress even when the set is closed. A left press on the cell
// that was already current opens the editor.
void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    Guarded([&] {
        const QPoint pos = event->position().toPoint();
        int col = -1, row = -1;
        CellAt(pos, col, row);
        if (row == 0) {
            TitlePress(event, col);
            return;
        }
        if (row < 0 || col < 0 || !Active())
            return;
        if (!GridFocused()) {
            setFocus(Qt::MouseFocusReason);
            // If the grid cannot take the focus, the press does nothing more.
            if (!GridFocused())
                return;
        }
        // This is taken before any move, so a press that changes the cell never opens the editor.
        const bool wasCurrent = row == FRow && col == FCol;
        // Pending editor text is stored while the old row is still current.
        StoreEditorText();
        HideEditor();
        if (row != FRow)
            MoveToRow(row);
        // A press on the indicator column only moves the row.
        if (col >= 1)
            SelectCol(col);
        if (event->button() == Qt::LeftButton && wasCurrent)
            ShowEditor();
    });
}

void TDBGrid::TitlePress(QMouseEvent* event, int Col)
{
    StoreEditorText();
    HideEditor();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // Sizing takes precedence over a title press.
    const int sizing = (FOptions & dgColumnResize) ? SizingColAt(pos) : 0;
    if (sizing > 0) {
        FGridState = gsColSizing;
        FSizingCol = sizing;
        // This keeps the distance between the press and the line while dragging. For example, a
        // line at 100 and a press at 102 give an offset of 2. A move to 130 with the column's left
        // edge at 50 then makes the width 130 - 2 - 50 = 78.
        FSizingOffset = pos.x() - (ColLeft(sizing) + ColWidth(sizing));
        return;
    }
    if (Col >= 1) {
        FGridState = gsTitlePressed;
        FPressedCol = Col;
        FPressPos = pos;
        InvalidateCell(Col, 0);
        Flush();
    }
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event)
{
    Guarded([&] {
        const QPoint pos = event->position().toPoint();
        switch (FGridState) {
        case gsColSizing: {
            TColumn* column = FColumns[FSizingCol - 1];
            column->SetWidth(std::max(1, pos.x() - FSizingOffset - ColLeft(FSizingCol)));
            // Marked as assigned, the width survives later layouts.
            column->SetWidthAssigned(true);
            UpdateHorizontalBar();
            InvalidateAll();
            Flush();
            break;
        }
        case gsTitlePressed:
            // A press becomes a column move only when resizing is allowed and the mouse has moved
            // far enough horizontally.
            if ((FOptions & dgColumnResize) && std::abs(pos.x() - FPressPos.x()) >= QApplication::startDragDistance())
                FGridState = gsColMoving;
            break;
        case gsColMoving: break;
        case gsNormal: {
            const bool sizing = (FOptions & dgColumnResize) && SizingColAt(pos) > 0;
            viewport()->setCursor(sizing ? Qt::SplitHCursor : Qt::ArrowCursor);
            break;
        }
        }
    });
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    Guarded([&] {
        const TGridState state = FGridState;
        // The state is reset first, so whatever this release sets off sees a normal grid.
        FGridState = gsNormal;
        const QPoint pos = event->position().toPoint();
        if (state == gsColSizing) {
            TColumn* column = FColumns[FSizingCol - 1];
            if (TField* field = column->Field()) {
                const QFontMetrics metrics(font());
                const int average = std::max(1, metrics.averageCharWidth());
                // The layout this triggers keeps the column's own width.
                field->SetDisplayWidth((column->Width() + average / 2 - 3) / average);
            }
            return;
        }
        if (state != gsTitlePressed && state != gsColMoving)
            return;
        InvalidateCell(FPressedCol, 0);
        int col = -1, row = -1;
        CellAt(pos, col, row);
        // The pressed column is taken before any move, and it is what the title-click handler
        // receives.
        TColumn* pressed = FColumns[FPressedCol - 1];
        if (state == gsColMoving && col >= 1 && col != FPressedCol)
            MoveColumn(FPressedCol, col);
        Flush();
        // The click handler runs only when the release lands on the title row, even after a move.
        if (row == 0 && (FOptions & dgTitleClick) && FOnTitleClick)
            FOnTitleClick(pressed);
    });
}

// Moves the field in the record set's field order. The layout-change event then brings the grid
// back through LayoutChanged, which rebuilds the columns in the new order.
void TDBGrid::MoveColumn(int From, int To)
{
    TDataSet* dataSet = DataSet();
    TField* field = FColumns[From - 1]->Field();
    TField* target = FColumns[To - 1]->Field();
    if (!Active() || !field || !target)
        return;
    TField* current = SelectedField();
    StoreEditorText();
    HideEditor();
    dataSet->Fields().SetFieldIndex(field, target->Index());
    dataSet->DataEvent(deLayoutChange, 0);
    // The current column stays the one it was, wherever it went.
    const int index = FColumns.IndexOfField(current);
    if (index >= 0)
        FCol = index + 1;
    InvalidateAll();
    Flush();
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click does nothing more.
    event->accept();
}

// The angle delta is accumulated, and each 120 units moves one record, upward for a positive
// delta. The remainder is kept, so two steps of 60 make one move.
void TDBGrid::wheelEvent(QWheelEvent* event)
{
    event->accept();
    Guarded([&] {
        if (!Active())
            return;
        FWheelDelta += event->angleDelta().y();
        while (FWheelDelta >= 120) {
            FWheelDelta -= 120;
            DataSet()->MoveBy(-1);
        }
        while (FWheelDelta <= -120) {
            FWheelDelta += 120;
            DataSet()->MoveBy(1);
        }
    });
}

// Drops a title press or column drag and repaints the pressed title as raised. A column being
// resized keeps the width it has already reached.
void TDBGrid::CancelMode()
{
    if (FGridState == gsTitlePressed || FGridState == gsColMoving)
        InvalidateCell(FPressedCol, 0);
    FGridState = gsNormal;
}

bool TDBGrid::event(QEvent* event)
{
    if (SettleEventArrived(event))
        return true;
    // The grab can be lost by the widget or by its viewport, so both cancel.
    if (event->type() == QEvent::UngrabMouse)
        CancelMode();
    return QAbstractScrollArea::event(event);
}

bool TDBGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse)
        CancelMode();
    return QAbstractScrollArea::viewportEvent(event);
}
