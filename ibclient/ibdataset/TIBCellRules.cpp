#include "ibclient/ibdataset/TIBCellRules.h"

#include "ibclient/base/TFormatSettings.h"
#include "ibclient/base/TNumberFormat.h"
#include "ibclient/base/TTimeStamp.h"
#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TFMTBCDField.h"
#include "ibclient/sql/TIBXSQLVAR.h"
#include "ibclient/sql/TSQLVAR_V1.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The day number (0001-01-01 = 1) of 1858-11-17, Firebird's day 0.
constexpr std::int32_t kModifiedJulianDayZero = DateDelta - 15'018;

template <class T>
T ReadCell(const std::byte* cell)
{
    T value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

template <class T>
void WriteCell(std::byte* cell, const T& value)
{
    std::memcpy(cell, &value, sizeof value);
}

// The stored integer of a scaled column as exact decimal text: "-123.45".
QString ScaledDecimalText(std::int64_t value, int scale)
{
    const bool negative = value < 0;
    // The magnitude as unsigned, so that the smallest int64 has one.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    QString digits = QString::number(magnitude);
    const int places = -scale;
    if (digits.size() <= places)
        digits = QString(places - digits.size() + 1, u'0') + digits;
    digits.insert(digits.size() - places, u'.');
    return negative ? u'-' + digits : digits;
}

std::int64_t StoredInteger(const TIBXSQLVAR* var)
{
    const char* data = var->AsPointer();
    switch (var->SQLType()) {
    case SQL_SHORT: { std::int16_t v; std::memcpy(&v, data, sizeof v); return v; }
    case SQL_LONG: { std::int32_t v; std::memcpy(&v, data, sizeof v); return v; }
    default: { std::int64_t v; std::memcpy(&v, data, sizeof v); return v; }
    }
}

// A BCD value as a scaled integer with its places (for a parameter).
void BcdToScaled(const TBcd& bcd, std::int64_t* value, int* places)
{
    const QString text = TFMTBCDField::BcdToDecimalText(bcd);
    const qsizetype point = text.indexOf(u'.');
    *places = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
    QString digits = text;
    digits.remove(u'.');
    bool ok = false;
    *value = digits.toLongLong(&ok);
    if (!ok)
        RaiseClientError(ceInvalidDataConversion);
}

// One struct per kind: Size, Fill and Bind of its cells. Every setter in a
// Bind marks the parameter not null, but for the boolean one, which writes
// its value alone.

struct TTextCell {
    // Room for one character beyond the column, so that a text too long for
    // it is still seen as too long when it is posted.
    static int Size(const TIBXSQLVAR* column)
    {
        return 2 * (column->MaxChars() + 1);
    }
    static void Fill(TIBRowSlot slot, int column, std::byte* cell, TIBXSQLVAR* var)
    {
        // The cell keeps the column's characters; the extra room is for overlong edits.
        const int chars = var->AsStringInto(reinterpret_cast<char16_t*>(cell), slot.DataSize(column) / 2 - 1);
        slot.SetDataLength(column, 2 * chars);
    }
    static void Bind(TIBConstRowSlot slot, int column, const std::byte* cell, TIBXSQLVAR* param)
    {
        // The cell's text is lent to the setter, not copied.
        const int length = std::min(slot.DataLength(column), slot.DataSize(column));
        param->SetAsString(QString::fromRawData(reinterpret_cast<const QChar*>(cell), length / 2));
    }
};

// A number stored in the cell as the getter answers it.
template <class T, T (TIBXSQLVAR::*Get)() const, void (TIBXSQLVAR::*Set)(T)>
struct TNumberCell {
    static int Size(const TIBXSQLVAR*) { return sizeof(T); }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var) { WriteCell(cell, (var->*Get)()); }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        (param->*Set)(ReadCell<T>(cell));
    }
};

using TDoubleCell = TNumberCell<double, &TIBXSQLVAR::AsDouble, &TIBXSQLVAR::SetAsDouble>;
// Ten-thousandths.
using TCurrencyCell = TNumberCell<std::int64_t, &TIBXSQLVAR::AsCurrency, &TIBXSQLVAR::SetAsCurrency>;
using TInt64Cell = TNumberCell<std::int64_t, &TIBXSQLVAR::AsInt64, &TIBXSQLVAR::SetAsInt64>;

