// The row cache's memory: growing keeps every byte already written, when the
// block leaves the heap for its reservation, inside the reservation and when
// a growth outruns it; a refused growth leaves the block as it was; freeing
// empties the block for a new start, from either kind of memory.
#include "ibclient/base/TGrowingBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Marks a byte at each place so that a lost or shifted page shows.
void Mark(TGrowingBlock& block, const std::vector<std::size_t>& places)
{
    for (std::size_t at : places)
        block.Data()[at] = static_cast<std::byte>(at % 251 + 1);
}

void ExpectMarks(const TGrowingBlock& block, const std::vector<std::size_t>& places)
{
    for (std::size_t at : places)
        EXPECT_EQ(block.Data()[at], static_cast<std::byte>(at % 251 + 1)) << "byte " << at;
}

TEST(GrowingBlock, GrowingKeepsTheBytes)
{
    TGrowingBlock block;
    EXPECT_EQ(block.Data(), nullptr);
    block.Grow(644'000);
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 644'000u);
    const std::vector<std::size_t> first = {0, 1, 4095, 4096, 643'999};
    Mark(block, first);

    // Out of the heap into the reservation.
    block.Grow(1'288'000);
    EXPECT_EQ(block.Size(), 1'288'000u);
    ExpectMarks(block, first);
    const std::vector<std::size_t> second = {644'000, 900'001, 1'287'999};
    Mark(block, second);

    std::byte* before = block.Data();
    block.Grow(3'000'000);
    EXPECT_EQ(block.Data(), before) << "a growth inside the reservation moved the block";
    ExpectMarks(block, first);
    ExpectMarks(block, second);
    block.Data()[2'999'999] = std::byte{7};

    block.Grow(1000); // never shorter
    EXPECT_EQ(block.Size(), 3'000'000u);
    ExpectMarks(block, first);
}

TEST(GrowingBlock, OutgrowingTheReservationMovesTheBlockWithItsBytes)
{
    TGrowingBlock block;
    block.Grow(4096);
    block.Grow(64 * kMiB);
    const std::vector<std::size_t> places = {0, 3 * kMiB + 17, 64 * kMiB - 1};
    Mark(block, places);
    block.Grow(64 * kMiB + 4096);
    block.Grow(130 * kMiB + 1);
    EXPECT_EQ(block.Size(), 130 * kMiB + 1);
    ExpectMarks(block, places);
    block.Data()[130 * kMiB] = std::byte{7};
}

TEST(GrowingBlock, ARefusedGrowthLeavesTheBlockAsItWas)
{
    // More than the address space holds: refused on leaving the heap and
    // again on outgrowing the reservation.
    constexpr std::size_t huge = std::size_t{1} << 60;
    TGrowingBlock block;
    block.Grow(10'000);
    const std::vector<std::size_t> places = {0, 9'999};
    Mark(block, places);
    EXPECT_THROW(block.Grow(huge), std::bad_alloc);
    EXPECT_EQ(block.Size(), 10'000u);
    ExpectMarks(block, places);

    block.Grow(2 * kMiB);
    Mark(block, {2 * kMiB - 1});
    EXPECT_THROW(block.Grow(huge), std::bad_alloc);
    EXPECT_EQ(block.Size(), 2 * kMiB);
    ExpectMarks(block, places);
    ExpectMarks(block, {2 * kMiB - 1});
}

TEST(GrowingBlock, FreeingEmptiesTheBlockForANewStart)
{
    TGrowingBlock block;
    for (const std::size_t size : {std::size_t{8192}, 3 * kMiB}) {
        block.Grow(4096);
        block.Grow(size);
        std::memset(block.Data(), 0xAB, size);
        block.Free();
        EXPECT_EQ(block.Data(), nullptr);
        EXPECT_EQ(block.Size(), 0u);
        block.Free(); // twice is harmless
    }
    block.Grow(8192);
    std::memset(block.Data(), 0xCD, 8192);
    EXPECT_EQ(block.Data()[8191], std::byte{0xCD});
}

} // namespace
