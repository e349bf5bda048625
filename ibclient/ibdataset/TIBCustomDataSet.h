// TIBCustomDataSet is defined in TIBCustomDataSet.cpp (preparing, opening,
// field values, writing back) and TIBCustomDataSet.rows.cpp (the row cache
// and the reading of rows from it).
//
// TIBCustomDataSet: the buffered, updatable record set over one select. It
// executes the select, keeps every fetched row in a row cache (one
// contiguous block of fixed-size slots, grown BufferChunks rows at a time),
// serves those rows to the generic record set, and writes changes back
// through the modify, insert and delete statements with parameters bound
// from the row's new values and, for names beginning with OLD_, from the row
// as it was when it entered edit state.
//
// Rows are fetched only when navigation or a view needs them, one fetch per
// row; commit-retaining leaves the cursor, the cache and the window as they
// are, so a walk over the rows never re-executes the select.
#pragma once

#include "ibclient/dataset/TDataSet.h"
#include "ibclient/ibdataset/TIBCellRules.h"
#include "ibclient/ibdataset/TIBColumnTargets.h"
#include "ibclient/ibdataset/TIBRowCache.h"
#include "ibclient/ibdataset/TIBRowWriter.h"
#include "ibclient/sql/TIBSQL.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TIBBase;
class TIBDatabase;
class TIBTransaction;
class TIBXSQLDA;
class TIBXSQLVAR;

enum TLiveModeFlag : unsigned { lmInsert = 1, lmModify = 2, lmDelete = 4, lmRefresh = 8 };

// A select column as a statement of the record set's own names it: its
// table and column, quoted as the connection's dialect wants them, and the
// length of the row's identity.
struct TIBDataSetBatchColumn {
    QString Relation;
    QString Column;
    int IdentityLength;
};
using TLiveModes = unsigned;

class TIBCustomDataSet : public TDataSet {
public:
    explicit TIBCustomDataSet(TComponent* AOwner);
    ~TIBCustomDataSet() override;

    // --- connection and transaction (assigning needs the record set closed)
    TIBDatabase* Database() const;
    void SetDatabase(TIBDatabase* Value);
    TIBTransaction* Transaction() const;
    void SetTransaction(TIBTransaction* Value);

