/*
 * These functions give the locale-based separators, currency decimals and date and time formats
 * used to show values. A process-wide optional locale replaces the system locale from SetLocale
 * until ResetLocale. Each function reads Locale() afresh, so a change applies to the next call.
 */
#include "ibclient/base/TFormatSettings.h"

#include "ibclient/base/TTimeStamp.h"

#include <QRegularExpression>

#include <optional>

namespace {
std::optional<QLocale>& OverrideLocale()
{
    // This is a function-local static, built on first use; while it is empty, the system locale is
    // used.
    static std::optional<QLocale> locale;
    return locale;
}
} // namespace

QLocale TFormatSettings::Locale()
{
    return OverrideLocale() ? *OverrideLocale() : QLocale::system();
}

void TFormatSettings::SetLocale(const QLocale& locale)
{
    OverrideLocale() = locale;
}

void TFormatSettings::ResetLocale()
{
    OverrideLocale().reset();
}

QChar TFormatSettings::DecimalSeparator()
{
    const QString point = Locale().decimalPoint();
    // If the locale gives no decimal point, '.' is used; of a longer one, only the first character
    // is used.
    return point.isEmpty() ? QChar(u'.') : point.front();
}

int TFormatSettings::CurrencyDecimals()
{
    // The locale's currency text of a value with many decimals shows how many
    // it keeps.
    const QLocale locale = Locale();
    const QString text = locale.toCurrencyString(1.0);
    // The digits after the separator in the currency text of 1.0 are counted. For example, "$1.00"
    // gives 2, and text without a separator gives 0.
    const qsizetype point = text.indexOf(DecimalSeparator());
    if (point < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = point + 1; i < text.size() && text[i].isDigit(); ++i)
        ++decimals;
    return decimals;
}

QString TFormatSettings::ShortDateFormat()
{
    QString format = Locale().dateFormat(QLocale::ShortFormat);
    // A lone "yy" becomes "yyyy", so "M/d/yy" turns into "M/d/yyyy"; the lookarounds leave an
    // existing "yyyy" alone.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

namespace {
QString WithoutTimeZone(QString format)
{
    // Whole-word runs of "t" (the time-zone field) are removed with any whitespace before them, so
    // "h:mm:ss t" becomes "h:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return format.trimmed();
}
} // namespace

QString TFormatSettings::LongTimeFormat()
{
    return WithoutTimeZone(Locale().timeFormat(QLocale::LongFormat));
}

QString TFormatSettings::ShortTimeFormat()
{
    return WithoutTimeZone(Locale().timeFormat(QLocale::ShortFormat));
}

QString TFormatSettings::DateTimeText(double Value)
{
    const QLocale locale = Locale();
    QString text = locale.toString(DateTimeToQDate(Value), ShortDateFormat());
    const QTime time = DateTimeToQTime(Value);
    // A value that falls exactly at midnight shows only its date.
    if (time != QTime(0, 0))
        text += u' ' + locale.toString(time, LongTimeFormat());
    return text;
}

QString TFormatSettings::DateText(double Value)
{
    return Locale().toString(DateTimeToQDate(Value), ShortDateFormat());
}

QString TFormatSettings::TimeText(double Value)
{
    return Locale().toString(DateTimeToQTime(Value), LongTimeFormat());
}
