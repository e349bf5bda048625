// IMMAGINI as clinics' databases have it, made by other programs: triggers
// that normalise the path, generators and identity columns that fill AUTOID,
// defaults, CHAR and Unicode paths, collations that ignore case and accents,
// null and duplicate keys, no key or index at all. On each, the record set
// (configured as the window configures it) and the rewrite walk are used as
// an operator uses them, while another program changes rows in ways only an
// exact comparison sees; afterwards every row must be what the operator
// expects, read back by that other program with plain client calls.
//
// Each table has a column TAG that the record set does not read: it lets the
// other program name a row whatever its AUTOID.
#include "app/TPrefixRewrite.h"
#include "app/TRewriteWalk.h"
#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TField.h"
#include "tests/client/ClientFixture.h"
#include "tests/support/FixtureDatabase.h"
#include "tests/support/WithServer.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

const QString kSearch = QStringLiteral("+\\immagini\\");
const QString kReplacement = QStringLiteral(":immagini:");

QString Same(const QString& path)
{
    return path;
}
// What the engine keeps of a CHAR value: the text without its padding.
QString Unpadded(const QString& path)
{
    QString text = path;
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}
// The normalising trigger below.
QString Normalised(const QString& path)
{
    QString text = path;
    return text.replace(u'/', u'\\').trimmed();
}
// Changes another program makes that keep the path's beginning: only an
// exact comparison tells them from the path read.
QString TrailingBlank(const QString& path)
{
    return path + u' ';
}
QString LetterCase(const QString& path)
{
    return path.left(path.size() - 3) + path.right(3).toUpper();
}
QString Accent(const QString& path)
{
    // A letter that gains or changes its accent (all of them in code page 1252).
    QString text = path;
    text.replace(QStringLiteral("città"), QStringLiteral("cittá"));
    text.replace(QStringLiteral("\\b\\"), QStringLiteral("\\ò\\"));
    text.replace(QStringLiteral("\\e\\"), QStringLiteral("\\è\\"));
    return text;
}

struct TVariant {
    const char* name;
    // IMMAGINI with TAG and the four columns the record set reads, and
    // whatever goes with it (generators, triggers).
    const char* ddl;
    // AUTOID of the rows TAG 1 to 5 ("null" for none).
    const char* keys[5];
    // Whether paths are Unicode text (literals introduced by _UTF8) with
    // accented letters.
    bool unicode;
    // What the database stores for a path written to it.
    QString (*stored)(const QString&);
    // The other program's change of a path that keeps its beginning.
    QString (*subtle)(const QString&);
    // The key an operator types for a new row ("" for none), and the key
    // the database gives it.
    const char* typedKey;
    const char* newKey;
};

