// Field values and their text: integer parsing and ranges, floats and scaled
// numbers by the locale's decimal separator, dates and times in the locale's
// formats, valid characters, null handling and the field classes made from
// the column definitions.
#include "MemoryDataSet.h"

#include "ibclient/dataset/TBlobField.h"
#include "ibclient/dataset/TBooleanField.h"
#include "ibclient/dataset/TDateTimeField.h"
#include "ibclient/dataset/TFMTBCDField.h"
#include "ibclient/dataset/TFloatField.h"
#include "ibclient/base/TFormatSettings.h"
#include "ibclient/ibdataset/TIBBCDField.h"
#include "ibclient/ibdataset/TIBStringField.h"
#include "ibclient/dataset/TIntegerField.h"
#include "ibclient/dataset/TLargeintField.h"
#include "ibclient/base/TTimeStamp.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace {

// The regional settings for one test, restored afterwards.
struct LocaleScope {
    // Every field created while this object lives uses this locale's separators and date formats.
    // For that reason, each loop below declares the scope before constructing its Fixture.
    explicit LocaleScope(const char* name) { TFormatSettings::SetLocale(QLocale(QString::fromLatin1(name))); }
    // Because the reset is in the destructor, a failed expectation in one case cannot carry its
    // locale into the next case.
    ~LocaleScope() { TFormatSettings::ResetLocale(); }
};

// The order fixes each field's index. Fixture's values follow it, and
// FieldClassesFollowTheColumnTypes checks that the field count equals its case count. The sizes
// given match what later tests expect: EXTFILE holds 10 characters, and PRICE and EXACT round to 4
// and 6 decimal places.
std::vector<TMemoryDataSet::Column> AllColumns()
{
    return {
        {QStringLiteral("AUTOID"), ftInteger},
        {QStringLiteral("NUMERO"), ftSmallint},
        {QStringLiteral("BIG"), ftLargeint},
        {QStringLiteral("RATIO"), ftFloat},
        {QStringLiteral("PRICE"), ftBCD, 4, false, 0, 9},
        {QStringLiteral("EXACT"), ftFMTBcd, 6, false, 0, 18},
        {QStringLiteral("DAY"), ftDate},
        {QStringLiteral("HOUR"), ftTime},
        {QStringLiteral("STAMP"), ftDateTime},
        {QStringLiteral("EXTFILE"), ftWideString, 10},
        {QStringLiteral("CODE"), ftFixedChar, 4, false, faFixed},
        {QStringLiteral("GRAPHICS"), ftBlob, 8},
        {QStringLiteral("COMMENTO"), ftMemo, 8},
        {QStringLiteral("FLAG"), ftBoolean},
    };
}

// An open record set with one row of values, or of nulls, in edit state.
struct Fixture {
    // owner is declared before dataSet, so it already exists when dataSet is created with it as
    // owner. Members are initialised in declaration order.
    TComponent owner{nullptr};
    TMemoryDataSet* dataSet = new TMemoryDataSet(&owner, AllColumns());

