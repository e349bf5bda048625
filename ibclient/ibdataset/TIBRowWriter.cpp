#include "ibclient/ibdataset/TIBRowWriter.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <cstring>

TIBRowWriter::TIBRowWriter(TRecordSet& RecordSet, TStatements Statements)
    : FRecordSet(RecordSet), FStatements(Statements)
{
}

void TIBRowWriter::Open(const std::byte* ModelRow, int SlotSize, TLayout Layout)
{
    FSlotSize = SlotSize;
    FLayout = std::move(Layout);
    FOldValues = CopyOfSlot(ModelRow, static_cast<std::size_t>(SlotSize));
    FShownBuffer = CopyOfSlot(ModelRow, static_cast<std::size_t>(SlotSize));
    FStoredBuffer = CopyOfSlot(ModelRow, static_cast<std::size_t>(SlotSize));
}

void TIBRowWriter::Close() noexcept
{
    FOldValues.reset();
    FShownBuffer.reset();
    FStoredBuffer.reset();
    FRefreshError = nullptr;
}

bool TIBRowWriter::Writes(TIBSQL* Statement, int Column)
{
    return FParamSources.Writes(FStatements.Select, Statement, Column);
}

TIBRowWriter::TOutcome TIBRowWriter::Write(TIBSQL* Statement, TRecordBuffer Buffer, QString& Description)
{
    // Only the update and the delete name a row that may have changed
    // meanwhile; an insert (or anything else) that reports no row is
    // complete as it is.
    const bool namesARow = Statement == FStatements.Modify || Statement == FStatements.Delete;
    for (int attempt = 1;; ++attempt) {
        if (Execute(Statement, Buffer) || !namesARow)
            return TOutcome::Written;
        switch (ReadAgain(Statement, Buffer, Description)) {
        case TStoredRow::Gone:
            return TOutcome::Gone;
        case TStoredRow::Changed:
            return TOutcome::Changed;
        case TStoredRow::Unchanged:
            // Stored again with the same values: the write goes to the new
            // version. A row that keeps being stored again under the write
            // is reported as changed after a few tries (it shows as stored).
            if (attempt == kAttempts)
                return TOutcome::Changed;
            break;
        }
    }
}

bool TIBRowWriter::Execute(TIBSQL* Statement, TRecordBuffer Buffer)
{
    BindParams(Statement, Buffer);
    Statement->ExecQuery();
    FGaveRowBack = false;
    if (Statement->SQLType() == SQLExecProcedure && Statement->FieldCount() > 0) {
        // The statement gave back what it stored, or nothing: no second call
        // is needed to learn whether it found its row.
        const bool found = FoundRow(Statement);
        FRecordSet.SetRowsAffected(found ? 1 : 0);
        if (found) {
            FRecordSet.LoadColumns(Statement, Buffer);
            FGaveRowBack = true;
        }
        return found;
    }
    const int rows = Statement->RowsAffected();
    FRecordSet.SetRowsAffected(rows);
    return rows != 0;
}

bool TIBRowWriter::FoundRow(TIBSQL* Statement)
{
    const std::vector<int>& targets = FRecordSet.ColumnTargets(Statement);
    TIBXSQLDA* row = Statement->Current();
    bool anyValue = false;
    for (int i = 0; i < row->Count(); ++i) {
        TIBXSQLVAR* var = row->Vars(i);
        // A row always has its identity and its version: none given back
        // means no row.
        const int target = targets[static_cast<std::size_t>(i)];
        if (target >= 0 && (target == FLayout.RowIdColumn || target == FLayout.RowVersionColumn))
            return !var->IsNull();
        anyValue = anyValue || !var->IsNull();
    }
    // Every value given back may be null on a row that was found: its count says.
    return anyValue || Statement->RowsAffected() > 0;
}

QString TIBRowWriter::BoundRowDescription(TIBSQL* Statement, bool OldValues)
{
    const QString description = FParamSources.Describe(FStatements.Select, Statement, OldValues);
    return description.isEmpty() ? QStringLiteral("number %1").arg(FRecordSet.RecNo()) : description;
}

