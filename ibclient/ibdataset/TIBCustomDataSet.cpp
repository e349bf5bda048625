/*
 * Runs a data set over one select and four write statements (delete, insert, modify, refresh), all
 * made at construction and linked together to one database and transaction. Preparing connects,
 * prepares the select and every writer with SQL, and records in FLiveMode which writers work. It
 * then builds field definitions, hiding the row identity and version columns. Opening marks key
 * columns, executes the select, lays out the model row and opens the row cache and the writer
 * FWriter. Edits change slot buffers; Post and Delete hand the row to FWriter, whose outcome
 * decides the error, and TWriterGate is the writer's way back into the data set.
 */
#include "ibclient/ibdataset/TIBCustomDataSet.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TFloatField.h"
#include "ibclient/ibdataset/TIBBCDField.h"
#include "ibclient/ibdataset/TIBStringField.h"
#include "ibclient/sql/TIBBase.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"
#include "ibclient/sql/TSQLVAR_V1.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------- construction

TIBCustomDataSet::TIBCustomDataSet(TComponent* AOwner)
    : TDataSet(AOwner), FQDelete(NewStatement()), FQInsert(NewStatement()), FQRefresh(NewStatement()),
      FQSelect(NewStatement()), FQModify(NewStatement())
{
    // FBase keeps the database and transaction link; each of its events is forwarded, the two Do*
    // handlers closing the data set before the user's handler runs.
    FBase = std::make_unique<TIBBase>(this);
    FBase->SetBeforeDatabaseDisconnect([this](TIBBase*) { DoBeforeDatabaseDisconnect(); });
    FBase->SetAfterDatabaseDisconnect([this](TIBBase*) { if (FAfterDatabaseDisconnect) FAfterDatabaseDisconnect(this); });
    FBase->SetOnDatabaseFree([this](TIBBase*) { if (FDatabaseFree) FDatabaseFree(this); });
    FBase->SetBeforeTransactionEnd([this](TIBBase*) { DoBeforeTransactionEnd(); });
    FBase->SetAfterTransactionEnd([this](TIBBase*) { if (FAfterTransactionEnd) FAfterTransactionEnd(this); });
    FBase->SetOnTransactionFree([this](TIBBase*) { if (FTransactionFree) FTransactionFree(this); });
    // An owner that is itself a database or a transaction becomes the data set's link.
    if (auto* database = dynamic_cast<TIBDatabase*>(AOwner))
        SetDatabase(database);
    else if (auto* transaction = dynamic_cast<TIBTransaction*>(AOwner))
        SetTransaction(transaction);
}

TIBSQL* TIBCustomDataSet::NewStatement()
{
    // Every statement reports a change of its SQL through SQLChanging, which closes and unprepares
    // the data set.
    auto* q = new TIBSQL(this);
    q->SetGoToFirstRecordOnExecute(false);
    q->SetOnSQLChanging([this](TIBSQL* sender) { SQLChanging(sender); });
    return q;
}

TIBCustomDataSet::~TIBCustomDataSet()
{
    BeginDestroy();
    for (TIBSQL* q : {FQModify, FQSelect, FQRefresh, FQInsert, FQDelete})
        delete q;
    // FBase goes last, after all five statements are deleted.
    FBase.reset();
}

TIBDatabase* TIBCustomDataSet::Database() const
{
    return FBase->Database();
}

TIBTransaction* TIBCustomDataSet::Transaction() const
{
    return FBase->Transaction();
}

void TIBCustomDataSet::SetDatabase(TIBDatabase* Value)
{
    // Setting the same database does nothing; any other value goes through Relink, which refuses
    // while the data set is open.
    if (Value != Database())
        Relink([&] { FBase->SetDatabase(Value); }, [&](TIBSQL* q) { q->SetDatabase(Value); });
}

void TIBCustomDataSet::SetTransaction(TIBTransaction* Value)
{
    if (Value != Transaction())
        Relink([&] { FBase->SetTransaction(Value); }, [&](TIBSQL* q) { q->SetTransaction(Value); });
}

// Refuses while active, then sets the base first and each of the five statements after it, so all
// of them share one database or transaction.
void TIBCustomDataSet::Relink(const std::function<void()>& SetBase, const std::function<void(TIBSQL*)>& SetStatement)
{
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), this);
    SetBase();
    for (TIBSQL* q : {FQDelete, FQInsert, FQRefresh, FQSelect, FQModify})
        SetStatement(q);
}

// ---------------------------------------------------------------- notifications

void TIBCustomDataSet::DoBeforeDatabaseDisconnect()
{
    if (Active())
        Close();
    // Dropping the prepared mark makes the next open run InternalPrepare in full again.
    FInternalPrepared = false;
    if (FBeforeDatabaseDisconnect)
        FBeforeDatabaseDisconnect(this);
}

void TIBCustomDataSet::DoBeforeTransactionEnd()
{
    if (Active())
        Close();
    // Handles are freed and the prepared mark dropped, so the next InternalPrepare runs again
    // instead of returning at once.
    FreeHandles();
    FInternalPrepared = false;
    if (FBeforeTransactionEnd)
        FBeforeTransactionEnd(this);
}

void TIBCustomDataSet::FreeHandles()
{
    for (TIBSQL* q : {FQSelect, FQDelete, FQInsert, FQModify, FQRefresh})
        q->FreeHandle();
}

