// Pictures of the window: just started, and after opening a patient
// database, with a row being edited; and the progress box of a long rewrite,
// alone and beside the window. With VELMORA_SCREENS_DIR set (see
// scripts/window-screens.sh, which runs this under Xvfb) the pictures are
// written there; the database is VELMORA_SAMPLE_DB when set, else a fixture.
// Also the box of a missing database file, and the window at the end of a
// rewrite with its notice.
#include "tests/support/WindowTest.h"

#include "app/TProgressForm.h"
#include "grid/TDBGrid.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QPainter>
#include <QScreen>

namespace {

void Save(QWidget* window, const QString& name)
{
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    EXPECT_FALSE(picture.isNull());
    const QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

TEST_F(WindowTest, Pictures)
{
    Save(form.get(), QStringLiteral("window-start"));
    QString sample = qEnvironmentVariable("VELMORA_SAMPLE_DB");
    if (sample.isEmpty())
        sample = Database({QStringLiteral("patient_schema.sql"), QStringLiteral("patient_rows.sql"),
                           FixtureDatabase::kManyRows.Script()});
    Open(sample);
    ASSERT_TRUE(DataSet().Active());
    form->DBGrid1->setFocus();
    Save(form.get(), QStringLiteral("window-open"));
    QTest::keyClick(form->DBGrid1, Qt::Key_Down);
    GoToColumn(*form->DBGrid1, QStringLiteral("EXTFILE"));
    QTest::keyClick(form->DBGrid1, Qt::Key_F2);
    QTest::keyClicks(form->DBGrid1, QStringLiteral("_nuovo"));
    Save(form.get(), QStringLiteral("window-edit"));
    DataSet().Cancel();
}

TEST_F(WindowTest, ProgressPictures)
{
    // The database of a long rewrite: VELMORA_WALK_DB names where it is
    // made (a clinic's folder, for the pictures), else the test's folder.
    QString walk = qEnvironmentVariable("VELMORA_WALK_DB");
    if (walk.isEmpty())
        walk = dir.filePath(QStringLiteral("Pazienti.fdb"));
    QFile::remove(walk);
    FixtureDatabase::Create(FixtureDatabase::kLongWalk, walk);
    Open(walk);
    ASSERT_TRUE(DataSet().Active());
    form->DBGrid1->setFocus();
    bool pictured = false;
    QElapsedTimer since;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<TProgressForm*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || pictured)
            return;
        // Two more frames of the walk first, so that the box has settled. Not
        // longer: the walk may end half a second after the box appears.
        if (!since.isValid())
            since.start();
        if (since.elapsed() < 2 * TDBGrid::FrameInterval)
            return;
        pictured = true;
        Save(box, QStringLiteral("progress-box"));
        // The window and the box beside it, as the operator sees them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const QRect area = form->frameGeometry().united(box->frameGeometry());
        QPixmap both(area.size());
        both.fill(QColor(0x5a, 0x6e, 0x7d));
        {
            QPainter painter(&both);
            painter.drawPixmap(form->geometry().topLeft() - area.topLeft(), form->grab());
            painter.drawPixmap(box->geometry().topLeft() - area.topLeft(), box->grab());
        }
        const QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(both.save(QDir(dir).filePath(QStringLiteral("window-progress.png"))));
        }
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    });
    watch.start(5);
    const auto shown = Press(form->Button2);
    EXPECT_TRUE(pictured);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].IsStopped()) << testing::PrintToString(shown[1]);
}

} // namespace

namespace {

// The window with a box over it, as the operator sees them.
QPixmap WindowWithBox(QWidget* window, QWidget* box)
{
    QApplication::processEvents();
    QPixmap both = window->grab();
    QPainter painter(&both);
    painter.drawPixmap(box->geometry().topLeft() - window->geometry().topLeft(), box->grab());
    return both;
}

void SavePicture(const QPixmap& picture, const QString& name)
{
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("VELMORA_SCREENS_DIR");
    if (!dir.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png")))) << name.toStdString();
    }
}

// The box that a database file that is not there gives, taken from the
// window as it opens one: in the sample's folder when there is a sample.
TEST_F(WindowTest, MissingFilePicture)
{
    const QString sample = qEnvironmentVariable("VELMORA_SAMPLE_DB");
    const QString missing = QFileInfo(sample.isEmpty() ? Database() : sample).absolutePath()
                            + QStringLiteral("/Pazienti-2019.fdb");
    ASSERT_FALSE(QFileInfo::exists(missing));
    QString text;
    ModalWatch watch([&](QWidget* box) {
        text = TShownBox::Of(box).text;
        SavePicture(box->grab(), QStringLiteral("error-box"));
        QTest::keyClick(box, Qt::Key_Return);
    });
    Open(missing);
    EXPECT_EQ(watch.Seen(), 1);
    EXPECT_FALSE(DataSet().Active());
    // The engine's own words, naming the file.
    EXPECT_TRUE(text.contains(missing)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("No such file or directory"))) << text.toStdString();
}

// The end of a rewrite: the grid showing the rows as now stored, and the
// notice over it. The rewrite changes the database: VELMORA_REWRITE_DB names
// one made for it, else a fixture is used.
TEST_F(WindowTest, FinitoPicture)
{
    QString database = qEnvironmentVariable("VELMORA_REWRITE_DB");
    if (database.isEmpty())
        database = Database();
    Open(database);
    ASSERT_TRUE(DataSet().Active());
    form->DBGrid1->setFocus();
    // The notice comes up in the middle of the screen: so does the window
    // here, so that the notice is over it as on an operator's screen.
    if (const QScreen* screen = form->screen())
        form->move(screen->availableGeometry().center() - form->rect().center());
    QString storedPath;
    TBoxAnswers answers(Qt::Key_Y, [&](const TShownBox& shown, QWidget* box) {
        if (shown.IsConfirmation())
            return;
        storedPath = DataSet().FieldByName(QStringLiteral("EXTFILE"))->AsString();
        SavePicture(WindowWithBox(form.get(), box), QStringLiteral("finito"));
    });
    form->Button2->click();
    EXPECT_EQ(answers.shown, Completed());
    // Under the notice the grid already shows the first row as stored.
    EXPECT_TRUE(DataSet().Active());
    EXPECT_FALSE(storedPath.startsWith(QStringLiteral("+\\immagini\\"))) << storedPath.toStdString();
}

} // namespace
