// The values behind the machine-readable report: capacity arithmetic, ATIP fields, write speeds
// and their factors of the medium's base speed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "media/Values.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

DiscInformationValues Disc(unsigned status, std::array<std::uint8_t, 4> leadOut) {
  DiscInformationValues d;
  d.status = status;
  d.lastPossibleLeadOutMsf = {leadOut[1], leadOut[2], leadOut[3]};
  d.lastPossibleLeadOutBlock = Be32(leadOut, 0);
  return d;
}

TEST(MediaCapacityValues, UsedTotalAndFreeByDiscStatusAndMedium) {
  struct Case {
    const char* name;
    Bytes capacity;
    DiscInformationValues disc;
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
    const CapacityValues v = CapacityOf(DecodeReadCapacity(c.capacity), c.disc,
                                        c.cd ? MediaFamily::CD : MediaFamily::DVD);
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

TEST(MediaDiscInformationValues, FlagsAndOptionalFields) {
  Bytes b(42, 0);
  b[2] = 0x1D, b[4] = 3, b[7] = 0xC0, b[8] = 0x20, b[12] = 0x12, b[27] = 0x99, b[31] = 0x01;
  b[33] = 1, b[34] = 0x10, b[35] = 0x8A;
  const DiscInformationValues v = DecodeDiscInformationValues(b);
  EXPECT_TRUE(v.rewritable);
  EXPECT_EQ(v.status, 1u);
  EXPECT_EQ(v.lastSessionState, 3u);
  EXPECT_EQ(v.sessions, 3u);
  EXPECT_EQ(v.discType, 0x20);
  ASSERT_TRUE(v.discId && v.barCode && v.opcWriteSpeed);
  EXPECT_EQ((*v.discId)[0], 0x12);
  EXPECT_EQ((*v.barCode)[3], 0x99);
  EXPECT_EQ((*v.barCode)[7], 0x01);
  EXPECT_EQ(*v.opcWriteSpeed, 4234);

  const DiscInformationValues none = DecodeDiscInformationValues(Bytes{0, 0x20, 0x0E});
  EXPECT_FALSE(none.discId || none.barCode || none.opcWriteSpeed);
}

TEST(MediaAtipValues, FieldsOfTheAtipDescriptor) {
  Bytes b(28, 0);
  b[4] = 0xC0, b[6] = 0xCF, b[8] = 97, b[9] = 34, b[10] = 24;
  b[12] = 79, b[13] = 59, b[14] = 74, b[16] = 0x15, b[20] = 0xAA, b[26] = 0x55;
  const AtipValues v = DecodeAtipValues(b);
  EXPECT_TRUE(v.valid);
  EXPECT_TRUE(v.rewritable);
  EXPECT_EQ(v.subType, 1u);
  EXPECT_EQ(AtipSubTypeName(v.rewritable, v.subType), "High Speed");
  EXPECT_EQ(v.manufacturerCode, 97342u);
  EXPECT_EQ(v.mediaTypeCode, 4u);
  EXPECT_TRUE(v.longStrategy);
  EXPECT_EQ(v.targetWritingPower, 4u);
  EXPECT_TRUE(v.a1Valid && v.a2Valid && v.a3Valid);
  EXPECT_EQ(v.a1[0], 0x15);
  EXPECT_EQ(v.a2[0], 0xAA);
  EXPECT_EQ(v.a3[2], 0x55);

  b[6] = 0x08;  // CD-R: the sub-type bits are not a CD-RW sub-type
  b[8] = 94;
  const AtipValues r = DecodeAtipValues(b);
  EXPECT_FALSE(r.valid);
  EXPECT_FALSE(r.rewritable);
  EXPECT_EQ(r.subType, 0u);
  EXPECT_EQ(AtipSubTypeName(false, 1), "");
  EXPECT_EQ(AtipSubTypeName(true, 7), "");
}

Bytes Performance(std::uint32_t dataLength, std::vector<std::uint32_t> writes) {
  Bytes b = {std::uint8_t(dataLength >> 24),
             std::uint8_t(dataLength >> 16),
             std::uint8_t(dataLength >> 8),
             std::uint8_t(dataLength),
             0,
             0,
             0,
             0};
  for (std::uint32_t w : writes) {
    const std::uint8_t d[16] = {0,
                                0,
                                0,
                                0,
                                0,
                                0x23,
                                0x05,
                                0x3F,
                                0,
                                0,
                                0x56,
                                0x90,
                                std::uint8_t(w >> 24),
                                std::uint8_t(w >> 16),
                                std::uint8_t(w >> 8),
                                std::uint8_t(w)};
    b.insert(b.end(), d, d + 16);
  }
  return b;
}

TEST(MediaWriteSpeeds, DescriptorsTheHeaderAnnouncesAndTheAnswerHolds) {
  const auto speeds = DecodeWriteSpeeds(Performance(4 + 32, {22160, 16620}));
  ASSERT_EQ(speeds.size(), 2u);
  EXPECT_EQ(speeds[0].writeSpeed, 22160u);
  EXPECT_EQ(speeds[0].readSpeed, 22160u);
  EXPECT_EQ(speeds[0].endLba, 2295103u);
  EXPECT_EQ(speeds[1].writeSpeed, 16620u);
  // Fewer announced than sent, more announced than sent, a header alone, an odd length.
  EXPECT_EQ(DecodeWriteSpeeds(Performance(4 + 16, {22160, 16620})).size(), 1u);
  EXPECT_EQ(DecodeWriteSpeeds(Performance(4 + 160, {22160, 16620})).size(), 2u);
  EXPECT_TRUE(DecodeWriteSpeeds(Performance(4, {})).empty());
  EXPECT_TRUE(DecodeWriteSpeeds(Performance(0, {22160})).empty());
  EXPECT_EQ(DecodeWriteSpeeds(Performance(4 + 20, {22160, 16620})).size(), 1u);
  EXPECT_TRUE(DecodeWriteSpeeds(Bytes{}).empty());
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
