// TGrowingBlock: one contiguous block of memory that grows without copying
// what it already holds, save once. Its first size comes from the heap, so
// that a block made and freed again and again (a record set reopened) costs
// no system call. The first growth beyond it moves the block, once, into
// address space reserved well ahead (a reservation costs no memory until
// its pages are written); from then on the block grows in place, and when a
// growth outruns the reservation, the reservation doubles and the kernel
// moves the block by remapping its pages, not by copying them.
//
// Each growth into the reservation makes its new pages ready in one call
// instead of one page fault each.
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
    // added hold no particular value. Raises std::bad_alloc when the memory
    // is refused, leaving the block as it was.
    void Grow(std::size_t Size);
    // Gives the memory back; the block is empty again.
    void Free() noexcept;

private:
    // Moves the block out of the heap into a reservation of Reservation bytes.
    void LeaveHeap(std::size_t Reservation);

    std::byte* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FReserved = 0;
    bool FOnHeap = false;
};
