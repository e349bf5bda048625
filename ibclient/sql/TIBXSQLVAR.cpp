#include "ibclient/sql/TIBXSQLVAR.h"

#include "ibclient/base/TFormatSettings.h"
#include "ibclient/base/TNumberFormat.h"
#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/IGDSLibrary.h"
#include "ibclient/binding/TCodePage.h"
#include "ibclient/sql/TIBBlobStream.h"
#include "ibclient/sql/TIBDateTimeCodec.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TSQLVAR_V1.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

[[noreturn]] void InvalidConversion()
{
    RaiseClientError(ceInvalidDataConversion);
}

template <class T>
T Load(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

template <class T>
void Save(char* data, T value)
{
    std::memcpy(data, &value, sizeof value);
}

// The families of SQL types: each conversion below says once per family
// what it does, rather than listing the type codes again.
enum class TFamily {
    Text,     // CHAR, VARCHAR
    Integer,  // SMALLINT, INTEGER, BIGINT, scaled or not
    Float,    // FLOAT, DOUBLE PRECISION, D_FLOAT
    DateTime, // TIMESTAMP, DATE, TIME
    Blob,     // BLOB, ARRAY, QUAD: held by a quad id
    Boolean,
    Other
};

TFamily FamilyOf(int type)
{
    switch (type) {
    case SQL_VARYING: case SQL_TEXT: return TFamily::Text;
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: return TFamily::Integer;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return TFamily::Float;
    case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME: return TFamily::DateTime;
    case SQL_BLOB: case SQL_ARRAY: case SQL_QUAD: return TFamily::Blob;
    case SQL_BOOLEAN: return TFamily::Boolean;
    default: return TFamily::Other;
    }
}

// A value parsed from text, or an invalid conversion.
template <class T>
T Parsed(const std::optional<T>& value)
{
    if (!value)
        InvalidConversion();
    return *value;
}

// A value cut to its whole part, or an invalid conversion where that does not fit T.
template <class T>
T Truncated(long double value)
{
    const long double whole = std::trunc(value);
    if (!(whole >= static_cast<long double>(std::numeric_limits<T>::min())
          && whole <= static_cast<long double>(std::numeric_limits<T>::max())))
        InvalidConversion();
    return static_cast<T>(whole);
}

// 10 to the power n (0 <= n <= 18) as an exact integer.
std::int64_t Pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// value times 10 to the power n (n >= 0), or an invalid conversion on overflow.
std::int64_t TimesPow10(std::int64_t value, int n)
{
    for (int i = 0; i < n; ++i)
        if (__builtin_mul_overflow(value, 10, &value))
            InvalidConversion();
    return value;
}

// The stored integer times 10^scale, in extended precision.
long double Scaled(std::int64_t value, int scale)
{
    long double v = static_cast<long double>(value);
    for (int i = 0; i < scale; ++i)
        v *= 10;
    for (int i = 0; i > scale; --i)
        v /= 10;
    return v;
}

// A double brought to the decimal it stands for at this scale: formatted
// with 15 significant digits and |scale| decimals, then read back, so that a
// stored 12345 with scale -2 reads as exactly what "123.45" parses to.
double AtScale(double value, int scale)
{
    if (scale == 0 || !std::isfinite(value))
        return value;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    double rounded = 0;
    std::from_chars(buffer, r.ptr, rounded);
    const int decimals = scale < 0 ? -scale : 0;
    r = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return rounded;
    double result = 0;
    std::from_chars(buffer, r.ptr, result);
    return result;
}

// Text in the locale's date and time formats: date and time, date alone or time alone.
std::optional<TDateTime> StrToDateTime(const QString& text)
{
    const QLocale locale = TFormatSettings::Locale();
    const QString trimmed = text.trimmed();
    const QString date = TFormatSettings::ShortDateFormat();
    for (const QString& timeFormat : {TFormatSettings::LongTimeFormat(), TFormatSettings::ShortTimeFormat()}) {
        const QDateTime both = locale.toDateTime(trimmed, date + u' ' + timeFormat);
        if (both.isValid())
            return QDateTimeToDateTime(both.date(), both.time());
    }
    const QDate d = locale.toDate(trimmed, date);
    if (d.isValid())
        return QDateToDateTime(d);
    for (const QString& timeFormat : {TFormatSettings::LongTimeFormat(), TFormatSettings::ShortTimeFormat()}) {
        const QTime t = locale.toTime(trimmed, timeFormat);
        if (t.isValid())
            return QTimeToDateTime(t);
    }
    return std::nullopt;
}

std::optional<TDateTime> StrToDate(const QString& text)
{
    const QDate d = TFormatSettings::Locale().toDate(text.trimmed(), TFormatSettings::ShortDateFormat());
    if (!d.isValid())
        return std::nullopt;
    return QDateToDateTime(d);
}

} // namespace

