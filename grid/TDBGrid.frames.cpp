// The record grid's scrolling and frame pacing: the vertical bar that
// stands for the record set's position, the horizontal bar that scrolls
// columns, what is pending a paint, and the synchronous paints at most one a
// frame that let a walk with no event loop be seen.
#include "grid/TDBGrid.h"

#include "grid/TDBGridAccessible.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <algorithm>
#include <ctime>

namespace {

// Posted to the grid when a reaction was deferred: the event loop's next
// turn settles it, before it paints (paint requests come at low priority).
const QEvent::Type SettleEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

void TDBGrid::UpdateScrollBar(bool Force)
{
    TDataSet* dataSet = Active() ? DataSet() : nullptr;
    int mode = -1, min = 0, max = 0, page = 0, value = FBarValue;
    if (dataSet) {
        if (dataSet->IsSequenced()) {
            const int count = dataSet->RecordCount();
            if (count > 1) {
                mode = 1;
                min = 1;
                max = count;
                page = VisibleRowCount();
                // A new row has no number yet: the thumb stays where it was.
                if (dataSet->State() != dsInsert)
                    value = dataSet->RecNo();
            }
        } else {
            mode = 0;
            max = 4;
            value = dataSet->Bof() ? 0 : dataSet->Eof() ? 4 : 2;
        }
    }
    if (mode != FBarMode) {
        FBarMode = mode;
        Force = true;
        setVerticalScrollBarPolicy(mode < 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    }
    if (mode < 0)
        return;
    QScrollBar* bar = verticalScrollBar();
    if (Force || min != FBarMin || max != FBarMax) {
        FBarMin = min;
        FBarMax = max;
        bar->setRange(min, max);
    }
    if (Force || page != FBarPage) {
        FBarPage = page;
        bar->setPageStep(page);
    }
    value = std::clamp(value, min, max);
    if (Force || value != FBarValue) {
        FBarValue = value;
        bar->setValue(value);
    }
}

void TDBGrid::UpdateHorizontalBar()
{
    const int count = FColumns.Count();
    const int room = viewport()->width() - (IndicatorColWidth + 1);
    // The highest first column that still lets the last column be seen.
    int maxLeft = std::max(count, 1);
    int total = 0;
    for (int c = count; c >= 1; --c) {
        total += ColWidth(c) + 1;
        if (total > room)
            break;
        maxLeft = c;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setRange(1, maxLeft);
    FLeftCol = std::clamp(FLeftCol, 1, maxLeft);
    bar->setValue(FLeftCol);
}

void TDBGrid::MakeColVisible(int Col)
{
    const int old = FLeftCol;
    if (Col < FLeftCol)
        FLeftCol = Col;
    else
        while (FLeftCol < Col && ColLeft(Col) + ColWidth(Col) > viewport()->width())
            ++FLeftCol;
    if (FLeftCol != old) {
        horizontalScrollBar()->setValue(FLeftCol);
        InvalidateAll();
    }
}

void TDBGrid::scrollContentsBy(int dx, int)
{
    // The vertical bar is the record set's; only column scrolling is ours.
    if (dx == 0 || FDestroying)
        return;
    const int value = horizontalScrollBar()->value();
    if (value == FLeftCol)
        return;
    FLeftCol = value;
    if (FEditorMode)
        Guarded([&] {
            StoreEditorText();
            HideEditor();
        });
    InvalidateAll();
    Flush();
}


void TDBGrid::ScrollBarAction(int Action)
{
    setFocus(Qt::MouseFocusReason);
    if (!Active())
        return;
    TDataSet* dataSet = DataSet();
    try {
        switch (Action) {
        case QAbstractSlider::SliderSingleStepSub: dataSet->MoveBy(-FDataLink->ActiveRecord() - 1); break;
        case QAbstractSlider::SliderSingleStepAdd:
            dataSet->MoveBy(FDataLink->RecordCount() - FDataLink->ActiveRecord());
            break;
        case QAbstractSlider::SliderPageStepSub: dataSet->MoveBy(-VisibleRowCount()); break;
        case QAbstractSlider::SliderPageStepAdd: dataSet->MoveBy(VisibleRowCount()); break;
        case QAbstractSlider::SliderToMinimum: dataSet->First(); break;
        case QAbstractSlider::SliderToMaximum: dataSet->Last(); break;
        default: return; // the thumb is dragged: nothing until released
        }
    } catch (...) {
        UpdateScrollBar(true);
        throw;
    }
    // The bar shows where the record set is, not where the action put it.
    UpdateScrollBar(true);
}

void TDBGrid::ThumbReleased()
{
    if (!Active())
        return;
    TDataSet* dataSet = DataSet();
    const int position = verticalScrollBar()->sliderPosition();
    try {
        if (FBarMode == 1) {
            const int count = dataSet->RecordCount();
            if (position <= 1)
                dataSet->First();
            else if (position >= count)
                dataSet->Last();
            else
                dataSet->MoveBy(position - dataSet->RecNo());
        } else if (FBarMode == 0) {
            switch (position) {
            case 0: dataSet->First(); break;
            case 1: dataSet->MoveBy(-VisibleRowCount()); break;
            case 3: dataSet->MoveBy(VisibleRowCount()); break;
            case 4: dataSet->Last(); break;
            default: break;
            }
        }
    } catch (...) {
        UpdateScrollBar(true);
        throw;
    }
    UpdateScrollBar(true);
}

qint64 TDBGrid::FrameClock()
{
    // A coarse monotonic clock: a few milliseconds of resolution are plenty
    // for a frame of tens of milliseconds, and reading it costs next to
    // nothing, which matters since every notification of a long walk asks.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool TDBGrid::FrameDue() const
{
    // A walk that gives the event loop its turns every frame has the loop
    // paint what is pending; painting here as well would paint each frame
    // twice. So after a paint of the loop's the grid waits half a frame
    // longer, and paints itself only when a turn is late.
    const qint64 wait = FLoopPainted ? FrameInterval * 3 / 2 : FrameInterval;
    return FrameClock() - FLastPaint >= wait;
}

void TDBGrid::Invalidate(const QRect& Rect)
{
    if (FAllPending)
        return;
    // What lies outside the viewport is never painted, so it must not stay
    // pending.
    const QRect visible = Rect & viewport()->rect();
    if (visible.isEmpty())
        return;
    FPending += visible;
    viewport()->update(visible);
}

void TDBGrid::InvalidateAll()
{
    if (FAllPending)
        return;
    FAllPending = true;
    FPending = QRegion(viewport()->rect());
    viewport()->update();
}

void TDBGrid::InvalidateData()
{
    if (FAllPending || FRowsPending)
        return;
    Invalidate(QRect(0, DataTop(), viewport()->width(), viewport()->height() - DataTop()));
    FRowsPending = true;
}

void TDBGrid::InvalidateRow(int Row)
{
    if (Row < 1 || FAllPending || FRowsPending)
        return;
    Invalidate(QRect(0, DataTop() + (Row - 1) * RowPitch(), viewport()->width(), RowPitch()));
}

void TDBGrid::InvalidateCell(int Col, int Row)
{
    if (FAllPending || (FRowsPending && Row >= 1))
        return;
    const QRect rect = CellRect(Col, Row);
    if (!rect.isEmpty())
        Invalidate(rect.adjusted(0, 0, 1, 1));
}

void TDBGrid::Flush()
{
    if (FPending.isEmpty() || FDestroying || !viewport()->isVisible() || !FrameDue())
        return;
    // Synchronous: the record set may be walked with no event loop running.
    FFlushing = true;
    struct TEnd {
        bool& Flushing;
        ~TEnd() { Flushing = false; }
    } end{FFlushing};
    viewport()->repaint(FPending);
}

bool TDBGrid::MayDefer() const
{
    // Cheapest tests first: a walk asks several times a row.
    return !FEditorMode && (FRowsPending || FAllPending) && !FDataLink->Modified() && !FDestroying
           && !TDBGridAccessible::Listening() && !FrameDue();
}

void TDBGrid::Defer()
{
    FDeferred = true;
    if (!FSettlePosted) {
        FSettlePosted = true;
        QCoreApplication::postEvent(this, new QEvent(SettleEvent));
    }
}

void TDBGrid::SettleDeferred()
{
    if (!FDeferred)
        return;
    FDeferred = false;
    UpdateScrollBar();
}

bool TDBGrid::SettleEventArrived(const QEvent* event)
{
    if (event->type() != SettleEvent)
        return false;
    FSettlePosted = false;
    Guarded([] {}); // settles, showing an error the way every handler does
    return true;
}