    explicit Fixture(bool nulls = false)
    {
        // With nulls the row is empty and every field reads as null. Otherwise the values follow
        // AllColumns. EXACT is left null, and PRICE's 12345 counts ten-thousandths, so it reads as
        // 1.2345.
        if (nulls)
            dataSet->AddRow({});
        else
            dataSet->AddRow({42, 7, qlonglong{9'000'000'000}, 0.1 + 0.2, qlonglong{12345}, QVariant(), QDate(2024, 4, 3),
                             QTime(14, 5, 9), QDateTime(QDate(2024, 4, 3), QTime(14, 5, 9)),
                             QStringLiteral("a.jpg  "), QStringLiteral("AB"), QStringLiteral("blob"),
                             QStringLiteral("memo"), true});
        dataSet->Open();
        // The tests write through the field setters while the record set is in edit state.
        // AFailedConversionKeepsThePreviousValueAndTheState checks that this state survives a
        // refused value.
        dataSet->Edit();
    }
    // A Latin-1 conversion is enough because every name these tests pass is ASCII.
    TField* Field(const char* name) { return dataSet->FieldByName(QString::fromLatin1(name)); }
};

// Sets the text and answers the text read back, or the error message.
QString Store(TField* field, const QString& text)
{
    try {
        // SetText goes through the OnSetText hook when one is set, as
        // TextHooksReplaceTheClassConversions shows.
        field->SetText(text);
    } catch (const Exception& e) {
        return QStringLiteral("error: ") + e.Message();
    }
    // A null field reads as empty text, so it is reported as "null" to keep it apart from a stored
    // empty string.
    return field->IsNull() ? QStringLiteral("null") : field->AsString();
}

TEST(Fields, IntegerTextParsesDecimalAndHexadecimalDigitsWithNothingAfter)
{
    struct Case {
        const char* field;
        const char* text;
        const char* result;
    };
    // Leading blanks are skipped, but trailing ones are refused. "$", "0x" and "X" mark
    // hexadecimal, and a hexadecimal value is taken as the field's bit pattern: "$FFFFFFFF" gives
    // -1 in 32 bits, while "$100000000" needs 33 bits and is refused. An empty text stores null.
    const Case cases[] = {
        {"AUTOID", "$1F", "31"},
        {"AUTOID", " 7", "7"},
        {"AUTOID", "7 ", "error: '7 ' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "12a", "error: '12a' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "+5", "5"},
        {"AUTOID", "-5", "-5"},
        {"AUTOID", "0x10", "16"},
        {"AUTOID", "X1f", "31"},
        {"AUTOID", "-$10", "-16"},
        {"AUTOID", "$FFFFFFFF", "-1"},
        {"AUTOID", "$100000000", "error: '$100000000' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "2147483647", "2147483647"},
        {"AUTOID", "-2147483648", "-2147483648"},
        {"AUTOID", "2147483648", "error: '2147483648' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "-", "error: '-' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "$", "error: '$' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "1 2", "error: '1 2' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "1.0", "error: '1.0' is not a valid integer value for field 'AUTOID'"},
        {"AUTOID", "", "null"},
        {"NUMERO", "40000", "error: 40000 is not a valid value for field 'NUMERO'. The allowed range is -32768 to 32767"},
        {"NUMERO", "-32769", "error: -32769 is not a valid value for field 'NUMERO'. The allowed range is -32768 to 32767"},
        {"NUMERO", "-32768", "-32768"},
        {"NUMERO", "32767", "32767"},
        {"NUMERO", "$7FFF", "32767"},
        {"BIG", "9223372036854775807", "9223372036854775807"},
        {"BIG", "-9223372036854775808", "-9223372036854775808"},
        {"BIG", "9223372036854775808", "error: '9223372036854775808' is not a valid integer value for field 'BIG'"},
        {"BIG", "$FFFFFFFFFFFFFFFF", "-1"},
        {"BIG", " 12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " <- '" << c.text << "'");
        // A fresh Fixture for every case keeps one case's stored value or failure from affecting
        // the next.
        Fixture f;
        EXPECT_EQ(Store(f.Field(c.field), QString::fromLatin1(c.text)), QString::fromLatin1(c.result));
    }
}

TEST(Fields, AFailedConversionKeepsThePreviousValueAndTheState)
{
    Fixture f;
    TField* id = f.Field("AUTOID");
    // A text that does not parse raises EConvertError. A parsed value outside the allowed range
    // raises EDatabaseError on the next line instead.
    EXPECT_THROW(id->SetAsString(QStringLiteral("12a")), EConvertError);
    EXPECT_THROW(f.Field("NUMERO")->SetAsString(QStringLiteral("40000")), EDatabaseError);
    EXPECT_EQ(id->AsInteger(), 42);
    EXPECT_EQ(f.Field("NUMERO")->AsInteger(), 7);
    EXPECT_EQ(f.dataSet->State(), dsEdit);
    // Both refusals leave the row unmodified: AUTOID is still 42 and NUMERO is still 7.
    EXPECT_FALSE(f.dataSet->Modified());
}

TEST(Fields, TheFieldsOwnRangeReplacesTheClassRange)
{
    Fixture f;
    auto* id = static_cast<TIntegerField*>(f.Field("AUTOID"));
    id->SetDisplayLabel(QStringLiteral("Id"));
    id->SetMinValue(1);
    id->SetMaxValue(100);
    // The message names the field by its display label, Id, and gives the field's own limits
    // rather than the 32-bit range.
    EXPECT_EQ(Store(id, QStringLiteral("101")), QStringLiteral("error: 101 is not a valid value for field 'Id'. The allowed range is 1 to 100"));
    EXPECT_EQ(Store(id, QStringLiteral("0")), QStringLiteral("error: 0 is not a valid value for field 'Id'. The allowed range is 1 to 100"));
    EXPECT_EQ(Store(id, QStringLiteral("100")), QStringLiteral("100"));

    auto* big = static_cast<TLargeintField*>(f.Field("BIG"));
    big->SetMaxValue(10);
    // Only a maximum is set here, and the message reports the range as 0 to 10.
    EXPECT_EQ(Store(big, QStringLiteral("11")), QStringLiteral("error: 11 is not a valid value for field 'BIG'. The allowed range is 0 to 10"));
}

TEST(Fields, IntegerDisplayAndEditTextsAgreeWithoutPatterns)
{
    LocaleScope locale("en_US");
    Fixture f;
    auto* id = static_cast<TIntegerField*>(f.Field("AUTOID"));
    id->SetAsInteger(1234567);
    EXPECT_EQ(id->DisplayText(), QStringLiteral("1234567"));
    EXPECT_EQ(id->Text(), id->DisplayText());
    id->SetDisplayFormat(QStringLiteral("#,##0"));
    EXPECT_EQ(id->DisplayText(), QStringLiteral("1,234,567"));
    // The edit text follows the display format until an edit format is set. AsString never uses
    // either format.
    EXPECT_EQ(id->Text(), QStringLiteral("1,234,567")); // the edit text falls back to the display format
    id->SetEditFormat(QStringLiteral("0"));
    EXPECT_EQ(id->Text(), QStringLiteral("1234567"));
    EXPECT_EQ(id->AsString(), QStringLiteral("1234567"));
    id->Clear();
    EXPECT_EQ(id->DisplayText(), QString());
    EXPECT_EQ(id->AsString(), QString());
}

TEST(Fields, FloatsUseTheLocalesDecimalSeparator)
{
    struct Case {
        const char* locale;
        double value;
        const char* text;
    };
    // General form with 15 significant digits. 0.1 + 0.2 is 0.30000000000000004, which shows as
    // "0.3". 1234567890123456 has 16 digits, so it is rounded to 15 and shown with an exponent:
    // "1.23456789012346E15". 0.00001 keeps the fixed form, but 0.000001 switches to "1E-6".
    const Case shown[] = {
        {"C", 0.1 + 0.2, "0.3"},
        {"de_DE", 0.1 + 0.2, "0,3"},
        {"C", 123.456, "123.456"},
        {"de_DE", -123.456, "-123,456"},
        {"C", 1e20, "1E20"},
        {"C", 1.5e-7, "1.5E-7"},
        {"de_DE", 1.5e-7, "1,5E-7"},
        {"C", 123456789012345.0, "123456789012345"},
        {"C", 1234567890123456.0, "1.23456789012346E15"},
        {"C", 0.00001, "0.00001"},
        {"C", 0.000001, "1E-6"},
        {"C", 0.0001, "0.0001"},
        {"C", 2.0, "2"},
    };
    for (const Case& c : shown) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.value);
        LocaleScope locale(c.locale);
        Fixture f;
        TField* ratio = f.Field("RATIO");
        ratio->SetAsFloat(c.value);
        EXPECT_EQ(ratio->AsString(), QString::fromLatin1(c.text));
        EXPECT_EQ(ratio->DisplayText(), QString::fromLatin1(c.text));
    }

    struct ParseCase {
        const char* locale;
        const char* text;
        const char* result;
    };
    // Only the locale's decimal separator is accepted. Surrounding blanks are skipped. An exponent
    // is accepted, but "1e" is refused, as is "1e999", which overflows a double.
    const ParseCase parsed[] = {
        {"C", "1.5", "1.5"},
        {"C", " 2.5e3 ", "2500"},
        {"C", "-.5", "-0.5"},
        {"C", "1,5", "error: '1,5' is not a valid floating point value for field 'RATIO'"},
        {"de_DE", "1,5", "1,5"},
        {"de_DE", "1,5E3", "1500"},
        {"de_DE", "1.5", "error: '1.5' is not a valid floating point value for field 'RATIO'"},
        {"de_DE", "abc", "error: 'abc' is not a valid floating point value for field 'RATIO'"},
        {"C", "1e", "error: '1e' is not a valid floating point value for field 'RATIO'"},
        {"C", "1e999", "error: '1e999' is not a valid floating point value for field 'RATIO'"},
        {"C", "", "null"},
    };
    for (const ParseCase& c : parsed) {
        SCOPED_TRACE(testing::Message() << c.locale << " '" << c.text << "'");
        LocaleScope locale(c.locale);
        Fixture f;
        EXPECT_EQ(Store(f.Field("RATIO"), QString::fromLatin1(c.text)), QString::fromLatin1(c.result));
    }
}

TEST(Fields, FloatRangeAndPatterns)
{
    LocaleScope locale("de_DE");
    Fixture f;
    auto* ratio = static_cast<TFloatField*>(f.Field("RATIO"));
    ratio->SetMinValue(0);
    ratio->SetMaxValue(1.5);
    // The bounds in the message use the locale's separator, so the maximum appears as "1,5".
    EXPECT_EQ(Store(ratio, QStringLiteral("2,5")), QStringLiteral("error: 2,5 is not a valid value for field 'RATIO'. The allowed range is 0 to 1,5"));
    EXPECT_EQ(Store(ratio, QStringLiteral("1,25")), QStringLiteral("1,25"));
    // With both limits at 0, the value -1234.5 stored below raises no range error.
    ratio->SetMaxValue(0);
    ratio->SetAsFloat(-1234.5);
    ratio->SetDisplayFormat(QStringLiteral("#,##0.00;(#,##0.00)"));
    // In the second section of the pattern, the negative value appears in parentheses without its
    // sign, and de_DE uses "." for thousands.
    EXPECT_EQ(ratio->DisplayText(), QStringLiteral("(1.234,50)"));
    ratio->SetDisplayFormat(QStringLiteral("0.00E+00"));
    EXPECT_EQ(ratio->DisplayText(), QStringLiteral("-1,23E+03"));
    ratio->SetDisplayFormat(QStringLiteral("#.## 'mm'"));
    ratio->SetAsFloat(0.5);
    // "#.##" prints no leading zero, so 0.5 becomes ",5". The quoted 'mm' is copied as literal
    // text.
    EXPECT_EQ(ratio->DisplayText(), QStringLiteral(",5 mm"));
    ratio->SetDisplayFormat(QString());
    ratio->SetPrecision(3);
    ratio->SetAsFloat(3.14159);
    // The precision rounds only the displayed text, to 3 significant digits. AsString still gives
    // every digit.
    EXPECT_EQ(ratio->DisplayText(), QStringLiteral("3,14"));
    EXPECT_EQ(ratio->AsString(), QStringLiteral("3,14159"));
}

TEST(Fields, ScaledNumbersShowUpToFourDecimalsWithoutTrailingZeros)
{
    struct Case {
        const char* locale;
        qlonglong value; // ten-thousandths
        const char* text;
    };
    // The value counts ten-thousandths. At most four decimals are shown, and trailing zeros are
    // dropped. The int64 extremes show that no digit is lost: the maximum reads as
    // 922337203685477.5807.
    const Case shown[] = {
        {"C", 12345, "1.2345"},
        {"C", 10000, "1"},
        {"C", 15000, "1.5"},
        {"C", -5, "-0.0005"},
        {"C", 0, "0"},
        {"de_DE", 12345, "1,2345"},
        {"C", 9223372036854775807LL, "922337203685477.5807"},
        {"C", -9223372036854775807LL - 1, "-922337203685477.5808"},
    };
    for (const Case& c : shown) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.value);
        LocaleScope locale(c.locale);
        Fixture f;
        TField* price = f.Field("PRICE");
        price->SetAsCurrency(c.value);
        EXPECT_EQ(price->AsString(), QString::fromLatin1(c.text));
        EXPECT_EQ(price->DisplayText(), QString::fromLatin1(c.text));
        EXPECT_EQ(price->AsCurrency(), c.value);
    }

    struct ParseCase {
        const char* locale;
        const char* text;
        qlonglong value;
        const char* error;
    };
    // A fifth decimal is rounded half away from zero: 1.23456 becomes 12346, 1.23454 becomes
    // 12345, and -1.23455 becomes -12346. One ten-thousandth above the int64 maximum is refused,
    // with the same message as unparsable text.
    const ParseCase parsed[] = {
        {"C", "1.2345", 12345, nullptr},
        {"C", "1.23456", 12346, nullptr},
        {"C", "1.23454", 12345, nullptr},
        {"C", "-1.23455", -12346, nullptr},
        {"C", "12", 120000, nullptr},
        {"C", "1.5E2", 1500000, nullptr},
        {"de_DE", "1,5", 15000, nullptr},
        {"de_DE", "1.5", 0, "'1.5' is not a valid floating point value for field 'PRICE'"},
        {"C", "922337203685477.5807", 9223372036854775807LL, nullptr},
        {"C", "922337203685477.5808", 0, "'922337203685477.5808' is not a valid floating point value for field 'PRICE'"},
        {"C", "abc", 0, "'abc' is not a valid floating point value for field 'PRICE'"},
    };
    for (const ParseCase& c : parsed) {
        SCOPED_TRACE(testing::Message() << c.locale << " '" << c.text << "'");
        LocaleScope locale(c.locale);
        Fixture f;
        TField* price = f.Field("PRICE");
        try {
            price->SetAsString(QString::fromLatin1(c.text));
            // Reached only when no exception was thrown, so this case must have expected success.
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(price->AsCurrency(), c.value);
        } catch (const Exception& e) {
            // When an error is not expected, c.error is null, and the comparison against "" fails
            // with the actual message shown.
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error ? c.error : ""));
        }
    }

    Fixture f;
    // Empty text stores null. A null scaled number then reads as 0 through AsCurrency and as empty
    // text through AsString.
    f.Field("PRICE")->SetAsString(QString());
    EXPECT_TRUE(f.Field("PRICE")->IsNull());
    EXPECT_EQ(f.Field("PRICE")->AsCurrency(), 0);
    EXPECT_EQ(f.Field("PRICE")->AsString(), QString());
}

