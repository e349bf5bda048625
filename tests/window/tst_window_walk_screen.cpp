// The grid during a long rewrite, as the X server shows it: the progress box
// stands beside the window, not over the grid's rows; and wherever the box is
// moved over the grid, every grid pixel beside it is what the grid holds
// (its rows, with their texts), never blank. Read from the screen under Xvfb
// with the X platform plugin; skipped elsewhere.
#include "tests/support/WindowTest.h"

#include "app/TProgressForm.h"
#include "ibclient/binding/IGDSLibrary.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

const QStringList& kLongWalk = FixtureDatabase::kLongWalk;

// Where the test puts the box over the grid, relative to the grid's
// viewport: x and y as fractions of its width and height.
struct TSpot {
    const char* name;
    double x;
    double y;
};

const TSpot kSpots[] = {{"over the left columns and the top rows", 0.0, 0.0},
                        {"over the left columns and the middle rows", 0.0, 0.3},
                        {"over the right part and the bottom rows", 0.5, 0.6}};

// What the screen shows of the grid's viewport against the grid's own
// rendering, outside the box: the number of pixels that differ, and of dark
// (text) pixels in the rows the box overlaps, beside it.
struct TComparison {
    int differing = 0;
    int textBeside = 0;
};

TComparison CompareBesideBox(QWidget* viewport, QWidget* box)
{
    // Pending paints go out first, as the event loop would send them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QImage rendered = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
    const QImage screen = viewport->screen()
                              ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QRect boxArea = box->frameGeometry().translated(-origin);
    TComparison result;
    for (int y = 0; y < rendered.height() && y < screen.height(); ++y)
        for (int x = 0; x < rendered.width() && x < screen.width(); ++x) {
            if (boxArea.contains(x, y))
                continue;
            if (rendered.pixel(x, y) != screen.pixel(x, y))
                ++result.differing;
            else if (y >= boxArea.top() && y <= boxArea.bottom() && qGray(screen.pixel(x, y)) < 100)
                ++result.textBeside;
        }
    return result;
}

// Once the box is up, the walk is slowed down to a few hundred rows a
// second, so that it is still running, whatever the machine's load, while
// the box is moved around.
class TSlowCommits : public TClientCallObserver {
public:
    TSlowCommits() { SetClientCallObserver(this); }
    ~TSlowCommits() override { SetClientCallObserver(nullptr); }
    bool BeforeCall(const char* name, ISC_STATUS*) override
    {
        if (slow && std::strcmp(name, "isc_commit_retaining") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    }
    bool slow = false;
};

class WalkScreen : public WindowTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X platform (runs under xvfb-run)";
        WindowTest::SetUp();
        form->move(40, 40);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Open(Database(kLongWalk));
        ASSERT_TRUE(DataSet().Active());
    }
};

TEST_F(WalkScreen, TheBoxStandsBesideTheWindowAndTheGridShowsItsRowsWhereverTheBoxStands)
{
    TSlowCommits slowCommits;
    std::vector<TComparison> results;
    bool besideWindow = false;
    QPointer<TProgressForm> box;
    std::size_t spot = 0;
    QElapsedTimer settled;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!box) {
            box = dynamic_cast<TProgressForm*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            besideWindow = !box->frameGeometry().intersects(form->frameGeometry());
            slowCommits.slow = true;
            settled.start();
            return;
        }
        // A few frames of the walk at each place before the screen is read.
        if (settled.elapsed() < 2 * TDBGrid::FrameInterval)
            return;
        if (spot > 0)
            results.push_back(CompareBesideBox(form->DBGrid1->viewport(), box));
        if (spot == std::size(kSpots)) {
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.data(), Qt::Key_Escape);
            ++spot;
            return;
        }
        if (spot > std::size(kSpots))
            return;
        QWidget* viewport = form->DBGrid1->viewport();
        const QPoint at = viewport->mapToGlobal(QPoint(int(kSpots[spot].x * viewport->width()),
                                                       int(kSpots[spot].y * viewport->height())));
        box->move(at);
        ++spot;
        settled.start();
    });
    watch.start(10);
    const auto shown = Press(form->Button2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].IsStopped()) << testing::PrintToString(shown[1]);

    EXPECT_TRUE(besideWindow) << "the box stood over the window";
    ASSERT_EQ(results.size(), std::size(kSpots)) << "the walk ended before every place was tried";
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(kSpots[i].name);
        EXPECT_EQ(results[i].differing, 0);
        EXPECT_GT(results[i].textBeside, 0) << "no text in the rows beside the box";
    }
}

} // namespace
