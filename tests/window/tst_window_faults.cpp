// The server dies in the middle of a rewrite: the error is shown, the window
// stays usable, the rows written before stay committed and no other row
// changed; once the server is back, opening again and a second rewrite
// finish the job.
#include "tests/support/WindowTest.h"

#include "tests/support/ClientCalls.h"
#include "tests/support/WithServer.h"

#include <functional>

namespace {

using ServerFaults = WithServer<WindowTest>;

TEST_F(ServerFaults, TheServerKilledDuringARewrite)
{
    LoopbackServer& server = Server();
    server.CreateDatabase(QStringLiteral("Pazienti.fdb"),
                          FixtureDatabase::kPatient + QStringList{FixtureDatabase::kManyRows.Script()});
    const QString remote = server.Remote(QStringLiteral("Pazienti.fdb"));
    Open(remote);
    ASSERT_TRUE(DataSet().Active());

    std::vector<TShownBox> shown;
    {
        // Through a server the walk writes its rows in calls of many, the
        // first batch being the first 32 rows the rule changes, each
        // committed. The server goes away just before the second.
        TClientCalls calls;
        calls.Before("isc_dsql_execute2", QStringLiteral("execute block"), 2, [&] { server.Kill(); });
        shown = Press(form->Button2);
    }
    const QString error = StoppedByError(shown);
    EXPECT_TRUE(error == QStringLiteral("Error writing data to the connection.")
                || error == QStringLiteral("Error reading data from the connection."))
        << error.toStdString();
    EXPECT_FALSE(form->IBDatabase1->Connected());
    EXPECT_FALSE(DataSet().Active());

    server.Start();
    {
        TOtherProgram second(remote);
        const QStringList paths = second.Column(QStringLiteral("select EXTFILE from IMMAGINI order by AUTOID"));
        EXPECT_EQ(paths.mid(0, 3), (QStringList{":immagini:2003\\p0001.jpg", ":immagini:2003\\p0002.jpg",
                                                "D:\\Archivio\\immagini\\2004\\r0003.jpg"}));
        EXPECT_EQ(paths.value(3), QStringLiteral(":immagini:a\\:immagini:p0004.jpg"));
        // Rows after the first batch are as they were.
        EXPECT_EQ(second.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':'")),
                  QStringList{QStringLiteral("32")});
    }
    // The window goes on: open again and finish the job.
    form->SpeedButton2->click();
    ASSERT_TRUE(DataSet().Active());
    EXPECT_EQ(Press(form->Button2), Completed());
    TOtherProgram second(remote);
    EXPECT_EQ(second.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with '+'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(second.Column(QStringLiteral("select count(*) from IMMAGINI where EXTFILE starting with ':'")),
              QStringList{QStringLiteral("1503")});
}

} // namespace
