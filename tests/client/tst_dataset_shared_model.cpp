// Random sequences of what an operator does with the record set (moves,
// edits posted or given up, deletes, new rows with and without their key, a
// view that grows and shrinks, reopening), interleaved with what another
// program commits to the same table (paths changed, also in ways only an
// exact comparison sees, client codes changed, rows deleted and stored anew
// under keys used before). The table is one of several a clinic may have:
// with a primary key, without any key and with duplicate and null keys,
// with a trigger that normalises the path, with a path in a collation that
// ignores case and accents, with CHAR paths, with a generator that takes
// every new key. A small model says after every action what the database
// must hold and what the record set may show:
//
// - the database holds exactly what was written on purpose: a write of
//   the record set lands only on the row it showed, and only while that row
//   still holds what was shown; otherwise it is refused as changed (the row
//   then shows what is stored, and the next save or delete acts on that) or
//   as deleted (the row leaves the record set);
// - a row the record set shows is one it read (some version stored since
//   it opened) or wrote, and once seen, it changes only by the record set's
//   own writes or by a refused write re-reading it; a row it dropped never
//   comes back until it is opened again, and no view ever shows a row
//   without its identity once a new row is given up.
//
// Rows are known to the model by their chart number (NUMERO_CARTELLA),
// which nobody changes; a new row gets its own from a trigger, and the
// record set learns it from its insert. Each sequence's seed is printed on
// failure, so a failing one replays alone.
#include "ClientFixture.h"

#include "ibclient/dataset/TDataLink.h"
#include "ibclient/dataset/TDataSource.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"
#include "tests/support/WithServer.h"

#include <QElapsedTimer>

#include <map>
#include <random>
#include <set>

