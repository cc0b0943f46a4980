// What the reports compute from the answers' values: capacity arithmetic, block counts as time
// and megabytes, and write speeds as factors of the medium's base speed.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "media/Measures.h"
#include "media/answers/ReadCapacity.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

DiscInformation Disc(unsigned status, std::array<std::uint8_t, 4> leadOut) {
  DiscInformation d;
  d.indexed.status = status;
  d.indexed.lastPossibleLeadOutMsf = {leadOut[1], leadOut[2], leadOut[3]};
  d.indexed.lastPossibleLeadOutBlock = Be32(leadOut, 0);
  return d;
}

TEST(MediaCapacityValues, UsedTotalAndFreeByDiscStatusAndMedium) {
  struct Case {
    const char* name;
    Bytes capacity;
    DiscInformation disc;
    bool cd;
    std::uint32_t lead, total, used, free;
  };
  const Case cases[] = {
      // 79:59:74 less the 150-block pre-gap; READ CAPACITY says 0 on an empty disc.
      {"blank CD-R",
       {0, 0, 0, 0, 0, 0, 8, 0},
       Disc(0, {0, 79, 59, 74}),
       true,
       359849,
       359849,
       0,
       359849},
      {"appendable CD-RW",
       {0, 1, 0x90, 0x8F, 0, 0, 8, 0},
       Disc(1, {0, 79, 59, 74}),
       true,
       359849,
       359849,
       102544,
       257305},
      {"closed CD-R",
       {0, 5, 0x14, 0xC8, 0, 0, 8, 0},
       Disc(2, {0xFF, 0xFF, 0xFF, 0xFF}),
       true,
       1166730,
       333001,
       333001,
       0},
      // DVD and BD: the lead-out is a block address, all four bytes; so is the last block.
      {"blank DVD+R",
       {0, 0, 0, 0, 0, 0, 8, 0},
       Disc(0, {0x00, 0x23, 0x05, 0x40}),
       false,
       2295104,
       2295104,
       0,
       2295104},
      {"BD-R DL past 24 bits",
       {0x01, 0x74, 0xFF, 0xFF, 0, 0, 8, 0},
       Disc(1, {0x01, 0x74, 0xFF, 0xFF}),
       false,
       24444927,
       24444928,
       24444928,
       0},
      // A lead-out before the pre-gap's end reads as block 0, never as a huge number.
      {"lead-out 00:00:10", {0, 0, 0, 0}, Disc(1, {0, 0, 0, 10}), true, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CapacityValues v = CapacityOf(DecodeReadCapacity(c.capacity).indexedLastBlockAddress,
                                        c.disc, c.cd ? MediaFamily::CD : MediaFamily::DVD);
    EXPECT_EQ(v.leadOutBlock, c.lead);
    EXPECT_EQ(v.totalBlocks, c.total);
    EXPECT_EQ(v.usedBlocks, c.used);
    EXPECT_EQ(v.freeBlocks, c.free);
  }
}

TEST(MediaCapacityValues, MsfAndMegabytes) {
  EXPECT_EQ(BlocksToMsf(0), "00:00:00");
  EXPECT_EQ(BlocksToMsf(359849), "79:57:74");
  EXPECT_EQ(BlocksToMsf(75 * 60 * 120 + 1), "120:00:01");
  EXPECT_EQ(BlocksToTenthsOfMegabytes(0), 0u);
  EXPECT_EQ(BlocksToTenthsOfMegabytes(359849), 7370u);  // 736.97 MB
  EXPECT_EQ(BlocksToTenthsOfMegabytes(2295104), 47004u);
  EXPECT_EQ(BlocksToTenthsOfMegabytes(0xFFFFFFFFu), 87960930u);  // no overflow
}

// A block medium's free space: total - used, unless an appendable disc's open track gave its free
// blocks, which leave out the lead-out and lead-in of each closed session before the next
// writable address (the 4-session DVD+R: 57664 free, not 2295104 - 2235392 = 59712).
TEST(MediaBlockSpace, FreeBlocksOfTheOpenTrackOnAnAppendableDisc) {
  struct Case {
    const char* name;
    unsigned status;
    std::optional<std::uint32_t> openTrackFree;
    std::optional<std::uint32_t> free;
  };
  const std::vector<Case> cases = {
      {"appendable, the open track's", 1, 57664, 57664},
      {"appendable, no track answer", 1, std::nullopt, 59712},
      {"appendable, an open track full", 1, 0, 0},
      {"blank: total - used", 0, 57664, 2295104},
      {"complete: nothing free", 2, 57664, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscInformation d = Disc(c.status, {0x00, 0x23, 0x05, 0x40});
    d.lastPossibleLeadOut = std::array<std::uint8_t, 4>{0x00, 0x23, 0x05, 0x40};
    const BlockSpace s = BlockSpaceOf(2235391, d, c.openTrackFree);
    EXPECT_EQ(s.freeBlocks, c.free);
    EXPECT_EQ(s.totalBlocks, c.status == 2 ? std::optional<std::uint32_t>(s.usedBlocks)
                                           : std::optional<std::uint32_t>(2295104));
  }
}

TEST(MediaWriteSpeeds, FactorsOfTheBaseSpeedByProfile) {
  struct Case {
    std::uint16_t profile;
    std::uint32_t kbps, base, tenths;
  };
  const Case cases[] = {
      {0x0009, 7056, 1764, 400},    // CD-R 40x
      {0x0000, 8467, 1764, 480},    // no profile: CD; 47.999 rounds to 48.0
      {0x001B, 22160, 13850, 160},  // DVD+R 16x
      {0x0014, 8310, 13850, 60},    // DVD-RW 6x
      {0x0012, 6925, 13850, 50},    // DVD-RAM counts as DVD
      {0x0041, 26973, 44960, 60},   // BD-R 6x
      {0x0043, 8991, 44960, 20},    // BD-RE 2x
      {0x0041, 0, 44960, 0},       {0x0041, 0xFFFFFFFFu, 44960, 9552863u},  // no overflow
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseSpeedTenths(FamilyOf(c.profile)), c.base) << c.profile;
    EXPECT_EQ(SpeedFactorTenths(c.kbps, c.base), c.tenths) << c.kbps;
  }
}

}  // namespace