TIBXSQLVAR::TIBXSQLVAR(TIBXSQLDA* Parent, TIBSQL* Query, XSQLVAR* Entry)
    : FParent(Parent), FSQL(Query), FXSQLVAR(std::make_unique<TSQLVAR_V1>(Entry)), FGDSLibrary(SharedClientLibrary())
{
}

TIBXSQLVAR::~TIBXSQLVAR() = default;

const TCodePage& TIBXSQLVAR::Codec() const
{
    // Without a character set of its own the connection receives every
    // column's bytes as stored: a UNICODE_FSS or UTF8 column's text is UTF-8
    // whatever the connection's code page, and OCTETS (a row's identity
    // among them) are bytes, kept one character each so that they go back
    // to the server unchanged.
    const int type = SQLType();
    if (type == SQL_TEXT || type == SQL_VARYING) {
        switch (FXSQLVAR->SqlSubtype() & 0xFF) {
        case kCharSetOctets: {
            static const TCodePage bytes(28591);
            return bytes;
        }
        case kCharSetUnicodeFss:
        case kCharSetUtf8: {
            static const TCodePage utf8(65001);
            return utf8;
        }
        default:
            break;
        }
    }
    static const TCodePage systemDefault(0);
    TIBDatabase* database = FSQL->Database();
    return database && database->CharacterSetCodePage() != 0 ? database->Codec() : systemDefault;
}

int TIBXSQLVAR::Dialect() const
{
    return FSQL->SQLDialect();
}

int TIBXSQLVAR::CharSetSize() const
{
    switch (FXSQLVAR->SqlSubtype() & 0xFF) {
    case kCharSetUnicodeFss:
        return FXSQLVAR->RelName().startsWith("RDB$") ? 1 : 3;
    case 5: case 6: case 8: case 44: case 56: case 57: case 64:
        return 2;
    case 59:
        return 4;
    default:
        return 1;
    }
}

int TIBXSQLVAR::MaxChars() const
{
    // The engine counts a UNICODE_FSS column's length in bytes alone, so
    // it holds as many characters as bytes when they are plain ASCII.
    if ((FXSQLVAR->SqlSubtype() & 0xFF) == kCharSetUnicodeFss)
        return FXSQLVAR->SqlLen();
    return FXSQLVAR->SqlLen() / std::max(CharSetSize(), 1);
}

template <class Fn>
void TIBXSQLVAR::ForEachNamesake(Fn fn)
{
    if (FName.isEmpty() || FIndex >= FParent->Count()) {
        fn(this);
        return;
    }
    const std::vector<int>& namesakes = FParent->Namesakes(FIndex);
    if (namesakes.size() == 1) {
        fn(this); // the name is this entry's alone
        return;
    }
    for (int i : namesakes)
        fn(FParent->Vars(i));
}

// ---------------------------------------------------------------- null state

void TIBXSQLVAR::SetIsNullable(bool Value)
{
    ForEachNamesake([Value](TIBXSQLVAR* var) {
        TSQLVAR* v = var->FXSQLVAR.get();
        if (((v->SqlType() & 1) != 0) == Value)
            return;
        if (Value) {
            v->SetSqlType(static_cast<short>(v->SqlType() | 1));
            v->SetIndSize(0, 2);
        } else {
            v->SetSqlType(static_cast<short>(v->SqlType() & ~1));
            v->SetIndSize(2, 0);
        }
    });
}

void TIBXSQLVAR::SetIsNull(bool Value)
{
    if (Value) {
        if (!IsNullable())
            SetIsNullable(true);
    } else if (!IsNullable()) {
        return;
    }
    const short indicator = Value ? -1 : 0;
    ForEachNamesake([indicator](TIBXSQLVAR* var) {
        if (short* ind = var->FXSQLVAR->SqlInd()) {
            *ind = indicator;
            var->FModified = true;
        }
    });
}

// ---------------------------------------------------------------- getters

std::int64_t TIBXSQLVAR::StoredInteger() const
{
    const char* data = FXSQLVAR->SqlData();
    switch (SQLType()) {
    case SQL_SHORT: return Load<std::int16_t>(data);
    case SQL_LONG: return Load<std::int32_t>(data);
    case SQL_INT64: return Load<std::int64_t>(data);
    default: InvalidConversion();
    }
}