void TIBCustomDataSet::SQLChanging(TIBSQL* Statement)
{
    // A change to any statement closes and unprepares; only the select's change clears the field
    // definitions even when nothing was prepared.
    if (FOpen)
        Close();
    InternalUnPrepare();
    if (Statement == FQSelect)
        FieldDefs().Clear();
}

// ---------------------------------------------------------------- preparing

void TIBCustomDataSet::ConnectDatabase()
{
    // Raises when the database or the transaction is missing, and opens a database that is not
    // connected.
    if (!Database())
        RaiseClientError(ceDatabaseNotAssigned);
    if (!Transaction())
        RaiseClientError(ceTransactionNotAssigned);
    if (!Database()->Connected())
        Database()->Open();
}

void TIBCustomDataSet::CheckConnection()
{
    ConnectDatabase();
    // Starts the transaction automatically when none is running.
    if (!Transaction()->InTransaction())
        Transaction()->AutoStartTransaction();
}

void TIBCustomDataSet::InternalPrepare()
{
    if (FInternalPrepared)
        return;
    if (FQSelect->SQL().Text().trimmed().isEmpty())
        RaiseClientError(ceEmptySQLStatement);
    ConnectDatabase();
    TIBTransaction* transaction = Transaction();
    // A transaction started here only for preparing is handed to CheckAutoStop on success and on
    // failure alike.
    const bool started = !transaction->InTransaction();
    if (started)
        transaction->AutoStartTransaction();
    try {
        FBase->CheckDatabase();
        FBase->CheckTransaction();
        if (!FQSelect->Prepared()) {
            FQSelect->SetParamCheck(FParamCheck);
            FQSelect->Prepare();
        }
        // FLiveMode is rebuilt from nothing: one bit per writer whose SQL is not blank and that
        // prepares. For example, with only modify and refresh SQL set, FLiveMode is lmModify |
        // lmRefresh, so CanModify is true and an insert raises ceCannotInsert.
        FLiveMode = 0;
        const std::pair<TIBSQL*, TLiveModeFlag> writers[] = {
            {FQDelete, lmDelete}, {FQInsert, lmInsert}, {FQModify, lmModify}, {FQRefresh, lmRefresh}};
        for (const auto& [statement, mode] : writers) {
            // A writer with blank SQL is skipped and leaves its bit clear.
            if (statement->SQL().Text().trimmed().isEmpty())
                continue;
            try {
                if (!statement->Prepared())
                    statement->Prepare();
                FLiveMode |= mode;
            } catch (const EIBInterBaseRoleError&) {
                // Without the permission the statement is simply not usable.
            }
        }
        FInternalPrepared = true;
        BuildFieldDefs();
    } catch (...) {
        if (started)
            transaction->CheckAutoStop();
        throw;
    }
    if (started)
        transaction->CheckAutoStop();
}

void TIBCustomDataSet::InternalUnPrepare()
{
    // Does nothing when not prepared; raises while the data set is active.
    if (!FInternalPrepared)
        return;
    if (Active())
        RaiseClientError(ceDatasetOpen);
    FieldDefs().Clear();
    FInternalPrepared = false;
    FLiveMode = 0;
}

void TIBCustomDataSet::InternalInitFieldDefs()
{
    // The first call prepares, which builds the definitions; later calls only rebuild them.
    if (!FInternalPrepared)
        InternalPrepare();
    else
        BuildFieldDefs();
}

void TIBCustomDataSet::BuildFieldDefs()
{
    FNeedsRefresh = false;
    FieldDefs().Clear();
    FMappedFieldPosition.clear();
    FRowIdColumn = -1;
    FRowVersionColumn = -1;
    TIBDatabase* database = Database();
    for (int i = 0; i < FQSelect->FieldCount(); ++i) {
        TIBXSQLVAR* column = FQSelect->Fields(i);
        TSQLVAR* v = column->Data();
        const int type = v->SqlDef();
        // FieldNo is the select position plus one, so hidden columns leave gaps. For example, with
        // DB_KEY at column 0 and NAME at column 1, NAME gets FieldNo 2, and GetFieldData maps it
        // back to column 1 through FieldNo - 1.
        const int position = i + 1;
        // The row's identity and version are the record set's own: they
        // address the row when it is written, and no view shows them.
        if (FRowIdColumn < 0 && IsRowIdentity(column)) {
            FRowIdColumn = i;
            continue;
        }
        if (FRowVersionColumn < 0 && IsRowVersion(column)) {
            FRowVersionColumn = i;
            continue;
        }
        const TField* existing = FindField(QString::fromLocal8Bit(v->AliasName()));
        // An existing float field for the column is passed on, so FieldShapeOf can keep it a
        // floating-point field.
        const bool floatAtPosition = existing && dynamic_cast<const TFloatField*>(existing);
        const std::optional<TIBCellRules::TFieldShape> shape =
            TIBCellRules::FieldShapeOf(column, FQSelect->SQLDialect(), floatAtPosition);
        if (!shape)
            continue; // ARRAY, D_FLOAT, QUAD and unknown codes get no definition
        const QString relation = QString::fromLocal8Bit(v->RelName()).trimmed();
        const QString columnName = QString::fromLocal8Bit(v->SqlName()).trimmed();
        // Required only when the nullable bit of the SQL type is clear and the column comes from a
        // relation; an expression column never is.
        const bool required = !(v->SqlType() & 1) && !relation.isEmpty();
        TFieldDef* def = FieldDefs().AddFieldDef(QString::fromLocal8Bit(v->AliasName()), shape->Type, shape->Size, required);
        def->SetFieldNo(position);
        def->SetPrecision(shape->Precision);
        TFieldAttributes attributes = def->Attributes();
        if (type == SQL_TEXT)
            attributes |= faFixed;
        if (!relation.isEmpty() && !columnName.isEmpty() && database) {
            // A computed column's attributes are replaced by read-only alone, dropping faFixed and
            // any required flag. A column with a default only loses the required flag. Both set
            // FNeedsRefresh, which WriteRow uses to refresh the row after a write.
            if (database->Has_COMPUTED_BLR(relation, columnName)) {
                attributes = faReadonly;
                def->SetInternalCalcField(true);
                FNeedsRefresh = true;
            } else if (database->Has_DEFAULT_VALUE(relation, columnName)) {
                attributes &= ~static_cast<TFieldAttributes>(faRequired);
                FNeedsRefresh = true;
            }
        }
        def->SetAttributes(attributes);
        // FMappedFieldPosition lists, in order, the FieldNo of each column that got a definition.
        FMappedFieldPosition.push_back(position);
    }
    FieldDefs().SetUpdated(true);
}

