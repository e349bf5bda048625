// SIGTERM, SIGINT and SIGHUP end the program as closing its window does:
// with nothing attached, with a local file open, with the confirmation of a
// rewrite open, and in the middle of a rewrite (early, and with the
// progress box up). The program runs in a helper process built like the
// program (tests/window/SignalHelper.cpp); the test sends the signal from
// outside, as a desktop or a terminal would. Afterwards the exit code is 0,
// the connection detached with the engine still alive, the database passes
// gfix -v and can be attached again, and the rewritten rows are the first
// ones of the walk. A second signal while the program cannot get back to its
// event loop ends it at once.
#include "app/TForm1.h"
#include "app/TPrefixRewrite.h"
#include "tests/support/FixtureDatabase.h"
#include "tests/support/TOtherProgram.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <ostream>

namespace {

const QString kSearch = QStringLiteral("+\\immagini\\");
const QString kReplacement = QStringLiteral(":immagini:");

class THelper {
public:
    THelper(const QString& mode, const QString& database)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(VELMORA_SIGNAL_HELPER), {mode, database});
        EXPECT_TRUE(FProcess.waitForStarted(10000));
    }
    ~THelper()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    // Reads lines until one satisfies `done` or the process ends.
    bool WaitFor(const std::function<bool(const QString&)>& done, int timeout = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (FNext < lines.size())
                if (done(lines[FNext++]))
                    return true;
            if (FProcess.state() == QProcess::NotRunning || clock.elapsed() > timeout)
                return false;
            FProcess.waitForReadyRead(100);
            Read();
        }
    }
    bool WaitForLine(const QString& line) { return WaitFor([&](const QString& l) { return l == line; }); }
    void Send(int signal) { ::kill(static_cast<pid_t>(FProcess.processId()), signal); }
    // Waits for the end; answers whether it came within `timeout`.
    bool WaitForEnd(int timeout)
    {
        const bool ended = FProcess.waitForFinished(timeout);
        Read();
        return ended;
    }
    bool NormalExit() const { return FProcess.exitStatus() == QProcess::NormalExit; }
    int ExitCode() const { return FProcess.exitCode(); }
    int Committed() const
    {
        int committed = 0;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("committed ")))
                committed = line.mid(10).toInt();
        return committed;
    }
    QStringList Boxes() const { return lines.filter(QRegularExpression(QStringLiteral("^box: "))); }

    QStringList lines;

private:
    void Read()
    {
        FPending += FProcess.readAllStandardOutput();
        qsizetype end;
        while ((end = FPending.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(FPending.left(end)));
            FPending.remove(0, end + 1);
        }
    }

    QProcess FProcess;
    QByteArray FPending;
    qsizetype FNext = 0;
};

// Where the program stands when the signal comes.
enum TState { stIdle, stOpen, stConfirm, stWalkEarly, stWalkWithBox };

struct TCase {
    TState state;
    int signal;
};

const char* StateName(TState state)
{
    switch (state) {
    case stIdle: return "idle";
    case stOpen: return "open";
    case stConfirm: return "confirm";
    case stWalkEarly: return "walk early";
    case stWalkWithBox: return "walk with the box up";
    }
    return "?";
}

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << StateName(c.state) << ", " << strsignal(c.signal);
}

class Signals : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("Pazienti.fdb"));
        FixtureDatabase::Create(FixtureDatabase::kLongWalk, path);
        before = TOtherProgram::Stored(path, TOtherProgram::TOrder::AsWalked);
    }
    // The database after the helper: valid, attachable, its paths.
    QStringList Checked()
    {
        QString report;
        EXPECT_EQ(FixtureDatabase::RunGfix({QStringLiteral("-v"), QStringLiteral("-full"), path}, &report), 0)
            << report.toStdString();
        EXPECT_EQ(report.trimmed(), QString()) << report.toStdString();
        return TOtherProgram::Stored(path, TOtherProgram::TOrder::AsWalked);
    }

    QTemporaryDir dir;
    QString path;
    QStringList before;
};

