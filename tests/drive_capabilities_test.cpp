// The capabilities report on the emulated bus: every sample drive's text, JSON and commands, and
// the bad answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TestBus.h"
#include "aspi/Profile.h"
#include "base/SysUtils.h"
#include "base/Text.h"
#include "drive/Capabilities.h"
#include "drive/CapabilitiesJson.h"
#include "drive/CapabilitiesText.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text report, then the commands sent: CDB and final status.
std::string Transcript(const Capabilities& caps) {
  std::string out;
  for (const std::string& line : CapabilitiesText(caps)) out += line + "\n";
  out += "\nCommands:\n";
  for (const aspi::RequestRecord& r : caps.requests) {
    out += "  " + base::HexText(r.cdb) + "  status " + std::to_string(r.status);
    if (r.senseKey() != 0) out += ", sense key " + std::to_string(r.senseKey());
    out += "\n";
  }
  return out;
}

// Compares `actual` with the expected file, or writes it with ORVANTA_UPDATE_EXPECTED=1.
void ExpectFile(const std::string& name, const std::string& actual) {
  const std::string path = std::string(ORV_TEST_DATA_DIR) + "/capabilities/" + name;
  const char* update = std::getenv("ORVANTA_UPDATE_EXPECTED");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  EXPECT_EQ(ReadFile(path), actual) << path;
}

// Operation codes that change a drive or its medium: MODE SELECT (6 and 10), the writes, SET CD
// SPEED, SEND OPC INFORMATION, SET STREAMING, the formats, blanks, closes and reserves, SEND KEY,
// the cue sheet, START STOP UNIT (eject) and PREVENT ALLOW MEDIUM REMOVAL.
constexpr std::uint8_t kChanging[] = {0x04, 0x0A, 0x15, 0x1B, 0x1E, 0x2A, 0x2E, 0x35, 0x3B, 0x53,
                                      0x54, 0x55, 0x5B, 0x5D, 0xA1, 0xA3, 0xAA, 0xB6, 0xBB, 0x8A};

struct SampleCase {
  const char* profile;
  std::size_t commands;  // the count the README states
};

class SampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleTest, TextJsonAndCommandsAreTheExpectedOnes) {
  const SampleCase& c = GetParam();
  testbus::ScopedBus bus(ReadFile(std::string(ORV_PROFILES_DIR) + "/" + c.profile + ".json"));
  const Capabilities caps = ReadCapabilities(0, 0);
  ExpectFile(std::string(c.profile) + ".txt", Transcript(caps));
  ExpectFile(std::string(c.profile) + ".json", CapabilitiesJson(caps).dump(2) + "\n");
  EXPECT_EQ(caps.requests.size(), c.commands);
  const auto opcodes = bus.Opcodes();
  EXPECT_EQ(opcodes.size(), c.commands);
  for (std::uint8_t op : opcodes)
    EXPECT_EQ(std::count(std::begin(kChanging), std::end(kChanging), op), 0)
        << "sent opcode " << int(op);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, SampleTest,
    ::testing::Values(
        // No disc: INQUIRY, GET CONFIGURATION x2, VPD 80h, MODE SENSE(10) x2, REPORT KEY.
        SampleCase{"caps-hp-dvd-ram-gh80n", 7},
        // Medium loaded, serial in 0108h: INQUIRY, GET CONFIGURATION x2, MODE SENSE(10) x2,
        // GET PERFORMANCE x3, REPORT KEY.
        SampleCase{"caps-unnamed-dvd-burner", 9}, SampleCase{"caps-matshita-bd-cmb-uj-120", 8},
        // GET CONFIGURATION refused: INQUIRY, GET CONFIGURATION, VPD 80h, MODE SENSE(10),
        // MODE SENSE(6).
        SampleCase{"caps-plextor-px-40tsi", 5}),
    [](const auto& info) {
      std::string name = info.param.profile;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A drive another program holds gets nothing.
class BusyBackend : public aspi::EmulatedBackend {
 public:
  using aspi::EmulatedBackend::EmulatedBackend;
  aspi::ClaimOutcome ClaimDevice(std::uint8_t, std::uint8_t) override {
    return aspi::ClaimOutcome::kInUse;
  }
};

TEST(CapabilitiesRoutine, ABusyDriveGetsNothingAndTheBusyLine) {
  BusyBackend backend(
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/caps-hp-dvd-ram-gh80n.json"));
  testbus::ScopedBus bus(backend);
  const Capabilities caps = ReadCapabilities(0, 0);
  EXPECT_TRUE(caps.inUse);
  EXPECT_TRUE(bus.ExecuteBlocks().empty());
  EXPECT_EQ(CapabilitiesText(caps),
            (std::vector<std::string>{"Drive 0:0", "Drive in use by another program"}));
}

TEST(CapabilitiesRoutine, NumbersAbove255ThrowBeforeAnythingIsSent) {
  testbus::ScopedBus bus(ReadFile(std::string(ORV_PROFILES_DIR) + "/caps-hp-dvd-ram-gh80n.json"));
  EXPECT_THROW(ReadCapabilities(256, 0), base::ERangeError);
  EXPECT_THROW(ReadCapabilities(0, 256), base::ERangeError);
  EXPECT_TRUE(bus.Blocks().empty());
}

}  // namespace

namespace {

// One drive on adapter 0, target 0, answering `commands` (a JSON object's members).
std::string OneDrive(const std::string& commands) {
  return R"({"adapters": [{"identifier": "ATAPI", "targets": {"0": {"commands": {"12": {"data": ")" +
         testbus::InquiryHex(5, "TEST", "DRIVE", "1.00") + R"("}, )" + commands + "}}}}]}";
}

