/*
 * Runs a private Firebird server process for tests on the loopback address. The constructor builds
 * a root in a temporary folder: it links or copies the system installation's files, writes
 * firebird.conf with a free port and the chosen authentication, and creates a security database
 * holding SYSDBA and CLERK through FixtureDatabase. It then calls Start, which spawns the server
 * with FIREBIRD pointing at that root and waits until its port accepts connections. Stop and Kill
 * end the process by PID and reset FPid, which Running and the guards in Start, Stop and Kill
 * read. The destructor stops the server before the temporary root is removed.
 */
#include "tests/support/LoopbackServer.h"

#include "tests/support/FixtureDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <chrono>
#include <stdexcept>
#include <thread>

// The current process environment, filtered and copied into the server's environment in Start.
extern char** environ;

namespace {

// Folder of the system's Firebird 3.0 installation; the private root links to or copies files from
// it.
const char* const kFirebirdLib = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

[[noreturn]] void Fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// A port that was free a moment ago.
int FreePort()
{
    // Binding to port 0 lets the kernel pick an unused loopback port, which getsockname reads back
    // before the socket is closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Fail(QStringLiteral("cannot find a free port"));
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // sin_port is in network byte order, hence ntohs.
    return ntohs(addr.sin_port);
}

bool CanConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

void WriteFile(const QString& path, const QString& text)
{
    QFile file(path);
    // Truncate makes a rewrite of an existing file replace it entirely instead of leaving old
    // bytes at its end.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toLocal8Bit()) < 0)
        Fail(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

bool LoopbackServer::Available()
{
    // Only checks that the binary exists and is executable; nothing is started.
    return QFileInfo(QLatin1String(kServerBinary)).isExecutable();
}

QString LoopbackServer::SkipMessage()
{
    return QStringLiteral("the Firebird server %1 is not installed (package firebird3.0-server); "
                          "run scripts/install-deps.sh")
        .arg(QLatin1String(kServerBinary));
}

LoopbackServer::LoopbackServer()
    : LoopbackServer(TOptions{QLatin1String(FixtureDatabase::kPassword), TAuth::Srp, QString()})
{
}

// FRoot takes a unique folder name from the XXXXXX template. As a member, it is destroyed after
// the destructor body has stopped the server, and it removes the folder with everything in it.
LoopbackServer::LoopbackServer(const TOptions& options)
    : FRoot(QDir::tempPath() + QStringLiteral("/velmora-server-XXXXXX"))
{
    if (!Available())
        Fail(SkipMessage());
    const QString root = FRoot.path();
    // Plugins, messages, libraries and UDFs are symbolic links into the installation rather than
    // copies.
    for (const char* entry : {"plugins", "firebird.msg", "lib", "UDF"}) {
        const QString target = QLatin1String(kFirebirdLib) + u'/' + QLatin1String(entry);
        if (!QFile::link(target, root + u'/' + QLatin1String(entry)))
            Fail(QStringLiteral("cannot link %1").arg(target));
    }
    // The character sets of the intl module (WIN1252 and the like): the
    // server loads the module only from a file that lies in its own root,
    // not through a link to the system's.
    const QString intl = root + QStringLiteral("/intl");
    QDir(root).mkdir(QStringLiteral("intl"));
    for (const char* file : {"libfbintl.so", "fbintl.conf"}) {
        const QString source = QLatin1String(kFirebirdLib) + QStringLiteral("/intl/") + QLatin1String(file);
        if (!QFile::copy(source, intl + u'/' + QLatin1String(file)))
            Fail(QStringLiteral("cannot copy %1").arg(source));
    }
    QFile::copy(QStringLiteral("/etc/firebird/3.0/plugins.conf"), root + QStringLiteral("/plugins.conf"));
    QDir(root).mkdir(QStringLiteral("db"));
    // The port is chosen before the config is written because it appears both in RemoteServicePort
    // and in IpcName. With port 40123 the IPC name is velmora_test_40123, so two servers in one
    // run get different names.
    FPort = FreePort();
    const QString security = root + QStringLiteral("/security3.fdb");
    const bool legacy = options.auth == TAuth::Legacy;
    // The authentication plugin and the user manager are chosen together: Srp for both by default,
    // or Legacy_Auth with Legacy_UserManager when options.auth is Legacy.
    const QString authServer = legacy ? QStringLiteral("Legacy_Auth") : QStringLiteral("Srp");
    const QString userManager = legacy ? QStringLiteral("Legacy_UserManager") : QStringLiteral("Srp");
    QString config = QStringLiteral("RemoteServicePort = %1\n"
                                    "RemoteBindAddress = 127.0.0.1\n"
                                    "SecurityDatabase = %2\n"
                                    "ServerMode = Super\n"
                                    "AuthServer = %3\n"
                                    "UserManager = %4\n"
                                    "IpcName = velmora_test_%1\n"
                                    "GuardianOption = 0\n")
                         .arg(FPort)
                         .arg(security, authServer, userManager);
    // With wireCrypt empty, no WireCrypt line is written and the server keeps its own default.
    if (!options.wireCrypt.isEmpty())
        config += QStringLiteral("WireCrypt = %1\n").arg(options.wireCrypt);
    WriteFile(root + QStringLiteral("/firebird.conf"), config);
    // databases.conf maps the alias security.db to this root's security database.
    WriteFile(root + QStringLiteral("/databases.conf"), QStringLiteral("security.db = %1\n").arg(security));

    // An empty database serves as security database; Srp adds its table with
    // the first user, the legacy manager needs its own made first.
    if (legacy)
        FixtureDatabase::Create({QStringLiteral("legacy_users.sql")}, security, 3);
    else
        FixtureDatabase::CreateEmpty(security, 3);
    // The users are created by an isql run with FIREBIRD set to the private root, so isql reads
    // this root's configuration. %4 is filled with the same user manager name in both statements.
    FixtureDatabase::RunIsql(security,
                             QStringLiteral("CREATE USER SYSDBA PASSWORD '%1' USING PLUGIN %4;\n"
                                            "CREATE USER %2 PASSWORD '%3' USING PLUGIN %4;\n")
                                 .arg(options.sysdbaPassword, QLatin1String(kClerkUser),
                                      QLatin1String(kClerkPassword), userManager),
                             {QStringLiteral("FIREBIRD=") + root});
    // Start comes last: the security database must already hold its users, and the isql process
    // that wrote them has exited.
    Start();
}

LoopbackServer::~LoopbackServer()
{
    // Exceptions are swallowed so that destroying the object during stack unwinding cannot end the
    // program.
    try {
        Stop();
    } catch (...) {
    }
}

QString LoopbackServer::Prefix() const
{
    return QStringLiteral("127.0.0.1/%1:").arg(FPort);
}

QString LoopbackServer::DatabaseDir() const
{
    return FRoot.path() + QStringLiteral("/db");
}

QString LoopbackServer::Local(const QString& fileName) const
{
    return DatabaseDir() + u'/' + fileName;
}

QString LoopbackServer::Remote(const QString& fileName) const
{
    return Prefix() + Local(fileName);
}

QString LoopbackServer::CreateDatabase(const QString& fileName, const QStringList& scripts, int dialect) const
{
    const QString path = Local(fileName);
    // The file is made by FixtureDatabase directly on disk, not through the server; clients reach
    // it later through Remote(fileName).
    FixtureDatabase::Create(scripts, path, dialect);
    return path;
}

void LoopbackServer::Start()
{
    // A second Start while the server runs does nothing.
    if (FPid > 0)
        return;
    const QByteArray rootEnv = (QStringLiteral("FIREBIRD=") + FRoot.path()).toLocal8Bit();
    std::vector<char*> env;
    // Any inherited FIREBIRD and LD_PRELOAD entries are dropped, and FIREBIRD is set to this root
    // so that the server reads the private configuration. The env array points into environ and
    // rootEnv, and both outlive the spawn call.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "FIREBIRD=", 9) != 0 && std::strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    env.push_back(const_cast<char*>(rootEnv.constData()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(kServerBinary), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = (FRoot.path() + QStringLiteral("/server.log")).toLocal8Bit();
    // The child's stdout is opened as server.log in the root and stderr is duplicated onto it, so
    // the server's messages stay in the folder.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno; that number goes into the
    // failure message.
    const int rc = posix_spawn(&pid, kServerBinary, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Fail(QStringLiteral("cannot start %1: %2").arg(QLatin1String(kServerBinary)).arg(rc));
    FPid = pid;
    WaitUntilListening();
}

void LoopbackServer::WaitUntilListening()
{
    // Polls every 20 ms for up to 20 s. If the child has already exited, waitpid with WNOHANG
    // reaps it and FPid is cleared before the failure, so a later Stop does not signal the reaped
    // PID.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!CanConnect(FPort)) {
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            Fail(QStringLiteral("the loopback server exited at start (port %1)").arg(FPort));
        }
        if (std::chrono::steady_clock::now() > deadline)
            Fail(QStringLiteral("the loopback server does not listen on port %1").arg(FPort));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void LoopbackServer::Stop()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(FPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // FPid is cleared on every path, so Running() reports false and a later Start spawns a new
    // process.
    FPid = -1;
}

void LoopbackServer::Kill()
{
    if (FPid <= 0)
        return;
    ::kill(FPid, SIGKILL);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = -1;
    // The port stays in use until the kernel lets go of the listening socket.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to 5 s for connections to be refused, so a restart on the same port is less likely
    // to find the port still taken.
    while (CanConnect(FPort) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
