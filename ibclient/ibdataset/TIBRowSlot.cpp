#include "ibclient/ibdataset/TIBRowSlot.h"

#include <ibase.h>

#include <new>

bool SameCell(TIBConstRowSlot A, TIBConstRowSlot B, int Column)
{
    const bool aNull = A.IsNull(Column);
    const bool bNull = B.IsNull(Column);
    if (aNull || bNull)
        return aNull && bNull;
    const int type = A.SqlType(Column);
    int length = A.DataSize(Column);
    if (type == SQL_VARYING || type == SQL_TEXT) {
        length = A.DataLength(Column);
        if (length != B.DataLength(Column))
            return false;
    }
    const int offset = A.DataOffset(Column);
    return std::memcmp(A.Bytes() + offset, B.Bytes() + offset, static_cast<std::size_t>(length)) == 0;
}

void CopyCell(TIBRowSlot To, TIBConstRowSlot From, int Column)
{
    const int d = TIBConstRowSlot::Descriptor(Column);
    std::memcpy(To.Bytes() + d, From.Bytes() + d, TIBConstRowSlot::DescriptorSize);
    const int offset = From.DataOffset(Column);
    std::memcpy(To.Bytes() + offset, From.Bytes() + offset, static_cast<std::size_t>(From.DataSize(Column)));
}

TIBOwnedSlot CopyOfSlot(const std::byte* Slot, std::size_t Size)
{
    TIBOwnedSlot copy(static_cast<std::byte*>(std::malloc(Size)));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy.get(), Slot, Size);
    return copy;
}
