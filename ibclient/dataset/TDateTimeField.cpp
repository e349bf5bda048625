/*
 * Converts date and time columns between the record set's native bytes, a date-time double, text
 * and QVariant. TDateTimeField holds a full date-time, and TDateTimePartField narrows it to the
 * day or the time of day using its FPart flag. The anonymous helpers turn the locale's formats
 * into lenient parse patterns and then try them in order, where the first format that parses wins.
 * Every typed setter ends in SetAsDateTime, and from there in TField::SetData, which calls
 * FromNonNative. Every getter goes through GetData, which calls ToNonNative.
 */
#include "ibclient/dataset/TDateTimeField.h"

#include "ibclient/base/Exception.h"
#include "ibclient/base/TFormatSettings.h"
#include "ibclient/base/TTimeStamp.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

// A format that also reads one-digit days, months, hours, minutes and
// seconds: the operator types "3.4.2024" as well as "03.04.2024".
QString Relaxed(QString format)
{
    // The lookarounds match only exact pairs, so "ddd", "MMMM" and "yyyy" stay untouched while
    // "dd.MM.yyyy" becomes "d.M.yyyy". A one-letter Qt code still reads two digits, so "03" keeps
    // parsing.
    static const QRegularExpression twoLetters(QStringLiteral("(?<![dMHhms])(dd|MM|HH|hh|mm|ss)(?![dMHhms])"));
    QRegularExpressionMatchIterator it = twoLetters.globalMatch(format);
    QList<QRegularExpressionMatch> matches;
    // Prepending reverses the matches, so replacements run from the end of the string. Each
    // shortening then leaves the offsets of the earlier matches valid.
    while (it.hasNext())
        matches.prepend(it.next());
    for (const QRegularExpressionMatch& m : matches)
        format.replace(m.capturedStart(), 2, m.captured().left(1));
    return format;
}

QStringList DateFormats()
{
    // The settings' short date comes first and the locale's own format second, and a duplicate is
    // skipped. With two formats that read a text differently, the settings' reading wins.
    const QLocale locale = TFormatSettings::Locale();
    QStringList formats;
    formats << Relaxed(TFormatSettings::ShortDateFormat());
    const QString own = Relaxed(locale.dateFormat(QLocale::ShortFormat));
    if (!formats.contains(own))
        formats << own;
    return formats;
}

QStringList TimeFormats()
{
    QStringList formats;
    // The long format (with seconds) is tried before the short one.
    formats << Relaxed(TFormatSettings::LongTimeFormat());
    const QString shortFormat = Relaxed(TFormatSettings::ShortTimeFormat());
    if (!formats.contains(shortFormat))
        formats << shortFormat;
    return formats;
}

// A year read from two digits lies in 1950 to 2049.
QDate WithCentury(const QDate& date, const QString& format)
{
    // Qt reads "yy" as 1900 to 1999. For example, "3.4.24" with "d.M.yy" gives 1924, which becomes
    // 2024, while "3.4.75" stays 1975. A "yyyy" format keeps whatever year was typed.
    if (!date.isValid() || format.contains(QStringLiteral("yyyy")) || date.year() >= 1950)
        return date;
    return date.addYears(100);
}

// The years a database date can hold; the parser alone would also take a
// year 0 or a negative one, which no cell can keep.
bool Storable(const QDate& date)
{
    return date.isValid() && date.year() >= 1 && date.year() <= 9999;
}

bool ParseDate(const QString& text, QDate& date)
{
    const QLocale locale = TFormatSettings::Locale();
    const QString trimmed = text.trimmed();
    // A format whose date parses but falls outside 1 to 9999 is passed over, and the next format
    // gets its chance.
    for (const QString& format : DateFormats()) {
        const QDate parsed = WithCentury(locale.toDate(trimmed, format), format);
        if (Storable(parsed)) {
            date = parsed;
            return true;
        }
    }
    return false;
}