bool TIBCustomDataSet::IsRowIdentity(const TIBXSQLVAR* Column)
{
    // RDB$DB_KEY: eight bytes a table (more for a view over several), named DB_KEY.
    const TSQLVAR_V1* v = Column->Data();
    // The low byte of the subtype is the character set. The length must be a positive multiple of
    // eight: for example, 8 for one table or 16 for a view over two.
    return v->SqlDef() == SQL_TEXT && (v->SqlSubtype() & 0xFF) == TIBXSQLVAR::kCharSetOctets
           && v->SqlLen() > 0 && v->SqlLen() % 8 == 0 && v->SqlName() == "DB_KEY" && !v->RelName().isEmpty();
}

bool TIBCustomDataSet::IsRowVersion(const TIBXSQLVAR* Column)
{
    const TSQLVAR_V1* v = Column->Data();
    // A version column is a BIGINT of scale 0 with exactly that name.
    return v->SqlDef() == SQL_INT64 && v->SqlScale() == 0 && v->SqlName() == "RDB$RECORD_VERSION";
}

// ---------------------------------------------------------------- opening and closing

void TIBCustomDataSet::InternalOpen()
{
    FIdentityColumns.clear();
    FKeyColumns.clear();
    FInsertedBeforeEnd.clear();
    // An open always starts clean, whatever the last open left pending.
    FInsertedAbove = -1;
    FOnNewRow = false;
    CheckConnection();
    if (FQSelect->SQL().Text().isEmpty())
        RaiseClientError(ceEmptyQuery);
    if (!FInternalPrepared)
        InternalPrepare();
    // Checked again after preparing, so the transaction runs when the select executes.
    CheckConnection();

    if (DefaultFields())
        CreateFields();
    TIBDatabase* database = Database();
    const bool dialect1 = FQSelect->SQLDialect() == 1;
    // Dialect 1 names are trimmed and upper-cased, unquoted. Otherwise names are wrapped in double
    // quotes with inner quotes doubled: for example, My"Tab becomes "My""Tab". The origin is
    // RELATION.COLUMN.
    auto quoted = [dialect1](const QString& name) {
        if (dialect1)
            return name.trimmed().toUpper();
        QString inner = name;
        inner.replace(QLatin1String("\""), QLatin1String("\"\""));
        return u'"' + inner + u'"';
    };
    for (int i = 0; i < FQSelect->FieldCount(); ++i) {
        TIBXSQLVAR* column = FQSelect->Fields(i);
        TField* field = FindField(column->Name());
        // Columns with no field, such as the hidden identity and version, get no origin or flags.
        if (!field)
            continue;
        const QString relation = QString::fromLocal8Bit(column->Data()->RelName()).trimmed();
        const QString columnName = QString::fromLocal8Bit(column->Data()->SqlName()).trimmed();
        if (relation.isEmpty() || columnName.isEmpty())
            continue;
        field->SetOrigin(quoted(relation) + u'.' + quoted(columnName));
        TProviderFlags flags = field->ProviderFlags();
        // Key columns get pfInKey and join FKeyColumns, which feeds the identity list and
        // DescribeRow. Computed columns stay out of the updated columns and the where clause.
        if (database->In_Key(relation, columnName)) {
            flags |= pfInKey;
            FKeyColumns.push_back(i);
        } else if (database->Has_COMPUTED_BLR(relation, columnName))
            flags &= ~static_cast<TProviderFlags>(pfInUpdate | pfInWhere);
        field->SetProviderFlags(flags);
    }
    BindFields(true);
    // A fetched row is recognised by its identity; without one, by its key,
    // or by every column.
    if (FRowIdColumn >= 0)
        FIdentityColumns.push_back(FRowIdColumn);
    else
        FIdentityColumns = FKeyColumns;
    // For example, with no DB_KEY and key columns 0 and 2, the identity is {0, 2}; with neither,
    // it is every select column.
    if (FIdentityColumns.empty())
        for (int i = 0; i < FQSelect->FieldCount(); ++i)
            FIdentityColumns.push_back(i);

    FCurrentRecord = -1;
    FQSelect->ExecQuery();
    FOpen = FQSelect->Open();

    // The row cache, the old-value copy and the writer are opened after LayoutModelRow, and they
    // take FRecordBufferSize and FModelBuffer from it.
    LayoutModelRow();
    FRowCache.Open(FRecordBufferSize, FBufferChunks);
    FRecordCount = 0;
    FDeletedRecords = 0;
    // FOldBuffer starts as a copy of the model row.
    FOldBuffer = CopyOfSlot(FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    FWriter.Open(FModelBuffer.get(), FRecordBufferSize, {FCellKinds, FRowIdColumn, FRowVersionColumn});
    FRowsAffected = FQSelect->RowsAffected();
}

void TIBCustomDataSet::InternalClose()
{
    // Lets a transaction that was started automatically stop, when the transaction allows it.
    if (Transaction())
        Transaction()->CheckAutoStop();
    // While the data set is being destroyed, the select is not closed here.
    if (!IsDestroying() && FQSelect->Open())
        FQSelect->Close();
    FModelBuffer.reset();
    FOldBuffer.reset();
    FWriter.Close();
    FRowCache.Free();
    FInsertedBeforeEnd.clear();
    FIdentityColumns.clear();
    FKeyColumns.clear();
    FDeleteError = nullptr;
    FCurrentRecord = -1;
    FInsertedAbove = -1;
    FOnNewRow = false;
    FOpen = false;
    FRecordCount = 0;
    FDeletedRecords = 0;
    FRecordSize = 0;
    BindFields(false);
    if (DefaultFields())
        DestroyFields();
}

// ---------------------------------------------------------------- record buffers

TRecordBuffer TIBCustomDataSet::AllocRecordBuffer()
{
    // At least one byte is requested, so a zero size still gives a buffer. Once open, a new buffer
    // is a copy of the model row; before that, it is zeros.
    auto* buffer = static_cast<std::byte*>(std::malloc(static_cast<std::size_t>(std::max(FRecordBufferSize, 1))));
    if (!buffer)
        throw std::bad_alloc();
    if (FModelBuffer)
        std::memcpy(buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    else
        std::memset(buffer, 0, static_cast<std::size_t>(std::max(FRecordBufferSize, 1)));
    return buffer;
}

void TIBCustomDataSet::FreeRecordBuffer(TRecordBuffer& Buffer)
{
    std::free(Buffer);
    Buffer = nullptr;
}

TBookmarkFlag TIBCustomDataSet::GetBookmarkFlag(TRecordBuffer Buffer)
{
    return TIBConstRowSlot(Buffer).BookmarkFlag();
}

void TIBCustomDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value)
{
    TIBRowSlot(Buffer).SetBookmarkFlag(Value);
}

void TIBCustomDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data)
{
    // The bookmark is the 4-byte record number, copied with memcpy so that Data needs no
    // alignment.
    const std::int32_t recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    std::memcpy(Data, &recordNumber, sizeof recordNumber);
}

void TIBCustomDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data)
{
    std::int32_t recordNumber;
    std::memcpy(&recordNumber, Data, sizeof recordNumber);
    TIBRowSlot(Buffer).SetRecordNumber(recordNumber);
}

// ---------------------------------------------------------------- positions, new rows and answers

void TIBCustomDataSet::InternalSetToRecord(TRecordBuffer Buffer)
{
    // On a new row that was inserted above an existing one, the current record is the number of
    // that pushed-down row; otherwise it is the buffer's own number.
    FOnNewRow = State() == dsInsert && GetBookmarkFlag(Buffer) == bfInserted && FInsertedAbove >= 0;
    FCurrentRecord = FOnNewRow ? FInsertedAbove : TIBConstRowSlot(Buffer).RecordNumber();
}

void TIBCustomDataSet::InternalInsert()
{
    // Insert gives the new row the bookmark of the row it pushed down;
    // Append marks it as standing after the last row.
    const TRecordBuffer row = ActiveBuffer();
    // -1 when the active buffer does not carry bfInserted.
    FInsertedAbove = GetBookmarkFlag(row) == bfInserted ? TIBConstRowSlot(row).RecordNumber() : -1;
    FOnNewRow = false;
}

void TIBCustomDataSet::InternalInitRecord(TRecordBuffer Buffer)
{
    // A fresh model row, marked inserted, with number -1 until its first value claims a number.
    std::memcpy(Buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    TIBRowSlot(Buffer).SetUpdateStatus(usInserted);
    SetBookmarkFlag(Buffer, bfInserted);
    TIBRowSlot(Buffer).SetRecordNumber(-1);
}

bool TIBCustomDataSet::CanModify()
{
    // True when any of insert, modify or delete prepared; refresh alone does not count.
    return (FLiveMode & (lmInsert | lmModify | lmDelete)) != 0;
}

bool TIBCustomDataSet::CanModifyField(const TField* Field)
{
    if (!CanModify())
        return false;
    TIBSQL* statement = PostingStatement();
    // With no posting statement (browsing rows, or the writer not prepared) a field is allowed.
    // Otherwise the writer decides, by select column FieldNo - 1.
    return !statement || FWriter.Writes(statement, Field->FieldNo() - 1);
}

TIBSQL* TIBCustomDataSet::PostingStatement()
{
    bool inserting = false;
    switch (State()) {
    case dsInsert:
        inserting = true;
        break;
    case dsEdit:
        break;
    case dsBrowse:
        inserting = IsEmpty(); // an edit of an empty record set starts a new row
        break;
    default:
        return nullptr;
    }
    // The statement counts only when its bit is set and it is still prepared.
    if (inserting)
        return (FLiveMode & lmInsert) && FQInsert->Prepared() ? FQInsert : nullptr;
    return (FLiveMode & lmModify) && FQModify->Prepared() ? FQModify : nullptr;
}

int TIBCustomDataSet::RecordCount()
{
    // For example, 10 cached rows with 2 deleted give 8.
    return FRecordCount - FDeletedRecords;
}

int TIBCustomDataSet::RecNo()
{
    const TRecordBuffer buffer = ActiveRowBuffer();
    // 1-based; 0 when there is no active row.
    return buffer ? TIBConstRowSlot(buffer).RecordNumber() + 1 : 0;
}

bool TIBCustomDataSet::IsSequenced()
{
    // Sequenced only once the select has reached Eof, that is, every row has been fetched.
    return FOpen && FQSelect->Eof();
}

TUpdateStatus TIBCustomDataSet::UpdateStatus()
{
    const TRecordBuffer buffer = Active() ? ActiveRowBuffer() : nullptr;
    return buffer ? TIBConstRowSlot(buffer).UpdateStatus() : usUnmodified;
}

TDataSet::TFieldClass TIBCustomDataSet::GetFieldClass(TFieldType FieldType)
{
    // The IB classes go to string and BCD types; all others fall back to the base class.
    const TFieldClass fieldClass = IBFieldClass(FieldType);
    return fieldClass ? fieldClass : TDataSet::GetFieldClass(FieldType);
}

TDataSet::TFieldClass TIBCustomDataSet::IBFieldClass(TFieldType FieldType)
{
    switch (FieldType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return &MakeField<TIBStringField>;
    case ftBCD:
        return &MakeField<TIBBCDField>;
    default:
        return nullptr;
    }
}

TRecordBuffer TIBCustomDataSet::ActiveRowBuffer() const
{
    switch (State()) {
    case dsInactive:
    case dsOpening:
        return nullptr;
    case dsBrowse:
        return IsEmpty() ? nullptr : ActiveBuffer();
    // Old values come from FOldBuffer only when it holds the active row's number. After a write or
    // a cancel its number is -1, so the active buffer answers.
    case dsOldValue: {
        TRecordBuffer active = ActiveBuffer();
        if (active && FOldBuffer && TIBConstRowSlot(FOldBuffer.get()).RecordNumber() == TIBConstRowSlot(active).RecordNumber())
            return FOldBuffer.get();
        return active;
    }
    default:
        return ActiveBuffer();
    }
}

// ---------------------------------------------------------------- field values

bool TIBCustomDataSet::GetFieldData(TField* Field, void* Buffer, bool)
{
    const TRecordBuffer row = ActiveRowBuffer();
    // Returns false for a missing or invisible row, a field with no select column (FieldNo of 0 or
    // below) and a null cell.
    if (!row || !IsVisible(row))
        return false;
    const int column = Field->FieldNo() - 1;
    if (column < 0 || column >= FQSelect->FieldCount())
        return false;
    const TIBConstRowSlot slot(row);
    if (slot.IsNull(column))
        return false;
    // A null Buffer only asks whether the value is not null.
    if (!Buffer)
        return true;
    TIBCellRules::ToField(slot, column, Field, Buffer);
    return true;
}

void TIBCustomDataSet::CheckEditState()
{
    switch (State()) {
    case dsEdit:
        // Editing and inserting need their writer; the calculation, filter, key and new-value
        // states pass; any other state raises ceNotEditing.
        if (!(FLiveMode & lmModify))
            RaiseClientError(ceCannotUpdate);
        break;
    case dsInsert:
        if (!(FLiveMode & lmInsert))
            RaiseClientError(ceCannotInsert);
        break;
    case dsSetKey: case dsCalcFields: case dsFilter: case dsNewValue: case dsInternalCalc:
        break;
    default:
        RaiseClientError(ceNotEditing);
    }
}

void TIBCustomDataSet::ClaimNewRecordNumber(TRecordBuffer Buffer)
{
    // A new row takes the slot after the last cached row once it has a value.
    TIBRowSlot(Buffer).SetRecordNumber(FRecordCount);
    FCurrentRecord = FRecordCount;
}

void TIBCustomDataSet::SetFieldData(TField* Field, const void* Buffer, bool)
{
    CheckEditState();
    const TRecordBuffer row = ActiveRowBuffer();
    if (!row)
        RaiseClientError(ceBufferNotSet);
    const int column = Field->FieldNo() - 1;
    // While editing or inserting, a column the posting statement does not write is refused.
    if ((State() == dsEdit || State() == dsInsert) && column >= 0 && column < FQSelect->FieldCount()) {
        TIBSQL* statement = PostingStatement();
        if (statement && !FWriter.Writes(statement, column))
            DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(Field->DisplayName()));
    }
    // The first value set on an inserted row claims its number, since Modified is still false.
    if (State() == dsInsert && !Modified())
        ClaimNewRecordNumber(row);
    Field->Validate(Buffer);
    if (column >= 0 && column < FQSelect->FieldCount()) {
        const TIBRowSlot slot(row);
        const bool text = TIBCellRules::HoldsText(slot, column);
        // A null buffer or empty text becomes null. The exception is a TIBStringField with
        // EmptyAsNull off, which keeps a not-null cell of length 0. Neither path changes the
        // update status or Modified.
        if (!Buffer || (text && static_cast<const char16_t*>(Buffer)[0] == 0)) {
            const auto* stringField = dynamic_cast<const TIBStringField*>(Field);
            if (Buffer && stringField && !stringField->EmptyAsNull()) {
                slot.SetIsNull(column, false);
                slot.SetDataLength(column, 0);
            } else {
                slot.SetIsNull(column, true);
            }
        } else {
            TIBCellRules::FromField(slot, column, Field, Buffer);
            slot.SetIsNull(column, false);
            // The first real change marks the row inserted or modified; a status already set is
            // kept.
            if (TIBConstRowSlot(row).UpdateStatus() == usUnmodified)
                TIBRowSlot(row).SetUpdateStatus(State() == dsInsert ? usInserted : usModified);
            // A new row enters the cache when it is posted: until then rows
            // fetched meanwhile take the slots after the last cached row.
            if (State() != dsInsert)
                WriteSlot(row);
            SetModified(true);
        }
    }
    const TDataSetState state = State();
    // No field-change notice goes out from the calculation, filter or new-value states.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<TEventInfo>(Field));
}