struct TInt32Cell {
    static int Size(const TIBXSQLVAR*) { return 4; }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var)
    {
        // Whole INTEGER and SMALLINT values are read as stored.
        const TSQLVAR_V1* data = var->Data();
        std::int32_t v;
        if (data->SqlDef() == SQL_LONG && data->SqlScale() == 0) {
            std::memcpy(&v, data->SqlData(), sizeof v);
        } else if (data->SqlDef() == SQL_SHORT && data->SqlScale() == 0) {
            std::int16_t narrow;
            std::memcpy(&narrow, data->SqlData(), sizeof narrow);
            v = narrow;
        } else {
            v = var->AsLong();
        }
        WriteCell(cell, v);
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        param->SetAsLong(ReadCell<std::int32_t>(cell));
    }
};

struct TBcdCell {
    static int Size(const TIBXSQLVAR*) { return 34; }
    static void Fill(TIBRowSlot slot, int column, std::byte* cell, TIBXSQLVAR* var)
    {
        TBcd bcd{};
        const int scale = slot.Scale(column);
        const bool integer = var->SQLType() == SQL_SHORT || var->SQLType() == SQL_LONG || var->SQLType() == SQL_INT64;
        const QString text = integer ? ScaledDecimalText(StoredInteger(var), var->Data()->SqlScale())
                                     : QString::number(var->AsDouble(), 'f', -scale);
        if (!TFMTBCDField::DecimalTextToBcd(text, -scale, bcd))
            RaiseClientError(ceInvalidDataConversion);
        std::memcpy(cell, bcd.data(), bcd.size());
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        TBcd bcd;
        std::memcpy(bcd.data(), cell, bcd.size());
        std::int64_t value = 0;
        int places = 0;
        BcdToScaled(bcd, &value, &places);
        param->SetAsBcd(value, places);
    }
};

// Milliseconds since day 1 as a double.
struct TTimeStampCell {
    static int Size(const TIBXSQLVAR*) { return 8; }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var)
    {
        double v = 0;
        if (var->SQLType() == SQL_TIMESTAMP) {
            // Straight from the stored days and ten-thousandths of a second,
            // so that the fraction survives into the cell.
            const ISC_QUAD stamp = ReadCell<ISC_QUAD>(reinterpret_cast<const std::byte*>(var->AsPointer()));
            v = static_cast<double>(stamp.gds_quad_high + kModifiedJulianDayZero) * MSecsPerDay
                + static_cast<double>(stamp.gds_quad_low) / 10.0;
        } else {
            v = TimeStampToMSecs(DateTimeToTimeStamp(var->AsDateTime()));
        }
        WriteCell(cell, v);
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        // Day and time apart, keeping the fraction of a millisecond.
        const double msecs = ReadCell<double>(cell);
        const double day = std::floor(msecs / MSecsPerDay);
        const double days = day - DateDelta;
        const double time = (msecs - day * MSecsPerDay) / MSecsPerDay;
        param->SetAsDateTime(days < 0 ? days - time : days + time);
    }
};

struct TDateCell {
    static int Size(const TIBXSQLVAR*) { return 8; }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var)
    {
        WriteCell<std::int32_t>(cell, DateTimeToTimeStamp(var->AsDateTime()).Date);
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        param->SetAsDate(TimeStampToDateTime(TTimeStamp{0, ReadCell<std::int32_t>(cell)}));
    }
};

// Milliseconds in the first four bytes; the tenths of a millisecond Firebird
// also keeps in the next four, which the field never reads.
struct TTimeCell {
    static int Size(const TIBXSQLVAR*) { return 8; }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var)
    {
        std::int32_t v[2] = {DateTimeToTimeStamp(var->AsDateTime()).Time, 0};
        if (var->SQLType() == SQL_TYPE_TIME) {
            const ISC_TIME ticks = ReadCell<ISC_TIME>(reinterpret_cast<const std::byte*>(var->AsPointer()));
            v[0] = static_cast<std::int32_t>(ticks / 10);
            v[1] = static_cast<std::int32_t>(ticks % 10);
        }
        std::memcpy(cell, v, sizeof v);
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        const TDateTime time = TimeStampToDateTime(TTimeStamp{ReadCell<std::int32_t>(cell), 1});
        const double tenths = ReadCell<std::int32_t>(cell + 4) / (MSecsPerDay * 10.0);
        param->SetAsTime(time < 0 ? time - tenths : time + tenths);
    }
};

