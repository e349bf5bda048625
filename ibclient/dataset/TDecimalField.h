// TDecimalField: a numeric field shown to a number of digits (Precision)
// and, when Currency is set, as a currency amount; the base of TFloatField
// (significant digits) and TBCDField (digits in all). Each class keeps
// Precision within its own bounds.
#pragma once

#include "ibclient/dataset/TRangedField.h"

#include <limits>

template <class TValue>
class TDecimalField : public TRangedField<TValue> {
public:
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value);
    bool Currency() const { return FCurrency; }
    void SetCurrency(bool Value) { FCurrency = Value; }

protected:
    // Precision starts at Initial and is held within Lowest to Highest.
    TDecimalField(TComponent* AOwner, int Initial, int Lowest, int Highest = std::numeric_limits<int>::max());

private:
    int FPrecision;
    int FLowestPrecision;
    int FHighestPrecision;
    bool FCurrency = false;
};
