// The readability scan on medium models of the emulated bus, timed on a virtual clock: exact
// curves, the classification of ranges, the verdicts, the C2 layouts, the re-reads past the cache,
// the speed option and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TestBus.h"
#include "base/BigEndian.h"
#include "scan/ScanJson.h"
#include "scan/ScanRun.h"
#include "scan/ScanText.h"
#include "scan/Sense.h"

namespace scan {
namespace {

// GET CONFIGURATION's 8-byte header with the current profile: 0009h CD-R, 0008h CD-ROM, 0011h
// DVD-R, 0041h BD-R.
std::string Config(std::uint16_t profile) {
  char hex[40];
  std::snprintf(hex, sizeof hex, "00 00 00 08 00 00 %02X %02X", profile >> 8, profile & 0xFF);
  return hex;
}

// `adapter` adds keys to the adapter ("\"max_transfer\":65536,").
std::string Profile(std::uint16_t profile, const std::string& medium,
                    const std::string& extra = "", const std::string& adapter = "") {
  return R"({"adapters":[{)" + adapter + R"("targets":{"0":{"commands":{"46":{"data":")" +
         Config(profile) + "\"}" + extra + R"(},"medium":)" + medium + "}}}]}";
}
const std::string k64KiB = R"("max_transfer":65536,)";

// A backend around the emulated bus that logs holds and reads, answers whether the device opens
// for writing as told, and can raise a flag while a given read runs (a signal during a command).
class Observed : public aspi::Backend {
 public:
  Observed(const std::string& json, std::shared_ptr<base::Clock> clock)
      : inner_(aspi::ParseProfile(json, "test"), std::move(clock)) {}

  std::uint32_t SupportInfo() override { return inner_.SupportInfo(); }
  aspi::AdapterOutcome HostAdapterInquiry(const aspi::Request& r) override {
    return inner_.HostAdapterInquiry(r);
  }
  aspi::DeviceTypeOutcome GetDeviceType(const aspi::Request& r) override {
    return inner_.GetDeviceType(r);
  }
  aspi::ExecOutcome Execute(const aspi::Request& r) override {
    const bool read = r.opcode() == 0xBE || r.opcode() == 0xA8;
    if (read) ++reads;
    events.push_back(read ? "read " + std::to_string(be::Read32(r.cdb(), 2)) : "command");
    if (read && reads == cancelAtRead && cancel != nullptr) *cancel = true;
    if (goneAfterRead != 0 && reads > goneAfterRead) {
      aspi::ExecOutcome gone;  // no device answers any more: a selection timeout
      gone.status = SS_ERR;
      gone.hostStatus = HASTAT_SEL_TO;
      return gone;
    }
    return inner_.Execute(r);
  }
  bool Immediate(const aspi::Request&) override { return true; }
  aspi::ClaimOutcome ClaimDevice(std::uint8_t, std::uint8_t) override {
    events.push_back("claim");
    return aspi::ClaimOutcome::kGoAhead;
  }
  void ReleaseDevice(std::uint8_t, std::uint8_t) override { events.push_back("release"); }
  aspi::WriteAccess DeviceWriteAccess(std::uint8_t, std::uint8_t) override { return access; }

  aspi::EmulatedBackend& inner() { return inner_; }

  std::vector<std::string> events;
  int reads = 0;
  int cancelAtRead = 0;
  int goneAfterRead = 0;  // the drive is unplugged after this read
  std::atomic<bool>* cancel = nullptr;
  aspi::WriteAccess access = aspi::WriteAccess::kUnknown;

 private:
  aspi::EmulatedBackend inner_;
};

struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  Observed backend;
  explicit Rig(const std::string& json) : backend(json, clock) {}
  Scan Go(ScanRequest request = {}) {
    testbus::ScopedBus bus(backend);
    request.clock = clock;
    return RunScan(request);
  }
  // The CDBs of the reads the drive received.
  std::vector<std::vector<std::uint8_t>> Reads() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& r : backend.inner().Received())
      if (r.request.opcode() == 0xBE || r.request.opcode() == 0xA8)
        out.emplace_back(r.request.cdb().begin(), r.request.cdb().end());
    return out;
  }
};