// A 16-bit word, whatever the column's length.
struct TBooleanCell {
    static int Size(const TIBXSQLVAR*) { return 2; }
    static void Fill(TIBRowSlot, int, std::byte* cell, TIBXSQLVAR* var)
    {
        WriteCell<std::int16_t>(cell, var->AsBoolean() ? 1 : 0);
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        param->SetIsNull(false);
        param->SetAsBoolean(ReadCell<std::int16_t>(cell) == 1);
    }
};

// The column's bytes as the server sent them (blob and array ids).
struct TRawCell {
    static int Size(const TIBXSQLVAR* column) { return column->Data()->SqlLen(); }
    static void Fill(TIBRowSlot slot, int column, std::byte* cell, TIBXSQLVAR* var)
    {
        std::memcpy(cell, var->AsPointer(), static_cast<std::size_t>(std::min(slot.DataSize(column), var->Data()->DataSize())));
    }
    static void Bind(TIBConstRowSlot, int, const std::byte* cell, TIBXSQLVAR* param)
    {
        param->SetAsQuad(ReadCell<ISC_QUAD>(cell));
    }
};

struct TRule {
    TCellKind Kind;
    int (*Size)(const TIBXSQLVAR* column);
    void (*Fill)(TIBRowSlot slot, int column, std::byte* cell, TIBXSQLVAR* var);
    void (*Bind)(TIBConstRowSlot slot, int column, const std::byte* cell, TIBXSQLVAR* param);
};

template <class Cell>
constexpr TRule RuleOf(TCellKind kind)
{
    return {kind, &Cell::Size, &Cell::Fill, &Cell::Bind};
}

// In the order of TCellKind.
constexpr std::array kRules = {
    RuleOf<TTextCell>(TCellKind::Text),
    RuleOf<TDoubleCell>(TCellKind::Double),
    RuleOf<TInt32Cell>(TCellKind::Int32),
    RuleOf<TCurrencyCell>(TCellKind::Currency),
    RuleOf<TDoubleCell>(TCellKind::ScaledDouble),
    RuleOf<TBcdCell>(TCellKind::Bcd),
    RuleOf<TInt64Cell>(TCellKind::Int64),
    RuleOf<TTimeStampCell>(TCellKind::TimeStamp),
    RuleOf<TDateCell>(TCellKind::Date),
    RuleOf<TTimeCell>(TCellKind::Time),
    RuleOf<TBooleanCell>(TCellKind::Boolean),
    RuleOf<TRawCell>(TCellKind::Raw),
};

constexpr bool InKindOrder()
{
    for (std::size_t i = 0; i < kRules.size(); ++i)
        if (static_cast<std::size_t>(kRules[i].Kind) != i)
            return false;
    return kRules.size() == static_cast<std::size_t>(TCellKind::Raw) + 1;
}
static_assert(InKindOrder(), "one rule per cell kind, in the order of TCellKind");

const TRule& RuleFor(TCellKind kind)
{
    return kRules[static_cast<std::size_t>(kind)];
}

} // namespace

