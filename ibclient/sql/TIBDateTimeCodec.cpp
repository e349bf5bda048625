#include "ibclient/sql/TIBDateTimeCodec.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/IGDSLibrary.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

[[noreturn]] void InvalidConversion()
{
    RaiseClientError(ceInvalidDataConversion);
}

// The server's dates run from the year 1 to 9999. Outside them the day
// number wraps into a valid but wrong date, and far enough out (or NaN) it
// cannot be computed at all; such a value is refused before anything is
// stored or converted.
void CheckServerRange(TDateTime value)
{
    if (!(value > -693594.0 && value < 2958466.0))
        InvalidConversion();
}

// The calendar structure of the client library's date encoders and
// decoders: the platform's struct tm, which they fill as a whole.
std::tm ToTm(TDateTime value)
{
    CheckServerRange(value);
    const QDate date = DateTimeToQDate(value);
    if (date.year() < 1 || date.year() > 9999)
        InvalidConversion();
    const QTime time = DateTimeToQTime(value);
    std::tm t{};
    t.tm_sec = time.second();
    t.tm_min = time.minute();
    t.tm_hour = time.hour();
    t.tm_mday = date.day();
    t.tm_mon = date.month() - 1;
    t.tm_year = date.year() - 1900;
    return t;
}

// Firebird keeps times to the ten-thousandth of a second, which struct tm
// cannot hold: a value cut to its whole second (for ToTm, which then has no
// fraction to round up into the next second or day) and the ticks beyond it.
struct TWholeSeconds {
    TDateTime Whole;
    ISC_TIME Ticks;
};

TWholeSeconds SplitSeconds(TDateTime value)
{
    CheckServerRange(value); // before the value is scaled to ticks
    const std::int64_t magnitude = std::llabs(std::llround(value * 864'000'000.0));
    const auto ticks = static_cast<ISC_TIME>(magnitude % 10000);
    const double whole = static_cast<double>(magnitude - ticks) / 864'000'000.0;
    return {value < 0 ? -whole : whole, ticks};
}

// A value plus the sub-second ticks a decoder left out; before 1899-12-30
// the time of day counts away from zero, as in the date-time value itself.
TDateTime WithTicks(TDateTime value, ISC_TIME ticks)
{
    const double fraction = static_cast<double>(ticks % 10000) / 864'000'000.0;
    return value < 0 ? value - fraction : value + fraction;
}

} // namespace

TDateTime TIBDateTimeCodec::Decode(int SqlType, const char* Data) const
{
    std::tm t{};
    switch (SqlType) {
    case SQL_TIMESTAMP: {
        ISC_QUAD stamp;
        std::memcpy(&stamp, Data, sizeof stamp);
        FLibrary.isc_decode_date(&stamp, &t);
        const QDate date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        const QTime time(t.tm_hour, t.tm_min, t.tm_sec);
        if (!date.isValid() || !time.isValid())
            InvalidConversion();
        return WithTicks(QDateTimeToDateTime(date, time), stamp.gds_quad_low);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME value;
        std::memcpy(&value, Data, sizeof value);
        FLibrary.isc_decode_sql_time(&value, &t);
        const QTime time(t.tm_hour, t.tm_min, t.tm_sec);
        if (!time.isValid())
            InvalidConversion();
        return WithTicks(QTimeToDateTime(time), value);
    }
    case SQL_TYPE_DATE: {
        ISC_DATE value;
        std::memcpy(&value, Data, sizeof value);
        FLibrary.isc_decode_sql_date(&value, &t);
        const QDate date(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        if (!date.isValid())
            InvalidConversion();
        return QDateToDateTime(date);
    }
    default:
        InvalidConversion();
    }
}

ISC_QUAD TIBDateTimeCodec::EncodeTimeStamp(TDateTime Value) const
{
    const TWholeSeconds split = SplitSeconds(Value);
    std::tm t = ToTm(split.Whole);
    ISC_QUAD stamp{};
    FLibrary.isc_encode_date(&t, &stamp);
    stamp.gds_quad_low += split.Ticks;
    return stamp;
}

ISC_DATE TIBDateTimeCodec::EncodeDate(TDateTime Value) const
{
    std::tm t = ToTm(Value);
    t.tm_sec = t.tm_min = t.tm_hour = 0;
    ISC_DATE date = 0;
    FLibrary.isc_encode_sql_date(&t, &date);
    return date;
}

ISC_TIME TIBDateTimeCodec::EncodeTime(TDateTime Value) const
{
    const TWholeSeconds split = SplitSeconds(Value);
    std::tm t = ToTm(split.Whole);
    t.tm_mday = t.tm_mon = t.tm_year = 0;
    ISC_TIME time = 0;
    FLibrary.isc_encode_sql_time(&t, &time);
    time += split.Ticks;
    return time;
}
