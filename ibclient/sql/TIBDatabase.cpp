/*
 * Connects a component to a database through the shared client library. On connect, the Params
 * lines become a parameter block, rebuilt only after Params change; the lc_ctype value picks the
 * codec, the attach call runs, and the database's own dialect caps the requested one. Every
 * library result passes through Call, which marks the idle timer and turns a lost connection into
 * a forced close and EIBConnectionLost. Closing tells registered SQL objects and transactions
 * before the detach, and SQL objects again after it; a forced close swallows their failures.
 * Schema questions go to FSchema, which a change of database name flushes.
 */
#include "ibclient/sql/TIBDatabase.h"

#include "ibclient/base/TNumberFormat.h"
#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/StatusVector.h"
#include "ibclient/sql/TIBBase.h"
#include "ibclient/sql/TIBParamNames.h"
#include "ibclient/sql/TIBSchema.h"
#include "ibclient/sql/TIBTransaction.h"

#include <array>
#include <optional>

namespace {

// How a database parameter is encoded; the parameter's code is its position
// (from 1) in the name table.
enum class TDpbKind {
    Refused,   // recognised, not supported
    Byte,      // code, 1, the value's low byte
    Text,      // code, length byte, the text
    Sweep,     // code, 1, 2 (the value is ignored)
    Zero,      // code, 1, 0 (the value is ignored)
    FourBytes, // code, 4, the value least significant byte first
    CharSet,   // text; also names the connection's character set
    Dialect,   // text whose first byte is lowered by 48 ("3" is sent as 3)
};

// One row of the name table: the parameter's name, stored without the isc_dpb_ prefix that
// BuildDPB passes to the lookup, and how its value is encoded.
struct TDpbName {
    const char* name;
    TDpbKind kind;
};

// Order matters: a row's code is its position from 1, so moving, inserting or removing a row
// changes the code sent for every later parameter.
constexpr std::array<TDpbName, 85> kDpbNames = {{
    {"cdd_pathname", TDpbKind::Refused},        {"allocation", TDpbKind::Refused},
    {"journal", TDpbKind::Refused},             {"page_size", TDpbKind::Refused},
    {"num_buffers", TDpbKind::Byte},            {"buffer_length", TDpbKind::Refused},
    {"debug", TDpbKind::Refused},               {"garbage_collect", TDpbKind::Refused},
    {"verify", TDpbKind::Byte},                 {"sweep", TDpbKind::Sweep},
    {"enable_journal", TDpbKind::Refused},      {"disable_journal", TDpbKind::Refused},
    {"dbkey_scope", TDpbKind::Byte},            {"number_of_users", TDpbKind::Refused},
    {"trace", TDpbKind::Refused},               {"no_garbage_collect", TDpbKind::Refused},
    {"damaged", TDpbKind::Byte},                {"license", TDpbKind::Text},
    {"sys_user_name", TDpbKind::Text},          {"encrypt_key", TDpbKind::Text},
    {"activate_shadow", TDpbKind::Zero},        {"sweep_interval", TDpbKind::FourBytes},
    {"delete_shadow", TDpbKind::Zero},          {"force_write", TDpbKind::Byte},
    {"begin_log", TDpbKind::Zero},              {"quit_log", TDpbKind::Zero},
    {"no_reserve", TDpbKind::Byte},             {"user_name", TDpbKind::Text},
    {"password", TDpbKind::Text},               {"password_enc", TDpbKind::Text},
    {"sys_user_name_enc", TDpbKind::Refused},   {"interp", TDpbKind::Refused},
    {"online_dump", TDpbKind::Byte},            {"old_file_size", TDpbKind::Byte},
    {"old_num_files", TDpbKind::Refused},       {"old_file_name", TDpbKind::Text},
    {"old_start_page", TDpbKind::Refused},      {"old_start_seqno", TDpbKind::Refused},
    {"old_start_file", TDpbKind::Refused},      {"drop_walfile", TDpbKind::Refused},
    {"old_dump_id", TDpbKind::Refused},         {"wal_backup_dir", TDpbKind::Refused},
    {"wal_chkptlen", TDpbKind::Refused},        {"wal_numbufs", TDpbKind::Refused},
    {"wal_bufsize", TDpbKind::Refused},         {"wal_grp_cmt_wait", TDpbKind::Refused},
    {"lc_messages", TDpbKind::Text},            {"lc_ctype", TDpbKind::CharSet},
    {"cache_manager", TDpbKind::Refused},       {"shutdown", TDpbKind::Refused},
    {"online", TDpbKind::Refused},              {"shutdown_delay", TDpbKind::Refused},
    {"reserved", TDpbKind::Refused},            {"overwrite", TDpbKind::Byte},
    {"sec_attach", TDpbKind::Refused},          {"disable_wal", TDpbKind::Refused},
    {"connect_timeout", TDpbKind::Refused},     {"dummy_packet_interval", TDpbKind::Refused},
    {"gbak_attach", TDpbKind::Refused},         {"sql_role_name", TDpbKind::Text},
    {"set_page_buffers", TDpbKind::Refused},    {"working_directory", TDpbKind::Refused},
    {"sql_dialect", TDpbKind::Dialect},         {"set_db_readonly", TDpbKind::Refused},
    {"set_db_sql_dialect", TDpbKind::Refused},  {"gfix_attach", TDpbKind::Refused},
    {"gstat_attach", TDpbKind::Refused},        {"gbak_ods_version", TDpbKind::Refused},
    {"gbak_ods_minor_version", TDpbKind::Refused}, {"set_group_commit", TDpbKind::Refused},
    {"gbak_validate", TDpbKind::Refused},       {"client_interbase_var", TDpbKind::Refused},
    {"admin_option", TDpbKind::Refused},        {"flush_interval", TDpbKind::Refused},
    {"instance_name", TDpbKind::Text},          {"old_overwrite", TDpbKind::Refused},
    {"archive_database", TDpbKind::Refused},    {"archive_journals", TDpbKind::Refused},
    {"archive_sweep", TDpbKind::Refused},       {"archive_dumps", TDpbKind::Refused},
    {"archive_recover", TDpbKind::Refused},     {"recover_until", TDpbKind::Refused},
    {"force", TDpbKind::Refused},               {"preallocate", TDpbKind::Refused},
    {"sys_encrypt_password", TDpbKind::Text},
}};

// Maps a character set name to the code page its codec uses.
struct TCodePageOfCharSet {
    const char* name;
    int codePage;
};

// CodePageOfCharacterSet matches these names exactly and case-sensitively; a name not listed gets
// code page 0.
constexpr TCodePageOfCharSet kCharSetCodePages[] = {
    {"NONE", 1252},     {"UTF8", 65001},    {"UNICODE_FSS", 65001}, {"SJIS_0208", 932}, {"WIN1250", 1250},
    {"WIN1251", 1251},  {"WIN1252", 1252},  {"WIN1253", 1253},      {"WIN1254", 1254},  {"ASCII", 20127},
    {"DOS437", 437},    {"DOS850", 850},    {"DOS852", 852},        {"DOS857", 857},    {"DOS860", 860},
    {"DOS861", 861},    {"DOS863", 863},    {"DOS865", 865},        {"EUCJ_0208", 20936},
    {"ISO8859_1", 28591}, {"GB_2312", 52936}, {"KSC_5601", 949},
};

// Converts a parameter's value with TNumberFormat::ParseInteger; text it rejects raises
// EConvertError quoting the value, so a bad number stops the whole block from being built.
qint32 IntegerValue(const QString& value)
{
    const std::optional<std::int64_t> number = TNumberFormat::ParseInteger(value, 32);
    if (!number)
        throw EConvertError(QStringLiteral("''%1'' is not a valid integer value").arg(value));
    return static_cast<qint32>(*number);
}

// A text item: the length byte counts the value's bytes, so a longer value
// cannot be sent without cutting it.
void AppendText(QByteArray& dpb, char code, const QString& name, const QByteArray& value)
{
    if (value.size() > 255)
        RaiseClientError(ceParameterValueTooLong, {name, static_cast<int>(value.size())});
    dpb.append(code);
    // The value is at most 255 bytes here, so the cast keeps the count exact; e.g. a 10-byte
    // password is sent as code, 10, then its 10 bytes.
    dpb.append(static_cast<char>(value.size()));
    dpb.append(value);
}

} // namespace

