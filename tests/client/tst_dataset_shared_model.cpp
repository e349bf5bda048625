// Random sequences of what an operator does with the record set (moves,
// edits, deletes, new rows, reopening), interleaved with what another
// program commits to the same table (changed paths and client codes,
// deleted rows, new rows, keys used again). A small model says after every
// action what the database must hold and what the record set may show:
//
// - the database holds exactly what was written on purpose: a write of
//   the record set lands only on a row that still holds what it showed;
// - a row the record set shows is one it read (some version stored since
//   it opened) or wrote, and once seen, it changes only by the record set's
//   own writes or by a refused write re-reading it; a row it dropped never
//   comes back until it is opened again. Rows are told apart by their place
//   in the record set (RecNo), since a key deleted and stored again by the
//   other program may be fetched as a row of its own.
//
// Each sequence's seed is printed on failure, so a failing one replays alone.
#include "ClientFixture.h"

#include "tests/support/LoopbackServer.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"

#include <QElapsedTimer>

#include <map>
#include <random>
#include <set>

namespace {

using TRow = TOtherProgram::TRow;

class TModelRun {
public:
    TModelRun(const QString& databaseName, unsigned seed) : FRandom(seed)
    {
        FData = PatientDataSet::Over(databaseName);
        FOther = std::make_unique<TOtherProgram>(databaseName);
        FStored = FOther->Rows();
        FData->Open();
        Opened();
    }

    // Runs `steps` random actions, checking after each; false at the first fault.
    bool Run(int steps)
    {
        Check();
        for (FStep = 0; FStep < steps && !::testing::Test::HasFailure(); ++FStep) {
            Act();
            Check();
        }
        CheckEveryRow();
        return !::testing::Test::HasFailure();
    }

private:
    TIBDataSet& ds() { return *FData->dataSet; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }
    QString Text(const char* prefix) { return QStringLiteral("%1%2\\p.jpg").arg(QLatin1String(prefix)).arg(FStep); }
    int AnyStoredKey()
    {
        auto it = FStored.begin();
        std::advance(it, Pick(static_cast<int>(FStored.size())));
        return it->first;
    }
    TRow ShownRow()
    {
        auto text = [this](const char* name) {
            TField* field = ds().FieldByName(QString::fromLatin1(name));
            return field->IsNull() ? QStringLiteral("<null>") : field->AsString();
        };
        return {text("CODICE_CLIENTE"), text("NUMERO_CARTELLA"), text("EXTFILE")};
    }
    int ShownKey() { return ds().FieldByName(QStringLiteral("AUTOID"))->AsInteger(); }
    // What the record set showed of the current row.
    const TRow& SeenRow() { return FSeen.at(ds().RecNo()).second; }
    void Opened()
    {
        FSeen.clear();
        FDropped.clear();
        FVersions.clear();
        for (const auto& [key, row] : FStored)
            FVersions[key].push_back(row);
    }
    // The record set posts a new path. The cursor may still fetch the row
    // as it now is: a key the other program stored again is a record the
    // cursor has not passed yet.
    void WeStore(TRow& row, const QString& path)
    {
        row.path = path;
        FVersions[ds().FieldByName(QStringLiteral("AUTOID"))->AsInteger()].push_back(row);
    }
    // The other program commits a row's new values.
    void OtherStores(int key, const TRow& row)
    {
        FStored[key] = row;
        FVersions[key].push_back(row);
    }

    void Act()
    {
        const int action = Pick(100);
        if (action < 25)
            Move();
        else if (action < 45)
            EditPath();
        else if (action < 52)
            DeleteRow();
        else if (action < 57)
            NewRow();
        else if (action < 60)
            Reopen();
        else
            OtherProgram();
    }

    void Move()
    {
        switch (Pick(4)) {
        case 0: ds().First(); break;
        case 1: ds().Prior(); break;
        default: ds().Next(); break;
        }
    }