void TIBRowWriter::BindParams(TIBSQL* Statement, TRecordBuffer Buffer)
{
    if (!Buffer)
        RaiseClientError(ceBufferNotSet);
    if (!Statement->Prepared())
        Statement->Prepare();
    TIBXSQLDA* params = Statement->Params();
    const std::vector<TIBParamSources::TParamSource>& sources = FParamSources.Of(FStatements.Select, Statement);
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
                FRecordSet.ReadOldValues(TIBConstRowSlot(Buffer).RecordNumber(), FOldValues.get());
                oldValues = FOldValues.get();
            }
            source = oldValues;
        }
        // Every buffer has the model row's layout: the column's kind and
        // place were settled at opening.
        const TIBConstRowSlot slot(source);
        if (slot.IsNull(from.Column))
            param->SetIsNull(true);
        else
            TIBCellRules::Bind(FLayout.CellKinds[static_cast<std::size_t>(from.Column)], slot, from.Column, param);
    }
}

void TIBRowWriter::RefreshRow()
{
    if (!FRecordSet.CanRefresh())
        RaiseClientError(ceCannotRefresh);
    const TRecordBuffer row = FRecordSet.ActiveRow();
    if (!row)
        return;
    // Loaded aside, so that a value that fails to convert leaves the row as written.
    TRecordBuffer stored = FStoredBuffer.get();
    std::memcpy(stored, row, static_cast<std::size_t>(FSlotSize));
    if (ReadStoredRow(stored)) {
        std::memcpy(row, stored, static_cast<std::size_t>(FSlotSize));
        FRecordSet.TakeStoredRow(row, nullptr, false);
    }
}

bool TIBRowWriter::ReadStoredRow(TRecordBuffer Row)
{
    TIBSQL* refresh = FStatements.Refresh;
    BindParams(refresh, Row);
    refresh->ExecQuery();
    bool found = false;
    try {
        if (refresh->Next()) {
            FRecordSet.LoadRow(refresh, Row, TIBConstRowSlot(Row).RecordNumber());
            found = true;
        }
    } catch (...) {
        try {
            refresh->Close();
        } catch (...) {
        }
        throw;
    }
    refresh->Close();
    return found;
}

TIBRowWriter::TStoredRow TIBRowWriter::ReadAgain(TIBSQL* Statement, TRecordBuffer Buffer, QString& Description)
{
    const bool deleting = Statement == FStatements.Delete;
    if (!FRecordSet.CanRefresh())
        RaiseClientError(deleting ? ceRowNotDeleted : ceRowNotUpdated, {BoundRowDescription(Statement, true)});
    // The row as it was shown, read again by its identity.
    const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
    TRecordBuffer shown = FShownBuffer.get();
    FRecordSet.ReadOldValues(recordNumber, shown);
    Description = FRecordSet.DescribeRow(shown);
    TRecordBuffer stored = FStoredBuffer.get();
    std::memcpy(stored, shown, static_cast<std::size_t>(FSlotSize));
    if (!ReadStoredRow(stored))
        return TStoredRow::Gone;
    const int columns = static_cast<int>(FLayout.CellKinds.size());
    bool sameValues = true;
    for (int column = 0; column < columns && sameValues; ++column)
        sameValues = column == FLayout.RowVersionColumn || SameCell(TIBConstRowSlot(stored), TIBConstRowSlot(shown), column);
    // Every copy of the row takes what is stored: the cache, the snapshot
    // that later OLD_ values come from, and the buffer the views show. A
    // pending edit keeps what it assigned (the cells that differ from the
    // row as shown) over the stored values; anything else takes them all.
    const bool pendingEdit = FRecordSet.EditPending();
    for (int column = 0; column < columns; ++column)
        if (!pendingEdit || SameCell(TIBConstRowSlot(Buffer), TIBConstRowSlot(shown), column))
            CopyCell(TIBRowSlot(Buffer), TIBConstRowSlot(stored), column);
    FRecordSet.TakeStoredRow(Buffer, stored, !sameValues);
    return sameValues ? TStoredRow::Unchanged : TStoredRow::Changed;
}