QString TIBXSQLVAR::AsString() const
{
    if (IsNull())
        return QString();
    const int scale = FXSQLVAR->SqlScale();
    switch (FamilyOf(SQLType())) {
    case TFamily::Text: {
        const QByteArrayView bytes = TextBytes();
        return Codec().Decode(bytes.data(), bytes.size());
    }
    case TFamily::Float:
        return TNumberFormat::FloatToStrGeneral(AsDouble());
    case TFamily::Integer:
        if (scale == 0)
            return QString::number(AsInt64());
        if (scale >= -4)
            return TNumberFormat::CurrToStr(AsCurrency());
        return TNumberFormat::FloatToStrGeneral(AsDouble());
    case TFamily::DateTime:
        if (SQLType() == SQL_TIMESTAMP || (SQLType() == SQL_TYPE_DATE && Dialect() == 1))
            return TFormatSettings::DateTimeText(AsDateTime());
        if (SQLType() == SQL_TYPE_TIME)
            return TFormatSettings::TimeText(AsDateTime());
        return Dialect() == 2 ? QString() : TFormatSettings::DateText(AsDateTime());
    case TFamily::Blob:
        if (SQLType() == SQL_BLOB)
            return Codec().Decode(TIBBlobStream(FSQL).Read(AsQuad()));
        if (SQLType() == SQL_ARRAY)
            return QStringLiteral("(Array)");
        InvalidConversion();
    case TFamily::Boolean:
        return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        InvalidConversion();
    }
}

int TIBXSQLVAR::AsStringInto(char16_t* Out, int Room) const
{
    if (IsNull())
        return 0;
    const char* data = FXSQLVAR->SqlData();
    switch (SQLType()) {
    case SQL_VARYING: {
        const int length = std::clamp(static_cast<int>(Load<std::uint16_t>(data)), 0, FXSQLVAR->DataSize() - 2);
        return static_cast<int>(Codec().DecodeInto(data + 2, length, Out, Room));
    }
    case SQL_TEXT:
        return static_cast<int>(
            Codec().DecodeInto(data, std::min(FXSQLVAR->SqlLen(), FXSQLVAR->DataSize()), Out, Room));
    default: {
        const QString text = AsString();
        const int chars = static_cast<int>(std::min<qsizetype>(text.size(), Room));
        std::copy(text.utf16(), text.utf16() + chars, Out);
        return chars;
    }
    }
}

QString TIBXSQLVAR::AsTrimString() const
{
    QString text = AsString();
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= 32)
        --n;
    text.truncate(n);
    return text;
}

int TIBXSQLVAR::AsLong() const
{
    if (IsNull())
        return 0;
    switch (FamilyOf(SQLType())) {
    case TFamily::Text:
        return static_cast<int>(Parsed(TNumberFormat::ParseInteger(AsString(), 32)));
    case TFamily::Float:
        return Truncated<int>(AsDouble());
    case TFamily::Integer:
        return Truncated<int>(Scaled(StoredInteger(), FXSQLVAR->SqlScale()));
    case TFamily::Boolean:
        return AsBoolean() ? 1 : 0;
    default:
        InvalidConversion();
    }
}

short TIBXSQLVAR::AsShort() const
{
    try {
        return static_cast<short>(static_cast<std::uint32_t>(AsLong()) & 0xFFFF);
    } catch (const EIBClientError&) {
        InvalidConversion();
    }
}

std::int64_t TIBXSQLVAR::AsInt64() const
{
    if (IsNull())
        return 0;
    switch (FamilyOf(SQLType())) {
    case TFamily::Text:
        return Parsed(TNumberFormat::ParseInteger(AsString(), 64));
    case TFamily::Float:
        return Truncated<std::int64_t>(AsDouble());
    case TFamily::Integer: {
        const std::int64_t stored = StoredInteger();
        const int scale = FXSQLVAR->SqlScale();
        if (scale < 0)
            return -scale > 18 ? 0 : stored / Pow10(-scale);
        return TimesPow10(stored, scale);
    }
    case TFamily::Boolean:
        return AsBoolean() ? 1 : 0;
    default:
        InvalidConversion();
    }
}