std::optional<TIBCellRules::TFieldShape> TIBCellRules::FieldShapeOf(const TIBXSQLVAR* Column, int Dialect,
                                                                    bool FloatField)
{
    const TSQLVAR_V1* v = Column->Data();
    const int type = v->SqlDef();
    const int scale = v->SqlScale();
    // A scaled column's precision counts one digit more when it has no
    // digit before the point.
    const int places = -scale;
    const int precision = type != SQL_INT64 && v->SqlPrecision() == places ? v->SqlPrecision() + 1 : v->SqlPrecision();
    switch (type) {
    case SQL_VARYING: case SQL_TEXT:
        return TFieldShape{ftWideString, Column->MaxChars(), 0};
    case SQL_DOUBLE: case SQL_FLOAT:
        return TFieldShape{ftFloat, 0, 0};
    case SQL_LONG: case SQL_SHORT: case SQL_INT64:
        if (scale == 0)
            return TFieldShape{type == SQL_LONG ? ftInteger : type == SQL_SHORT ? ftSmallint : ftLargeint, 0, 0};
        if (scale >= -4 || type == SQL_SHORT)
            return TFieldShape{ftBCD, places, precision};
        if (FloatField || (type != SQL_INT64 && Dialect == 1))
            return TFieldShape{ftFloat, 0, 0};
        return TFieldShape{ftFMTBcd, places, precision};
    case SQL_TIMESTAMP:
        return TFieldShape{ftDateTime, 0, 0};
    case SQL_TYPE_DATE:
        return TFieldShape{ftDate, 0, 0};
    case SQL_TYPE_TIME:
        return TFieldShape{ftTime, 0, 0};
    case SQL_BLOB:
        return TFieldShape{v->SqlSubtype() == 1 ? ftMemo : ftBlob, 8, 0};
    case SQL_BOOLEAN:
        return TFieldShape{ftBoolean, 0, 0};
    default:
        return std::nullopt;
    }
}

TCellKind TIBCellRules::KindOf(int Type, int Scale, bool FloatField)
{
    switch (Type) {
    case SQL_VARYING: case SQL_TEXT:
        return TCellKind::Text;
    case SQL_DOUBLE: case SQL_FLOAT: case SQL_D_FLOAT:
        return TCellKind::Double;
    case SQL_LONG: case SQL_SHORT: case SQL_INT64:
        if (Scale == 0)
            return Type == SQL_INT64 ? TCellKind::Int64 : TCellKind::Int32;
        if (Scale >= -4)
            return TCellKind::Currency;
        return FloatField ? TCellKind::ScaledDouble : TCellKind::Bcd;
    case SQL_TIMESTAMP:
        return TCellKind::TimeStamp;
    case SQL_TYPE_DATE:
        return TCellKind::Date;
    case SQL_TYPE_TIME:
        return TCellKind::Time;
    case SQL_BOOLEAN:
        return TCellKind::Boolean;
    default:
        return TCellKind::Raw;
    }
}

int TIBCellRules::CellSize(TCellKind Kind, const TIBXSQLVAR* Column)
{
    return RuleFor(Kind).Size(Column);
}

void TIBCellRules::Fill(TCellKind Kind, TIBRowSlot Slot, int Column, TIBXSQLVAR* Var)
{
    Slot.SetNullable(Column, Var->IsNullable());
    if (Var->IsNull())
        return; // the descriptor says null already
    Slot.SetIsNull(Column, false);
    RuleFor(Kind).Fill(Slot, Column, Slot.Cell(Column), Var);
}

void TIBCellRules::Bind(TCellKind Kind, TIBConstRowSlot Slot, int Column, TIBXSQLVAR* Param)
{
    RuleFor(Kind).Bind(Slot, Column, Slot.Cell(Column), Param);
}

QString TIBCellRules::Text(TCellKind Kind, TIBConstRowSlot Slot, int Column)
{
    const std::byte* cell = Slot.Cell(Column);
    switch (Kind) {
    case TCellKind::Text: {
        QString text(reinterpret_cast<const QChar*>(cell), Slot.DataLength(Column) / 2);
        if (Slot.SqlType(Column) == SQL_TEXT)
            while (text.endsWith(u' '))
                text.chop(1);
        return text;
    }
    case TCellKind::Double:
    case TCellKind::ScaledDouble:
        return TNumberFormat::FloatToStrGeneral(ReadCell<double>(cell));
    case TCellKind::Int32:
        return QString::number(ReadCell<std::int32_t>(cell));
    case TCellKind::Int64:
        return QString::number(ReadCell<std::int64_t>(cell));
    case TCellKind::Currency:
        return TNumberFormat::CurrToStr(ReadCell<std::int64_t>(cell));
    case TCellKind::Bcd: {
        TBcd bcd;
        std::memcpy(bcd.data(), cell, bcd.size());
        return TFMTBCDField::BcdToDecimalText(bcd);
    }
    case TCellKind::TimeStamp:
        return TFormatSettings::DateTimeText(TimeStampToDateTime(MSecsToTimeStamp(ReadCell<double>(cell))));
    case TCellKind::Date:
        return TFormatSettings::DateText(TimeStampToDateTime(TTimeStamp{0, ReadCell<std::int32_t>(cell)}));
    case TCellKind::Time:
        return TFormatSettings::TimeText(TimeStampToDateTime(TTimeStamp{ReadCell<std::int32_t>(cell), 1}));
    case TCellKind::Boolean:
        return ReadCell<std::int16_t>(cell) == 1 ? QStringLiteral("True") : QStringLiteral("False");
    case TCellKind::Raw:
        break;
    }
    return QByteArray(reinterpret_cast<const char*>(cell), Slot.DataSize(Column)).toHex();
}

