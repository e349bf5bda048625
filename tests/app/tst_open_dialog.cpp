// The file-open dialog: the initial folder's trailing separator, what the
// dialog opens with, and what a confirmed or cancelled dialog leaves in
// FileName.
#include "app/TOpenDialog.h"
#include "tests/support/ModalWatch.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The toolkit's file dialog keeps its history and column widths in the
// user's settings; the tests keep theirs apart.
const bool kTestSettings = [] {
    // The lambda runs during static initialisation, so test mode is already on before the first
    // test builds a dialog.
    QStandardPaths::setTestModeEnabled(true);
    return true;
}();

// Each case sets a path and reads it back. For example, "D:\data\" comes back as "D:\data". A root
// such as "D:\", "x:/", "\" or "/" keeps its only separator. "a" followed by two backslashes loses
// just one. An empty string stays empty.
TEST(OpenDialog, InitialDirDropsOneTrailingSeparator)
{
    struct Case {
        QString set, stored;
    };
    const Case cases[] = {
        {"C:\\Ostra\\Palvena\\Database\\", "C:\\Ostra\\Palvena\\Database"},
        {"D:\\data\\", "D:\\data"},
        {"D:\\", "D:\\"},                 // a drive's root keeps its separator
        {"C:\\", "C:\\"},
        {"\\", "\\"},                     // a single separator stays
        {"/", "/"},
        {"/home/op/db/", "/home/op/db"},
        {"/home/op/db", "/home/op/db"},
        {"x:/", "x:/"},
        {"a\\\\", "a\\"},                 // only one is dropped
        {"a//", "a/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, so no value stored by an earlier case can leak into the
        // next.
        TOpenDialog dialog(nullptr);
        dialog.SetInitialDir(c.set);
        EXPECT_EQ(dialog.InitialDir(), c.stored) << c.set.toStdString();
    }
}

// Filled by Execute's watcher. seen stays false when no QFileDialog came up as the modal window.
struct Opened {
    bool seen = false;
    QString directory, nameBox, title;
    QStringList filters;
    bool modal = false;
};

// Runs Execute, hands the open dialog to the test's action, and reports what
// the dialog opened with.
bool Execute(TOpenDialog& od, Opened& opened, const std::function<void(QFileDialog*)>& action)
{
    // Everything is recorded before action runs, because the action ends the dialog. A modal that
    // is not a QFileDialog is ignored.
    ModalWatch watch([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        if (!fd)
            return;
        opened.seen = true;
        opened.directory = fd->directory().absolutePath();
        // When no child with this object name exists, nameBox stays empty, and the tests comparing
        // it fail.
        if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            opened.nameBox = edit->text();
        opened.title = fd->windowTitle();
        opened.filters = fd->nameFilters();
        // Only application-wide modality counts; a window-modal dialog would leave this false.
        opened.modal = fd->windowModality() == Qt::ApplicationModal;
        action(fd);
    });
    const bool result = od.Execute();
    // The watch must report no forced close, so each action passed in has to end the dialog
    // itself.
    EXPECT_EQ(watch.ForcedClose(), 0);
    return result;
}

void TypeAndAccept(QFileDialog* fd, const QString& name)
{
    // ASSERT_NE leaves only this helper. The test then goes on and fails later on FileName.
    auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    static_cast<QDialog*>(fd)->accept(); // what the dialog's Open button does
}

TEST(OpenDialog, OpensInTheInitialFolderWithTheNamePrefilled)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Made absolute so it compares equal to the watcher's directory().absolutePath().
    const QString dir = QDir(tmp.path()).absolutePath();
    QFile file(dir + QStringLiteral("/Pazienti.GDB"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TOpenDialog od(nullptr);
    // The trailing "/" is dropped by SetInitialDir. The name box shows only "Pazienti.GDB", not
    // the full path given to SetFileName.
    od.SetInitialDir(dir + QStringLiteral("/"));
    od.SetFileName(dir + QStringLiteral("/Pazienti.GDB"));
    Opened opened;
    EXPECT_TRUE(Execute(od, opened, [](QFileDialog* fd) { static_cast<QDialog*>(fd)->accept(); }));
    ASSERT_TRUE(opened.seen);
    EXPECT_EQ(opened.directory, dir);
    EXPECT_EQ(opened.nameBox, QStringLiteral("Pazienti.GDB"));
    EXPECT_TRUE(opened.modal);
    EXPECT_NE(opened.title, QString()); // the dialog's own title, none of ours
    // Either no filter at all or a single one.
    EXPECT_LE(opened.filters.size(), 1);
    EXPECT_EQ(od.FileName(), dir + QStringLiteral("/Pazienti.GDB"));
}

TEST(OpenDialog, ConfirmedNameNeedNotExistNorItsFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = QDir(tmp.path()).absolutePath();
    struct Case {
        QString typed, chosen;
    };
    // A bare name is resolved against the folder shown, giving dir + "/nuovo.fdb". An absolute
    // path under folders that do not exist comes back unchanged.
    const Case cases[] = {
        {"nuovo.fdb", dir + "/nuovo.fdb"},                            // relative to the folder shown
        {dir + "/manca/ancora/x.fdb", dir + "/manca/ancora/x.fdb"},   // folder missing too
    };
    for (const Case& c : cases) {
        TOpenDialog od(nullptr);
        od.SetInitialDir(dir);
        Opened opened;
        EXPECT_TRUE(Execute(od, opened, [&](QFileDialog* fd) { TypeAndAccept(fd, c.typed); })) << c.typed.toStdString();
        EXPECT_EQ(od.FileName(), c.chosen);
    }
}

TEST(OpenDialog, CancelledOrClosedLeavesFileNameUnchanged)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Every ending must make Execute answer false and must leave FileName as set before the call.
    const std::function<void(QFileDialog*)> endings[] = {
        [](QFileDialog* fd) { fd->reject(); },
        [](QFileDialog* fd) { fd->close(); },
        // A name typed and then cancelled is not taken either.
        [](QFileDialog* fd) {
            if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(QStringLiteral("other.fdb"));
            fd->reject();
        },
    };
    for (const auto& ending : endings) {
        TOpenDialog od(nullptr);
        od.SetInitialDir(tmp.path());
        // A Windows-style path outside tmp, so any rewrite of FileName by the cancelled dialog
        // would show in the comparison.
        od.SetFileName(QStringLiteral("C:\\Ostra\\Palvena\\Database\\Pazienti.GDB"));
        Opened opened;
        EXPECT_FALSE(Execute(od, opened, ending));
        EXPECT_TRUE(opened.seen);
        EXPECT_EQ(od.FileName(), QStringLiteral("C:\\Ostra\\Palvena\\Database\\Pazienti.GDB"));
    }
}

TEST(OpenDialog, AnInitialFolderThatDoesNotExistIsLeftToTheDialog)
{
    struct Case {
        QString initialDir, fileName;
    };
    const Case cases[] = {
        {"C:\\Ostra\\Palvena\\Database", "C:\\Ostra\\Palvena\\Database\\Pazienti.GDB"},
        {"/nonexistent/velmora/db", "/nonexistent/velmora/db/Pazienti.GDB"},
    };
    for (const Case& c : cases) {
        TOpenDialog od(nullptr);
        od.SetInitialDir(c.initialDir);
        od.SetFileName(c.fileName);
        Opened opened;
        EXPECT_FALSE(Execute(od, opened, [](QFileDialog* fd) { fd->reject(); }));
        ASSERT_TRUE(opened.seen);
        // Only checks that the folder shown exists; which folder the dialog falls back to is not
        // fixed here.
        EXPECT_TRUE(QDir(opened.directory).exists()) << opened.directory.toStdString();
        // The name box gets the full path as set, unlike the case with an existing folder, which
        // shows only the bare name.
        EXPECT_EQ(opened.nameBox, c.fileName);
    }
}

TEST(OpenDialog, IsAComponentOfItsOwner)
{
    TComponent owner(nullptr);
    auto* od = new TOpenDialog(&owner);
    od->SetName(QStringLiteral("OpenDialog1"));
    // Passing an owner to the constructor registers the dialog as that owner's only component, at
    // index 0.
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), od);
}

} // namespace
