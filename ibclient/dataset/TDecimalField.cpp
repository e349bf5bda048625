/*
 * Explicit instantiations of TDecimalField for double and TCurrency; the constructor stores the
 * precision bounds, which SetPrecision then enforces.
 */
#include "ibclient/dataset/TDecimalField.h"

#include <algorithm>

template <class TValue>
TDecimalField<TValue>::TDecimalField(TComponent* AOwner, int Initial, int Lowest, int Highest)
    : TRangedField<TValue>(AOwner), FPrecision(Initial), FLowestPrecision(Lowest), FHighestPrecision(Highest)
{
}

template <class TValue>
void TDecimalField<TValue>::SetPrecision(int Value)
{
    // An out-of-range value is pulled to the nearer bound: with Lowest 1 and Highest 15, 20
    // becomes 15.
    FPrecision = std::clamp(Value, FLowestPrecision, FHighestPrecision);
    this->PropertyChanged(false);
}

// Only these two value types are built.
template class TDecimalField<double>;
template class TDecimalField<TCurrency>;
