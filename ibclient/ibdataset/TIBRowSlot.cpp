/*
 * Compares and copies single cells between row slots, and makes owned copies of whole slots. The
 * type, offset and size of a cell are taken from the first slot's descriptor only, so both slots
 * must share that layout.
 */
#include "ibclient/ibdataset/TIBRowSlot.h"

#include <ibase.h>

#include <QStringView>

#include <new>

bool SameCell(TIBConstRowSlot A, TIBConstRowSlot B, int Column)
{
    const bool aNull = A.IsNull(Column);
    const bool bNull = B.IsNull(Column);
    if (aNull || bNull)
        return aNull && bNull;
    const int type = A.SqlType(Column);
    const int offset = A.DataOffset(Column);
    if (type == SQL_VARYING || type == SQL_TEXT) {
        // Text cells are read as 16-bit QChar units; DataLength counts bytes, so it is halved to
        // give characters.
        QStringView a(reinterpret_cast<const QChar*>(A.Bytes() + offset), A.DataLength(Column) / 2);
        QStringView b(reinterpret_cast<const QChar*>(B.Bytes() + offset), B.DataLength(Column) / 2);
        // A CHAR value is the same with or without the engine's padding.
        if (type == SQL_TEXT) {
            // Trailing spaces are chopped, so "AB  " and "AB" compare the same.
            while (a.endsWith(u' '))
                a.chop(1);
            while (b.endsWith(u' '))
                b.chop(1);
        }
        return a == b;
    }
    return std::memcmp(A.Bytes() + offset, B.Bytes() + offset, static_cast<std::size_t>(A.DataSize(Column))) == 0;
}

void CopyCell(TIBRowSlot To, TIBConstRowSlot From, int Column)
{
    const int d = TIBConstRowSlot::Descriptor(Column);
    // The descriptor is copied too, so the null flag and length travel with the value.
    std::memcpy(To.Bytes() + d, From.Bytes() + d, TIBConstRowSlot::DescriptorSize);
    const int offset = From.DataOffset(Column);
    std::memcpy(To.Bytes() + offset, From.Bytes() + offset, static_cast<std::size_t>(From.DataSize(Column)));
}

TIBOwnedSlot CopyOfSlot(const std::byte* Slot, std::size_t Size)
{
    // The copy is made with malloc to match TIBSlotFree, which frees it with std::free.
    TIBOwnedSlot copy(static_cast<std::byte*>(std::malloc(Size)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy.get(), Slot, Size);
    return copy;
}
