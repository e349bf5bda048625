// TIBParamNames: finds the item a line of a parameter list names in a
// parameter block's table of names (the connection's DPB items, a
// transaction's TPB items). A line may write the name in any ASCII case,
// with or without the block's prefix ("isc_dpb_", "isc_tpb_"); an item's
// code in the block is its place in the table plus one.
#pragma once

#include "ibclient/binding/EIBError.h"

#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

class TIBParamNames {
public:
    // Written with ASCII letters lower-cased (no other character changes)
    // and Prefix, when it starts the name, dropped.
    static QString Normalized(const QString& Written, QLatin1String Prefix);

    // The entry of Table that Written names, and its code; raises
    // UnknownCode with Written when none does.
    template <class TEntry, std::size_t N>
    static std::pair<const TEntry*, char> Find(const std::array<TEntry, N>& Table, const QString& Written,
                                               QLatin1String Prefix, int UnknownCode)
    {
        const QString name = Normalized(Written, Prefix);
        const auto entry = std::find_if(Table.begin(), Table.end(),
                                        [&](const TEntry& n) { return name == QLatin1String(n.name); });
        if (entry == Table.end())
            RaiseClientError(UnknownCode, {Written});
        return {&*entry, static_cast<char>(entry - Table.begin() + 1)};
    }
};
