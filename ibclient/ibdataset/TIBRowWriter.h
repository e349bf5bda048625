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
// writer works on the record set's statements, slots and cache, which it
// reaches as the record set's friend.
#pragma once

#include "ibclient/dataset/TDataSetTypes.h"
#include "ibclient/ibdataset/TIBParamSources.h"
#include "ibclient/ibdataset/TIBRowSlot.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <memory>
#include <utility>

class TIBCustomDataSet;
class TIBSQL;

class TIBRowWriter {
public:
    // What became of a write.
    enum class TOutcome {
        Written,
        // The row is there with other values; every copy of it now shows them.
        Changed,
        // Nothing under the row's identity: another user deleted it.
        Gone
    };

    explicit TIBRowWriter(TIBCustomDataSet& DataSet);

    // Makes the slots the writer loads rows into aside, as copies of the
    // model row; Close gives them back.
    void Open(const std::byte* ModelRow, int SlotSize);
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

    TIBCustomDataSet& FDataSet;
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
