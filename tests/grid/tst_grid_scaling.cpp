// The grid painted at fractional scales (1.25, 1.5, 1.75) as at 1 and 2:
// every grid line between columns runs unbroken from the titles to the last
// row, every line between rows runs across every column, and the current
// cell's dotted frame lies inside the cell along all of its edges, from
// corner to corner. The grid is rendered at each scale into an image of that
// device pixel ratio, and once more from the screen, since this test runs
// with QT_SCALE_FACTOR=1.5.
#include "GridFixture.h"

#include <QImage>
#include <QPainter>

namespace {

// The device pixels a logical span [from, to) covers at a scale.
struct TSpan {
    int first;
    int last;
};

TSpan DeviceSpan(int from, int to, qreal scale)
{
    return {qRound(from * scale), qRound(to * scale) - 1};
}

QImage Render(QWidget* viewport, qreal scale)
{
    QImage image(viewport->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::magenta);
    viewport->render(&image);
    image.setDevicePixelRatio(1);
    return image;
}

// Checks the lines and the frame in a picture of the viewport at `scale`.
void ExpectCleanLines(GridFixture& f, const QImage& image, qreal scale)
{
    TDBGrid* grid = f.grid;
    const QPalette& pal = grid->palette();
    const QRgb silver = pal.color(QPalette::Button).darker(125).rgb();
    const QRgb black = pal.color(QPalette::Shadow).rgb();
    auto isLine = [&](int x, int y) {
        const QRgb p = image.pixel(x, y) | 0xff000000;
        return p == silver || p == black;
    };
    const int rows = grid->RowCount() - 1;
    const int cols = grid->ColCount() - 1;
    const QRect first = grid->CellRect(0, 0);
    QRect last = grid->CellRect(0, rows);
    const int bottom = last.bottom() + 1; // the line below the last row
    // Columns in view, whose right-hand line lies inside the viewport.
    for (int c = 0; c <= cols; ++c) {
        const QRect cell = grid->CellRect(c, 1);
        if (cell.isEmpty() || cell.right() + 2 > grid->viewport()->width())
            continue;
        const TSpan line = DeviceSpan(cell.right() + 1, cell.right() + 2, scale);
        ASSERT_LE(line.first, line.last) << "column " << c << ": the line covers no device pixel";
        const TSpan height = DeviceSpan(first.top(), bottom + 1, scale);
        int broken = 0;
        for (int y = height.first; y <= height.last; ++y)
            broken += !isLine(line.first, y);
        EXPECT_EQ(broken, 0) << "the line right of column " << c << " is broken in " << broken << " device rows";
    }
    const int right = std::min(grid->CellRect(cols, 1).right() + 1, grid->viewport()->width());
    for (int r = 0; r <= rows; ++r) {
        const QRect cell = grid->CellRect(0, r);
        const TSpan line = DeviceSpan(cell.bottom() + 1, cell.bottom() + 2, scale);
        ASSERT_LE(line.first, line.last) << "row " << r << ": the line covers no device pixel";
        const TSpan width = DeviceSpan(0, right, scale);
        int broken = 0;
        for (int x = width.first; x <= width.last; ++x)
            broken += !isLine(x, line.first);
        EXPECT_EQ(broken, 0) << "the line below row " << r << " is broken in " << broken << " device columns";
    }

    // The current cell: highlighted, with the frame's dots on its four edges
    // up to its corners, and none on the grid lines around it.
    const QRect cell = grid->CellRect(grid->Col(), grid->Row());
    const TSpan xs = DeviceSpan(cell.left(), cell.right() + 1, scale);
    const TSpan ys = DeviceSpan(cell.top(), cell.bottom() + 1, scale);
    const QRgb dot = pal.color(QPalette::HighlightedText).rgb();
    auto isDot = [&](int x, int y) { return (image.pixel(x, y) | 0xff000000) == dot; };
    auto dotsAlong = [&](bool horizontal, int at, int from, int to, int& lastDot) {
        int dots = 0;
        lastDot = -1;
        for (int i = from; i <= to; ++i)
            if (horizontal ? isDot(i, at) : isDot(at, i)) {
                ++dots;
                lastDot = i;
            }
        return dots;
    };
    int lastDot = 0;
    const int width = xs.last - xs.first + 1;
    const int height = ys.last - ys.first + 1;
    EXPECT_GE(dotsAlong(true, ys.first, xs.first, xs.last, lastDot), width / 2 - 1) << "top edge";
    EXPECT_GE(lastDot, xs.last - 1) << "the top edge ends short";
    EXPECT_GE(dotsAlong(true, ys.last, xs.first, xs.last, lastDot), width / 2 - 1) << "bottom edge";
    EXPECT_GE(lastDot, xs.last - 1) << "the bottom edge ends short";
    EXPECT_GE(dotsAlong(false, xs.first, ys.first, ys.last, lastDot), height / 2 - 1) << "left edge";
    EXPECT_GE(lastDot, ys.last - 1) << "the left edge ends short";
    EXPECT_GE(dotsAlong(false, xs.last, ys.first, ys.last, lastDot), height / 2 - 1) << "right edge";
    EXPECT_GE(lastDot, ys.last - 1) << "the right edge ends short";
    EXPECT_EQ(dotsAlong(true, ys.last + 1, xs.first, xs.last, lastDot), 0) << "dots on the line below the cell";
    EXPECT_EQ(dotsAlong(false, xs.last + 1, ys.first, ys.last, lastDot), 0) << "dots on the line right of the cell";
}

class GridScaling : public ::testing::TestWithParam<qreal> {};

TEST_P(GridScaling, LinesAndTheCurrentCellsFrameAreWhole)
{
    GridFixture f;
    f.Open();
    // A cell in the middle: the second row, the third column.
    f.RunScript(QStringLiteral("Down Right Right"));
    ASSERT_TRUE(f.grid->hasFocus());
    const qreal scale = GetParam();
    ExpectCleanLines(f, Render(f.grid->viewport(), scale), scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, GridScaling, ::testing::Values(1.0, 1.25, 1.5, 1.75, 2.0));

// On the screen the test runs on (QT_SCALE_FACTOR=1.5).
TEST(GridScalingScreen, TheScreensScaleGivesCleanLinesToo)
{
    GridFixture f;
    f.Open();
    f.RunScript(QStringLiteral("Down Right Right"));
    const qreal scale = f.grid->viewport()->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(scale, 1.5);
    QImage image = f.grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    ExpectCleanLines(f, image, scale);
}

} // namespace
