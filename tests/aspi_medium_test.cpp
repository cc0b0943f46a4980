// The medium model of a profile: its reads, errors, C2 error pointers, nominal curve and track
// table as the emulated bus serves them, timed on a virtual clock.
#include <array>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "aspi/Emulated.h"
#include "base/BigEndian.h"

namespace aspi {
namespace {

std::string Device(const std::string& medium, const std::string& commands = "{}") {
  return R"({"adapters":[{"targets":{"0":{"commands":)" + commands + R"(,"medium":)" + medium +
         "}}}]}";
}

struct Bench {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  EmulatedBackend backend;
  explicit Bench(const std::string& medium, const std::string& commands = "{}")
      : backend(ParseProfile(Device(medium, commands), "test"), clock) {}

  struct Result {
    ExecOutcome outcome;
    std::vector<std::uint8_t> data;
    long long micros = 0;
    // "KEY/ASC/ASCQ", or "good".
    std::string Sense() const {
      if (outcome.status == SS_COMP) return "good";
      char b[16];
      std::snprintf(b, sizeof b, "%X/%02X/%02X", outcome.sense[2] & 0x0F, outcome.sense[12],
                    outcome.sense[13]);
      return b;
    }
  };
  Result Send(std::vector<std::uint8_t> cdb, std::size_t room, std::vector<std::uint8_t> out = {}) {
    Request r;
    std::copy(cdb.begin(), cdb.end(), r.cdbBytes.begin());
    r.cdbLength = static_cast<std::uint8_t>(cdb.size());
    Result result;
    result.data = out.empty() ? std::vector<std::uint8_t>(room, 0) : out;
    r.data = result.data;
    const auto before = clock->Now();
    result.outcome = backend.Execute(r);
    result.micros = (clock->Now() - before).count();
    result.data.resize(std::min<std::size_t>(result.data.size(), result.outcome.bytesMoved));
    return result;
  }
};

std::vector<std::uint8_t> Read10(std::uint32_t lba, std::uint16_t n) {
  std::vector<std::uint8_t> c(10, 0);
  c[0] = 0x28;
  be::Write32(c, 2, lba);
  be::Write16(c, 7, n);
  return c;
}
std::vector<std::uint8_t> Read12(std::uint32_t lba, std::uint32_t n) {
  std::vector<std::uint8_t> c(12, 0);
  c[0] = 0xA8;
  be::Write32(c, 2, lba);
  be::Write32(c, 6, n);
  return c;
}
std::vector<std::uint8_t> ReadCd(std::uint32_t lba, std::uint32_t n, std::uint8_t flags) {
  std::vector<std::uint8_t> c(12, 0);
  c[0] = 0xBE;
  be::Write32(c, 2, lba);
  c[6] = static_cast<std::uint8_t>(n >> 16);
  c[7] = static_cast<std::uint8_t>(n >> 8);
  c[8] = static_cast<std::uint8_t>(n);
  c[9] = flags;
  return c;
}
const std::vector<std::uint8_t> kPerformance = {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0};

long long Micros(double blocks, double blocksPerSecond) {
  return std::llround(1e6 * blocks / blocksPerSecond);
}

// Each read's time on the virtual clock: transfer at the model's speed where the read starts, a
// seek where it does not start where the last one ended, and the longest delay of the ranges it
// touches.
TEST(Medium, ReadTimesFollowTheSpeedModelSeeksAndDelays) {
  struct Case {
    const char* name;
    std::string medium;
    std::vector<std::vector<std::uint8_t>> reads;  // the last one is timed
    long long micros;
  };
  const double dvd1x = 1385000.0 / 2048;
  const std::vector<Case> cases = {
      {"CLV CD at 24x",
       R"({"blocks":300000,"speed":{"model":"CLV","start_x":24}})",
       {Read10(1000, 27)},
       Micros(27, 75 * 24)},
      {"CAV DVD at its start",
       R"({"family":"dvd","blocks":2000001,"speed":{"model":"CAV","start_x":6,"end_x":16}})",
       {Read12(0, 16)},
       Micros(16, dvd1x * 6)},
      {"CAV DVD at its end",
       R"({"family":"dvd","blocks":2000001,"speed":{"model":"CAV","start_x":6,"end_x":16}})",
       {Read12(2000000, 1)},
       Micros(1, dvd1x * 16)},
      {"CAV DVD halfway: the radius's square grows with the blocks",
       R"({"family":"dvd","blocks":2000001,"speed":{"model":"CAV","start_x":6,"end_x":16}})",
       {Read12(1000000, 16)},
       Micros(16, dvd1x * std::sqrt((36 + 256) / 2.0))},
      {"P-CAV past its knee",
       R"({"family":"bd","blocks":1001,"speed":{"model":"P-CAV","start_x":2,"end_x":6,"knee":0.5}})",
       {Read12(600, 32)},
       Micros(32, 4495500.0 / 2048 * 6)},
      {"a read that goes on where the last ended seeks not",
       R"({"blocks":1000,"seek_ms":80,"speed":{"start_x":10}})",
       {Read10(0, 10), Read10(10, 10)},
       Micros(10, 750)},
      {"a read elsewhere seeks",
       R"({"blocks":1000,"seek_ms":80,"speed":{"start_x":10}})",
       {Read10(0, 10), Read10(500, 10)},
       80000 + Micros(10, 750)},
      {"the longest delay of the ranges touched, once",
       R"({"blocks":1000,"speed":{"start_x":10},"ranges":[{"from":5,"to":6,"delay_ms":40},{"from":8,"to":8,"delay_ms":30},{"from":20,"to":30,"delay_ms":900}]})",
       {Read10(0, 10)},
       40000 + Micros(10, 750)},
      {"a failing read takes its time too",
       R"({"blocks":1000,"speed":{"start_x":10},"ranges":[{"from":5,"to":6,"sense":"3/11/05","delay_ms":2000}]})",
       {Read10(0, 10)},
       2000000 + Micros(10, 750)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench(c.medium);
    Bench::Result last;
    for (const auto& read : c.reads) last = bench.Send(read, 65536);
    EXPECT_EQ(last.micros, c.micros);
  }
}

TEST(Medium, FailingBlocksGiveTheirRangesSenseWithTheFirstFailingBlock) {
  Bench bench(R"({"blocks":1000,"ranges":[
      {"from":100,"to":109,"sense":"3/11/05"},{"from":105,"to":200,"sense":"2/04/01"},
      {"from":300,"to":300,"c2":4,"delay_ms":5}]})");
  struct Case {
    std::vector<std::uint8_t> cdb;
    std::string sense;
    std::optional<std::uint32_t> information;
    std::uint32_t bytes;
  };
  const std::vector<Case> cases = {
      {Read10(84, 16), "good", std::nullopt, 16 * 2048},
      {Read10(96, 16), "3/11/05", 100, 0},
      {Read12(105, 1), "3/11/05", 105, 0},  // the first range listed wins
      {Read12(110, 16), "2/04/01", 110, 0},
      {Read10(296, 8), "good", std::nullopt, 8 * 2048},  // C2 bits alone do not fail a read
      {Read10(992, 16), "5/21/00", 1000, 0},             // past the last block
      {ReadCd(98, 2, 0x10), "good", std::nullopt, 2 * 2048},
      {ReadCd(98, 3, 0x10), "3/11/05", 100, 0},
  };
  for (const Case& c : cases) {
    const auto r = bench.Send(c.cdb, 65536);
    EXPECT_EQ(r.Sense(), c.sense) << int(c.cdb[0]) << " at " << be::Read32(c.cdb, 2);
    EXPECT_EQ(r.outcome.bytesMoved, c.bytes);
    if (c.information) {
      ASSERT_GE(r.outcome.sense.size(), 7u);
      EXPECT_EQ(r.outcome.sense[0] & 0x80, 0x80);
      EXPECT_EQ(be::Read32(r.outcome.sense, 3), *c.information);
    }
  }
  // A read of nearly the whole of a large medium finds its failing block from the ranges, not
  // block by block.
  Bench huge(
      R"({"blocks":4000000000,"ranges":[{"from":3999000000,"to":3999000001,"sense":"3/11/05"}]})");
  const auto far = huge.Send(Read12(0, 3999999999u), 65536);
  EXPECT_EQ(far.Sense(), "3/11/05");
  EXPECT_EQ(be::Read32(far.outcome.sense, 3), 3999000000u);
  // A block's user data starts with its address.
  const auto r = bench.Send(Read10(7, 2), 4096);
  EXPECT_EQ(be::Read32(r.data, 0), 7u);
  EXPECT_EQ(be::Read32(r.data, 2048), 8u);
}

TEST(Medium, ReadCdGivesC2ErrorPointersInTheLayoutsTheDriveHas) {
  const std::string medium = R"({"blocks":100,"ranges":[{"from":10,"to":11,"c2":12}]})";
  Bench both(medium);
  // 294 bytes: 12 bits set from the first byte on.
  auto r = both.Send(ReadCd(9, 3, 0x12), 65536);
  ASSERT_EQ(r.outcome.bytesMoved, 3u * (2048 + 294));
  auto c2 = [&](std::size_t block, std::size_t size) {
    return std::vector<std::uint8_t>(r.data.begin() + block * (2048 + size) + 2048,
                                     r.data.begin() + (block + 1) * (2048 + size));
  };
  EXPECT_EQ(c2(0, 294), std::vector<std::uint8_t>(294, 0));
  std::vector<std::uint8_t> twelve(294, 0);
  twelve[0] = 0xFF;
  twelve[1] = 0xF0;
  EXPECT_EQ(c2(1, 294), twelve);
  EXPECT_EQ(be::Read32(r.data, 2048 + 294), 10u);  // block 10's user data
  // 296 bytes: the pointers, the block error byte (their OR) and a pad byte.
  r = both.Send(ReadCd(10, 1, 0x14), 65536);
  ASSERT_EQ(r.outcome.bytesMoved, 2048u + 296);
  twelve.push_back(0xFF);
  twelve.push_back(0x00);
  EXPECT_EQ(c2(0, 296), twelve);

  Bench only296(R"({"blocks":100,"c2_layouts":[296]})");
  EXPECT_EQ(only296.Send(ReadCd(0, 1, 0x12), 65536).Sense(), "5/24/00");
  EXPECT_EQ(only296.Send(ReadCd(0, 1, 0x14), 65536).Sense(), "good");
  Bench none(R"({"blocks":100,"c2_layouts":[]})");
  EXPECT_EQ(none.Send(ReadCd(0, 1, 0x12), 65536).Sense(), "5/24/00");
  EXPECT_EQ(none.Send(ReadCd(0, 1, 0x14), 65536).Sense(), "5/24/00");
  EXPECT_EQ(none.Send(ReadCd(0, 1, 0x10), 65536).Sense(), "good");
  // The raw sector: sync, then the address in minutes, seconds and frames (block 0 is 00:02:00).
  r = none.Send(ReadCd(0, 1, 0xF8), 65536);
  ASSERT_EQ(r.outcome.bytesMoved, 2352u);
  EXPECT_EQ(r.data[0], 0x00);
  EXPECT_EQ(r.data[1], 0xFF);
  EXPECT_EQ(r.data[12], 0x00);
  EXPECT_EQ(r.data[13], 0x02);
  // No C2 error pointers on a DVD.
  Bench dvd(R"({"family":"dvd","blocks":100})");
  EXPECT_EQ(dvd.Send(ReadCd(0, 1, 0x10), 65536).Sense(), "5/24/00");
}

TEST(Medium, GetPerformanceGivesTheNominalCurveAndASetSpeedCapsIt) {
  struct Case {
    const char* medium;
    std::vector<std::array<std::uint32_t, 4>> descriptors;  // start, kB/s, end, kB/s
  };
  const std::vector<Case> cases = {
      {R"({"blocks":1000,"speed":{"model":"CLV","start_x":16}})", {{0, 2822, 999, 2822}}},
      {R"({"family":"dvd","blocks":1000,"speed":{"model":"CAV","start_x":6,"end_x":16}})",
       {{0, 8310, 999, 22160}}},
      {R"({"family":"bd","blocks":1001,"speed":{"model":"P-CAV","start_x":2,"end_x":6,"knee":0.5}})",
       {{0, 8991, 500, 26973}, {501, 26973, 1000, 26973}}},
  };
  for (const Case& c : cases) {
    Bench bench(c.medium);
    const auto r = bench.Send(kPerformance, 136);
    ASSERT_EQ(r.Sense(), "good") << c.medium;
    ASSERT_EQ(r.data.size(), 8 + 16 * c.descriptors.size()) << c.medium;
    EXPECT_EQ(be::Read32(r.data, 0), r.data.size() - 4);
    for (std::size_t i = 0; i < c.descriptors.size(); ++i)
      for (std::size_t f = 0; f < 4; ++f)
        EXPECT_EQ(be::Read32(r.data, 8 + 16 * i + 4 * f), c.descriptors[i][f]) << c.medium;
  }
  // SET CD SPEED to 8x (1411 kB/s) caps the 16x curve and the reads; FFFFh lifts the cap.
  Bench bench(R"({"blocks":1000,"speed":{"model":"CLV","start_x":16}})");
  EXPECT_EQ(bench.Send({0xBB, 0, 0x05, 0x83, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0).Sense(), "good");
  EXPECT_EQ(be::Read32(bench.Send(kPerformance, 136).data, 12), 1411u);
  EXPECT_EQ(bench.Send(Read10(0, 75), 75 * 2048).micros, Micros(75, 75 * 1411 / 176.4));
  bench.Send({0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(bench.Send(Read10(75, 75), 75 * 2048).micros, 62500);
  // GET PERFORMANCE of another type, or for writing, is the profile's.
  EXPECT_EQ(bench.Send({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}, 264).Sense(), "5/20/00");
  EXPECT_EQ(bench.Send({0xAC, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00, 0}, 136).Sense(), "5/20/00");
}

TEST(Medium, TheTrackTableAnswersWhereTheDeviceListsNoKeyOfItsOwn) {
  const std::string medium = R"({"blocks":40000,"tracks":[
      {"start":0,"size":1000},{"start":1000,"size":2000},{"start":14400,"size":500,"session":2}]})";
  Bench bench(medium, R"({"25":{"data":"00 00 00 09 00 00 08 00"},"43":{"data":"00 1A 00 00"}})");
  // The device's own READ CAPACITY; the ATIP key does not answer the table of contents.
  EXPECT_EQ(be::Read32(bench.Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, 0), 9u);
  const auto toc = bench.Send({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  ASSERT_EQ(toc.data.size(), 4u + 8 * 4);
  EXPECT_EQ(toc.data[3], 3);
  EXPECT_EQ(be::Read32(toc.data, 4 + 8 * 2 + 4), 14400u);
  EXPECT_EQ(toc.data[4 + 8 * 3 + 2], 0xAA);
  EXPECT_EQ(be::Read32(toc.data, 4 + 8 * 3 + 4), 14900u);
  EXPECT_EQ(bench.Send({0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0}, 28).data.size(), 4u);  // ATIP
  const auto track = bench.Send({0x52, 0x01, 0, 0, 0, 3, 0, 0, 0x24, 0}, 36);
  ASSERT_EQ(track.data.size(), 36u);
  EXPECT_EQ(track.data[3], 2);                                                          // session
  EXPECT_EQ(be::Read32(track.data, 8), 14400u);                                         // start
  EXPECT_EQ(be::Read32(track.data, 24), 500u);                                          // size
  EXPECT_EQ(bench.Send({0x52, 0x00, 0, 0, 0x04, 0xB0, 0, 0, 0x24, 0}, 36).data[2], 2);  // LBA 1200
  EXPECT_EQ(bench.Send({0x52, 0x01, 0, 0, 0, 4, 0, 0, 0x24, 0}, 36).Sense(), "5/24/00");
  const auto disc = bench.Send({0x51, 0, 0, 0, 0, 0, 0, 0, 0x22, 0}, 34);
  EXPECT_EQ(disc.data[4], 2);  // sessions
  EXPECT_EQ(disc.data[5], 3);  // first track of the last session
  EXPECT_EQ(disc.data[6], 3);
  // Without a key of the device's own, READ CAPACITY is the medium's.
  Bench plain(medium);
  EXPECT_EQ(be::Read32(plain.Send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, 0), 39999u);
}

TEST(Medium, ReadTocStartsAtTheTrackAskedForAndGivesTheFullToc) {
  // Two sessions: tracks 1 and 2 (0-999, 1000-2999), track 3 (14400-14899).
  Bench bench(R"({"blocks":40000,"tracks":[
      {"start":0,"size":1000},{"start":1000,"size":2000},{"start":14400,"size":500,"session":2}]})");
  // The kernel asks for one entry at a time, in MSF: a drive answers from the track asked for.
  struct Case {
    std::uint8_t from;
    std::vector<std::uint8_t> points;  // the entries' track numbers, in order
    std::string sense;
  };
  for (const Case& c : {Case{0, {1, 2, 3, 0xAA}, "good"}, Case{2, {2, 3, 0xAA}, "good"},
                        Case{3, {3, 0xAA}, "good"}, Case{0xAA, {0xAA}, "good"}, Case{4, {}, "5/24/00"}}) {
    const auto toc = bench.Send({0x43, 0x02, 0, 0, 0, 0, c.from, 0x03, 0x24, 0}, 804);
    EXPECT_EQ(toc.Sense(), c.sense) << int{c.from};
    if (c.sense != "good") continue;
    std::vector<std::uint8_t> points;
    for (std::size_t at = 4; at + 8 <= toc.data.size(); at += 8) points.push_back(toc.data[at + 2]);
    EXPECT_EQ(points, c.points) << int{c.from};
  }
  // The lead-out at 14900 in MSF: 14900 + 150 frames = 3:20:50.
  const auto leadOut = bench.Send({0x43, 0x02, 0, 0, 0, 0, 0xAA, 0x03, 0x24, 0}, 804);
  ASSERT_EQ(leadOut.data.size(), 12u);
  EXPECT_EQ(be::Read32(leadOut.data, 8), 0x031432u);
  // The full TOC: A0h, A1h, A2h and the tracks of each session, MSF always.
  const auto full = bench.Send({0x43, 0, 0x02, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  ASSERT_EQ(full.data.size(), 4u + 11 * 9);
  EXPECT_EQ(full.data[2], 1);
  EXPECT_EQ(full.data[3], 2);
  auto descriptor = [&](std::size_t i) {
    const std::size_t at = 4 + 11 * i;
    return std::array<unsigned, 5>{full.data[at], full.data[at + 3], full.data[at + 8],
                                   full.data[at + 9], full.data[at + 10]};
  };
  using D = std::array<unsigned, 5>;
  EXPECT_EQ(descriptor(0), (D{1, 0xA0, 1, 0, 0}));
  EXPECT_EQ(descriptor(1), (D{1, 0xA1, 2, 0, 0}));
  EXPECT_EQ(descriptor(2), (D{1, 0xA2, 0, 42, 0}));  // 3000 + 150 frames
  EXPECT_EQ(descriptor(3), (D{1, 1, 0, 2, 0}));
  EXPECT_EQ(descriptor(4), (D{1, 2, 0, 15, 25}));  // 1150 frames
  EXPECT_EQ(descriptor(5), (D{2, 0xA0, 3, 0, 0}));
  EXPECT_EQ(descriptor(6), (D{2, 0xA1, 3, 0, 0}));
  EXPECT_EQ(descriptor(7), (D{2, 0xA2, 3, 20, 50}));
  EXPECT_EQ(descriptor(8), (D{2, 3, 3, 14, 0}));  // 14550 frames
}

TEST(Medium, ProfilesRefuseABadMediumInOneLine) {
  struct Case {
    std::string medium;
    std::string message;
  };
  const std::string at = "adapters[0].targets.\"0\".medium";
  const std::vector<Case> cases = {
      {"{}", at + ": needs \"blocks\""},
      {R"({"blocks":0})", at + ".blocks: must be 1 to 4294967295"},
      {R"({"blocks":10,"family":"hddvd"})", at + ".family: must be \"cd\", \"dvd\" or \"bd\""},
      {R"({"blocks":10,"speed":{"model":"ZCLV"}})",
       at + ".speed.model: must be \"CLV\", \"CAV\" or \"P-CAV\""},
      {R"({"blocks":10,"speed":{"start_x":0}})",
       at + ".speed.start_x: must be a number of x from 0.1 to 100"},
      {R"({"blocks":10,"ranges":[{"from":3,"to":2}]})", at + ".ranges[0].to: must be 3 to 9"},
      {R"({"blocks":10,"ranges":[{"from":3,"to":10}]})", at + ".ranges[0].to: must be 3 to 9"},
      {R"({"blocks":10,"ranges":[{"from":3,"to":4,"sense":"3/11"}]})",
       at + ".ranges[0].sense: must be \"KEY/ASC/ASCQ\" in hexadecimal, as \"3/11/05\""},
      {R"({"blocks":10,"ranges":[{"from":3,"to":4,"sense":"13/11/05"}]})",
       at + ".ranges[0].sense: the sense key is 0 to F"},
      {R"({"blocks":10,"ranges":[{"from":3,"to":4,"sense":"3/11/05/1"}]})",
       at + ".ranges[0].sense: must be \"KEY/ASC/ASCQ\" in hexadecimal, as \"3/11/05\""},
      {R"({"blocks":10,"c2_layouts":[295]})", at + ".c2_layouts: must be a list of 294 and 296"},
      {R"({"blocks":10,"tracks":[{"start":0,"size":5},{"start":4,"size":5}]})",
       at + ".tracks[1].start: must be 5 to 9"},
      {R"({"blocks":10,"tracks":[{"start":0,"size":5},{"start":5,"size":5,"session":3}]})",
       at + ".tracks[1].session: skips a session"},
      {R"({"blocks":10,"size":5})", at + ": unknown key \"size\""},
      {R"({"blocks":10,"data":[{"block":10,"hex":"01"}]})", at + ".data[0].block: must be 0 to 9"},
      {R"({"blocks":10,"data":[{"block":1}]})",
       at + ".data[0]: needs \"block\" and one of \"hex\" and \"text\""},
      {R"({"blocks":10,"data":[{"block":1,"hex":"01","text":"A"}]})",
       at + ".data[0]: needs \"block\" and one of \"hex\" and \"text\""},
      {R"({"blocks":10,"data":[{"block":1,"at":2047,"text":"AB"}]})",
       at + ".data[0]: runs past the block's end"},
      {R"({"blocks":10,"data":[{"block":1,"at":2048,"text":"A"}]})",
       at + ".data[0].at: must be 0 to 2047"},
      {R"({"blocks":10,"data":[{"block":1,"hex":"0"}]})",
       at + ".data[0].hex: bad hexadecimal \"0\" (odd digit count)"},
  };
  for (const Case& c : cases) {
    try {
      ParseProfile(Device(c.medium), "test");
      ADD_FAILURE() << "accepted " << c.medium;
    } catch (const ProfileError& e) {
      EXPECT_EQ(std::string(e.what()), "test: " + c.message);
    }
  }
}

// Blocks with data of their own give it to every read (pieces put together, the rest zero);
// the others start with their address.
TEST(Medium, DataBlocksGiveTheirBytesToEveryRead) {
  Bench bench(R"({"blocks":100,"data":[{"block":16,"hex":"01 43 44"},{"block":16,"at":40,
      "text":"VOL"},{"block":16,"at":1,"text":"C"},{"block":18,"hex":""}]})");
  std::vector<std::uint8_t> block16(2048, 0);
  block16[0] = 0x01;
  block16[1] = 'C';
  block16[2] = 0x44;
  block16[40] = 'V';
  block16[41] = 'O';
  block16[42] = 'L';
  std::vector<std::uint8_t> block17(2048, 0);
  be::Write32(block17, 0, 17);
  const std::vector<std::uint8_t> block18(2048, 0);
  std::vector<std::uint8_t> expected = block16;
  expected.insert(expected.end(), block17.begin(), block17.end());
  expected.insert(expected.end(), block18.begin(), block18.end());
  EXPECT_EQ(bench.Send(Read10(16, 3), 3 * 2048).data, expected);
  EXPECT_EQ(bench.Send(Read12(16, 3), 3 * 2048).data, expected);
  EXPECT_EQ(bench.Send(ReadCd(16, 3, 0x10), 3 * 2048).data, expected);
  const auto raw = bench.Send(ReadCd(16, 1, 0xF8), 2352).data;
  ASSERT_EQ(raw.size(), 2352u);
  EXPECT_TRUE(std::equal(block16.begin(), block16.end(), raw.begin() + 16));
}

TEST(Medium, AProfileWithAMediumWritesBackToTheSameBus) {
  const EmulatedBus bus = ParseProfile(Device(R"({"family":"dvd","blocks":5000,"seek_ms":12,
      "speed":{"model":"P-CAV","start_x":4,"end_x":8,"knee":0.25},"c2_layouts":[296],
      "data":[{"block":16,"at":3,"hex":"01 00 02"},{"block":17,"hex":"00"}],
      "ranges":[{"from":1,"to":2,"sense":"3/11/05","c2":3,"delay_ms":7}],
      "tracks":[{"start":0,"size":100},{"start":200,"size":100,"session":2}]})"),
                                       "test");
  const EmulatedBus again = ParseProfile(ToProfileJson(bus), "again");
  ASSERT_TRUE(again.adapters[0].targets[0]->medium);
  EXPECT_EQ(*again.adapters[0].targets[0]->medium, *bus.adapters[0].targets[0]->medium);
}

}  // namespace
}  // namespace aspi
