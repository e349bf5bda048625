// The record set over a database another program writes at the same time:
// a write acts only on the row as the record set read it, and one that
// matches no row reads the row again and says what happened. The other
// program is a connection made with the client library's calls directly,
// through the embedded engine on a local file and through the loopback
// server, where the client library has fetched rows far ahead.
#include "ClientFixture.h"

#include "tests/support/PatientDataSet.h"
#include "tests/support/TOtherProgram.h"
#include "tests/support/WithServer.h"

namespace {

enum class TReach { LocalFile, Server };

std::string ReachName(const ::testing::TestParamInfo<TReach>& info)
{
    return info.param == TReach::LocalFile ? "LocalFile" : "Server";
}

// The server is the suite's; each test through it has a database of its own.
class SharedDataSet : public WithServer<::testing::TestWithParam<TReach>> {
protected:
    bool NeedsServer() const override { return GetParam() == TReach::Server; }
    void SetUp() override
    {
        WithServer::SetUp();
        if (IsSkipped())
            return;
        if (NeedsServer()) {
            const QString file = QStringLiteral("patient%1.fdb").arg(++FDatabases);
            Server().CreateDatabase(file, FixtureDatabase::kPatient);
            p = PatientDataSet::Over(Server().Remote(file));
        } else {
            p = std::make_unique<PatientDataSet>();
        }
        other = std::make_unique<TOtherProgram>(p->path);
        p->Open();
    }
    void TearDown() override
    {
        other.reset();
        p.reset();
    }

    TIBDataSet& ds() { return *p->dataSet; }
    QString Shown(const char* field) { return ds().FieldByName(QString::fromLatin1(field))->AsString(); }
    // AUTOID of every row the record set shows, from the first.
    std::vector<int> ShownKeys()
    {
        std::vector<int> keys;
        for (ds().First(); !ds().Eof(); ds().Next())
            keys.push_back(ds().FieldByName(QStringLiteral("AUTOID"))->AsInteger());
        return keys;
    }
    // Moves to the row with this key.
    void GoTo(int autoId)
    {
        for (ds().First(); !ds().Eof(); ds().Next())
            if (ds().FieldByName(QStringLiteral("AUTOID"))->AsInteger() == autoId)
                return;
        FAIL() << "no row " << autoId;
    }

