// TIBStatementCells: where the statement handles of one connection live.
//
// isc_dsql_alloc_statement2 makes the client library remember the address of
// the handle it fills, and write zero there when the attachment ends (at a
// detach, or at the library's shutdown for an attachment never detached). So
// a handle lives in a heap cell of its own, never inside the statement
// object: the statement and its connection share the cell, and the
// connection holds it until the library has let go of it. A statement may
// then be destroyed at any time, wherever it lived and whether its drop
// succeeded or failed; the library's late write lands in a cell still held.
#pragma once

#include <ibase.h>

#include <memory>
#include <vector>

class TIBStatementCells {
public:
    using TCell = std::shared_ptr<isc_stmt_handle>;

    TIBStatementCells() = default;
    // Cells still held are abandoned (see Abandoned).
    ~TIBStatementCells();

    TIBStatementCells(const TIBStatementCells&) = delete;
    TIBStatementCells& operator=(const TIBStatementCells&) = delete;

    // A zeroed cell for isc_dsql_alloc_statement2, held from now on.
    TCell NewCell();
    // The library dropped the cell's statement and forgot its address.
    void Dropped(const TCell& Cell);
    // The attachment ended: the library has zeroed and forgotten every cell.
    void Detached();
    // The attachment may live on inside the library (its detach failed, or
    // it is shared): the cells are kept for the rest of the process, since
    // the library may still write into them.
    void Abandoned();

    // Cells held for the current attachment.
    int Held() const { return static_cast<int>(FCells.size()); }

private:
    std::vector<TCell> FCells;
};
