// TIBDateTimeCodec: date-time values (days since 1899-12-30, see
// TTimeStamp.h) to and from the client library's TIMESTAMP, DATE and TIME
// encodings. The library's encoders work on a struct tm, which holds whole
// seconds only; the ten-thousandths of a second Firebird keeps are carried
// beside it. Values outside the server's years 1 to 9999 are refused as an
// invalid conversion before anything is encoded.
#pragma once

#include "ibclient/base/TTimeStamp.h"

#include <ibase.h>

class IGDSLibrary;

class TIBDateTimeCodec {
public:
    explicit TIBDateTimeCodec(IGDSLibrary& Library) : FLibrary(Library) {}

    // The value of a TIMESTAMP, DATE or TIME entry's Data (SqlType without
    // the nullable bit); an invalid conversion for any other type or where
    // the library decodes no valid date or time.
    TDateTime Decode(int SqlType, const char* Data) const;
    ISC_QUAD EncodeTimeStamp(TDateTime Value) const;
    // The day of Value; its time of day is dropped.
    ISC_DATE EncodeDate(TDateTime Value) const;
    // The time of day of Value; its day is dropped.
    ISC_TIME EncodeTime(TDateTime Value) const;

private:
    IGDSLibrary& FLibrary;
};