double TIBXSQLVAR::AsDouble() const
{
    if (IsNull())
        return 0.0;
    const char* data = FXSQLVAR->SqlData();
    double result = 0;
    switch (FamilyOf(SQLType())) {
    case TFamily::Text:
        result = Parsed(TNumberFormat::ParseFloat(AsString()));
        break;
    case TFamily::Float:
        result = SQLType() == SQL_FLOAT ? Load<float>(data) : Load<double>(data);
        break;
    case TFamily::Integer:
        result = static_cast<double>(Scaled(StoredInteger(), FXSQLVAR->SqlScale()));
        break;
    case TFamily::Boolean:
        result = AsBoolean() ? 1.0 : 0.0;
        break;
    default:
        InvalidConversion();
    }
    return AtScale(result, FXSQLVAR->SqlScale());
}

float TIBXSQLVAR::AsFloat() const
{
    const double v = AsDouble();
    if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
        InvalidConversion();
    return static_cast<float>(v);
}

std::int64_t TIBXSQLVAR::AsCurrency() const
{
    if (IsNull())
        return 0;
    auto fromDouble = [](double v) {
        const double count = std::nearbyint(v * 10000.0); // ties to even
        if (!(count >= -9.2233720368547758e18 && count < 9.2233720368547758e18))
            InvalidConversion();
        return static_cast<std::int64_t>(count);
    };
    if (Dialect() < 3)
        return fromDouble(AsDouble());
    switch (FamilyOf(SQLType())) {
    case TFamily::Text:
        return Parsed(TNumberFormat::ParseCurrency(AsString()));
    case TFamily::Float:
        return fromDouble(AsDouble());
    case TFamily::Integer: {
        // Exact decimal arithmetic: more than four decimals round half away
        // from zero at the fifth, as parsing the decimal text would.
        const std::int64_t stored = StoredInteger();
        const int shift = 4 + FXSQLVAR->SqlScale();
        if (shift >= 0)
            return TimesPow10(stored, shift);
        if (-shift > 18)
            return 0;
        const std::int64_t divisor = Pow10(-shift);
        std::int64_t quotient = stored / divisor;
        const std::int64_t remainder = stored % divisor;
        if (2 * (remainder < 0 ? -remainder : remainder) >= divisor)
            quotient += stored < 0 ? -1 : 1;
        return quotient;
    }
    case TFamily::Boolean:
        return AsBoolean() ? 10000 : 0;
    default:
        InvalidConversion();
    }
}

TDateTime TIBXSQLVAR::DecodeDateTime() const
{
    if (FamilyOf(SQLType()) == TFamily::Text)
        return Parsed(StrToDate(AsString()));
    return TIBDateTimeCodec(*FGDSLibrary).Decode(SQLType(), FXSQLVAR->SqlData());
}

TDateTime TIBXSQLVAR::AsDateTime() const
{
    if (IsNull())
        return 0.0;
    return DecodeDateTime();
}

ISC_QUAD TIBXSQLVAR::AsQuad() const
{
    if (IsNull())
        return ISC_QUAD{};
    if (FamilyOf(SQLType()) != TFamily::Blob)
        InvalidConversion();
    return Load<ISC_QUAD>(FXSQLVAR->SqlData());
}

bool TIBXSQLVAR::AsBoolean() const
{
    if (IsNull())
        return false;
    if (SQLType() != SQL_BOOLEAN)
        InvalidConversion();
    // The server's boolean is one byte; a two-byte buffer holds a 16-bit word.
    const char* data = FXSQLVAR->SqlData();
    if (FXSQLVAR->DataSize() >= 2)
        return Load<std::int16_t>(data) == 1;
    return static_cast<unsigned char>(data[0]) == 1;
}

const char* TIBXSQLVAR::AsPointer() const
{
    return IsNull() ? nullptr : FXSQLVAR->SqlData();
}

QByteArray TIBXSQLVAR::AsBytes() const
{
    if (IsNull())
        return QByteArray();
    return TextBytes().toByteArray();
}

QByteArrayView TIBXSQLVAR::TextBytes() const
{
    const char* data = FXSQLVAR->SqlData();
    if (SQLType() != SQL_VARYING)
        return QByteArrayView(data, std::min(FXSQLVAR->SqlLen(), FXSQLVAR->DataSize()));
    // Never read past the buffer, whatever the length word says.
    const int length = static_cast<int>(FGDSLibrary->isc_vax_integer(data, 2));
    return QByteArrayView(data + 2, std::clamp(length, 0, FXSQLVAR->DataSize() - 2));
}

