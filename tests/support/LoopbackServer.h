// A Firebird server of the tests' own on 127.0.0.1: /usr/sbin/firebird with a
// private root folder (its own firebird.conf bound to loopback on a free
// port, its own security database and database folder), started and stopped
// by PID, and killable on purpose to cut live connections.
//
// Users: SYSDBA, with the program's password unless the test gives the
// server one of its own, and CLERK, an ordinary user. By default the server
// authenticates with Srp and requires wire encryption (Firebird's defaults);
// a test may ask for the legacy authentication or another WireCrypt.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

class LoopbackServer {
public:
    static constexpr const char* kServerBinary = "/usr/sbin/firebird";
    static constexpr const char* kClerkUser = "CLERK";
    static constexpr const char* kClerkPassword = "clerkpw";

    // Whether the server binary is installed; tests that need the server skip
    // with a message naming it when it is not.
    static bool Available();
    static QString SkipMessage();

    // How the server checks logins.
    enum class TAuth {
        Srp,    // AuthServer = Srp, users made by the Srp user manager
        Legacy, // AuthServer = Legacy_Auth, users made by Legacy_UserManager
    };
    struct TOptions {
        QString sysdbaPassword;
        TAuth auth = TAuth::Srp;
        // The server's WireCrypt: Required, Enabled or Disabled; empty for
        // Firebird's default (Required). Legacy_Auth makes no key to encrypt
        // with, so a client logs in with it only when encryption is not required.
        QString wireCrypt;
    };

    LoopbackServer();                                // the program's SYSDBA password, Srp
    explicit LoopbackServer(const TOptions& options); // prepares the root and starts the server
    ~LoopbackServer();                               // stops it

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return FPort; }
    // "127.0.0.1/<port>:" — prefix of a database name reached through this server.
    QString Prefix() const;
    // Folder for database files served by this server.
    QString DatabaseDir() const;
    // Prefix() + a file in DatabaseDir().
    QString Remote(const QString& fileName) const;
    // Absolute path of a file in DatabaseDir().
    QString Local(const QString& fileName) const;

    // Creates a database in DatabaseDir() from a script (see FixtureDatabase)
    // and answers its local path.
    QString CreateDatabase(const QString& fileName, const QStringList& scripts, int dialect = 1) const;

    void Start();
    void Stop();   // SIGTERM, then wait
    void Kill();   // SIGKILL: live connections are cut
    bool Running() const { return FPid > 0; }

private:
    void WaitUntilListening();

    QTemporaryDir FRoot;
    int FPort = 0;
    pid_t FPid = -1;
};
