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

#include <algorithm>
#include <optional>
#include <cstring>
#include <utility>

// ---------------------------------------------------------------- construction

TIBCustomDataSet::TIBCustomDataSet(TComponent* AOwner) : TDataSet(AOwner)
{
    FBase = std::make_unique<TIBBase>(this);
    FBase->SetBeforeDatabaseDisconnect([this](TIBBase*) { DoBeforeDatabaseDisconnect(); });
    FBase->SetAfterDatabaseDisconnect([this](TIBBase*) { if (FAfterDatabaseDisconnect) FAfterDatabaseDisconnect(this); });
    FBase->SetOnDatabaseFree([this](TIBBase*) { if (FDatabaseFree) FDatabaseFree(this); });
    FBase->SetBeforeTransactionEnd([this](TIBBase*) { DoBeforeTransactionEnd(); });
    FBase->SetAfterTransactionEnd([this](TIBBase*) { if (FAfterTransactionEnd) FAfterTransactionEnd(this); });
    FBase->SetOnTransactionFree([this](TIBBase*) { if (FTransactionFree) FTransactionFree(this); });
    auto statement = [this] {
        auto* q = new TIBSQL(this);
        q->SetGoToFirstRecordOnExecute(false);
        q->SetOnSQLChanging([this](TIBSQL* sender) { SQLChanging(sender); });
        return q;
    };
    FQDelete = statement();
    FQInsert = statement();
    FQRefresh = statement();
    FQSelect = statement();
    FQModify = statement();
    if (auto* database = dynamic_cast<TIBDatabase*>(AOwner))
        SetDatabase(database);
    else if (auto* transaction = dynamic_cast<TIBTransaction*>(AOwner))
        SetTransaction(transaction);
}

TIBCustomDataSet::~TIBCustomDataSet()
{
    BeginDestroy();
    for (TIBSQL* q : {FQModify, FQSelect, FQRefresh, FQInsert, FQDelete})
        delete q;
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
    if (Value == FBase->Database())
        return;
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), this);
    FBase->SetDatabase(Value);
    for (TIBSQL* q : {FQDelete, FQInsert, FQRefresh, FQSelect, FQModify})
        q->SetDatabase(Value);
}

void TIBCustomDataSet::SetTransaction(TIBTransaction* Value)
{
    if (Value == FBase->Transaction())
        return;
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), this);
    FBase->SetTransaction(Value);
    for (TIBSQL* q : {FQDelete, FQInsert, FQRefresh, FQSelect, FQModify})
        q->SetTransaction(Value);
}

// ---------------------------------------------------------------- notifications

void TIBCustomDataSet::DoBeforeDatabaseDisconnect()
{
    if (Active())
        Close();
    FInternalPrepared = false;
    if (FBeforeDatabaseDisconnect)
        FBeforeDatabaseDisconnect(this);
}

void TIBCustomDataSet::DoBeforeTransactionEnd()
{
    if (Active())
        Close();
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
    if (FOpen)
        Close();
    InternalUnPrepare();
    if (Statement == FQSelect)
        FieldDefs().Clear();
}

// ---------------------------------------------------------------- preparing

void TIBCustomDataSet::CheckConnection()
{
    if (!Database())
        RaiseClientError(ceDatabaseNotAssigned);
    if (!Transaction())
        RaiseClientError(ceTransactionNotAssigned);
    if (!Database()->Connected())
        Database()->Open();
    if (!Transaction()->InTransaction())
        Transaction()->AutoStartTransaction();
}