const TVariant kVariants[] = {
    {"a primary key on AUTOID",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60));",
     {"1", "2", "3", "4", "5"}, false, Same, TrailingBlank, "50", "50"},
    {"triggers that normalise the path on insert and on update",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60));\n"
     "SET TERM ^ ;\n"
     "CREATE TRIGGER IMMAGINI_PATH FOR IMMAGINI BEFORE INSERT OR UPDATE AS\n"
     "BEGIN NEW.EXTFILE = TRIM(REPLACE(NEW.EXTFILE, '/', '\\')); END^\n"
     "SET TERM ; ^",
     {"1", "2", "3", "4", "5"}, false, Normalised, LetterCase, "50", "50"},
    {"a generator trigger that fills a null AUTOID",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER, EXTFILE VARCHAR(60));\n"
     "CREATE GENERATOR GEN_IMMAGINI; SET GENERATOR GEN_IMMAGINI TO 20;\n"
     "SET TERM ^ ;\n"
     "CREATE TRIGGER IMMAGINI_KEY FOR IMMAGINI BEFORE INSERT AS\n"
     "BEGIN IF (NEW.AUTOID IS NULL) THEN NEW.AUTOID = GEN_ID(GEN_IMMAGINI, 1); END^\n"
     "SET TERM ; ^",
     {"1", "2", "3", "4", "5"}, false, Same, TrailingBlank, "", "21"},
    {"a generator trigger that always takes AUTOID",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL, EXTFILE VARCHAR(60));\n"
     "CREATE GENERATOR GEN_IMMAGINI; SET GENERATOR GEN_IMMAGINI TO 20;\n"
     "SET TERM ^ ;\n"
     "CREATE TRIGGER IMMAGINI_KEY FOR IMMAGINI BEFORE INSERT AS\n"
     "BEGIN NEW.AUTOID = GEN_ID(GEN_IMMAGINI, 1); END^\n"
     "SET TERM ; ^",
     {"21", "22", "23", "24", "25"}, false, Same, TrailingBlank, "2", "26"},
    {"an identity column",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, EXTFILE VARCHAR(60));",
     {"1", "2", "3", "4", "5"}, false, Same, TrailingBlank, "50", "50"},
    {"no key, AUTOID 2 three times, a default on a shown column",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER DEFAULT 7, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER, EXTFILE VARCHAR(60));",
     {"2", "2", "2", "4", "5"}, false, Same, TrailingBlank, "2", "2"},
    {"null AUTOIDs",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER, EXTFILE VARCHAR(60));",
     {"null", "2", "null", "4", "null"}, false, Same, TrailingBlank, "", "<null>"},
    {"no index on AUTOID",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL, EXTFILE VARCHAR(60));",
     {"1", "2", "3", "4", "5"}, false, Same, TrailingBlank, "50", "50"},
    {"CHAR(60) paths",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE CHAR(60));",
     {"1", "2", "3", "4", "5"}, false, Unpadded, LetterCase, "50", "50"},
    {"UNICODE_FSS paths",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60) CHARACTER SET UNICODE_FSS);",
     {"1", "2", "3", "4", "5"}, true, Same, Accent, "50", "50"},
    {"UTF8 paths",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60) CHARACTER SET UTF8);",
     {"1", "2", "3", "4", "5"}, true, Same, Accent, "50", "50"},
    {"a case-insensitive collation",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60) CHARACTER SET UTF8 COLLATE UNICODE_CI);",
     {"1", "2", "3", "4", "5"}, true, Same, LetterCase, "50", "50"},
    {"a case- and accent-insensitive collation",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI);",
     {"1", "2", "3", "4", "5"}, true, Same, Accent, "50", "50"},
    {"WIN1252 paths under WIN_PTBR",
     "CREATE TABLE IMMAGINI (TAG INTEGER, CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
     " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(60) CHARACTER SET WIN1252 COLLATE WIN_PTBR);",
     {"1", "2", "3", "4", "5"}, false, Same, Accent, "50", "50"},
};

enum class TReach { LocalFile, Server };