TEST(Fields, TheScaledNumbersCellTakesItsCountOfTenThousandthsUnchanged)
{
    Fixture f;
    TField* price = f.Field("PRICE");
    price->SetAsString(QStringLiteral("3.25"));
    std::int64_t native = 0;
    // Native and non-native reads give the same count. For 3.25, that is 3.25 × 10000 = 32500.
    ASSERT_TRUE(price->GetData(&native, true));
    EXPECT_EQ(native, 32500);
    std::int64_t nonNative = 0;
    ASSERT_TRUE(price->GetData(&nonNative, false));
    EXPECT_EQ(nonNative, 32500);
}

TEST(Fields, WideDecimalsKeepTheirDigitsExactly)
{
    LocaleScope locale("de_DE");
    Fixture f;
    TField* exact = f.Field("EXACT");
    EXPECT_EQ(Store(exact, QStringLiteral("123,456789")), QStringLiteral("123,456789"));
    // EXACT keeps 6 decimal places and rounds the rest: 1.23456789 becomes 1.234568. Integer
    // digits beyond the column's 18 are kept, as the next line shows.
    EXPECT_EQ(Store(exact, QStringLiteral("1,23456789")), QStringLiteral("1,234568"));
    EXPECT_EQ(Store(exact, QStringLiteral("-0,5")), QStringLiteral("-0,5"));
    EXPECT_EQ(Store(exact, QStringLiteral("123456789012345678901234,5")), QStringLiteral("123456789012345678901234,5"));
    EXPECT_EQ(Store(exact, QStringLiteral("x")), QStringLiteral("error: 'x' is not a valid floating point value for field 'EXACT'"));
    TBcd bcd{};
    // -12.5 with 2 places becomes the digits 1250. Byte 0 holds the digit count, 4. Byte 1 holds
    // the sign bit 0x80 plus the places, 2. The following bytes pack two digits each: 0x12 and
    // 0x50.
    ASSERT_TRUE(TFMTBCDField::DecimalTextToBcd(QStringLiteral("-12.5"), 2, bcd));
    EXPECT_EQ(bcd[0], 4);    // digits 1250
    EXPECT_EQ(bcd[1], 0x82); // negative, two places
    EXPECT_EQ(bcd[2], 0x12);
    EXPECT_EQ(bcd[3], 0x50);
    EXPECT_EQ(TFMTBCDField::BcdToDecimalText(bcd), QStringLiteral("-12.5"));
}

