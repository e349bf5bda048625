// The record grid's painting: what a cell shows, and paintEvent, which works
// out the rows and columns in view once and draws only the cells that meet
// the region to paint.
#include "grid/TDBGrid.h"

#include "grid/GridIndicator.h"
#include "grid/TGridDataLink.h"
#include "ibclient/dataset/TDataSet.h"

#include <QPainter>
#include <QPaintEvent>

#include <memory>
#include <vector>

namespace {

// Makes another buffer of the window the active one while a row is drawn,
// and puts the real active row back afterwards.
class TActiveRecordSwap {
public:
    explicit TActiveRecordSwap(TGridDataLink* Link) : FLink(Link), FSaved(Link->ActiveRecord()) {}
    ~TActiveRecordSwap() { FLink->SetActiveRecord(FSaved); }
    TActiveRecordSwap(const TActiveRecordSwap&) = delete;
    TActiveRecordSwap& operator=(const TActiveRecordSwap&) = delete;

private:
    TGridDataLink* FLink;
    int FSaved;
};

// A field's display text; a value that cannot be shown leaves the cell
// empty rather than breaking the paint.
QString SafeDisplayText(const TField* Field)
{
    try {
        return Field->DisplayText();
    } catch (...) {
        return QString();
    }
}

// Lines and edges are filled one-pixel rectangles, never pen strokes: under a
// fractional scale (1.25, 1.5, 1.75) a filled rectangle covers exactly the
// device pixels its area covers, so lines and cells tile the grid without
// gaps or overlaps, while a one-pixel pen falls on half pixels and comes out
// dotted or not at all where a neighbouring cell is filled over it.
void DrawEdge(QPainter& Painter, const QRect& Rect, const QColor& TopLeft, const QColor& BottomRight)
{
    Painter.fillRect(QRect(Rect.left(), Rect.top(), Rect.width(), 1), TopLeft);
    Painter.fillRect(QRect(Rect.left(), Rect.top(), 1, Rect.height()), TopLeft);
    Painter.fillRect(QRect(Rect.left(), Rect.bottom(), Rect.width(), 1), BottomRight);
    Painter.fillRect(QRect(Rect.right(), Rect.top(), 1, Rect.height()), BottomRight);
}

// The dotted focus frame along the inside of a cell, one dot a device
// pixel. Drawn in device pixels, on the cell's edges as the cell's fill
// rounds them (to the nearest pixel edge), so that the frame keeps to the
// cell and its dots stay dots at any scale.
void DrawFocusFrame(QPainter& Painter, const QRect& Rect, const QColor& Color)
{
    const QTransform toDevice = Painter.deviceTransform();
    const QRectF cell = toDevice.mapRect(QRectF(Rect));
    // A stroked rectangle covers one pixel more than its size each way.
    const QRect frame(QPoint(qRound(cell.left()), qRound(cell.top())),
                      QPoint(qRound(cell.right()) - 2, qRound(cell.bottom()) - 2));
    Painter.save();
    // World coordinates that are device pixels.
    Painter.setWorldTransform(toDevice.inverted() * Painter.worldTransform());
    QPen pen(Color, 0);
    pen.setDashPattern({1, 1});
    Painter.setPen(pen);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(frame);
    Painter.restore();
}

} // namespace

QString TDBGrid::CellText(int Col, int Row) const
{
    if (Col < 1 || Col > FColumns.Count() || Row < 1 || Row > DataRowCount())
        return QString();
    TField* field = FColumns[Col - 1]->Field();
    if (!field)
        return QString();
    TActiveRecordSwap swap(FDataLink.get());
    FDataLink->SetActiveRecord(Row - 1);
    return SafeDisplayText(field);
}