QVariant TIBXSQLVAR::AsVariant() const
{
    if (IsNull())
        return QVariant();
    switch (FamilyOf(SQLType())) {
    case TFamily::Integer:
        if (FXSQLVAR->SqlScale() == 0)
            return QVariant::fromValue<qlonglong>(AsInt64());
        return AsDouble();
    case TFamily::Float:
        return AsDouble();
    case TFamily::Boolean:
        return AsBoolean();
    case TFamily::DateTime:
        return AsDateTime();
    default:
        return AsString();
    }
}

// ---------------------------------------------------------------- setters

void TIBXSQLVAR::SetNotNull()
{
    // Every entry bearing the name that has an indicator: entries the
    // server described as not nullable have none, and keep it that way.
    ForEachNamesake([](TIBXSQLVAR* var) {
        if (short* ind = var->FXSQLVAR->SqlInd()) {
            *ind = 0;
            var->FModified = true;
        }
    });
}

template <class Fn>
void TIBXSQLVAR::Store(short Type, short Scale, int Length, Fn writeValue)
{
    // Each entry bearing the name loses its null mark (when it has an
    // indicator) and takes the value. The value fills the whole buffer, so
    // a buffer of the right size is reused as it is: binding the same
    // parameter row after row costs no reallocation.
    ForEachNamesake([&](TIBXSQLVAR* var) {
        TSQLVAR_V1* v = var->FXSQLVAR.get();
        if (short* ind = v->SqlInd())
            *ind = 0;
        v->SetSqlType(static_cast<short>(Type | (v->SqlType() & 1)));
        v->SetSqlScale(Scale);
        v->SetSqlLen(Length);
        if (v->DataSize() != Length)
            v->SetDataSize(0, Length);
        writeValue(v->SqlData());
        var->FModified = true;
    });
}

void TIBXSQLVAR::SetAsShort(short Value)
{
    Store(SQL_SHORT, 0, 2, [Value](char* data) { Save<std::int16_t>(data, Value); });
}

void TIBXSQLVAR::SetAsLong(int Value)
{
    Store(SQL_LONG, 0, 4, [Value](char* data) { Save<std::int32_t>(data, Value); });
}

void TIBXSQLVAR::SetAsInt64(std::int64_t Value)
{
    Store(SQL_INT64, 0, 8, [Value](char* data) { Save<std::int64_t>(data, Value); });
}

void TIBXSQLVAR::SetAsFloat(float Value)
{
    Store(SQL_FLOAT, 0, 4, [Value](char* data) { Save<float>(data, Value); });
}

void TIBXSQLVAR::SetAsDouble(double Value)
{
    Store(SQL_DOUBLE, 0, 8, [Value](char* data) { Save<double>(data, Value); });
}

void TIBXSQLVAR::SetAsCurrency(std::int64_t Value)
{
    if (Dialect() < 3) {
        SetAsDouble(static_cast<double>(Value) / 10000.0);
        return;
    }
    Store(SQL_INT64, -4, 8, [Value](char* data) { Save<std::int64_t>(data, Value); });
}

void TIBXSQLVAR::SetAsBcd(std::int64_t ScaledValue, int Places)
{
    if (Dialect() < 3) {
        SetAsDouble(static_cast<double>(Scaled(ScaledValue, -Places)));
        return;
    }
    Store(SQL_INT64, static_cast<short>(-Places), 8, [ScaledValue](char* data) { Save<std::int64_t>(data, ScaledValue); });
}

void TIBXSQLVAR::SetAsDateTime(TDateTime Value)
{
    const ISC_QUAD stamp = TIBDateTimeCodec(*FGDSLibrary).EncodeTimeStamp(Value);
    Store(SQL_TIMESTAMP, FXSQLVAR->SqlScale(), 8, [&](char* data) { Save<ISC_QUAD>(data, stamp); });
}

void TIBXSQLVAR::SetAsDate(TDateTime Value)
{
    if (Dialect() < 3) {
        SetAsDateTime(Value);
        return;
    }
    const ISC_DATE date = TIBDateTimeCodec(*FGDSLibrary).EncodeDate(Value);
    Store(SQL_TYPE_DATE, FXSQLVAR->SqlScale(), 4, [&](char* data) { Save<ISC_DATE>(data, date); });
}

void TIBXSQLVAR::SetAsTime(TDateTime Value)
{
    if (Dialect() < 3) {
        SetAsDateTime(Value);
        return;
    }
    const ISC_TIME time = TIBDateTimeCodec(*FGDSLibrary).EncodeTime(Value);
    Store(SQL_TYPE_TIME, FXSQLVAR->SqlScale(), 4, [&](char* data) { Save<ISC_TIME>(data, time); });
}

