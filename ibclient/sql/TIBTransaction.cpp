/*
 * Runs one transaction across all of its databases. StartTransaction builds the parameter block
 * from the Params lines, rebuilding it only after they change, and Params cannot change while a
 * transaction is active. It then starts one transaction with an entry per database. Ends are
 * either retaining calls that keep the handle, or a hard commit or rollback through EndHard, which
 * calls each registered SQL object before and after the end. Every client result passes through
 * Call, which marks the databases and the idle timer as used and hands a lost connection to the
 * default database.
 */
#include "ibclient/sql/TIBTransaction.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/StatusVector.h"
#include "ibclient/binding/TCodePage.h"
#include "ibclient/dataset/TDataSet.h"
#include "ibclient/sql/TIBBase.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBParamNames.h"

#include <array>
#include <vector>

namespace {

// The transaction parameter names; a name's code is its position (from 1).
enum class TTpbKind { Code, LockTable, Refused };

// A parameter name and how BuildTPB treats it: emitted as its code alone, emitted with a table
// name taken from the text after "=", or rejected.
struct TTpbName {
    const char* name;
    TTpbKind kind;
};

constexpr std::array<TTpbName, 21> kTpbNames = {{
    {"consistency", TTpbKind::Code},   {"concurrency", TTpbKind::Code},      {"shared", TTpbKind::Code},
    {"protected", TTpbKind::Code},     {"exclusive", TTpbKind::Code},        {"wait", TTpbKind::Code},
    {"nowait", TTpbKind::Code},        {"read", TTpbKind::Code},             {"write", TTpbKind::Code},
    {"lock_read", TTpbKind::LockTable}, {"lock_write", TTpbKind::LockTable}, {"verb_time", TTpbKind::Refused},
    {"commit_time", TTpbKind::Refused}, {"ignore_limbo", TTpbKind::Code},    {"read_committed", TTpbKind::Code},
    {"autocommit", TTpbKind::Refused}, {"rec_version", TTpbKind::Code},      {"no_rec_version", TTpbKind::Code},
    {"restart_requests", TTpbKind::Code}, {"no_auto_undo", TTpbKind::Code},  {"no_savepoint", TTpbKind::Code},
}};

// Any character at or below the space counts as blank, control characters included, so an empty
// line is blank as well.
bool IsBlank(const QString& line)
{
    for (QChar c : line)
        if (c.unicode() > 32)
            return false;
    return true;
}

} // namespace

// FDatabaseLinks gets the database's FindTransaction and RemoveTransaction, so removing a database
// here also removes this transaction from that database.
TIBTransaction::TIBTransaction(TComponent* AOwner)
    : TComponent(AOwner),
      FGDSLibrary(SharedClientLibrary()),
      FIdleTimer([this] { IdleTimeout(); }),
      FDatabaseLinks(this, FDatabases, FDefaultDatabase, &TIBDatabase::FindTransaction, &TIBDatabase::RemoveTransaction)
{
    FGDSLibrary->CheckIBLoaded();
    FIBLoaded = true;
    // Editing Params during a transaction raises; an accepted edit only marks the block for a
    // rebuild at the next start.
    FTRParams.SetOnChanging([this] { CheckNotInTransaction(); });
    FTRParams.SetOnChange([this] { FTRParamsChanged = true; });
}

TIBTransaction::~TIBTransaction()
{
    // The cleanup below runs only when the constructor's library check has passed.
    Destroying();
    if (!FIBLoaded)
        return;
    FIdleTimer.SetInterval(0);
    if (InTransaction()) {
        try {
            // A live transaction ends forced: a commit when the default action is either commit
            // kind, otherwise a rollback. Errors are swallowed so destruction completes.
            EndHard(FDefaultAction == TACommit || FDefaultAction == TACommitRetaining ? TACommit : TARollback, true);
        } catch (...) {
        }
    }
    // Two passes: every object receives DoTransactionFree before any object is detached.
    FSQLObjects.ForEach([](TIBBase* link, int) {
        try {
            link->DoTransactionFree();
        } catch (...) {
        }
    });
    FSQLObjects.ForEach([](TIBBase* link, int) { link->SetTransaction(nullptr); });
    RemoveDatabases();
}

