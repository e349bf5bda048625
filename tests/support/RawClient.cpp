// The raw baseline's binding, handle owners and hand-made conversions.
#include "tests/support/RawClient.h"

#include "app/TDatabaseSetup.h"

#include <dlfcn.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

template <class Fn>
void Bind(void* library, Fn& slot, const char* name)
{
    // Looks name up in the loaded library and stores it in slot, cast to the slot's
    // function-pointer type. A missing symbol throws, so Load never returns a partly bound RawApi.
    void* address = dlsym(library, name);
    if (!address)
        throw std::runtime_error(std::string("libfbclient.so.2 lacks ") + name);
    slot = reinterpret_cast<Fn>(address);
}

RawApi Load()
{
    // The same file the client layer opens; dlopen hands out the one copy.
    void* library = dlopen("libfbclient.so.2", RTLD_NOW);
    // dlerror says why dlopen failed. No dlclose follows in this file, so the bound pointers stay
    // valid for the rest of the process.
    if (!library)
        throw std::runtime_error(std::string("cannot load libfbclient.so.2: ") + dlerror());
    // Value-initialization starts every slot as null before binding.
    RawApi api{};
    Bind(library, api.attach_database, "isc_attach_database");
    Bind(library, api.detach_database, "isc_detach_database");
    Bind(library, api.database_info, "isc_database_info");
    Bind(library, api.start_multiple, "isc_start_multiple");
    Bind(library, api.commit_transaction, "isc_commit_transaction");
    Bind(library, api.commit_retaining, "isc_commit_retaining");
    Bind(library, api.rollback_transaction, "isc_rollback_transaction");
    Bind(library, api.dsql_alloc_statement2, "isc_dsql_alloc_statement2");
    Bind(library, api.dsql_prepare, "isc_dsql_prepare");
    Bind(library, api.dsql_describe, "isc_dsql_describe");
    Bind(library, api.dsql_describe_bind, "isc_dsql_describe_bind");
    Bind(library, api.dsql_execute, "isc_dsql_execute");
    Bind(library, api.dsql_execute2, "isc_dsql_execute2");
    Bind(library, api.dsql_set_cursor_name, "isc_dsql_set_cursor_name");
    Bind(library, api.dsql_fetch, "isc_dsql_fetch");
    Bind(library, api.dsql_free_statement, "isc_dsql_free_statement");
    Bind(library, api.dsql_sql_info, "isc_dsql_sql_info");
    Bind(library, api.open_blob2, "isc_open_blob2");
    Bind(library, api.get_segment, "isc_get_segment");
    Bind(library, api.close_blob, "isc_close_blob");
    Bind(library, api.vax_integer, "isc_vax_integer");
    Bind(library, api.interpret, "fb_interpret");
    return api;
}

// Code page 1252: 0x80-0x9F are the only bytes that differ from Latin-1. The
// five it leaves undefined keep their own numbers, so no byte is lost.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Starts from the identity map, where byte b maps to code unit b, then overwrites the 32 entries
// 0x80 to 0x9F from kCp1252High. Being constexpr, the table is built at compile time.
constexpr std::array<char16_t, 256> MakeCp1252()
{
    std::array<char16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<char16_t>(i);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        table[0x80 + i] = kCp1252High[i];
    return table;
}
constexpr std::array<char16_t, 256> kCp1252 = MakeCp1252();

} // namespace

const RawApi& RawApi::Get()
{
    // Binding happens once, on first use; function-local static initialization keeps it to one run
    // even with several threads.
    static const RawApi api = Load();
    return api;
}

void RawStatus::Check(ISC_STATUS result, const char* what)
{
    // Zero means success. Otherwise fb_interpret walks FVector, advancing cursor and writing one
    // message line per call until it returns 0. All the lines go into the thrown exception under
    // the name of the failed call.
    if (result == 0)
        return;
    std::string message = what;
    char line[512];
    const ISC_STATUS* cursor = FVector;
    while (RawApi::Get().interpret(line, sizeof line, &cursor) > 0) {
        message += "\n  ";
        message += line;
    }
    throw std::runtime_error(message);
}