    // --- settings
    int BufferChunks() const { return FBufferChunks; }
    void SetBufferChunks(int Value) { FBufferChunks = Value < 1 ? 1000 : Value; }
    bool ForcedRefresh() const { return FForcedRefresh; }
    void SetForcedRefresh(bool Value) { FForcedRefresh = Value; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    TLiveModes LiveMode() const { return FLiveMode; }
    int RowsAffected() const { return FRowsAffected; }

    // --- answers for the generic record set
    bool CanModify() override;
    // A column can be changed only where the statement that will post the
    // row writes it: what it does not write would be shown as saved but
    // never stored.
    bool CanModifyField(const TField* Field) override;
    // Rows fetched so far plus posted inserts, less deletions.
    int RecordCount() override;
    int RecNo() override;
    // True once the select's cursor has reached its end.
    bool IsSequenced() override;
    TUpdateStatus UpdateStatus() override;
    // Text and scaled numeric columns get the Firebird field classes.
    TFieldClass GetFieldClass(TFieldType FieldType) override;
    // The Firebird field class of a field type, or nullptr where the generic
    // class serves.
    static TFieldClass IBFieldClass(TFieldType FieldType);
    // Fetches every remaining row without moving the active row.
    void FetchAll();

    // --- for a writer of many rows at once (TIBBatchWriter)
    // Whether select column Column can be written by a statement of the
    // record set's own: the select reads each row's identity and version,
    // and Column is a text column of a table.
    bool CanWriteInBatches(int Column) const;
    TIBDataSetBatchColumn BatchColumn(int Column) const;
    // Sets Key and Version to the identity and version of cached row RecordNumber.
    void BindRowIdentity(int RecordNumber, TIBXSQLVAR* Key, TIBXSQLVAR* Version);
    // Cached row RecordNumber was written: Column now holds Value and the
    // row Version, in the cache and in the views' buffers.
    void TakeWrittenCell(int RecordNumber, int Column, TIBXSQLVAR* Value, TIBXSQLVAR* Version);
    // Tells the views that written rows now show what is stored.
    void WrittenCellsShown();
    void Post() override;
    void Delete() override;

    // --- what tests and diagnostics look at
    // Bytes of one row slot, and of the row cache.
    int RecordBufferSize() const { return FRecordBufferSize; }
    std::size_t CacheSize() const { return FRowCache.Size(); }
    int CachedRecordCount() const { return FRecordCount; }

    // The statement objects.
    TIBSQL* QSelect() const { return FQSelect; }
    TIBSQL* QModify() const { return FQModify; }
    TIBSQL* QInsert() const { return FQInsert; }
    TIBSQL* QDelete() const { return FQDelete; }
    TIBSQL* QRefresh() const { return FQRefresh; }

    void SetBeforeDatabaseDisconnect(TDataSetNotifyEvent e) { FBeforeDatabaseDisconnect = std::move(e); }
    void SetAfterDatabaseDisconnect(TDataSetNotifyEvent e) { FAfterDatabaseDisconnect = std::move(e); }
    void SetDatabaseFree(TDataSetNotifyEvent e) { FDatabaseFree = std::move(e); }
    void SetBeforeTransactionEnd(TDataSetNotifyEvent e) { FBeforeTransactionEnd = std::move(e); }
    void SetAfterTransactionEnd(TDataSetNotifyEvent e) { FAfterTransactionEnd = std::move(e); }
    void SetTransactionFree(TDataSetNotifyEvent e) { FTransactionFree = std::move(e); }

    bool GetFieldData(TField* Field, void* Buffer, bool NativeFormat) override;
    void SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) override;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalInsert() override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoBeforeDelete() override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    void GetBookmarkData(TRecordBuffer Buffer, void* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
    bool IsCursorOpen() override { return FOpen; }
    // A row keeps its slot in the cache for good, and an edit rewrites only
    // its own slot.
    bool PostedEditKeepsWindow() const override { return true; }

    // Prepares the five statements and builds the field definitions.
    void InternalPrepare();
    // Forgets the prepared state (the record set must be closed).
    void InternalUnPrepare();
    bool InternalPrepared() const { return FInternalPrepared; }

private:
    // One of the five statements, owned by the record set (in the order
    // they are declared below, which is the order they are made in).
    TIBSQL* NewStatement();
    // The statement that posts the row in the current state, or nullptr when
    // none is usable (the post itself then reports why).
    TIBSQL* PostingStatement();
    // Assigns a connection or a transaction to the link and to every
    // statement; the record set must be closed.
    void Relink(const std::function<void()>& SetBase, const std::function<void(TIBSQL*)>& SetStatement);

    // Opening helpers: both links assigned and the connection open; that
    // and a transaction started.
    void ConnectDatabase();
    void CheckConnection();
    void BuildFieldDefs();
    void LayoutModelRow();
    // The row cache.
    void ReadSlot(int RecordNumber, TRecordBuffer Buffer);
    void WriteSlot(TRecordBuffer Buffer);
    // The old values of a row: the cached slot, or the edit snapshot for the same row.
    void ReadOldValues(int RecordNumber, TRecordBuffer Buffer);
    // Writes a posted row with Statement and marks it written; a row
    // changed or deleted meanwhile fails the post (see TIBRowWriter).
    void WriteRow(TIBSQL* Statement, TRecordBuffer Buffer);
    // "KEY = value" of a row for messages: its key columns, or every column shown.
    QString DescribeRow(TRecordBuffer Buffer) const;
    // Whether a select column is the row's identity (RDB$DB_KEY) or the
    // version it was read in (RDB$RECORD_VERSION).
    static bool IsRowIdentity(const TIBXSQLVAR* Column);
    static bool IsRowVersion(const TIBXSQLVAR* Column);
    bool FetchRow();
    // FetchRow for a read that started at record Start, back there on failure.
    bool FetchRowFrom(int Start);
    // GetRecord per mode: each moves FCurrentRecord and answers grOK when
    // the row there is to be read, else why there is none.
    TGetResult GetCurrentRecord(int Start);
    TGetResult GetNextRecord(int Start);
    TGetResult GetPriorRecord();
    // Moves past deleted rows in the direction of the read, reading each
    // row reached into Buffer.
    TGetResult SkipHiddenRows(TRecordBuffer Buffer, TGetMode GetMode, int Start);
    // Whether a fetched row is one this record set inserted while the cursor
    // was open (the cursor returns such rows too); each is recognised once.
    bool TakeInsertedRow(const std::byte* Slot);
    void LoadRow(TIBSQL* Query, TRecordBuffer Slot, int RecordNumber);
    // Loads the columns of another statement's current row into the select
    // columns of the same name; the slot's header stays as it is.
    void LoadColumns(TIBSQL* Query, TRecordBuffer Slot);
    bool IsVisible(TRecordBuffer Buffer) const;
    TRecordBuffer ActiveRowBuffer() const;
    void ClaimNewRecordNumber(TRecordBuffer Buffer);
    void CheckEditState();
    void SQLChanging(TIBSQL* Statement);
    // Notifications of the link.
    void DoBeforeDatabaseDisconnect();
    void DoBeforeTransactionEnd();
    void FreeHandles();

    std::unique_ptr<TIBBase> FBase;
    // Made in this order, before the write-back that takes them.
    TIBSQL* FQDelete;
    TIBSQL* FQInsert;
    TIBSQL* FQRefresh;
    TIBSQL* FQSelect;
    TIBSQL* FQModify;
    bool FInternalPrepared = false;
    TLiveModes FLiveMode = 0;
    bool FOpen = false;
    bool FNeedsRefresh = false;
    bool FForcedRefresh = false;
    bool FParamCheck = true;
    int FBufferChunks = 1000;
    TIBRowCache FRowCache;
    int FRecordCount = 0;
    int FDeletedRecords = 0;
    int FCurrentRecord = -1;
    int FRecordSize = 0;
    int FRecordBufferSize = 0;
    TIBOwnedSlot FModelBuffer;
    TIBOwnedSlot FOldBuffer;
    std::vector<int> FMappedFieldPosition;
    // Each select column's kind of cell, settled at opening.
    std::vector<TCellKind> FCellKinds;
    // Which select column each result column of the other statements fills.
    TIBColumnTargets FColumnTargets;
    int FRowsAffected = 0;
    // Rows inserted before the cursor reached its end, and the select
    // columns that identify a row (its identity, else its key, else every
    // column).
    std::vector<int> FInsertedBeforeEnd;
    std::vector<int> FIdentityColumns;
    // The select columns of the row's key, and of its identity and version
    // (-1: the select reads none).
    std::vector<int> FKeyColumns;
    int FRowIdColumn = -1;
    int FRowVersionColumn = -1;
    // A delete of a row another user had deleted already: raised once the
    // row has left the view.
    std::exception_ptr FDeleteError;
    // The cached row a pending new row was inserted above (-1: none), and
    // whether the cursor stands on the new row, so that the next row read
    // after it is that row rather than the one after it.
    int FInsertedAbove = -1;
    bool FOnNewRow = false;
    TDataSetNotifyEvent FBeforeDatabaseDisconnect, FAfterDatabaseDisconnect, FDatabaseFree;
    TDataSetNotifyEvent FBeforeTransactionEnd, FAfterTransactionEnd, FTransactionFree;

    // What the write-back may do with this record set.
    class TWriterGate final : public TIBRowWriter::TRecordSet {
    public:
        explicit TWriterGate(TIBCustomDataSet& Owner) : FOwner(Owner) {}
        void ReadOldValues(int RecordNumber, TRecordBuffer Buffer) override;
        void LoadRow(TIBSQL* Query, TRecordBuffer Slot, int RecordNumber) override;
        void LoadColumns(TIBSQL* Query, TRecordBuffer Slot) override;
        const std::vector<int>& ColumnTargets(TIBSQL* Statement) override;
        TRecordBuffer ActiveRow() override;
        bool EditPending() const override;
        QString DescribeRow(TRecordBuffer Buffer) const override;
        int RecNo() override;
        bool CanRefresh() const override;
        void SetRowsAffected(int Value) override;
        void TakeStoredRow(TRecordBuffer Row, const std::byte* Stored, bool Changed) override;

    private:
        TIBCustomDataSet& FOwner;
    };
    TWriterGate FWriterGate{*this};
    TIBRowWriter FWriter{FWriterGate, {FQSelect, FQModify, FQDelete, FQRefresh}};
};