TEST(ScanRun, ACleanClvCdGivesAnExactFlatCurveAndHistogram) {
  // An adapter that takes 64 KiB a request: 27 blocks of 2048 + 294 bytes a READ CD.
  Rig run(Profile(0x08, R"({"blocks":270,"speed":{"model":"CLV","start_x":24}})", "", k64KiB));
  const Scan s = run.Go();
  EXPECT_EQ(s.family, Family::kCd);
  EXPECT_EQ(s.readCommand, "READ CD");
  EXPECT_EQ(s.commandBlocks, 27u);
  EXPECT_EQ(s.c2Layout, "294");
  EXPECT_TRUE(s.complete);
  EXPECT_EQ(s.blocksRead, 270u);
  // Ten reads of 27 blocks at 24x (15 ms each); the first holds the seek and is not drawn.
  EXPECT_EQ(s.histogram, (std::array<std::uint64_t, 6>{0, 0, 10, 0, 0, 0}));
  ASSERT_EQ(s.measured.size(), 9u);
  for (const CurvePoint& p : s.measured) EXPECT_NEAR(p.x, 24.0, 1e-9) << p.block;
  EXPECT_EQ(s.measured.front().block, 27u);
  ASSERT_EQ(s.nominal.size(), 2u);
  EXPECT_NEAR(s.nominal[0].x, 24.0, 0.01);
  EXPECT_EQ(s.elapsedUs, 10u * 15000);
  EXPECT_EQ(s.verdict, Verdict::kGood);
  EXPECT_FALSE(s.tryAnotherDrive);
}

TEST(ScanRun, NamesTheCurvesShape) {
  struct Case {
    const char* speed;
    const char* shape;
  };
  const std::vector<Case> cases = {
      {R"({"model":"CLV","start_x":8})", "CLV"},
      {R"({"model":"CAV","start_x":6,"end_x":16})", "CAV"},
      {R"({"model":"P-CAV","start_x":6,"end_x":12,"knee":0.4})", "P-CAV"},
  };
  for (const Case& c : cases) {
    Rig run(
        Profile(0x11, std::string(R"({"family":"dvd","blocks":32000,"speed":)") + c.speed + "}"));
    const Scan s = run.Go();
    EXPECT_EQ(s.curveShape, c.shape) << c.speed;
    EXPECT_EQ(s.verdict, Verdict::kGood) << c.speed;
    EXPECT_TRUE(s.slow.empty()) << c.speed;
    // The measured curve follows the model: each sample (two units of 16 blocks) lies between
    // the model's speeds at its first and its last block, but for the clock's microseconds
    // (a unit of 2 ms rounds to within 2.5e-4).
    auto model = [&](double block) {
      const double where = block / 31999.0;
      const std::string shape = c.shape;
      if (shape == "CLV") return 8.0;
      if (shape == "CAV") return std::sqrt(36 + (256 - 36) * where);
      return where >= 0.4 ? 12.0 : std::sqrt(36 + (144 - 36) * where / 0.4);
    };
    for (const CurvePoint& p : s.measured) {
      EXPECT_GE(p.x, model(p.block) * (1 - 5e-4)) << c.speed << " at " << p.block;
      EXPECT_LE(p.x, model(p.block + 31) * (1 + 5e-4)) << c.speed << " at " << p.block;
    }
  }
}