bool ParseTime(const QString& text, QTime& time)
{
    const QLocale locale = TFormatSettings::Locale();
    const QString trimmed = text.trimmed();
    for (const QString& format : TimeFormats()) {
        const QTime parsed = locale.toTime(trimmed, format);
        if (parsed.isValid()) {
            time = parsed;
            return true;
        }
    }
    return false;
}

} // namespace

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner)
{
    SetDataType(ftDateTime);
}

void TDateTimeField::SetDisplayFormat(const QString& Value)
{
    if (FDisplayFormat != Value) {
        FDisplayFormat = Value;
        PropertyChanged(false);
    }
}

// Native is a double of milliseconds, and Value receives a date-time double; both are copied with
// memcpy because the buffers have no guaranteed alignment.
void TDateTimeField::ToNonNative(const void* Native, void* Value) const
{
    double msecs = 0;
    std::memcpy(&msecs, Native, sizeof msecs);
    // A cell may carry a fraction of a millisecond: cut, not rounded, so that
    // 23:59:59.9999 stays on its own day.
    const double value = TimeStampToDateTime(MSecsToTimeStamp(std::floor(msecs)));
    std::memcpy(Value, &value, sizeof value);
}

void TDateTimeField::FromNonNative(const void* Value, void* Native) const
{
    double value = 0;
    std::memcpy(&value, Value, sizeof value);
    // The inverse path: date-time double to timestamp to milliseconds, written as the native
    // double.
    const double msecs = TimeStampToMSecs(DateTimeToTimeStamp(value));
    std::memcpy(Native, &msecs, sizeof msecs);
}

QString TDateTimeField::AsString() const
{
    // The edit text ignores DisplayFormat and always uses the locale's default date-time text.
    return GetText(false);
}

QString TDateTimeField::GetText(bool DisplayText) const
{
    double value = 0;
    // A null value yields an empty string.
    if (!GetData(&value, false))
        return QString();
    // DisplayFormat applies only to the shown text, and it is read as a Qt pattern in the
    // settings' locale.
    if (DisplayText && !FDisplayFormat.isEmpty())
        return TFormatSettings::Locale().toString(DateTimeToQDateTime(value), FDisplayFormat);
    return FormatValue(value);
}

QString TDateTimeField::FormatValue(double Value) const
{
    return TFormatSettings::DateTimeText(Value);
}

bool TDateTimeField::ParseValue(const QString& Text, double& Value) const
{
    const QString trimmed = Text.trimmed();
    QDate date;
    // Text that is a date alone is taken at midnight of that day.
    if (ParseDate(trimmed, date)) {
        Value = QDateToDateTime(date);
        return true;
    }
    // The date, a blank and the time; the date part may hold blanks itself
    // ("3 Apr 2024 10:30:00"), so try every blank as the divide.
    for (qsizetype blank = trimmed.indexOf(u' '); blank > 0; blank = trimmed.indexOf(u' ', blank + 1)) {
        QTime time;
        if (ParseDate(trimmed.left(blank), date) && ParseTime(trimmed.mid(blank + 1), time)) {
            Value = QDateTimeToDateTime(date, time);
            return true;
        }
    }
    return false;
}

void TDateTimeField::ConvertError(const QString& Text) const
{
    // The doubled quotes are part of the message text around the rejected input.
    throw EConvertError(QStringLiteral("''%1'' is not a valid date and time").arg(Text));
}

void TDateTimeField::SetAsString(const QString& Value)
{
    // An empty string makes the field null rather than failing to parse. Text that does not parse
    // raises through ConvertError, so SetAsDateTime is reached only with a parsed value.
    if (Value.isEmpty()) {
        Clear();
        return;
    }
    double value = 0;
    if (!ParseValue(Value, value))
        ConvertError(Value);
    SetAsDateTime(value);
}

double TDateTimeField::AsDateTime() const
{
    double value = 0;
    // A null field reads as 0, which cannot be told apart from a stored 0.
    return GetData(&value, false) ? value : 0;
}

void TDateTimeField::SetAsDateTime(double Value)
{
    SetData(&Value, false);
}

double TDateTimeField::AsFloat() const
{
    // The float view is the date-time double itself, in days.
    return AsDateTime();
}