    // An edit of the path posted, and what a refusal leads to.
    void EditPath()
    {
        if (ds().IsEmpty())
            return;
        const int key = ShownKey();
        const int recNo = ds().RecNo();
        const TRow shown = SeenRow();
        const QString typed = Text("r");
        ds().Edit();
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(typed);
        const auto stored = FStored.find(key);
        if (stored == FStored.end()) {
            ExpectRefusal(ceRowDeletedMeanwhile, [&] { ds().Post(); });
            EXPECT_EQ(ds().State(), dsBrowse);
            Drop(recNo);
        } else if (stored->second == shown) {
            ds().Post();
            WeStore(stored->second, typed);
            FSeen[recNo] = {key, stored->second};
        } else {
            ExpectRefusal(ceRowChangedMeanwhile, [&] { ds().Post(); });
            EXPECT_EQ(ds().State(), dsEdit);
            TRow expected = stored->second;
            expected.path = typed;
            EXPECT_EQ(ShownRow(), expected) << "the stored row with what was typed";
            FSeen[recNo] = {key, stored->second};
            if (Pick(2) == 0) {
                ds().Post();
                WeStore(stored->second, typed);
                FSeen[recNo] = {key, stored->second};
            } else {
                ds().Cancel();
            }
        }
    }

    void DeleteRow()
    {
        if (ds().IsEmpty())
            return;
        const int key = ShownKey();
        const int recNo = ds().RecNo();
        const auto stored = FStored.find(key);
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
            FSeen[recNo] = {key, stored->second};
        }
    }

    void NewRow()
    {
        const int key = FNextKey++;
        const QString path = Text("n");
        ds().Insert();
        ds().FieldByName(QStringLiteral("AUTOID"))->SetAsInteger(key);
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(path);
        ds().Post();
        const TRow row{QStringLiteral("<null>"), QStringLiteral("<null>"), path};
        FStored[key] = row;
        FVersions[key].push_back(row);
        FSeen[ds().RecNo()] = {key, row};
    }

    void Reopen()
    {
        ds().Close();
        Opened();
        ds().Open();
    }

    void OtherProgram()
    {
        const int action = Pick(4);
        if (action == 3 || FStored.empty()) {
            // A new row, now and then under a key that was deleted.
            int key = FNextKey++;
            if (!FGoneKeys.empty() && Pick(2) == 0) {
                auto it = FGoneKeys.begin();
                std::advance(it, Pick(static_cast<int>(FGoneKeys.size())));
                key = *it;
                FGoneKeys.erase(it);
            }
            const TRow row{QStringLiteral("7"), QStringLiteral("<null>"), Text("o")};
            FOther->Run(QStringLiteral("insert into IMMAGINI (CODICE_CLIENTE, AUTOID, EXTFILE) values (7, %1, '%2')")
                            .arg(key)
                            .arg(row.path));
            OtherStores(key, row);
            return;
        }
        const int key = AnyStoredKey();
        TRow row = FStored.at(key);
        switch (action) {
        case 0:
            row.path = Text("o");
            FOther->Run(QStringLiteral("update IMMAGINI set EXTFILE = '%1' where AUTOID = %2").arg(row.path).arg(key));
            OtherStores(key, row);
            break;
        case 1:
            row.client = QString::number(row.client == QLatin1String("<null>") ? 1 : row.client.toInt() + 1);
            FOther->Run(QStringLiteral("update IMMAGINI set CODICE_CLIENTE = %1 where AUTOID = %2").arg(row.client).arg(key));
            OtherStores(key, row);
            break;
        default:
            FOther->Run(QStringLiteral("delete from IMMAGINI where AUTOID = %1").arg(key));
            FStored.erase(key);
            FGoneKeys.insert(key);
            break;
        }
    }

    template <class Fn>
    void ExpectRefusal(int code, Fn action)
    {
        const auto e = CaughtError<EIBClientError>(action);
        EXPECT_EQ(e->SQLCode(), code) << e->Message().toStdString();
    }
    void Drop(int recNo)
    {
        FSeen.erase(recNo);
        FDropped.insert(recNo);
    }