void TIBTransaction::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // When the default database is destroyed, it is dropped from the list and the default is
    // cleared.
    if (Operation == TOperation::opRemove && AComponent == FDefaultDatabase) {
        RemoveDatabase(FDatabases.Find(FDefaultDatabase));
        FDefaultDatabase = nullptr;
    }
}

void TIBTransaction::SetActive(bool Value)
{
    // Deactivating always rolls back, whatever DefaultAction says.
    if (Value && !InTransaction())
        StartTransaction();
    else if (!Value && InTransaction())
        Rollback();
}

void TIBTransaction::SetDefaultAction(TIBTransactionAction Value)
{
    // Rollback-retaining needs a client library of version 6.0 or later.
    if (Value == TARollbackRetaining && FGDSLibrary->GetIBClientVersion() < 6.0)
        RaiseClientError(ceInterBase6Function, {QStringLiteral("isc_rollback_retaining")});
    FDefaultAction = Value;
}

void TIBTransaction::CheckInTransaction()
{
    if (!InTransaction())
        RaiseClientError(ceNotInTransaction);
}

void TIBTransaction::CheckNotInTransaction()
{
    if (InTransaction())
        RaiseClientError(ceInTransaction);
}

void TIBTransaction::CheckDatabasesInList()
{
    if (DatabaseCount() == 0)
        RaiseClientError(ceNoDatabasesInTransaction);
}

QByteArray TIBTransaction::BuildTPB(const QStringList& Lines)
{
    QByteArray tpb;
    // No lines gives an empty block, without even the version byte.
    if (Lines.isEmpty())
        return tpb;
    tpb.append(static_cast<char>(isc_tpb_version3));
    for (const QString& line : Lines) {
        if (IsBlank(line))
            continue;
        // The line splits at the first "="; without one the value is empty. Plain names ignore any
        // value.
        const qsizetype eq = line.indexOf(u'=');
        const QString written = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        const auto [entry, code] = TIBParamNames::Find(kTpbNames, written, QLatin1String("isc_tpb_"), ceTpbConstantUnknown);
        // For example, "lock_write=EMP" gives code 11, a length byte of 3 and then the three
        // encoded bytes. "nowait" gives the single byte 7.
        switch (entry->kind) {
        case TTpbKind::Refused:
            RaiseClientError(ceTpbConstantUnsupported, {QLatin1String(entry->name)});
        case TTpbKind::Code:
            tpb.append(code);
            break;
        case TTpbKind::LockTable: {
            const QByteArray table = TCodePage::EncodeSystem(value);
            // One length byte counts the table name; a longer one cannot be sent whole.
            if (table.size() > 255)
                RaiseClientError(ceParameterValueTooLong, {QLatin1String(entry->name), static_cast<int>(table.size())});
            tpb.append(code).append(static_cast<char>(table.size())).append(table);
            break;
        }
        }
    }
    return tpb;
}

void TIBTransaction::StartTransaction()
{
    CheckNotInTransaction();
    CheckDatabasesInList();
    // Every listed database must be connected, and each one gets an entry that points at the same
    // shared block.
    FDatabases.ForEach([](TIBDatabase* database, int) {
        if (!database->Connected())
            RaiseClientError(ceDatabaseClosed);
    });
    if (FTRParamsChanged) {
        // A build that fails leaves the flag set, so the next start builds
        // again instead of sending a block that no longer matches Params.
        FTRParamsChanged = false;
        try {
            FTPB = BuildTPB(FTRParams.Lines());
        } catch (...) {
            FTRParamsChanged = true;
            throw;
        }
    }
    std::vector<TIBTEB> teb;
    FDatabases.ForEach([&](TIBDatabase* database, int) {
        teb.push_back({database->HandleAddress(), static_cast<ISC_LONG>(FTPB.size()),
                       reinterpret_cast<const ISC_UCHAR*>(FTPB.constData())});
    });
    const ISC_STATUS result = FGDSLibrary->isc_start_multiple(ThreadStatusVector(), &FHandle,
                                                              static_cast<short>(teb.size()), teb.data());
    if (Call(result, false) > 0) {
        // A failed start leaves no handle, so InTransaction stays false.
        FHandle = 0;
        // Judged again with raising: a server that is gone ends the
        // connection here too, so that one reopen is enough.
        Call(result, true);
        RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
    }
}