// Each variant on a local file, where the walk writes row by row, and
// through a server, where it writes many rows in one call.
class ClinicSchemas : public WithServer<::testing::TestWithParam<std::tuple<TVariant, TReach>>> {
protected:
    const TVariant& Variant() const { return std::get<0>(GetParam()); }
    bool NeedsServer() const override { return std::get<1>(GetParam()) == TReach::Server; }
    void SetUp() override
    {
        WithServer::SetUp();
        if (IsSkipped())
            return;
        const TVariant& v = Variant();
        ASSERT_TRUE(dir.isValid());
        QString local = dir.filePath(QStringLiteral("clinica.fdb"));
        path = local;
        if (NeedsServer()) {
            const QString file = QStringLiteral("clinica%1.fdb").arg(++databases);
            local = Server().Local(file);
            path = Server().Remote(file);
        }
        FixtureDatabase::CreateEmpty(local);
        FixtureDatabase::RunIsql(local, QString::fromLatin1(v.ddl));
        other = std::make_unique<TOtherProgram>(path);
        const QString second = v.unicode ? QStringLiteral("+\\immagini\\città\\p2.jpg") : QStringLiteral("+\\immagini\\b\\p2.jpg");
        const QString paths[5] = {QStringLiteral("+\\immagini\\a\\p1.jpg"), second, QStringLiteral("+\\immagini\\c\\p3.jpg"),
                                  QStringLiteral("D:\\altro\\p4.jpg"), QStringLiteral("+\\immagini\\e\\p5.jpg")};
        for (int tag = 1; tag <= 5; ++tag) {
            // A trigger that fills AUTOID takes the key it wants.
            OtherWrites(QStringLiteral("insert into IMMAGINI (TAG, CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                                       "values (%1, 100, %1, %2, %3)")
                            .arg(tag)
                            .arg(QLatin1String(std::string_view(v.keys[tag - 1]) == "null" ? "null" : v.keys[tag - 1]))
                            .arg(Literal(paths[tag - 1])));
            expected[tag] = v.stored(paths[tag - 1]);
        }
        p = PatientDataSet::Over(path);
        p->Open();
    }
    void TearDown() override
    {
        p.reset();
        other.reset();
    }

    // A text literal of the path column's character set.
    QString Literal(const QString& text) const
    {
        QString quoted = text;
        quoted.replace(u'\'', QStringLiteral("''"));
        return (Variant().unicode ? QStringLiteral("_UTF8 '") : QStringLiteral("'")) + quoted + u'\'';
    }
    void OtherWrites(const QString& sql)
    {
        if (Variant().unicode)
            other->RunUtf8(sql);
        else
            other->Run(sql);
    }
    void OtherChanges(int tag, const QString& newPath)
    {
        OtherWrites(QStringLiteral("update IMMAGINI set EXTFILE = %1 where TAG = %2").arg(Literal(newPath)).arg(tag));
        expected[tag] = Variant().stored(newPath);
    }
    // The path stored in the row the other program knows by TAG, as the
    // record set would show it (a CHAR's padding is not part of it).
    QString StoredPath(int tag)
    {
        const std::vector<QStringList> rows =
            other->Table(QStringLiteral("select EXTFILE from IMMAGINI where TAG = %1").arg(tag));
        return rows.size() == 1 ? Variant().stored(rows[0][0]) : QStringLiteral("<%1 rows>").arg(rows.size());
    }
    static QString Rewritten(const QString& path)
    {
        return TPrefixRewrite(kSearch, kReplacement).NewPath(path).value_or(path);
    }

    TIBDataSet& ds() { return *p->dataSet; }
    TField& Field(const char* name) { return *ds().FieldByName(QString::fromLatin1(name)); }
    QString Shown() { return Field("EXTFILE").AsString(); }
    // Moves to the n-th row (from 1) in the order the record set shows them.
    void GoToRow(int n)
    {
        ds().First();
        ds().MoveBy(n - 1);
    }
    // Edits the current row's path and posts it.
    void Save(const QString& typed)
    {
        ds().Edit();
        Field("EXTFILE").SetAsString(typed);
        ds().Post();
    }
    // Runs the walk of "Sostituisti stringa"; answers the rows it rewrote.
    int Walk()
    {
        int rewritten = 0;
        TRewriteWalk walk(QStringLiteral("EXTFILE"));
        walk.Run(
            ds(), [](const QString& path) { return TPrefixRewrite(kSearch, kReplacement).NewPath(path); },
            [&](bool done) {
                rewritten += done ? 1 : 0;
                return false;
            });
        return rewritten;
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TOtherProgram> other;
    std::unique_ptr<PatientDataSet> p;
    // EXTFILE by TAG, as the database must hold it.
    std::map<int, QString> expected;
    inline static int databases = 0;
};

INSTANTIATE_TEST_SUITE_P(Variants, ClinicSchemas,
                         ::testing::Combine(::testing::ValuesIn(kVariants),
                                            ::testing::Values(TReach::LocalFile, TReach::Server)),
                         [](const ::testing::TestParamInfo<std::tuple<TVariant, TReach>>& info) {
                             std::string name;
                             for (const char c : std::string_view(std::get<0>(info.param).name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name + (std::get<1>(info.param) == TReach::Server ? "_Server" : "_LocalFile");
                         });

TEST_P(ClinicSchemas, EditsNewRowsAndWalksKeepEveryRowAsTheOperatorExpects)
{
    const TVariant& v = Variant();
    const auto stored = v.stored;

    // Edited twice without reopening: each save shows what is stored, and
    // the second is not mistaken for another user's change.
    GoToRow(1);
    for (const QString& typed : {QStringLiteral("+/immagini/a/x1.jpg "), QStringLiteral("+\\immagini\\a\\x2.jpg")}) {
        SCOPED_TRACE(typed.toStdString());
        Save(typed);
        EXPECT_EQ(Shown(), stored(typed));
        EXPECT_EQ(StoredPath(1), stored(typed));
    }
    expected[1] = stored(QStringLiteral("+\\immagini\\a\\x2.jpg"));
    EXPECT_EQ(Field("AUTOID").AsString(), QString::fromLatin1(v.keys[0]) == QLatin1String("null") ? QString() : v.keys[0]);

    // A new row shows the key the database gave it, and can be edited again.
    ds().Append();
    if (*v.typedKey)
        Field("AUTOID").SetAsString(QString::fromLatin1(v.typedKey));
    Field("EXTFILE").SetAsString(QStringLiteral("+/immagini/n/nuova.jpg"));
    ds().Post();
    EXPECT_EQ(Field("AUTOID").IsNull() ? QStringLiteral("<null>") : Field("AUTOID").AsString(), QLatin1String(v.newKey));
    EXPECT_EQ(Shown(), stored(QStringLiteral("+/immagini/n/nuova.jpg")));
    Save(QStringLiteral("+\\immagini\\n\\nuova2.jpg"));
    const QString newPath = stored(QStringLiteral("+\\immagini\\n\\nuova2.jpg"));
    EXPECT_EQ(other->Table(QStringLiteral("select AUTOID from IMMAGINI where TAG is null")),
              (std::vector<QStringList>{{QLatin1String(v.newKey)}}));

    // Another program changes a row so subtly that only an exact comparison
    // sees it: the save is refused, the row shows the stored path, and a
    // second save writes over what the operator now sees.
    OtherChanges(5, v.subtle(expected[5]));
    GoToRow(5);
    ds().Edit();
    Field("EXTFILE").SetAsString(QStringLiteral("+\\immagini\\e\\mio5.jpg"));
    try {
        ds().Post();
        ADD_FAILURE() << "the save went over another program's change";
    } catch (const EIBClientError& e) {
        EXPECT_EQ(e.SQLCode(), ceRowChangedMeanwhile) << e.Message().toStdString();
    }
    EXPECT_EQ(StoredPath(5), expected[5]);
    EXPECT_EQ(ds().State(), dsEdit);
    ds().Post();
    expected[5] = stored(QStringLiteral("+\\immagini\\e\\mio5.jpg"));
    EXPECT_EQ(StoredPath(5), expected[5]);

    // Ahead of the walk the other program changes two rows it has not
    // reached: one keeps its beginning, one no longer begins with the text.
    OtherChanges(2, v.subtle(expected[2]));
    OtherChanges(3, QStringLiteral("+\\IMMAGINI\\c\\p3.jpg"));
    const int first = Walk();
    for (int tag : {1, 2, 5})
        expected[tag] = stored(Rewritten(expected[tag]));
    EXPECT_EQ(first, 4); // rows 1, 2 and 5, and the new row
    EXPECT_EQ(Walk(), 0) << "a second walk finds nothing left to rewrite";

    for (const auto& [tag, path] : expected)
        EXPECT_EQ(StoredPath(tag), path) << "TAG " << tag;
    EXPECT_EQ(other->Table(QStringLiteral("select EXTFILE from IMMAGINI where TAG is null")).size(), 1u);
    const std::vector<QStringList> added = other->Table(QStringLiteral("select EXTFILE from IMMAGINI where TAG is null"));
    EXPECT_EQ(stored(added.at(0).at(0)), stored(Rewritten(newPath)));

    // Reopened, the record set shows what is stored.
    ds().Close();
    ds().Open();
    QStringList shown;
    for (ds().First(); !ds().Eof(); ds().Next())
        shown.append(Shown());
    QStringList storedPaths;
    for (const QStringList& row : other->Table(QStringLiteral("select EXTFILE from IMMAGINI")))
        storedPaths.append(stored(row.at(0)));
    EXPECT_EQ(shown, storedPaths);
}

} // namespace

namespace {

// A table without any key where three rows share AUTOID 2 (told apart by
// their chart numbers) and a shown column has a default.
class RowIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("clinica.fdb"));
        FixtureDatabase::CreateEmpty(path);
        FixtureDatabase::RunIsql(path, QStringLiteral("CREATE TABLE IMMAGINI (CODICE_CLIENTE INTEGER DEFAULT 0,"
                                                      " NUMERO_CARTELLA INTEGER, AUTOID INTEGER, EXTFILE VARCHAR(60));"));
        other = std::make_unique<TOtherProgram>(path);
        for (int chart = 1; chart <= 5; ++chart)
            other->Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                                      "values (100, %1, %2, '+\\immagini\\p%1.jpg')")
                           .arg(chart)
                           .arg(chart <= 3 ? 2 : chart));
        p = PatientDataSet::Over(path);
        p->Open();
    }

    TIBDataSet& ds() { return *p->dataSet; }
    QString Shown(const char* name) { return ds().FieldByName(QString::fromLatin1(name))->AsString(); }
    void GoToChart(int chart)
    {
        for (ds().First(); !ds().Eof(); ds().Next())
            if (Shown("NUMERO_CARTELLA").toInt() == chart)
                return;
        FAIL() << "no chart " << chart;
    }
    // CODICE_CLIENTE and EXTFILE of every stored row, by chart number.
    std::vector<QStringList> Stored()
    {
        return other->Table(QStringLiteral("select NUMERO_CARTELLA, CODICE_CLIENTE, AUTOID, EXTFILE from IMMAGINI "
                                           "order by NUMERO_CARTELLA"));
    }
    std::unique_ptr<EIBClientError> SaveRefused(const QString& typed)
    {
        ds().Edit();
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(typed);
        return CaughtError<EIBClientError>([&] { ds().Post(); });
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TOtherProgram> other;
    std::unique_ptr<PatientDataSet> p;
};

