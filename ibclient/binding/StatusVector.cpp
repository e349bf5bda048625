/*
 * Keeps a status vector per thread that client calls fill in, scans it for error codes such as the
 * lost-connection ones, and turns it into text and exceptions. InterpretStatusVector works on a
 * copy of the vector, optionally swaps its strings for UTF-8 ones, then feeds the copy to
 * isc_interprete one line at a time. RaiseStatusVectorError reads the calling thread's vector, so
 * it must run on the thread whose failed call filled it.
 */
#include "ibclient/binding/StatusVector.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/binding/IGDSLibrary.h"
#include "ibclient/binding/TCodePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

ISC_STATUS* ThreadStatusVector()
{
    // Zero-initialised, so word 0 is isc_arg_end and an untouched vector reads as empty to every
    // walk below.
    thread_local ISC_STATUS_ARRAY vector = {};
    return vector;
}

bool StatusVectorHasCode(const ISC_STATUS* vector, std::initializer_list<ISC_STATUS> codes)
{
    int i = 0;
    while (i < ISC_STATUS_LENGTH && vector[i] != isc_arg_end) {
        const ISC_STATUS type = vector[i];
        if (type == isc_arg_gds || type == isc_arg_number) {
            // Stops rather than read the value word past the array's end when a code-carrying type
            // sits in the last slot.
            if (i + 1 >= ISC_STATUS_LENGTH)
                break;
            for (ISC_STATUS code : codes)
                if (vector[i + 1] == code)
                    return true;
            i += 2;
        } else if (type == isc_arg_cstring) {
            // A cstring cluster is type, length and address, so three words are skipped: for
            // {isc_arg_cstring, 5, addr, isc_arg_gds, code} the walk goes 0 → 3 and checks the
            // code at word 4, never the 5.
            i += 3;
        } else {
            i += 2;
        }
    }
    return false;
}

bool StatusVectorHasCode(std::initializer_list<ISC_STATUS> codes)
{
    return StatusVectorHasCode(ThreadStatusVector(), codes);
}

bool StatusVectorShowsLostConnection(const ISC_STATUS* vector)
{
    return StatusVectorHasCode(vector, {isc_lost_db_connection, isc_net_read_err, isc_net_write_err, isc_network_error});
}

bool StatusVectorShowsLostConnection()
{
    return StatusVectorShowsLostConnection(ThreadStatusVector());
}

QString InterpretStatusVector(IGDSLibrary& library, const ISC_STATUS* vector, const TCodePage* strings)
{
    // isc_interprete writes one line per call into a buffer it trusts to be
    // large enough; 20 KB holds any line the library produces.
    std::vector<ISC_SCHAR> buffer(20480, '\0');
    // The library advances a cursor through the vector; it works on a copy.
    ISC_STATUS_ARRAY copy;
    std::copy(vector, vector + ISC_STATUS_LENGTH, copy);
    // With a code page, the copy's strings are replaced by their UTF-8 form
    // and the lines read as UTF-8: the library's own words are ASCII, so
    // only the strings it fills in change.
    std::vector<QByteArray> utf8;
    if (strings) {
        // A string takes at least two words, so this many entries always suffice. The vector never
        // reallocates while copy holds pointers into its byte arrays, and it must outlive the
        // interprete loop.
        utf8.reserve(ISC_STATUS_LENGTH);
        int i = 0;
        while (i < ISC_STATUS_LENGTH && copy[i] != isc_arg_end) {
            const ISC_STATUS type = copy[i];
            if (type == isc_arg_cstring) {
                if (i + 2 >= ISC_STATUS_LENGTH)
                    break;
                const auto* text = reinterpret_cast<const char*>(copy[i + 2]);
                if (text && copy[i + 1] > 0) {
                    utf8.push_back(strings->Decode(text, static_cast<qsizetype>(copy[i + 1])).toUtf8());
                    // The length word must follow the new bytes: three Latin-1 bytes holding one
                    // "é" become four UTF-8 bytes.
                    copy[i + 1] = static_cast<ISC_STATUS>(utf8.back().size());
                    copy[i + 2] = reinterpret_cast<ISC_STATUS>(utf8.back().constData());
                }
                i += 3;
            } else {
                if (i + 1 >= ISC_STATUS_LENGTH)
                    break;
                if (type == isc_arg_string) {
                    if (const auto* text = reinterpret_cast<const char*>(copy[i + 1])) {
                        utf8.push_back(strings->Decode(text, static_cast<qsizetype>(std::strlen(text))).toUtf8());
                        copy[i + 1] = reinterpret_cast<ISC_STATUS>(utf8.back().constData());
                    }
                }
                i += 2;
            }
        }
    }
    ISC_STATUS* cursor = copy;
    QString text;
    // isc_interprete answers 0 once the cursor reaches the end cluster, which ends the loop.
    while (library.isc_interprete(buffer.data(), &cursor) > 0) {
        // The separator goes only between lines and never doubles a newline the library already
        // wrote.
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += QLatin1String("\r\n");
        text += strings ? QString::fromUtf8(buffer.data()) : QString::fromLocal8Bit(buffer.data());
    }
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

void RaiseStatusVectorError(IGDSLibrary& library, const TCodePage* strings)
{
    const ISC_STATUS* vector = ThreadStatusVector();
    // Takes word 1 as the error code, which assumes the first cluster carries a code.
    const int errorCode = static_cast<int>(vector[1]);
    const int sqlCode = static_cast<int>(library.isc_sqlcode(vector));
    const QString text = InterpretStatusVector(library, vector, strings);
    // Only SQL code -551 gets the role error type; any other code, 0 included, gets the general
    // one.
    if (sqlCode == -551)
        throw EIBInterBaseRoleError(sqlCode, errorCode, text);
    throw EIBInterBaseError(sqlCode, errorCode, text);
}

void RaiseStatusVectorError()
{
    // No code page is passed here, so the vector's strings are read in the system's code page.
    RaiseStatusVectorError(*SharedClientLibrary());
}