TEST(ScanRun, ACleanTaoCdrGivesNoAlarm) {
  // Two TAO tracks in one session and a third in a second session: each track's last two blocks
  // are its run-out, unreadable; C2 errors sit in the last blocks of track 2; the sessions are
  // 11400 blocks apart.
  Rig run(Profile(0x09, R"({"blocks":13500,"speed":{"start_x":16},"ranges":[
      {"from":998,"to":999,"sense":"5/64/00"},{"from":1498,"to":1499,"sense":"5/64/00"},
      {"from":1494,"to":1497,"c2":30},{"from":13498,"to":13499,"sense":"3/11/05"}],
      "tracks":[{"start":0,"size":1000},{"start":1000,"size":500},
                {"start":12900,"size":600,"session":2}]})"));
  const Scan s = run.Go();
  EXPECT_TRUE(s.recordable);
  ASSERT_TRUE(s.tracks);
  EXPECT_EQ(s.tracks->tracks.size(), 3u);
  EXPECT_EQ(s.blocksUnreadable, 0u);
  EXPECT_EQ(s.c2Bits, 0u);
  EXPECT_TRUE(s.unreadable.empty());
  // Each run-out keeps the sense the drive gave for it (a recorded scan replays it).
  const std::vector<ByDesignRange> expected = {
      {998, 999, ByDesign::kTaoRunOut, true, true, 0, "5/64/00"},
      {1494, 1497, ByDesign::kTrackEndC2, true, false, 120, ""},
      {1498, 1499, ByDesign::kTaoRunOut, true, true, 0, "5/64/00"},
      {1500, 12899, ByDesign::kSessionGap, false, false, 0, ""},
      {13498, 13499, ByDesign::kTaoRunOut, true, true, 0, "3/11/05"},
  };
  EXPECT_EQ(s.byDesign, expected);
  EXPECT_EQ(s.verdict, Verdict::kGood);
  // The gap is not read.
  for (const auto& cdb : run.Reads()) {
    const std::uint32_t first = be::Read32(cdb, 2);
    EXPECT_FALSE(first >= 1500 && first < 12900) << first;
  }
}

TEST(ScanRun, UnreadableBlocksOutsideByDesignRangesAreDataLost) {
  Rig run(Profile(0x09, R"({"blocks":3000,"speed":{"start_x":16},"ranges":[
      {"from":100,"to":140,"sense":"3/11/05"},{"from":141,"to":141,"sense":"3/11/00"},
      {"from":2000,"to":2000,"sense":"2/04/01"}],
      "tracks":[{"start":0,"size":3000}]})"));
  const Scan s = run.Go();
  const std::vector<UnreadableRange> expected = {
      {100, 140, "3/11/05", "L-EC uncorrectable error"},
      {141, 141, "3/11/00", "unrecovered read error"},
      {2000, 2000, "2/04/01", "logical unit is in process of becoming ready"},
  };
  EXPECT_EQ(s.unreadable, expected);
  EXPECT_EQ(s.blocksUnreadable, 43u);
  EXPECT_EQ(s.blocksRead, 3000u - 43);
  EXPECT_EQ(s.verdict, Verdict::kDataLost);
  EXPECT_TRUE(s.tryAnotherDrive);
  // A pressed disc has no by-design track end: the same run-out is damage there.
  Rig pressed(Profile(0x08, R"({"blocks":1000,"ranges":[{"from":998,"to":999,"sense":"5/64/00"}],
      "tracks":[{"start":0,"size":1000}]})"));
  const Scan p = pressed.Go();
  EXPECT_EQ(p.verdict, Verdict::kDataLost);
  EXPECT_TRUE(p.byDesign.empty());
}

TEST(ScanRun, FailingUnitsAreIsolatedBlockByBlockPastTheCache) {
  Rig run(Profile(
      0x11, R"({"family":"dvd","blocks":64,"ranges":[{"from":21,"to":22,"sense":"3/11/00"}]})"));
  const Scan s = run.Go();
  const auto reads = run.Reads();
  // One read of four ECC units fails; each unit again with FUA: 0, 16 (failing), the 16 blocks
  // of unit 16 one by one with FUA, then 32 and 48.
  struct Read {
    std::uint32_t first, count;
    bool fua;
  };
  std::vector<Read> expected = {{0, 64, false}, {0, 16, true}, {16, 16, true}};
  for (std::uint32_t b = 16; b < 32; ++b) expected.push_back({b, 1, true});
  expected.push_back({32, 16, true});
  expected.push_back({48, 16, true});
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i][0], 0xA8);
    EXPECT_EQ(be::Read32(reads[i], 2), expected[i].first) << i;
    EXPECT_EQ(be::Read32(reads[i], 6), expected[i].count) << i;
    EXPECT_EQ((reads[i][1] & 0x08) != 0, expected[i].fua) << i;
  }
  EXPECT_EQ(s.unreadable,
            (std::vector<UnreadableRange>{{21, 22, "3/11/00", "unrecovered read error"}}));
  EXPECT_EQ(s.blocksRead, 62u);
  // On CD, where no ECC unit spans blocks, a failing read goes block by block at once.
  Rig cd(Profile(0x08, R"({"blocks":100,"ranges":[{"from":30,"to":30,"sense":"3/11/05"}]})"));
  const Scan c = cd.Go();
  const auto cdReads = cd.Reads();
  ASSERT_EQ(cdReads.size(), 1u + 1 + 55 + 1);  // the C2 probe, 0-54, its blocks, 55-99
  EXPECT_EQ(be::Read32(cdReads[2], 2), 0u);
  EXPECT_EQ(cdReads[2][8], 1);
  EXPECT_EQ(c.blocksUnreadable, 1u);
}

