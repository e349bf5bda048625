// TGrowingBlock: one contiguous block of memory that grows without moving
// what it already holds. It reserves address space well ahead of its size
// (a reservation costs no memory until its pages are written) and doubles
// the reservation when a growth outruns it; only then does the block move,
// and the kernel moves it by remapping its pages, not by copying them.
//
// A growth after the first makes its new pages ready in one call instead
// of one page fault each; the first allocation leaves them to be faulted
// in as they are written, so that a small block costs only what it uses.
#pragma once

#include <cstddef>

class TGrowingBlock {
public:
    TGrowingBlock() = default;
    ~TGrowingBlock() { Free(); }
    TGrowingBlock(const TGrowingBlock&) = delete;
    TGrowingBlock& operator=(const TGrowingBlock&) = delete;

    std::byte* Data() const { return FData; }
    std::size_t Size() const { return FSize; }

    // Makes the block at least Size bytes long, keeping its bytes; the bytes
    // added read as zero. Raises std::bad_alloc when the memory is refused.
    void Grow(std::size_t Size);
    // Gives the memory back; the block is empty again.
    void Free() noexcept;

private:
    std::byte* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FReserved = 0;
};