QByteArray RawProgramDPB()
{
    // A DPB is a version byte followed by clusters of tag, one length byte and the data. The
    // length is a single char, so the user name and password must each stay under 256 bytes.
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    const QByteArray user = TDatabaseSetup::kUserName;
    const QByteArray password = TDatabaseSetup::kPassword;
    dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    dpb.append(char(isc_dpb_password)).append(char(password.size())).append(password);
    return dpb;
}

QByteArray RawProgramTPB()
{
    // Read committed with record versions and no wait: a lock conflict reports an error at once
    // instead of blocking.
    QByteArray tpb;
    tpb.append(char(isc_tpb_version3));
    tpb.append(char(isc_tpb_read_committed));
    tpb.append(char(isc_tpb_rec_version));
    tpb.append(char(isc_tpb_nowait));
    return tpb;
}

// --- RawAttachment --------------------------------------------------------

RawAttachment::RawAttachment(const QString& databaseName)
{
    // Built once for the process, since the user name and password are constants.
    static const QByteArray dpb = RawProgramDPB();
    const QByteArray name = databaseName.toLocal8Bit();
    // The name and DPB lengths are passed as short. A failed attach throws from the constructor,
    // so no destructor runs and no detach is attempted.
    FStatus.Check(RawApi::Get().attach_database(&FStatus, static_cast<short>(name.size()), name.constData(), &FHandle,
                                                static_cast<short>(dpb.size()), dpb.constData()),
                  "isc_attach_database");
}

RawAttachment::~RawAttachment()
{
    // Detaches only when a handle exists, without throwing. Detached is called on FStatementCells
    // only after the detach succeeds.
    if (FHandle && RawApi::Get().detach_database(&FStatus, &FHandle) == 0)
        FStatementCells.Detached();
}

void RawAttachment::Detach()
{
    // Unlike the destructor, a failed detach throws, and FStatementCells.Detached is then not
    // called.
    FStatus.Check(RawApi::Get().detach_database(&FStatus, &FHandle), "isc_detach_database");
    FStatementCells.Detached();
}

int RawAttachment::QueryDialect()
{
    const char items[] = {isc_info_db_sql_dialect};
    char reply[64];
    FStatus.Check(RawApi::Get().database_info(&FStatus, &FHandle, 1, items, sizeof reply, reply), "isc_database_info");
    // The reply holds the item byte, a 2-byte length read through isc_vax_integer, then the value.
    // For example, item, 1, 0, 3 gives length 1 and dialect 3. A reply that starts with another
    // item is taken as dialect 1.
    if (reply[0] != isc_info_db_sql_dialect)
        return 1;
    const auto length = static_cast<short>(RawApi::Get().vax_integer(reply + 1, 2));
    return static_cast<int>(RawApi::Get().vax_integer(reply + 3, length));
}

bool RawAttachment::ForcedWrites()
{
    const char items[] = {isc_info_forced_writes};
    char reply[64];
    FStatus.Check(RawApi::Get().database_info(&FStatus, &FHandle, 1, items, sizeof reply, reply), "isc_database_info");
    // The layout is the same as in QueryDialect, but a missing item throws because there is no
    // default to fall back on. Any non-zero value means forced writes are on.
    if (reply[0] != isc_info_forced_writes)
        throw std::runtime_error("no forced-writes answer from isc_database_info");
    const auto length = static_cast<short>(RawApi::Get().vax_integer(reply + 1, 2));
    return RawApi::Get().vax_integer(reply + 3, length) != 0;
}

// --- RawTransaction -------------------------------------------------------

RawTransaction::RawTransaction(RawAttachment& database)
{
    // Built once; every RawTransaction starts with the same TPB.
    static const QByteArray tpb = RawProgramTPB();
    // The transaction existence block's one entry: database, TPB length, TPB.
    struct {
        isc_db_handle* database;
        ISC_LONG length;
        const char* tpb;
    } teb{database.Handle(), static_cast<ISC_LONG>(tpb.size()), tpb.constData()};
    // A count of 1 with this one entry starts a transaction on a single database, and FHandle
    // receives the new handle.
    FStatus.Check(RawApi::Get().start_multiple(&FStatus, &FHandle, 1, &teb), "isc_start_multiple");
}