namespace {

QString Same(const QString& path)
{
    return path;
}
QString Unpadded(const QString& path)
{
    QString text = path;
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}
QString Normalised(const QString& path)
{
    QString text = path;
    return text.replace(u'/', u'\\').trimmed();
}
QString TrailingBlank(const QString& path)
{
    return path + u' ';
}
QString LetterCase(const QString& path)
{
    return path.left(path.size() - 3) + path.right(3).toUpper();
}
// A letter that gains an accent, or one that changes case once it has it:
// equal under a collation that ignores both.
QString Accent(const QString& path)
{
    QString text = path;
    if (text.contains(QStringLiteral(".jpg")))
        return text.replace(QStringLiteral(".jpg"), QStringLiteral(".jpǵ"));
    return text.replace(QStringLiteral(".jpǵ"), QStringLiteral(".jpǴ"));
}

struct TSchema {
    const char* name;
    // The four columns the record set reads; NUMERO_CARTELLA is filled by a
    // trigger when a new row has none.
    const char* columns;
    // More statements (triggers, generators).
    const char* extra;
    // What the database stores for a path written to it, as the record set shows it.
    QString (*stored)(const QString&);
    // A change of a path that keeps every letter a collation compares.
    QString (*subtle)(const QString&);
    // Whether a new row's key is the generator's, whatever was typed.
    bool generatedKey;
    // The client code of a row the record set inserts.
    const char* newClient;
    // Keys may repeat and be null: the other program stores such rows.
    bool looseKeys;
    // Whether the path literals need _UTF8.
    bool unicode;
};

const TSchema kSchemas[] = {
    {"primary key", "CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER, AUTOID INTEGER NOT NULL PRIMARY KEY, "
                    "EXTFILE VARCHAR(255)",
     "", Same, TrailingBlank, false, "<null>", false, false},
    {"no key, a default", "CODICE_CLIENTE INTEGER DEFAULT 0, NUMERO_CARTELLA INTEGER, AUTOID INTEGER, "
                          "EXTFILE VARCHAR(255)",
     "", Same, TrailingBlank, false, "0", true, false},
    {"normalising trigger",
     "CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER, AUTOID INTEGER NOT NULL PRIMARY KEY, EXTFILE VARCHAR(255)",
     "CREATE TRIGGER IMMAGINI_PATH FOR IMMAGINI BEFORE INSERT OR UPDATE AS "
     "BEGIN NEW.EXTFILE = TRIM(REPLACE(NEW.EXTFILE, '/', '\\')); END^",
     Normalised, LetterCase, false, "<null>", false, false},
    {"case- and accent-insensitive",
     "CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER, AUTOID INTEGER NOT NULL PRIMARY KEY, "
     "EXTFILE VARCHAR(255) CHARACTER SET UTF8 COLLATE UNICODE_CI_AI",
     "", Same, Accent, false, "<null>", false, true},
    {"CHAR paths", "CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER, AUTOID INTEGER NOT NULL PRIMARY KEY, "
                   "EXTFILE CHAR(60)",
     "", Unpadded, LetterCase, false, "<null>", false, false},
    {"generated keys", "CODICE_CLIENTE INTEGER, NUMERO_CARTELLA INTEGER, AUTOID INTEGER NOT NULL, EXTFILE VARCHAR(255)",
     "CREATE TRIGGER IMMAGINI_KEY FOR IMMAGINI BEFORE INSERT AS "
     "BEGIN NEW.AUTOID = GEN_ID(GEN_KEY, 1); END^",
     Same, TrailingBlank, true, "<null>", false, false},
};

// The table and its first rows, made with plain SQL.
QString SchemaSql(const TSchema& schema)
{
    QString sql = QStringLiteral("CREATE TABLE IMMAGINI (%1);\n"
                                 "CREATE GENERATOR GEN_TAG; SET GENERATOR GEN_TAG TO 1000;\n"
                                 "CREATE GENERATOR GEN_KEY; SET GENERATOR GEN_KEY TO 500;\n"
                                 "SET TERM ^ ;\n"
                                 "CREATE TRIGGER IMMAGINI_TAG FOR IMMAGINI BEFORE INSERT AS BEGIN "
                                 "IF (NEW.NUMERO_CARTELLA IS NULL) THEN NEW.NUMERO_CARTELLA = GEN_ID(GEN_TAG, 1); END^\n"
                                 "%2\n"
                                 "SET TERM ; ^\n")
                      .arg(QLatin1String(schema.columns), QLatin1String(schema.extra));
    return sql;
}

// A row as the record set shows it; "<null>" for null.
struct TRow {
    QString client, key, path;
    bool operator==(const TRow&) const = default;
};

void PrintTo(const TRow& row, std::ostream* os)
{
    *os << "{" << row.client.toStdString() << ", " << row.key.toStdString() << ", " << row.path.toStdString() << "}";
}

class TModelRun {
public:
    TModelRun(const QString& databaseName, const TSchema& schema, unsigned seed) : FSchema(schema), FRandom(seed)
    {
        FData = PatientDataSet::Over(databaseName);
        FOther = std::make_unique<TOtherProgram>(databaseName);
        for (int tag = 1; tag <= 5; ++tag)
            OtherInserts(tag, schema.looseKeys && tag == 2 ? QStringLiteral("1")
                              : schema.looseKeys && tag == 4 ? QStringLiteral("<null>")
                                                             : QString::number(tag),
                         QStringLiteral("+\\immagini\\p%1.jpg").arg(tag));
        FSource.SetDataSet(FData->dataSet.get());
        FView.SetDataSource(&FSource);
        FView.SetBufferCount(3);
        FData->Open();
        Opened();
    }
    ~TModelRun()
    {
        FView.SetDataSource(nullptr);
        FSource.SetDataSet(nullptr);
    }