bool TIBCellRules::HoldsText(TIBConstRowSlot Slot, int Column)
{
    const int type = Slot.SqlType(Column);
    return type == SQL_VARYING || type == SQL_TEXT;
}

void TIBCellRules::ToField(TIBConstRowSlot Slot, int Column, const TField* Field, void* Buffer)
{
    const int size = Slot.DataSize(Column);
    const std::byte* cell = Slot.Cell(Column);
    if (HoldsText(Slot, Column)) {
        const int length = Slot.DataLength(Column);
        const int fieldSize = Field->Size();
        // One character beyond the column is a pending edit too long to
        // post; it is read as it stands (the grid shows it) and refused by
        // the post. A text field's buffers hold Size + 1 characters and 0.
        if (length / 2 > fieldSize + 1)
            RaiseClientError(ceFieldSizeMismatch, {Field->FieldName()});
        // A text field's value ends at its first character 0: a stored text
        // with one inside would come back cut short, and a rewrite would
        // store the cut text. Such a value is refused instead.
        if (QStringView(reinterpret_cast<const QChar*>(cell), length / 2).contains(QChar(u'\0')))
            RaiseClientError(ceTextHoldsNulCharacter, {Field->FieldName()});
        // A CHAR column's blanks are the engine's padding, not part of the
        // text: an edit or a rewrite works on the text alone, and the engine
        // pads what is stored again.
        auto* out = static_cast<char16_t*>(Buffer);
        std::memcpy(out, cell, static_cast<std::size_t>(length));
        int end = length / 2;
        if (Slot.SqlType(Column) == SQL_TEXT)
            while (end > 0 && out[end - 1] <= 32)
                --end;
        out[end] = 0;
        return;
    }
    const int n = std::min(Field->DataSize(), size);
    std::memcpy(Buffer, cell, static_cast<std::size_t>(n));
    if (Field->DataSize() > n)
        std::memset(static_cast<char*>(Buffer) + n, 0, static_cast<std::size_t>(Field->DataSize() - n));
}

void TIBCellRules::FromField(TIBRowSlot Slot, int Column, const TField* Field, const void* Buffer)
{
    const int size = Slot.DataSize(Column);
    std::byte* cell = Slot.Cell(Column);
    std::memset(cell, 0, static_cast<std::size_t>(size));
    if (HoldsText(Slot, Column)) {
        const auto* text = static_cast<const char16_t*>(Buffer);
        int chars = 0;
        while (chars < size / 2 && text[chars] != 0)
            ++chars;
        std::memcpy(cell, text, static_cast<std::size_t>(chars) * 2);
        Slot.SetDataLength(Column, 2 * chars);
        return;
    }
    const int n = std::min(Field->DataSize(), size);
    std::memcpy(cell, Buffer, static_cast<std::size_t>(n));
    // A SMALLINT's field holds 16 bits; its cell holds the value as 32.
    const int type = Slot.SqlType(Column);
    if (n == 2 && size == 4 && Slot.Scale(Column) == 0 && (type == SQL_SHORT || type == SQL_LONG))
        WriteCell(cell, static_cast<std::int32_t>(ReadCell<std::int16_t>(cell)));
}