TEST(Fields, DatesAndTimesUseTheLocalesFormats)
{
    struct Case {
        const char* locale;
        const char* field;
        const char* text;   // typed
        const char* result; // read back, or the error
    };
    // Single digits are read and written back padded to the locale's pattern. Impossible dates
    // such as 31 February are refused. The message quotes the text in doubled quotes.
    const Case cases[] = {
        {"en_GB", "DAY", "03/04/2024", "03/04/2024"},
        {"en_GB", "DAY", "3/4/2024", "03/04/2024"},
        {"en_GB", "DAY", " 3/4/2024 ", "03/04/2024"},
        {"en_GB", "DAY", "31/02/2024", "error: ''31/02/2024'' is not a valid date"},
        {"en_GB", "DAY", "tomorrow", "error: ''tomorrow'' is not a valid date"},
        // The database holds the years 1 to 9999; a day before day 1 would
        // not even keep its value in a cell.
        {"en_GB", "DAY", "01/01/0001", "01/01/0001"},
        {"en_GB", "DAY", "31/12/9999", "31/12/9999"},
        {"en_GB", "DAY", "31/12/0000", "error: ''31/12/0000'' is not a valid date"},
        {"en_GB", "DAY", "03/04/-2024", "error: ''03/04/-2024'' is not a valid date"},
        {"en_US", "STAMP", "4/3/-2024 2:05:0 PM", "error: ''4/3/-2024 2:05:0 PM'' is not a valid date and time"},
        {"de_DE", "DAY", "03.04.2024", "03.04.2024"},
        {"de_DE", "DAY", "3.4.24", "03.04.2024"},  // two digits: 1950 to 2049
        {"de_DE", "DAY", "3.4.87", "03.04.1987"},
        {"en_US", "DAY", "4/3/2024", "4/3/2024"},
        {"en_GB", "HOUR", "14:05:09", "14:05:09"},
        {"en_GB", "HOUR", "9:05", "09:05:00"},
        {"en_GB", "HOUR", "25:00", "error: ''25:00'' is not a valid time"},
        {"en_US", "HOUR", "2:05:09 PM", "2:05:09 PM"},
        {"en_GB", "STAMP", "03/04/2024 14:05:09", "03/04/2024 14:05:09"},
        {"en_GB", "STAMP", "03/04/2024", "03/04/2024"},       // midnight: no time shown
        {"en_GB", "STAMP", "03/04/2024 00:00:01", "03/04/2024 00:00:01"},
        {"en_GB", "STAMP", "03/04/2024 xx", "error: ''03/04/2024 xx'' is not a valid date and time"},
        {"C", "STAMP", "3 Apr 2024 10:30:00", "3 Apr 2024 10:30:00"},
        {"en_GB", "DAY", "", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.field << " <- '" << c.text << "'");
        LocaleScope locale(c.locale);
        Fixture f;
        TField* field = f.Field(c.field);
        EXPECT_EQ(Store(field, QString::fromLatin1(c.text)), QString::fromLatin1(c.result));
        // When no pattern is set, the displayed text and AsString must agree for every stored
        // value.
        if (!field->IsNull()) {
            EXPECT_EQ(field->DisplayText(), field->AsString());
        }
    }
}

