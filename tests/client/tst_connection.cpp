// The connection and the transaction against the real engine: attach and
// detach, dialects, the server's error texts, a permission error, commit
// with and without retaining, and a disconnect that ends a running
// transaction.
#include "ClientFixture.h"

#include "ibclient/binding/TDynamicLibrary.h"
#include "tests/support/ClientCalls.h"
#include "tests/support/WithServer.h"

#include <QEventLoop>
#include <QTimer>

namespace {

using Connection = ClientTest;

TEST_F(Connection, AttachReadsTheDialectAndDetachResetsIt)
{
    int before = 0, after = 0;
    db->SetBeforeConnect([&](TCustomConnection*) { ++before; });
    db->SetAfterDisconnect([&](TCustomConnection*) { ++after; });
    db->SetConnected(true);
    EXPECT_TRUE(db->Connected());
    EXPECT_NE(db->Handle(), 0u);
    EXPECT_EQ(db->DBSQLDialect(), 1);
    EXPECT_EQ(db->SQLDialect(), 1);
    EXPECT_EQ(db->CharacterSet(), QStringLiteral("NONE"));
    EXPECT_EQ(db->CharacterSetCodePage(), 1252);
    db->SetConnected(false);
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->Handle(), 0u);
    // After detach the database's dialect reads 1. For this dialect 1 fixture that matches the
    // attached value; the dialect 3 test below shows that detach resets it.
    EXPECT_EQ(db->DBSQLDialect(), 1);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    // The handlers capture locals by reference, and the fixture's connection outlives this body.
    // Clearing them keeps any later event, such as a disconnect when the fixture is torn down,
    // from reaching variables that no longer exist.
    db->SetBeforeConnect(nullptr);
    db->SetAfterDisconnect(nullptr);
}

// Assigning Connected its current value must neither call the client nor fire the before-connect
// or before-disconnect handlers. The test checks this when the connection is detached and again
// when it is attached.
TEST_F(Connection, AssigningTheCurrentStateMakesNoCallAndFiresNoEvent)
{
    int events = 0;
    db->SetBeforeDisconnect([&](TCustomConnection*) { ++events; });
    db->SetBeforeConnect([&](TCustomConnection*) { ++events; });
    {
        // TClientCalls counts from its construction until it leaves this scope. A Total() of 0
        // means that assigning false to a detached connection made no call.
        TClientCalls calls;
        db->SetConnected(false);
        EXPECT_EQ(calls.Total(), 0);
    }
    db->Open();
    // Open itself fires before-connect once. The counter is reset so that only the second
    // assignment is measured.
    events = 0;
    {
        TClientCalls calls;
        db->SetConnected(true);
        EXPECT_EQ(calls.Total(), 0);
    }
    EXPECT_EQ(events, 0);
    db->SetBeforeDisconnect(nullptr);
    db->SetBeforeConnect(nullptr);
}

TEST_F(Connection, ADialect3DatabaseIsSpokenToInDialect1)
{
    const QString path3 = dir.filePath(QStringLiteral("items.fdb"));
    // A separate dialect 3 database is created in the test's own directory, so the shared fixture
    // file is untouched.
    FixtureDatabase::Create({QStringLiteral("dialect3.sql")}, path3, 3);
    TIBDatabase db3(nullptr);
    ConfigureAsProgram(db3, path3);
    // The database's dialect is known even before any attach.
    EXPECT_EQ(db3.DBSQLDialect(), 3); // before any connect
    db3.Open();
    EXPECT_EQ(db3.DBSQLDialect(), 3);
    // ConfigureAsProgram leaves the statement dialect at 1, so a dialect 3 file is still spoken to
    // in dialect 1.
    EXPECT_EQ(db3.SQLDialect(), 1);
    // Above the database's own dialect while attached: refused.
    const auto e = CaughtError<EIBClientError>([&] { db3.SetSQLDialect(4); });
    EXPECT_EQ(e->SQLCode(), ceSQLDialectInvalid);
    EXPECT_EQ(e->Message(), QStringLiteral("SQL Dialect Invalid"));
    db3.Close();
    // Once detached, the reported database dialect falls back to 1, although the file is dialect
    // 3.
    EXPECT_EQ(db3.DBSQLDialect(), 1);
}

TEST_F(Connection, NameAndParamsCannotChangeWhileAttached)
{
    db->Open();
    db->SetDatabaseName(path); // the same name: nothing happens
    auto e = CaughtError<EIBClientError>([&] { db->SetDatabaseName(path + QStringLiteral("x")); });
    EXPECT_EQ(e->Message(), QStringLiteral("Cannot perform operation -- DB is currently open"));
    EXPECT_EQ(db->DatabaseName(), path);
    // Parameters are guarded like the name: adding one while attached throws. The refused add
    // leaves the list at its two entries.
    e = CaughtError<EIBClientError>([&] { db->Params().Add(QStringLiteral("num_buffers=100")); });
    EXPECT_EQ(e->SQLCode(), ceDatabaseOpen);
    EXPECT_EQ(db->Params().Count(), 2);
}