void TDateTimeField::SetAsFloat(double Value)
{
    SetAsDateTime(Value);
}

QVariant TDateTimeField::AsVariant() const
{
    double value = 0;
    return GetData(&value, false) ? QVariant(DateTimeToQDateTime(value)) : QVariant();
}

void TDateTimeField::SetAsVariant(const QVariant& Value)
{
    if (Value.isNull()) {
        Clear();
        return;
    }
    // A QDateTime contributes only its date and time parts. A double is taken as a date-time value
    // as it stands. Any other type falls to TField::SetAsVariant, which converts it to a string
    // and parses it with this class's SetAsString.
    switch (Value.typeId()) {
    case QMetaType::QDate:
        SetAsDateTime(QDateToDateTime(Value.toDate()));
        break;
    case QMetaType::QTime:
        SetAsDateTime(QTimeToDateTime(Value.toTime()));
        break;
    case QMetaType::QDateTime:
        SetAsDateTime(QDateTimeToDateTime(Value.toDateTime().date(), Value.toDateTime().time()));
        break;
    case QMetaType::Double:
        SetAsDateTime(Value.toDouble());
        break;
    default:
        TField::SetAsVariant(Value);
        break;
    }
}

// ---- TDateField and TTimeField ------------------------------------------------------

TDateTimePartField::TDateTimePartField(TComponent* AOwner, TPart Part) : TDateTimeField(AOwner), FPart(Part)
{
    // The data type chosen here tells the two part classes apart from a full date-time, and FPart
    // drives every branch below.
    SetDataType(Part == TPart::Date ? ftDate : ftTime);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimePartField(AOwner, TPart::Date) {}

TTimeField::TTimeField(TComponent* AOwner) : TDateTimePartField(AOwner, TPart::Time) {}

void TDateTimePartField::ToNonNative(const void* Native, void* Value) const
{
    TTimeStamp stamp;
    // A date column fills only the day number. A time column pairs its milliseconds with the day
    // DateDelta, so the value holds the time alone.
    if (FPart == TPart::Date) {
        std::memcpy(&stamp.Date, Native, sizeof stamp.Date);
    } else {
        stamp.Date = DateDelta;
        std::memcpy(&stamp.Time, Native, sizeof stamp.Time);
    }
    const double value = TimeStampToDateTime(stamp);
    std::memcpy(Value, &value, sizeof value);
}

void TDateTimePartField::FromNonNative(const void* Value, void* Native) const
{
    double value = 0;
    std::memcpy(&value, Value, sizeof value);
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    // Only the chosen part reaches the int32 native form, so the time of a date column and the day
    // of a time column are dropped.
    const std::int32_t part = FPart == TPart::Date ? stamp.Date : stamp.Time;
    std::memcpy(Native, &part, sizeof part);
}

QString TDateTimePartField::FormatValue(double Value) const
{
    return FPart == TPart::Date ? TFormatSettings::DateText(Value) : TFormatSettings::TimeText(Value);
}

bool TDateTimePartField::ParseValue(const QString& Text, double& Value) const
{
    // Text must be a date alone or a time alone; the date-plus-time split of the base class is not
    // tried here.
    if (FPart == TPart::Date) {
        QDate date;
        if (!ParseDate(Text, date))
            return false;
        Value = QDateToDateTime(date);
    } else {
        QTime time;
        if (!ParseTime(Text, time))
            return false;
        Value = QTimeToDateTime(time);
    }
    return true;
}

void TDateTimePartField::ConvertError(const QString& Text) const
{
    const QString what = FPart == TPart::Date ? QStringLiteral("date") : QStringLiteral("time");
    throw EConvertError(QStringLiteral("''%1'' is not a valid %2").arg(Text, what));
}

QVariant TDateTimePartField::AsVariant() const
{
    double value = 0;
    if (!GetData(&value, false))
        return QVariant();
    // The variant carries the column's own part as a QDate or QTime, not a QDateTime.
    return FPart == TPart::Date ? QVariant(DateTimeToQDate(value)) : QVariant(DateTimeToQTime(value));
}
