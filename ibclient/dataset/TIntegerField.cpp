/*
 * Builds the 32-bit and 16-bit integer fields on TIntegralField<int32>. The public constructors
 * pass the field type and the class range, and the smallint field changes only the storage: it
 * reads a 16-bit cell into the 32-bit value and writes the value back as 16 bits.
 */
#include "ibclient/dataset/TIntegerField.h"

#include <limits>

TIntegerField::TIntegerField(TComponent* AOwner)
    : TIntegerField(AOwner, ftInteger, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())
{
}

TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type, std::int32_t ClassMin, std::int32_t ClassMax)
    : TIntegralField(AOwner, Type, ClassMin, ClassMax)
{
}

TSmallintField::TSmallintField(TComponent* AOwner)
    : TIntegerField(AOwner, ftSmallint, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())
{
}

bool TSmallintField::GetValue(std::int32_t& Value) const
{
    std::int16_t value = 0;
    if (!GetData(&value))
        return false;
    Value = value;
    return true;
}

void TSmallintField::WriteValue(std::int32_t Value)
{
    const auto value = static_cast<std::int16_t>(Value);
    SetData(&value);
}
