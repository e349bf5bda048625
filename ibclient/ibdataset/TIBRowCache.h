// TIBRowCache: the record set's row cache, one contiguous block of
// fixed-size row slots grown a chunk of rows at a time. Record number N lies
// at N slot sizes from the start. The cache keeps room for the slot after
// the last row it holds, so that the next fetch or new row has one.
#pragma once

#include "ibclient/base/TGrowingBlock.h"

#include <cstddef>

class TIBRowCache {
public:
    // Empties the cache and gives it room for ChunkRows slots of SlotSize bytes.
    void Open(int SlotSize, int ChunkRows);
    // Gives the memory back.
    void Free() noexcept;
    // Bytes the cache holds room for.
    std::size_t Size() const { return FCacheSize; }

    // The slot of RecordNumber, one of the Rows rows cached or the one after
    // them (a fetch or a new row in progress); any other number is a fault,
    // not a reason to grow, and raises.
    std::byte* SlotAt(int RecordNumber, int Rows);
    // The slot of a cached row, without a check.
    const std::byte* CachedSlot(int RecordNumber) const { return FBlock.Data() + Position(RecordNumber); }
    // Grows the cache (by whole chunks) until the slot of RecordNumber lies inside it.
    void Reach(int RecordNumber)
    {
        if (Position(RecordNumber) >= FCacheSize)
            Grow(Position(RecordNumber));
    }
    // Copies the slot of RecordNumber into Buffer, or Buffer into it, and
    // keeps room for the slot after it.
    void Read(int RecordNumber, int Rows, std::byte* Buffer);
    void Write(int RecordNumber, int Rows, const std::byte* Buffer);

private:
    std::size_t Position(int RecordNumber) const
    {
        return static_cast<std::size_t>(RecordNumber) * FSlotSize;
    }
    void Grow(std::size_t Position);

    TGrowingBlock FBlock;
    std::size_t FSlotSize = 0;
    std::size_t FChunkSize = 0;
    std::size_t FCacheSize = 0;
};
