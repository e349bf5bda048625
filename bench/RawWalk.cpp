/*
 * Runs the raw baselines of the path rewrite and the set-up around them. RewriteWalk fetches each
 * row of the open select, skips paths not starting with kSearch, fills the update's five
 * parameters from the row and the rewritten path, posts through its callback and commits
 * retaining; RawRewriteWalk and LeastRewriteWalk differ only in how that post checks that a row
 * matched. TimedWalk wraps one walk with the attach, the prepare, the timing and the commit.
 * ForEachRun gives each run fresh copies of the cached database, checks their forced writes, hands
 * them to the body and then compares their paths by PathsDigest. TWalkSite decides whether those
 * copies live in a loopback server's folder, and which names reach them through the round-trip
 * link and which reach them directly.
 */
#include "bench/RawWalk.h"

#include "app/ImageStatements.h"
#include "bench/BenchCommon.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PatientDataSet.h"
#include "tests/support/RoundTripLink.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace RawWalk {

QByteArray SelectText()
{
    // The select's lines are joined with CRLF and turned into Latin-1 bytes for the client calls.
    return ImageStatements::kSelect.join(QStringLiteral("\r\n")).toLatin1();
}

// The update a careful programmer writes with the client calls alone: the
// row found by its key, and written only while every column the select
// reads still holds what was read.
QByteArray ModifyTextWithMarkers()
{
    // "is not distinct from" treats null as equal to null, so a row whose columns were read as
    // null still matches; a row changed since its fetch matches nothing, and the walks treat that
    // as an error.
    return "update IMMAGINI\r\nset\r\n  EXTFILE = ?\r\nwhere\r\n"
           "  AUTOID is not distinct from ? and\r\n"
           "  CODICE_CLIENTE is not distinct from ? and\r\n"
           "  NUMERO_CARTELLA is not distinct from ? and\r\n"
           "  EXTFILE is not distinct from ?\r\n";
}

QByteArray ModifyReturningTextWithMarkers()
{
    // RETURNING comes after the where clause, so the key is answered only for a row that matched.
    return ModifyTextWithMarkers() + "returning RDB$DB_KEY\r\n";
}

bool ForcedWritesOf(const QString& databaseName)
{
    RawAttachment probe(databaseName);
    return probe.ForcedWrites();
}

void CheckForcedWrites(const QString& databaseName, bool expected)
{
    if (ForcedWritesOf(databaseName) != expected)
        throw std::runtime_error("forced writes are not as asked on " + databaseName.toStdString());
}

namespace {

void SetLong(XSQLVAR& param, const XSQLVAR& column)
{
    // A null column gives a null parameter through the indicator; otherwise its value is copied as
    // a 32-bit integer.
    if (RawValue::IsNull(column)) {
        *param.sqlind = -1;
        return;
    }
    *param.sqlind = 0;
    const std::int32_t value = RawValue::Long(column);
    std::memcpy(param.sqldata, &value, sizeof value);
}

void SetVarying(XSQLVAR& param, const char* bytes, int length)
{
    // A VARCHAR parameter holds a 2-byte length and then the bytes: a 23-byte path puts 23 in the
    // first two bytes and the text from offset 2. A path longer than sqllen stops the benchmark.
    if (length > param.sqllen)
        throw std::runtime_error("path longer than its parameter");
    const auto shortLength = static_cast<short>(length);
    std::memcpy(param.sqldata, &shortLength, sizeof shortLength);
    std::memcpy(param.sqldata + 2, bytes, std::size_t(length));
    *param.sqlind = 0;
}

// The walk both raw loops share; `post` executes the update with its
// parameters set and stops the benchmark when it matched no row.
template <class Post>
int RewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction, Post post)
{
    // Latin-1 bytes, so that search and replacement compare directly with the stored bytes.
    const QByteArray search = kSearch.toLatin1();
    const QByteArray replacement = kReplacement.toLatin1();
    RawSQLDA& row = select.Columns();
    RawSQLDA& params = *update.Params();
    XSQLVAR& newPath = params.Var(0);
    QByteArray bytes;
    int changed = 0;
    while (select.Fetch()) {
        // Column 3 is the path; columns 0 to 2 feed the key parameters below. Rows with a null
        // path are skipped.
        if (RawValue::IsNull(row.Var(3)))
            continue;
        int length = 0;
        const char* path = RawValue::VaryingBytes(row.Var(3), &length);
        // A path shorter than the search text cannot start with it, so its length is checked
        // before the memcmp.
        if (length < search.size() || std::memcmp(path, search.constData(), std::size_t(search.size())) != 0)
            continue;
        // bytes wraps the fetched buffer without copying it; replacing in the copy detaches it, so
        // path still holds the old value needed for OLD_EXTFILE.
        bytes.setRawData(path, uint(length));
        QByteArray replaced = bytes;
        // Every occurrence is replaced: "+\immagini\2005\p00007.jpg" becomes
        // ":immagini:2005\p00007.jpg".
        replaced.replace(search, replacement);
        SetVarying(newPath, replaced.constData(), int(replaced.size()));
        SetLong(params.Var(1), row.Var(2)); // OLD_AUTOID
        SetLong(params.Var(2), row.Var(0)); // OLD_CODICE_CLIENTE
        SetLong(params.Var(3), row.Var(1)); // OLD_NUMERO_CARTELLA
        SetVarying(params.Var(4), path, length); // OLD_EXTFILE
        post();
        // Commit-retaining makes each change durable while the select's cursor stays open in the
        // same transaction.
        transaction.CommitRetaining();
        ++changed;
    }
    return changed;
}

} // namespace

