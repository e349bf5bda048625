/*
 * Implements the record set base. It covers opening and closing, a window of record buffers,
 * navigation, and the edit protocol of Edit, Insert, Append, Post, Cancel and Delete. FBuffers
 * holds FBufferCount+1 buffers: indexes below FRecordCount are the window's rows, FActiveRecord is
 * the active one, and index FRecordCount is a scratch buffer for the next fetch. FCurrentRecord is
 * the window row the concrete cursor stands on, or -1. The concrete class supplies GetRecord and
 * the Internal steps; the base calls them, fires the before and after events, and tells links
 * through DataEvent.
 */
#include "ibclient/dataset/TDataSet.h"

#include "ibclient/dataset/TBCDField.h"
#include "ibclient/dataset/TBlobField.h"
#include "ibclient/dataset/TBooleanField.h"
#include "ibclient/dataset/TDataLink.h"
#include "ibclient/dataset/TDataSource.h"
#include "ibclient/dataset/TDateTimeField.h"
#include "ibclient/dataset/TFMTBCDField.h"
#include "ibclient/dataset/TFloatField.h"
#include "ibclient/dataset/TIntegerField.h"
#include "ibclient/dataset/TLargeintField.h"
#include "ibclient/dataset/TStringField.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
const char* const SDataSetClosed = "Cannot perform this operation on a closed dataset";
const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SDataSetReadOnly = "Cannot modify a read-only dataset";
const char* const SDataSetEmpty = "Cannot perform this operation on an empty dataset";
const char* const SFieldRequired = "Field '%1' must have a value";
const char* const SRecordNotFound = "Record not found";

// Set-key counts as an edit mode here, as it does for a link's Editing.
bool InEditModes(TDataSetState state)
{
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}

} // namespace