// One attach that must fail. The record holds a label for failure messages, the database name to
// try and the server's expected text.
struct TAttachFailure {
    const char* what;
    QString name;
    QString message;
};

TEST_F(Connection, AFailedAttachLeavesTheConnectionDetachedWithTheServersText)
{
    const QString missing = dir.filePath(QStringLiteral("missing.fdb"));
    const TAttachFailure cases[] = {
        {"an empty name", QString(), QStringLiteral("Database name is missing")},
        {"a missing file",
         missing,
         QStringLiteral("I/O error during \"open\" operation for file \"%1\"\r\n"
                        "Error while trying to open file\r\n"
                        "No such file or directory")
             .arg(missing)},
        // The last line names the resolver's answer, which depends on the machine.
        {"the program's default path: the host C", QStringLiteral("C:\\Ostra\\Palvena\\Database\\Pazienti.GDB"),
         QStringLiteral("Unable to complete network request to host \"C\".\r\n"
                        "Failed to locate host machine.\r\n")},
    };
    for (const TAttachFailure& c : cases) {
        // Each case uses a fresh connection, so a failed attach cannot leave state behind for the
        // next case.
        TIBDatabase other(nullptr);
        ConfigureAsProgram(other, c.name);
        try {
            other.Open();
            ADD_FAILURE() << c.what << ": attached";
        } catch (const EIBError& e) {
            // Expected texts ending in a line break are only a prefix, because a machine-dependent
            // line follows. The rest of the message is then checked only for not ending in a
            // period.
            if (c.message.endsWith(u'\n')) {
                EXPECT_TRUE(e.Message().startsWith(c.message)) << c.what << ": " << e.Message().toStdString();
                EXPECT_FALSE(e.Message().endsWith(u'.')) << c.what;
            } else {
                EXPECT_EQ(e.Message(), c.message) << c.what;
            }
        }
        // Whatever the failure, the connection must read detached, with handle 0.
        EXPECT_FALSE(other.Connected()) << c.what;
        EXPECT_EQ(other.Handle(), 0u) << c.what;
    }
}

