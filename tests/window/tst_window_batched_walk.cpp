// The rewrite through a server, where the walk writes many rows in one call:
// for every case of the row walk (the rule, an empty search text, null and
// empty paths, two occurrences, a path growing past the column, a lock, rows
// changed and deleted meanwhile, the hidden conversion, a replacement that
// begins with the search text) the window shows the same boxes and leaves
// the same rows as the row walk does on a local copy of the same data. And
// the walk stays a walk: Esc stops it with the rows it rewrote counted, and
// a server killed in the middle leaves a clean prefix that a second run
// completes.
#include "tests/support/WindowTest.h"

#include "app/TPrefixRewrite.h"
#include "app/TProgressForm.h"
#include "tests/support/ClientCalls.h"
#include "tests/support/WithServer.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

const QStringList& kRewrite = FixtureDatabase::kRewriteRows;
const QStringList kMany = kRewrite + QStringList{FixtureDatabase::kManyRows.Script()};
const QStringList& kLongWalk = FixtureDatabase::kLongWalk;

// What one run through the window left: the boxes (each by its first line:
// a server's message names transaction numbers of its own) and the rows.
struct TRun {
    QStringList boxes;
    std::vector<QStringList> rows;
    bool operator==(const TRun&) const = default;
};

void PrintTo(const TRun& run, std::ostream* os)
{
    *os << run.boxes.join(u'|').toStdString() << " / " << run.rows.size() << " rows";
    for (const QStringList& row : run.rows)
        *os << "\n  " << row.join(u' ').toStdString();
}

struct TCase {
    const char* name;
    QStringList scripts;
    QString search;
    QString replacement;
    bool hidden; // "Esegui" instead of "Sostituisti stringa"
    // What the other program does once the window has read every row.
    std::function<void(TOtherProgram&)> meanwhile;
    // And once the walk has stopped (a lock let go).
    std::function<void(TOtherProgram&)> after;
};

class BatchedWalk : public WithServer<WindowTest> {
protected:
    // The case through the window on Name: the database opened, every row
    // read, the other program's doing, the button pressed with its boxes
    // answered.
    TRun RunOn(const QString& name, const TCase& c)
    {
        Open(name);
        EXPECT_TRUE(DataSet().Active());
        DataSet().Last();
        DataSet().First();
        TOtherProgram other(name);
        if (c.meanwhile)
            c.meanwhile(other);
        form->Edit2->setText(c.search);
        form->Edit3->setText(c.replacement);
        form->Button1->setVisible(c.hidden);
        TRun run;
        for (const TShownBox& box : Press(c.hidden ? form->Button1 : form->Button2))
            run.boxes.append(box.text.section(u'\n', 0, 0));
        if (c.after)
            c.after(other);
        run.rows = other.Table(QStringLiteral("select AUTOID, CODICE_CLIENTE, EXTFILE from IMMAGINI order by AUTOID"));
        form->IBDatabase1->SetConnected(false);
        return run;
    }
};

const QString kSearch = TRewriteRule::Defaults().search;
const QString kReplacement = TRewriteRule::Defaults().replacement;

