/*
 * Implements a view's link to a data source. UpdateState derives the active and editing flags from
 * the source's state, and SetActive and UpdateRange keep FFirstRecord so that the record set's
 * active row lies among the view's BufferCount rows. DataEvent receives every notification and
 * dispatches it to the virtual reactions, adjusting FFirstRecord for changes and scrolls. As a
 * friend, the link reads the record set's FActiveRecord and FRecordCount directly, and a
 * BufferCount change makes the record set resize its window.
 */
#include "ibclient/dataset/TDataLink.h"

#include "ibclient/dataset/TDataSet.h"
#include "ibclient/dataset/TDataSource.h"

#include <algorithm>

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    if (FDataSource) {
        // The link goes away whatever its fixed flag says; the reactions of a
        // derived link no longer exist, so only the list is updated.
        TDataSource* source = FDataSource;
        // The pointer is cleared before the list is edited, so nothing reached from
        // UpdateBufferCount sees this half-destroyed link as attached.
        FDataSource = nullptr;
        std::erase(source->FDataLinks, this);
        if (source->FDataSet) {
            try {
                // UpdateBufferCount rebuilds the record set's link chain, so no FNext pointer
                // keeps naming this link after it is gone.
                source->FDataSet->UpdateBufferCount();
            } catch (...) {
                // Reading rows into the resized window failed; nothing to tell.
            }
        }
    }
}

void TDataLink::SetDataSource(TDataSource* ADataSource)
{
    // Setting the same source returns before the fixed check, so it never fails.
    if (FDataSource == ADataSource)
        return;
    if (FDataSourceFixed)
        DatabaseError(QStringLiteral("DataSource cannot be changed"), FDataSource);
    // The old source releases the link before the new one takes it.
    if (FDataSource)
        FDataSource->RemoveDataLink(this);
    if (ADataSource)
        ADataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool Value)
{
    if (FReadOnly != Value) {
        FReadOnly = Value;
        UpdateState();
    }
}

void TDataLink::SetBufferCount(int Value)
{
    // Zero or a negative count becomes 1.
    Value = std::max(Value, 1);
    if (FBufferCount == Value)
        return;
    FBufferCount = Value;
    // The record set's window is resized first, and the range is then recomputed against its new
    // row count.
    if (FActive) {
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int TDataLink::ActiveRecord() const
{
    if (!FDataSource || !FDataSource->DataSet() || FDataSource->State() == dsSetKey)
        return 0;
    // With the record set's active row at 7 and FFirstRecord at 5, the view's active row is 2.
    return FDataSource->DataSet()->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(int Value)
{
    if (FDataSource && FDataSource->DataSet() && FDataSource->State() != dsSetKey)
        FDataSource->DataSet()->FActiveRecord = Value + FFirstRecord;
}

int TDataLink::RecordCount() const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return 0;
    // For example, BufferCount 10 over a window of 3 rows gives 3.
    return std::min(FBufferCount, dataSet->FRecordCount);
}

bool TDataLink::Edit()
{
    if (!FReadOnly && FDataSource)
        FDataSource->Edit();
    // The answer is FEditing, which is updated when the source's state notification comes back
    // through DataEvent.
    return FEditing;
}

void TDataLink::UpdateRecord()
{
    // FUpdating suppresses RecordChanged while the view writes its own edit, and it is cleared
    // again even when UpdateData throws.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

int TDataLink::MoveBy(int Distance)
{
    return DataSet()->MoveBy(Distance);
}

bool TDataLink::Bof() const
{
    return DataSet()->Bof();
}

bool TDataLink::Eof() const
{
    return DataSet()->Eof();
}

void TDataLink::DataSetScrolled(int)
{
    DataSetChanged();
}

void TDataLink::RecordChanged(TField*) {}

void TDataLink::FocusControl(TField**) {}

void TDataLink::UpdateState()
{
    // Active is updated before Editing, so ActiveChanged runs before EditingChanged.
    SetActive(FDataSource && FDataSource->State() != dsInactive);
    const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
    SetEditing((state == dsEdit || state == dsInsert || state == dsSetKey) && !FReadOnly);
}

void TDataLink::SetActive(bool Value)
{
    if (FActive == Value)
        return;
    FActive = Value;
    if (Value)
        UpdateRange();
    else
        FFirstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value)
{
    if (FEditing != Value) {
        FEditing = Value;
        EditingChanged();
    }
}

void TDataLink::UpdateRange()
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return;
    const int active = dataSet->FActiveRecord;
    // With active 12, BufferCount 5 and 20 rows, lowest is 8 and highest is 12. FFirstRecord 3 is
    // raised to 8; FFirstRecord 10 stays 10, and the step below lowers it to 9.
    const int lowest = std::max(active - FBufferCount + 1, 0);
    const int highest = std::max(std::min(active, dataSet->FRecordCount - FBufferCount), 0);
    FFirstRecord = std::max(FFirstRecord, lowest);
    FFirstRecord = std::min(FFirstRecord, highest);
    // When the active row is not on the view's last line and room remains above, the view shifts
    // up one row.
    if (FFirstRecord > 0 && active - FFirstRecord < FBufferCount - 1)
        --FFirstRecord;
}

void TDataLink::DataEvent(TDataEvent Event, TEventInfo Info)
{
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive)
        return;
    switch (Event) {
    case deFieldChange:
    case deRecordChange:
        if (!FUpdating)
            RecordChanged(reinterpret_cast<TField*>(Info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        // Info is how far the record set shifted its window, negative when rows scrolled out at
        // the top. The view is then moved just enough to keep the active row visible. For example,
        // with BufferCount 3, FFirstRecord 0 and active 4, count is 2 and FFirstRecord becomes 2.
        FFirstRecord += static_cast<int>(Info);
        const int active = DataSet()->FActiveRecord;
        int count = 0;
        if (active > FFirstRecord + FBufferCount - 1)
            count = active - (FFirstRecord + FBufferCount - 1);
        else if (active < FFirstRecord)
            count = active - FFirstRecord;
        FFirstRecord += count;
        if (Event == deDataSetChange)
            DataSetChanged();
        else if (Event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        // The data set asks every link to write its pending edit.
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField**>(Info));
        break;
    default:
        break;
    }
}