TEST_F(Connection, CommitRetainingKeepsTheHandleAndCommitEndsTheTransaction)
{
    db->Open();
    tr->StartTransaction();
    const isc_tr_handle handle = tr->Handle();
    const int id = tr->TransactionID();
    EXPECT_GT(id, 0);
    // CommitRetaining commits but keeps the same transaction active under the same handle. A hard
    // Commit then ends it.
    tr->CommitRetaining();
    EXPECT_TRUE(tr->InTransaction());
    EXPECT_EQ(tr->Handle(), handle);
    tr->Commit();
    EXPECT_FALSE(tr->InTransaction());
    // A second Commit with no active transaction is refused rather than ignored.
    auto e = CaughtError<EIBClientError>([&] { tr->Commit(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Transaction is not active"));
    tr->StartTransaction();
    e = CaughtError<EIBClientError>([&] { tr->StartTransaction(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Transaction is active"));
    // While active, the transaction's parameters are frozen. The refused add leaves the count at
    // 3.
    e = CaughtError<EIBClientError>([&] { tr->Params().Add(QStringLiteral("wait")); });
    EXPECT_EQ(e->Message(), QStringLiteral("Transaction is active"));
    EXPECT_EQ(tr->Params().Count(), 3);
    tr->Rollback();
}

TEST_F(Connection, DisconnectingWithAnActiveTransactionCommitsItHard)
{
    db->Open();
    // The query starts the transaction implicitly; the assertion below relies on that.
    Query(*db, *tr, QStringLiteral("update IMMAGINI set EXTFILE = 'changed' where AUTOID = 1"));
    ASSERT_TRUE(tr->InTransaction());
    // Close ends the running transaction. Reading 'changed' after reopening shows it was
    // committed, not rolled back.
    db->Close();
    EXPECT_FALSE(tr->InTransaction());
    db->Open();
    EXPECT_EQ(Query(*db, *tr, QStringLiteral("select EXTFILE from IMMAGINI where AUTOID = 1")),
              QStringList{QStringLiteral("changed")});
    tr->Commit();
}

TEST_F(Connection, StartingNeedsAnAttachedDatabase)
{
    // The fixture's transaction names a database that is not attached yet.
    const auto e = CaughtError<EIBClientError>([&] { tr->StartTransaction(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Cannot perform operation -- DB is not open"));
    // A transaction with no database at all fails with a different message.
    TIBTransaction lonely(nullptr);
    const auto none = CaughtError<EIBClientError>([&] { lonely.StartTransaction(); });
    EXPECT_EQ(none->Message(), QStringLiteral("No databases are listed in transaction component"));
}

TEST_F(Connection, DestroyingTheTransactionFirstLeavesTheConnectionClean)
{
    db->Open();
    tr->StartTransaction();
    // Destroying the active transaction first must unhook it from the connection: the default
    // becomes null and only the internal transaction remains.
    tr.reset();
    EXPECT_EQ(db->DefaultTransaction(), nullptr);
    EXPECT_EQ(db->TransactionCount(), 1); // the internal transaction
    db->Close();
}

// Runs the event loop for a while, so that timers tick.
void Wait(int milliseconds)
{
    // A local event loop, quit by a single-shot timer, lets the idle timers fire while the test
    // waits.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST_F(Connection, IdleTimersEndTheTransactionAndDetachAfterAnIntervalWithoutCalls)
{
    db->Open();
    tr->SetDefaultAction(TACommit); // the idle end uses the action as it is: a hard commit here
    tr->StartTransaction();
    int transactionIdle = 0, databaseIdle = 0;
    tr->SetOnIdleTimer([&](TIBTransaction*) { ++transactionIdle; });
    db->SetOnIdleTimer([&](TIBDatabase*) { ++databaseIdle; });
    // A negative interval is refused.
    EXPECT_THROW(tr->SetIdleTimer(-1), EIBClientError);
    tr->SetIdleTimer(20);
    // Waiting 100 ms gives a 20 ms idle timer room to fire. The handler runs exactly once, because
    // the first tick ends the transaction.
    Wait(100);
    EXPECT_FALSE(tr->InTransaction());
    EXPECT_EQ(transactionIdle, 1);
    // The connection stays attached because its own idle timer has not been set yet.
    EXPECT_TRUE(db->Connected());
    db->SetIdleTimer(20);
    Wait(100);
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(databaseIdle, 1);
    tr->SetOnIdleTimer(nullptr);
    db->SetOnIdleTimer(nullptr);
}

// Through the loopback server: a wrong password and a missing permission.
// The database is made once, on the suite's server.
class ServerConnection : public WithServer<> {
protected:
    // Runs once for the suite. The base class is set up first, and the database is created only
    // when a loopback server is available.
    static void SetUpTestSuite()
    {
        WithServer::SetUpTestSuite();
        if (LoopbackServer::Available())
            Server().CreateDatabase(QStringLiteral("patient.fdb"), FixtureDatabase::kPatient);
    }
};

TEST_F(ServerConnection, AttachAndDetachThroughTheServer)
{
    TIBDatabase db(nullptr);
    ConfigureAsProgram(db, Server().Remote(QStringLiteral("patient.fdb")));
    db.Open();
    EXPECT_EQ(db.DBSQLDialect(), 1);
    db.Close();
    EXPECT_FALSE(db.Connected());
}

TEST_F(ServerConnection, AWrongPasswordGivesTheServersText)
{
    TIBDatabase db(nullptr);
    ConfigureAsProgram(db, Server().Remote(QStringLiteral("patient.fdb")));
    // SetParams replaces the user and password that ConfigureAsProgram set.
    db.SetParams({QStringLiteral("user_name=sysdba"), QStringLiteral("password=wrong")});
    const auto e = CaughtError<EIBInterBaseError>([&] { db.Open(); });
    EXPECT_EQ(e->Message(), QStringLiteral("Your user name and password are not defined. "
                                           "Ask your database administrator to set up a Firebird login"));
    // A failed login is reported with isc_login and SQL code -902, and the connection stays
    // detached.
    EXPECT_EQ(e->IBErrorCode(), isc_login);
    EXPECT_EQ(e->SQLCode(), -902);
    EXPECT_FALSE(db.Connected());
}

TEST_F(ServerConnection, ReadingATableWithoutAGrantIsARoleError)
{
    TIBDatabase db(nullptr);
    ConfigureAsProgram(db, Server().Remote(QStringLiteral("patient.fdb")));
    // Logs in as a user that exists on the server but has no grant on IMMAGINI.
    db.SetParams({QStringLiteral("user_name=") + QLatin1String(LoopbackServer::kClerkUser),
                  QStringLiteral("password=") + QLatin1String(LoopbackServer::kClerkPassword)});
    TIBTransaction tr(nullptr);
    ConfigureAsProgram(tr, db);
    db.Open();
    // A missing permission raises the role error class with SQL code -551.
    const auto e = CaughtError<EIBInterBaseRoleError>(
        [&] { Query(db, tr, QStringLiteral("select EXTFILE from IMMAGINI")); });
    EXPECT_EQ(e->SQLCode(), -551);
    EXPECT_EQ(e->Message(), QStringLiteral("no permission for SELECT access to TABLE IMMAGINI"));
    tr.Commit();
    db.Close();
}

} // namespace
