// The record grid's layout and measuring: the columns that follow the
// record set's fields, row heights and column widths, where a cell lies and
// which cell lies under a point, and the rows that fit.
#include "grid/TDBGrid.h"

#include "grid/TDBGridAccessible.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdlib>

// Counts the data rows that fit under the title. Integer division drops a row that is only partly
// visible, and the result is never below one. For example, a height of 200, a data top of 20 and a
// pitch of 18 give 180 / 18 = 10 rows.
int TDBGrid::VisibleRowCount() const
{
    return std::max(1, (viewport()->height() - DataTop()) / RowPitch());
}

// Column 0 is the indicator. Columns 1 to Count map to FColumns[Col - 1], and any other number has
// width 0.
int TDBGrid::ColWidth(int Col) const
{
    if (Col == 0)
        return IndicatorColWidth;
    if (Col < 1 || Col > FColumns.Count())
        return 0;
    return FColumns[Col - 1]->Width();
}

// Gives the x of a column's left edge in the viewport, counting from FLeftCol. A column scrolled
// off to the left or past the last column gives -1. Each column adds its width plus one pixel of
// grid line. For example, with an indicator of 11 and widths 50 and 60, column 1 starts at 12 and
// column 2 at 12 + 51 = 63.
int TDBGrid::ColLeft(int Col) const
{
    if (Col == 0)
        return 0;
    if (Col < FLeftCol || Col > FColumns.Count())
        return -1;
    int x = IndicatorColWidth + 1;
    for (int c = FLeftCol; c < Col; ++c)
        x += ColWidth(c) + 1;
    return x;
}

// Returns an empty rectangle for a column out of view or a row outside 0 to FRowCount - 1. A data
// rectangle is FRowHeight high, and the rest of the pitch is left to the line below it.
QRect TDBGrid::CellRect(int Col, int Row) const
{
    const int left = ColLeft(Col);
    if (left < 0 || Row < 0 || Row >= FRowCount)
        return QRect();
    if (Row == 0)
        return QRect(left, 0, ColWidth(Col), FTitleHeight);
    return QRect(left, DataTop() + (Row - 1) * RowPitch(), ColWidth(Col), FRowHeight);
}

// Leaves -1 for a part of the point that falls on no cell, so Row can be -1 while Col is set, or
// the other way round. A y equal to FTitleHeight, the title's bottom line, still counts as the
// title.
void TDBGrid::CellAt(const QPoint& Pos, int& Col, int& Row) const
{
    Col = -1;
    Row = -1;
    if (Pos.y() < 0 || Pos.x() < 0)
        return;
    if (Pos.y() <= FTitleHeight)
        Row = 0;
    else {
        // For example, a data top of 20, a pitch of 18 and y = 40 give 20 / 18 + 1 = 2. A row at
        // or past FRowCount is left at -1.
        const int r = (Pos.y() - DataTop()) / RowPitch() + 1;
        if (r < FRowCount)
            Row = r;
    }
    if (Pos.x() <= IndicatorColWidth) {
        Col = 0;
        return;
    }
    // Each column owns x to x + width inclusive, so the line pixel to its right belongs to it. A
    // point past the last column keeps Col at -1.
    int x = IndicatorColWidth + 1;
    for (int c = FLeftCol; c <= FColumns.Count(); ++c) {
        const int right = x + ColWidth(c);
        if (Pos.x() <= right) {
            Col = c;
            return;
        }
        x = right + 1;
    }
}

// Works only on the title row. It returns the column whose right line lies within SizingMargin of
// the point, or 0 for none or for a column without a field.
int TDBGrid::SizingColAt(const QPoint& Pos) const
{
    if (Pos.y() > FTitleHeight)
        return 0;
    for (int c = FLeftCol; c <= FColumns.Count(); ++c) {
        const int line = ColLeft(c) + ColWidth(c);
        if (std::abs(Pos.x() - line) <= SizingMargin)
            return FColumns[c - 1]->Field() ? c : 0;
        // The lines grow to the right, so once one lies beyond the point no later one can match.
        if (line > Pos.x() + SizingMargin)
            break;
    }
    return 0;
}

// Index counts from 0 here, unlike the column numbers elsewhere in the grid. A read-only grid has
// no tab stops.
bool TDBGrid::ColumnTabStop(int Index) const
{
    return !FReadOnly && FColumns[Index]->TabStop();
}

std::vector<bool> TDBGrid::TabStops() const
{
    std::vector<bool> stops;
    for (int i = 0; i < FColumns.Count(); ++i)
        stops.push_back(ColumnTabStop(i));
    return stops;
}

void TDBGrid::InternalLayout()
{
    if (FDestroying)
        return;
    // FLayoutDepth is raised by LayOutOnce for as long as it runs.
    if (FLayoutDepth > 0) {
        // Asked for while a layout runs (reading the rows it wants lost the
        // connection and closed the record set, say): done again when that
        // one ends, also when it ends in that error, so that no column keeps
        // a field that is gone.
        FLayoutAgain = true;
        return;
    }
    FLayoutAgain = false;
    // A request made during the first pass gets exactly one more pass. A request made during that
    // second pass only leaves the flag set.
    try {
        LayOutOnce();
        if (FLayoutAgain) {
            FLayoutAgain = false;
            LayOutOnce();
        }
    } catch (...) {
        if (FLayoutAgain) {
            FLayoutAgain = false;
            try {
                LayOutOnce();
            } catch (...) {
                // The first error is the one shown.
            }
        }
        throw;
    }
}