TEST(ScanRun, ReadsAsMuchAsTheAdapterTakesUpTo128KiB) {
  struct Case {
    const char* name;
    std::uint16_t profile;
    std::string medium, adapter;
    std::uint32_t blocks;
  };
  const std::vector<Case> cases = {
      {"CD, 294-byte C2", 0x08, R"({"blocks":500})", "", 55},
      {"CD, no C2", 0x08, R"({"blocks":500,"c2_layouts":[]})", "", 64},
      {"CD behind a 120 KiB USB bridge", 0x08, R"({"blocks":500})", R"("max_transfer":122880,)",
       52},
      {"DVD: four ECC units", 0x11, R"({"family":"dvd","blocks":500})", "", 64},
      {"DVD at 64 KiB", 0x11, R"({"family":"dvd","blocks":500})", k64KiB, 32},
      {"DVD at 40 KiB: one unit", 0x11, R"({"family":"dvd","blocks":500})",
       R"("max_transfer":40960,)", 16},
      {"BD: two clusters", 0x41, R"({"family":"bd","blocks":500})", "", 64},
      {"BD at 48 KiB: half a cluster", 0x41, R"({"family":"bd","blocks":500})",
       R"("max_transfer":49152,)", 16},
  };
  for (const Case& c : cases) {
    Rig run(Profile(c.profile, c.medium, "", c.adapter));
    const Scan s = run.Go();
    EXPECT_EQ(s.commandBlocks, c.blocks) << c.name;
    EXPECT_EQ(s.blocksRead, 500u) << c.name;
    for (const auto& cdb : run.Reads()) {
      const std::uint32_t first = be::Read32(cdb, 2);
      const std::uint32_t count = cdb[0] == 0xBE ? cdb[8] : be::Read32(cdb, 6);
      EXPECT_LE(count, c.blocks) << c.name << " at " << first;
      // DVD and BD reads start on multiples of their size, so never inside an ECC unit.
      if (c.profile != 0x08) EXPECT_EQ(first % c.blocks, 0u) << c.name;
    }
  }
}

TEST(ScanRun, ProbesC2In294Then296ThenNoneAndCountsTheBits) {
  struct Case {
    const char* layouts;
    const char* used;
    std::uint64_t bits;
  };
  const std::vector<Case> cases = {
      {"[294, 296]", "294", 5 * 12},
      {"[296]", "296", 5 * 12},
      {"[]", "none", 0},
  };
  for (const Case& c : cases) {
    Rig run(Profile(
        0x09,
        std::string(R"({"blocks":500,"c2_layouts":)") + c.layouts +
            R"(,"ranges":[{"from":200,"to":204,"c2":12}],"tracks":[{"start":0,"size":500}]})"));
    const Scan s = run.Go();
    EXPECT_EQ(s.c2Layout, c.used) << c.layouts;
    EXPECT_EQ(s.c2Bits, c.bits) << c.layouts;
    if (c.bits != 0) {
      EXPECT_EQ(s.c2, (std::vector<C2Range>{{200, 204, c.bits}}));
      EXPECT_EQ(s.verdict, Verdict::kDegrading);
      EXPECT_TRUE(s.tryAnotherDrive);
    } else {
      EXPECT_EQ(s.verdict, Verdict::kGood) << "no pointers, no C2 count";
    }
  }
}