TIBDatabase::TIBDatabase(TComponent* AOwner)
    : TCustomConnection(AOwner),
      FGDSLibrary(SharedClientLibrary()),
      FIdleTimer([this] { IdleTimeout(); }),
      FTransactionLinks(this, FTransactions, FDefaultTransaction, &TIBTransaction::FindDatabase,
                        &TIBTransaction::RemoveDatabase)
{
    // FIBLoaded is set only once the library check has returned; the destructor skips all closing
    // work while it is false.
    FGDSLibrary->CheckIBLoaded();
    FIBLoaded = true;
    SetLoginPrompt(true);
    // Params cannot change while connected (CheckInactive raises ceDatabaseOpen), and any change
    // marks the parameter block to be built again on the next connect.
    FDBParams.SetOnChanging([this] { CheckInactive(); });
    FDBParams.SetOnChange([this] { FDBParamsChanged = true; });
    // The codec starts from the current FCharacterSetCodePage; SetCharacterSet replaces it when a
    // connect names a set with another code page.
    FCodec = std::make_unique<TCodePage>(FCharacterSetCodePage);
    // The internal transaction names this database as its default; FindDefaultTransaction skips it
    // so it is never offered as the default.
    FInternalTransaction = new TIBTransaction(this);
    FInternalTransaction->SetDefaultDatabase(this);
    FSchema = CreateSchema(this);
}

