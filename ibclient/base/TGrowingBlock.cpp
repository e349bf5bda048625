#include "ibclient/base/TGrowingBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The first reservation: the rows of a large table's cache fit without a move.
constexpr std::size_t kFirstReservation = std::size_t{64} << 20;

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t RoundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Makes the pages of [From, To) ready in one call. Refused (an older
// kernel), they are faulted in as they are written.
void Populate(std::byte* Data, std::size_t From, std::size_t To)
{
    const std::size_t page = PageSize();
    From = From / page * page;
    To = RoundUp(To, page);
    if (To > From)
        madvise(Data + From, To - From, MADV_POPULATE_WRITE);
}

} // namespace

void TGrowingBlock::Grow(std::size_t Size)
{
    if (Size <= FSize)
        return;
    if (!FData) {
        FData = static_cast<std::byte*>(std::malloc(Size));
        if (!FData)
            throw std::bad_alloc();
        FSize = FReserved = Size;
        FOnHeap = true;
        return;
    }
    if (Size > FReserved) {
        const std::size_t reservation = RoundUp(std::max({Size, 2 * FReserved, kFirstReservation}), PageSize());
        if (FOnHeap) {
            LeaveHeap(reservation);
        } else {
            void* memory = mremap(FData, FReserved, reservation, MREMAP_MAYMOVE);
            if (memory == MAP_FAILED)
                throw std::bad_alloc();
            FData = static_cast<std::byte*>(memory);
            FReserved = reservation;
        }
    }
    Populate(FData, FSize, Size);
    FSize = Size;
}

void TGrowingBlock::LeaveHeap(std::size_t Reservation)
{
    // Address space only: the pages are not charged until written.
    void* memory = mmap(nullptr, Reservation, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    auto* data = static_cast<std::byte*>(memory);
    // The pages the copy writes too, in the same single call.
    Populate(data, 0, FSize);
    std::memcpy(data, FData, FSize);
    std::free(FData);
    FData = data;
    FReserved = Reservation;
    FOnHeap = false;
}

void TGrowingBlock::Free() noexcept
{
    if (FOnHeap)
        std::free(FData);
    else if (FData)
        munmap(FData, FReserved);
    FData = nullptr;
    FSize = 0;
    FReserved = 0;
    FOnHeap = false;
}