// ---------------------------------------------------------------- writing back

void TIBCustomDataSet::DoBeforeEdit()
{
    TDataSet::DoBeforeEdit();
    if (!(FLiveMode & lmModify))
        RaiseClientError(ceCannotUpdate);
    // The snapshot of the active row, taken before the edit, is what Cancel restores and what old
    // values read.
    std::memcpy(FOldBuffer.get(), ActiveBuffer(), static_cast<std::size_t>(FRecordBufferSize));
}

void TIBCustomDataSet::DoBeforeInsert()
{
    if (!(FLiveMode & lmInsert))
        RaiseClientError(ceCannotInsert);
    TDataSet::DoBeforeInsert();
}

void TIBCustomDataSet::DoBeforeDelete()
{
    if (!(FLiveMode & lmDelete))
        RaiseClientError(ceCannotDelete);
    TDataSet::DoBeforeDelete();
}

void TIBCustomDataSet::Post()
{
    // A refresh error left by an earlier post is cleared, so only this post's is rethrown.
    UpdateRecord();
    FWriter.ClearRefreshError();
    try {
        TDataSet::Post();
    } catch (const EIBClientError& e) {
        // An edited row another user deleted has nothing left to post to:
        // the edit ends and the row leaves the view before the error is shown.
        if (e.SQLCode() == ceRowDeletedMeanwhile && State() == dsEdit)
            Cancel();
        throw;
    }
    // The refresh failed after the write went through: the post stands, and the error is raised
    // only now.
    if (const std::exception_ptr refreshError = FWriter.TakeRefreshError())
        std::rethrow_exception(refreshError);
}

