// The forwarder behind RoundTripLink: one thread, one ppoll over the
// listener, a wake-up pipe and both sockets of every connection. Bytes read
// wait in a queue per direction until their time has come; a queue is written
// from its front only, so nothing overtakes.
#include "tests/support/RoundTripLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// A read takes at most this much; a direction stops reading while this much
// waits in its queue, so a stalled reader cannot make the forwarder grow.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::size_t kMaxQueued = 1024 * 1024;

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("round-trip link: " + what + ": " + std::strerror(errno));
}

// One file descriptor, closed by the destructor.
class TFd {
public:
    TFd() = default;
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(TFd&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
    TFd& operator=(TFd&& other) noexcept
    {
        if (this != &other) {
            if (FFd >= 0)
                ::close(FFd);
            FFd = other.FFd;
            other.FFd = -1;
        }
        return *this;
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }

private:
    int FFd = -1;
};

void SetNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        Fail("cannot make a socket non-blocking");
}

// Each chunk is passed on as soon as it is due, not gathered into a larger
// segment: the delay is the only one the link adds.
void SetNoDelay(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Bytes read at one moment, with the moment they may be passed on.
struct TChunk {
    TClock::time_point due;
    std::vector<char> bytes;
    std::size_t sent = 0;
};

// One direction of a connection: what was read from one socket and waits to
// be written to the other.
struct TDirection {
    std::deque<TChunk> queue;
    std::size_t queued = 0;     // bytes read and not yet written
    bool sourceEnded = false;   // the sender has closed its side
    bool endPassed = false;     // ... and the receiver has been told so
    bool writeBlocked = false;  // the receiver's socket is full; wait for POLLOUT
};

struct TConnection {
    TFd client;
    TFd server;
    TDirection up;   // client to server
    TDirection down; // server to client
    bool clientSpoke = false; // the client has sent since the server last did
    bool broken = false;
};

} // namespace

class RoundTripLink::TForwarder {
public:
    explicit TForwarder(int serverPort);
    ~TForwarder();
    TForwarder(const TForwarder&) = delete;
    TForwarder& operator=(const TForwarder&) = delete;

    int FServerPort;
    int FPort = 0;
    std::atomic<long long> FRoundTrips{0};
    std::atomic<int> FConnections{0};
    std::atomic<long long> FDelayMs{0};

private:
    void Run();
    void Accept();
    // Reads once from `from` into `direction`; `fromServer` says which way.
    void Read(TConnection& connection, TDirection& direction, int from, bool fromServer);
    // Writes what is due of `direction` to `to`, and passes on its end once
    // everything before it has gone.
    static void Flush(TConnection& connection, TDirection& direction, int to, TClock::time_point now);

    TFd FListener;
    TFd FWakeRead;
    TFd FWakeWrite;
    std::atomic<bool> FStop{false};
    std::vector<TConnection> FLive;
    std::vector<char> FBuffer = std::vector<char>(kReadSize);
    std::thread FThread; // last: starts once everything above exists
};