void TIBTransaction::AutoStartTransaction()
{
    // Runs only when auto-start is allowed or at design time. FAutoStarted makes the transaction
    // eligible for CheckAutoStop.
    if (!FAllowAutoStart && !IsDesigning())
        return;
    StartTransaction();
    FAutoStarted = true;
}

void TIBTransaction::FinishTransaction(TIBTransactionAction Action, bool Force)
{
    CheckInTransaction();
    // The retaining variants keep the handle and skip the before-end and after-end calls. A hard
    // end clears the auto-started mark.
    if (Action == TACommitRetaining || Action == TARollbackRetaining) {
        const ISC_STATUS result = Action == TACommitRetaining
                                      ? FGDSLibrary->isc_commit_retaining(ThreadStatusVector(), &FHandle)
                                      : FGDSLibrary->isc_rollback_retaining(ThreadStatusVector(), &FHandle);
        Call(result, true);
    } else {
        EndHard(Action, Force);
    }
    if (!InTransaction())
        FAutoStarted = false;
}

void TIBTransaction::EndHard(TIBTransactionAction Action, bool Force)
{
    // Auto-stop is switched off while objects react to the coming end, so a CheckAutoStop
    // triggered from inside them returns at once. The saved mode is restored even if one of them
    // throws.
    const TAutoStopAction saved = FAutoStopAction;
    FAutoStopAction = saNone;
    try {
        FSQLObjects.ForEach([](TIBBase* link, int) { link->DoBeforeTransactionEnd(); });
    } catch (...) {
        FAutoStopAction = saved;
        throw;
    }
    FAutoStopAction = saved;

    // Checked again because the objects' reactions may already have ended the transaction.
    if (InTransaction()) {
        ISC_STATUS* status = ThreadStatusVector();
        const ISC_STATUS result = Action == TACommit ? FGDSLibrary->isc_commit_transaction(status, &FHandle)
                                                     : FGDSLibrary->isc_rollback_transaction(status, &FHandle);
        // A forced end falls back to a rollback when the commit fails, and drops the handle either
        // way. An unforced failure raises with the handle kept and without running the after-end
        // calls.
        if (Force) {
            if (Call(result, false) > 0)
                FGDSLibrary->isc_rollback_transaction(ThreadStatusVector(), &FHandle);
            FHandle = 0;
        } else {
            Call(result, true);
        }
    }
    // The cached transaction ID belongs to the ended transaction and is cleared.
    FSQLObjects.ForEach([](TIBBase* link, int) { link->DoAfterTransactionEnd(); });
    FTransactionID = 0;
}

void TIBTransaction::DatabaseDisconnecting()
{
    // A disconnect forces the end, so it cannot be blocked by a failing commit.
    if (InTransaction())
        FinishTransaction(FDefaultAction == TACommit || FDefaultAction == TACommitRetaining ? TACommit : TARollback,
                          true);
}

void TIBTransaction::CheckAutoStop()
{
    // Only an active, auto-started transaction with an auto-stop mode set is stopped. It is left
    // alone while any registered object's owner is an active dataset.
    if (FAutoStopAction == saNone || !InTransaction() || !FAutoStarted)
        return;
    bool anOpenRecordSet = false;
    FSQLObjects.ForEach([&](TIBBase* link, int) {
        if (TDataSet* dataSet = TCustomConnection::AsDataSet(link->Owner()))
            anOpenRecordSet = anOpenRecordSet || dataSet->Active();
    });
    if (anOpenRecordSet)
        return;
    switch (FAutoStopAction) {
    case saRollback: Rollback(); break;
    case saCommit: Commit(); break;
    case saRollbackRetaining: RollbackRetaining(); break;
    case saCommitRetaining: CommitRetaining(); break;
    case saNone: break;
    }
}