TEST_F(RowIdentity, ARowSharingItsKeyIsReadAgainAndWrittenAsItselfOnly)
{
    GoToChart(3);
    other->Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = 333 where NUMERO_CARTELLA = 3"));
    const auto e = SaveRefused(QStringLiteral("mio3"));
    EXPECT_EQ(e->SQLCode(), ceRowChangedMeanwhile) << e->Message().toStdString();
    // The row read again is this row, not the first one under AUTOID 2.
    EXPECT_EQ(Shown("NUMERO_CARTELLA"), QStringLiteral("3"));
    EXPECT_EQ(Shown("CODICE_CLIENTE"), QStringLiteral("333"));
    ds().Post();
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio3bis"));
    ds().Post();
    EXPECT_EQ(Stored(), (std::vector<QStringList>{{"1", "100", "2", "+\\immagini\\p1.jpg"},
                                                  {"2", "100", "2", "+\\immagini\\p2.jpg"},
                                                  {"3", "333", "2", "mio3bis"},
                                                  {"4", "100", "4", "+\\immagini\\p4.jpg"},
                                                  {"5", "100", "5", "+\\immagini\\p5.jpg"}}));
    // A delete takes this row alone.
    ds().Delete();
    p->transaction->CommitRetaining();
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_EQ(Stored()[1], (QStringList{"2", "100", "2", "+\\immagini\\p2.jpg"}));
}

