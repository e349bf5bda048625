// TIBRowWriter: the write-back of a TIBCustomDataSet. It binds a write
// statement's parameters from a row slot (a parameter named after a select
// column takes the row's value, OLD_name the row as it was before its edit),
// executes the statement, reads a row again by its key with the refresh
// statement, and says what a write that matched no row found there.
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
    // What a write that matched no row found when it read the row again.
    enum class TStoredRow {
        // The row is there with other values; the row in the cache now shows them.
        Changed,
        // Nothing under the row's key: another user deleted it.
        Gone
    };

    explicit TIBRowWriter(TIBCustomDataSet& DataSet);

    // Makes the slots the writer loads rows into aside, as copies of the
    // model row; Close gives them back.
    void Open(const std::byte* ModelRow, int SlotSize);
    void Close() noexcept;

    // Whether Statement writes Column of the select with the row's new value.
    bool Writes(TIBSQL* Statement, int Column);

    // Binds Statement from Buffer, executes it and marks the row as written:
    // unmodified, back in the cache, refreshed when the record set refreshes
    // after a post. An update that changed no row raises why (see
    // ReadAgain); a refresh that fails after the write is kept for
    // TakeRefreshError, so that it does not undo the post.
    void ExecuteWrite(TIBSQL* Statement, TRecordBuffer Buffer);
    // Binds Statement from Buffer and executes it; answers the rows it affected.
    int Execute(TIBSQL* Statement, TRecordBuffer Buffer);
    // Reads the active row again by its key, when the refresh statement is usable.
    void RefreshRow();
    // After a write of Buffer by Statement matched no row: reads the row, as
    // it was shown, again by its key. Changed: a delete's row now shows the
    // stored values; an edit's row keeps what was typed over them, and its
    // old values become the stored ones. Description receives the key it
    // looked for. Raises ceRowNotUpdated or ceRowNotDeleted where there is
    // no refresh statement to look with.
    TStoredRow ReadAgain(TIBSQL* Statement, TRecordBuffer Buffer, QString& Description);

    // Forgets, or answers and forgets, the failure of the last refresh after a write.
    void ClearRefreshError() { FRefreshError = nullptr; }
    std::exception_ptr TakeRefreshError() { return std::exchange(FRefreshError, nullptr); }

private:
    void BindParams(TIBSQL* Statement, TRecordBuffer Buffer);
    // "NAME = value, ..." of the statement's parameters as bound, the OLD_
    // ones or the others: the row it looked for.
    QString BoundRowDescription(TIBSQL* Statement, bool OldValues);
    // Reads the row in Row again by its key with the refresh statement, into
    // Row; false when the database holds it no more. Description, when
    // given, receives the key it looked for.
    bool ReadStoredRow(TRecordBuffer Row, QString* Description);

    TIBCustomDataSet& FDataSet;
    TIBParamSources FParamSources;
    int FSlotSize = 0;
    // The old values of a row being bound, when they are not the edit snapshot.
    TIBOwnedSlot FOldValues;
    // The row as read again by its key.
    TIBOwnedSlot FStoredBuffer;
    std::exception_ptr FRefreshError;
};