TIBDatabase::~TIBDatabase()
{
    // An open connection is closed, falling back to a forced close if Close throws; every failure
    // is swallowed because this runs in a destructor.
    Destroying();
    if (!FIBLoaded)
        return;
    FIdleTimer.SetInterval(0);
    if (Connected()) {
        try {
            Close();
        } catch (...) {
            try {
                ForceClose();
            } catch (...) {
            }
        }
    }
    // First every registered SQL object is told the database is being freed, each failure ignored;
    // only in a second pass is each one's database cleared.
    FSQLObjects.ForEach([](TIBBase* link, int) {
        try {
            link->DoDatabaseFree();
        } catch (...) {
        }
    });
    FSQLObjects.ForEach([](TIBBase* link, int) { link->SetDatabase(nullptr); });
    // The schema's statements are the connection's own; they go before the lists.
    FSchema.reset();
    RemoveTransactions();
    delete FInternalTransaction;
    FInternalTransaction = nullptr;
}

void TIBDatabase::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomConnection::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove)
        return;
    // When the default transaction component is being removed, it is taken out of the list and the
    // pointer cleared so nothing uses it afterwards.
    if (AComponent == FDefaultTransaction) {
        RemoveTransaction(FTransactions.Find(FDefaultTransaction));
        FDefaultTransaction = nullptr;
    }
}

void TIBDatabase::SetDatabaseName(const QString& Value)
{
    // An equal name does nothing; a new one requires a closed connection and flushes the schema
    // nodes, which described the old database.
    if (Value == FDBName)
        return;
    CheckInactive();
    FDBName = Value;
    FlushSchema();
}

void TIBDatabase::SetSQLDialect(int Value)
{
    // The dialect must be at least 1, and while connected may not exceed the database's; e.g. a
    // dialect 1 database refuses 3. While closed any value from 1 is kept, and DoConnect lowers it
    // if needed.
    if (Value < 1 || (Connected() && Value > FDBSQLDialect))
        RaiseClientError(ceSQLDialectInvalid);
    FSQLDialect = Value;
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* Value)
{
    if (FDefaultTransaction && FDefaultTransaction != Value) {
        const int slot = FTransactions.Find(FDefaultTransaction);
        // The old default leaves the list only when it does not name this database as its own
        // default, so a transaction that still belongs here stays registered.
        if (slot >= 0 && FDefaultTransaction->DefaultDatabase() != this)
            RemoveTransaction(slot);
        RemoveFreeNotification(FDefaultTransaction);
    }
    // The new default is linked both ways and watched with FreeNotification, so Notification can
    // clear it when it is removed.
    if (Value && Value != FDefaultTransaction) {
        Value->AddDatabase(this);
        AddTransaction(Value);
        FreeNotification(Value);
    }
    FDefaultTransaction = Value;
}