TEST_F(BatchedWalk, EveryCaseLeavesWhatTheRowWalkLeaves)
{
    const QString tooLong = QStringLiteral(":archivio:") + QString(240, u'x') + u'\\';
    const TCase cases[] = {
        {"the defaults", kRewrite, kSearch, kReplacement, false, {}, {}},
        {"an empty search text", kRewrite, QString(), kReplacement, false, {}, {}},
        {"the replacement equal to the search text", kRewrite, kSearch, kSearch, false, {}, {}},
        {"a replacement that begins with the search text", kMany, kSearch, kSearch + QStringLiteral("nuovo\\"), false,
         {}, {}},
        {"a path that becomes empty", kRewrite, QStringLiteral("+\\immagini\\2003\\p.jpg"), QString(), false, {}, {}},
        {"a path that grows past its column", kRewrite, kSearch, tooLong, false, {}, {}},
        {"the hidden conversion", kMany, kSearch, kReplacement, true, {}, {}},
        {"many rows, some changed and deleted meanwhile", kMany, kSearch, kReplacement, false,
         [](TOtherProgram& other) {
             other.Run(QStringLiteral("update IMMAGINI set EXTFILE = '+\\immagini\\altro.jpg' where AUTOID = 1"));
             other.Run(QStringLiteral("update IMMAGINI set EXTFILE = 'Z:\\spostato.jpg' where AUTOID = 2"));
             other.Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 9 where AUTOID in (130, 131, 700)"));
             other.Run(QStringLiteral("update IMMAGINI set EXTFILE = EXTFILE || ' ' where AUTOID = 900"));
             other.Run(QStringLiteral("delete from IMMAGINI where AUTOID in (3, 500, 501, 1599)"));
         },
         {}},
        {"a row locked by another program", kMany, kSearch, kReplacement, false,
         [](TOtherProgram& other) {
             other.RunHeld(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 9 where AUTOID = 400"));
         },
         [](TOtherProgram& other) { other.RollbackHeld(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(&c - cases);
        const QString file = QStringLiteral("same%1.fdb").arg(n);
        const TRun local = RunOn(Database(c.scripts, file), c);
        Server().CreateDatabase(file, c.scripts);
        const TRun served = RunOn(Server().Remote(file), c);
        EXPECT_EQ(served, local);
        EXPECT_GE(local.boxes.size(), 2u);
    }
}

TEST_F(BatchedWalk, ManyRowsGoInOneCallEachCommittedOnItsOwn)
{
    Server().CreateDatabase(QStringLiteral("many.fdb"), kMany);
    Open(Server().Remote(QStringLiteral("many.fdb")));
    TClientCalls calls;
    EXPECT_EQ(Press(form->Button2), Completed());
    TOtherProgram other(Server().Remote(QStringLiteral("many.fdb")));
    const QStringList changed =
        other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':immagini:'"));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_GT(changed[0].toInt(), 1000);
    // No commit of the window's transaction: each row's own transaction
    // committed it. One call a batch of rows, not one a row.
    EXPECT_EQ(calls.Count("isc_commit_retaining"), 0);
    EXPECT_LT(calls.Count("isc_dsql_execute2"), changed[0].toInt() / 8);
}

TEST_F(BatchedWalk, EscStopsTheWalkAtOnceWithTheRowsRewrittenCounted)
{
    Server().CreateDatabase(QStringLiteral("long.fdb"), kLongWalk);
    const QString name = Server().Remote(QStringLiteral("long.fdb"));
    Open(name);
    QElapsedTimer sinceEsc;
    std::vector<TShownBox> shown;
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = dynamic_cast<TProgressForm*>(QApplication::activeModalWidget());
            if (box && box->isVisible() && !sinceEsc.isValid()) {
                sinceEsc.start();
                QWidget* target = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(target, Qt::Key_Escape);
            }
        });
        watch.start(5);
        shown = Press(form->Button2);
    }
    ASSERT_EQ(shown.size(), 2u);
    TOtherProgram other(name);
    const QStringList rewritten =
        other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':immagini:'"));
    ASSERT_EQ(rewritten.size(), 1);
    EXPECT_EQ(shown, (std::vector<TShownBox>{TShownBox::Confirmation(), TShownBox::Stopped(rewritten[0].toInt())}));
    EXPECT_GT(rewritten[0].toInt(), 0);
    // The rewritten rows are the first of the walk.
    EXPECT_EQ(other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':immagini:' "
                                          "and AUTOID > %1")
                               .arg(rewritten[0])),
              QStringList{QStringLiteral("0")});
    std::printf("BatchedWalk: the walk ended %lld ms after Esc, %s rows rewritten\n",
                static_cast<long long>(sinceEsc.elapsed()), qPrintable(rewritten[0]));
}

// The server killed while the walk's calls run on it: the rows it committed
// are the first of the walk, nothing else changed, the database is sound,
// and after the server is back a second run rewrites exactly the rest.
TEST_F(BatchedWalk, AServerKilledInTheMiddleLeavesACleanPrefixThatASecondRunCompletes)
{
    for (const int killAfterMs : {150, 400}) {
        SCOPED_TRACE(killAfterMs);
        const QString file = QStringLiteral("killed%1.fdb").arg(killAfterMs);
        Server().CreateDatabase(file, kLongWalk);
        const QString name = Server().Remote(file);
        Open(name);
        std::atomic<bool> killed = false;
        std::vector<TShownBox> shown;
        {
            TClientCalls calls;
            // From the walk's first block on, a thread of its own kills the
            // server a little later, wherever the walk is.
            std::thread killer;
            calls.Before("isc_dsql_prepare", QStringLiteral("execute block"), 1, [&] {
                killer = std::thread([&, killAfterMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
                    Server().Kill();
                    killed = true;
                });
            });
            shown = Press(form->Button2);
            if (killer.joinable())
                killer.join();
        }
        ASSERT_TRUE(killed);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_FALSE(shown[1].IsFinished());
        Server().Start();
        QString report;
        EXPECT_EQ(FixtureDatabase::RunGfix({QStringLiteral("-v"), QStringLiteral("-full"), name}, &report), 0)
            << report.toStdString();
        TOtherProgram other(name);
        const int prefix =
            other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':immagini:'")).value(0).toInt();
        EXPECT_EQ(other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':immagini:' "
                                              "and AUTOID > %1")
                                   .arg(prefix)),
                  QStringList{QStringLiteral("0")})
            << "a row rewritten after one left as it was";
        Open(name);
        EXPECT_EQ(Press(form->Button2), Completed());
        EXPECT_EQ(other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE = "
                                              "':immagini:lunga\\' || AUTOID || '.jpg'")),
                  QStringList{QStringLiteral("150000")});
        form->IBDatabase1->SetConnected(false);
    }
}

} // namespace