[[gnu::noinline]] int RawRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction)
{
    return RewriteWalk(select, update, transaction, [&update] {
        update.Execute();
        // A row count other than one means the row no longer held what was read, and the benchmark
        // stops.
        if (update.RowsUpdated() != 1)
            throw std::runtime_error("the raw update changed no row");
    });
}

[[gnu::noinline]] int LeastRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction)
{
    return RewriteWalk(select, update, transaction, [&update] {
        // A false answer means the returned key came back null, that is, no row matched.
        if (!update.ExecuteReturning())
            throw std::runtime_error("the least loop's update matched no row");
    });
}

// A digest of every stored path, to check that both walks left the same data.
long long PathsDigest(const QString& databaseName, int* remaining)
{
    RawAttachment db(databaseName);
    RawTransaction tr(db);
    RawStatement select(db, tr, "select EXTFILE from IMMAGINI order by AUTOID");
    select.Open();
    long long digest = 0;
    *remaining = 0;
    const QByteArray search = kSearch.toLatin1();
    while (select.Fetch()) {
        int length = 0;
        const char* bytes = RawValue::VaryingBytes(select.Columns().Var(0), &length);
        for (int i = 0; i < length; ++i)
            digest = digest * 131 + static_cast<unsigned char>(bytes[i]);
        // Counts the paths still starting with the search text, which a complete walk leaves at
        // zero.
        if (QByteArray::fromRawData(bytes, length).startsWith(search))
            ++*remaining;
    }
    select.CloseCursor();
    tr.Commit();
    return digest;
}

namespace {

// Stops the benchmark unless two databases hold the same paths, none still
// beginning with the search text.
void CheckSameResult(const QString& expected, const QString& actual)
{
    int expectedRemaining = 0, actualRemaining = 0;
    // Both digests must agree and both copies must have no path left to rewrite.
    if (PathsDigest(expected, &expectedRemaining) != PathsDigest(actual, &actualRemaining) || expectedRemaining != 0
        || actualRemaining != 0)
        throw std::runtime_error("the raw loop and the walk on " + actual.toStdString() + " left different data");
}

// Attaches, prepares the select and `modifyText`, and times `walk` and then
// afterWalk before committing. Answers the rows changed.
int TimedWalk(const QString& databaseName, Bench::TSamples& times,
              int (*walk)(RawStatement&, RawStatement&, RawTransaction&), const QByteArray& modifyText,
              const std::function<void(RawStatement& select)>& afterWalk)
{
    RawAttachment db(databaseName);
    RawTransaction tr(db);
    RawStatement select(db, tr, SelectText());
    RawStatement update(db, tr, modifyText);
    // The walks fill parameters 0 to 4, so any other count is refused before anything runs.
    if (!update.Params() || update.Params()->Count() != 5)
        throw std::runtime_error("the modify statement does not have five parameters");
    select.Open();
    // Timing starts after the prepare and the open and ends before the close and the final commit,
    // so only the walk and afterWalk are measured.
    times.Start();
    const int changed = walk(select, update, tr);
    if (afterWalk)
        afterWalk(select);
    times.Stop();
    select.CloseCursor();
    tr.Commit();
    return changed;
}

} // namespace