TEST(ScanRun, SlowZonesAreBelowTheNominalCurveButNeverTheFirstReadAfterASeek) {
  // A DVD at 8x CLV: blocks 1600 to 2047 take 60 ms more a command; a seek costs 200 ms.
  Rig run(Profile(0x11, R"({"family":"dvd","blocks":4000,"seek_ms":200,"speed":{"start_x":8},
      "ranges":[{"from":1600,"to":2047,"delay_ms":60},{"from":3000,"to":3000,"sense":"3/11/05"}]})"));
  const Scan s = run.Go();
  // The read of 2944-3007 fails and is isolated; the read after it (3008) starts after a pause
  // and holds a seek, the very first read too: neither is slow.
  EXPECT_EQ(s.slow.size(), 1u);
  ASSERT_FALSE(s.slow.empty());
  EXPECT_EQ(s.slow[0].first, 1600u);
  EXPECT_EQ(s.slow[0].last, 2047u);
  EXPECT_NEAR(s.slow[0].refX, 8.0, 0.01);
  EXPECT_EQ(s.verdict, Verdict::kDataLost);
  // Without the unreadable block: degrading.
  Rig slowOnly(Profile(0x11, R"({"family":"dvd","blocks":4000,"speed":{"start_x":8},
      "ranges":[{"from":1600,"to":2047,"delay_ms":60}]})"));
  const Scan d = slowOnly.Go();
  EXPECT_EQ(d.verdict, Verdict::kDegrading);
  EXPECT_EQ(d.blocksUnreadable, 0u);
  EXPECT_EQ(std::string(VerdictText(d.verdict)), "degrading, copy it now");
}

TEST(ScanRun, ASlowZoneIsTwoOrMoreContiguousSlowCommandsOverAtLeast128KiB) {
  // A lone slow command, or a few short ones, is a hiccup between commands, not a zone of the
  // disc: on a DVD at 8x CLV, ranges that take 60 ms more a command, read 64 blocks a command or
  // (behind a 32 KiB adapter) 16.
  struct Case {
    std::uint32_t from, to;
    bool small;  // 16-block reads
    bool zone;
  };
  for (const Case c : {Case{1600, 1663, false, false}, Case{1600, 1727, false, true},
                       Case{1600, 1647, true, false}, Case{1600, 1663, true, true},
                       Case{1600, 1679, true, true}}) {
    Rig run(Profile(0x11, R"({"family":"dvd","blocks":4000,"speed":{"start_x":8},"ranges":[{"from":)" +
                              std::to_string(c.from) + R"(,"to":)" + std::to_string(c.to) +
                              R"(,"delay_ms":60}]})",
                    "", c.small ? R"("max_transfer":32768,)" : ""));
    const Scan s = run.Go();
    if (c.zone) {
      ASSERT_EQ(s.slow.size(), 1u) << c.to;
      EXPECT_EQ(s.slow[0].first, c.from);
      EXPECT_EQ(s.slow[0].last, c.to);
      EXPECT_EQ(s.verdict, Verdict::kDegrading);
    } else {
      EXPECT_TRUE(s.slow.empty()) << c.to;
      EXPECT_EQ(s.verdict, Verdict::kGood) << c.to;
    }
  }
  // Two single slow READ CDs of 55 blocks apart stay hiccups, the last of a scan too.
  Rig cd(Profile(0x08, R"({"blocks":2700,"speed":{"start_x":24},
      "ranges":[{"from":275,"to":329,"delay_ms":200},{"from":2695,"to":2699,"delay_ms":200}]})"));
  const Scan s = cd.Go();
  EXPECT_TRUE(s.slow.empty());
  EXPECT_EQ(s.verdict, Verdict::kGood);
}