void TIBCustomDataSet::InternalPrepare()
{
    if (FInternalPrepared)
        return;
    if (FQSelect->SQL().Text().trimmed().isEmpty())
        RaiseClientError(ceEmptySQLStatement);
    if (!Database())
        RaiseClientError(ceDatabaseNotAssigned);
    if (!Transaction())
        RaiseClientError(ceTransactionNotAssigned);
    if (!Database()->Connected())
        Database()->Open();
    TIBTransaction* transaction = Transaction();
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
        FLiveMode = 0;
        const std::pair<TIBSQL*, TLiveModeFlag> writers[] = {
            {FQDelete, lmDelete}, {FQInsert, lmInsert}, {FQModify, lmModify}, {FQRefresh, lmRefresh}};
        for (const auto& [statement, mode] : writers) {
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
    TIBDatabase* database = Database();
    for (int i = 0; i < FQSelect->FieldCount(); ++i) {
        TIBXSQLVAR* column = FQSelect->Fields(i);
        TSQLVAR* v = column->Data();
        const int type = v->SqlDef();
        const int position = i + 1;
        const TField* existing = FindField(QString::fromLocal8Bit(v->AliasName()));
        const bool floatAtPosition = existing && dynamic_cast<const TFloatField*>(existing);
        const std::optional<TIBCellRules::TFieldShape> shape =
            TIBCellRules::FieldShapeOf(column, FQSelect->SQLDialect(), floatAtPosition);
        if (!shape)
            continue; // ARRAY, D_FLOAT, QUAD and unknown codes get no definition
        const QString relation = QString::fromLocal8Bit(v->RelName()).trimmed();
        const QString columnName = QString::fromLocal8Bit(v->SqlName()).trimmed();
        const bool required = !(v->SqlType() & 1) && !relation.isEmpty();
        TFieldDef* def = FieldDefs().AddFieldDef(QString::fromLocal8Bit(v->AliasName()), shape->Type, shape->Size, required);
        def->SetFieldNo(position);
        def->SetPrecision(shape->Precision);
        TFieldAttributes attributes = def->Attributes();
        if (type == SQL_TEXT)
            attributes |= faFixed;
        if (!relation.isEmpty() && !columnName.isEmpty() && database) {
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
        FMappedFieldPosition.push_back(position);
    }
    FieldDefs().SetUpdated(true);
}

// ---------------------------------------------------------------- opening and closing

void TIBCustomDataSet::InternalOpen()
{
    FIdentityColumns.clear();
    FInsertedBeforeEnd.clear();
    // An open always starts clean, whatever the last open left pending.
    FInsertedAbove = -1;
    FOnNewRow = false;
    CheckConnection();
    if (FQSelect->SQL().Text().isEmpty())
        RaiseClientError(ceEmptyQuery);
    if (!FInternalPrepared)
        InternalPrepare();
    CheckConnection();

    if (DefaultFields())
        CreateFields();
    TIBDatabase* database = Database();
    const bool dialect1 = FQSelect->SQLDialect() == 1;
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
        if (!field)
            continue;
        const QString relation = QString::fromLocal8Bit(column->Data()->RelName()).trimmed();
        const QString columnName = QString::fromLocal8Bit(column->Data()->SqlName()).trimmed();
        if (relation.isEmpty() || columnName.isEmpty())
            continue;
        field->SetOrigin(quoted(relation) + u'.' + quoted(columnName));
        TProviderFlags flags = field->ProviderFlags();
        if (database->In_Key(relation, columnName)) {
            flags |= pfInKey;
            FIdentityColumns.push_back(i);
        } else if (database->Has_COMPUTED_BLR(relation, columnName))
            flags &= ~static_cast<TProviderFlags>(pfInUpdate | pfInWhere);
        field->SetProviderFlags(flags);
    }
    BindFields(true);
    if (FIdentityColumns.empty())
        for (int i = 0; i < FQSelect->FieldCount(); ++i)
            FIdentityColumns.push_back(i);

    FCurrentRecord = -1;
    FQSelect->ExecQuery();
    FOpen = FQSelect->Open();

    LayoutModelRow();
    FRowCache.Open(FRecordBufferSize, FBufferChunks);
    FRecordCount = 0;
    FDeletedRecords = 0;
    FOldBuffer = CopyOfSlot(FModelBuffer.get());
    FTempBuffer = CopyOfSlot(FModelBuffer.get());
    FStoredBuffer = CopyOfSlot(FModelBuffer.get());
    FRowsAffected = FQSelect->RowsAffected();
}

void TIBCustomDataSet::LayoutModelRow()
{
    const int columns = FQSelect->FieldCount();
    int offset = TIBRowSlot::Descriptor(columns);
    // The cells' sizes first, so that the record size is known before the slot is made.
    std::vector<int> sizes;
    FCellKinds.clear();
    for (int i = 0; i < columns; ++i) {
        TIBXSQLVAR* column = FQSelect->Fields(i);
        // The column's own field: columns without one (arrays) leave gaps in the field list.
        const TField* field = nullptr;
        for (int f = 0; f < FieldCount() && !field; ++f)
            if (Fields()[f]->FieldNo() == i + 1)
                field = Fields()[f];
        const TCellKind kind = TIBCellRules::KindOf(column->Data()->SqlDef(), column->Data()->SqlScale(),
                                                    field && dynamic_cast<const TFloatField*>(field));
        FCellKinds.push_back(kind);
        sizes.push_back(TIBCellRules::CellSize(kind, column));
        offset += sizes.back();
    }
    FRecordSize = offset;
    FRecordBufferSize = FRecordSize + CalcFieldsSize() + 4 * BlobFieldCount();
    FModelBuffer.reset(static_cast<std::byte*>(std::calloc(static_cast<std::size_t>(FRecordBufferSize), 1)));
    if (!FModelBuffer)
        throw std::bad_alloc();
    const TIBRowSlot model(FModelBuffer.get());
    model.SetBookmarkFlag(bfCurrent);
    model.SetColumnCount(columns);
    model.SetRecordNumber(-1);
    model.SetCachedUpdateStatus(cusUnmodified);
    model.SetUpdateStatus(usUnmodified);
    model.SetSavedOffset(-1);
    offset = TIBRowSlot::Descriptor(columns);
    for (int i = 0; i < columns; ++i) {
        TSQLVAR* v = FQSelect->Fields(i)->Data();
        model.SetSqlType(i, v->SqlDef());
        model.SetScale(i, v->SqlScale());
        model.SetNullable(i, (v->SqlType() & 1) != 0);
        model.SetIsNull(i, true);
        model.SetCharSize(i, FQSelect->Fields(i)->CharSetSize());
        model.SetDataSize(i, sizes[static_cast<std::size_t>(i)]);
        model.SetDataLength(i, 0);
        model.SetDataOffset(i, offset);
        offset += sizes[static_cast<std::size_t>(i)];
    }
}

void TIBCustomDataSet::InternalClose()
{
    if (Transaction())
        Transaction()->CheckAutoStop();
    if (!IsDestroying() && FQSelect->Open())
        FQSelect->Close();
    FModelBuffer.reset();
    FOldBuffer.reset();
    FTempBuffer.reset();
    FStoredBuffer.reset();
    FRowCache.Free();
    FInsertedBeforeEnd.clear();
    FIdentityColumns.clear();
    FRefreshError = nullptr;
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
    const std::int32_t recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    std::memcpy(Data, &recordNumber, sizeof recordNumber);
}

void TIBCustomDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data)
{
    std::int32_t recordNumber;
    std::memcpy(&recordNumber, Data, sizeof recordNumber);
    TIBRowSlot(Buffer).SetRecordNumber(recordNumber);
}

