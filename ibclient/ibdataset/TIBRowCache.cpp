/*
 * Keeps the rows in one growing block, with slot N at N times the slot size, grown in whole chunks
 * of rows. SlotAt is the checked way in; Read and Write go through it and then reach the following
 * slot.
 */
#include "ibclient/ibdataset/TIBRowCache.h"

#include "ibclient/binding/EIBError.h"

#include <cstring>

void TIBRowCache::Open(int SlotSize, int ChunkRows)
{
    FSlotSize = static_cast<std::size_t>(SlotSize);
    FChunkSize = FSlotSize * static_cast<std::size_t>(ChunkRows);
    // The first chunk is allocated at once.
    FBlock.Grow(FChunkSize);
    FCacheSize = FChunkSize;
}

void TIBRowCache::Free() noexcept
{
    FBlock.Free();
    FCacheSize = 0;
}

void TIBRowCache::Grow(std::size_t Position)
{
    std::size_t size = FCacheSize;
    // With chunks of 100 slots of 200 bytes (20000 bytes) and 20000 bytes held, position 20000
    // grows the cache to 40000.
    while (Position >= size)
        size += FChunkSize;
    FBlock.Grow(size);
    FCacheSize = size;
}

std::byte* TIBRowCache::SlotAt(int RecordNumber, int Rows)
{
    if (RecordNumber < 0 || RecordNumber > Rows)
        RaiseClientError(ceRowSlotOutOfRange, {RecordNumber, Rows});
    Reach(RecordNumber);
    return FBlock.Data() + Position(RecordNumber);
}

void TIBRowCache::Read(int RecordNumber, int Rows, std::byte* Buffer)
{
    std::memcpy(Buffer, SlotAt(RecordNumber, Rows), FSlotSize);
    Reach(RecordNumber + 1);
}

void TIBRowCache::Write(int RecordNumber, int Rows, const std::byte* Buffer)
{
    std::memcpy(SlotAt(RecordNumber, Rows), Buffer, FSlotSize);
    Reach(RecordNumber + 1);
}