TEST(ScanRun, WithoutANominalCurveSlowIsAgainstTheFastestReadSoFar) {
  Rig run(Profile(0x41, R"({"family":"bd","blocks":6400,"speed":{"start_x":4},
      "ranges":[{"from":3200,"to":3327,"delay_ms":100}]})",
                  R"(,"AC":{"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 20 00"})"));
  // The device's own GET PERFORMANCE refuses: no nominal curve.
  const Scan s = run.Go();
  EXPECT_EQ(s.commandBlocks, 64u);
  EXPECT_TRUE(s.nominal.empty());
  ASSERT_EQ(s.slow.size(), 1u);
  EXPECT_EQ(s.slow[0].first, 3200u);
  EXPECT_EQ(s.slow[0].last, 3327u);
}

TEST(ScanRun, ASpeedIsSetOnlyWithWriteAccessAndSaysSoOtherwise) {
  const std::string profile = Profile(0x08, R"({"blocks":270,"speed":{"start_x":24}})");
  {
    Rig run(profile);
    run.backend.access = aspi::WriteAccess::kRefused;
    ScanRequest r;
    r.speedX = 8;
    const Scan s = run.Go(r);
    EXPECT_EQ(s.speedNote,
              "the drive reads at its default speed: setting one (SET CD SPEED) needs write "
              "access to the device, which opens for reading only here");
    EXPECT_NEAR(s.measured.front().x, 24, 1e-3);  // 55 blocks at 24x, to the clock's microsecond
  }
  {
    Rig run(profile);
    run.backend.access = aspi::WriteAccess::kGranted;
    ScanRequest r;
    r.speedX = 8;
    const Scan s = run.Go(r);
    EXPECT_EQ(s.speedNote, "speed set to 8x (SET CD SPEED)");
    EXPECT_NEAR(s.measured.front().x, 8, 0.01);
  }
  {
    Rig run(Profile(0x11, R"({"family":"dvd","blocks":320,"speed":{"start_x":16}})"));
    ScanRequest r;
    r.speedX = 4;
    const Scan s = run.Go(r);
    EXPECT_EQ(s.speedNote, "speed set to 4x (SET STREAMING)");
    EXPECT_NEAR(s.measured.front().x, 4, 0.01);
  }
}

TEST(ScanRun, CancelStopsAfterTheCurrentCommandAndReleasesTheDrive) {
  Rig run(Profile(0x11, R"({"family":"dvd","blocks":16000})"));
  std::atomic<bool> cancel{false};
  run.backend.cancel = &cancel;
  run.backend.cancelAtRead = 5;  // the flag goes up while the fifth read runs
  ScanRequest r;
  r.cancel = &cancel;
  const Scan s = run.Go(r);
  const auto& e = run.backend.events;
  ASSERT_GE(e.size(), 2u);
  EXPECT_EQ(e.front(), "claim");
  EXPECT_EQ(e[e.size() - 2], "read 256");  // the fifth read, 64 blocks from 256
  EXPECT_EQ(e.back(), "release");
  EXPECT_FALSE(s.complete);
  EXPECT_EQ(s.stopped, "cancelled");
  EXPECT_EQ(s.blocksRead, 5u * 64);
  EXPECT_EQ(s.verdict, Verdict::kIncomplete);
}

TEST(ScanRun, ADriveUnpluggedMidScanKeepsWhatWasMeasured) {
  Rig run(Profile(
      0x11, R"({"family":"dvd","blocks":16000,"ranges":[{"from":40,"to":40,"sense":"3/11/05"}]})"));
  run.backend.goneAfterRead = 40;  // among them the 16 single reads of unit 32
  const Scan s = run.Go();
  EXPECT_FALSE(s.complete);
  EXPECT_EQ(s.stopped, "drive gone");
  // Reads 1 to 21: 0-63 failing, its four units again, the single reads of unit 32; then 19
  // more of 64 blocks.
  EXPECT_EQ(s.blocksRead, (64u - 1) + (40 - 21) * 64);
  EXPECT_FALSE(s.measured.empty());
  EXPECT_EQ(s.unreadable.size(), 1u);
  EXPECT_EQ(s.verdict, Verdict::kDataLost);  // what was found stands
  EXPECT_NE(std::find(s.reasons.begin(), s.reasons.end(),
                      "the scan stopped early (drive gone): more may be wrong"),
            s.reasons.end());
  EXPECT_EQ(run.backend.events.back(), "release");
}

