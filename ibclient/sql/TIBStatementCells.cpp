#include "ibclient/sql/TIBStatementCells.h"

#include <algorithm>

namespace {

// Cells of attachments the library never let go of. Never freed: the
// library's shutdown zeroes them at the end of the process.
std::vector<TIBStatementCells::TCell>& AbandonedCells()
{
    static auto* cells = new std::vector<TIBStatementCells::TCell>();
    return *cells;
}

} // namespace

TIBStatementCells::~TIBStatementCells()
{
    Abandoned();
}

TIBStatementCells::TCell TIBStatementCells::NewCell()
{
    FCells.push_back(std::make_shared<isc_stmt_handle>(0));
    return FCells.back();
}

void TIBStatementCells::Dropped(const TCell& Cell)
{
    const auto it = std::find(FCells.begin(), FCells.end(), Cell);
    if (it != FCells.end())
        FCells.erase(it);
}

void TIBStatementCells::Detached()
{
    FCells.clear();
}

void TIBStatementCells::Abandoned()
{
    std::vector<TCell>& kept = AbandonedCells();
    kept.insert(kept.end(), FCells.begin(), FCells.end());
    FCells.clear();
}
