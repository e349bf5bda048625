// TIntegralField: the conversions of an integer column held as T (32 or 64
// bits), shared by TIntegerField (and TSmallintField) and TLargeintField.
// Text is parsed as decimal or hexadecimal digits in T's width; a value is
// checked against the field's own range (MinValue to MaxValue, when either
// is not 0) or else the class range before it is written.
#pragma once

#include "ibclient/dataset/TRangedField.h"

#include <cstdint>

template <class T>
class TIntegralField : public TRangedField<T> {
public:
    QString AsString() const override;
    void SetAsString(const QString& Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    QVariant AsVariant() const override;

protected:
    TIntegralField(TComponent* AOwner, TFieldType Type, T ClassMin, T ClassMax);
    QString GetText(bool DisplayText) const override;
    // Reads the value; false when null.
    virtual bool GetValue(T& Value) const;
    // Checks the range, then writes.
    void WriteChecked(std::int64_t Value);
    virtual void WriteValue(T Value);

private:
    T FClassMin;
    T FClassMax;
};
