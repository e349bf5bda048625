// TIBRowWriter: the write-back of a TIBCustomDataSet. It binds a write
// statement's parameters from a row slot (a parameter named after a select
// column takes the row's value, OLD_name the row as it was before its edit),
// executes the statement, and learns what the database stored: a statement
// that gives the row back (Firebird's "returning") says in the same call
// whether it found its row and with which values, and those values become
// the row's at once.
//
// An update or a delete that found nothing reads the row again by its
// identity with the refresh statement. A row that still holds, value for
// value, what the record set showed was only stored again by someone (its
// version moved on): the write is tried again against the new version. A
// row with other values is "changed", and every copy the record set keeps of
// it takes the stored values, but for what a pending edit assigned; a row
// that is not there any more is "gone".
//
// The record set owns its writer and keeps the protocol: which statement
// posts, the row's states in the cache, and which error a caller sees. The
// writer reaches the record set only through TRecordSet below: the rows it
// reads, and the two things it tells back (how many rows a statement
// changed, and a row as stored).
#pragma once

#include "ibclient/dataset/TDataSetTypes.h"
#include "ibclient/ibdataset/TIBCellRules.h"
#include "ibclient/ibdataset/TIBParamSources.h"
#include "ibclient/ibdataset/TIBRowSlot.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

class TIBSQL;

class TIBRowWriter {
public:
    // What the writer needs of its record set.
    class TRecordSet {
    public:
        // The old values of cached row RecordNumber: the edit snapshot when
        // it is that row's, else the row as cached.
        virtual void ReadOldValues(int RecordNumber, TRecordBuffer Buffer) = 0;
        // Loads Query's current row into Slot as row RecordNumber, by column names.
        virtual void LoadRow(TIBSQL* Query, TRecordBuffer Slot, int RecordNumber) = 0;
        // Loads Query's current row into the cells of Slot, by column names.
        virtual void LoadColumns(TIBSQL* Query, TRecordBuffer Slot) = 0;
        // The select column each result column of Statement fills (-1: none),
        // as LoadColumns maps them.
        virtual const std::vector<int>& ColumnTargets(TIBSQL* Statement) = 0;
        // The buffer of the active row, or none.
        virtual TRecordBuffer ActiveRow() = 0;
        // Whether the active row is in edit state (what it assigned stays
        // over a row read again).
        virtual bool EditPending() const = 0;
        // "KEY = value" of a row for messages.
        virtual QString DescribeRow(TRecordBuffer Buffer) const = 0;
        virtual int RecNo() = 0;
        // Whether the refresh statement is usable.
        virtual bool CanRefresh() const = 0;

        // What the writer tells back: the rows the last statement changed,
        virtual void SetRowsAffected(int Value) = 0;
        // and a row as now stored: Row goes into the cache; Stored, when
        // given, is the row as read again, which the edit snapshot of the
        // same row takes; Changed, the views are told.
        virtual void TakeStoredRow(TRecordBuffer Row, const std::byte* Stored, bool Changed) = 0;

    protected:
        ~TRecordSet() = default;
    };

    // The record set's statements. The select describes the rows; the
    // modify and delete statements name a row that may have changed
    // meanwhile; the refresh statement reads a row again by its identity.
    struct TStatements {
        TIBSQL* Select;
        TIBSQL* Modify;
        TIBSQL* Delete;
        TIBSQL* Refresh;
    };
    // What an open record set's rows are made of.
    struct TLayout {
        std::vector<TCellKind> CellKinds;
        // The select columns of the row's identity and version (-1: none).
        int RowIdColumn;
        int RowVersionColumn;
    };

    // What became of a write.
    enum class TOutcome {
        Written,
        // The row is there with other values; every copy of it now shows them.
        Changed,
        // Nothing under the row's identity: another user deleted it.
        Gone
    };

    TIBRowWriter(TRecordSet& RecordSet, TStatements Statements);

    // Makes the slots the writer loads rows into aside, as copies of the
    // model row, and takes the rows' layout; Close gives them back.
    void Open(const std::byte* ModelRow, int SlotSize, TLayout Layout);
    void Close() noexcept;

    // Whether Statement writes Column of the select with the row's new value.
    bool Writes(TIBSQL* Statement, int Column);

    // Writes Buffer with Statement: binds, executes and, for the modify and
    // delete statements, makes sure the row written is the row as shown (see
    // above). Written: what the statement gave back is in Buffer. Changed
    // and Gone: Description names the row as it was shown. Raises
    // ceRowNotUpdated or ceRowNotDeleted where there is no refresh statement
    // to look with.
    TOutcome Write(TIBSQL* Statement, TRecordBuffer Buffer, QString& Description);
    // Binds Statement from Buffer and executes it; answers whether it found
    // its row (a statement that reports no count: true). What a statement
    // that gives the row back gave is loaded into Buffer.
    bool Execute(TIBSQL* Statement, TRecordBuffer Buffer);
    // Whether the last Execute loaded the row the statement gave back.
    bool GaveRowBack() const { return FGaveRowBack; }
    // Reads the active row again by its identity, when the refresh statement is usable.
    void RefreshRow();

    // Keeps, forgets, or answers and forgets, the failure of a refresh after a write.
    void KeepRefreshError(std::exception_ptr Error) { FRefreshError = std::move(Error); }
    void ClearRefreshError() { FRefreshError = nullptr; }
    std::exception_ptr TakeRefreshError() { return std::exchange(FRefreshError, nullptr); }

    // How often a row whose version keeps moving on, with the values shown,
    // is written again before it counts as changed.
    static constexpr int kAttempts = 3;

private:
    enum class TStoredRow { Unchanged, Changed, Gone };
    void BindParams(TIBSQL* Statement, TRecordBuffer Buffer);
    // Whether a statement that gives the row back found it: by the row's
    // identity when it gives that, else by any value, else by its count.
    bool FoundRow(TIBSQL* Statement);
    // After a write of Buffer by Statement found no row: reads the row, as
    // it was shown, again by its identity, and brings every copy of it up
    // to date (see above). Description receives the row as shown.
    TStoredRow ReadAgain(TIBSQL* Statement, TRecordBuffer Buffer, QString& Description);
    // Reads the row in Row again by its identity with the refresh statement,
    // into Row; false when the database holds it no more.
    bool ReadStoredRow(TRecordBuffer Row);
    // "NAME = value, ..." of the statement's parameters as bound, the OLD_
    // ones or the others.
    QString BoundRowDescription(TIBSQL* Statement, bool OldValues);

    TRecordSet& FRecordSet;
    TStatements FStatements;
    TLayout FLayout{{}, -1, -1};
    TIBParamSources FParamSources;
    int FSlotSize = 0;
    bool FGaveRowBack = false;
    // The old values of a row being bound, when they are not the edit snapshot.
    TIBOwnedSlot FOldValues;
    // The row as shown, and as read again by its identity.
    TIBOwnedSlot FShownBuffer;
    TIBOwnedSlot FStoredBuffer;
    std::exception_ptr FRefreshError;
};
