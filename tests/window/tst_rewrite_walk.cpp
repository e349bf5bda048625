// The rewrite walk over a record set, without the window: another program
// changes, moves out of the rule's reach and deletes rows far ahead of a
// running walk and commits. Through the server the client library has
// fetched those rows long before the walk reaches them; locally the walk
// reads them as it goes. Either way nothing another program wrote is
// overwritten, every path the rule matches as stored is rewritten once, and
// the walk counts only the rows it really rewrote.
#include "app/TRewriteWalk.h"
#include "ibclient/binding/EIBError.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"
#include "tests/support/WithServer.h"

#include <gtest/gtest.h>

namespace {

enum class TReach { LocalFile, Server };

class RewriteWalk : public WithServer<::testing::TestWithParam<TReach>> {
protected:
    bool NeedsServer() const override { return GetParam() == TReach::Server; }
};

INSTANTIATE_TEST_SUITE_P(Reach, RewriteWalk, ::testing::Values(TReach::LocalFile, TReach::Server),
                         [](const ::testing::TestParamInfo<TReach>& info) {
                             return info.param == TReach::LocalFile ? "LocalFile" : "Server";
                         });

const QString kSearch = QStringLiteral("+\\immagini\\");
const QString kReplacement = QStringLiteral(":immagini:");

std::optional<QString> Rule(const QString& path)
{
    if (!path.startsWith(kSearch))
        return std::nullopt;
    return QString(path).replace(kSearch, kReplacement);
}

TEST_P(RewriteWalk, RowsChangedAheadOfTheWalkAreRewrittenFromWhatIsStored)
{
    constexpr int kRows = 3000;
    QTemporaryDir dir;
    QString name;
    if (NeedsServer()) {
        Server().CreateDatabase(QStringLiteral("walk.fdb"), {QStringLiteral("patient_schema.sql")});
        name = Server().Remote(QStringLiteral("walk.fdb"));
    } else {
        name = dir.filePath(QStringLiteral("walk.fdb"));
        FixtureDatabase::Create({QStringLiteral("patient_schema.sql")}, name);
    }
    TOtherProgram other(name);
    other.Run(QStringLiteral("execute block as declare i integer = 1; begin "
                             "while (i <= %1) do begin "
                             "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                             "values (mod(:i, 17), mod(:i, 5), :i, '+\\immagini\\w\\' || :i || '.jpg'); "
                             "i = i + 1; end end")
                  .arg(kRows));

    // Rows 300 to 2000, once the walk has done 100: a quarter get a new path
    // the rule still matches, a quarter one it no longer matches, a quarter
    // another client code, and a quarter are deleted.
    auto changeAhead = [&] {
        other.Run(QStringLiteral("update IMMAGINI set EXTFILE = '+\\immagini\\altro\\' || AUTOID || '.jpg' "
                                 "where AUTOID between 300 and 2000 and mod(AUTOID, 4) = 0"));
        other.Run(QStringLiteral("update IMMAGINI set EXTFILE = 'Y:\\fuori\\' || AUTOID || '.jpg' "
                                 "where AUTOID between 300 and 2000 and mod(AUTOID, 4) = 1"));
        other.Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 99 "
                                 "where AUTOID between 300 and 2000 and mod(AUTOID, 4) = 2"));
        other.Run(QStringLiteral("delete from IMMAGINI where AUTOID between 300 and 2000 and mod(AUTOID, 4) = 3"));
    };

    std::unique_ptr<PatientDataSet> p = PatientDataSet::Over(name);
    p->Open();
    TRewriteWalk walk(QStringLiteral("EXTFILE"));
    int looked = 0, rewritten = 0;
    const bool stopped = walk.Run(*p->dataSet, Rule, [&](bool changed) {
        rewritten += changed ? 1 : 0;
        if (++looked == 100)
            changeAhead();
        return false;
    });
    EXPECT_FALSE(stopped);

    int expectedRewritten = 0;
    const std::map<int, QString> stored = other.Paths();
    for (int key = 1; key <= kRows; ++key) {
        const bool ahead = key >= 300 && key <= 2000;
        QString expected = QStringLiteral(":immagini:w\\%1.jpg").arg(key);
        if (ahead && key % 4 == 0)
            expected = QStringLiteral(":immagini:altro\\%1.jpg").arg(key);
        else if (ahead && key % 4 == 1)
            expected = QStringLiteral("Y:\\fuori\\%1.jpg").arg(key);
        else if (ahead && key % 4 == 3)
            expected = QStringLiteral("<no row>");
        const auto row = stored.find(key);
        const QString actual = row == stored.end() ? QStringLiteral("<no row>") : row->second;
        ASSERT_EQ(actual, expected) << "row " << key;
        if (expected.startsWith(kReplacement))
            ++expectedRewritten;
    }
    EXPECT_EQ(rewritten, expectedRewritten);
}

} // namespace

namespace {

// A row in edit state when the walk begins, changed by another program
// meanwhile: the walk's first move posts it as leaving the row would, the
// post is refused, and the walk does not start. The row shows the stored
// values with the typed path still pending, as after any refused save, and
// the operator's next save writes it.
TEST(RewriteWalkStart, APendingEditOfAChangedRowIsRefusedAndKeptAndTheWalkDoesNotStart)
{
    PatientDataSet p;
    p.Open();
    TIBDataSet& ds = *p.dataSet;
    TOtherProgram other(p.path);
    ds.Next(); // AUTOID 2
    ds.Edit();
    ds.FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("+\\immagini\\digitato.jpg"));
    other.Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 55 where AUTOID = 2"));
    int rows = 0;
    try {
        TRewriteWalk(QStringLiteral("EXTFILE")).Run(ds, Rule, [&](bool) {
            ++rows;
            return false;
        });
        ADD_FAILURE() << "the walk started over a refused edit";
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), ceRowChangedMeanwhile) << e.Message().toStdString();
    }
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 2);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CODICE_CLIENTE"))->AsInteger(), 55);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("EXTFILE"))->AsString(), QStringLiteral("+\\immagini\\digitato.jpg"));
    EXPECT_EQ(other.Path(1), QStringLiteral("+\\immagini\\2003\\p0001.jpg")); // nothing walked
    // Saved over what the operator now sees, then walked.
    ds.Post();
    EXPECT_EQ(other.Path(2), QStringLiteral("+\\immagini\\digitato.jpg"));
    TRewriteWalk(QStringLiteral("EXTFILE")).Run(ds, Rule, [](bool) { return false; });
    EXPECT_EQ(other.Path(2), QStringLiteral(":immagini:digitato.jpg"));
}

} // namespace