TEST(Fields, DateCellsHoldDayNumbersAndMilliseconds)
{
    Fixture f;
    // The DAY cell counts days with 0001-01-01 as day 1.
    const qint64 dayNumber = QDate(2024, 4, 3).toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1;
    std::int32_t day = 0;
    ASSERT_TRUE(f.Field("DAY")->GetData(&day, true));
    EXPECT_EQ(day, dayNumber);
    std::int32_t msecs = 0;
    ASSERT_TRUE(f.Field("HOUR")->GetData(&msecs, true));
    // The HOUR cell holds milliseconds since midnight. For 14:05:09, that is 50709 s × 1000 =
    // 50,709,000.
    EXPECT_EQ(msecs, (14 * 3600 + 5 * 60 + 9) * 1000);
    double stamp = 0;
    ASSERT_TRUE(f.Field("STAMP")->GetData(&stamp, true));
    // The STAMP cell is a double: the day number times 86,400,000 plus the milliseconds of the
    // time of day.
    EXPECT_EQ(stamp, static_cast<double>(dayNumber) * 86'400'000.0 + msecs);

    // The date-time value counts days from 1899-12-30.
    EXPECT_EQ(f.Field("DAY")->AsDateTime(), QDate(1899, 12, 30).daysTo(QDate(2024, 4, 3)));
    f.Field("DAY")->SetAsDateTime(2.75); // the time of day is dropped
    EXPECT_EQ(f.Field("DAY")->AsDateTime(), 2.0);
    f.Field("DAY")->SetAsDateTime(-1.25);
    // The fraction is dropped, so -1.25 keeps day -1 from 1899-12-30, which is 1899-12-29.
    EXPECT_EQ(f.Field("DAY")->AsVariant().toDate(), QDate(1899, 12, 29));
    f.Field("STAMP")->SetAsDateTime(-1.25); // before day 0 the time counts the other way
    // For -1.25, the day is -1 and the 0.25 still counts forward within that day: a quarter of 24
    // hours is 06:00. Reading back gives exactly -1.25.
    EXPECT_EQ(f.Field("STAMP")->AsVariant().toDateTime(), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_EQ(f.Field("STAMP")->AsDateTime(), -1.25);
    f.Field("HOUR")->SetAsDateTime(0.5);
    ASSERT_TRUE(f.Field("HOUR")->GetData(&msecs, true));
    EXPECT_EQ(msecs, 12 * 3600 * 1000);

    const struct {
        double value;
        std::int32_t date, time;
    } stamps[] = {{0.0, DateDelta, 0}, {1.5, DateDelta + 1, MSecsPerDay / 2}, {-0.25, DateDelta, MSecsPerDay / 4},
                  {-2.5, DateDelta - 2, MSecsPerDay / 2}};
    for (const auto& s : stamps) {
        const TTimeStamp t = DateTimeToTimeStamp(s.value);
        EXPECT_EQ(t.Date, s.date) << s.value;
        EXPECT_EQ(t.Time, s.time) << s.value;
    }
}

TEST(Fields, ValidCharactersFollowTheClassAndTheSeparatorInForceAtCreation)
{
    struct Case {
        const char* locale;
        const char* field;
        const char* accepted;
        const char* refused;
    };
    // Integer fields accept only digits and signs. Floats also accept E, e and the locale's
    // separator. Scaled numbers accept the separator but no exponent. Text and date fields accept
    // every character listed.
    const Case cases[] = {
        {"C", "AUTOID", "0123456789+-", "a. e$\xe9"},
        {"C", "NUMERO", "0123456789+-", "aE."},
        {"C", "BIG", "0123456789+-", "x,"},
        {"C", "RATIO", "0123456789+-Ee.", ", a"},
        {"de_DE", "RATIO", "0123456789+-Ee,", ". a"},
        {"C", "PRICE", "0123456789+-.", "Ee,"},
        {"de_DE", "PRICE", "0123456789+-,", "Ee."},
        {"C", "EXTFILE", "aZ\\:.+ \xe9", ""},
        {"C", "DAY", "0/. a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " " << c.field);
        LocaleScope locale(c.locale);
        Fixture f;
        TField* field = f.Field(c.field);
        for (QChar ch : QString::fromLatin1(c.accepted))
            EXPECT_TRUE(field->IsValidChar(ch)) << ch.toLatin1();
        for (QChar ch : QString::fromLatin1(c.refused))
            EXPECT_FALSE(field->IsValidChar(ch)) << ch.toLatin1();
    }
    // Above code 255 a restricted field refuses everything; text takes all.
    Fixture f;
    // Beyond code 255, a field with restricted characters refuses everything, even a character
    // that is a digit in another script.
    EXPECT_FALSE(f.Field("AUTOID")->IsValidChar(QChar(0x0661))); // ARABIC-INDIC DIGIT ONE
    EXPECT_TRUE(f.Field("EXTFILE")->IsValidChar(QChar(0x20AC)));

    // The separator is the one in force when the field was made.
    TFormatSettings::SetLocale(QLocale(QStringLiteral("de_DE")));
    // f was created after the loop's last scope reset the locale. RATIO keeps the "." it accepted
    // then, even though de_DE is now in force.
    EXPECT_TRUE(f.Field("RATIO")->IsValidChar(u'.'));
    EXPECT_FALSE(f.Field("RATIO")->IsValidChar(u','));
    // Reset by hand because no LocaleScope guards this part.
    TFormatSettings::ResetLocale();
}

TEST(Fields, TextFieldsStoreEmptyTextAsNullUnderEmptyAsNull)
{
    Fixture f;
    auto* path = static_cast<TIBStringField*>(f.Field("EXTFILE"));
    EXPECT_EQ(path->AsString(), QStringLiteral("a.jpg  ")); // trailing blanks kept
    // EmptyAsNull starts out true, so empty text below becomes null and its AsVariant is invalid.
    EXPECT_TRUE(path->EmptyAsNull());
    path->SetAsString(QString());
    EXPECT_TRUE(path->IsNull());
    EXPECT_EQ(path->AsString(), QString());
    EXPECT_FALSE(path->AsVariant().isValid());
    path->SetEmptyAsNull(false);
    path->SetAsString(QString());
    // With EmptyAsNull off, the same empty text is stored as a real empty string rather than null.
    EXPECT_FALSE(path->IsNull());
    EXPECT_EQ(path->AsString(), QString());
    EXPECT_EQ(path->AsVariant(), QVariant(QString()));
    path->SetAsString(QStringLiteral("abc"));
    path->Clear();
    EXPECT_TRUE(path->IsNull());

    // Text up to its first character 0; at most Size + 1 characters reach the
    // record set, which then refuses to read them back.
    path->SetAsString(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    EXPECT_EQ(path->AsString(), QStringLiteral("ab"));
    // Exactly Size (10) characters read back unchanged. The 13 characters on the next line do not.
    path->SetAsString(QStringLiteral("0123456789"));
    EXPECT_EQ(path->AsString(), QStringLiteral("0123456789"));
    path->SetAsString(QStringLiteral("0123456789ABC"));
    EXPECT_THROW(path->AsString(), EDatabaseError);
}

TEST(Fields, NamesAreFoundWithoutRegardToLetterCaseBeyondAscii)
{
    TComponent owner(nullptr);
    auto* dataSet = new TMemoryDataSet(&owner, {{QStringLiteral("CITT\u00c0"), ftInteger},
                                                {QStringLiteral("\U00010400"), ftInteger}, // Deseret capital long I
                                                {QStringLiteral("K_MAX"), ftInteger},
                                                {QStringLiteral("EXTFILE"), ftWideString, 10}});
    dataSet->Open();
    struct Case {
        QString name;
        int index; // -1: no field
    };
    const Case cases[] = {
        {QStringLiteral("citt\u00e0"), 0},
        {QStringLiteral("Citt\u00c0"), 0},
        {QStringLiteral("CITTA"), -1},
        {QStringLiteral("\U00010428"), 1}, // its small letter
        {QStringLiteral("\u212a_max"), 2}, // the Kelvin sign folds to k
        {QStringLiteral("k_Max"), 2},
        {QStringLiteral("ExtFile"), 3},
        {QStringLiteral("EXTFIL"), -1},
        {QStringLiteral("EXTFILES"), -1},
        {QString(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dataSet->FindField(c.name), c.index < 0 ? nullptr : dataSet->Fields()[c.index]) << c.name.toStdString();
}

TEST(Fields, FieldClassesFollowTheColumnTypes)
{
    Fixture f;
    struct Case {
        const char* field;
        bool (*is)(TField*);
        TFieldType type;
        int dataSize;
        int displayWidth;
        TAlignment alignment;
    };
    const Case cases[] = {
        {"AUTOID", [](TField* x) { return dynamic_cast<TIntegerField*>(x) && !dynamic_cast<TSmallintField*>(x); }, ftInteger, 4, 10, taRightJustify},
        {"NUMERO", [](TField* x) { return dynamic_cast<TSmallintField*>(x) != nullptr; }, ftSmallint, 2, 10, taRightJustify},
        {"BIG", [](TField* x) { return dynamic_cast<TLargeintField*>(x) != nullptr; }, ftLargeint, 8, 15, taRightJustify},
        {"RATIO", [](TField* x) { return dynamic_cast<TFloatField*>(x) != nullptr; }, ftFloat, 8, 10, taRightJustify},
        {"PRICE", [](TField* x) { return dynamic_cast<TIBBCDField*>(x) != nullptr; }, ftBCD, 8, 10, taRightJustify},
        {"EXACT", [](TField* x) { return dynamic_cast<TFMTBCDField*>(x) != nullptr; }, ftFMTBcd, 34, 19, taRightJustify},
        {"DAY", [](TField* x) { return dynamic_cast<TDateField*>(x) != nullptr; }, ftDate, 4, 10, taLeftJustify},
        {"HOUR", [](TField* x) { return dynamic_cast<TTimeField*>(x) != nullptr; }, ftTime, 4, 10, taLeftJustify},
        {"STAMP", [](TField* x) { return dynamic_cast<TDateTimeField*>(x) && !dynamic_cast<TDateField*>(x); }, ftDateTime, 8, 18, taLeftJustify},
        {"EXTFILE", [](TField* x) { return dynamic_cast<TIBStringField*>(x) != nullptr; }, ftWideString, 22, 10, taLeftJustify},
        {"CODE", [](TField* x) { return static_cast<TIBStringField*>(x)->FixedChar(); }, ftFixedChar, 10, 4, taLeftJustify},
        {"GRAPHICS", [](TField* x) { return dynamic_cast<TBlobField*>(x) && !dynamic_cast<TWideMemoField*>(x); }, ftBlob, 0, 10, taLeftJustify},
        {"COMMENTO", [](TField* x) { return dynamic_cast<TWideMemoField*>(x) != nullptr; }, ftMemo, 0, 10, taLeftJustify},
        {"FLAG", [](TField* x) { return dynamic_cast<TBooleanField*>(x) != nullptr; }, ftBoolean, 2, 5, taLeftJustify},
    };
    // Guards the table against columns added to AllColumns without a matching case.
    ASSERT_EQ(f.dataSet->FieldCount(), static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* field = f.Field(c.field);
        EXPECT_TRUE(c.is(field));
        EXPECT_EQ(field->DataType(), c.type);
        EXPECT_EQ(field->DataSize(), c.dataSize);
        EXPECT_EQ(field->DisplayWidth(), c.displayWidth);
        EXPECT_EQ(field->Alignment(), c.alignment);
        EXPECT_EQ(field->DisplayName(), QString::fromLatin1(c.field));
        EXPECT_TRUE(field->Visible());
    }
    EXPECT_FALSE(static_cast<TIBStringField*>(f.Field("EXTFILE"))->FixedChar());
    // The fixed-width field reads back "AB", with no padding to its 4 characters.
    EXPECT_EQ(f.Field("CODE")->AsString(), QStringLiteral("AB"));
}

TEST(Fields, BlobBooleanAndLabelTexts)
{
    Fixture f;
    // Blob and memo fields show a placeholder in capitals when they hold a value and in mixed case
    // when null.
    EXPECT_EQ(f.Field("GRAPHICS")->DisplayText(), QStringLiteral("(BLOB)"));
    EXPECT_EQ(f.Field("COMMENTO")->Text(), QStringLiteral("(MEMO)"));
    Fixture nulls(true);
    EXPECT_EQ(nulls.Field("GRAPHICS")->DisplayText(), QStringLiteral("(Blob)"));
    EXPECT_EQ(nulls.Field("COMMENTO")->DisplayText(), QStringLiteral("(Memo)"));

    TField* flag = f.Field("FLAG");
    EXPECT_EQ(flag->AsString(), QStringLiteral("True"));
    // Boolean text is matched without regard to case, and "f" alone is enough.
    EXPECT_EQ(Store(flag, QStringLiteral("f")), QStringLiteral("False"));
    EXPECT_EQ(Store(flag, QStringLiteral("TRUE")), QStringLiteral("True"));
    EXPECT_EQ(Store(flag, QStringLiteral("maybe")), QStringLiteral("error: 'maybe' is not a valid boolean value for field 'FLAG'"));
    // The part before ";" is the text for true and the part after it is the text for false. The
    // display width becomes 2, the length of the longer text.
    static_cast<TBooleanField*>(flag)->SetDisplayValues(QStringLiteral("Sì;No"));
    EXPECT_EQ(flag->AsString(), QStringLiteral("Sì"));
    EXPECT_EQ(flag->DisplayWidth(), 2);
    std::uint16_t word = 0;
    ASSERT_TRUE(flag->GetData(&word));
    // The boolean cell holds a 16-bit word, which is 1 for true.
    EXPECT_EQ(word, 1);

    TField* id = f.Field("AUTOID");
    EXPECT_EQ(id->DisplayName(), QStringLiteral("AUTOID"));
    id->SetDisplayLabel(QStringLiteral("Chiave"));
    EXPECT_EQ(id->DisplayName(), QStringLiteral("Chiave"));
    id->SetDisplayWidth(4);
    EXPECT_EQ(id->DisplayWidth(), 4);
}

TEST(Fields, NullsReadAsEmptyTextAndZero)
{
    Fixture f(true);
    for (TField* field : f.dataSet->Fields()) {
        SCOPED_TRACE(field->FieldName().toStdString());
        EXPECT_TRUE(field->IsNull());
        // Blob and memo fields are skipped because even when null they show the "(Blob)" or
        // "(Memo)" placeholder, not empty text.
        if (!field->IsBlob() && field->DataType() != ftMemo && field->DataType() != ftBlob) {
            EXPECT_EQ(field->AsString(), QString());
            EXPECT_EQ(field->DisplayText(), QString());
            EXPECT_FALSE(field->AsVariant().isValid());
        }
    }
    EXPECT_EQ(f.Field("AUTOID")->AsInteger(), 0);
    EXPECT_EQ(f.Field("RATIO")->AsFloat(), 0.0);
    EXPECT_EQ(f.Field("PRICE")->AsCurrency(), 0);
}

TEST(Fields, CanModifyNeedsABoundWritableFieldOfAModifiableRecordSet)
{
    Fixture f;
    TField* id = f.Field("AUTOID");
    EXPECT_TRUE(id->CanModify());
    id->SetReadOnly(true);
    EXPECT_FALSE(id->CanModify());
    id->SetReadOnly(false);
    // Modifiable belongs to the record set, so it blocks every field, even one that is not
    // read-only.
    f.dataSet->Modifiable = false;
    EXPECT_FALSE(id->CanModify());
    f.dataSet->Modifiable = true;

    TComponent owner(nullptr);
    // A field created without a record set cannot be modified, and it raises "has no dataset" on
    // any read or write.
    TIntegerField loose(&owner);
    loose.SetFieldName(QStringLiteral("LOOSE"));
    EXPECT_FALSE(loose.CanModify());
    try {
        loose.IsNull();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'LOOSE' has no dataset"));
    }
    EXPECT_THROW(loose.SetAsInteger(1), EDatabaseError);
    TIBStringField text(&owner);
    try {
        text.SetSize(-1);
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid field size"));
    }
}

TEST(Fields, ValidationSeesTheNewValueAndCanRefuseIt)
{
    Fixture f;
    TField* day = f.Field("DAY");
    TField* id = f.Field("AUTOID");
    QDate seen;
    int seenId = 0;
    // The handler sees the new value already in the field.
    day->SetOnValidate([&](TField* field) { seen = field->AsVariant().toDate(); });
    id->SetOnValidate([&](TField* field) {
        seenId = field->AsInteger();
        if (seenId < 0)
            throw EDatabaseError(QStringLiteral("negative"));
    });
    int changes = 0;
    id->SetOnChange([&](TField*) { ++changes; });
    day->SetAsVariant(QDate(2020, 2, 29));
    EXPECT_EQ(seen, QDate(2020, 2, 29));
    id->SetAsInteger(5);
    EXPECT_EQ(seenId, 5);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f.dataSet->Modified());
    EXPECT_THROW(id->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(seenId, -1);
    EXPECT_EQ(id->AsInteger(), 5);
    EXPECT_EQ(changes, 1);
}

TEST(Fields, TextHooksReplaceTheClassConversions)
{
    Fixture f;
    TField* id = f.Field("AUTOID");
    id->SetOnGetText([](TField* field, QString& text, bool display) {
        // The display flag is true for DisplayText and false for Text, which is why the two
        // readings differ in their first character.
        text = (display ? QStringLiteral("#") : QStringLiteral("=")) + field->AsString();
    });
    // The hook replaces the class's own parsing. It drops the first character, so "=17" stores 17
    // through SetAsString.
    id->SetOnSetText([](TField* field, const QString& text) { field->SetAsString(text.mid(1)); });
    EXPECT_EQ(id->DisplayText(), QStringLiteral("#42"));
    EXPECT_EQ(id->Text(), QStringLiteral("=42"));
    id->SetText(QStringLiteral("=17"));
    EXPECT_EQ(id->AsInteger(), 17);
}

} // namespace
