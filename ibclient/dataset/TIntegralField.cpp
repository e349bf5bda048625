/*
 * Implements the integer conversions for 32- and 64-bit storage. Every getter reads through the
 * virtual GetValue, and every setter ends in WriteChecked, which picks the range and hands the
 * value to the virtual WriteValue. A subclass can therefore change only the stored width, as the
 * smallint field does. A null cell reads as 0, as empty text or as an invalid variant.
 */
#include "ibclient/dataset/TIntegralField.h"

#include "ibclient/base/TNumberFormat.h"

#include <cmath>
#include <type_traits>

template <class T>
TIntegralField<T>::TIntegralField(TComponent* AOwner, TFieldType Type, T ClassMin, T ClassMax)
    : TRangedField<T>(AOwner), FClassMin(ClassMin), FClassMax(ClassMax)
{
    this->SetDataType(Type);
    this->SetValidChars(QStringLiteral("+-0123456789"));
}

template <class T>
bool TIntegralField<T>::GetValue(T& Value) const
{
    return this->GetData(&Value);
}

template <class T>
void TIntegralField<T>::WriteValue(T Value)
{
    this->SetData(&Value);
}

template <class T>
void TIntegralField<T>::WriteChecked(std::int64_t Value)
{
    // A range of the field's own replaces the class range: a smallint field without one refuses
    // 40000 against 32767.
    const std::int64_t low = this->HasRange() ? this->MinValue() : FClassMin;
    const std::int64_t high = this->HasRange() ? this->MaxValue() : FClassMax;
    if (Value < low || Value > high)
        this->RangeError(static_cast<double>(Value), static_cast<double>(low), static_cast<double>(high));
    WriteValue(static_cast<T>(Value));
}

template <class T>
QString TIntegralField<T>::AsString() const
{
    T value = 0;
    return GetValue(value) ? QString::number(value) : QString();
}

template <class T>
QString TIntegralField<T>::GetText(bool DisplayText) const
{
    T value = 0;
    if (!GetValue(value))
        return QString();
    const QString& pattern = this->FormatFor(DisplayText);
    return pattern.isEmpty() ? QString::number(value) : TNumberFormat::FormatFloat(pattern, static_cast<double>(value));
}

template <class T>
void TIntegralField<T>::SetAsString(const QString& Value)
{
    if (Value.isEmpty()) {
        this->Clear();
        return;
    }
    // The parse is told T's width in bits, 32 or 64.
    const std::optional<std::int64_t> number = TNumberFormat::ParseInteger(Value, 8 * sizeof(T));
    if (!number)
        this->IntegerConvertError(Value);
    WriteChecked(*number);
}

template <class T>
std::int32_t TIntegralField<T>::AsInteger() const
{
    T value = 0;
    return GetValue(value) ? static_cast<std::int32_t>(value) : 0;
}

template <class T>
void TIntegralField<T>::SetAsInteger(std::int32_t Value)
{
    WriteChecked(Value);
}

template <class T>
std::int64_t TIntegralField<T>::AsLargeInt() const
{
    T value = 0;
    return GetValue(value) ? value : 0;
}

template <class T>
void TIntegralField<T>::SetAsLargeInt(std::int64_t Value)
{
    WriteChecked(Value);
}

template <class T>
double TIntegralField<T>::AsFloat() const
{
    // Goes through AsLargeInt, so a null cell gives 0.0.
    return static_cast<double>(AsLargeInt());
}

template <class T>
void TIntegralField<T>::SetAsFloat(double Value)
{
    // Example on a 32-bit field: 2.5e10 rounds to 25000000000 and passes this test, then
    // WriteChecked refuses it against 2147483647. The negated test also catches a NaN.
    const double rounded = std::round(Value);
    // Beyond 64 bits the range message still names the value; a 64-bit
    // field names the range a double converts in.
    if (!(rounded >= -9.2e18 && rounded <= 9.2e18)) {
        if constexpr (sizeof(T) == 8)
            this->RangeError(Value, -9.2e18, 9.2e18);
        else
            this->RangeError(Value, this->HasRange() ? this->MinValue() : FClassMin,
                             this->HasRange() ? this->MaxValue() : FClassMax);
    }
    WriteChecked(static_cast<std::int64_t>(rounded));
}

template <class T>
QVariant TIntegralField<T>::AsVariant() const
{
    // A 32-bit value is an int, a 64-bit one a qlonglong.
    using TVariantValue = std::conditional_t<sizeof(T) == 8, qlonglong, int>;
    T value = 0;
    // A null cell gives an invalid QVariant, not 0.
    return GetValue(value) ? QVariant(static_cast<TVariantValue>(value)) : QVariant();
}

// Only these two widths are built, since the member definitions live in this file.
template class TIntegralField<std::int32_t>;
template class TIntegralField<std::int64_t>;