int TimedRawWalk(const QString& databaseName, Bench::TSamples& times,
                 const std::function<void(RawStatement& select)>& afterWalk)
{
    return TimedWalk(databaseName, times, RawRewriteWalk, ModifyTextWithMarkers(), afterWalk);
}

int TimedLeastWalk(const QString& databaseName, Bench::TSamples& times)
{
    return TimedWalk(databaseName, times, LeastRewriteWalk, ModifyReturningTextWithMarkers(), {});
}

TWalkSite::TWalkSite(bool server, std::chrono::milliseconds delay)
{
    // On the embedded engine neither server nor link exists, and Folder, WalkName and CheckName
    // pass their argument through.
    if (!server)
        return;
    FServer = std::make_unique<LoopbackServer>();
    // The link is made on the server's port, so walks through it reach the server with the set
    // delay.
    FLink = std::make_unique<RoundTripLink>(FServer->Port());
    FLink->SetDelay(delay);
}

// The link goes first: it cuts what is still connected before the server stops.
TWalkSite::~TWalkSite()
{
    FLink.reset();
    FServer.reset();
}

QString TWalkSite::Route() const
{
    if (!FLink)
        return QString();
    if (FLink->Delay().count() == 0)
        return QStringLiteral("through the round-trip link, no delay");
    return QStringLiteral("through the round-trip link with %1 ms each way (%2 ms a round trip)")
        .arg(FLink->Delay().count())
        .arg(FLink->RoundTripLatency().count());
}

QString TWalkSite::Folder(const QString& local) const
{
    // Copies must lie in the server's database folder for it to open them; locally the run's
    // temporary folder is used.
    return FServer ? FServer->DatabaseDir() : local;
}

QString TWalkSite::WalkName(const QString& path) const
{
    return FLink ? FLink->Prefix() + path : path;
}

QString TWalkSite::CheckName(const QString& path) const
{
    return FServer ? FServer->Prefix() + path : path;
}

void ForEachRun(const TWalkSite& site, int rows, bool forcedWrites, int runs, bool withLeast,
                const std::function<void(int run, const TRunCopies& copies)>& body)
{
    // The cached database is fetched, or generated on first use, once for all the runs.
    const QString cached = Bench::ImmaginiDatabase(rows, forcedWrites);
    for (int run = 0; run < runs; ++run) {
        // The temporary folder is removed at the end of each run; through a server it goes unused,
        // and WorkCopy's remove lets each run overwrite the previous run's copies.
        QTemporaryDir dir;
        const QString folder = site.Folder(dir.path());
        QStringList paths = {Bench::WorkCopy(cached, folder, QStringLiteral("raw.fdb")),
                             Bench::WorkCopy(cached, folder, QStringLiteral("ours.fdb"))};
        if (withLeast)
            paths << Bench::WorkCopy(cached, folder, QStringLiteral("least.fdb"));
        for (const QString& path : paths)
            CheckForcedWrites(site.CheckName(path), forcedWrites);
        ::sync();
        // least stays empty when withLeast is false.
        body(run, TRunCopies{site.WalkName(paths[0]), site.WalkName(paths[1]),
                             withLeast ? site.WalkName(paths[2]) : QString()});
        for (qsizetype i = 1; i < paths.size(); ++i)
            CheckSameResult(site.CheckName(paths[0]), site.CheckName(paths[i]));
    }
}

void InTurns(int run, const std::vector<std::function<void()>>& sides)
{
    // The starting side rotates with the run: with three sides, run 0 calls 0, 1, 2, run 1 calls
    // 1, 2, 0 and run 2 calls 2, 0, 1. With no sides the loop does not run.
    for (std::size_t i = 0; i < sides.size(); ++i)
        sides[(static_cast<std::size_t>(run) + i) % sides.size()]();
}

} // namespace RawWalk
