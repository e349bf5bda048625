// The window against servers whose SYSDBA has a password of its own, as a
// clinic's server has. Without ISC_USER and ISC_PASSWORD the program's own
// login is refused, and the error box carries the server's text; with them
// (either alone, or both) the database opens. The server checks logins with
// Srp or with the legacy authentication, with wire encryption required or
// not. The client's side is this machine's own configuration: Debian's
// client tries Srp and then Legacy_Auth, and encrypts the wire when the
// server can, so it logs in with Legacy_Auth only on a server that does not
// require encryption (Legacy_Auth makes no key to encrypt with).
#include "tests/support/WindowTest.h"

#include "tests/support/LoopbackServer.h"

namespace {

// The clinic's SYSDBA password; at most 8 characters, all that Legacy_Auth reads.
constexpr const char* kOwnPassword = "Cl1nic42";

const QString kLoginRefused = QStringLiteral(
    "Your user name and password are not defined. Ask your database administrator to set up a Firebird login.");

// ISC_USER and ISC_PASSWORD as a case sets them (null: unset), cleared again
// at the end; the window reads them when it is made.
class TLoginEnvironment {
public:
    TLoginEnvironment(const char* user, const char* password)
    {
        Set("ISC_USER", user);
        Set("ISC_PASSWORD", password);
    }
    ~TLoginEnvironment()
    {
        qunsetenv("ISC_USER");
        qunsetenv("ISC_PASSWORD");
    }
    TLoginEnvironment(const TLoginEnvironment&) = delete;
    TLoginEnvironment& operator=(const TLoginEnvironment&) = delete;

private:
    static void Set(const char* name, const char* value)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

struct TLoginCase {
    const char* what;
    const char* user;     // ISC_USER, null when unset
    const char* password; // ISC_PASSWORD, null when unset
    QString box;          // the error box's text; empty when the database opens
};

struct TServerCase {
    const char* what;
    LoopbackServer::TAuth auth;
    const char* wireCrypt;
    std::vector<TLoginCase> logins;
};

class WindowLogins : public WindowTest {
protected:
    void SetUp() override
    {
        if (!LoopbackServer::Available())
            GTEST_SKIP() << LoopbackServer::SkipMessage().toStdString();
        WindowTest::SetUp();
    }

    // Opens the server's database in a new window made under the case's
    // environment; answers the boxes shown.
    std::vector<TShownBox> OpenAs(const TLoginCase& login, const QString& database)
    {
        TLoginEnvironment environment(login.user, login.password);
        form = std::make_unique<TForm1>();
        form->show();
        TBoxAnswers answers;
        Open(database);
        return answers.shown;
    }
};

TEST_F(WindowLogins, TheEnvironmentsLoginOpensAServerWithItsOwnPassword)
{
    const TServerCase servers[] = {
        {"Srp, wire encryption required", LoopbackServer::TAuth::Srp, "Required",
         {
             {"the program's login", nullptr, nullptr, kLoginRefused},
             {"both variables", "SYSDBA", kOwnPassword, {}},
             {"the password alone, with the program's user name", nullptr, kOwnPassword, {}},
             {"a wrong password", "sysdba", "Quietlo0", kLoginRefused},
             {"empty variables count as unset", "", "", kLoginRefused},
             {"a user without a grant on IMMAGINI", LoopbackServer::kClerkUser, LoopbackServer::kClerkPassword,
              QStringLiteral("no permission for SELECT access to TABLE IMMAGINI.")},
         }},
        {"Legacy_Auth, wire encryption enabled", LoopbackServer::TAuth::Legacy, "Enabled",
         {
             {"the program's login", nullptr, nullptr, kLoginRefused},
             {"both variables", "sysdba", kOwnPassword, {}},
         }},
        {"Legacy_Auth, wire encryption required", LoopbackServer::TAuth::Legacy, "Required",
         {
             {"both variables", "sysdba", kOwnPassword,
              QStringLiteral("Client attempted to attach unencrypted but wire encryption is required.")},
         }},
    };
    for (const TServerCase& s : servers) {
        SCOPED_TRACE(s.what);
        LoopbackServer server({QLatin1String(kOwnPassword), s.auth, QLatin1String(s.wireCrypt)});
        server.CreateDatabase(QStringLiteral("Pazienti.fdb"), FixtureDatabase::kPatient);
        const QString database = server.Remote(QStringLiteral("Pazienti.fdb"));
        for (const TLoginCase& login : s.logins) {
            SCOPED_TRACE(login.what);
            const std::vector<TShownBox> shown = OpenAs(login, database);
            if (login.box.isEmpty()) {
                EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
                EXPECT_TRUE(DataSet().Active());
                EXPECT_FALSE(DataSet().IsEmpty());
            } else {
                const std::vector<TShownBox> expected = {{ApplicationTitle(), login.box}};
                EXPECT_EQ(shown, expected);
                EXPECT_FALSE(DataSet().Active());
            }
            for (const TShownBox& box : shown)
                EXPECT_FALSE(box.text.contains(QLatin1String(kOwnPassword)));
            form.reset(); // detaches before the server goes
        }
    }
}

} // namespace