// ---------------------------------------------------------------- the row cache

TIBCustomDataSet::TSlot TIBCustomDataSet::CopyOfSlot(const std::byte* Slot) const
{
    TSlot copy(static_cast<std::byte*>(std::malloc(static_cast<std::size_t>(FRecordBufferSize))));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy.get(), Slot, static_cast<std::size_t>(FRecordBufferSize));
    return copy;
}

void TIBCustomDataSet::ReadSlot(int RecordNumber, TRecordBuffer Buffer)
{
    FRowCache.Read(RecordNumber, FRecordCount, Buffer);
}

void TIBCustomDataSet::WriteSlot(TRecordBuffer Buffer)
{
    const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    if (recordNumber >= 0)
        FRowCache.Write(recordNumber, FRecordCount, Buffer);
}

void TIBCustomDataSet::ReadOldValues(int RecordNumber, TRecordBuffer Buffer)
{
    if (RecordNumber >= 0 && RecordNumber == TIBConstRowSlot(FOldBuffer.get()).RecordNumber())
        std::memcpy(Buffer, FOldBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    else if (RecordNumber >= 0)
        ReadSlot(RecordNumber, Buffer);
    else
        std::memcpy(Buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
}

bool TIBCustomDataSet::FetchRow()
{
    while (FQSelect->Next()) {
        std::byte* slot = FRowCache.SlotAt(FRecordCount, FRecordCount);
        LoadRow(FQSelect, slot, FRecordCount);
        if (TakeInsertedRow(slot))
            continue; // in the cache since its insert
        ++FRecordCount;
        FRowCache.Reach(FRecordCount);
        return true;
    }
    return false;
}

bool TIBCustomDataSet::TakeInsertedRow(const std::byte* Slot)
{
    for (auto it = FInsertedBeforeEnd.begin(); it != FInsertedBeforeEnd.end(); ++it) {
        const std::byte* inserted = FRowCache.CachedSlot(*it);
        if (std::all_of(FIdentityColumns.begin(), FIdentityColumns.end(),
                        [&](int column) { return SameCell(TIBConstRowSlot(Slot), TIBConstRowSlot(inserted), column); })) {
            FInsertedBeforeEnd.erase(it);
            return true;
        }
    }
    return false;
}

void TIBCustomDataSet::LoadRow(TIBSQL* Query, TRecordBuffer Slot, int RecordNumber)
{
    const bool fromSelect = Query == FQSelect;
    // A fetched row starts as the model row: every descriptor in place,
    // every cell null; only the values are filled in below.
    if (fromSelect)
        std::memcpy(Slot, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    const TIBRowSlot slot(Slot);
    slot.SetBookmarkFlag(bfCurrent);
    slot.SetRecordNumber(RecordNumber);
    slot.SetUpdateStatus(usUnmodified);
    slot.SetCachedUpdateStatus(cusUnmodified);
    slot.SetSavedOffset(-1);
    if (BlobFieldCount() > 0)
        std::memset(Slot + FRecordSize + CalcFieldsSize(), 0, static_cast<std::size_t>(4 * BlobFieldCount()));

    TIBXSQLDA* row = Query->Current();
    const int selectColumns = static_cast<int>(FCellKinds.size());
    if (fromSelect) {
        for (int column = 0; column < selectColumns; ++column)
            TIBCellRules::Fill(FCellKinds[static_cast<std::size_t>(column)], slot, column, row->Vars(column));
        return;
    }
    // Another statement's columns go to the select's columns of the same name.
    int loaded = 0;
    for (int j = 0; j < row->Count() && loaded < selectColumns; ++j) {
        TIBXSQLVAR* var = row->Vars(j);
        const int column = FQSelect->ColumnIndex(var->Name());
        if (column < 0)
            continue;
        ++loaded;
        slot.SetIsNull(column, true);
        slot.SetDataLength(column, 0);
        TIBCellRules::Fill(FCellKinds[static_cast<std::size_t>(column)], slot, column, var);
    }
}

bool TIBCustomDataSet::IsVisible(TRecordBuffer Buffer) const
{
    const TCachedUpdateStatus cached = TIBConstRowSlot(Buffer).CachedUpdateStatus();
    const bool inTypes = cached == cusUnmodified || cached == cusModified || cached == cusInserted;
    return inTypes && !(cached == cusUnmodified && TIBConstRowSlot(Buffer).UpdateStatus() == usDeleted);
}

// ---------------------------------------------------------------- reading rows

TGetResult TIBCustomDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool)
{
    const int start = FCurrentRecord;
    // Reading on from a pending new row reads the row it was inserted above.
    if (std::exchange(FOnNewRow, false) && GetMode == gmNext)
        --FCurrentRecord;
    TGetResult result = grError;
    switch (GetMode) {
    case gmCurrent:
        result = GetCurrentRecord(start);
        break;
    case gmNext:
        result = GetNextRecord(start);
        break;
    case gmPrior:
        result = GetPriorRecord();
        break;
    }
    if (result == grOK) {
        ReadSlot(FCurrentRecord, Buffer);
        result = SkipHiddenRows(Buffer, GetMode, start);
    }
    if (result == grOK) {
        SetBookmarkFlag(Buffer, bfCurrent);
        GetCalcFields(Buffer);
    } else {
        std::memcpy(Buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
        SetBookmarkFlag(Buffer, result == grBOF ? bfBOF : bfEOF);
    }
    return result;
}

bool TIBCustomDataSet::FetchRowFrom(int Start)
{
    // A row that fails to load is reported and skipped; the position goes
    // back to where the read started, so that the rows after it remain
    // reachable.
    try {
        return FetchRow();
    } catch (...) {
        FCurrentRecord = Start;
        throw;
    }
}

TGetResult TIBCustomDataSet::GetCurrentRecord(int Start)
{
    if (FCurrentRecord < 0)
        return grBOF;
    if (FCurrentRecord < FRecordCount)
        return grOK;
    // Beyond the rows fetched so far: the last row there is.
    while (FCurrentRecord >= FRecordCount && FetchRowFrom(Start)) {
    }
    FCurrentRecord = FRecordCount - 1;
    return FCurrentRecord < 0 ? grBOF : grOK;
}

TGetResult TIBCustomDataSet::GetNextRecord(int Start)
{
    if (FCurrentRecord >= FRecordCount) {
        FCurrentRecord = FRecordCount;
        return grEOF;
    }
    ++FCurrentRecord;
    if (FCurrentRecord == FRecordCount)
        return FetchRowFrom(Start) ? grOK : grEOF;
    return grOK;
}

TGetResult TIBCustomDataSet::GetPriorRecord()
{
    if (FCurrentRecord == 0) {
        FCurrentRecord = -1;
        return grBOF;
    }
    if (FCurrentRecord >= 1 && FCurrentRecord <= FRecordCount) {
        --FCurrentRecord;
        return grOK;
    }
    return FCurrentRecord == -1 ? grBOF : grError;
}

TGetResult TIBCustomDataSet::SkipHiddenRows(TRecordBuffer Buffer, TGetMode GetMode, int Start)
{
    // Deleted rows stay in the cache and are skipped in the direction of the read.
    while (!IsVisible(Buffer)) {
        if (GetMode == gmPrior) {
            if (--FCurrentRecord < 0) {
                FCurrentRecord = -1;
                return grBOF;
            }
        } else {
            ++FCurrentRecord;
            if (FCurrentRecord >= FRecordCount && !FetchRowFrom(Start)) {
                FCurrentRecord = FRecordCount;
                return grEOF;
            }
        }
        ReadSlot(FCurrentRecord, Buffer);
    }
    return grOK;
}

void TIBCustomDataSet::InternalFirst()
{
    FOnNewRow = false;
    FCurrentRecord = -1;
}

void TIBCustomDataSet::InternalLast()
{
    FOnNewRow = false;
    FetchAll();
    FCurrentRecord = FRecordCount;
}

void TIBCustomDataSet::FetchAll()
{
    if (!FOpen)
        return;
    while (!FQSelect->Eof() && FetchRow()) {
    }
}

void TIBCustomDataSet::InternalSetToRecord(TRecordBuffer Buffer)
{
    FOnNewRow = State() == dsInsert && GetBookmarkFlag(Buffer) == bfInserted && FInsertedAbove >= 0;
    FCurrentRecord = FOnNewRow ? FInsertedAbove : TIBConstRowSlot(Buffer).RecordNumber();
}

void TIBCustomDataSet::InternalInsert()
{
    // Insert gives the new row the bookmark of the row it pushed down;
    // Append marks it as standing after the last row.
    const TRecordBuffer row = ActiveBuffer();
    FInsertedAbove = GetBookmarkFlag(row) == bfInserted ? TIBConstRowSlot(row).RecordNumber() : -1;
    FOnNewRow = false;
}

void TIBCustomDataSet::InternalInitRecord(TRecordBuffer Buffer)
{
    std::memcpy(Buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    TIBRowSlot(Buffer).SetUpdateStatus(usInserted);
    SetBookmarkFlag(Buffer, bfInserted);
    TIBRowSlot(Buffer).SetRecordNumber(-1);
}

bool TIBCustomDataSet::CanModify()
{
    return (FLiveMode & (lmInsert | lmModify | lmDelete)) != 0;
}

bool TIBCustomDataSet::CanModifyField(const TField* Field)
{
    if (!CanModify())
        return false;
    TIBSQL* statement = PostingStatement();
    return !statement || FParamSources.Writes(FQSelect, statement, Field->FieldNo() - 1);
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
    if (inserting)
        return (FLiveMode & lmInsert) && FQInsert->Prepared() ? FQInsert : nullptr;
    return (FLiveMode & lmModify) && FQModify->Prepared() ? FQModify : nullptr;
}

int TIBCustomDataSet::RecordCount()
{
    return FRecordCount - FDeletedRecords;
}

int TIBCustomDataSet::RecNo()
{
    const TRecordBuffer buffer = ActiveRowBuffer();
    return buffer ? TIBConstRowSlot(buffer).RecordNumber() + 1 : 0;
}

bool TIBCustomDataSet::IsSequenced()
{
    return FOpen && FQSelect->Eof();
}

TUpdateStatus TIBCustomDataSet::UpdateStatus()
{
    const TRecordBuffer buffer = Active() ? ActiveRowBuffer() : nullptr;
    return buffer ? TIBConstRowSlot(buffer).UpdateStatus() : usUnmodified;
}

TDataSet::TFieldClass TIBCustomDataSet::GetFieldClass(TFieldType FieldType)
{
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
    if (!row || !IsVisible(row))
        return false;
    const int column = Field->FieldNo() - 1;
    if (column < 0 || column >= FQSelect->FieldCount())
        return false;
    const TIBConstRowSlot slot(row);
    if (slot.IsNull(column))
        return false;
    if (!Buffer)
        return true;
    const int size = slot.DataSize(column);
    const std::byte* cell = slot.Cell(column);
    const int type = slot.SqlType(column);
    if (type == SQL_VARYING || type == SQL_TEXT) {
        const int length = slot.DataLength(column);
        const int fieldSize = Field->Size();
        // One character beyond the column is a pending edit too long to
        // post; it is read as it stands (the grid shows it) and refused by
        // the post. A text field's buffers hold Size + 1 characters and 0.
        if (length / 2 > fieldSize + 1)
            RaiseClientError(ceFieldSizeMismatch, {Field->FieldName()});
        // A text field's value ends at its first character 0: a stored text
        // with one inside would come back cut short, and a rewrite would
        // store the cut text. Such a value is refused instead.
        if (QStringView(reinterpret_cast<const QChar*>(cell), length / 2).contains(QChar(u'\0')))
            RaiseClientError(ceTextHoldsNulCharacter, {Field->FieldName()});
        const bool fixed = Field->FixedChar();
        auto* out = static_cast<char16_t*>(Buffer);
        if (fixed)
            std::fill(out, out + fieldSize, u' ');
        std::memcpy(out, cell, static_cast<std::size_t>(length));
        int end = fixed ? std::max(fieldSize, length / 2) : length / 2;
        if (type == SQL_TEXT && !fixed)
            while (end > 0 && out[end - 1] <= 32)
                --end;
        out[end] = 0;
        return true;
    }
    const int n = std::min(Field->DataSize(), size);
    std::memcpy(Buffer, cell, static_cast<std::size_t>(n));
    if (Field->DataSize() > n)
        std::memset(static_cast<char*>(Buffer) + n, 0, static_cast<std::size_t>(Field->DataSize() - n));
    return true;
}

void TIBCustomDataSet::CheckEditState()
{
    switch (State()) {
    case dsEdit:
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
    if ((State() == dsEdit || State() == dsInsert) && column >= 0 && column < FQSelect->FieldCount()) {
        TIBSQL* statement = PostingStatement();
        if (statement && !FParamSources.Writes(FQSelect, statement, column))
            DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(Field->DisplayName()));
    }
    if (State() == dsInsert && !Modified())
        ClaimNewRecordNumber(row);
    Field->Validate(Buffer);
    if (column >= 0 && column < FQSelect->FieldCount()) {
        const TIBRowSlot slot(row);
        const int size = slot.DataSize(column);
        std::byte* cell = slot.Cell(column);
        const int type = slot.SqlType(column);
        const bool text = type == SQL_VARYING || type == SQL_TEXT;
        const auto* textValue = static_cast<const char16_t*>(Buffer);
        if (!Buffer || (text && textValue[0] == 0)) {
            const auto* stringField = dynamic_cast<const TIBStringField*>(Field);
            if (Buffer && stringField && !stringField->EmptyAsNull()) {
                slot.SetIsNull(column, false);
                slot.SetDataLength(column, 0);
            } else {
                slot.SetIsNull(column, true);
            }
        } else {
            if (text) {
                int chars = 0;
                while (chars < size / 2 && textValue[chars] != 0)
                    ++chars;
                std::memset(cell, 0, static_cast<std::size_t>(size));
                std::memcpy(cell, textValue, static_cast<std::size_t>(chars) * 2);
                slot.SetDataLength(column, 2 * chars);
            } else {
                const int n = std::min(Field->DataSize(), size);
                std::memset(cell, 0, static_cast<std::size_t>(size));
                std::memcpy(cell, Buffer, static_cast<std::size_t>(n));
                // A SMALLINT's field holds 16 bits; its cell holds the value as 32.
                if (n == 2 && size == 4 && slot.Scale(column) == 0
                    && (type == SQL_SHORT || type == SQL_LONG)) {
                    std::int16_t v;
                    std::memcpy(&v, Buffer, sizeof v);
                    const std::int32_t wide = v;
                    std::memcpy(cell, &wide, sizeof wide);
                }
            }
            slot.SetIsNull(column, false);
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
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<TEventInfo>(Field));
}

// ---------------------------------------------------------------- writing back

void TIBCustomDataSet::DoBeforeEdit()
{
    TDataSet::DoBeforeEdit();
    if (!(FLiveMode & lmModify))
        RaiseClientError(ceCannotUpdate);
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
    UpdateRecord();
    FRefreshError = nullptr;
    try {
        TDataSet::Post();
    } catch (const EIBClientError& e) {
        // An edited row another user deleted has nothing left to post to:
        // the edit ends and the row leaves the view before the error is shown.
        if (e.SQLCode() == ceRowDeletedMeanwhile && State() == dsEdit)
            Cancel();
        throw;
    }
    if (FRefreshError)
        std::rethrow_exception(std::exchange(FRefreshError, nullptr));
}

void TIBCustomDataSet::InternalPost()
{
    // Every refusal, this one too, leaves the cursor's new-row marker clear:
    // the next operation sets it again from the active buffer.
    FOnNewRow = false;
    TDataSet::InternalPost();
    const TRecordBuffer row = ActiveRowBuffer();
    CheckEditState();
    if (State() == dsInsert && !Modified())
        ClaimNewRecordNumber(row);
    const bool inserting = State() == dsInsert;
    TIBSQL* statement = nullptr;
    if (!inserting) {
        statement = FQModify;
        if (TIBConstRowSlot(row).CachedUpdateStatus() == cusUnmodified) {
            TIBRowSlot(row).SetCachedUpdateStatus(cusModified);
            TIBRowSlot(row).SetUpdateStatus(usModified);
        }
    } else {
        statement = FQInsert;
        TIBRowSlot(row).SetUpdateStatus(usInserted);
        TIBRowSlot(row).SetCachedUpdateStatus(cusInserted);
        TIBRowSlot(row).SetRecordNumber(FRecordCount);
        WriteSlot(row);
        FCurrentRecord = FRecordCount;
    }
    ExecuteWrite(statement, row);
    if (inserting) {
        ++FRecordCount;
        if (FOpen && !FQSelect->Eof())
            FInsertedBeforeEnd.push_back(FRecordCount - 1);
    }
}

void TIBCustomDataSet::ExecuteWrite(TIBSQL* Statement, TRecordBuffer Buffer)
{
    BindParams(Statement, Buffer);
    Statement->ExecQuery();
    FRowsAffected = Statement->RowsAffected();
    // An update that changed no row wrote nothing: the row was changed or
    // deleted meanwhile. The post fails and the edit stays pending.
    if (Statement == FQModify && FRowsAffected == 0)
        RowNotWritten(Statement, Buffer);
    TIBRowSlot(Buffer).SetUpdateStatus(usUnmodified);
    TIBRowSlot(Buffer).SetCachedUpdateStatus(cusUnmodified);
    SetModified(false);
    WriteSlot(Buffer);
    // The row is now as written: later OLD_ values come from it, not from
    // the snapshot taken before the edit.
    TIBRowSlot(FOldBuffer.get()).SetRecordNumber(-1);
    if ((FForcedRefresh || FNeedsRefresh) && (FLiveMode & lmRefresh)) {
        // The write went through; a failing refresh must not undo the post
        // (the row would return to its old values on the next move).
        try {
            RefreshRow();
        } catch (...) {
            FRefreshError = std::current_exception();
        }
    }
}

QString TIBCustomDataSet::BoundRowDescription(TIBSQL* Statement, bool OldValues)
{
    const QString description = FParamSources.Describe(FQSelect, Statement, OldValues);
    return description.isEmpty() ? QStringLiteral("number %1").arg(RecNo()) : description;
}

void TIBCustomDataSet::BindParams(TIBSQL* Statement, TRecordBuffer Buffer)
{
    if (!Buffer)
        RaiseClientError(ceBufferNotSet);
    if (!Statement->Prepared())
        Statement->Prepare();
    TIBXSQLDA* params = Statement->Params();
    const std::vector<TIBParamSources::TParamSource>& sources = FParamSources.Of(FQSelect, Statement);
    // The old values: the edit snapshot when it is this row's, else the
    // row as cached, read once for all OLD_ parameters.
    TRecordBuffer oldValues = nullptr;
    for (int i = 0; i < params->Count(); ++i) {
        const TIBParamSources::TParamSource& from = sources[static_cast<std::size_t>(i)];
        TIBXSQLVAR* param = params->Vars(i);
        if (from.Column < 0) {
            // A parameter of no column keeps what the caller gave it; one
            // nobody gave a value is sent as null, not as a made-up 0 or ''.
            if (!param->Modified())
                param->SetIsNull(true);
            continue;
        }
        TRecordBuffer source = Buffer;
        if (from.Old) {
            if (!oldValues) {
                const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
                if (recordNumber >= 0 && recordNumber == TIBConstRowSlot(FOldBuffer.get()).RecordNumber()) {
                    oldValues = FOldBuffer.get();
                } else {
                    ReadOldValues(recordNumber, FTempBuffer.get());
                    oldValues = FTempBuffer.get();
                }
            }
            source = oldValues;
        }
        // Every buffer has the model row's layout: the column's kind and
        // place were settled at opening.
        const TIBConstRowSlot slot(source);
        if (slot.IsNull(from.Column))
            param->SetIsNull(true);
        else
            TIBCellRules::Bind(FCellKinds[static_cast<std::size_t>(from.Column)], slot, from.Column, param);
    }
}

void TIBCustomDataSet::RefreshRow()
{
    if (!(FLiveMode & lmRefresh))
        RaiseClientError(ceCannotRefresh);
    const TRecordBuffer row = ActiveRowBuffer();
    if (!row)
        return;
    // Loaded aside, so that a value that fails to convert leaves the row as written.
    TRecordBuffer stored = FStoredBuffer.get();
    std::memcpy(stored, row, static_cast<std::size_t>(FRecordBufferSize));
    if (ReadStoredRow(stored, nullptr)) {
        std::memcpy(row, stored, static_cast<std::size_t>(FRecordBufferSize));
        WriteSlot(row);
    }
}

bool TIBCustomDataSet::ReadStoredRow(TRecordBuffer Row, QString* Description)
{
    BindParams(FQRefresh, Row);
    if (Description)
        *Description = BoundRowDescription(FQRefresh, false);
    FQRefresh->ExecQuery();
    bool found = false;
    try {
        if (FQRefresh->Next()) {
            LoadRow(FQRefresh, Row, TIBConstRowSlot(Row).RecordNumber());
            found = true;
        }
    } catch (...) {
        try {
            FQRefresh->Close();
        } catch (...) {
        }
        throw;
    }
    FQRefresh->Close();
    return found;
}

void TIBCustomDataSet::InternalCancel()
{
    const TRecordBuffer row = ActiveRowBuffer();
    if (!row)
        return;
    if (State() == dsEdit) {
        std::memcpy(row, FOldBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
        WriteSlot(row);
    } else if (State() == dsInsert) {
        // Cancelling resumes from the new row's own number, as before it was posted.
        if (std::exchange(FOnNewRow, false))
            FCurrentRecord = TIBConstRowSlot(row).RecordNumber();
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
    BindParams(FQDelete, row);
    FQDelete->ExecQuery();
    FRowsAffected = FQDelete->RowsAffected();
    // A delete that removed nothing found the row changed or gone.
    if (FRowsAffected == 0) {
        try {
            RowNotWritten(FQDelete, row);
        } catch (const EIBClientError& e) {
            // Gone already: the row leaves the record set as if deleted here,
            // and the error is raised once the delete has completed.
            if (e.SQLCode() != ceRowDeletedMeanwhile)
                throw;
            FDeleteError = std::current_exception();
        }
    }
    TIBRowSlot(row).SetUpdateStatus(usDeleted);
    TIBRowSlot(row).SetCachedUpdateStatus(cusUnmodified);
    WriteSlot(row);
    ++FDeletedRecords;
}

void TIBCustomDataSet::Delete()
{
    FDeleteError = nullptr;
    TDataSet::Delete();
    if (FDeleteError)
        std::rethrow_exception(std::exchange(FDeleteError, nullptr));
}

void TIBCustomDataSet::RowNotWritten(TIBSQL* Statement, TRecordBuffer Buffer)
{
    const bool deleting = Statement == FQDelete;
    if (!(FLiveMode & lmRefresh))
        RaiseClientError(deleting ? ceRowNotDeleted : ceRowNotUpdated, {BoundRowDescription(Statement, true)});
    const QString verb = deleting ? QStringLiteral("deleted") : QStringLiteral("updated");
    // The row as it was shown, read again by its key.
    const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    TRecordBuffer stored = FStoredBuffer.get();
    ReadOldValues(recordNumber, stored);
    const TSlot shown = CopyOfSlot(stored);
    QString description;
    if (!ReadStoredRow(stored, &description)) {
        // Gone: the row leaves the record set. An edit is dropped by the
        // post (see Post) through a snapshot that is already deleted.
        if (!deleting && recordNumber >= 0) {
            TIBRowSlot(FOldBuffer.get()).SetUpdateStatus(usDeleted);
            TIBRowSlot(FOldBuffer.get()).SetCachedUpdateStatus(cusUnmodified);
            TIBRowSlot(FOldBuffer.get()).SetRecordNumber(recordNumber);
            ++FDeletedRecords;
        }
        RaiseClientError(ceRowDeletedMeanwhile, {description, verb});
    }
    if (deleting) {
        // The row stays, now showing what the database holds.
        std::memcpy(Buffer, stored, static_cast<std::size_t>(FRecordBufferSize));
        WriteSlot(Buffer);
    } else {
        // What the operator typed stays pending over the stored values;
        // every other column, and the old values a repeated post compares,
        // become the stored ones.
        for (int column = 0; column < static_cast<int>(FCellKinds.size()); ++column)
            if (SameCell(TIBConstRowSlot(Buffer), TIBConstRowSlot(shown.get()), column))
                CopyCell(TIBRowSlot(Buffer), TIBConstRowSlot(stored), column);
        std::memcpy(FOldBuffer.get(), stored, static_cast<std::size_t>(FRecordBufferSize));
        WriteSlot(Buffer);
    }
    DataEvent(deRecordChange, 0);
    RaiseClientError(ceRowChangedMeanwhile, {description, verb});
}