void TIBDatabase::CheckActive()
{
    if (!Connected())
        RaiseClientError(ceDatabaseClosed);
}

void TIBDatabase::CheckInactive()
{
    if (Connected())
        RaiseClientError(ceDatabaseOpen);
}

void TIBDatabase::CheckDatabaseName()
{
    if (FDBName.isEmpty())
        RaiseClientError(ceDatabaseNameMissing);
}

int TIBDatabase::CodePageOfCharacterSet(const QString& CharacterSet)
{
    // E.g. "WIN1251" gives 1251, while "win1251" or an unknown name gives 0.
    for (const TCodePageOfCharSet& entry : kCharSetCodePages)
        if (CharacterSet == QLatin1String(entry.name))
            return entry.codePage;
    return 0;
}

void TIBDatabase::SetCharacterSet(const QString& Name)
{
    FCharacterSet = Name;
    FCharacterSetCodePage = CodePageOfCharacterSet(Name);
    // The codec is made again only when the code page actually changes.
    if (FCodec->CodePage() != FCharacterSetCodePage)
        FCodec = std::make_unique<TCodePage>(FCharacterSetCodePage);
}

// Each line is "name=value"; a line without '=' or with a blank name is skipped. The name is
// looked up in kDpbNames (an unknown one raises ceDpbConstantUnknown) and one item is appended by
// its kind. E.g. "num_buffers=300" gives code, 1, then 300 & 0xFF = 44.
QByteArray TIBDatabase::BuildDPB(const QStringList& Lines, QString* CharacterSet)
{
    // The block opens with the version byte; every item follows it.
    QByteArray dpb(1, static_cast<char>(isc_dpb_version1));
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the first '=' splits, so later ones belong to the value: "password=a=b" sends
        // "a=b".
        const QString written = eq < 0 ? QString() : line.left(eq);
        if (written.trimmed().isEmpty())
            continue;
        const QString value = line.mid(eq + 1);
        const auto [entry, code] = TIBParamNames::Find(kDpbNames, written, QLatin1String("isc_dpb_"), ceDpbConstantUnknown);
        const QString itemName = QLatin1String(entry->name);
        switch (entry->kind) {
        case TDpbKind::Refused:
            // A recognised name of this kind is rejected with ceDpbConstantUnsupported instead of
            // being sent.
            RaiseClientError(ceDpbConstantUnsupported, {itemName});
        case TDpbKind::Byte:
            dpb.append(code).append('\1').append(static_cast<char>(IntegerValue(value) & 0xFF));
            break;
        case TDpbKind::Sweep:
            dpb.append(code).append('\1').append('\2');
            break;
        case TDpbKind::Zero:
            dpb.append(code).append('\1').append('\0');
            break;
        case TDpbKind::FourBytes: {
            // Negative values keep their two's complement bits; e.g. sweep_interval=20000 (0x4E20)
            // gives code, 4, 0x20, 0x4E, 0, 0.
            const auto n = static_cast<quint32>(IntegerValue(value));
            dpb.append(code).append('\4');
            for (int shift = 0; shift < 32; shift += 8)
                dpb.append(static_cast<char>((n >> shift) & 0xFF));
            break;
        }
        case TDpbKind::Text:
            // Text is encoded in the system code page; the connection's character set is only set
            // after the block is built.
            AppendText(dpb, code, itemName, TCodePage::EncodeSystem(value));
            break;
        case TDpbKind::CharSet:
            AppendText(dpb, code, itemName, TCodePage::EncodeSystem(value));
            // Each lc_ctype line overwrites CharacterSet, so the last one wins.
            if (CharacterSet)
                *CharacterSet = value;
            break;
        case TDpbKind::Dialect: {
            QByteArray bytes = TCodePage::EncodeSystem(value);
            // There is no first byte to lower; sending the bare item would be malformed.
            if (bytes.isEmpty())
                RaiseClientError(ceParameterValueMissing, {itemName});
            bytes[0] = static_cast<char>(bytes[0] - 48);
            AppendText(dpb, code, itemName, bytes);
            break;
        }
        }
    }
    return dpb;
}