    // Runs `steps` random actions, checking after each; false at the first fault.
    bool Run(int steps)
    {
        Check();
        for (FStep = 0; FStep < steps && !::testing::Test::HasFailure(); ++FStep) {
            try {
                Act();
            } catch (const Exception& e) {
                ADD_FAILURE() << "step " << FStep << " raised " << e.Message().toStdString();
                return false;
            }
            Check();
        }
        CheckEveryRow();
        return !::testing::Test::HasFailure();
    }

private:
    TIBDataSet& ds() { return *FData->dataSet; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
    QString Text(const char* prefix) { return QStringLiteral("%1%2\\p.jpg").arg(QLatin1String(prefix)).arg(FStep); }
    QString FieldText(const char* name)
    {
        TField* field = ds().FieldByName(QString::fromLatin1(name));
        return field->IsNull() ? QStringLiteral("<null>") : field->AsString();
    }
    TRow ShownRow() { return {FieldText("CODICE_CLIENTE"), FieldText("AUTOID"), FieldText("EXTFILE")}; }
    int ShownTag() { return ds().FieldByName(QStringLiteral("NUMERO_CARTELLA"))->AsInteger(); }
    // What the record set showed of the current row.
    const TRow& SeenRow() { return FSeen.at(ds().RecNo()).second; }
    void Opened()
    {
        FSeen.clear();
        FDropped.clear();
        FVersions.clear();
        for (const auto& [tag, row] : FStored)
            FVersions[tag].push_back(row);
    }
    QString Literal(const QString& text) const
    {
        return (FSchema.unicode ? QStringLiteral("_UTF8 '") : QStringLiteral("'")) + text + u'\'';
    }
    void OtherRuns(const QString& sql)
    {
        if (FSchema.unicode)
            FOther->RunUtf8(sql);
        else
            FOther->Run(sql);
    }
    void OtherInserts(int tag, const QString& key, const QString& path)
    {
        OtherRuns(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) "
                                 "values (7, %1, %2, %3)")
                      .arg(tag)
                      .arg(key == QLatin1String("<null>") ? QStringLiteral("null") : key)
                      .arg(Literal(path)));
        const QString stored = FOther->Column(QStringLiteral("select AUTOID from IMMAGINI where NUMERO_CARTELLA = %1").arg(tag)).value(0);
        OtherStores(tag, {QStringLiteral("7"), stored, FSchema.stored(path)});
    }
    // The other program commits a row's new values.
    void OtherStores(int tag, const TRow& row)
    {
        FStored[tag] = row;
        FVersions[tag].push_back(row);
    }
    // The record set wrote a row.
    void WeStore(int tag, const TRow& row)
    {
        FStored[tag] = row;
        FVersions[tag].push_back(row);
        FSeen[ds().RecNo()] = {tag, row};
    }

    void Act()
    {
        const int action = Pick(100);
        if (action < 20)
            Move();
        else if (action < 36)
            EditPath();
        else if (action < 44)
            GiveUpEdit();
        else if (action < 51)
            DeleteRow();
        else if (action < 57)
            NewRow();
        else if (action < 62)
            Resize();
        else if (action < 65)
            Reopen();
        else
            OtherProgram();
    }

    void Move()
    {
        switch (Pick(5)) {
        case 0: ds().First(); break;
        case 1: ds().Last(); break;
        case 2: ds().Prior(); break;
        default: ds().Next(); break;
        }
    }

    void Resize() { FView.SetBufferCount(1 + Pick(6)); }

    // An edit begun and given up: the row is as it was, and nothing is written.
    void GiveUpEdit()
    {
        if (ds().IsEmpty())
            return;
        const TRow seen = SeenRow();
        ds().Edit();
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(Text("x"));
        ds().Cancel();
        EXPECT_EQ(ShownRow(), seen) << "a given-up edit left its typing";
        // The operator's next try on the same row, after the other program
        // changed it: refused once, then acting on what the row now shows.
        if (Pick(2) == 0) {
            OtherChanges(ShownTag(), Pick(3));
            if (Pick(2) == 0)
                DeleteRow();
            else
                EditPath();
        }
    }