TEST_F(RowIdentity, StaysRightAcrossCommitsAnotherProgramsDeletesAndInsertsAndAReopen)
{
    ds().Last();
    GoToChart(1);
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio1"));
    ds().Post(); // committed with commit-retaining
    // Another program deletes a row and stores many new ones, which may
    // take the place the deleted row had in the database.
    other->Run(QStringLiteral("delete from IMMAGINI where NUMERO_CARTELLA = 2"));
    for (int chart = 10; chart < 60; ++chart)
        other->Run(QStringLiteral("insert into IMMAGINI (NUMERO_CARTELLA, AUTOID, EXTFILE) values (%1, 2, 'nuova')")
                       .arg(chart));
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = 'sua4' where NUMERO_CARTELLA = 4"));
    GoToChart(2);
    EXPECT_EQ(SaveRefused(QStringLiteral("mio2"))->SQLCode(), ceRowDeletedMeanwhile);
    GoToChart(4);
    EXPECT_EQ(SaveRefused(QStringLiteral("mio4"))->SQLCode(), ceRowChangedMeanwhile);
    ds().Cancel();
    EXPECT_EQ(Shown("EXTFILE"), QStringLiteral("sua4"));
    GoToChart(1);
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio1bis"));
    ds().Post();
    EXPECT_EQ(other->Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE = 'nuova'")), QStringList{"50"});
    EXPECT_EQ(other->Column(QStringLiteral("select EXTFILE from IMMAGINI where NUMERO_CARTELLA = 1")),
              QStringList{"mio1bis"});

    // Opened again, every row is read with its identity anew.
    ds().Close();
    ds().Open();
    GoToChart(37);
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio37"));
    ds().Post();
    GoToChart(4);
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio4"));
    ds().Post();
    EXPECT_EQ(other->Column(QStringLiteral("select NUMERO_CARTELLA from IMMAGINI where EXTFILE starting with 'mio' "
                                           "order by NUMERO_CARTELLA")),
              (QStringList{"1", "4", "37"}));
}

} // namespace