const std::string kRefused =
    R"({"status": 4, "sense": "70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 00 00 00"})";

// A page 2Ah of 32 bytes (no descriptors): C2 pointers yes, test write yes, loader tray.
const std::string kPage =
    R"("5A": {"data": "00 26 00 00 00 00 00 00  2A 1E 3F 37 F1 73 29 23  40 EC 01 00 08 00 40 EC  00 00 2B 48 2B 48 00 01  00 00 00 00 2B 48 00 00"})";

std::vector<std::string> Lines(const Capabilities& caps) {
  return CapabilitiesText(caps);
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CapabilitiesRoutine, ALoadedMediumGetsItsSpeedsAndDisagreementsAreMarked) {
  // DVD+R loaded; 001Eh says no C2 pointers where page 2Ah says yes; 0003h says caddy.
  testbus::ScopedBus bus(OneDrive(
      R"("46": {"data": "00 00 00 22 00 00 00 1B  00 00 03 04 00 1B 01 00  00 03 00 04 08 00 00 00  00 1E 04 04 01 00 00 00  01 08 00 02 41 42"}, )" +
      kPage +
      R"(, "AC 00": {"data": "00 00 00 14 00 00 00 00  00 00 00 00 00 00 11 E8  00 23 18 3F 00 00 2B 54"},
          "AC 04": {"data": "00 00 00 14 02 00 00 00  00 00 00 00 00 00 11 E8  00 23 18 3F 00 00 2B 54"},
          "AC 00 00 00 00 00 00 00 00 10 03": {"data": "00 00 00 14 00 00 00 00  10 00 00 00 00 23 05 3F  00 00 11 E8 00 00 2B 48"},
          "A4": )" +
      kRefused));
  const Capabilities caps = ReadCapabilities(0, 0);
  const auto lines = Lines(caps);
  EXPECT_TRUE(HasLine(lines, "  Serial number: 'AB' (feature 0108h)"));
  EXPECT_TRUE(HasLine(lines, "  Loader: 'caddy or slot' (feature 0003h)"));
  EXPECT_TRUE(
      HasLine(lines, "! C2 error pointers: page 2Ah yes, feature 001Eh no (they disagree)"));
  EXPECT_TRUE(
      HasLine(lines, "! loader: page 2Ah tray, feature 0003h caddy or slot (they disagree)"));
  EXPECT_TRUE(HasLine(lines, "  eject: page 2Ah yes, feature 0003h yes"));
  EXPECT_TRUE(HasLine(lines, "  Read  LBA 0-2299967: 4584 to 11092 kB/s"));
  EXPECT_TRUE(HasLine(lines, "  Write LBA 0-2299967: 4584 to 11092 kB/s"));
  EXPECT_TRUE(HasLine(lines,
                      "  Write speed: 11080 kB/s (CD  62x, DVD  8x, BD  2x), read 4584 "
                      "kB/s, to LBA 2295103, WRC 2"));
  EXPECT_TRUE(HasLine(lines, "  No region state: REPORT KEY refused with sense 5/24/00."));
  EXPECT_EQ(bus.Opcodes(),
            (std::vector<std::uint8_t>{0x12, 0x46, 0x46, 0x5A, 0x5A, 0xAC, 0xAC, 0xAC, 0xA4}));
  const auto json = CapabilitiesJson(caps);
  EXPECT_EQ(json["both_sources"][10]["ability"], "C2 error pointers");
  EXPECT_EQ(json["both_sources"][10]["disagree"], true);
}