RawTransaction::~RawTransaction()
{
    // A transaction still open at destruction is rolled back, with errors ignored, so uncommitted
    // work is discarded.
    if (FHandle)
        RawApi::Get().rollback_transaction(&FStatus, &FHandle);
}

void RawTransaction::Commit()
{
    FStatus.Check(RawApi::Get().commit_transaction(&FStatus, &FHandle), "isc_commit_transaction");
}

void RawTransaction::Rollback()
{
    FStatus.Check(RawApi::Get().rollback_transaction(&FStatus, &FHandle), "isc_rollback_transaction");
}

void RawTransaction::CommitRetaining()
{
    // Commits but keeps FHandle usable, so later statements run in the same transaction context.
    FStatus.Check(RawApi::Get().commit_retaining(&FStatus, &FHandle), "isc_commit_retaining");
}

// --- RawSQLDA ---------------------------------------------------------------

void RawSQLDA::TFree::operator()(XSQLDA* p) const
{
    // The XSQLDA comes from calloc, so it is released with free rather than delete.
    std::free(p);
}

// XSQLDA_LENGTH(entries) sizes the header plus entries XSQLVAR slots, and calloc zeroes them all.
// sqln tells the engine how many slots it may fill.
RawSQLDA::RawSQLDA(int entries)
    : FArea(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(entries))))
{
    if (!FArea)
        throw std::bad_alloc();
    FArea->version = SQLDA_VERSION1;
    FArea->sqln = static_cast<ISC_SHORT>(entries);
}

RawSQLDA::~RawSQLDA() = default;

void RawSQLDA::AllocateBuffers()
{
    FBuffers.clear();
    // The indicator vector gets its final size before any pointer into it is taken, and nothing
    // here resizes it afterwards, so every sqlind stays valid. A second call replaces every
    // buffer.
    FIndicators.assign(static_cast<std::size_t>(FArea->sqld), 0);
    for (int i = 0; i < FArea->sqld; ++i) {
        XSQLVAR& var = FArea->sqlvar[i];
        std::size_t size = static_cast<std::size_t>(var.sqllen);
        // The low bit of sqltype marks a nullable column, so it is masked off before comparing
        // types. VARCHAR gets 2 extra bytes for its length prefix.
        if ((var.sqltype & ~1) == SQL_VARYING)
            size += 2;
        // A zero-length column still gets one byte of storage. Each sqldata points into a buffer
        // owned by FBuffers.
        FBuffers.push_back(std::make_unique<std::byte[]>(size == 0 ? 1 : size));
        var.sqldata = reinterpret_cast<ISC_SCHAR*>(FBuffers.back().get());
        var.sqlind = &FIndicators[static_cast<std::size_t>(i)];
    }
}

// --- RawStatement -----------------------------------------------------------

RawStatement::RawStatement(RawAttachment& database, RawTransaction& transaction, const QByteArray& sql)
    : FTransaction(transaction.Handle()),
      FStatementCells(database.StatementCells()),
      FHandle(FStatementCells.NewCell()),
      FColumns(std::make_unique<RawSQLDA>(1))
{
    const RawApi& api = RawApi::Get();
    // Allocates on the attachment, prepares in kRawDialect inside the transaction, then describes
    // the output columns into a one-slot area.
    FStatus.Check(api.dsql_alloc_statement2(&FStatus, database.Handle(), FHandle.get()),
                  "isc_dsql_alloc_statement2");
    FStatus.Check(api.dsql_prepare(&FStatus, FTransaction, FHandle.get(), 0, sql.constData(), kRawDialect, nullptr),
                  "isc_dsql_prepare");
    FStatus.Check(api.dsql_describe(&FStatus, FHandle.get(), kRawDialect, FColumns->Get()), "isc_dsql_describe");
    // If NeedsRoom reports that the one-slot area was too small, the area is remade with Count()
    // slots and described again before buffers are given out.
    if (FColumns->NeedsRoom()) {
        FColumns = std::make_unique<RawSQLDA>(FColumns->Count());
        FStatus.Check(api.dsql_describe(&FStatus, FHandle.get(), kRawDialect, FColumns->Get()), "isc_dsql_describe");
    }
    FColumns->AllocateBuffers();

    // Input parameters go through the same describe-and-grow steps. FParams stays null for a
    // statement without parameters, and the execute calls then pass null.
    auto params = std::make_unique<RawSQLDA>(1);
    FStatus.Check(api.dsql_describe_bind(&FStatus, FHandle.get(), kRawDialect, params->Get()),
                  "isc_dsql_describe_bind");
    if (params->Count() > 0) {
        if (params->NeedsRoom()) {
            params = std::make_unique<RawSQLDA>(params->Count());
            FStatus.Check(api.dsql_describe_bind(&FStatus, FHandle.get(), kRawDialect, params->Get()),
                          "isc_dsql_describe_bind");
        }
        params->AllocateBuffers();
        FParams = std::move(params);
    }
}