void TIBCustomDataSet::InternalPost()
{
    // Every refusal, this one too, leaves the cursor's new-row marker clear:
    // the next operation sets it again from the active buffer.
    FOnNewRow = false;
    TDataSet::InternalPost();
    const TRecordBuffer row = ActiveRowBuffer();
    CheckEditState();
    // A row posted without any value set claims its number here.
    if (State() == dsInsert && !Modified())
        ClaimNewRecordNumber(row);
    const bool inserting = State() == dsInsert;
    TIBSQL* statement = nullptr;
    if (!inserting) {
        statement = FQModify;
        // An edited row's cached status moves to modified only from unmodified.
        if (TIBConstRowSlot(row).CachedUpdateStatus() == cusUnmodified) {
            TIBRowSlot(row).SetCachedUpdateStatus(cusModified);
            TIBRowSlot(row).SetUpdateStatus(usModified);
        }
    } else {
        statement = FQInsert;
        TIBRowSlot(row).SetUpdateStatus(usInserted);
        TIBRowSlot(row).SetCachedUpdateStatus(cusInserted);
        // The new row takes the next free slot and enters the cache before the write. For example,
        // with 25 rows it takes slot 25, and the count becomes 26 only after WriteRow succeeds.
        TIBRowSlot(row).SetRecordNumber(FRecordCount);
        WriteSlot(row);
        FCurrentRecord = FRecordCount;
    }
    WriteRow(statement, row);
    if (inserting) {
        ++FRecordCount;
        // A row inserted before every row was fetched is remembered in FInsertedBeforeEnd.
        if (FOpen && !FQSelect->Eof())
            FInsertedBeforeEnd.push_back(FRecordCount - 1);
    }
}