RoundTripLink::TForwarder::TForwarder(int serverPort) : FServerPort(serverPort)
{
    FListener = TFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!FListener.Valid())
        Fail("cannot make a socket");
    sockaddr_in address = Loopback(0);
    if (::bind(FListener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(FListener.Get(), 16) != 0)
        Fail("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    if (::getsockname(FListener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("cannot learn the listening port");
    FPort = ntohs(address.sin_port);
    SetNonBlocking(FListener.Get());

    int ends[2];
    if (::pipe(ends) != 0)
        Fail("cannot make the wake-up pipe");
    FWakeRead = TFd(ends[0]);
    FWakeWrite = TFd(ends[1]);
    SetNonBlocking(FWakeRead.Get());
    SetNonBlocking(FWakeWrite.Get());

    FThread = std::thread([this] { Run(); });
}

RoundTripLink::TForwarder::~TForwarder()
{
    FStop = true;
    const char wake = 1;
    // A full pipe already holds a wake-up; nothing more to do then.
    [[maybe_unused]] const ssize_t written = ::write(FWakeWrite.Get(), &wake, 1);
    FThread.join();
    // FLive's sockets close with it: the clients see the server gone.
}

void RoundTripLink::TForwarder::Run()
{
    std::vector<pollfd> polled;
    try {
        while (!FStop) {
            const TClock::time_point now = TClock::now();
            for (TConnection& c : FLive) {
                Flush(c, c.up, c.server.Get(), now);
                Flush(c, c.down, c.client.Get(), now);
            }
            std::erase_if(FLive, [](const TConnection& c) {
                return c.broken || (c.up.endPassed && c.down.endPassed);
            });

            // What to wait for, and until when: the earliest chunk due that
            // is not waiting for room.
            polled.clear();
            polled.push_back({FWakeRead.Get(), POLLIN, 0});
            polled.push_back({FListener.Get(), POLLIN, 0});
            std::optional<TClock::time_point> next;
            auto wantWrite = [&next](const TDirection& d) -> short {
                if (d.writeBlocked)
                    return POLLOUT;
                if (!d.queue.empty() && (!next || d.queue.front().due < *next))
                    next = d.queue.front().due;
                return 0;
            };
            auto wantRead = [](const TDirection& d) -> short {
                return !d.sourceEnded && d.queued < kMaxQueued ? POLLIN : 0;
            };
            for (const TConnection& c : FLive) {
                polled.push_back({c.client.Get(), static_cast<short>(wantRead(c.up) | wantWrite(c.down)), 0});
                polled.push_back({c.server.Get(), static_cast<short>(wantRead(c.down) | wantWrite(c.up)), 0});
            }
            timespec timeout{};
            if (next) {
                const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(*next - TClock::now());
                const long long ns = std::max<long long>(0, wait.count());
                timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
                timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            }
            if (::ppoll(polled.data(), polled.size(), next ? &timeout : nullptr, nullptr) < 0) {
                if (errno == EINTR)
                    continue;
                Fail("ppoll failed");
            }
            if (polled[0].revents != 0) {
                char drain[16];
                while (::read(FWakeRead.Get(), drain, sizeof drain) > 0) {
                }
            }

            // The connections polled come first in FLive; Accept only appends.
            for (std::size_t i = 0; i < (polled.size() - 2) / 2; ++i) {
                TConnection& c = FLive[i];
                const pollfd& client = polled[2 + 2 * i];
                const pollfd& server = polled[3 + 2 * i];
                for (const pollfd* p : {&client, &server}) {
                    // An error, or a hang-up on a socket no longer read
                    // (reset by its peer): nothing more can pass.
                    if ((p->revents & (POLLERR | POLLNVAL))
                        || ((p->revents & POLLHUP) && !(p->events & POLLIN)))
                        c.broken = true;
                }
                if (c.broken)
                    continue;
                if (client.revents & POLLOUT)
                    c.down.writeBlocked = false;
                if (server.revents & POLLOUT)
                    c.up.writeBlocked = false;
                if ((client.events & POLLIN) && (client.revents & (POLLIN | POLLHUP)))
                    Read(c, c.up, c.client.Get(), false);
                if ((server.events & POLLIN) && (server.revents & (POLLIN | POLLHUP)) && !c.broken)
                    Read(c, c.down, c.server.Get(), true);
            }
            if (polled[1].revents & POLLIN)
                Accept();
        }
    } catch (const std::exception&) {
        // The link can no longer forward: its clients, and any still to
        // come, see the server gone rather than wait for an answer.
        FListener = TFd();
    }
    FLive.clear();
}

void RoundTripLink::TForwarder::Accept()
{
    for (;;) {
        TFd client(::accept4(FListener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!client.Valid())
            return; // EAGAIN: no one else waiting; anything else: the client gave up
        TFd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = Loopback(FServerPort);
        // A refused connection closes the client's at once, as the server's
        // own refusal would.
        if (!server.Valid()
            || ::connect(server.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            continue;
        SetNonBlocking(server.Get());
        SetNoDelay(client.Get());
        SetNoDelay(server.Get());
        TConnection& c = FLive.emplace_back();
        c.client = std::move(client);
        c.server = std::move(server);
        ++FConnections;
    }
}

void RoundTripLink::TForwarder::Read(TConnection& connection, TDirection& direction, int from, bool fromServer)
{
    const ssize_t n = ::recv(from, FBuffer.data(), FBuffer.size(), 0);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            connection.broken = true;
        return;
    }
    if (n == 0) {
        direction.sourceEnded = true;
        return;
    }
    if (fromServer && connection.clientSpoke)
        ++FRoundTrips; // counted before the answer can reach the client
    connection.clientSpoke = !fromServer;
    const auto delay = std::chrono::milliseconds(FDelayMs.load());
    TChunk& chunk = direction.queue.emplace_back();
    chunk.due = TClock::now() + delay;
    chunk.bytes.assign(FBuffer.data(), FBuffer.data() + n);
    direction.queued += static_cast<std::size_t>(n);
}

void RoundTripLink::TForwarder::Flush(TConnection& connection, TDirection& direction, int to, TClock::time_point now)
{
    while (!connection.broken && !direction.writeBlocked && !direction.queue.empty()
           && direction.queue.front().due <= now) {
        TChunk& chunk = direction.queue.front();
        const ssize_t n = ::send(to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                direction.writeBlocked = true;
            else if (errno != EINTR)
                connection.broken = true;
            continue;
        }
        chunk.sent += static_cast<std::size_t>(n);
        direction.queued -= static_cast<std::size_t>(n);
        if (chunk.sent == chunk.bytes.size())
            direction.queue.pop_front();
    }
    if (!connection.broken && direction.queue.empty() && direction.sourceEnded && !direction.endPassed) {
        ::shutdown(to, SHUT_WR);
        direction.endPassed = true;
    }
}

// ---- RoundTripLink -----------------------------------------------------------

RoundTripLink::RoundTripLink(int serverPort) : FForwarder(std::make_unique<TForwarder>(serverPort)) {}

RoundTripLink::~RoundTripLink() = default;

int RoundTripLink::Port() const
{
    return FForwarder->FPort;
}

QString RoundTripLink::Prefix() const
{
    return QStringLiteral("127.0.0.1/%1:").arg(Port());
}

long long RoundTripLink::RoundTrips() const
{
    return FForwarder->FRoundTrips.load();
}

void RoundTripLink::ResetRoundTrips()
{
    FForwarder->FRoundTrips = 0;
}

int RoundTripLink::Connections() const
{
    return FForwarder->FConnections.load();
}

void RoundTripLink::SetDelay(std::chrono::milliseconds oneWay)
{
    FForwarder->FDelayMs = oneWay.count() < 0 ? 0 : static_cast<long long>(oneWay.count());
}

std::chrono::milliseconds RoundTripLink::Delay() const
{
    return std::chrono::milliseconds(FForwarder->FDelayMs.load());
}