void TIBDatabase::DoConnect()
{
    CheckInactive();
    CheckDatabaseName();
    // Unless Params changed, the block from the last build is sent again; without an lc_ctype line
    // the character set becomes NONE.
    if (FDBParamsChanged) {
        // Cleared before the build; a build that fails sets it again, so that
        // the next connect builds (and fails) again instead of sending a
        // block that no longer matches Params.
        FDBParamsChanged = false;
        QString characterSet = QStringLiteral("NONE");
        try {
            FDPB = BuildDPB(FDBParams.Lines(), &characterSet);
        } catch (...) {
            FDBParamsChanged = true;
            throw;
        }
        SetCharacterSet(characterSet);
    }
    const QByteArray name = TCodePage::EncodeSystem(FDBName);
    const ISC_STATUS result =
        FGDSLibrary->isc_attach_database(ThreadStatusVector(),
                                         static_cast<short>(name.size()), // name length
                                         name.constData(),                // zero-terminated
                                         &FHandle,
                                         static_cast<short>(FDPB.size()),
                                         FDPB.constData());
    // A failed attach clears the handle so no half-set handle is kept, then raises from the status
    // vector.
    if (Call(result, false) > 0) {
        FHandle = 0;
        RaiseStatusVectorError(*FGDSLibrary);
    }
    ReadDialect();
    // The requested dialect is capped at the database's: asking for 3 on a dialect 1 database
    // leaves 1 and fires the downgrade warning, if one is set.
    if (FDBSQLDialect < FSQLDialect) {
        FSQLDialect = FDBSQLDialect;
        if (FOnDialectDowngradeWarning)
            FOnDialectDowngradeWarning(this);
    }
}

void TIBDatabase::ReadDialect()
{
    const char items[] = {isc_info_db_sql_dialect};
    std::array<char, 512> reply{};
    const ISC_STATUS result = FGDSLibrary->isc_database_info(ThreadStatusVector(), &FHandle, 1, items,
                                                             static_cast<short>(reply.size()), reply.data());
    // Call raises on failure, so the reply is only read after a successful call.
    Call(result, true);
    // Reply: item, 2-byte length, value. Anything else means dialect 1.
    int dialect = 1;
    if (static_cast<unsigned char>(reply[0]) == isc_info_db_sql_dialect) {
        const int length = static_cast<int>(FGDSLibrary->isc_vax_integer(&reply[1], 2));
        // The length must be 1 to 4 and fit the buffer; e.g. a reply of item, 1, 0, 3 has length 1
        // and gives dialect 3.
        if (length > 0 && length <= 4 && 3 + length <= static_cast<int>(reply.size()))
            dialect = static_cast<int>(FGDSLibrary->isc_vax_integer(&reply[3], static_cast<short>(length)));
    }
    FDBSQLDialect = dialect;
}

void TIBDatabase::DoDisconnect()
{
    // If an orderly close throws, the connection is forced closed so it is not left half-open, and
    // the error is rethrown; the dialect returns to 1 only after a close that succeeded.
    try {
        CloseAttachment(false);
    } catch (...) {
        ForceClose();
        throw;
    }
    FDBSQLDialect = 1;
}

// Order: SQL objects, then transactions, are told before the detach, and SQL objects again after
// it. Without Force the first failing notification or detach stops the close while still attached;
// with Force every failure is ignored.
void TIBDatabase::CloseAttachment(bool Force)
{
    CheckActive();
    isc_db_handle saved = 0;
    if (Force) {
        // Dependants see a detached connection while they are told.
        saved = FHandle;
        FHandle = 0;
    }
    auto tell = [Force](auto&& notify) {
        try {
            notify();
        } catch (...) {
            if (!Force)
                throw;
        }
    };
    FSQLObjects.ForEach([&](TIBBase* link, int) { tell([link] { link->DoBeforeDatabaseDisconnect(); }); });
    FTransactions.ForEach(
        [&](TIBTransaction* transaction, int) { tell([transaction] { transaction->DatabaseDisconnecting(); }); });
    if (Force)
        FHandle = saved;
    // A shared handle is never detached here; its statement cells are only marked abandoned.
    if (FHandleIsShared) {
        FStatementCells.Abandoned();
    } else {
        const ISC_STATUS result = FGDSLibrary->isc_detach_database(ThreadStatusVector(), &FHandle);
        if (Call(result, false) > 0) {
            if (!Force)
                RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
            // Forced past a failed detach: the attachment may live on in the library.
            FStatementCells.Abandoned();
        } else {
            FStatementCells.Detached();
        }
    }
    // Every path that gets here leaves the connection detached and unshared.
    FHandle = 0;
    FHandleIsShared = false;
    FSQLObjects.ForEach([&](TIBBase* link, int) { tell([link] { link->DoAfterDatabaseDisconnect(); }); });
}

