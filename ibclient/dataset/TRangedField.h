// TRangedField: a numeric field that may have a range of its own, MinValue
// to MaxValue, in the field's own value type (a currency field's range is in
// currency values). Both 0, as they start, means no range of its own.
#pragma once

#include "ibclient/dataset/TNumericField.h"

template <class TValue>
class TRangedField : public TNumericField {
public:
    using TNumericField::TNumericField;

    TValue MinValue() const { return FMinValue; }
    void SetMinValue(TValue Value) { FMinValue = Value; }
    TValue MaxValue() const { return FMaxValue; }
    void SetMaxValue(TValue Value) { FMaxValue = Value; }

protected:
    bool HasRange() const { return FMinValue != 0 || FMaxValue != 0; }
    // Fails with the range message when the field has a range and Value lies
    // outside it; the message shows the values divided by Unit (10000 for
    // a currency value's ten-thousandths).
    void CheckRange(TValue Value, double Unit = 1) const
    {
        if (HasRange() && (Value < FMinValue || Value > FMaxValue))
            RangeError(static_cast<double>(Value) / Unit, static_cast<double>(FMinValue) / Unit,
                       static_cast<double>(FMaxValue) / Unit);
    }

private:
    TValue FMinValue = 0;
    TValue FMaxValue = 0;
};