void TIBXSQLVAR::SetAsQuad(const ISC_QUAD& Value)
{
    ForEachNamesake([](TIBXSQLVAR* var) {
        const int type = var->SQLType();
        if (type != SQL_BLOB && type != SQL_ARRAY)
            InvalidConversion();
    });
    if (IsNullable())
        SetIsNull(false);
    ForEachNamesake([&](TIBXSQLVAR* var) {
        TSQLVAR* v = var->FXSQLVAR.get();
        v->SetSqlLen(8);
        v->SetDataSize(0, 8);
        Save<ISC_QUAD>(v->SqlData(), Value);
        var->FModified = true;
    });
}

void TIBXSQLVAR::SetAsBoolean(bool Value)
{
    char* data = FXSQLVAR->SqlData();
    if (!data)
        return;
    if (FXSQLVAR->DataSize() >= 2)
        Save<std::int16_t>(data, Value ? 1 : 0);
    else
        data[0] = Value ? 1 : 0;
}

void TIBXSQLVAR::StoreBytes(const char* Bytes, qsizetype Count)
{
    // The server describes how many bytes the column holds; more would be
    // cut by the server or refused late, so the text is refused here.
    const int count = static_cast<int>(std::min<qsizetype>(Count, std::numeric_limits<int>::max()));
    if (FMaxLen > 0 && Count > FMaxLen)
        RaiseClientError(ceStringTooLarge, {count, static_cast<int>(FMaxLen)});
    if (Count > std::numeric_limits<ISC_SHORT>::max())
        RaiseClientError(ceStringTooLarge, {count, static_cast<int>(std::numeric_limits<ISC_SHORT>::max())});
    ForEachNamesake([&](TIBXSQLVAR* var) {
        TSQLVAR_V1* v = var->FXSQLVAR.get();
        // Each entry keeps its own nullable bit: one without an indicator
        // marked nullable is refused by the server.
        v->SetSqlType(static_cast<short>(SQL_TEXT | (v->SqlType() & 1)));
        v->SetSqlLen(count);
        // The bytes and a 0 fill the buffer; one of the right size is reused.
        if (v->DataSize() != count + 1)
            v->SetDataSize(0, count + 1);
        if (count > 0)
            std::memcpy(v->SqlData(), Bytes, static_cast<std::size_t>(count));
        v->SqlData()[count] = 0;
        var->FModified = true;
    });
}

void TIBXSQLVAR::SetBlobText(const QString& Value)
{
    const ISC_QUAD id = TIBBlobStream(FSQL).Write(Codec().Encode(Value));
    SetAsQuad(id);
}

void TIBXSQLVAR::SetAsString(const QString& Value)
{
    SetNotNull();
    if (FamilyOf(SQLType()) == TFamily::Text) {
        // A UTF8 column counts its length in characters, up to four bytes
        // each: a text with more characters than it holds is refused here,
        // as one with more bytes than any column holds is below.
        if ((FXSQLVAR->SqlSubtype() & 0xFF) == kCharSetUtf8 && FMaxLen > 0) {
            qsizetype characters = 0;
            for (const QChar c : Value)
                characters += c.isLowSurrogate() ? 0 : 1;
            if (characters > FMaxLen / 4)
                RaiseClientError(ceStringTooLarge, {static_cast<int>(characters), FMaxLen / 4});
        }
        // A path-sized text is encoded on the stack, without a byte array.
        const TCodePage& codec = Codec();
        QVarLengthArray<char, 512> bytes(Value.size());
        if (codec.EncodeInto(Value, bytes.data())) {
            StoreBytes(bytes.constData(), bytes.size());
        } else {
            const QByteArray encoded = codec.Encode(Value);
            StoreBytes(encoded.constData(), encoded.size());
        }
        return;
    }
    if (SQLType() == SQL_BLOB) {
        SetBlobText(Value);
        return;
    }
    if (Value.isEmpty()) {
        SetIsNull(true);
    } else if (FamilyOf(SQLType()) == TFamily::DateTime) {
        SetAsDateTime(Parsed(StrToDateTime(Value)));
    } else {
        const QByteArray bytes = TCodePage::EncodeSystem(Value);
        StoreBytes(bytes.constData(), bytes.size());
    }
}

void TIBXSQLVAR::SetAsTrimString(const QString& Value)
{
    qsizetype n = Value.size();
    while (n > 0 && Value.at(n - 1).unicode() <= 32)
        --n;
    SetAsString(Value.left(n));
}
