#include "ibclient/ibdataset/TIBRowWriter.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/ibdataset/TIBCellRules.h"
#include "ibclient/ibdataset/TIBCustomDataSet.h"
#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <cstring>

TIBRowWriter::TIBRowWriter(TIBCustomDataSet& DataSet) : FDataSet(DataSet)
{
}

void TIBRowWriter::Open(const std::byte* ModelRow, int SlotSize)
{
    FSlotSize = SlotSize;
    FOldValues = CopyOfSlot(ModelRow, static_cast<std::size_t>(SlotSize));
    FStoredBuffer = CopyOfSlot(ModelRow, static_cast<std::size_t>(SlotSize));
}

void TIBRowWriter::Close() noexcept
{
    FOldValues.reset();
    FStoredBuffer.reset();
    FRefreshError = nullptr;
}

bool TIBRowWriter::Writes(TIBSQL* Statement, int Column)
{
    return FParamSources.Writes(FDataSet.FQSelect, Statement, Column);
}

int TIBRowWriter::Execute(TIBSQL* Statement, TRecordBuffer Buffer)
{
    BindParams(Statement, Buffer);
    Statement->ExecQuery();
    FDataSet.FRowsAffected = Statement->RowsAffected();
    return FDataSet.FRowsAffected;
}

void TIBRowWriter::ExecuteWrite(TIBSQL* Statement, TRecordBuffer Buffer)
{
    TIBCustomDataSet& ds = FDataSet;
    // An update that changed no row wrote nothing: the row was changed or
    // deleted meanwhile. The post fails and the edit stays pending.
    if (Execute(Statement, Buffer) == 0 && Statement == ds.FQModify) {
        QString description;
        const TStoredRow found = ReadAgain(Statement, Buffer, description);
        const int recordNumber = TIBConstRowSlot(Buffer).RecordNumber();
        if (found == TStoredRow::Gone && recordNumber >= 0) {
            // Gone: the row leaves the record set. The post drops the edit
            // (see TIBCustomDataSet::Post) through a snapshot that is
            // already deleted.
            const TIBRowSlot snapshot(ds.FOldBuffer.get());
            snapshot.SetUpdateStatus(usDeleted);
            snapshot.SetCachedUpdateStatus(cusUnmodified);
            snapshot.SetRecordNumber(recordNumber);
            ++ds.FDeletedRecords;
        }
        RaiseClientError(found == TStoredRow::Gone ? ceRowDeletedMeanwhile : ceRowChangedMeanwhile,
                         {description, QStringLiteral("updated")});
    }
    TIBRowSlot(Buffer).SetUpdateStatus(usUnmodified);
    TIBRowSlot(Buffer).SetCachedUpdateStatus(cusUnmodified);
    ds.SetModified(false);
    ds.WriteSlot(Buffer);
    // The row is now as written: later OLD_ values come from it, not from
    // the snapshot taken before the edit.
    TIBRowSlot(ds.FOldBuffer.get()).SetRecordNumber(-1);
    if ((ds.FForcedRefresh || ds.FNeedsRefresh) && (ds.FLiveMode & lmRefresh)) {
        // The write went through; a failing refresh must not undo the post
        // (the row would return to its old values on the next move).
        try {
            RefreshRow();
        } catch (...) {
            FRefreshError = std::current_exception();
        }
    }
}

QString TIBRowWriter::BoundRowDescription(TIBSQL* Statement, bool OldValues)
{
    const QString description = FParamSources.Describe(FDataSet.FQSelect, Statement, OldValues);
    return description.isEmpty() ? QStringLiteral("number %1").arg(FDataSet.RecNo()) : description;
}

void TIBRowWriter::BindParams(TIBSQL* Statement, TRecordBuffer Buffer)
{
    if (!Buffer)
        RaiseClientError(ceBufferNotSet);
    if (!Statement->Prepared())
        Statement->Prepare();
    TIBXSQLDA* params = Statement->Params();
    const std::vector<TIBParamSources::TParamSource>& sources = FParamSources.Of(FDataSet.FQSelect, Statement);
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
                TRecordBuffer snapshot = FDataSet.FOldBuffer.get();
                if (recordNumber >= 0 && recordNumber == TIBConstRowSlot(snapshot).RecordNumber()) {
                    oldValues = snapshot;
                } else {
                    FDataSet.ReadOldValues(recordNumber, FOldValues.get());
                    oldValues = FOldValues.get();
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
            TIBCellRules::Bind(FDataSet.FCellKinds[static_cast<std::size_t>(from.Column)], slot, from.Column, param);
    }
}

void TIBRowWriter::RefreshRow()
{
    if (!(FDataSet.FLiveMode & lmRefresh))
        RaiseClientError(ceCannotRefresh);
    const TRecordBuffer row = FDataSet.ActiveRowBuffer();
    if (!row)
        return;
    // Loaded aside, so that a value that fails to convert leaves the row as written.
    TRecordBuffer stored = FStoredBuffer.get();
    std::memcpy(stored, row, static_cast<std::size_t>(FSlotSize));
    if (ReadStoredRow(stored, nullptr)) {
        std::memcpy(row, stored, static_cast<std::size_t>(FSlotSize));
        FDataSet.WriteSlot(row);
    }
}

bool TIBRowWriter::ReadStoredRow(TRecordBuffer Row, QString* Description)
{
    TIBSQL* refresh = FDataSet.FQRefresh;
    BindParams(refresh, Row);
    if (Description)
        *Description = BoundRowDescription(refresh, false);
    refresh->ExecQuery();
    bool found = false;
    try {
        if (refresh->Next()) {
            FDataSet.LoadRow(refresh, Row, TIBConstRowSlot(Row).RecordNumber());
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
    TIBCustomDataSet& ds = FDataSet;
    const bool deleting = Statement == ds.FQDelete;
    if (!(ds.FLiveMode & lmRefresh))
        RaiseClientError(deleting ? ceRowNotDeleted : ceRowNotUpdated, {BoundRowDescription(Statement, true)});
    // The row as it was shown, read again by its key.
    TRecordBuffer stored = FStoredBuffer.get();
    ds.ReadOldValues(TIBConstRowSlot(Buffer).RecordNumber(), stored);
    const TIBOwnedSlot shown = CopyOfSlot(stored, static_cast<std::size_t>(FSlotSize));
    if (!ReadStoredRow(stored, &Description))
        return TStoredRow::Gone;
    if (deleting) {
        // The row stays, now showing what the database holds.
        std::memcpy(Buffer, stored, static_cast<std::size_t>(FSlotSize));
    } else {
        // What the operator typed stays pending over the stored values;
        // every other column, and the old values a repeated post compares,
        // become the stored ones.
        for (int column = 0; column < static_cast<int>(ds.FCellKinds.size()); ++column)
            if (SameCell(TIBConstRowSlot(Buffer), TIBConstRowSlot(shown.get()), column))
                CopyCell(TIBRowSlot(Buffer), TIBConstRowSlot(stored), column);
        std::memcpy(ds.FOldBuffer.get(), stored, static_cast<std::size_t>(FSlotSize));
    }
    ds.WriteSlot(Buffer);
    ds.DataEvent(deRecordChange, 0);
    return TStoredRow::Changed;
}