TEST_P(Signals, EndTheProgramAsClosingTheWindowDoes)
{
    const TCase c = GetParam();
    const bool walk = c.state == stWalkEarly || c.state == stWalkWithBox;
    const QString mode = c.state == stIdle ? QStringLiteral("idle")
                         : c.state == stOpen ? QStringLiteral("open")
                         : c.state == stConfirm ? QStringLiteral("confirm")
                                                : QStringLiteral("walk");
    int reported = 0;
    {
        THelper helper(mode, path);
        if (c.state == stWalkEarly)
            ASSERT_TRUE(helper.WaitForLine(QStringLiteral("committed 50"))) << helper.lines.join(u'\n').toStdString();
        else if (c.state == stWalkWithBox)
            ASSERT_TRUE(helper.WaitForLine(QStringLiteral("progress"))) << helper.lines.join(u'\n').toStdString();
        else
            ASSERT_TRUE(helper.WaitForLine(QStringLiteral("ready"))) << helper.lines.join(u'\n').toStdString();
        helper.Send(c.signal);
        ASSERT_TRUE(helper.WaitForEnd(30000)) << "still running after the signal";
        reported = helper.Committed();
        const QString log = helper.lines.join(u'\n');
        EXPECT_TRUE(helper.NormalExit()) << log.toStdString();
        EXPECT_EQ(helper.ExitCode(), 0) << log.toStdString();
        EXPECT_TRUE(helper.lines.contains(QStringLiteral("exec 0"))) << log.toStdString();
        EXPECT_TRUE(helper.lines.contains(QStringLiteral("closed"))) << log.toStdString();
        // No box: neither an error of a dead engine nor a notice at the end.
        EXPECT_EQ(helper.Boxes(), QStringList()) << log.toStdString();
        if (c.state != stIdle) {
            EXPECT_TRUE(helper.lines.contains(QStringLiteral("detached"))) << log.toStdString();
        }
    }

    const QStringList paths = Checked();
    ASSERT_EQ(paths.size(), before.size());
    // The rewritten rows are the first of the walk, the rest are untouched.
    int changed = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString rewritten = TPrefixRewrite::ReplaceAll(before[i], kSearch, kReplacement);
        if (paths[i] == rewritten && rewritten != before[i]) {
            ASSERT_EQ(changed, i) << "row " << i << " rewritten after one the walk left";
            ++changed;
        } else {
            ASSERT_EQ(paths[i], before[i]) << "row " << i;
        }
    }
    if (walk) {
        EXPECT_GE(changed, reported);
        EXPECT_LE(changed, reported + 1);
        EXPECT_LT(changed, paths.size()) << "the walk was not stopped";
    } else {
        EXPECT_EQ(changed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, Signals,
    testing::Values(TCase{stIdle, SIGTERM}, TCase{stIdle, SIGINT}, TCase{stIdle, SIGHUP}, TCase{stOpen, SIGTERM},
                    TCase{stOpen, SIGINT}, TCase{stOpen, SIGHUP}, TCase{stConfirm, SIGTERM},
                    TCase{stWalkEarly, SIGTERM}, TCase{stWalkEarly, SIGINT}, TCase{stWalkEarly, SIGHUP},
                    TCase{stWalkWithBox, SIGTERM}, TCase{stWalkWithBox, SIGINT}));

// The user-interface thread is held in a call that does not come back: the
// first signal waits for the event loop, the second ends the program at once.
TEST(SecondSignal, EndsTheProgramAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Pazienti.fdb"));
    FixtureDatabase::Create(FixtureDatabase::kPatient, path);
    THelper helper(QStringLiteral("stall"), path);
    ASSERT_TRUE(helper.WaitForLine(QStringLiteral("ready")));
    helper.Send(SIGTERM);
    EXPECT_FALSE(helper.WaitForEnd(500)) << "the first signal did not wait for the event loop";
    QElapsedTimer clock;
    clock.start();
    helper.Send(SIGTERM);
    ASSERT_TRUE(helper.WaitForEnd(10000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(helper.NormalExit());
    EXPECT_FALSE(helper.lines.contains(QStringLiteral("closed")));
}

} // namespace