TEST(CapabilitiesRoutine, ALyingFeatureListKeepsWhatArrived) {
  // The header announces 0x40 bytes after it; 16 came. The second descriptor overruns.
  testbus::ScopedBus bus(OneDrive(
      R"("46": {"data": "00 00 00 40 00 00 00 00  00 00 03 04 00 09 00 00  00 1E 08 08 03 00 00 00"}, "12 01 80": )" +
      kRefused + ", " + kPage));
  const Capabilities caps = ReadCapabilities(0, 0);
  const auto lines = Lines(caps);
  EXPECT_TRUE(HasLine(lines,
                      "  GET CONFIGURATION: The length header announces 68 bytes; 24 "
                      "arrived."));
  EXPECT_TRUE(HasLine(lines,
                      "  GET CONFIGURATION: Feature 001Eh announces 8 bytes after its "
                      "header; 4 are within the list."));
  EXPECT_TRUE(HasLine(lines, "      (cut off: the list ends inside this feature)"));
  EXPECT_TRUE(HasLine(lines, "  0009h CD-R"));
  // Not whole: a feature it does not list says nothing, never "no".
  EXPECT_TRUE(HasLine(lines, "  write DVD-R: page 2Ah yes, feature 002Fh not given"));
}

TEST(CapabilitiesRoutine, ModeSenseTenRefusedForAnotherReasonIsNotAskedAgain) {
  testbus::ScopedBus bus(
      OneDrive(R"("46": )" + kRefused + R"(, "12 01 80": )" + kRefused + R"(, "5A": )" + kRefused));
  const Capabilities caps = ReadCapabilities(0, 0);
  EXPECT_FALSE(caps.page);
  EXPECT_TRUE(HasLine(Lines(caps), "  No page 2Ah: MODE SENSE(10) refused with sense 5/24/00."));
  EXPECT_EQ(bus.Opcodes(), (std::vector<std::uint8_t>{0x12, 0x46, 0x12, 0x5A}));
}

}  // namespace

namespace {

TEST(CapabilitiesRoutine, ASerialFeatureWithoutBytesGivesNoSerialAndAsksNoVpd) {
  testbus::ScopedBus bus(
      OneDrive(R"("46": {"data": "00 00 00 08 00 00 00 00  01 08 03 00"}, )" + kPage));
  const Capabilities caps = ReadCapabilities(0, 0);
  EXPECT_FALSE(caps.serial);
  EXPECT_TRUE(HasLine(Lines(caps), "  No serial number: feature 0108h is listed without one."));
  // No VPD page 80h; REPORT KEY for the DVD reader the page says it is.
  EXPECT_EQ(bus.Opcodes(), (std::vector<std::uint8_t>{0x12, 0x46, 0x46, 0x5A, 0x5A, 0xA4}));
}

}  // namespace

namespace {

// A refusal is told by its sense data, in either format, and only where a response code says the
// area holds sense data: an adapter's failure (virtio-scsi fails a REPORT KEY of qemu's SCSI
// drive with DID_ERROR) leaves a zeroed area, which is no sense 0/00/00.
TEST(CapabilitiesRoutine, ARefusalIsToldByItsSenseDataOrByTheStatusWithout) {
  struct Case {
    const char* answer;
    const char* line;
  };
  const Case cases[] = {
      {R"({"status": 4, "sense": "70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 00 00 00"})",
       "  No region state: REPORT KEY refused with sense 5/24/00."},
      {R"({"status": 4, "sense": "72 05 20 00 00 00 00 00"})",
       "  No region state: REPORT KEY refused with sense 5/20/00."},
      {R"({"status": 4, "sense": "F0 00 02 00 00 00 00 0A 00 00 00 00 3A 00 00 00 00 00"})",
       "  No region state: REPORT KEY refused with sense 2/3A/00."},
      {R"({"status": 4, "host_status": 20, "sense": "00 00 00 00 00 00 00 00 00 00 00 00 00 00"})",
       "  No region state: REPORT KEY failed (status 04h, host adapter status 14h)."},
      {R"({"status": 4})", "  No region state: REPORT KEY failed (status 04h)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    testbus::ScopedBus bus(OneDrive(kPage + R"(, "A4": )" + c.answer));
    EXPECT_TRUE(HasLine(Lines(ReadCapabilities(0, 0)), c.line));
  }
}

}  // namespace
