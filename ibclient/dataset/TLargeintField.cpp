#include "ibclient/dataset/TLargeintField.h"

#include <limits>

// The class range is all of int64: only a range of the field's own refuses a value.
TLargeintField::TLargeintField(TComponent* AOwner)
    : TIntegralField(AOwner, ftLargeint, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max())
{
}