    inline static int FDatabases = 0;
    std::unique_ptr<PatientDataSet> p;
    std::unique_ptr<TOtherProgram> other;
};

INSTANTIATE_TEST_SUITE_P(Reach, SharedDataSet, ::testing::Values(TReach::LocalFile, TReach::Server), ReachName);

const QString kOtherPath = QStringLiteral("Z:\\altrove\\p0002.jpg");

TEST_P(SharedDataSet, AnEditOfARowChangedMeanwhileShowsTheStoredRowAndKeepsWhatWasTyped)
{
    // What the operator does after the refusal: post again, or drop the typing.
    for (const bool postAgain : {true, false}) {
        SCOPED_TRACE(postAgain ? "posted again" : "cancelled");
        const QString typed = postAgain ? QStringLiteral("digitato") : QStringLiteral("lasciato");
        GoTo(2);
        other->Run(QStringLiteral("update IMMAGINI set EXTFILE = '%1', CODICE_CLIENTE = CODICE_CLIENTE + 1 "
                                  "where AUTOID = 2")
                       .arg(kOtherPath));
        const QString storedClient = QString::number(Shown("CODICE_CLIENTE").toInt() + 1);
        ds().Edit();
        ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(typed);
        const auto e = CaughtError<EIBClientError>([&] { ds().Post(); });
        EXPECT_EQ(e->SQLCode(), ceRowChangedMeanwhile);
        EXPECT_EQ(e->Message(), QStringLiteral("The row with AUTOID = 2 was not updated: another user has changed it. "
                                               "The row now shows the values stored in the database"));
        EXPECT_EQ(other->Path(2), kOtherPath);
        EXPECT_EQ(ds().State(), dsEdit);
        EXPECT_EQ(Shown("EXTFILE"), typed);
        EXPECT_EQ(Shown("CODICE_CLIENTE"), storedClient);
        if (postAgain) {
            ds().Post(); // over what the operator has now seen
            EXPECT_EQ(other->Path(2), typed);
            EXPECT_EQ(Shown("EXTFILE"), typed);
        } else {
            ds().Cancel();
            EXPECT_EQ(Shown("EXTFILE"), kOtherPath);
            EXPECT_EQ(other->Path(2), kOtherPath);
        }
        EXPECT_EQ(Shown("CODICE_CLIENTE"), storedClient);
        // Away and back: the cache holds the same.
        ds().Next();
        ds().Prior();
        EXPECT_EQ(Shown("EXTFILE"), postAgain ? typed : kOtherPath);
    }
}

TEST_P(SharedDataSet, AnEditOfARowDeletedMeanwhileTakesTheRowOutOfTheRecordSet)
{
    ds().Last();
    GoTo(2);
    const int before = ds().RecordCount();
    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = 2"));
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("perso"));
    const auto e = CaughtError<EIBClientError>([&] { ds().Post(); });
    EXPECT_EQ(e->SQLCode(), ceRowDeletedMeanwhile);
    EXPECT_EQ(e->Message(), QStringLiteral("The row with AUTOID = 2 was not updated: another user has deleted it"));
    EXPECT_EQ(ds().State(), dsBrowse);
    EXPECT_EQ(Shown("AUTOID"), QStringLiteral("3")); // the row after it
    EXPECT_EQ(ds().RecordCount(), before - 1);
    EXPECT_EQ(ShownKeys(), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(other->Path(2), QStringLiteral("<no row>"));
}

TEST_P(SharedDataSet, ADeleteOfARowChangedMeanwhileDeletesNothingAndShowsTheStoredRow)
{
    GoTo(2);
    other->Run(QStringLiteral("update IMMAGINI set EXTFILE = '%1' where AUTOID = 2").arg(kOtherPath));
    const auto e = CaughtError<EIBClientError>([&] { ds().Delete(); });
    EXPECT_EQ(e->SQLCode(), ceRowChangedMeanwhile);
    EXPECT_EQ(e->Message(), QStringLiteral("The row with AUTOID = 2 was not deleted: another user has changed it. "
                                           "The row now shows the values stored in the database"));
    EXPECT_EQ(ds().State(), dsBrowse);
    EXPECT_EQ(Shown("AUTOID"), QStringLiteral("2"));
    EXPECT_EQ(Shown("EXTFILE"), kOtherPath);
    EXPECT_EQ(other->Path(2), kOtherPath);
    // Deleting what is now shown works.
    ds().Delete();
    p->transaction->CommitRetaining();
    EXPECT_EQ(other->Path(2), QStringLiteral("<no row>"));
    EXPECT_EQ(ShownKeys(), (std::vector<int>{1, 3, 4, 5}));
}

TEST_P(SharedDataSet, ADeleteOfARowDeletedMeanwhileTakesTheRowOutAndSaysWhy)
{
    ds().Last();
    GoTo(4);
    const int before = ds().RecordCount();
    other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = 4"));
    const auto e = CaughtError<EIBClientError>([&] { ds().Delete(); });
    EXPECT_EQ(e->SQLCode(), ceRowDeletedMeanwhile);
    EXPECT_EQ(e->Message(), QStringLiteral("The row with AUTOID = 4 was not deleted: another user has deleted it"));
    EXPECT_EQ(ds().State(), dsBrowse);
    EXPECT_EQ(ds().RecordCount(), before - 1);
    EXPECT_EQ(Shown("AUTOID"), QStringLiteral("5"));
    EXPECT_EQ(ShownKeys(), (std::vector<int>{1, 2, 3, 5}));
}

TEST_P(SharedDataSet, AStaleRowWhoseKeyANewRowTookIsGoneAndTheNewRowIsLeftAlone)
{
    // The row read is found again by its own identity, not by its key: the
    // new row under the same key is another row.
    for (const bool deleting : {true, false}) {
        SCOPED_TRACE(deleting ? "delete" : "edit");
        const int key = deleting ? 3 : 4;
        const QString newPath = QStringLiteral("nuova\\r%1.jpg").arg(key);
        ds().Last();
        GoTo(key);
        const int before = ds().RecordCount();
        other->Run(QStringLiteral("delete from IMMAGINI where AUTOID = %1").arg(key));
        other->Run(QStringLiteral("insert into IMMAGINI (AUTOID, EXTFILE) values (%1, '%2')").arg(key).arg(newPath));
        std::shared_ptr<EIBClientError> e;
        if (deleting) {
            e = CaughtError<EIBClientError>([&] { ds().Delete(); });
        } else {
            ds().Edit();
            ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio"));
            e = CaughtError<EIBClientError>([&] { ds().Post(); });
        }
        EXPECT_EQ(e->SQLCode(), ceRowDeletedMeanwhile) << e->Message().toStdString();
        EXPECT_EQ(ds().State(), dsBrowse);
        EXPECT_EQ(other->Path(key), newPath);
        EXPECT_EQ(ds().RecordCount(), before - 1);
        EXPECT_NE(ShownKeys(), std::vector<int>{}) << "the other rows stay";
    }
    // Opened again, the record set reads the new rows.
    ds().Close();
    ds().Open();
    GoTo(3);
    EXPECT_EQ(Shown("EXTFILE"), QStringLiteral("nuova\\r3.jpg"));
    EXPECT_EQ(Shown("CODICE_CLIENTE"), QString()); // the new row has none
}

TEST_P(SharedDataSet, ARowLockedByTheOtherProgramRefusesThePostAndIsWrittenOnceReleased)
{
    GoTo(2);
    other->RunHeld(QStringLiteral("update IMMAGINI set EXTFILE = '%1' where AUTOID = 2").arg(kOtherPath));
    ds().Edit();
    ds().FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("mio"));
    EXPECT_THROW(ds().Post(), EIBInterBaseError);
    EXPECT_EQ(ds().State(), dsEdit);
    other->CommitHeld();
    // The lock is gone, and so is the row as it was read.
    EXPECT_EQ(CaughtError<EIBClientError>([&] { ds().Post(); })->SQLCode(), ceRowChangedMeanwhile);
    EXPECT_EQ(other->Path(2), kOtherPath);
    ds().Post();
    EXPECT_EQ(other->Path(2), QStringLiteral("mio"));
}