    // An edit of the path posted, and what a refusal leads to.
    void EditPath()
    {
        if (ds().IsEmpty())
            return;
        const int tag = ShownTag();
        const int recNo = ds().RecNo();
        const TRow shown = SeenRow();
        const QString typed = Pick(3) == 0 ? Text("r/") : Text("r");
        ds().Edit();
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(typed);
        const auto stored = FStored.find(tag);
        if (stored == FStored.end()) {
            ExpectRefusal(ceRowDeletedMeanwhile, [&] { ds().Post(); });
            EXPECT_EQ(ds().State(), dsBrowse);
            Drop(recNo);
            return;
        }
        if (stored->second == shown) {
            ds().Post();
            TRow row = stored->second;
            row.path = FSchema.stored(typed);
            WeStore(tag, row);
            return;
        }
        ExpectRefusal(ceRowChangedMeanwhile, [&] { ds().Post(); });
        EXPECT_EQ(ds().State(), dsEdit);
        TRow expected = stored->second;
        expected.path = typed;
        EXPECT_EQ(ShownRow(), expected) << "the stored row with what was typed";
        FSeen[recNo] = {tag, stored->second};
        // What the operator does next acts on what the row now shows.
        switch (Pick(3)) {
        case 0: {
            ds().Post();
            TRow row = stored->second;
            row.path = FSchema.stored(typed);
            WeStore(tag, row);
            break;
        }
        case 1:
            ds().Cancel();
            EXPECT_EQ(ShownRow(), stored->second);
            break;
        default:
            ds().Delete();
            FData->transaction->CommitRetaining();
            FStored.erase(stored);
            Drop(recNo);
            break;
        }
    }

    void DeleteRow()
    {
        if (ds().IsEmpty())
            return;
        const int tag = ShownTag();
        const int recNo = ds().RecNo();
        const auto stored = FStored.find(tag);
        if (stored == FStored.end()) {
            ExpectRefusal(ceRowDeletedMeanwhile, [&] { ds().Delete(); });
            Drop(recNo);
        } else if (stored->second == SeenRow()) {
            ds().Delete();
            FData->transaction->CommitRetaining();
            FStored.erase(stored);
            Drop(recNo);
        } else {
            ExpectRefusal(ceRowChangedMeanwhile, [&] { ds().Delete(); });
            EXPECT_EQ(ShownRow(), stored->second) << "the refused delete shows the stored row";
            FSeen[recNo] = {tag, stored->second};
            if (Pick(2) == 0)
                DeleteRow(); // once more: the row as now shown goes
        }
    }

    // A new row, now and then without the key it needs: the post is refused,
    // the view may change size, and the row is given up or completed.
    void NewRow()
    {
        const QString path = Pick(2) == 0 ? Text("n/") : Text("n");
        const int key = FNextKey++;
        if (Pick(2) == 0)
            ds().Insert();
        else
            ds().Append();
        const bool keyless = Pick(4) == 0;
        if (!keyless)
            ds().FieldByName(QStringLiteral("AUTOID"))->SetAsInteger(key);
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(path);
        if (keyless && ds().FieldByName(QStringLiteral("AUTOID"))->Required()) {
            const auto e = CaughtError<EDatabaseError>([&] { ds().Post(); });
            EXPECT_EQ(e->Message(), QStringLiteral("Field 'AUTOID' must have a value"));
            EXPECT_EQ(ds().State(), dsInsert);
            if (Pick(2) == 0)
                Resize();
            if (Pick(2) == 0) {
                ds().Cancel();
                return;
            }
            ds().FieldByName(QStringLiteral("AUTOID"))->SetAsInteger(key);
        }
        ds().Post();
        const int tag = ShownTag();
        const QString storedKey = keyless && !ds().FieldByName(QStringLiteral("AUTOID"))->Required()
                                      ? QStringLiteral("<null>")
                                  : FSchema.generatedKey ? FOther->Column(QStringLiteral("select AUTOID from IMMAGINI where "
                                                                                         "NUMERO_CARTELLA = %1")
                                                                              .arg(tag))
                                                               .value(0)
                                                         : QString::number(key);
        const TRow row{QLatin1String(FSchema.newClient), storedKey, FSchema.stored(path)};
        EXPECT_EQ(ShownRow(), row) << "the new row shows what was stored";
        WeStore(tag, row);
    }

    void Reopen()
    {
        ds().Close();
        Opened();
        ds().Open();
    }