// The order matters. Fields are mapped before columns are matched to them, and the sizes are
// measured before the current and left columns are clamped to the new count. The row count comes
// before UpdateActive, which clamps against it.
void TDBGrid::LayOutOnce()
{
    ++FLayoutDepth;
    // The guard lowers the depth again even when a step throws.
    struct Depth {
        int& Value;
        ~Depth() { --Value; }
    } depth{FLayoutDepth};

    // A closed record set gives null, which clears every column.
    TDataSet* dataSet = Active() ? DataSet() : nullptr;
    MatchColumns(dataSet, MapFields(dataSet));
    MeasureRows();
    MeasureColumns(dataSet);

    FCol = std::clamp(FCol, 1, std::max(FColumns.Count(), 1));
    FLeftCol = std::clamp(FLeftCol, 1, std::max(FColumns.Count(), 1));
    UpdateRowCount();
    UpdateActive();
    UpdateHorizontalBar();
    UpdateScrollBar();
    if (FEditorMode)
        PlaceEditor();
    InvalidateAll();
    Flush();
    Announce(TDBGridAccessible::NotifyLayout);
}

// Rebuilds the link's mapping from the record set's visible fields, in the set's own order, so
// position i of the result is mapping i.
std::vector<TField*> TDBGrid::MapFields(TDataSet* DataSet)
{
    FDataLink->ClearMapping();
    std::vector<TField*> mapped;
    if (!DataSet)
        return mapped;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields()[i];
        if (field->Visible()) {
            FDataLink->AddMapping(i);
            mapped.push_back(field);
        }
    }
    return mapped;
}

// Drops columns whose field is gone, hidden or null, then puts each mapped field's column at
// position i. A missing column is added at the end first, and a kept column keeps its settings.
// For example, columns [B, A] with mapped [A, B, C] become [A, B, C].
void TDBGrid::MatchColumns(TDataSet* DataSet, const std::vector<TField*>& Mapped)
{
    if (DataSet) {
        for (int i = FColumns.Count() - 1; i >= 0; --i) {
            TField* field = FColumns[i]->Field();
            if (!field || std::find(Mapped.begin(), Mapped.end(), field) == Mapped.end())
                FColumns.Delete(i);
        }
    } else
        FColumns.Clear();
    for (int i = 0; i < static_cast<int>(Mapped.size()); ++i) {
        TField* field = Mapped[static_cast<std::size_t>(i)];
        int at = FColumns.IndexOfField(field, i);
        if (at < 0) {
            FColumns.Add(field);
            at = FColumns.Count() - 1;
        }
        FColumns.Move(at, i);
    }
    // With nothing mapped, one blank column stays so the grid still has a column to paint.
    if (Mapped.empty() && FColumns.Count() == 0)
        FColumns.Add(nullptr);
}

void TDBGrid::MeasureRows()
{
    // From the text "Wg"; the row lines come on top.
    FRowHeight = QFontMetrics(font()).height() + 3 + 1;
    FTitleHeight = QFontMetrics(TitleFont()).height() + 4;
}

void TDBGrid::MeasureColumns(TDataSet* DataSet)
{
    // A width set by the operator (or by a resize) stays; the others fit
    // their field's display width and their title.
    const QFontMetrics cellMetrics(font());
    const QFontMetrics titleMetrics(TitleFont());
    const int zero = cellMetrics.horizontalAdvance(QLatin1Char('0'));
    // For example, a '0' of 7 pixels and a display width of 10 give 74. A title of 90 pixels
    // raises that to 94.
    for (int i = 0; i < FColumns.Count(); ++i) {
        TColumn* column = FColumns[i];
        TField* field = column->Field();
        if (!column->WidthAssigned()) {
            if (field) {
                const int width = zero * field->DisplayWidth() + 4;
                column->SetWidth(std::max(width, titleMetrics.horizontalAdvance(column->Title()) + 4));
            } else
                column->SetWidth(DefaultColWidth);
        }
        // A column is a tab stop only for an open set and a writable field that is not calculated.
        column->SetTabStop(DataSet && field && !field->ReadOnly() && field->FieldKind() != fkCalculated);
    }
}

// FRowCount includes the title row. For example, 10 visible rows holding 4 records give 5, and a
// closed or empty set gives 2, the title plus one blank row.
void TDBGrid::UpdateRowCount()
{
    const int old = FRowCount;
    TDataSet* dataSet = DataSet();
    if (Active() && dataSet->WindowRecordCount() > 0) {
        // The buffer count is set first, so RecordCount reflects the resized window.
        FDataLink->SetBufferCount(VisibleRowCount());
        FRowCount = std::max(FDataLink->RecordCount(), 1) + 1;
    } else
        FRowCount = 2;
    if (old != FRowCount) {
        InvalidateData();
        Announce(TDBGridAccessible::NotifyLayout);
    }
}

void TDBGrid::UpdateActive()
{
    // The grid row is the link's active record plus one, clamped to the data rows.
    int row = Active() ? FDataLink->ActiveRecord() + 1 : 1;
    row = std::clamp(row, 1, std::max(FRowCount - 1, 1));
    if (row != FRow) {
        HideEditor();
        InvalidateRow(FRow);
        FRow = row;
        InvalidateRow(FRow);
        Announce(TDBGridAccessible::NotifyCurrent);
    }
}

void TDBGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font needs a new measurement, while a new palette only needs a repaint.
    if (event->type() == QEvent::FontChange)
        Guarded([&] { InternalLayout(); });
    else if (event->type() == QEvent::PaletteChange)
        InvalidateAll();
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes how many rows fit. Column widths are not measured again.
    Guarded([&] {
        UpdateRowCount();
        UpdateActive();
        UpdateHorizontalBar();
        UpdateScrollBar();
        PlaceEditor();
        InvalidateAll();
    });
}
