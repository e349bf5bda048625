// The rewrite command's commits, seen by another program while the walk runs
// and after it ends: a stop, a failed row and the walk's end each leave every
// posted row committed, and during the walk rows become visible as the
// commit policy says.
#include "app/TRewriteCommand.h"
#include "ibclient/binding/EIBError.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRows = 10;

struct TCommitCase {
    const char* name;
    int rowsPerCommit;
    int stopAfter; // 0: never stops
    int failAt;    // 0: no row fails; else the AUTOID whose new path is too long
    // Rewritten rows another program sees when the walk has finished row k
    // (1-based), and after the run.
    std::function<int(int)> visibleDuring;
    int visibleAfter;
};

void PrintTo(const TCommitCase& c, std::ostream* os) { *os << c.name; }

class RewriteCommandCommits : public ::testing::TestWithParam<TCommitCase> {};

TEST_P(RewriteCommandCommits, PostedRowsAreCommittedAsThePolicySaysAndAllOfThemWhenTheWalkEnds)
{
    const TCommitCase& c = GetParam();
    PatientDataSet p({QStringLiteral("patient_schema.sql")});
    TOtherProgram other(p.path);
    other.Run(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                             "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                             "values (1, 1, :i, '+\\immagini\\' || :i || '.jpg'); i = i + 1; end end")
                  .arg(kRows));
    TRewriteCommand command(*p.dataSet, *p.transaction, QStringLiteral("EXTFILE"), TRewriteCommand::TCommitPolicy{.RowsPerCommit = c.rowsPerCommit});
    p.dataSet->SetAfterPost([&](TDataSet*) { command.RowPosted(); });
    p.Open();

    auto visible = [&] {
        return other.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':'")).value(0).toInt();
    };
    auto rule = [&](const QString& path) -> std::optional<QString> {
        const QString next = QString(path).replace(QStringLiteral("+\\immagini\\"), QStringLiteral(":immagini:"));
        if (c.failAt && path == QStringLiteral("+\\immagini\\%1.jpg").arg(c.failAt))
            return next + QString(300, u'x');
        return next;
    };
    int done = 0;
    auto rowDone = [&](bool rewritten) {
        EXPECT_TRUE(rewritten);
        ++done;
        EXPECT_EQ(visible(), c.visibleDuring(done)) << "after row " << done;
        return done == c.stopAfter;
    };

    TRewriteCommand::TOutcome outcome;
    bool failed = false;
    try {
        outcome = command.Run(rule, rowDone);
    } catch (const EIBError&) {
        failed = true;
    }
    EXPECT_EQ(failed, c.failAt != 0);
    EXPECT_EQ(outcome.Stopped, c.stopAfter != 0);
    EXPECT_EQ(visible(), c.visibleAfter);
    if (!failed)
        EXPECT_EQ(outcome.Rewritten, c.visibleAfter);
    else
        EXPECT_EQ(other.Path(c.failAt), QStringLiteral("+\\immagini\\%1.jpg").arg(c.failAt));

    // Outside a walk an edit is committed at once, whatever the policy.
    if (p.dataSet->State() != dsBrowse)
        p.dataSet->Cancel();
    p.dataSet->Last();
    p.dataSet->Edit();
    p.dataSet->FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("<typed>"));
    p.dataSet->Post();
    EXPECT_EQ(other.Path(p.dataSet->FieldByName(QStringLiteral("AUTOID"))->AsInteger()), QStringLiteral("<typed>"));
}

auto Every(int rows)
{
    return [rows](int k) { return k / rows * rows; };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteCommandCommits,
    ::testing::Values(TCommitCase{"EveryRowRunToTheEnd", 1, 0, 0, Every(1), kRows},
                      TCommitCase{"EveryRowStopped", 1, 5, 0, Every(1), 5},
                      TCommitCase{"EveryFourRowsRunToTheEnd", 4, 0, 0, Every(4), kRows},
                      TCommitCase{"EveryFourRowsStopped", 4, 6, 0, Every(4), 6},
                      TCommitCase{"EveryFourRowsFailed", 4, 0, 7, Every(4), 6}),
    [](const ::testing::TestParamInfo<TCommitCase>& info) { return std::string(info.param.name); });

} // namespace