    // The current row against the model, and the database against it.
    void Check()
    {
        SCOPED_TRACE(::testing::Message() << "after step " << FStep);
        if (ds().State() == dsBrowse && !ds().IsEmpty())
            CheckShown(ds().RecNo(), ShownKey(), ShownRow());
        std::map<int, TRow> expected = FStored;
        EXPECT_EQ(FOther->Rows(), expected) << "the database holds something nobody wrote on purpose";
    }
    void CheckShown(int recNo, int key, const TRow& shown)
    {
        ASSERT_EQ(FDropped.count(recNo), 0u) << "row " << key << " came back after it was dropped";
        const auto seen = FSeen.find(recNo);
        if (seen != FSeen.end()) {
            EXPECT_EQ(key, seen->second.first);
            EXPECT_EQ(shown, seen->second.second) << "row " << key << " changed under the record set";
            return;
        }
        const std::vector<TRow>& versions = FVersions[key];
        EXPECT_NE(std::find(versions.begin(), versions.end(), shown), versions.end())
            << "row " << key << " shows values never stored: " << shown.path.toStdString();
        FSeen[recNo] = {key, shown};
    }
    void CheckEveryRow()
    {
        if (ds().State() != dsBrowse)
            ds().Cancel();
        std::set<int> places;
        for (ds().First(); !ds().Eof(); ds().Next()) {
            EXPECT_TRUE(places.insert(ds().RecNo()).second) << "row " << ds().RecNo() << " shown twice";
            CheckShown(ds().RecNo(), ShownKey(), ShownRow());
        }
    }

    std::mt19937 FRandom;
    std::unique_ptr<PatientDataSet> FData;
    std::unique_ptr<TOtherProgram> FOther;
    int FStep = 0;
    int FNextKey = 100;
    std::map<int, TRow> FStored;               // what the database holds
    std::map<int, std::vector<TRow>> FVersions; // every version stored since the last open
    std::map<int, std::pair<int, TRow>> FSeen; // by RecNo: the key and values the record set showed
    std::set<int> FDropped;                    // RecNo of rows it dropped since the last open
    std::set<int> FGoneKeys;                   // keys the other program deleted, to use again
};

enum class TReach { LocalFile, Server };

class SharedModel : public ::testing::TestWithParam<TReach> {};

INSTANTIATE_TEST_SUITE_P(Reach, SharedModel, ::testing::Values(TReach::LocalFile, TReach::Server),
                         [](const ::testing::TestParamInfo<TReach>& info) {
                             return info.param == TReach::LocalFile ? "LocalFile" : "Server";
                         });

// Sequences until the time is up: about 30 steps each, on a fresh database.
TEST_P(SharedModel, RandomSequencesAgainstASecondWriterKeepTheModel)
{
    std::unique_ptr<LoopbackServer> server;
    if (GetParam() == TReach::Server) {
        if (!LoopbackServer::Available())
            GTEST_SKIP() << LoopbackServer::SkipMessage().toStdString();
        server = std::make_unique<LoopbackServer>();
    }
    QTemporaryDir dir;
    constexpr qint64 kBudgetMs = 15'000;
    constexpr int kSteps = 30;
    QElapsedTimer clock;
    clock.start();
    unsigned seed = 1;
    for (; clock.elapsed() < kBudgetMs; ++seed) {
        const QString file = QStringLiteral("model%1.fdb").arg(seed);
        QString name;
        if (server) {
            server->CreateDatabase(file, FixtureDatabase::kPatient);
            name = server->Remote(file);
        } else {
            name = dir.filePath(file);
            FixtureDatabase::Create(FixtureDatabase::kPatient, name);
        }
        TModelRun run(name, seed);
        ASSERT_TRUE(run.Run(kSteps)) << "seed " << seed;
    }
    std::printf("SharedModel: %u sequences of %d steps\n", seed - 1, kSteps);
}

} // namespace
