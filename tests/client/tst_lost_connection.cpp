// A connection through the loopback server whose server dies: the next
// raising call force-closes the connection and reports the interpreted
// status vector; once the server is back, a new connect works. Every call
// that finds the server gone does so, so one reopen is always enough.
#include "ClientFixture.h"

#include "tests/support/WithServer.h"

#include <cctype>
#include <functional>
#include <string>

namespace {

// Each test has a database of its own on the suite's server, which it kills
// and may leave dead; the next test finds it started again.
class LostConnection : public WithServer<> {
protected:
    void SetUp() override
    {
        WithServer::SetUp();
        if (IsSkipped())
            return;
        const QString file = QStringLiteral("patient%1.fdb").arg(++FDatabases);
        Server().CreateDatabase(file, FixtureDatabase::kPatient);
        db = std::make_unique<TIBDatabase>(nullptr);
        tr = std::make_unique<TIBTransaction>(nullptr);
        ConfigureAsProgram(*db, Server().Remote(file));
        ConfigureAsProgram(*tr, *db);
        db->SetDefaultTransaction(tr.get());
    }
    void TearDown() override
    {
        tr.reset();
        db.reset();
    }
    inline static int FDatabases = 0;
    std::unique_ptr<TIBDatabase> db;
    std::unique_ptr<TIBTransaction> tr;
};

TEST_F(LostConnection, TheNextRaisingCallForceClosesAndAReconnectWorksOnceTheServerIsBack)
{
    db->Open();
    TIBSQL select(nullptr);
    select.SetDatabase(db.get());
    select.SetTransaction(tr.get());
    select.SetSQLText(QStringLiteral("select AUTOID from IMMAGINI"));
    tr->StartTransaction();
    select.ExecQuery();
    ASSERT_NE(select.Next(), nullptr);

    Server().Kill();

    // The client library has the five rows already; the next call that goes
    // to the server is the one that finds it gone.
    const auto e = CaughtError<EIBConnectionLost>(
        [&] { Query(*db, *tr, QStringLiteral("select count(*) from IMMAGINI")); });
    EXPECT_EQ(e->ClassName(), QStringLiteral("EIBInterBaseError"));
    EXPECT_EQ(e->IBErrorCode(), isc_net_read_err);
    EXPECT_EQ(e->Message(), QStringLiteral("Error reading data from the connection"));
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr->InTransaction());
    EXPECT_FALSE(select.Prepared());

    Server().Start();
    db->Open();
    EXPECT_EQ(Query(*db, *tr, QStringLiteral("select count(*) from IMMAGINI")), QStringList{QStringLiteral("5")});
    tr->Commit();
    db->Close();
}

// The window's reopen: disconnect (a no-op once force-closed), connect, run.
void ReopenAndCount(TIBDatabase& db, TIBTransaction& tr)
{
    db.Close();
    db.Open();
    EXPECT_EQ(Query(db, tr, QStringLiteral("select count(*) from IMMAGINI")), QStringList{QStringLiteral("5")});
    tr.Commit();
    db.Close();
}

// A call that finds the server gone: what runs while the server is up, and
// the call made once it has been killed. The statement, when the case has
// one, must be unprepared by the force-close too.
struct TDeadServerCall {
    const char* name;
    std::function<void(TIBDatabase&, TIBTransaction&, TIBSQL&)> before;
    std::function<void(TIBDatabase&, TIBTransaction&, TIBSQL&)> call;
    bool statementPrepared;
};

void PrintTo(const TDeadServerCall& c, std::ostream* os)
{
    *os << c.name;
}

const TDeadServerCall kDeadServerCalls[] = {
    {"starting a transaction", [](TIBDatabase&, TIBTransaction&, TIBSQL&) {},
     [](TIBDatabase&, TIBTransaction& tr, TIBSQL&) { tr.StartTransaction(); }, false},
    {"asking for the changed rows",
     [](TIBDatabase&, TIBTransaction& tr, TIBSQL& update) {
         tr.StartTransaction();
         update.SetSQLText(QStringLiteral("update IMMAGINI set ZONA = 'z' where AUTOID = 1"));
         update.ExecQuery();
     },
     [](TIBDatabase&, TIBTransaction&, TIBSQL& update) { update.RowsAffected(); }, true},
    {"a commit",
     [](TIBDatabase& db, TIBTransaction& tr, TIBSQL&) {
         Query(db, tr, QStringLiteral("update IMMAGINI set ZONA = 'z' where AUTOID = 1"));
     },
     [](TIBDatabase&, TIBTransaction& tr, TIBSQL&) { tr.Commit(); }, false},
};

class CallOnADeadServer : public LostConnection, public ::testing::WithParamInterface<TDeadServerCall> {};

TEST_P(CallOnADeadServer, ForceClosesAndOneReopenIsEnough)
{
    const TDeadServerCall& c = GetParam();
    db->Open();
    TIBSQL statement(nullptr);
    statement.SetDatabase(db.get());
    statement.SetTransaction(tr.get());
    c.before(*db, *tr, statement);
    const bool prepared = statement.Prepared();
    ASSERT_EQ(prepared, c.statementPrepared);
    Server().Kill();
    const auto e = CaughtError<EIBConnectionLost>([&] { c.call(*db, *tr, statement); });
    EXPECT_FALSE(e->Message().isEmpty());
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr->InTransaction());
    EXPECT_FALSE(statement.Prepared());
    Server().Start();
    ReopenAndCount(*db, *tr);
}

INSTANTIATE_TEST_SUITE_P(Calls, CallOnADeadServer, ::testing::ValuesIn(kDeadServerCalls),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// A server that cannot be reached at attach is an ordinary failure: there
// was no connection to lose.
TEST_F(LostConnection, AnAttachThatCannotReachTheServerIsNotALostConnection)
{
    Server().Kill();
    try {
        db->Open();
        ADD_FAILURE() << "the attach went through";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(dynamic_cast<const EIBConnectionLost*>(&e), nullptr) << e.Message().toStdString();
    }
    EXPECT_FALSE(db->Connected());
}

TEST_F(LostConnection, ARollbackTheClientLibraryReportsAsDoneStillLeavesOneReopenEnough)
{
    db->Open();
    tr->StartTransaction();
    Server().Kill();
    // The client library may answer success here although the server is
    // gone; whatever it answers, the reopen below must work at once.
    try {
        tr->Rollback();
    } catch (const EIBInterBaseError&) {
    }
    EXPECT_FALSE(tr->InTransaction());
    Server().Start();
    ReopenAndCount(*db, *tr);
}

} // namespace