    void OtherProgram()
    {
        const int action = Pick(5);
        if (action == 4 || FStored.empty()) {
            // A new row, now and then under a key used before.
            QString key = QString::number(FNextKey++);
            if (!FUsedKeys.empty() && Pick(2) == 0) {
                auto it = FUsedKeys.begin();
                std::advance(it, Pick(static_cast<int>(FUsedKeys.size())));
                if (FSchema.looseKeys || !KeyStored(*it))
                    key = *it;
            }
            if (FSchema.looseKeys && Pick(4) == 0)
                key = QStringLiteral("<null>");
            OtherInserts(FNextTag++, key, Text("o"));
            return;
        }
        auto it = FStored.begin();
        std::advance(it, Pick(static_cast<int>(FStored.size())));
        if (action == 3) {
            FOther->Run(QStringLiteral("delete from IMMAGINI where NUMERO_CARTELLA = %1").arg(it->first));
            FUsedKeys.insert(it->second.key);
            FStored.erase(it);
            return;
        }
        OtherChanges(it->first, action);
    }
    // The other program changes a stored row: a new path, one only an exact
    // comparison tells from the old, or another client code.
    void OtherChanges(int tag, int how)
    {
        const auto stored = FStored.find(tag);
        if (stored == FStored.end())
            return;
        TRow row = stored->second;
        switch (how) {
        case 0:
            row.path = FSchema.stored(Text("o"));
            OtherRuns(QStringLiteral("update IMMAGINI set EXTFILE = %1 where NUMERO_CARTELLA = %2")
                          .arg(Literal(row.path))
                          .arg(tag));
            OtherStores(tag, row);
            break;
        case 1: {
            // A change only an exact comparison sees; under the trigger it
            // may be no change at all.
            const QString path = FSchema.subtle(row.path);
            OtherRuns(
                QStringLiteral("update IMMAGINI set EXTFILE = %1 where NUMERO_CARTELLA = %2").arg(Literal(path)).arg(tag));
            row.path = FSchema.stored(path);
            OtherStores(tag, row);
            break;
        }
        case 2:
            row.client = QString::number(row.client == QLatin1String("<null>") ? 1 : row.client.toInt() + 1);
            FOther->Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = %1 where NUMERO_CARTELLA = %2")
                            .arg(row.client)
                            .arg(tag));
            OtherStores(tag, row);
            break;
        }
    }
    bool KeyStored(const QString& key) const
    {
        return std::any_of(FStored.begin(), FStored.end(), [&](const auto& entry) { return entry.second.key == key; });
    }

    template <class Fn>
    void ExpectRefusal(int code, Fn action)
    {
        const auto e = CaughtError<EIBClientError>(action);
        EXPECT_EQ(e->SQLCode(), code) << e->Message().toStdString();
        ++Refusals[code];
    }

public:
    // Refusals seen in every run, by error code, for the summary.
    static inline std::map<int, int> Refusals;

