// A scan as a medium model: what the replay needs to give the same ranges, and the speed model
// fitted back from a curve the model itself would give.
#include <gtest/gtest.h>

#include <cmath>

#include "scan/ScanMedium.h"

namespace scan {
namespace {

Scan Cd() {
  Scan s;
  s.family = Family::kCd;
  s.discLastBlock = 19999;
  s.lastBlock = 19999;
  s.commandBlocks = 27;
  s.c2Layout = "296";
  return s;
}

// C2 bits are per block in a model: a range's total is spread so that the replay counts the same
// total in the same range, whatever it divides into.
TEST(ScanMedium, C2BitsKeepTheirTotalPerRange) {
  struct Case {
    std::uint32_t first, last;
    std::uint64_t bits;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>> ranges;
  };
  const Case cases[] = {
      {100, 103, 40, {{100, 103, 10}}},
      {100, 103, 10, {{100, 101, 3}, {102, 103, 2}}},
      {100, 103, 3, {{100, 102, 1}}},  // blocks with no bit left out
      {7, 7, 1, {{7, 7, 1}}},
  };
  for (const Case& c : cases) {
    Scan s = Cd();
    s.c2 = {{c.first, c.last, c.bits}};
    const aspi::Medium m = MediumOf(s);
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint16_t>> got;
    std::uint64_t total = 0;
    for (const aspi::MediumRange& r : m.ranges) {
      got.emplace_back(r.from, r.to, r.c2Bits);
      total += std::uint64_t{r.c2Bits} * (r.to - r.from + 1);
    }
    EXPECT_EQ(got, c.ranges) << c.bits << " bits";
    EXPECT_EQ(total, c.bits);
    EXPECT_EQ(m.c2Layouts, std::vector<std::uint16_t>{296});
  }
}

TEST(ScanMedium, FailuresComeFirstWithTheirSense) {
  Scan s = Cd();
  s.recordable = true;
  s.c2 = {{4990, 5010, 21}};
  s.unreadable = {{5000, 5009, "3/11/05", "L-EC uncorrectable error"},
                  {6000, 6000, "", "the adapter failed (host status 17)"}};
  s.byDesign = {{19998, 19999, ByDesign::kTaoRunOut, true, true, 0, "5/64/00"},
                {15000, 16000, ByDesign::kSessionGap, false, false, 0, ""}};
  const aspi::Medium m = MediumOf(s);
  ASSERT_GE(m.ranges.size(), 4u);
  using Sense = std::array<std::uint8_t, 3>;
  EXPECT_EQ(m.ranges[0].sense, (Sense{3, 0x11, 0x05}));
  EXPECT_EQ(m.ranges[1].sense, (Sense{3, 0x11, 0x00}));  // no sense: a medium error
  EXPECT_EQ(m.ranges[2].from, 19998u);
  EXPECT_EQ(m.ranges[2].sense, (Sense{5, 0x64, 0x00}));
  EXPECT_EQ(m.ranges[3].c2Bits, 1);  // after the failures, which win where they overlap
  EXPECT_EQ(m.blocks, 20000u);
}

TEST(ScanMedium, SlowZonesBecomeDelaysThatGiveTheirSpeedBack) {
  Scan s = Cd();
  for (std::uint32_t b = 0; b < 19000; b += 1000) s.measured.push_back({b, 24.0});
  s.curveShape = "CLV";
  s.slow = {{5400, 5426, 6.0, 24.0}, {9000, 9026, 23.9, 24.0}};
  const aspi::Medium m = MediumOf(s);
  ASSERT_EQ(m.ranges.size(), 2u);
  // 27 blocks at 24x take 15 ms, at 6x 60 ms: 45 ms more.
  EXPECT_EQ(m.ranges[0].delay.count(), 45);
  EXPECT_EQ(m.ranges[1].delay.count(), 1);  // a zone never vanishes by rounding
  EXPECT_EQ(m.speed.model, aspi::SpeedModel::kClv);
  EXPECT_DOUBLE_EQ(m.speed.startX, 24.0);
}

// A curve the model gives is fitted back to the model, the slow zone's samples left out.
TEST(ScanMedium, SpeedModelFittedFromTheCurve) {
  struct Case {
    const char* shape;
    aspi::MediumSpeed speed;
  };
  const Case cases[] = {
      {"CAV", {aspi::SpeedModel::kCav, 20, 48, 0.5}},
      {"P-CAV", {aspi::SpeedModel::kPcav, 16, 40, 0.4}},
  };
  for (const Case& c : cases) {
    Scan s = Cd();
    aspi::Medium truth;
    truth.blocks = 20000;
    truth.speed = c.speed;
    for (std::uint32_t b = 0; b < 20000; b += 100)
      s.measured.push_back({b, b >= 8000 && b < 8100 ? 2.0 : aspi::ModelSpeedX(truth, b)});
    s.slow = {{8000, 8099, 2.0, 20.0}};
    s.curveShape = c.shape;
    const aspi::Medium m = MediumOf(s);
    EXPECT_EQ(m.speed.model, c.speed.model) << c.shape;
    EXPECT_NEAR(m.speed.startX, c.speed.startX, 0.2) << c.shape;
    EXPECT_NEAR(m.speed.endX, c.speed.endX, 0.2) << c.shape;
    if (c.speed.model == aspi::SpeedModel::kPcav) EXPECT_NEAR(m.speed.knee, 0.4, 0.02);
  }
}

// Tracks go into the model only as a table a profile takes.
TEST(ScanMedium, TracksOnlyWhenAProfileTakesThem) {
  struct Case {
    const char* what;
    std::vector<Track> tracks;
    std::size_t kept;
  };
  const Case cases[] = {
      {"two sessions", {{1, 1, 0, 3000}, {2, 2, 16400, 3000}}, 2},
      {"an empty track", {{1, 1, 0, 3000}, {2, 1, 3000, 0}}, 0},
      {"overlapping", {{1, 1, 0, 3000}, {2, 1, 2000, 3000}}, 0},
      {"past the disc", {{1, 1, 0, 30000}}, 0},
      {"a skipped session", {{1, 1, 0, 3000}, {2, 3, 16400, 3000}}, 0},
  };
  for (const Case& c : cases) {
    Scan s = Cd();
    s.tracks = TrackTable{c.tracks};
    EXPECT_EQ(MediumOf(s).tracks.size(), c.kept) << c.what;
  }
}

}  // namespace
}  // namespace scan
