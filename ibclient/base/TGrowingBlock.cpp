#include "ibclient/base/TGrowingBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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

} // namespace

void TGrowingBlock::Grow(std::size_t Size)
{
    if (Size <= FSize)
        return;
    const std::size_t page = PageSize();
    const bool first = !FData;
    if (Size > FReserved) {
        const std::size_t reservation = RoundUp(std::max({Size, 2 * FReserved, kFirstReservation}), page);
        // Address space only: the pages are not charged until written.
        void* memory = first ? mmap(nullptr, reservation, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                             : mremap(FData, FReserved, reservation, MREMAP_MAYMOVE);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        FData = static_cast<std::byte*>(memory);
        FReserved = reservation;
    }
    if (!first) {
        // The pages from the one holding the old end to the one holding the
        // new end, in one call. Refused (an older kernel), they are faulted
        // in as they are written, as the first ones were.
        const std::size_t from = FSize / page * page;
        const std::size_t to = RoundUp(Size, page);
        madvise(FData + from, to - from, MADV_POPULATE_WRITE);
    }
    FSize = Size;
}

void TGrowingBlock::Free() noexcept
{
    if (FData)
        munmap(FData, FReserved);
    FData = nullptr;
    FSize = 0;
    FReserved = 0;
}
