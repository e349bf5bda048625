// The row cache and the reading of rows of TIBCustomDataSet: rows are
// fetched into the cache as navigation reaches them, and read from it into
// the window's buffers, past the rows deleted here.
#include "ibclient/ibdataset/TIBCustomDataSet.h"

#include "ibclient/dataset/TFloatField.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// ---------------------------------------------------------------- the row cache

void TIBCustomDataSet::LayoutModelRow()
{
    // Builds the model row that every fetched row starts from: a header, one descriptor per
    // column, then the cells back to back, with every cell null. For two columns with cells of 8
    // and 12 bytes, the cells start at Descriptor(2) = 24 + 2 × 24 = 72, so FRecordSize is 72 + 8
    // + 12 = 92.
    const int columns = FQSelect->FieldCount();
    int offset = TIBRowSlot::Descriptor(columns);
    // The cells' sizes first, so that the record size is known before the slot is made.
    std::vector<int> sizes;
    FCellKinds.clear();
    for (int i = 0; i < columns; ++i) {
        TIBXSQLVAR* column = FQSelect->Fields(i);
        // The column's own field: columns without one (arrays) leave gaps in the field list.
        const TField* field = nullptr;
        // Takes the first field whose FieldNo is i + 1; whether that field is a TFloatField is
        // part of what decides the cell's kind.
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
    // Past the record lie the calculated fields, then 4 bytes per blob field, which LoadRow zeroes
    // for each loaded row.
    FRecordBufferSize = FRecordSize + CalcFieldsSize() + 4 * BlobFieldCount();
    // calloc zeroes every byte, so the calculated and blob areas of the model row start empty; a
    // refused allocation raises std::bad_alloc.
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
    // The second pass starts at the same offset and adds the same sizes, so each descriptor's
    // offset matches the record size summed above.
    offset = TIBRowSlot::Descriptor(columns);
    for (int i = 0; i < columns; ++i) {
        TSQLVAR* v = FQSelect->Fields(i)->Data();
        model.SetSqlType(i, v->SqlDef());
        model.SetScale(i, v->SqlScale());
        // The low bit of the column's SqlType marks it nullable.
        model.SetNullable(i, (v->SqlType() & 1) != 0);
        model.SetIsNull(i, true);
        model.SetCharSize(i, FQSelect->Fields(i)->CharSetSize());
        model.SetDataSize(i, sizes[static_cast<std::size_t>(i)]);
        model.SetDataLength(i, 0);
        model.SetDataOffset(i, offset);
        offset += sizes[static_cast<std::size_t>(i)];
    }
}

void TIBCustomDataSet::ReadSlot(int RecordNumber, TRecordBuffer Buffer)
{
    // Read raises for any number other than a cached row or the one just after them.
    FRowCache.Read(RecordNumber, FRecordCount, Buffer);
}

void TIBCustomDataSet::WriteSlot(TRecordBuffer Buffer)
{
    // A buffer whose record number is negative, such as a copy of the model row (-1), is not
    // written to the cache.
    const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    if (recordNumber >= 0)
        FRowCache.Write(recordNumber, FRecordCount, Buffer);
}

void TIBCustomDataSet::ReadOldValues(int RecordNumber, TRecordBuffer Buffer)
{
    // The edit snapshot wins when it holds this very record; a negative record number gets the
    // model row, so every value reads as null.
    if (RecordNumber >= 0 && RecordNumber == TIBConstRowSlot(FOldBuffer.get()).RecordNumber())
        std::memcpy(Buffer, FOldBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
    else if (RecordNumber >= 0)
        ReadSlot(RecordNumber, Buffer);
    else
        std::memcpy(Buffer, FModelBuffer.get(), static_cast<std::size_t>(FRecordBufferSize));
}

bool TIBCustomDataSet::FetchRow()
{
    // Each fetched row is loaded into the slot just after the cached rows, which SlotAt allows. A
    // row that matches one inserted earlier is dropped, and the next fetch reuses the same slot.
    while (FQSelect->Next()) {
        std::byte* slot = FRowCache.SlotAt(FRecordCount, FRecordCount);
        LoadRow(FQSelect, slot, FRecordCount);
        if (TakeInsertedRow(slot))
            continue; // in the cache since its insert
        // The count grows only after the row has loaded, and Reach then keeps room for the next
        // slot.
        ++FRecordCount;
        FRowCache.Reach(FRecordCount);
        return true;
    }
    return false;
}

bool TIBCustomDataSet::TakeInsertedRow(const std::byte* Slot)
{
    // Compares the fetched row with each pending inserted row on every identity column. The first
    // match is removed, so each inserted row takes the place of at most one fetched row.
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
    // Only select rows start from the model row. A row from another statement keeps the slot's
    // current bytes and has only its mapped columns overwritten by LoadColumns.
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
        // Select column i fills cell i directly, using the kind settled when the model row was
        // laid out.
        for (int column = 0; column < selectColumns; ++column)
            TIBCellRules::Fill(FCellKinds[static_cast<std::size_t>(column)], slot, column, row->Vars(column));
        return;
    }
    LoadColumns(Query, Slot);
}

void TIBCustomDataSet::LoadColumns(TIBSQL* Query, TRecordBuffer Slot)
{
    // Another statement's columns go to the select's columns of the same name.
    const TIBRowSlot slot(Slot);
    TIBXSQLDA* row = Query->Current();
    // targets gives, for each column of Query, the select column it fills, or -1 for none. The
    // loop stops once as many columns as the select has have been loaded.
    const std::vector<int>& targets = FColumnTargets.Of(FQSelect, Query);
    const int selectColumns = static_cast<int>(FCellKinds.size());
    int loaded = 0;
    for (int j = 0; j < row->Count() && loaded < selectColumns; ++j) {
        const int column = targets[static_cast<std::size_t>(j)];
        if (column < 0)
            continue;
        ++loaded;
        // The cell's null flag and length are reset before Fill, so nothing from the row's earlier
        // value carries over.
        slot.SetIsNull(column, true);
        slot.SetDataLength(column, 0);
        TIBCellRules::Fill(FCellKinds[static_cast<std::size_t>(column)], slot, column, row->Vars(j));
    }
}

bool TIBCustomDataSet::IsVisible(TRecordBuffer Buffer) const
{
    // Visible rows are unmodified, modified or inserted ones, except an unmodified row whose
    // update status is usDeleted; cusDeleted and cusUninserted rows are hidden.
    const TCachedUpdateStatus cached = TIBConstRowSlot(Buffer).CachedUpdateStatus();
    const bool inTypes = cached == cusUnmodified || cached == cusModified || cached == cusInserted;
    return inTypes && !(cached == cusUnmodified && TIBConstRowSlot(Buffer).UpdateStatus() == usDeleted);
}

// ---------------------------------------------------------------- reading rows

TGetResult TIBCustomDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool)
{
    // The starting position is kept so that a fetch that throws can put it back.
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
    // After a row is located, its slot is copied out and hidden rows are skipped in the direction
    // of the read.
    if (result == grOK) {
        ReadSlot(FCurrentRecord, Buffer);
        result = SkipHiddenRows(Buffer, GetMode, start);
    }
    if (result == grOK) {
        SetBookmarkFlag(Buffer, bfCurrent);
        GetCalcFields(Buffer);
    } else {
        // On BOF, EOF or an error, the buffer takes the model row so that no earlier values show.
        // Every result other than grBOF gets the bfEOF flag.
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
    // FRecordCount is the EOF position. For example, with 3 rows cached and the position at 2, the
    // step reaches 3, and the read fetches row 3 or reports EOF.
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
    // Stepping back from 0 gives BOF at -1. Stepping back from 1 up to FRecordCount reads the row
    // before; from the EOF position, that is the last row.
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
        // Going backwards stops at -1 with BOF. Going forwards fetches once past the cache and
        // stops at FRecordCount with EOF. Each step re-reads the slot before testing it again.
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
    // -1 is the BOF position, so a following gmNext reads row 0.
    FCurrentRecord = -1;
}

void TIBCustomDataSet::InternalLast()
{
    FOnNewRow = false;
    // Everything is fetched first so that FRecordCount is final; the position is one past the last
    // row, where gmPrior reads the last row.
    FetchAll();
    FCurrentRecord = FRecordCount;
}

void TIBCustomDataSet::FetchAll()
{
    // Returns quietly on a closed set; otherwise fetches until the select is at its end.
    if (!FOpen)
        return;
    while (!FQSelect->Eof() && FetchRow()) {
    }
}
