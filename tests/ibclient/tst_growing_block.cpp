// The row cache's memory: growing keeps every byte already written, also when
// the growth outruns the address space reserved ahead and the block moves;
// what a growth adds reads as zero; freeing empties the block for a new start.
#include "ibclient/base/TGrowingBlock.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(GrowingBlock, GrowingKeepsTheBytesAndAddsZeros)
{
    TGrowingBlock block;
    EXPECT_EQ(block.Data(), nullptr);
    block.Grow(644'000);
    ASSERT_NE(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 644'000u);
    const std::vector<std::size_t> first = {0, 1, 4095, 4096, 643'999};
    Mark(block, first);

    std::byte* before = block.Data();
    block.Grow(1'288'000);
    EXPECT_EQ(block.Data(), before) << "a growth inside the reservation moved the block";
    EXPECT_EQ(block.Size(), 1'288'000u);
    ExpectMarks(block, first);
    for (std::size_t at : {std::size_t{644'000}, std::size_t{900'001}, std::size_t{1'287'999}})
        EXPECT_EQ(block.Data()[at], std::byte{0}) << "byte " << at;

    block.Grow(1000); // never shorter
    EXPECT_EQ(block.Size(), 1'288'000u);
    ExpectMarks(block, first);
}

TEST(GrowingBlock, OutgrowingTheReservationMovesTheBlockWithItsBytes)
{
    TGrowingBlock block;
    block.Grow(64 * kMiB);
    const std::vector<std::size_t> places = {0, 3 * kMiB + 17, 64 * kMiB - 1};
    Mark(block, places);
    block.Grow(64 * kMiB + 4096);
    block.Grow(130 * kMiB + 1);
    EXPECT_EQ(block.Size(), 130 * kMiB + 1);
    ExpectMarks(block, places);
    EXPECT_EQ(block.Data()[130 * kMiB], std::byte{0});
    block.Data()[130 * kMiB] = std::byte{7};
}

TEST(GrowingBlock, FreeingEmptiesTheBlockForANewStart)
{
    TGrowingBlock block;
    block.Grow(8192);
    std::memset(block.Data(), 0xAB, 8192);
    block.Free();
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(block.Size(), 0u);
    block.Free(); // twice is harmless
    block.Grow(8192);
    EXPECT_EQ(block.Data()[0], std::byte{0});
    EXPECT_EQ(block.Data()[8191], std::byte{0});
}

} // namespace