RawStatement::~RawStatement()
{
    // Drops the statement only when its handle is set, without throwing. FStatementCells is told
    // only after the drop succeeds.
    if (*FHandle && RawApi::Get().dsql_free_statement(&FStatus, FHandle.get(), DSQL_drop) == 0)
        FStatementCells.Dropped(FHandle);
}

void RawStatement::Open()
{
    const RawApi& api = RawApi::Get();
    // Executes with the parameters and no output area, then names the cursor; rows are read
    // afterwards with Fetch.
    FStatus.Check(api.dsql_execute2(&FStatus, FTransaction, FHandle.get(), kRawDialect,
                                    FParams ? FParams->Get() : nullptr, nullptr),
                  "isc_dsql_execute2");
    // A writable array, because the call takes a non-const char pointer.
    char cursor[] = "RAWCURSOR";
    FStatus.Check(api.dsql_set_cursor_name(&FStatus, FHandle.get(), cursor, 0), "isc_dsql_set_cursor_name");
}

bool RawStatement::Fetch()
{
    const ISC_STATUS result = RawApi::Get().dsql_fetch(&FStatus, FHandle.get(), kRawDialect, FColumns->Get());
    // Status 100 means the cursor is exhausted and gives false. Any other non-zero result throws.
    // On success the row is in the column buffers.
    if (result == 100)
        return false;
    FStatus.Check(result, "isc_dsql_fetch");
    return true;
}

void RawStatement::CloseCursor()
{
    // DSQL_close ends the cursor but keeps the prepared statement, so Open can run it again.
    FStatus.Check(RawApi::Get().dsql_free_statement(&FStatus, FHandle.get(), DSQL_close), "isc_dsql_free_statement");
}

void RawStatement::Execute()
{
    FStatus.Check(RawApi::Get().dsql_execute(&FStatus, FTransaction, FHandle.get(), kRawDialect,
                                             FParams ? FParams->Get() : nullptr),
                  "isc_dsql_execute");
}

bool RawStatement::ExecuteReturning()
{
    // Runs a statement that answers a single row, whose values go straight into FColumns. The
    // result is false when the first value's indicator is -1, i.e. NULL.
    FStatus.Check(RawApi::Get().dsql_execute2(&FStatus, FTransaction, FHandle.get(), kRawDialect,
                                              FParams ? FParams->Get() : nullptr, FColumns->Get()),
                  "isc_dsql_execute2");
    if (FColumns->Count() < 1)
        throw std::runtime_error("the statement answers no value");
    return *FColumns->Var(0).sqlind != -1;
}