// A new row the post refused (no key) must leave nothing that the next
// open trips over, whichever way the operator leaves it.
TEST(RefusedNewRow, NeitherCloseNorOpenInheritsItsPendingState)
{
    struct TCase {
        const char* name;
        std::function<void(TIBDataSet&)> leave;
    };
    const std::vector<TCase> cases = {
        {"close after the refused post", [](TIBDataSet&) {}},
        {"insert again, refused", [](TIBDataSet& ds) { EXPECT_THROW(ds.Insert(), EDatabaseError); }},
        {"cancel after the refused post", [](TIBDataSet& ds) { ds.Cancel(); }},
        {"move after the refused post", [](TIBDataSet& ds) { EXPECT_THROW(ds.Next(), EDatabaseError); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatientDataSet p;
        p.Open();
        TIBDataSet& ds = *p.dataSet;
        ds.Next();
        ds.Next(); // a stored row in the middle, not the end
        ds.Insert();
        ds.FieldByName(QStringLiteral("EXTFILE"))->SetAsString(QStringLiteral("senza chiave"));
        const auto e = CaughtError<EDatabaseError>([&] { ds.Post(); });
        EXPECT_EQ(e->Message(), QStringLiteral("Field 'AUTOID' must have a value"));
        c.leave(ds);
        ds.Close();
        ds.Open();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger(), 1);
        std::vector<int> keys;
        for (; !ds.Eof(); ds.Next())
            keys.push_back(ds.FieldByName(QStringLiteral("AUTOID"))->AsInteger());
        EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 5}));
    }
}

} // namespace
