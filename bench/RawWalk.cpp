#include "bench/RawWalk.h"

#include "app/ImageStatements.h"
#include "bench/BenchCommon.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PatientDataSet.h"

#include <QTemporaryDir>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace RawWalk {

QByteArray SelectText()
{
    return ImageStatements::kSelect.join(QStringLiteral("\r\n")).toLatin1();
}

// The modify text as the layer sends it: its lines, each with CR LF, the
// five named parameters as "?" markers.
QByteArray ModifyTextWithMarkers()
{
    QString text;
    for (const QString& line : ImageStatements::kModify)
        text += line + QStringLiteral("\r\n");
    for (const char* name : {":EXTFILE", ":OLD_AUTOID", ":OLD_CODICE_CLIENTE", ":OLD_NUMERO_CARTELLA", ":OLD_EXTFILE"})
        text.replace(QLatin1String(name), QStringLiteral("?"));
    return text.toLatin1();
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
    if (length > param.sqllen)
        throw std::runtime_error("path longer than its parameter");
    const auto shortLength = static_cast<short>(length);
    std::memcpy(param.sqldata, &shortLength, sizeof shortLength);
    std::memcpy(param.sqldata + 2, bytes, std::size_t(length));
    *param.sqlind = 0;
}

} // namespace

[[gnu::noinline]] int RawRewriteWalk(RawStatement& select, RawStatement& update, RawTransaction& transaction)
{
    const QByteArray search = kSearch.toLatin1();
    const QByteArray replacement = kReplacement.toLatin1();
    RawSQLDA& row = select.Columns();
    RawSQLDA& params = *update.Params();
    XSQLVAR& newPath = params.Var(0);
    QByteArray bytes;
    int changed = 0;
    while (select.Fetch()) {
        if (RawValue::IsNull(row.Var(3)))
            continue;
        int length = 0;
        const char* path = RawValue::VaryingBytes(row.Var(3), &length);
        if (length < search.size() || std::memcmp(path, search.constData(), std::size_t(search.size())) != 0)
            continue;
        bytes.setRawData(path, uint(length));
        QByteArray replaced = bytes;
        replaced.replace(search, replacement);
        SetVarying(newPath, replaced.constData(), int(replaced.size()));
        SetLong(params.Var(1), row.Var(2)); // OLD_AUTOID
        SetLong(params.Var(2), row.Var(0)); // OLD_CODICE_CLIENTE
        SetLong(params.Var(3), row.Var(1)); // OLD_NUMERO_CARTELLA
        SetVarying(params.Var(4), path, length); // OLD_EXTFILE
        update.Execute();
        if (update.RowsUpdated() != 1)
            throw std::runtime_error("the raw update changed no row");
        transaction.CommitRetaining();
        ++changed;
    }
    return changed;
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
        if (QByteArray::fromRawData(bytes, length).startsWith(search))
            ++*remaining;
    }
    select.CloseCursor();
    tr.Commit();
    return digest;
}

TRunCopies RunCopies(const QString& cached, const QString& folder, bool forcedWrites, const QString& prefix)
{
    TRunCopies copies{prefix + Bench::WorkCopy(cached, folder, QStringLiteral("raw.fdb")),
                      prefix + Bench::WorkCopy(cached, folder, QStringLiteral("ours.fdb"))};
    CheckForcedWrites(copies.raw, forcedWrites);
    CheckForcedWrites(copies.ours, forcedWrites);
    ::sync();
    return copies;
}

void CheckSameResult(const TRunCopies& copies)
{
    int rawRemaining = 0, oursRemaining = 0;
    if (PathsDigest(copies.raw, &rawRemaining) != PathsDigest(copies.ours, &oursRemaining) || rawRemaining != 0
        || oursRemaining != 0)
        throw std::runtime_error("the raw loop and ours left different data");
}

int TimedRawWalk(const QString& databaseName, Bench::TSamples& times,
                 const std::function<void(RawStatement& select)>& afterWalk)
{
    RawAttachment db(databaseName);
    RawTransaction tr(db);
    RawStatement select(db, tr, SelectText());
    RawStatement update(db, tr, ModifyTextWithMarkers());
    if (!update.Params() || update.Params()->Count() != 5)
        throw std::runtime_error("the modify statement does not have five parameters");
    select.Open();
    times.Start();
    const int changed = RawRewriteWalk(select, update, tr);
    if (afterWalk)
        afterWalk(select);
    times.Stop();
    select.CloseCursor();
    tr.Commit();
    return changed;
}

void ForEachRun(int rows, bool forcedWrites, bool throughServer, int runs,
                const std::function<void(int run, const TRunCopies& copies)>& body)
{
    const QString cached = Bench::ImmaginiDatabase(rows, forcedWrites);
    std::unique_ptr<LoopbackServer> server;
    if (throughServer)
        server = std::make_unique<LoopbackServer>();
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        const TRunCopies copies = server ? RunCopies(cached, server->DatabaseDir(), forcedWrites, server->Prefix())
                                         : RunCopies(cached, dir.path(), forcedWrites);
        body(run, copies);
        CheckSameResult(copies);
    }
}

void InTurns(int run, const std::function<void()>& first, const std::function<void()>& second)
{
    if (run % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

} // namespace RawWalk