// Asks isc_dsql_sql_info for the record counts of the last execution and answers the update count,
// or -1 when the answer does not contain it.
int RawStatement::RowsUpdated()
{
    const RawApi& api = RawApi::Get();
    const char items[] = {isc_info_sql_records};
    char reply[64];
    FStatus.Check(api.dsql_sql_info(&FStatus, FHandle.get(), 1, items, sizeof reply, reply), "isc_dsql_sql_info");
    if (reply[0] != isc_info_sql_records)
        return -1;
    // Clusters of item, 2-byte length, value, up to isc_info_end.
    const int total = static_cast<int>(api.vax_integer(reply + 1, 2));
    int at = 3;
    // end is clamped to the reply buffer, so a stated length cannot send the scan past it.
    const int end = std::min<int>(3 + total, sizeof reply);
    // Each cluster needs at least its item and 2 length bytes. Clusters other than the update
    // count are skipped by 3 + length until isc_info_end.
    while (at + 3 <= end && reply[at] != isc_info_end) {
        const int length = static_cast<int>(api.vax_integer(reply + at + 1, 2));
        if (reply[at] == isc_info_req_update_count && at + 3 + length <= end)
            return static_cast<int>(api.vax_integer(reply + at + 3, static_cast<short>(length)));
        at += 3 + length;
    }
    return -1;
}

// Reads a whole blob into memory segment by segment, using its own status vector. On a read error
// the blob is closed before the error is thrown.
QByteArray RawReadBlob(RawAttachment& database, RawTransaction& transaction, const ISC_QUAD& id)
{
    const RawApi& api = RawApi::Get();
    RawStatus status;
    isc_blob_handle blob = 0;
    ISC_QUAD blobId = id;
    status.Check(api.open_blob2(&status, database.Handle(), transaction.Handle(), &blob, &blobId, 0, nullptr),
                 "isc_open_blob2");
    QByteArray content;
    char segment[4096];
    for (;;) {
        unsigned short length = 0;
        const ISC_STATUS result = api.get_segment(&status, &blob, &length, sizeof segment, segment);
        // isc_segment: a part of a longer segment came back, and more follows.
        if (result != 0 && result != isc_segment) {
            // isc_segstr_eof marks the end of the blob; the loop is left and the blob closed
            // normally.
            if (result == isc_segstr_eof)
                break;
            // The blob is closed first so the handle is not left open when Check throws.
            api.close_blob(&status, &blob);
            status.Check(result, "isc_get_segment");
        }
        // length is the number of bytes placed in segment, at most 4096, also for a partial
        // isc_segment answer.
        content.append(segment, length);
    }
    status.Check(api.close_blob(&status, &blob), "isc_close_blob");
    return content;
}

// --- conversions ------------------------------------------------------------

QString RawText::FromInt(std::int32_t value)
{
    // Twelve slots hold the ten digits of the largest magnitude, 2147483648, plus a sign, filled
    // from the right.
    char16_t digits[12];
    int at = 12;
    // Work on the magnitude as unsigned so that the smallest value converts too.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        // Example: -305 gives magnitude 305, and digits 5, 0, 3 are written right to left. The '-'
        // then leaves at at 8, so the result is "-305", of length 4.
        digits[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[--at] = u'-';
    // QChar and char16_t are both one UTF-16 code unit, so the filled tail is viewed directly as
    // QChars.
    return QString(reinterpret_cast<const QChar*>(digits + at), 12 - at);
}

QString RawText::FromCp1252(const char* bytes, int length)
{
    // Every byte maps to exactly one code unit, so the string has length characters. Each is
    // written below, so no initialization is needed.
    QString text(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (int i = 0; i < length; ++i)
        out[i] = kCp1252[static_cast<unsigned char>(bytes[i])];
    return text;
}

bool RawValue::IsNull(const XSQLVAR& var)
{
    // A value counts as NULL only when the column is nullable (the low bit of sqltype) and its
    // indicator is -1.
    return (var.sqltype & 1) && *var.sqlind == -1;
}

std::int32_t RawValue::Long(const XSQLVAR& var)
{
    std::int32_t value;
    // memcpy reads the value without assuming sqldata is aligned for int32_t.
    std::memcpy(&value, var.sqldata, sizeof value);
    return value;
}

const char* RawValue::VaryingBytes(const XSQLVAR& var, int* length)
{
    // VARCHAR data begins with a 2-byte length in native byte order, followed by that many bytes.
    // The returned pointer skips the prefix, which is why AllocateBuffers adds 2.
    short stored;
    std::memcpy(&stored, var.sqldata, sizeof stored);
    *length = stored;
    return var.sqldata + 2;
}