ISC_STATUS TIBTransaction::Call(ISC_STATUS ErrCode, bool RaiseError)
{
    // Every call counts as use of each database and resets the idle timer.
    FDatabases.ForEach([](TIBDatabase* database, int) { database->MarkUsed(); });
    FIdleTimer.MarkUsed();
    // A lost connection ends at the connection, which force-closes itself;
    // otherwise it would stay attached to a dead server for good.
    if (ErrCode > 0 && StatusVectorShowsLostConnection()) {
        if (TIBDatabase* database = FindDefaultDatabase())
            return database->Call(ErrCode, RaiseError);
    }
    // Without a lost connection, the status is raised only when asked for and is otherwise
    // returned unchanged.
    if (RaiseError && ErrCode > 0)
        RaiseStatusVectorError(*FGDSLibrary, MessageCodePage());
    return ErrCode;
}

const TCodePage* TIBTransaction::MessageCodePage() const
{
    TIBDatabase* database = FindDefaultDatabase();
    return database ? database->MessageCodePage() : nullptr;
}

int TIBTransaction::TransactionID()
{
    // The ID is asked from the server once per transaction and then cached.
    CheckInTransaction();
    if (FTransactionID != 0)
        return FTransactionID;
    const char items[] = {isc_info_tra_id};
    std::array<char, 32> reply{};
    Call(FGDSLibrary->isc_transaction_info(ThreadStatusVector(), &FHandle, 1, items,
                                           static_cast<short>(reply.size()), reply.data()),
         true);
    // The reply is the item byte, a two-byte length, then the value. For a length of 4, the ID is
    // read from bytes 3 to 6. Lengths outside 1 to 8 or beyond the buffer leave the ID at 0, and a
    // 0 is asked for again on the next call.
    if (static_cast<unsigned char>(reply[0]) == isc_info_tra_id) {
        const int length = static_cast<int>(FGDSLibrary->isc_vax_integer(&reply[1], 2));
        if (length > 0 && length <= 8 && 3 + length <= static_cast<int>(reply.size()))
            FTransactionID = static_cast<int>(FGDSLibrary->isc_vax_integer(&reply[3], static_cast<short>(length)));
    }
    return FTransactionID;
}

void TIBTransaction::SetDefaultDatabase(TIBDatabase* Value)
{
    if (Value == FDefaultDatabase)
        return;
    // The old default is unlinked on both sides, and its removal notice is cancelled.
    if (FDefaultDatabase) {
        TIBDatabase* old = FDefaultDatabase;
        RemoveFreeNotification(old);
        old->RemoveTransaction(old->FindTransaction(this));
        RemoveDatabase(FDatabases.Find(old));
    }
    FDefaultDatabase = Value;
    if (Value) {
        Value->AddTransaction(this);
        AddDatabase(Value);
        FreeNotification(Value);
        // Registered objects that have no database yet take the new default; objects that already
        // have one keep it.
        FSQLObjects.ForEach([Value](TIBBase* link, int) {
            if (!link->Database())
                link->SetDatabase(Value);
        });
    }
}

int TIBTransaction::AddDatabase(TIBDatabase* DB)
{
    // A database already listed keeps its slot instead of being added twice.
    const int slot = FDatabases.Find(DB);
    return slot >= 0 ? slot : FDatabases.Add(DB);
}

void TIBTransaction::RemoveDatabase(int Idx)
{
    FDatabaseLinks.Remove(Idx);
}

void TIBTransaction::RemoveDatabases()
{
    FDatabaseLinks.RemoveAll();
}

TIBDatabase* TIBTransaction::FindDefaultDatabase() const
{
    return FDatabaseLinks.FindDefault([this](TIBDatabase* database) { return database->DefaultTransaction() == this; });
}

void TIBTransaction::UnregisterSQLObject(int Idx)
{
    TIBBase* link = FSQLObjects.Remove(Idx);
    if (!link)
        return;
    // The object's back-references are cleared so it no longer points at this transaction.
    link->FTransaction = nullptr;
    link->FIndexInTransaction = -1;
}

void TIBTransaction::IdleTimeout()
{
    if (!InTransaction())
        return;
    // The transaction ends with the default action, forced. A retaining default keeps the
    // transaction active, so the timer can fire again. The event is raised after the end.
    FinishTransaction(FDefaultAction, true);
    if (FOnIdleTimer)
        FOnIdleTimer(this);
}
