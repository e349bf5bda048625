// The raw loops of the path rewrite, shared by the benchmarks of the record
// set and of the window: the program's select, an update that finds the row
// by its key and compares every column read, and the walk done with the
// client calls alone (fetch, the prepared update with its five parameters,
// the changed-row count, commit-retaining);
// beside it the least a walk can do through a server, where the update
// answers itself whether it matched. And where the walks run: the embedded
// engine, or a loopback server reached through a round-trip link.
#pragma once

#include "tests/support/RawClient.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class LoopbackServer;
class RoundTripLink;

namespace Bench {
class TSamples;
}

namespace RawWalk {

inline const QString kSearch = QStringLiteral("+\\immagini\\");
inline const QString kReplacement = QStringLiteral(":immagini:");

// The program's select, and the update with "?" markers (the new path, then
// AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA and EXTFILE as read).
QByteArray SelectText();
QByteArray ModifyTextWithMarkers();
// The same update answering the row's RDB$DB_KEY, which no stored row lacks:
// run with isc_dsql_execute2, it comes back null when no row matched.
QByteArray ModifyReturningTextWithMarkers();

bool ForcedWritesOf(const QString& databaseName);
// Stops the benchmark when a database's forced writes are not as expected.
void CheckForcedWrites(const QString& databaseName, bool expected);

// The walk over an open select: every path that begins with the search text
// is rewritten, posted and committed. Answers the rows changed.
int RawRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction);
// The same walk with the update of ModifyReturningTextWithMarkers: per
// changed row its execute2 and commit-retaining, two round trips through a
// server against the raw loop's three.
int LeastRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction);

// The whole raw side of a run: attaches to databaseName, prepares the select
// and the update, and times the walk and then whatever afterWalk does with
// the select (nothing by default) before committing. Answers the rows changed.
int TimedRawWalk(const QString& databaseName, Bench::TSamples& times,
                 const std::function<void(RawStatement& select)>& afterWalk = {});
// The same with LeastRewriteWalk and nothing after the walk.
int TimedLeastWalk(const QString& databaseName, Bench::TSamples& times);

// A digest of every stored path, and the count of paths still beginning with
// the search text: two walks that did the same leave the same digest.
long long PathsDigest(const QString& databaseName, int* remaining);

// Where the walks of a benchmark run: the embedded engine, or a loopback
// server that this object starts, whose walks go through a round-trip link
// holding every message for `delay` each way. Checks and set-up reach the
// server directly, so that only the walks pay the delay.
class TWalkSite {
public:
    TWalkSite(bool server, std::chrono::milliseconds delay);
    ~TWalkSite();
    TWalkSite(const TWalkSite&) = delete;
    TWalkSite& operator=(const TWalkSite&) = delete;

    bool Server() const { return FServer != nullptr; }
    // The link the walks go through; null on the embedded engine.
    const RoundTripLink* Link() const { return FLink.get(); }
    // "through the round-trip link, no delay" and the like; empty on the
    // embedded engine.
    QString Route() const;

    // Folder for a run's copies: the server's database folder, or `local`.
    QString Folder(const QString& local) const;
    // A copy's name for the walks (through the link) and for the checks.
    QString WalkName(const QString& path) const;
    QString CheckName(const QString& path) const;

private:
    std::unique_ptr<LoopbackServer> FServer;
    std::unique_ptr<RoundTripLink> FLink;
};

// One run's copies of a cached database, named as the walks open them: the
// raw loop's, ours and, when asked for, the least loop's.
struct TRunCopies {
    QString raw;
    QString ours;
    QString least;
};

// The runs of a walk benchmark: each over fresh copies of the cached
// database of `rows` rows, their forced writes checked and their pages on
// disk before any walk, so that none waits behind another's write-back; after
// the run every copy must hold the same paths, none still beginning with the
// search text. `withLeast` adds the least loop's copy.
void ForEachRun(const TWalkSite& site, int rows, bool forcedWrites, int runs, bool withLeast,
                const std::function<void(int run, const TRunCopies& copies)>& body);

// Runs one run's sides, each run starting with the next one in turn, so that
// drift hits all alike.
void InTurns(int run, const std::vector<std::function<void()>>& sides);

} // namespace RawWalk
