// How the record grid follows its record set: the reactions to what the
// link hears (opened or closed, state, rows, scroll, layout, a field's
// change, the request for pending text, a field that wants the focus).
#include "grid/TDBGrid.h"

#include "grid/TDBGridAccessible.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <algorithm>
#include <cstdlib>

void TDBGrid::LinkActive(bool Value)
{
    if (!Value) {
        HideEditor();
        FDataLink->SetModified(false);
    }
    InternalLayout();
}

void TDBGrid::EditingChanged()
{
    // The state change is always followed, within the same operation, by
    // the change or move notification that paints.
    InvalidateCell(0, FRow);
}

void TDBGrid::DataChanged()
{
    if (!Active())
        return;
    if (FDataLink->RecordCount() + 1 == FRowCount && MayDefer()) {
        // The same number of rows, painted anew at the next frame anyway;
        // the window's size is checked then too.
        UpdateActive();
        Defer();
        return;
    }
    UpdateRowCount();
    FDeferred = false;
    UpdateScrollBar();
    UpdateActive();
    if (FEditorMode)
        LoadEditor();
    InvalidateData();
    Flush();
    Announce(TDBGridAccessible::NotifyRows);
}

void TDBGrid::Scroll(int Distance)
{
    if (!Active())
        return;
    if (FDataLink->ActiveRecord() >= FRowCount - 1)
        UpdateRowCount();
    const int newRow = std::clamp(FDataLink->ActiveRecord() + 1, 1, std::max(FRowCount - 1, 1));
    if (MayDefer()) {
        // Every row is painted anew at the next frame: no pixels to shift.
        FRow = newRow;
        Defer();
        return;
    }
    FDeferred = false;
    UpdateScrollBar();
    const int oldRow = FRow;
    const int visible = VisibleRowCount();
    // Shifting pixels only pays when what is on screen is current; in a
    // burst of moves the rows are simply painted again at the next frame.
    const bool shift = Distance != 0 && std::abs(Distance) <= visible && !FEditorMode && FPending.isEmpty()
                       && viewport()->isVisible() && FrameDue();
    if (Distance != 0 || newRow != oldRow)
        HideEditor();
    FRow = newRow;
    if (Distance != 0)
        Announce(TDBGridAccessible::NotifyRows);
    if (Distance != 0 || newRow != oldRow)
        Announce(TDBGridAccessible::NotifyCurrent);
    if (Distance == 0) {
        if (newRow != oldRow) {
            InvalidateRow(oldRow);
            InvalidateRow(newRow);
        }
        Flush();
        return;
    }
    if (!shift) {
        InvalidateData();
        Flush();
        return;
    }
    const int pitch = RowPitch();
    const QRect rows(0, DataTop(), viewport()->width(), visible * pitch);
    viewport()->scroll(0, -Distance * pitch, rows);
    if (Distance > 0)
        Invalidate(QRect(0, DataTop() + (visible - Distance) * pitch, viewport()->width(), Distance * pitch));
    else
        Invalidate(QRect(0, DataTop(), viewport()->width(), -Distance * pitch));
    // The old current row moved with the pixels and loses its marks.
    const int movedOld = oldRow - Distance;
    if (movedOld >= 1 && movedOld <= visible)
        InvalidateRow(movedOld);
    InvalidateRow(newRow);
    Flush();
}

void TDBGrid::LayoutChanged()
{
    InternalLayout();
}

void TDBGrid::RecordChanged(TField* Field)
{
    if (!Active())
        return;
    // No pending editor text to store, every row repainted at the next frame.
    if (MayDefer()) {
        Defer();
        return;
    }
    SettleDeferred();
    TField* selected = SelectedField();
    if (Field && Field != selected && FDataLink->Modified()
        && (Field->FieldKind() == fkData || Field->FieldKind() == fkInternalCalc))
        StoreEditorText();
    if (Field && !FAllPending && !FRowsPending) {
        for (int i = 0; i < FColumns.Count(); ++i)
            if (FColumns[i]->Field() == Field) {
                const QRect top = CellRect(i + 1, 0);
                if (!top.isEmpty())
                    Invalidate(QRect(top.left(), DataTop(), top.width(), viewport()->height()));
            }
    } else if (!Field)
        InvalidateData();
    if (FEditorMode && selected && (!Field || Field == selected) && selected->Text() != FEditText)
        LoadEditor();
    Flush();
    AnnounceValue(Field);
}

void TDBGrid::UpdateData()
{
    if (!FDataLink->Modified())
        return;
    TField* field = SelectedField();
    if (field && field->Text() != FEditText) {
        field->SetText(FEditText);
        // The record set does not tell the grid of its own change.
        AnnounceValue(field);
    }
    FDataLink->SetModified(false);
}

void TDBGrid::FocusField(TField** Field)
{
    if (!*Field)
        return;
    const int index = FColumns.IndexOfField(*Field);
    if (index < 0)
        return;
    SelectCol(index + 1);
    if (FCol != index + 1 || !isEnabled() || !isVisible())
        return;
    setFocus();
    if (!GridFocused())
        return;
    ShowEditor();
    *Field = nullptr;
}