void TIBCustomDataSet::InternalCancel()
{
    const TRecordBuffer row = ActiveRowBuffer();
    if (!row)
        return;
    if (State() == dsEdit) {
        // The edit is undone by copying the snapshot back into the row and the cache.
        std::memcpy(row, FOldBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
        WriteSlot(row);
        // The row is as cached again: later OLD_ values come from the cache,
        // which a refused write brings up to date, not from this copy.
        TIBRowSlot(FOldBuffer.get()).SetRecordNumber(-1);
    } else if (State() == dsInsert) {
        // Cancelling resumes from the new row's own number, as before it was posted.
        if (std::exchange(FOnNewRow, false))
            FCurrentRecord = TIBConstRowSlot(row).RecordNumber();
        // The unposted row returns to the model state, marked deleted and bfEOF.
        std::memcpy(row, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
        TIBRowSlot(row).SetUpdateStatus(usDeleted);
        TIBRowSlot(row).SetCachedUpdateStatus(cusUnmodified);
        SetBookmarkFlag(row, bfEOF);
    }
}

void TIBCustomDataSet::InternalDelete()
{
    if (!(FLiveMode & lmDelete))
        RaiseClientError(ceCannotDelete);
    const TRecordBuffer row = ActiveRowBuffer();
    // A delete that removed nothing found the row changed or gone. Changed,
    // the row stays and shows what the database holds; gone, the row leaves
    // the record set as if deleted here, and the error is raised once the
    // delete has completed.
    QString description;
    const QString verb = QStringLiteral("deleted");
    switch (FWriter.Write(FQDelete, row, description)) {
    case TIBRowWriter::TOutcome::Written:
        break;
    case TIBRowWriter::TOutcome::Changed:
        // RaiseClientError leaves the switch by raising, so a changed row is not marked deleted.
        RaiseClientError(ceRowChangedMeanwhile, {description, verb});
    case TIBRowWriter::TOutcome::Gone:
        // Gone: the error is kept, the row is still removed below, and Delete raises it
        // afterwards.
        FDeleteError = std::make_exception_ptr(ClientError(ceRowDeletedMeanwhile, {description, verb}));
        break;
    }
    TIBRowSlot(row).SetUpdateStatus(usDeleted);
    TIBRowSlot(row).SetCachedUpdateStatus(cusUnmodified);
    WriteSlot(row);
    // The deleted row keeps its slot; RecordCount subtracts FDeletedRecords.
    ++FDeletedRecords;
}

void TIBCustomDataSet::Delete()
{
    // Cleared first, so a stale error from an earlier delete is never raised.
    FDeleteError = nullptr;
    TDataSet::Delete();
    if (FDeleteError)
        std::rethrow_exception(std::exchange(FDeleteError, nullptr));
}

void TIBCustomDataSet::WriteRow(TIBSQL* Statement, TRecordBuffer Buffer)
{
    // An update that changed no row wrote nothing: the row was changed or
    // deleted meanwhile. The post fails and the edit stays pending.
    QString description;
    const TIBRowWriter::TOutcome outcome = FWriter.Write(Statement, Buffer, description);
    if (outcome != TIBRowWriter::TOutcome::Written) {
        const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
        // The snapshot takes the row's number and the deleted status, so the Cancel in Post
        // restores it as a deleted row. FDeletedRecords counts it at once.
        if (outcome == TIBRowWriter::TOutcome::Gone && recordNumber >= 0) {
            // Gone: the row leaves the record set. The post drops the edit
            // (see Post) through a snapshot that is already deleted.
            const TIBRowSlot snapshot(FOldBuffer.get());
            snapshot.SetUpdateStatus(usDeleted);
            snapshot.SetCachedUpdateStatus(cusUnmodified);
            snapshot.SetRecordNumber(recordNumber);
            ++FDeletedRecords;
        }
        RaiseClientError(outcome == TIBRowWriter::TOutcome::Gone ? ceRowDeletedMeanwhile : ceRowChangedMeanwhile,
                         {description, QStringLiteral("updated")});
    }
    // The row is now clean in both statuses and in the cache.
    TIBRowSlot(Buffer).SetUpdateStatus(usUnmodified);
    TIBRowSlot(Buffer).SetCachedUpdateStatus(cusUnmodified);
    SetModified(false);
    WriteSlot(Buffer);
    // The row is now as written: later OLD_ values come from it, not from
    // the snapshot taken before the edit.
    TIBRowSlot(FOldBuffer.get()).SetRecordNumber(-1);
    // A statement that gave the row back has told what is stored already.
    const bool refresh = FForcedRefresh || (FNeedsRefresh && !FWriter.GaveRowBack());
    if (refresh && (FLiveMode & lmRefresh)) {
        // The write went through; a failing refresh must not undo the post
        // (the row would return to its old values on the next move).
        try {
            FWriter.RefreshRow();
        } catch (...) {
            FWriter.KeepRefreshError(std::current_exception());
        }
    }
}

// ---------------------------------------------------------------- the write-back's gate

void TIBCustomDataSet::TWriterGate::ReadOldValues(int RecordNumber, TRecordBuffer Buffer)
{
    // Each gate method forwards the writer's request to the owning data set, reaching its private
    // state.
    FOwner.ReadOldValues(RecordNumber, Buffer);
}

void TIBCustomDataSet::TWriterGate::LoadRow(TIBSQL* Query, TRecordBuffer Slot, int RecordNumber)
{
    FOwner.LoadRow(Query, Slot, RecordNumber);
}

void TIBCustomDataSet::TWriterGate::LoadColumns(TIBSQL* Query, TRecordBuffer Slot)
{
    FOwner.LoadColumns(Query, Slot);
}

const std::vector<int>& TIBCustomDataSet::TWriterGate::ColumnTargets(TIBSQL* Statement)
{
    // The result-column targets for Statement, worked out against this data set's select.
    return FOwner.FColumnTargets.Of(FOwner.FQSelect, Statement);
}

TRecordBuffer TIBCustomDataSet::TWriterGate::ActiveRow()
{
    return FOwner.ActiveRowBuffer();
}

bool TIBCustomDataSet::TWriterGate::EditPending() const
{
    return FOwner.State() == dsEdit;
}

QString TIBCustomDataSet::TWriterGate::DescribeRow(TRecordBuffer Buffer) const
{
    return FOwner.DescribeRow(Buffer);
}

int TIBCustomDataSet::TWriterGate::RecNo()
{
    return FOwner.RecNo();
}

bool TIBCustomDataSet::TWriterGate::CanRefresh() const
{
    return (FOwner.FLiveMode & lmRefresh) != 0;
}

void TIBCustomDataSet::TWriterGate::SetRowsAffected(int Value)
{
    FOwner.FRowsAffected = Value;
}

void TIBCustomDataSet::TWriterGate::TakeStoredRow(TRecordBuffer Row, const std::byte* Stored, bool Changed)
{
    const int recordNumber = TIBConstRowSlot(Row).RecordNumber();
    // Stored values replace the snapshot only when the snapshot belongs to the same row, so later
    // old values match the database. Changed sends a record-change notice.
    if (Stored && recordNumber >= 0 && TIBConstRowSlot(FOwner.FOldBuffer.get()).RecordNumber() == recordNumber)
        std::memcpy(FOwner.FOldBuffer.get(), Stored, static_cast<std::size_t>(FOwner.FRecordBufferSize));
    FOwner.WriteSlot(Row);
    if (Changed)
        FOwner.DataEvent(deRecordChange, 0);
}

QString TIBCustomDataSet::DescribeRow(TRecordBuffer Buffer) const
{
    // The row as an operator knows it: by its key, or by every column shown.
    std::vector<int> columns = FKeyColumns;
    if (columns.empty())
        for (int i = 0; i < static_cast<int>(FCellKinds.size()); ++i)
            if (i != FRowIdColumn && i != FRowVersionColumn)
                columns.push_back(i);
    QStringList parts;
    const TIBConstRowSlot slot(Buffer);
    for (int column : columns) {
        const QString value = slot.IsNull(column)
                                  ? QStringLiteral("null")
                                  : TIBCellRules::Text(FCellKinds[static_cast<std::size_t>(column)], slot, column);
        parts.append(FQSelect->Fields(column)->Name() + QStringLiteral(" = ") + value);
    }
    return parts.isEmpty() ? QStringLiteral("number %1").arg(TIBConstRowSlot(Buffer).RecordNumber() + 1)
                           : parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------- many rows at once

bool TIBCustomDataSet::CanWriteInBatches(int Column) const
{
    // Batches need both an identity and a version column, and a text column that comes from a
    // named relation column.
    if (FRowIdColumn < 0 || FRowVersionColumn < 0 || Column < 0 || Column >= static_cast<int>(FCellKinds.size()))
        return false;
    const TSQLVAR_V1* v = FQSelect->Fields(Column)->Data();
    return FCellKinds[static_cast<std::size_t>(Column)] == TCellKind::Text && !v->RelName().trimmed().isEmpty()
           && !v->SqlName().trimmed().isEmpty();
}

TIBDataSetBatchColumn TIBCustomDataSet::BatchColumn(int Column) const
{
    const TSQLVAR_V1* v = FQSelect->Fields(Column)->Data();
    // Unlike the origins built at opening, dialect 1 names are kept as they are, not upper-cased.
    auto quoted = [this](const QByteArray& name) {
        const QString text = QString::fromLocal8Bit(name).trimmed();
        if (FQSelect->SQLDialect() == 1)
            return text;
        QString inner = text;
        inner.replace(QLatin1String("\""), QLatin1String("\"\""));
        return u'"' + inner + u'"';
    };
    // The third value is the byte length of the identity column.
    return {quoted(v->RelName()), quoted(v->SqlName()), FQSelect->Fields(FRowIdColumn)->Data()->SqlLen()};
}

void TIBCustomDataSet::BindRowIdentity(int RecordNumber, TIBXSQLVAR* Key, TIBXSQLVAR* Version)
{
    // Raises when the cached row has no identity or no version value.
    const TIBConstRowSlot slot(FRowCache.CachedSlot(RecordNumber));
    if (slot.IsNull(FRowIdColumn) || slot.IsNull(FRowVersionColumn))
        RaiseClientError(ceBufferNotSet);
    TIBCellRules::Bind(FCellKinds[static_cast<std::size_t>(FRowIdColumn)], slot, FRowIdColumn, Key);
    // As a double: exact for every transaction number, and a type the
    // block can declare in either dialect.
    Version->SetAsDouble(static_cast<double>(slot.Read<std::int64_t>(slot.DataOffset(FRowVersionColumn))));
}

void TIBCustomDataSet::TakeWrittenCell(int RecordNumber, int Column, TIBXSQLVAR* Value, TIBXSQLVAR* Version)
{
    // SlotAt receives FRecordCount as well as the number.
    const TIBRowSlot slot(FRowCache.SlotAt(RecordNumber, FRecordCount));
    for (const auto& [column, var] : {std::pair{Column, Value}, std::pair{FRowVersionColumn, Version}}) {
        // Fill sets the not-null flag and the value only when the variable is not null, so
        // clearing first makes a null result stay null.
        slot.SetIsNull(column, true);
        slot.SetDataLength(column, 0);
        TIBCellRules::Fill(FCellKinds[static_cast<std::size_t>(column)], slot, column, var);
    }
    // The views' buffer of the row, when it is in view.
    for (int i = 0; i < WindowRecordCount(); ++i) {
        const TRecordBuffer buffer = Buffers(i);
        if (TIBConstRowSlot(buffer).RecordNumber() == RecordNumber && GetBookmarkFlag(buffer) == bfCurrent) {
            std::memcpy(buffer, slot.Bytes(), static_cast<std::size_t>(FRecordBufferSize));
            SetBookmarkFlag(buffer, bfCurrent);
        }
    }
}

void TIBCustomDataSet::WrittenCellsShown()
{
    // One data-set change notice after the written cells are taken, so the views redraw once.
    DataEvent(deDataSetChange, 0);
}
