// The round-trip link between the client library and the loopback server,
// driven with the client library's calls alone: every call that must wait
// for the server's answer counts one round trip, whatever else the
// connection did before; the delay makes each round trip wait both ways and
// holds up no other connection; and a link that goes away cuts its clients
// off instead of leaving them waiting.
#include "tests/support/FixtureDatabase.h"
#include "tests/support/RawClient.h"
#include "tests/support/RoundTripLink.h"
#include "tests/support/WithServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

const QString kDatabase = QStringLiteral("patient.fdb");

// One attachment through the link with the statements the cases call.
struct TSession {
    explicit TSession(const QString& name) : db(name), tr(db) {}

    RawAttachment db;
    RawTransaction tr;
    RawStatement update{db, tr, "update IMMAGINI set EXTFILE = EXTFILE where AUTOID = 1"};
    // RDB$DB_KEY is never null on a stored row: a null answer means no match.
    RawStatement matching{db, tr, "update IMMAGINI set EXTFILE = EXTFILE where AUTOID = 1 returning RDB$DB_KEY"};
    RawStatement missing{db, tr, "update IMMAGINI set EXTFILE = EXTFILE where AUTOID = 99 returning RDB$DB_KEY"};
};

// Opens the cursor, reads it to its end and closes it; answers the rows read.
int ReadAll(RawStatement& select)
{
    select.Open();
    int rows = 0;
    while (select.Fetch())
        ++rows;
    select.CloseCursor();
    return rows;
}

// The database is made once, on the suite's server; each test has a link of
// its own to it.
class RoundTripLinkTest : public WithServer<> {
protected:
    static void SetUpTestSuite()
    {
        WithServer::SetUpTestSuite();
        if (LoopbackServer::Available())
            Server().CreateDatabase(kDatabase, FixtureDatabase::kPatient);
    }

    void SetUp() override
    {
        WithServer::SetUp();
        if (IsSkipped())
            return;
        link = std::make_unique<RoundTripLink>(Server().Port());
    }

    QString Name() const { return link->Prefix() + Server().Local(kDatabase); }

    // The round trips `times` calls of `call` cost.
    long long Count(int times, const std::function<void()>& call)
    {
        const long long before = link->RoundTrips();
        for (int i = 0; i < times; ++i)
            call();
        return link->RoundTrips() - before;
    }

    // The round trips of n calls of `call`, told apart from whatever the
    // client still had to send from before: that goes with the first calls
    // and costs the same in the count of n calls as in that of 2n.
    long long OfNCalls(int n, const std::function<void()>& call)
    {
        const long long once = Count(n, call);
        const long long twice = Count(2 * n, call);
        EXPECT_LE(once - (twice - once), 1) << "more than one round trip went with the first calls";
        return twice - once;
    }

    std::unique_ptr<RoundTripLink> link;
};

TEST_F(RoundTripLinkTest, EveryCallThatWaitsForTheServerIsOneRoundTrip)
{
    TSession s(Name());
    // Every attachment is one connection through the link: nothing of what
    // follows reaches the server by another way.
    EXPECT_EQ(link->Connections(), 1);
    EXPECT_GT(link->RoundTrips(), 0) << "attaching waits for the server";

    struct TCase {
        const char* what;
        std::function<void()> call;
        long long roundTrips;
    };
    const TCase cases[] = {
        {"execute of an update", [&] { s.update.Execute(); }, 1},
        {"changed-row count (isc_dsql_sql_info)", [&] { EXPECT_EQ(s.update.RowsUpdated(), 1); }, 1},
        {"commit-retaining", [&] { s.tr.CommitRetaining(); }, 1},
        {"update ... returning with execute2, a row matched", [&] { EXPECT_TRUE(s.matching.ExecuteReturning()); }, 1},
        {"update ... returning with execute2, no row matched", [&] { EXPECT_FALSE(s.missing.ExecuteReturning()); }, 1},
        {"execute, changed-row count, commit-retaining",
         [&] {
             s.update.Execute();
             EXPECT_EQ(s.update.RowsUpdated(), 1);
             s.tr.CommitRetaining();
         },
         3},
        {"execute2 of update ... returning, commit-retaining",
         [&] {
             EXPECT_TRUE(s.matching.ExecuteReturning());
             s.tr.CommitRetaining();
         },
         2},
    };
    constexpr int n = 5;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OfNCalls(n, c.call), n * c.roundTrips);
    }
    EXPECT_EQ(link->Connections(), 1);
}

