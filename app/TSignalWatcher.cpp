// Signals into the event loop through a pipe.
#include "app/TSignalWatcher.h"

#include "ibclient/binding/IGDSLibrary.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace {

// What the handler reads. Lock-free atomics are safe in a handler.
std::atomic<int> g_writeEnd{-1};
std::atomic<bool> g_received{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The default action, now: the signal was sent again, or no watcher is left
// to hear it.
void EndBySignal(int signal)
{
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Delivered once the handler returns, if it is blocked meanwhile.
    ::raise(signal);
}

extern "C" void OnTerminationSignal(int signal)
{
    const int fd = g_writeEnd.load();
    if (fd < 0 || g_received.exchange(true)) {
        EndBySignal(signal);
        return;
    }
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The pipe is empty at the first signal, so the byte fits.
    [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    errno = savedErrno;
}

} // namespace

TSignalWatcher::TSignalWatcher(TSignalEvent OnSignal) : FOnSignal(std::move(OnSignal))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    FReadEnd = ends[0];
    FWriteEnd = ends[1];
    FNotifier = std::make_unique<QSocketNotifier>(FReadEnd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadSignals(); });

    g_received.store(false);
    g_writeEnd.store(FWriteEnd);
    SetSignalShutdownRefused(true);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    // Calls cut short by the signal go on by themselves; the event loop's
    // wait wakes up for the pipe.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &FPrevious[i]);
}

TSignalWatcher::~TSignalWatcher()
{
    // From here on a signal takes its default action, also where the
    // engine's chain still calls our handler.
    g_writeEnd.store(-1);
    SetSignalShutdownRefused(false);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current = {};
        ::sigaction(kSignals[i], nullptr, &current);
        // Put back only where ours is still the handler; the engine's chain,
        // installed over ours, stays.
        if (current.sa_handler == OnTerminationSignal)
            ::sigaction(kSignals[i], &FPrevious[i], nullptr);
    }
    FNotifier.reset();
    ::close(FWriteEnd);
    ::close(FReadEnd);
}

void TSignalWatcher::ReadSignals()
{
    unsigned char numbers[16];
    ssize_t n;
    while ((n = ::read(FReadEnd, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            if (FOnSignal)
                FOnSignal(numbers[i]);
}