void DatabaseError(const QString& Message, const TComponent* Component)
{
    // A named component prefixes its name, so a component named Q1 gives "Q1: Record not found".
    if (Component && !Component->Name().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: %2").arg(Component->Name(), Message));
    throw EDatabaseError(Message);
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFieldDefs(this) {}

TDataSet::~TDataSet()
{
    // The concrete part is gone: its steps cannot run any more. A concrete
    // record set has closed in its own destructor (BeginDestroy).
    Destroying();
    // The sources are detached before the fields are destroyed, so views see the inactive state
    // while the fields still exist.
    DetachDataSources();
    DestroyFields();
}

void TDataSet::BeginDestroy() noexcept
{
    Destroying();
    try {
        // The close comes first, so attached views get the inactive state; any failure is
        // swallowed because the function is noexcept.
        SetActive(false);
    } catch (...) {
        // Nothing can report the failure of a close during destruction.
    }
    DetachDataSources();
}

void TDataSet::DetachDataSources() noexcept
{
    while (!FDataSources.empty()) {
        TDataSource* source = FDataSources.back();
        FDataSources.pop_back();
        // Each source loses its record set and re-evaluates its state, so its links go inactive.
        source->FDataSet = nullptr;
        try {
            source->UpdateState();
        } catch (...) {
            // A view failing while its record set goes away.
        }
    }
    // The chain is emptied because none of its links is reachable through a source any more.
    FFirstDataLink = nullptr;
}

// ---- Opening and closing ------------------------------------------------

void TDataSet::SetActive(bool Value)
{
    if (Active() == Value)
        return;
    if (Value) {
        Fire(FBeforeOpen, this);
        try {
            DoInternalOpen();
        } catch (...) {
            // Cleanup runs with the failure flag, and the open's own error is rethrown.
            OpenCursorComplete(true);
            throw;
        }
        OpenCursorComplete(false);
    } else {
        if (!IsDestroying())
            Fire(FBeforeClose, this);
        // The state turns inactive before the cursor closes, so links deactivate while the buffers
        // still exist.
        SetState(dsInactive);
        CloseCursor();
        if (!IsDestroying())
            Fire(FAfterClose, this);
    }
}

void TDataSet::DoInternalOpen()
{
    // A record set opened with no fields is marked as using default fields; CloseCursor clears the
    // mark.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    // The flag is set before the window fills, so a failure in UpdateBufferCount still leaves
    // OpenCursorComplete in the browse branch.
    FInternalOpenComplete = true;
    UpdateBufferCount();
    FBOF = true;
}

void TDataSet::OpenCursorComplete(bool OpenFailed)
{
    if (FInternalOpenComplete) {
        SetState(dsBrowse);
        Fire(FAfterOpen, this);
        // AfterScroll fires only when the open produced rows.
        if (!IsEmpty())
            Fire(FAfterScroll, this);
    } else {
        SetState(dsInactive);
        if (OpenFailed) {
            // The error of the open step is the one the caller sees.
            try {
                // A cleanup error is dropped so that the caller sees the open's error.
                CloseCursor();
            } catch (...) {
            }
        } else {
            CloseCursor();
        }
    }
}

void TDataSet::CloseCursor()
{
    // The window is torn down before InternalClose, and FDefaultFields is cleared whether or not
    // the close throws.
    FInternalOpenComplete = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    FBufferCount = 0;
    try {
        InternalClose();
    } catch (...) {
        FDefaultFields = false;
        throw;
    }
    FDefaultFields = false;
}

void TDataSet::SetState(TDataSetState Value)
{
    if (FState != Value) {
        FState = Value;
        // Any state change discards the modified flag before links re-evaluate their state.
        FModified = false;
        DataEvent(deUpdateState, 0);
    }
}

void TDataSet::CheckActive()
{
    if (FState == dsInactive)
        DatabaseError(QString::fromLatin1(SDataSetClosed), this);
}

void TDataSet::CheckCanModify()
{
    if (!CanModify())
        DatabaseError(QString::fromLatin1(SDataSetReadOnly), this);
}

// ---- The window -----------------------------------------------------------

void TDataSet::ClearBuffers()
{
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

void TDataSet::ActivateBuffers()
{
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

void TDataSet::SetBufListSize(int Value)
{
    // A negative size is treated as 0; surplus buffers are freed from the end and missing ones
    // allocated.
    const auto size = static_cast<std::size_t>(std::max(Value, 0));
    while (FBuffers.size() > size) {
        TRecordBuffer buffer = FBuffers.back();
        FBuffers.pop_back();
        FreeRecordBuffer(buffer);
    }
    FBuffers.reserve(size);
    while (FBuffers.size() < size)
        FBuffers.push_back(AllocRecordBuffer());
}

void TDataSet::MoveBuffer(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    auto first = FBuffers.begin();
    // Only the buffer moves, and the ones between shift by one. From 0 to 3, [A,B,C,D] becomes
    // [B,C,D,A]; from 3 to 0 it becomes [D,A,B,C].
    if (CurIndex < NewIndex)
        std::rotate(first + CurIndex, first + CurIndex + 1, first + NewIndex + 1);
    else
        std::rotate(first + NewIndex, first + CurIndex, first + CurIndex + 1);
}

void TDataSet::AdjustFirstRecord(int Delta)
{
    if (Delta == 0)
        return;
    // Only active links are shifted; an inactive link is placed again by UpdateRange when it
    // activates.
    for (TDataLink* link = FFirstDataLink; link; link = link->FNext)
        if (link->Active())
            link->FFirstRecord += Delta;
}

void TDataSet::SetBufferCount(int Value)
{
    if (Value == FBufferCount)
        return;
    if (Value < FBufferCount && FRecordCount > 0) {
        // Keep the rows from the first one any view shows onwards, but never
        // lose the active row: a view whose range is stale must not push it
        // out of the window.
        int delta = FActiveRecord;
        for (TDataLink* link = FFirstDataLink; link; link = link->FNext)
            if (link->Active() && link->FFirstRecord < delta)
                delta = link->FFirstRecord;
        delta = std::max({delta, FActiveRecord - Value + 1, 0});
        const int kept = std::min(FRecordCount - delta, Value);
        for (int i = 0; i < kept; ++i)
            MoveBuffer(i + delta, i);
        FRecordCount = kept;
        FActiveRecord -= delta;
        if (FCurrentRecord != -1)
            FCurrentRecord -= delta;
        // The cursor may have stood on a row that left the window.
        if (FCurrentRecord < 0 || FCurrentRecord >= FRecordCount)
            FCurrentRecord = -1;
        AdjustFirstRecord(-delta);
    }
    // The extra buffer is the scratch slot.
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    if (!IsDestroying()) {
        // Growing refills the window forward, then backward. Rows taken in before the old first
        // row push every view's first row down by that many.
        GetNextRecords();
        AdjustFirstRecord(GetPriorRecords());
    }
}

void TDataSet::UpdateBufferCount()
{
    // The chain is rebuilt always, so that it never names a link that has
    // left; the window is resized only while the cursor is open.
    int maxBufferCount = 1;
    FFirstDataLink = nullptr;
    for (auto source = FDataSources.rbegin(); source != FDataSources.rend(); ++source) {
        const std::vector<TDataLink*>& links = (*source)->FDataLinks;
        for (auto link = links.rbegin(); link != links.rend(); ++link) {
            (*link)->FNext = FFirstDataLink;
            FFirstDataLink = *link;
            maxBufferCount = std::max(maxBufferCount, (*link)->BufferCount());
        }
    }
    if (IsCursorOpen())
        SetBufferCount(maxBufferCount);
}

void TDataSet::SetCurrentRecord(int Index)
{
    if (FCurrentRecord == Index)
        return;
    TRecordBuffer buffer = Buffers(Index);
    // Inserted and fetched rows are repositioned by bookmark; a row marked BOF or EOF sends the
    // cursor to the first or last row.
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos()
{
    // An empty window leaves the cursor where it is.
    if (FRecordCount > 0)
        SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord()
{
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    // Each fetch lands in the scratch buffer just past the window's rows.
    const bool ok = GetRecord(Buffers(FRecordCount), mode, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    // If the window was empty, it becomes one row. If it has room, it grows. If it is full, the
    // first buffer rotates to the scratch slot, so the new row becomes the last and every row
    // index shifts down by one.
    if (FRecordCount == 0)
        ActivateBuffers();
    else if (FRecordCount < FBufferCount)
        ++FRecordCount;
    else
        MoveBuffer(0, FRecordCount);
    FCurrentRecord = FRecordCount - 1;
    return true;
}

bool TDataSet::GetPriorRecord()
{
    if (FRecordCount > 0)
        SetCurrentRecord(0);
    const bool ok = GetRecord(Buffers(FRecordCount), gmPrior, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else {
        // The fetched row moves to the front. While the window has room, the active index rises to
        // follow its row. When the window is full, the last row falls into the scratch slot.
        MoveBuffer(FRecordCount, 0);
        if (FRecordCount < FBufferCount) {
            ++FRecordCount;
            ++FActiveRecord;
        }
    }
    FCurrentRecord = 0;
    return true;
}

int TDataSet::GetNextRecords()
{
    int count = 0;
    // Fetching stops when the window is full or the cursor runs out of rows.
    while (FRecordCount < FBufferCount && GetNextRecord())
        ++count;
    return count;
}

int TDataSet::GetPriorRecords()
{
    int count = 0;
    while (FRecordCount < FBufferCount && GetPriorRecord())
        ++count;
    return count;
}

// ---- Navigation -----------------------------------------------------------

void TDataSet::First()
{
    // Pending edits are posted or cancelled before the window is discarded.
    CheckBrowseMode();
    Fire(FBeforeScroll, this);
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        // Views are told and AfterScroll fires even when the fill fails, so they show the partial
        // window.
        FBOF = true;
        DataEvent(deDataSetChange, 0);
        Fire(FAfterScroll, this);
        throw;
    }
    FBOF = true;
    DataEvent(deDataSetChange, 0);
    Fire(FAfterScroll, this);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    Fire(FBeforeScroll, this);
    ClearBuffers();
    try {
        InternalLast();
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        FEOF = true;
        DataEvent(deDataSetChange, 0);
        Fire(FAfterScroll, this);
        throw;
    }
    FEOF = true;
    DataEvent(deDataSetChange, 0);
    Fire(FAfterScroll, this);
}

int TDataSet::MoveBy(int Distance)
{
    CheckBrowseMode();
    Fire(FBeforeScroll, this);
    // BeforeScroll has already fired even when nothing moves and 0 is returned.
    if ((Distance > 0 && FEOF) || (Distance < 0 && FBOF) || Distance == 0)
        return 0;
    FBOF = false;
    FEOF = false;
    const int oldRecordCount = FRecordCount;
    int scrollCount = 0;
    int result = 0;
    auto finish = [&] {
        // A window that grew is a full change; otherwise links get the scroll count to shift their
        // first row.
        if (FRecordCount != oldRecordCount)
            DataEvent(deDataSetChange, 0);
        else
            DataEvent(deDataSetScroll, scrollCount);
        Fire(FAfterScroll, this);
    };
    try {
        while (Distance > 0) {
            if (FActiveRecord < FRecordCount - 1) {
                ++FActiveRecord;
            } else {
                // A row fetched into a full window pushes the first row out. For example, with
                // BufferCount 3 and active 2, MoveBy(1) leaves active at 2 and makes scrollCount
                // -1.
                const int scrolls = FRecordCount < FBufferCount ? 0 : 1;
                if (!GetNextRecord()) {
                    FEOF = true;
                    break;
                }
                scrollCount -= scrolls;
                // When the window grew instead, the new row is at the end and the active row steps
                // onto it.
                if (FActiveRecord < FRecordCount - 1)
                    ++FActiveRecord;
            }
            --Distance;
            ++result;
        }
        while (Distance < 0) {
            if (FActiveRecord > 0) {
                --FActiveRecord;
            } else {
                // Likewise backwards: a full window pushes its last row out, and scrollCount rises
                // by one.
                const int scrolls = FRecordCount < FBufferCount ? 0 : 1;
                if (!GetPriorRecord()) {
                    FBOF = true;
                    break;
                }
                scrollCount += scrolls;
                if (FActiveRecord > 0)
                    --FActiveRecord;
            }
            ++Distance;
            --result;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

void TDataSet::Resync(TResyncMode Mode)
{
    TRecordBuffer scratch = Buffers(FRecordCount);
    // Exact mode requires the cursor's current row itself and fails otherwise.
    if (Mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK)
            DatabaseError(QString::fromLatin1(SRecordNotFound), this);
    } else if (GetRecord(scratch, gmCurrent, false) != grOK && GetRecord(scratch, gmNext, false) != grOK
               && GetRecord(scratch, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // Centering on a window of 11 keeps 5 rows before the active one; otherwise the active row
    // keeps its index.
    int count = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    // The row just read becomes the window's only row, then up to count rows are fetched before
    // it, the rest after it, and more before it if the end was reached.
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    try {
        while (count > 0 && GetPriorRecord())
            --count;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// ---- The edit protocol ------------------------------------------------------

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    // Links write their pending edits first; an unmodified edit or insert is then cancelled rather
    // than posted.
    DataEvent(deCheckBrowseMode, 0);
    switch (FState) {
    case dsEdit:
    case dsInsert:
        UpdateRecord();
        if (FModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

void TDataSet::UpdateRecord()
{
    if (!InEditModes(FState))
        DatabaseError(QString::fromLatin1(SNotEditing), this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckOperation(void (TDataSet::*Operation)(), const TDataSetErrorEvent& ErrorEvent)
{
    for (;;) {
        try {
            // The cursor is put back on the active row before every attempt, retries included.
            UpdateCursorPos();
            (this->*Operation)();
            return;
        } catch (EDatabaseError& e) {
            // Without a handler the action stays daFail and the error is rethrown. Abort leaves
            // through Abort, and any other action runs the step again.
            TDataAction action = daFail;
            if (ErrorEvent)
                ErrorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
            // daRetry: run the step again.
        }
    }
}

void TDataSet::Edit()
{
    if (FState == dsEdit || FState == dsInsert)
        return;
    // Editing an empty record set starts an insert instead.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(&TDataSet::InternalEdit, FOnEditError);
    // Calculated fields are refreshed on the active row before the state becomes edit.
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(FAfterEdit, this);
}

void TDataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    // Insert and Append move the active row, so scroll events bracket them.
    Fire(FBeforeScroll, this);
}

void TDataSet::InitRecord(TRecordBuffer Buffer)
{
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // The bookmark flag is set after InternalInitRecord.
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        Fire(FOnNewRecord, this);
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as modifications, so CheckBrowseMode cancels a new
    // row that nobody touched afterwards.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    Fire(FAfterInsert, this);
    Fire(FAfterScroll, this);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // The new row carries the active row's bookmark so that the concrete insert knows its place;
    // in an empty window it is marked BOF instead.
    std::byte bookmark[BookmarkSize] = {};
    const bool hadRows = FRecordCount > 0;
    if (hadRows)
        GetBookmarkData(ActiveBuffer(), bookmark);
    // The scratch buffer takes the active index, and the rows from there on shift down; if the
    // window is full, the last row falls into the scratch slot.
    MoveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (hadRows)
        SetBookmarkData(buffer, bookmark);
    else
        SetBookmarkFlag(buffer, bfBOF);
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    // The buffers moved: the cursor's window index no longer names its row.
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    // The window is cleared, the new row is flagged EOF as the only row, and earlier rows are
    // fetched in front of it, so it ends up last and active.
    ClearBuffers();
    TRecordBuffer buffer = Buffers(0);
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post()
{
    // Links write their edits first; UpdateRecord fails outside the edit modes.
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(FBeforePost, this);
    const bool edited = FState == dsEdit;
    CheckOperation(&TDataSet::InternalPost, FOnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    // Only a posted edit can keep the window, and only if the concrete class allows it and the
    // active row reads back unchanged; otherwise the window is rebuilt.
    if (!edited || !PostedEditKeepsWindow() || !RefreshActiveRecord())
        Resync(0);
    Fire(FAfterPost, this);
}

bool TDataSet::RefreshActiveRecord()
{
    // A window that is not full may have rows to take in: that is Resync's.
    // Otherwise the concrete cursor still stands on the posted row: it is
    // read into the scratch buffer, which takes the active buffer's place
    // when it holds the same row.
    if (FRecordCount < FBufferCount || FActiveRecord >= FRecordCount)
        return false;
    TRecordBuffer scratch = Buffers(FRecordCount);
    TRecordBuffer active = ActiveBuffer();
    // The row read back must be a real row, flagged current, for the bookmarks to be compared.
    const bool read = GetRecord(scratch, gmCurrent, false) == grOK && GetBookmarkFlag(scratch) == bfCurrent;
    std::byte posted[BookmarkSize] = {};
    std::byte found[BookmarkSize] = {};
    if (read) {
        GetBookmarkData(active, posted);
        GetBookmarkData(scratch, found);
    }
    if (!read || std::memcmp(posted, found, BookmarkSize) != 0) {
        // The read may have moved the cursor: back to the posted row.
        CursorPosChanged();
        UpdateCursorPos();
        return false;
    }
    // The fresh copy replaces the active row, and the old active buffer becomes the scratch slot.
    std::swap(FBuffers[static_cast<std::size_t>(FRecordCount)], FBuffers[static_cast<std::size_t>(FActiveRecord)]);
    FCurrentRecord = FActiveRecord;
    DataEvent(deDataSetChange, 0);
    return true;
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(FBeforeCancel, this);
    // Only a cancelled insert removes a row from view, so only it fires the scroll events.
    const bool scrollEvents = FState == dsInsert;
    if (scrollEvents)
        Fire(FBeforeScroll, this);
    // InternalCancel runs with the cursor on the active row.
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Fire(FAfterCancel, this);
    if (scrollEvents)
        Fire(FAfterScroll, this);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting during an insert or in set-key state goes to Cancel instead.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        DatabaseError(QString::fromLatin1(SDataSetEmpty), this);
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    Fire(FBeforeScroll, this);
    CheckOperation(&TDataSet::InternalDelete, FOnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Fire(FAfterDelete, this);
    Fire(FAfterScroll, this);
}

void TDataSet::InternalInsert() {}
void TDataSet::InternalEdit() {}
void TDataSet::InternalPost()
{
    // The base post only checks required fields; a concrete class adds the write.
    CheckRequiredFields();
}
void TDataSet::InternalCancel() {}
void TDataSet::InternalDelete() {}

void TDataSet::DoBeforeEdit()
{
    Fire(FBeforeEdit, this);
}

void TDataSet::DoBeforeInsert()
{
    Fire(FBeforeInsert, this);
}

void TDataSet::DoBeforeDelete()
{
    Fire(FBeforeDelete, this);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::GetCalcFields(TRecordBuffer Buffer)
{
    // The handler runs only when calculated fields exist and one is assigned.
    if ((FCalcFieldsSize == 0 && !FInternalCalcFields) || !FOnCalcFields)
        return;
    const TDataSetState saved = FState;
    // During the handler the state reads as dsCalcFields, and it is restored even when the handler
    // throws.
    FState = dsCalcFields;
    try {
        ClearCalcFields(Buffer);
        FOnCalcFields(this);
    } catch (...) {
        FState = saved;
        throw;
    }
    FState = saved;
}

void TDataSet::CheckRequiredFields()
{
    for (TField* field : FFields) {
        // Only data fields that are required, writable and null fail. The first such field is
        // focused before the error is raised.
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
            field->FocusControl();
            DatabaseError(QString::fromLatin1(SFieldRequired).arg(field->DisplayName()));
        }
    }
}