namespace {

struct TCharacterSet {
    const char* column;
    bool unicode;
    // Whether a letter outside code page 1252 can be stored.
    bool takesAnyLetter;
};

class PathCharacterSets : public ::testing::TestWithParam<TCharacterSet> {};

INSTANTIATE_TEST_SUITE_P(Columns, PathCharacterSets,
                         ::testing::Values(TCharacterSet{"VARCHAR(20)", false, false},
                                           TCharacterSet{"VARCHAR(20) CHARACTER SET WIN1252", false, false},
                                           TCharacterSet{"VARCHAR(20) CHARACTER SET UTF8", true, true},
                                           TCharacterSet{"VARCHAR(20) CHARACTER SET UNICODE_FSS", true, true},
                                           TCharacterSet{"CHAR(20) CHARACTER SET UTF8", true, true}),
                         [](const ::testing::TestParamInfo<TCharacterSet>& info) {
                             std::string name;
                             for (const char c : std::string_view(info.param.column))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

TEST_P(PathCharacterSets, EachColumnShowsAndTakesItsOwnLettersAndRefusesWhatItCannotHold)
{
    const TCharacterSet& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clinica.fdb"));
    FixtureDatabase::CreateEmpty(path);
    FixtureDatabase::RunIsql(path, QStringLiteral("CREATE TABLE IMMAGINI (CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
                                                  " AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE %1);")
                                       .arg(QLatin1String(c.column)));
    TOtherProgram other(path);
    const QString insert = QStringLiteral("insert into IMMAGINI (AUTOID, EXTFILE) values (1, %1'città\\perché.jpg')")
                               .arg(c.unicode ? QStringLiteral("_UTF8 ") : QString());
    if (c.unicode)
        other.RunUtf8(insert);
    else
        other.Run(insert);
    auto stored = [&] {
        return other.Table(QStringLiteral("select EXTFILE from IMMAGINI where AUTOID = 1")).at(0).at(0).trimmed();
    };
    auto p = PatientDataSet::Over(path);
    p->Open();
    TIBDataSet& ds = *p->dataSet;
    TField& extfile = *ds.FieldByName(QStringLiteral("EXTFILE"));
    EXPECT_EQ(extfile.AsString(), QStringLiteral("città\\perché.jpg"));

    ds.Edit();
    extfile.SetAsString(QStringLiteral("più\\è.jpg"));
    ds.Post();
    EXPECT_EQ(stored(), QStringLiteral("più\\è.jpg"));
    EXPECT_EQ(extfile.AsString(), QStringLiteral("più\\è.jpg"));

    // A letter of no 1252 code: taken where the column can hold it, else
    // refused before anything is written.
    ds.Edit();
    extfile.SetAsString(QStringLiteral("łódź.jpg"));
    if (c.takesAnyLetter) {
        ds.Post();
        EXPECT_EQ(stored(), QStringLiteral("łódź.jpg"));
    } else {
        const auto e = CaughtError<EIBClientError>([&] { ds.Post(); });
        EXPECT_EQ(e->SQLCode(), ceCharacterNotInCodePage) << e->Message().toStdString();
        EXPECT_EQ(stored(), QStringLiteral("più\\è.jpg"));
        ds.Cancel();
    }

    // Sixty-one letters of two bytes each in UTF-8: too many for the
    // column (also for a UNICODE_FSS one, which counts bytes), refused
    // before anything is written.
    const QString overlong(61, QChar(0xE8));
    ds.Edit();
    extfile.SetAsString(overlong);
    EXPECT_THROW(ds.Post(), EIBError);
    EXPECT_EQ(ds.State(), dsEdit);
    ds.Cancel();
    EXPECT_FALSE(stored().startsWith(QString(20, QChar(0xE8))));
    EXPECT_EQ(stored(), extfile.AsString());
}

TEST(PathCharacterSets, AUnicodeFssColumnShowsEveryCharacterItHolds)
{
    // The engine lets a UNICODE_FSS column hold as many ASCII characters as
    // its bytes allow: nothing of them is cut off in view or on a save.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clinica.fdb"));
    FixtureDatabase::CreateEmpty(path);
    FixtureDatabase::RunIsql(path, QStringLiteral("CREATE TABLE IMMAGINI (CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER,"
                                                  " AUTOID INTEGER NOT NULL PRIMARY KEY,"
                                                  " EXTFILE VARCHAR(10) CHARACTER SET UNICODE_FSS);"));
    TOtherProgram other(path);
    other.Run(QStringLiteral("insert into IMMAGINI (AUTOID, EXTFILE) values (1, '+\\immagini\\p1.jpg')"));
    auto p = PatientDataSet::Over(path);
    p->Open();
    TIBDataSet& ds = *p->dataSet;
    EXPECT_EQ(ds.FieldByName(QStringLiteral("EXTFILE"))->AsString(), QStringLiteral("+\\immagini\\p1.jpg"));
    TPrefixRewrite rule(kSearch, kReplacement);
    TRewriteWalk(QStringLiteral("EXTFILE")).Run(ds, [&](const QString& p) { return rule.NewPath(p); }, [](bool) { return false; });
    EXPECT_EQ(other.Column(QStringLiteral("select EXTFILE from IMMAGINI")), QStringList{":immagini:p1.jpg"});
}

} // namespace
