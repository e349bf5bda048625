// TIntegerField and TSmallintField: 32-bit and 16-bit integer columns. Text
// is parsed as decimal or hexadecimal digits and checked against the field's
// own range (MinValue to MaxValue, when either is not 0) or else the class
// range; the conversions are TIntegralField's.
#pragma once

#include "ibclient/dataset/TIntegralField.h"

class TIntegerField : public TIntegralField<std::int32_t> {
public:
    explicit TIntegerField(TComponent* AOwner);

    int DataSize() const override { return 4; }

protected:
    TIntegerField(TComponent* AOwner, TFieldType Type, std::int32_t ClassMin, std::int32_t ClassMax);
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    bool GetValue(std::int32_t& Value) const override;
    void WriteValue(std::int32_t Value) override;
};