private:
    void Drop(int recNo)
    {
        FSeen.erase(recNo);
        FDropped.insert(recNo);
    }

    // What the database holds, by chart number.
    std::map<int, TRow> DatabaseRows()
    {
        std::map<int, TRow> rows;
        for (const QStringList& row :
             FOther->Table(QStringLiteral("select NUMERO_CARTELLA, CODICE_CLIENTE, AUTOID, EXTFILE from IMMAGINI")))
            rows[row.at(0).toInt()] = {row.at(1), row.at(2), row.at(3) == QLatin1String("<null>") ? row.at(3) : FSchema.stored(row.at(3))};
        return rows;
    }

    // The current row and the view against the model, and the database against it.
    void Check()
    {
        SCOPED_TRACE(::testing::Message() << "after step " << FStep);
        if (ds().State() == dsBrowse && !ds().IsEmpty())
            CheckShown(ds().RecNo(), ShownTag(), ShownRow());
        if (ds().State() == dsBrowse) {
            const int active = FView.ActiveRecord();
            for (int i = 0; i < FView.RecordCount(); ++i) {
                FView.SetActiveRecord(i);
                EXPECT_FALSE(ds().FieldByName(QStringLiteral("NUMERO_CARTELLA"))->IsNull())
                    << "the view shows a row without its identity at " << i;
                EXPECT_EQ(FDropped.count(ds().RecNo()), 0u) << "the view shows a dropped row at " << i;
            }
            FView.SetActiveRecord(active);
        }
        EXPECT_EQ(DatabaseRows(), FStored) << "the database holds something nobody wrote on purpose";
    }
    void CheckShown(int recNo, int tag, const TRow& shown)
    {
        ASSERT_EQ(FDropped.count(recNo), 0u) << "row " << tag << " came back after it was dropped";
        const auto seen = FSeen.find(recNo);
        if (seen != FSeen.end()) {
            EXPECT_EQ(tag, seen->second.first);
            EXPECT_EQ(shown, seen->second.second) << "row " << tag << " changed under the record set";
            return;
        }
        const std::vector<TRow>& versions = FVersions[tag];
        EXPECT_NE(std::find(versions.begin(), versions.end(), shown), versions.end())
            << "row " << tag << " shows values never stored: " << shown.path.toStdString();
        FSeen[recNo] = {tag, shown};
    }
    void CheckEveryRow()
    {
        if (ds().State() != dsBrowse)
            ds().Cancel();
        std::set<int> places;
        for (ds().First(); !ds().Eof(); ds().Next()) {
            EXPECT_TRUE(places.insert(ds().RecNo()).second) << "row " << ds().RecNo() << " shown twice";
            CheckShown(ds().RecNo(), ShownTag(), ShownRow());
        }
    }

    const TSchema& FSchema;
    std::mt19937 FRandom;
    std::unique_ptr<PatientDataSet> FData;
    std::unique_ptr<TOtherProgram> FOther;
    TDataSource FSource{nullptr};
    TDataLink FView;
    int FStep = 0;
    int FNextKey = 100;
    int FNextTag = 2000;
    std::map<int, TRow> FStored;               // what the database holds, by chart number
    std::map<int, std::vector<TRow>> FVersions; // every version stored since the last open
    std::map<int, std::pair<int, TRow>> FSeen; // by RecNo: the chart number and values the record set showed
    std::set<int> FDropped;                    // RecNo of rows it dropped since the last open
    std::set<QString> FUsedKeys;               // keys of rows the other program deleted
};

enum class TReach { LocalFile, Server };

class SharedModel : public WithServer<::testing::TestWithParam<TReach>> {
protected:
    bool NeedsServer() const override { return GetParam() == TReach::Server; }
};

INSTANTIATE_TEST_SUITE_P(Reach, SharedModel, ::testing::Values(TReach::LocalFile, TReach::Server),
                         [](const ::testing::TestParamInfo<TReach>& info) {
                             return info.param == TReach::LocalFile ? "LocalFile" : "Server";
                         });

// Sequences until the time is up (15 seconds, or VELMORA_MODEL_SECONDS for a
// longer soak): about 30 steps each, on a fresh database, the schemas in turn.
TEST_P(SharedModel, RandomSequencesAgainstASecondWriterKeepTheModel)
{
    QTemporaryDir dir;
    const int seconds = qEnvironmentVariableIntValue("VELMORA_MODEL_SECONDS");
    const qint64 budgetMs = 1000 * static_cast<qint64>(seconds > 0 ? seconds : 15);
    constexpr int kSteps = 30;
    constexpr unsigned kSchemaCount = static_cast<unsigned>(std::size(kSchemas));
    QElapsedTimer clock;
    clock.start();
    unsigned seed = 1;
    for (; clock.elapsed() < budgetMs; ++seed) {
        const TSchema& schema = kSchemas[seed % kSchemaCount];
        const QString file = QStringLiteral("model%1.fdb").arg(seed);
        QString name;
        QString local;
        if (NeedsServer()) {
            local = Server().Local(file);
            name = Server().Remote(file);
        } else {
            local = dir.filePath(file);
            name = local;
        }
        FixtureDatabase::CreateEmpty(local);
        FixtureDatabase::RunIsql(local, SchemaSql(schema));
        TModelRun run(name, schema, seed);
        ASSERT_TRUE(run.Run(kSteps)) << "seed " << seed << ", " << schema.name;
    }
    std::printf("SharedModel: %u sequences of %d steps; refusals as changed %d, as deleted %d\n", seed - 1, kSteps,
                TModelRun::Refusals[ceRowChangedMeanwhile], TModelRun::Refusals[ceRowDeletedMeanwhile]);
}

} // namespace
