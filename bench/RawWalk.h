// The raw loop of the path rewrite, shared by the benchmarks of the record
// set and of the window: the program's select and update as the layer sends
// them, and the walk done with the client calls alone (fetch, the prepared
// update with its four parameters, the changed-row count, commit-retaining).
#pragma once

#include "tests/support/RawClient.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Bench {
class TSamples;
}

namespace RawWalk {

inline const QString kSearch = QStringLiteral("+\\immagini\\");
inline const QString kReplacement = QStringLiteral(":immagini:");

// The select and the update, the update with its named parameters as "?".
QByteArray SelectText();
QByteArray ModifyTextWithMarkers();

bool ForcedWritesOf(const QString& databaseName);
// Stops the benchmark when a database's forced writes are not as expected.
void CheckForcedWrites(const QString& databaseName, bool expected);

// The walk over an open select: every path that begins with the search text
// is rewritten, posted and committed. Answers the rows changed.
int RawRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction);

// The whole raw side of a run: attaches to databaseName, prepares the select
// and the update, and times the walk and then whatever afterWalk does with
// the select (nothing by default) before committing. Answers the rows changed.
int TimedRawWalk(const QString& databaseName, Bench::TSamples& times,
                 const std::function<void(RawStatement& select)>& afterWalk = {});

// A digest of every stored path, and the count of paths still beginning with
// the search text: two walks that did the same leave the same digest.
long long PathsDigest(const QString& databaseName, int* remaining);

// One run's two copies of a cached database, the raw loop's and ours, with
// their forced writes checked and their pages on disk before either walk, so
// that neither waits behind the other's write-back. The copies go into
// `folder`; their names are the paths with `prefix` in front: empty for the
// embedded engine, a loopback server's "127.0.0.1/<port>:" for it.
struct TRunCopies {
    QString raw;
    QString ours;
};
TRunCopies RunCopies(const QString& cached, const QString& folder, bool forcedWrites,
                     const QString& prefix = QString());

// The runs of a walk benchmark: each over fresh copies of the cached
// database of `rows` rows, checked afterwards to hold the same paths. Through
// a loopback server when asked, the copies lie in its database folder and are
// named through it; the embedded engine opens them where they lie.
void ForEachRun(int rows, bool forcedWrites, bool throughServer, int runs,
                const std::function<void(int run, const TRunCopies& copies)>& body);

// Runs one run's two sides, the first first in even runs and second in odd
// ones, so that drift hits both alike.
void InTurns(int run, const std::function<void()>& first, const std::function<void()>& second);

// Stops the benchmark unless both copies hold the same paths and none still
// begins with the search text.
void CheckSameResult(const TRunCopies& copies);

} // namespace RawWalk