TEST(ScanRun, AScanOfARangeReadsOnlyThatRange) {
  Rig run(Profile(0x11, R"({"family":"dvd","blocks":1000})"));
  ScanRequest r;
  r.first = 100;
  r.last = 199;
  const Scan s = run.Go(r);
  EXPECT_EQ(s.firstBlock, 100u);
  EXPECT_EQ(s.lastBlock, 199u);
  EXPECT_EQ(s.blocksRead, 100u);
  // Aligned to reads of four ECC blocks: 100-127, 128-191, then 192-199.
  const auto reads = run.Reads();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(be::Read32(reads[0], 6), 28u);
  EXPECT_EQ(be::Read32(reads[1], 2), 128u);
  EXPECT_EQ(be::Read32(reads[2], 2), 192u);
  EXPECT_EQ(be::Read32(reads[2], 6), 8u);
}

TEST(ScanRun, TheMeasuredCurveStaysBoundedOnALongDisc) {
  Rig run(Profile(0x41, R"({"family":"bd","blocks":1000000,"speed":{"start_x":6}})"));
  run.backend.inner().KeepLog(false);
  const Scan s = run.Go();
  EXPECT_LE(s.measured.size(), kMaxCurveSamples);
  EXPECT_GE(s.measured.size(), kMaxCurveSamples - 2);
  EXPECT_EQ(s.blocksRead, 1000000u);
}

TEST(ScanRun, TheTrackTableTakesSizesFromTheTocWhereTrackInformationIsRefused) {
  // READ TRACK INFORMATION refused: each track ends where the next starts, the last at the
  // lead-out; the sessions are then unknown (all 1), so no gap is skipped.
  Rig run(Profile(
      0x09, R"({"blocks":3000,"tracks":[{"start":0,"size":1000},{"start":1000,"size":2000}]})",
      R"(,"52":{"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 24 00"})"));
  const Scan s = run.Go();
  ASSERT_TRUE(s.tracks);
  EXPECT_EQ(s.tracks->tracks, (std::vector<Track>{{1, 1, 0, 1000}, {2, 1, 1000, 2000}}));
  EXPECT_EQ(s.blocksRead, 3000u);
}

TEST(ScanRender, StoppedScansSayWhyAndNothingMore) {
  Scan inUse;
  inUse.inUse = true;
  inUse.stopped = "Drive in use by another program";
  EXPECT_EQ(ScanText(inUse),
            (std::vector<std::string>{"Drive: 0:0", "Stopped: Drive in use by another program"}));
  // No disc: READ CAPACITY fails before anything is read.
  Rig run(R"({"adapters":[{"targets":{"0":{"commands":{"25":{"status":4,
      "sense":"70 00 02 00 00 00 00 0A 00 00 00 00 3A 00"}}}}}]})");
  const Scan none = run.Go();
  EXPECT_EQ(none.verdict, Verdict::kIncomplete);
  EXPECT_EQ(ScanText(none),
            (std::vector<std::string>{"Drive: 0:0", "Medium: CD",
                                      "Stopped: READ CAPACITY failed: no disc to read",
                                      "Verdict: incomplete"}));
  const auto doc = ScanJson(none);
  EXPECT_EQ(doc["verdict"]["text"], "incomplete");
  EXPECT_EQ(doc["stopped"], "READ CAPACITY failed: no disc to read");
  EXPECT_TRUE(doc["tracks"].is_null());
  EXPECT_EQ(ScanCsv(none), "block,measured_x,nominal_x\n");
}

TEST(Sense, WordsForTheCodesOfAReadAndAPlainLineForOthers) {
  EXPECT_EQ(SenseWords(3, 0x11, 0x05), "L-EC uncorrectable error");
  EXPECT_EQ(SenseWords(5, 0x21, 0x00), "logical block address out of range");
  EXPECT_EQ(SenseWords(2, 0x3A, 0x02), "medium not present");
  EXPECT_EQ(SenseWords(3, 0x99, 0x01), "sense key 3, ASC 99h, ASCQ 01h");
  EXPECT_EQ(SenseCode(3, 0x11, 0x05), "3/11/05");
}

}  // namespace
}  // namespace scan
