// TSignalWatcher: hears SIGTERM, SIGINT and SIGHUP (a logout, a system
// shutdown, a task manager's "end process", Ctrl+C in a terminal) and hands
// each to the event loop, where the program ends the way closing its window
// does.
//
// A signal handler can safely do next to nothing, so ours only writes the
// signal's number into a pipe; a socket notifier on the pipe's other end
// calls OnSignal from the event loop, between two events like any other
// event (during a rewrite, at the walk's next turn, between two rows). A
// second signal while the first is being handled ends the process at once,
// by the signal's default action: the program may be stuck in a call that
// never returns, and the operator asked twice.
//
// The embedded engine, once a local file is attached, installs handlers of
// its own for SIGINT and SIGTERM, keeping ours in a chain behind them, and
// shuts itself down on either. While a watcher exists the client binding
// refuses that shutdown (SetSignalShutdownRefused), so that the connection is
// still alive when the program detaches it. The watcher must therefore exist
// before the first attach; the program creates it right after the
// application object.
#pragma once

#include <QObject>

#include <functional>
#include <iterator>
#include <memory>

#include <signal.h>

class QSocketNotifier;

class TSignalWatcher : public QObject {
public:
    using TSignalEvent = std::function<void(int Signal)>;

    // One watcher per process at a time.
    explicit TSignalWatcher(TSignalEvent OnSignal);
    ~TSignalWatcher() override;

    TSignalWatcher(const TSignalWatcher&) = delete;
    TSignalWatcher& operator=(const TSignalWatcher&) = delete;

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

private:
    void ReadSignals();

    TSignalEvent FOnSignal;
    int FReadEnd = -1;
    int FWriteEnd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    struct sigaction FPrevious[std::size(kSignals)] = {};
};
