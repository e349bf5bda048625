// Statement handles and the memory the program gives up. The client library
// remembers where each statement handle lies and writes zero there when the
// attachment ends, also for a statement whose drop failed. A statement is
// made here in storage of the test's own, on the stack, and destroyed; the
// storage is then filled with a pattern, and the detach that follows must
// leave the pattern as it is, whatever happened to the statement's drop: it
// succeeded, a fault failed it, the server was gone, or the detach failed
// as well.
#include "ClientFixture.h"

#include "tests/support/WithServer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <optional>

namespace {

// Storage in which one statement lives and dies; the pattern written over it
// afterwards shows whether anything wrote into it since.
class TStatementStorage {
public:
    TStatementStorage() = default;
    ~TStatementStorage() { Destroy(); }
    TStatementStorage(const TStatementStorage&) = delete;
    TStatementStorage& operator=(const TStatementStorage&) = delete;

    // A statement prepared on the text, in the transaction (started when needed).
    TIBSQL& Make(TIBDatabase& db, TIBTransaction& tr, const QString& sql)
    {
        FStatement = new (FBytes.data()) TIBSQL(nullptr);
        FStatement->SetDatabase(&db);
        FStatement->SetTransaction(&tr);
        FStatement->SetSQLText(sql);
        FStatement->SetGoToFirstRecordOnExecute(false);
        if (!tr.InTransaction())
            tr.StartTransaction();
        FStatement->Prepare();
        return *FStatement;
    }
    // Destroys the statement and fills its storage with the pattern.
    void Destroy()
    {
        if (!FStatement)
            return;
        FStatement->~TIBSQL();
        FStatement = nullptr;
        FBytes.fill(kPattern);
    }
    bool Untouched() const
    {
        return std::all_of(FBytes.begin(), FBytes.end(), [](std::byte b) { return b == kPattern; });
    }

private:
    static constexpr std::byte kPattern{0x5A};
    alignas(TIBSQL) std::array<std::byte, sizeof(TIBSQL)> FBytes{};
    TIBSQL* FStatement = nullptr;
};

// Fails every call of the named entry point while it lives, with a lock
// conflict; counts them.
class TFailCalls : public TClientCallObserver {
public:
    explicit TFailCalls(const char* name) : FName(name) { SetClientCallObserver(this); }
    ~TFailCalls() override { SetClientCallObserver(nullptr); }
    bool BeforeCall(const char* name, ISC_STATUS* status) override
    {
        if (!status || std::strcmp(name, FName) != 0)
            return false;
        ++failed;
        status[0] = isc_arg_gds;
        status[1] = isc_lock_conflict;
        status[2] = isc_arg_end;
        return true;
    }
    int failed = 0;

private:
    const char* FName;
};

class StatementHandles : public ClientTest {};

TEST_F(StatementHandles, TheDetachLeavesTheMemoryOfADestroyedStatementAlone)
{
    struct TCase {
        const char* what;
        const char* sql;
        bool execute;    // a select with its cursor open when destroyed
        bool dropFails;  // every free call fails while it is destroyed
        int heldAfter;   // cells the connection holds for the library afterwards
    };
    const TCase cases[] = {
        {"dropped", "select AUTOID from IMMAGINI", false, false, 0},
        {"dropped with its cursor open", "select AUTOID from IMMAGINI", true, false, 0},
        {"drop failed", "update IMMAGINI set EXTFILE = EXTFILE where AUTOID = 1", false, true, 1},
        {"drop failed with its cursor open", "select AUTOID from IMMAGINI", true, true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        db->Open();
        TStatementStorage storage;
        TIBSQL& statement = storage.Make(*db, *tr, QLatin1String(c.sql));
        if (c.execute) {
            statement.ExecQuery();
            ASSERT_NE(statement.Next(), nullptr);
        }
        {
            std::optional<TFailCalls> failing;
            if (c.dropFails)
                failing.emplace("isc_dsql_free_statement");
            storage.Destroy();
            if (failing) {
                EXPECT_GE(failing->failed, 1);
            }
        }
        EXPECT_EQ(db->StatementCells().Held(), c.heldAfter);
        tr->Commit();
        db->Close();
        EXPECT_TRUE(storage.Untouched());
        EXPECT_EQ(db->StatementCells().Held(), 0);
    }
}

TEST_F(StatementHandles, AfterADetachThatFailedTheLibrarysOwnDetachLeavesTheMemoryAlone)
{
    // The connection gives up an attachment whose detach failed; the
    // library still has it, and zeroes the statement's handle only when it
    // detaches it at last (here by hand, at the latest at its shutdown).
    db->Open();
    TStatementStorage storage;
    storage.Make(*db, *tr, QStringLiteral("select AUTOID from IMMAGINI"));
    {
        TFailCalls failing("isc_dsql_free_statement");
        storage.Destroy();
    }
    tr->Commit();
    isc_db_handle attachment = db->Handle();
    {
        TFailCalls failing("isc_detach_database");
        EXPECT_THROW(db->Close(), EIBInterBaseError);
        EXPECT_EQ(failing.failed, 2); // the detach, and the forced one after it
    }
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->StatementCells().Held(), 0);
    db.reset();
    EXPECT_TRUE(storage.Untouched());

    ISC_STATUS_ARRAY status{};
    EXPECT_EQ(SharedClientLibrary()->isc_detach_database(status, &attachment), 0);
    EXPECT_TRUE(storage.Untouched());
}

// The suite's server: the test kills it, and a test after it would find it
// started again.
using StatementHandlesOnALostConnection = WithServer<>;

// Statements through the loopback server, whose server dies before they do.
// The client sends the first drop with its next packet, so that drop
// succeeds; the drops after it find the connection gone and fail. The
// detach that follows must not write into the memory of either statement.
TEST_F(StatementHandlesOnALostConnection, TheDetachLeavesTheMemoryOfDestroyedStatementsAlone)
{
    LoopbackServer& server = Server();
    server.CreateDatabase(QStringLiteral("patient.fdb"), FixtureDatabase::kPatient);
    TIBDatabase db(nullptr);
    TIBTransaction tr(nullptr);
    ConfigureAsProgram(db, server.Remote(QStringLiteral("patient.fdb")));
    ConfigureAsProgram(tr, db);
    db.SetDefaultTransaction(&tr);
    db.Open();

    const char* const texts[] = {"select AUTOID from IMMAGINI",
                                 "update IMMAGINI set EXTFILE = EXTFILE where AUTOID = 1",
                                 "select EXTFILE from IMMAGINI"};
    std::array<TStatementStorage, std::size(texts)> storages;
    for (std::size_t i = 0; i < storages.size(); ++i) {
        TIBSQL& statement = storages[i].Make(db, tr, QLatin1String(texts[i]));
        statement.ExecQuery();
        if (statement.SQLType() == SQLSelect) {
            ASSERT_NE(statement.Next(), nullptr);
        }
    }
    server.Kill();
    for (TStatementStorage& storage : storages)
        storage.Destroy();
    EXPECT_TRUE(db.Connected()); // nothing has raised yet
    EXPECT_GE(db.StatementCells().Held(), 1);
    try {
        db.Close(); // the hard commit finds the server gone; the connection force-closes
    } catch (const EIBError&) {
    }
    EXPECT_FALSE(db.Connected());
    for (const TStatementStorage& storage : storages)
        EXPECT_TRUE(storage.Untouched());
}

} // namespace