void TDBGrid::paintEvent(QPaintEvent* event)
{
    ++FPaintCount;
    FLastPainted = event->region();
    // What was pending outside a viewport that has since shrunk is gone too.
    FPending = FPending.subtracted(event->region()).intersected(viewport()->rect());
    FAllPending = false;
    FRowsPending = false;
    FLastPaint = FrameClock();
    FLoopPainted = !FFlushing;

    QPainter painter(viewport());
    const QRect clip = event->rect();
    const QColor base = palette().color(QPalette::Base);
    const int width = viewport()->width();

    // Rows in view, the title row included; what lies beyond the last row
    // and column is the grid's background.
    int lastRow = FRowCount - 1;
    int bottom = DataTop() + (FRowCount - 1) * RowPitch();
    if (bottom < clip.bottom() + 1)
        painter.fillRect(QRect(0, bottom, width, viewport()->height() - bottom), base);
    std::vector<int> cols{0};
    int right = IndicatorColWidth + 1;
    for (int c = FLeftCol; c <= FColumns.Count() && right <= clip.right(); ++c) {
        cols.push_back(c);
        right += ColWidth(c) + 1;
    }
    if (right <= clip.right())
        painter.fillRect(QRect(right, 0, width - right, bottom), base);

    const bool active = Active();
    std::unique_ptr<TActiveRecordSwap> swap;
    if (active)
        swap = std::make_unique<TActiveRecordSwap>(FDataLink.get());
    for (int row = 0; row <= lastRow; ++row) {
        const QRect rowRect = row == 0 ? QRect(0, 0, width, FTitleHeight + 1)
                                       : QRect(0, DataTop() + (row - 1) * RowPitch(), width, RowPitch());
        if (rowRect.top() > clip.bottom())
            break;
        if (!rowRect.intersects(clip))
            continue;
        if (active && row >= 1 && row - 1 < FDataLink->RecordCount())
            FDataLink->SetActiveRecord(row - 1);
        for (int col : cols) {
            const QRect cell = CellRect(col, row);
            if (cell.adjusted(0, 0, 1, 1).intersects(clip))
                DrawCell(painter, col, row, cell);
        }
    }
}

void TDBGrid::DrawTitle(QPainter& Painter, int Col, const QRect& Rect)
{
    const QPalette& pal = palette();
    Painter.fillRect(Rect, pal.color(QPalette::Button));
    const bool pressed = (FGridState == gsTitlePressed || FGridState == gsColMoving) && Col == FPressedCol;
    if (Col >= 1) {
        const int offset = pressed ? 3 : 2;
        Painter.setFont(TitleFont());
        Painter.setPen(pal.color(QPalette::ButtonText));
        Painter.drawText(QRect(Rect.left() + offset, Rect.top() + offset, Rect.width() - offset,
                               Rect.height() - offset),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FColumns[Col - 1]->Title());
    }
    if (pressed)
        DrawEdge(Painter, Rect, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    else
        DrawEdge(Painter, Rect, pal.color(QPalette::Light), pal.color(QPalette::Dark));
}

void TDBGrid::DrawCell(QPainter& Painter, int Col, int Row, const QRect& Rect)
{
    const QPalette& pal = palette();
    const bool fixed = Col == 0 || Row == 0;
    // Grid lines right of and below the cell: black around the fixed cells,
    // silver between data cells.
    const QColor line = fixed ? pal.color(QPalette::Shadow) : pal.color(QPalette::Button).darker(125);
    Painter.fillRect(QRect(Rect.right() + 1, Rect.top(), 1, Rect.height() + 1), line);
    Painter.fillRect(QRect(Rect.left(), Rect.bottom() + 1, Rect.width() + 1, 1), line);

    if (Row == 0) {
        DrawTitle(Painter, Col, Rect);
        return;
    }
    const bool active = Active();
    const bool hasRow = active && Row - 1 < FDataLink->RecordCount();
    if (Col == 0) {
        Painter.fillRect(Rect, pal.color(QPalette::Button));
        DrawEdge(Painter, Rect, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        if (active && Row == FRow) {
            const TDataSetState state = DataSet()->State();
            const TGridIndicator symbol = state == dsEdit ? giEdit : state == dsInsert ? giInsert : giArrow;
            Painter.drawImage(Rect.right() - 2 - (IndicatorWidth - 1), Rect.top() + (Rect.height() - IndicatorHeight) / 2,
                              IndicatorImage(symbol));
        }
        return;
    }
    const bool current = Row == FRow && Col == FCol && hasFocus() && active;
    Painter.fillRect(Rect, current ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
    if (!hasRow)
        return;
    TField* field = FColumns[Col - 1]->Field();
    if (!field)
        return;
    const QString text = SafeDisplayText(field);
    Painter.setFont(font());
    Painter.setPen(current ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    const TAlignment alignment = FColumns[Col - 1]->Alignment();
    QRect textRect(Rect.left(), Rect.top() + 2, Rect.width(), Rect.height() - 2);
    int flags = Qt::AlignTop | Qt::TextSingleLine;
    if (alignment == taRightJustify) {
        textRect.setRight(Rect.right() - 3);
        flags |= Qt::AlignRight;
    } else if (alignment == taCenter)
        flags |= Qt::AlignHCenter;
    else {
        textRect.setLeft(Rect.left() + 3);
        flags |= Qt::AlignLeft;
    }
    Painter.drawText(textRect, flags, text);
    if (current)
        DrawFocusFrame(Painter, Rect, pal.color(QPalette::HighlightedText));
}
