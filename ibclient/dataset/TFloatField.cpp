/*
 * Converts a double column to and from text, integers and variants. Every read goes through
 * GetValue, which answers false for a null cell, and every write ends in SetAsFloat, so the
 * field's own range is checked on each path.
 */
#include "ibclient/dataset/TFloatField.h"

#include "ibclient/base/TFormatSettings.h"
#include "ibclient/base/TNumberFormat.h"

#include <cmath>

// Precision counts significant digits: 2 to 15, as a double holds.
TFloatField::TFloatField(TComponent* AOwner) : TDecimalField(AOwner, 15, 2, 15)
{
    SetDataType(ftFloat);
    SetValidChars(QStringLiteral("+-0123456789Ee") + TFormatSettings::DecimalSeparator());
}

QString TFloatField::AsString() const
{
    double value = 0;
    return GetValue(value) ? TNumberFormat::FloatToStrGeneral(value, 15) : QString();
}

QString TFloatField::GetText(bool DisplayText) const
{
    double value = 0;
    if (!GetValue(value))
        return QString();
    const QString& pattern = FormatFor(DisplayText);
    if (!pattern.isEmpty())
        return TNumberFormat::FormatFloat(pattern, value);
    // With no format pattern, a currency field shows currency text for display, and for editing
    // shows fixed places, as many as the currency decimals.
    if (Currency())
        return DisplayText ? TNumberFormat::FloatToCurrencyText(value)
                           : TNumberFormat::FloatToStrFixed(value, TFormatSettings::CurrencyDecimals());
    return TNumberFormat::FloatToStrGeneral(value, Precision());
}

void TFloatField::SetAsString(const QString& Value)
{
    if (Value.isEmpty()) {
        Clear();
        return;
    }
    const std::optional<double> number = TNumberFormat::ParseFloat(Value);
    if (!number)
        FloatConvertError(Value);
    SetAsFloat(*number);
}

double TFloatField::AsFloat() const
{
    double value = 0;
    return GetValue(value) ? value : 0;
}

void TFloatField::SetAsFloat(double Value)
{
    // The range is checked before SetData, so a refused value leaves the stored one as it was.
    CheckRange(Value);
    SetData(&Value);
}

std::int32_t TFloatField::AsInteger() const
{
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. The negated test also
    // refuses a NaN, which fails both comparisons.
    const double value = std::round(AsFloat());
    if (!(value >= -2147483648.0 && value <= 2147483647.0))
        RangeError(value, -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(value);
}

void TFloatField::SetAsInteger(std::int32_t Value)
{
    SetAsFloat(Value);
}

std::int64_t TFloatField::AsLargeInt() const
{
    const double value = std::round(AsFloat());
    // The bounds stay just inside the int64 range, so the cast below is always defined.
    if (!(value >= -9.2e18 && value <= 9.2e18))
        RangeError(value, -9.2e18, 9.2e18);
    return static_cast<std::int64_t>(value);
}

void TFloatField::SetAsLargeInt(std::int64_t Value)
{
    // Values beyond 2^53 become the nearest double before the range is checked.
    SetAsFloat(static_cast<double>(Value));
}

QVariant TFloatField::AsVariant() const
{
    double value = 0;
    return GetValue(value) ? QVariant(value) : QVariant();
}
