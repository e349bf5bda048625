/*
 * Implements a numeric field whose value is a currency count of ten-thousandths, and converts it
 * to and from text, 32- and 64-bit integers, doubles and variants. Each getter reads the raw value
 * through GetValue and treats a failed read as null, giving empty text, 0 or an empty variant.
 * Each setter except SetAsString's empty-text case ends in SetAsCurrency, which checks the range
 * before writing. Integer and float setters multiply by 10000 first, and the integer getters round
 * the scaled value back to whole units.
 */
#include "ibclient/dataset/TBCDField.h"

#include "ibclient/base/TFormatSettings.h"
#include "ibclient/base/TNumberFormat.h"
#include "ibclient/dataset/TDataSet.h"

#include <cmath>

TBCDField::TBCDField(TComponent* AOwner) : TDecimalField(AOwner, 0, 0)
{
    SetDataType(ftBCD);
    SetSize(4);
    // The decimal separator is read once, at construction, and joined to the sign and digit
    // characters.
    SetValidChars(QStringLiteral("+-0123456789") + TFormatSettings::DecimalSeparator());
}

void TBCDField::CheckSize(int Value) const
{
    // Scaled columns keep up to eight places before the definition sets the
    // real scale; the value itself always has four.
    if (Value < 0 || Value > 32)
        DatabaseError(QStringLiteral("Invalid field size"));
}

QString TBCDField::AsString() const
{
    TCurrency value = 0;
    return GetValue(value) ? TNumberFormat::CurrToStr(value) : QString();
}

QString TBCDField::GetText(bool DisplayText) const
{
    TCurrency value = 0;
    if (!GetValue(value))
        return QString();
    try {
        // FormatFor picks the display or the edit pattern; a non-empty pattern overrides the
        // currency and plain cases below.
        const QString& pattern = FormatFor(DisplayText);
        if (!pattern.isEmpty())
            return TNumberFormat::FormatCurr(pattern, value);
        // A currency field with no pattern shows currency text for display, but fixed
        // CurrencyDecimals places for editing.
        if (Currency())
            return DisplayText ? TNumberFormat::FloatToCurrencyText(static_cast<double>(value) / 10000.0)
                               : TNumberFormat::CurrToStrFixed(value, TFormatSettings::CurrencyDecimals());
        return TNumberFormat::CurrToStr(value);
    } catch (const Exception&) {
        // The grid shows this text in the cell instead of failing the paint.
        return QStringLiteral("BCD overflow");
    }
}

void TBCDField::SetAsString(const QString& Value)
{
    // Empty text makes the field null instead of parsing as zero.
    if (Value.isEmpty()) {
        Clear();
        return;
    }
    const std::optional<TCurrency> number = TNumberFormat::ParseCurrency(Value);
    if (!number)
        FloatConvertError(Value);
    SetAsCurrency(*number);
}

TCurrency TBCDField::AsCurrency() const
{
    TCurrency value = 0;
    return GetValue(value) ? value : 0;
}

void TBCDField::SetAsCurrency(TCurrency Value)
{
    CheckRange(Value, 10000.0);
    SetData(&Value, false);
}

std::int32_t TBCDField::AsInteger() const
{
    // The result is rounded through AsLargeInt and then narrowed to 32 bits.
    return static_cast<std::int32_t>(AsLargeInt());
}

void TBCDField::SetAsInteger(std::int32_t Value)
{
    SetAsCurrency(static_cast<TCurrency>(Value) * 10000);
}

std::int64_t TBCDField::AsLargeInt() const
{
    // Rounded half away from zero, as the currency text would be.
    const TCurrency value = AsCurrency();
    // C++ division truncates toward zero, so rest has the sign of value: 25000 gives whole 2 and
    // rest 5000, so 3; -25000 gives -2 and -5000, so -3; 24999 gives 2.
    const TCurrency whole = value / 10000;
    const TCurrency rest = value % 10000;
    if (rest >= 5000)
        return whole + 1;
    if (rest <= -5000)
        return whole - 1;
    return whole;
}

void TBCDField::SetAsLargeInt(std::int64_t Value)
{
    // The limit times 10000 is 9223372036854770000, still below the largest 64-bit value, so the
    // multiplication below cannot overflow.
    if (Value > 922'337'203'685'477 || Value < -922'337'203'685'477)
        RangeError(static_cast<double>(Value), -922337203685477.0, 922337203685477.0);
    SetAsCurrency(Value * 10000);
}

double TBCDField::AsFloat() const
{
    return static_cast<double>(AsCurrency()) / 10000.0;
}

void TBCDField::SetAsFloat(double Value)
{
    // For example, 1.23456 scales to 12345.6 and rounds to 12346.
    const double scaled = std::round(Value * 10000.0);
    // The comparison is negated so that NaN also fails it; 9.2e18 stays under the 64-bit limit, so
    // the cast below is defined.
    if (!(scaled >= -9.2e18 && scaled <= 9.2e18))
        RangeError(Value, -922337203685477.0, 922337203685477.0);
    SetAsCurrency(static_cast<TCurrency>(scaled));
}

QVariant TBCDField::AsVariant() const
{
    TCurrency value = 0;
    // The variant holds a double in whole units, for example 12345 becomes 1.2345.
    return GetValue(value) ? QVariant(static_cast<double>(value) / 10000.0) : QVariant();
}