TEST_F(RoundTripLinkTest, AnAnswerOfManyReadsIsStillOneRoundTrip)
{
    // One attachment each, as every raw cursor has the same name. The long
    // row, 60,000 bytes, comes in one fetch answer that the server writes
    // in pieces, and that the link reads in several.
    TSession shortSession(Name());
    TSession longSession(Name());
    RawStatement shortRows(shortSession.db, shortSession.tr, "select AUTOID from IMMAGINI where AUTOID = 1");
    RawStatement longRows(longSession.db, longSession.tr,
                          "select cast(lpad('', 30000, 'x') as varchar(30000)), cast(lpad('', 30000, 'y') as "
                          "varchar(30000)) from IMMAGINI where AUTOID = 1");
    constexpr int n = 5;
    const long long shortTrips = OfNCalls(n, [&] { EXPECT_EQ(ReadAll(shortRows), 1); });
    const long long longTrips = OfNCalls(n, [&] { EXPECT_EQ(ReadAll(longRows), 1); });
    EXPECT_GT(shortTrips, 0);
    EXPECT_EQ(longTrips, shortTrips);
}

TEST_F(RoundTripLinkTest, ADelayMakesEveryRoundTripWaitBothWaysUntilItIsTakenAway)
{
    TSession s(Name());
    s.tr.CommitRetaining();
    constexpr int n = 5;

    // Delays long enough that a loaded machine's own slowness cannot pass
    // for one, or hide one.
    link->SetDelay(50ms);
    ASSERT_EQ(link->RoundTripLatency(), 100ms);
    link->ResetRoundTrips();
    TClock::time_point start = TClock::now();
    for (int i = 0; i < n; ++i)
        s.tr.CommitRetaining();
    EXPECT_GE(TClock::now() - start, n * link->RoundTripLatency());
    EXPECT_EQ(link->RoundTrips(), n);

    // Without the delay the same calls take far less than one delayed round
    // trip each.
    link->SetDelay(0ms);
    s.tr.CommitRetaining();
    start = TClock::now();
    for (int i = 0; i < 2 * n; ++i)
        s.tr.CommitRetaining();
    EXPECT_LT(TClock::now() - start, 2 * n * 100ms);
}

TEST_F(RoundTripLinkTest, ADelayedConnectionHoldsUpNoOther)
{
    TSession first(Name());
    TSession second(Name());
    ASSERT_EQ(link->Connections(), 2);
    constexpr int n = 8;
    link->SetDelay(50ms);
    link->ResetRoundTrips();
    auto commits = [](TSession& s) {
        for (int i = 0; i < n; ++i)
            s.tr.CommitRetaining();
    };
    const TClock::time_point start = TClock::now();
    {
        std::jthread other([&] { commits(second); });
        commits(first);
    }
    const auto elapsed = TClock::now() - start;
    EXPECT_GE(elapsed, n * link->RoundTripLatency());
    // A link that passed on one connection's data at a time would need twice
    // as long; well below that, the two waited side by side.
    EXPECT_LT(elapsed, 3 * n * link->RoundTripLatency() / 2);
    EXPECT_EQ(link->RoundTrips(), 2 * n) << "counted per connection and summed";
}

TEST_F(RoundTripLinkTest, ALinkThatGoesAwayCutsItsClientsOff)
{
    TSession s(Name());
    link.reset();
    try {
        s.tr.CommitRetaining();
        ADD_FAILURE() << "the commit went through a link that is gone";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("connection"), std::string::npos) << e.what();
    }
}

} // namespace