void TIBDatabase::ForceClose()
{
    // Does nothing when not connected; otherwise it raises the before and after disconnect events
    // around the forced close.
    if (!Connected())
        return;
    DoBeforeDisconnect();
    SendConnectEvent(false);
    CloseAttachment(true);
    DoAfterDisconnect();
}

void TIBDatabase::IdleTimeout()
{
    if (!Connected())
        return;
    // The handler runs after the connection is already closed.
    ForceClose();
    if (FOnIdleTimer)
        FOnIdleTimer(this);
}

ISC_STATUS TIBDatabase::Call(ISC_STATUS ErrCode, bool RaiseError)
{
    // Every library result goes through here, so each one counts as use for the idle timer;
    // without raising, ErrCode comes back unchanged for the caller to judge.
    FIdleTimer.MarkUsed();
    // A lost connection is only detected on calls that raise, and only while connected.
    if (RaiseError && ErrCode > 0 && Connected() && StatusVectorShowsLostConnection()) {
        // The message must be composed before the forced close overwrites the status vector.
        const ISC_STATUS* vector = ThreadStatusVector();
        const int errorCode = static_cast<int>(vector[1]);
        const int sqlCode = static_cast<int>(FGDSLibrary->isc_sqlcode(vector));
        const QString text = InterpretStatusVector(*FGDSLibrary, vector, MessageCodePage());
        ForceClose();
        throw EIBConnectionLost(sqlCode, errorCode, text);
    }
    if (RaiseError && ErrCode > 0)
        RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
    return ErrCode;
}

int TIBDatabase::AddTransaction(TIBTransaction* TR)
{
    // A transaction already listed gives -1; otherwise the index it was added at.
    if (FTransactions.Find(TR) >= 0)
        return -1;
    return FTransactions.Add(TR);
}

void TIBDatabase::RemoveTransaction(int Idx)
{
    FTransactionLinks.Remove(Idx);
}

void TIBDatabase::RemoveTransactions()
{
    FTransactionLinks.RemoveAll();
}

TIBTransaction* TIBDatabase::FindDefaultTransaction() const
{
    return FTransactionLinks.FindDefault([this](TIBTransaction* transaction) {
        return transaction != FInternalTransaction && transaction->DefaultDatabase() == this;
    });
}

int TIBDatabase::RegisterSQLObject(TIBBase* Obj)
{
    // An object owned by a dataset also registers that dataset as a client; UnregisterSQLObject
    // undoes both.
    if (TDataSet* dataSet = AsDataSet(Obj->Owner()))
        RegisterClient(dataSet);
    return FSQLObjects.Add(Obj);
}

void TIBDatabase::UnregisterSQLObject(int Idx)
{
    TIBBase* link = FSQLObjects.Remove(Idx);
    // An index that holds no object gives null and changes nothing.
    if (!link)
        return;
    link->FDatabase = nullptr;
    link->FIndexInDatabase = -1;
    if (TDataSet* dataSet = AsDataSet(link->Owner()))
        UnRegisterClient(dataSet);
}

bool TIBDatabase::Has_DEFAULT_VALUE(const QString& Relation, const QString& Field)
{
    // This and the next two answers come from FSchema; FlushSchema drops its nodes, as after a
    // change of database name.
    return FSchema->Has_DEFAULT_VALUE(Relation, Field);
}

bool TIBDatabase::Has_COMPUTED_BLR(const QString& Relation, const QString& Field)
{
    return FSchema->Has_COMPUTED_BLR(Relation, Field);
}

bool TIBDatabase::In_Key(const QString& Relation, const QString& Field)
{
    return FSchema->In_Key(Relation, Field);
}

void TIBDatabase::FlushSchema()
{
    // Does nothing when FSchema is null, as after the destructor has reset it.
    if (FSchema)
        FSchema->FreeNodes();
}
