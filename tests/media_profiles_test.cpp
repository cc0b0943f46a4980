// The sample profiles: an inspection of each profile's drive by the media layer alone writes the
// report and leaves the window in the state that the program's expected output for that profile
// (tests/data/media/<name>.txt, the one copy of each expected report) shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TestBus.h"
#include "ViewWriteLog.h"
#include "base/Text.h"
#include "media/Inspection.h"
#include "media/Routines.h"
#include "media/ViewWrite.h"
#include "scsi/BusScan.h"

namespace {

std::string Path(const std::string& name) {
  return std::string(ORV_PROFILES_DIR) + "/" + name;
}

// The [report] lines and the [window] lines of an expected report-mode output.
struct ExpectedOutput {
  std::vector<std::string> report;
  std::vector<std::string> window;
};

ExpectedOutput ReadExpected(const std::string& name) {
  std::ifstream in(std::string(ORV_TEST_DATA_DIR) + "/media/" + name);
  EXPECT_TRUE(in) << name;
  ExpectedOutput out;
  std::vector<std::string>* section = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line == "[report]") {
      section = &out.report;
    } else if (line == "[window]") {
      section = &out.window;
    } else if (line.starts_with("[") && line.ends_with("]") &&
               line.find(' ') == std::string::npos) {
      section = nullptr;
    } else if (section != nullptr) {
      section->push_back(line);
    }
  }
  return out;
}

// The window's state after `writes`, from the state a press of INFO leaves before the
// inspection, in the report mode's words.
std::vector<std::string> WindowAfter(const ViewWrites& writes, bool opcTicked) {
  std::string label = "Reporting Maximum Possible Write Speed - ";
  bool labelEnabled = false;
  std::string caption = " Space Used ";
  std::int32_t maximum = 100, progress = 0;
  bool ticked = opcTicked;
  for (const ViewWrite& w : writes) {
    switch (w.kind) {
      case ViewWrite::Kind::AddReportLine:
        break;
      case ViewWrite::Kind::SetGauge:
        maximum = w.maximum;
        progress = std::clamp(w.progress, 0, maximum);
        break;
      case ViewWrite::Kind::SetLabel1Enabled:
        labelEnabled = w.flag;
        break;
      case ViewWrite::Kind::SetLabel1Caption:
        label = w.text;
        break;
      case ViewWrite::Kind::SetCheckBox1Checked:
        ticked = w.flag;
        break;
      case ViewWrite::Kind::SetGroupBox1Caption:
        caption = w.text;
        break;
    }
  }
  const std::int64_t percent = maximum == 0 ? 0 : std::int64_t{progress} * 100 / maximum;
  return {"Label1: " + base::Latin1ToUtf8(label) + (labelEnabled ? " (enabled)" : " (disabled)"),
          "GroupBox1: " + base::Latin1ToUtf8(caption),
          "Gauge1: " + std::to_string(percent) + "% (max " + std::to_string(maximum) +
              ", progress " + std::to_string(progress) + ")",
          std::string("CheckBox1: ") + (ticked ? "ticked" : "unticked")};
}

struct ProfileCase {
  const char* file;
  std::uint32_t ha, target;
  bool opcTicked;
  bool result;           // RunInspection's: the run reached ReadAtip
  const char* expected;  // the program's expected output for this drive
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
  *os << c.file << " " << c.ha << ":" << c.target << (c.opcTicked ? " ticked" : "");
}

class MediaProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(MediaProfiles, InspectionWritesTheExpectedReport) {
  const ProfileCase& c = GetParam();
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(Path(c.file))));
  LastBlockAddress = 0;
  ViewWriteLog view;
  InspectionOptions options;
  options.opc = c.opcTicked;
  EXPECT_EQ(RunInspection(view, c.ha, c.target, options).reachedAtip(), c.result);
  std::vector<std::string> lines;
  for (const std::string& line : view.ReportLines()) lines.push_back(base::Latin1ToUtf8(line));
  const ExpectedOutput expected = ReadExpected(c.expected);
  EXPECT_EQ(lines, expected.report);
  EXPECT_EQ(WindowAfter(view.writes(), c.opcTicked), expected.window);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaProfiles,
    testing::Values(
        ProfileCase{"worked-examples.json", 0, 0, false, true, "worked-examples.txt"},
        ProfileCase{"worked-examples.json", 0, 0, true, true, "worked-examples-opc.txt"},
        ProfileCase{"cdrw-high-speed.json", 0, 0, false, true, "cdrw-high-speed.txt"},
        ProfileCase{"cdrw-high-speed.json", 0, 0, true, true, "cdrw-high-speed-opc.txt"},
        ProfileCase{"cdr-blank.json", 0, 0, false, true, "cdr-blank.txt"},
        ProfileCase{"cdr-blank.json", 0, 0, true, true, "cdr-blank-opc.txt"},
        ProfileCase{"cdr-closed.json", 0, 0, false, true, "cdr-closed.txt"},
        ProfileCase{"cdr-closed.json", 0, 0, true, true, "cdr-closed-opc.txt"},
        ProfileCase{"pressed-cdrom.json", 0, 0, false, true, "pressed-cdrom.txt"},
        ProfileCase{"pressed-cdrom.json", 0, 0, true, true, "pressed-cdrom-opc.txt"},
        ProfileCase{"no-disc.json", 0, 0, false, false, "no-disc.txt"},
        ProfileCase{"no-disc.json", 0, 0, true, false, "no-disc-opc.txt"},
        ProfileCase{"disc-changed.json", 0, 0, false, false, "disc-changed.txt"},
        ProfileCase{"disc-changed.json", 0, 0, true, false, "disc-changed-opc.txt"},
        ProfileCase{"multi-adapter.json", 0, 0, false, true, "multi-adapter.txt"},
        ProfileCase{"multi-adapter.json", 0, 0, true, true, "multi-adapter-opc.txt"},
        ProfileCase{"multi-adapter.json", 1, 4, false, true, "multi-adapter-drive1.txt"},
        // The reader knows no SEND OPC INFORMATION.
        ProfileCase{"multi-adapter.json", 1, 4, true, false, "multi-adapter-drive1-opc.txt"},
        // DVD and BD: the refused ATIP request, then the medium's identification.
        ProfileCase{"dvd+r.json", 0, 0, false, true, "dvd+r.txt"},
        ProfileCase{"dvd+r.json", 0, 0, true, true, "dvd+r-opc.txt"},
        ProfileCase{"dvd-rw.json", 0, 0, false, true, "dvd-rw.txt"},
        ProfileCase{"bd-r.json", 0, 0, false, true, "bd-r.txt"},
        ProfileCase{"dvd-rom.json", 0, 0, false, true, "dvd-rom.txt"},
        // The reader knows no SET CD SPEED.
        ProfileCase{"dvd-rom.json", 0, 0, true, false, "dvd-rom-opc.txt"},
        // Every medium in its own blocks and speeds.
        ProfileCase{"dvd+r-partial.json", 0, 0, false, true, "dvd+r-partial.txt"},
        ProfileCase{"dvd+r-partial.json", 0, 0, true, true, "dvd+r-partial-opc.txt"},
        ProfileCase{"dvd-r-dl.json", 0, 0, false, true, "dvd-r-dl.txt"},
        ProfileCase{"dvd+rw-formatted.json", 0, 0, false, true, "dvd+rw-formatted.txt"},
        ProfileCase{"dvd-ram.json", 0, 0, false, true, "dvd-ram.txt"},
        ProfileCase{"bd-r-partial.json", 0, 0, false, true, "bd-r-partial.txt"},
        ProfileCase{"bd-re.json", 0, 0, false, true, "bd-re.txt"},
        ProfileCase{"bd-r-dl.json", 0, 0, false, true, "bd-r-dl.txt"},
        ProfileCase{"hd-dvd-r.json", 0, 0, false, true, "hd-dvd-r.txt"},
        ProfileCase{"unknown-profile.json", 0, 0, false, true, "unknown-profile.txt"},
        ProfileCase{"report-aopen-dvd-rw.json", 0, 0, false, true, "report-aopen-dvd-rw.txt"},
        ProfileCase{"report-benq-dvd+rw.json", 0, 0, false, true, "report-benq-dvd+rw.txt"},
        ProfileCase{"report-lg-dvd+rw-blank.json", 0, 0, false, true,
                    "report-lg-dvd+rw-blank.txt"}));

TEST(MediaProfilesScan, MultiAdapterListsBothCdRomDrives) {
  {
    testbus::ScopedBus bus(
        std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(Path("multi-adapter.json"))));
    testbus::LineLog log;
    ScanBus(log);
  }
  ASSERT_EQ(DeviceList.size(), 2u);
  EXPECT_EQ(DeviceList[0]->HaId, 0);
  EXPECT_EQ(DeviceList[0]->TargetId, 0);
  EXPECT_EQ(DeviceList[0]->DeviceName, "LITE-ON  LTR-52246S       6S0F");
  EXPECT_EQ(DeviceList[1]->HaId, 1);
  EXPECT_EQ(DeviceList[1]->TargetId, 4);
  EXPECT_EQ(DeviceList[1]->DeviceName, "PLEXTOR  CD-ROM PX-40TS   1.01");
}

// The command budget, by the inspection's request records over every sample profile: a CD drive
// is sent exactly the commands it always was; a DVD, BD or HD DVD drive at most 3 beyond the CD
// sequence; the machine-readable report's run (write speeds asked) at most 1 more than the text
// report's.
std::vector<std::uint8_t> Opcodes(const std::string& file, std::uint32_t ha, std::uint32_t target,
                                  bool writeSpeeds) {
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(Path(file))));
  LastBlockAddress = 0;
  ViewWriteLog view;
  InspectionOptions options;
  options.writeSpeeds = writeSpeeds;
  const Inspection run = RunInspection(view, ha, target, options);
  std::vector<std::uint8_t> sent;
  for (const RequestRecord& r : run.requests) sent.push_back(r.opcode());
  return sent;
}

TEST(MediaCommandBudget, HoldsForEverySampleProfile) {
  using V = std::vector<std::uint8_t>;
  const V cd = {0x25, 0x51, 0x43};  // READ CAPACITY, READ DISC INFORMATION, the ATIP
  struct CdDrive {
    const char* file;
    std::uint32_t ha, target;
    V sent;  // the CD sequence as it always was
  };
  const std::vector<CdDrive> cdDrives = {
      {"cdr-blank.json", 0, 0, cd},
      {"cdr-closed.json", 0, 0, cd},
      {"cdrw-high-speed.json", 0, 0, cd},
      {"worked-examples.json", 0, 0, cd},
      {"pressed-cdrom.json", 0, 0, {0x25, 0x51, 0x43, 0x46}},  // ATIP refused: the profile
      {"multi-adapter.json", 0, 0, cd},
      {"multi-adapter.json", 1, 4, {0x25, 0x51, 0x43, 0x46}},
      {"no-disc.json", 0, 0, {0x25}},
      {"disc-changed.json", 0, 0, {0x25}},
      // The capabilities samples answer no disc command (their sources show none): INFO ends
      // at the refused READ CAPACITY.
      {"caps-hp-dvd-ram-gh80n.json", 0, 0, {0x25}},
      {"caps-unnamed-dvd-burner.json", 0, 0, {0x25}},
      {"caps-matshita-bd-cmb-uj-120.json", 0, 0, {0x25}},
      {"caps-plextor-px-40tsi.json", 0, 0, {0x25}},
      // The layout samples on CD: INFO's commands as for every CD.
      {"layout-cdr-3session-tao-open.json", 0, 0, cd},
      {"layout-cdr-sao-cdtext.json", 0, 0, cd},
      {"layout-cd-extra.json", 0, 0, {0x25, 0x51, 0x43, 0x46}},
  };
  std::vector<std::string> seen;
  for (const CdDrive& d : cdDrives) {
    SCOPED_TRACE(d.file);
    seen.push_back(d.file);
    EXPECT_EQ(Opcodes(d.file, d.ha, d.target, false), d.sent);
  }
  int blockDrives = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_PROFILES_DIR)) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".json" ||
        std::find(seen.begin(), seen.end(), file) != seen.end())
      continue;
    SCOPED_TRACE(file);
    ++blockDrives;
    const V text = Opcodes(file, 0, 0, false);
    // The CD sequence in its order, GET CONFIGURATION moved before the ATIP where bytes 20-23
    // would refuse the CD gauge, at most 3 more.
    V rest = text;
    for (const std::uint8_t opcode : cd) {
      const auto at = std::find(rest.begin(), rest.end(), opcode);
      ASSERT_NE(at, rest.end()) << int(opcode);
      rest.erase(at);
    }
    EXPECT_LE(rest.size(), 3u);
    EXPECT_EQ(text.size(), cd.size() + rest.size());
    const V json = Opcodes(file, 0, 0, true);
    EXPECT_EQ(V(json.begin(), json.begin() + static_cast<std::ptrdiff_t>(text.size())), text);
    EXPECT_LE(json.size(), text.size() + 1);
    if (json.size() > text.size()) {
      EXPECT_EQ(json.back(), 0xAC);
    }
  }
  EXPECT_GE(blockDrives, 16);
}

// An appendable DVD+R's free space is its open track's (READ TRACK INFORMATION of the last track
// in the last session, within the budget): the 4-session DVD+R of the layout samples, whose open
// track starts 2048 blocks after the last lead-out.
TEST(MediaFreeSpace, IsTheOpenTracksOnAnAppendableDisc) {
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(
      aspi::LoadProfile(Path("layout-dvd+r-4session.json"))));
  LastBlockAddress = 0;
  ViewWriteLog view;
  const Inspection run = RunInspection(view, 0, 0, InspectionOptions{});
  const std::vector<std::string> lines = view.ReportLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Capacity - 4700.4 MB (2295104 blocks)"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Free Space - 118.1 MB (57664 blocks)"),
            lines.end());
  ASSERT_TRUE(run.openTrack);
  EXPECT_EQ(run.openTrack->nextWritableAddress, 2237440u);
  const RequestRecord& last = run.requests.back();
  EXPECT_EQ(last.opcode(), 0x52);
  EXPECT_EQ(last.cdb[5], 4);  // track 4, the last of the last session
}

// Every profile in the directory loads, a user's copy included.
TEST(MediaProfilesScan, EveryProfileLoads) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_PROFILES_DIR)) {
    if (entry.path().extension() != ".json") continue;
    ++count;
    EXPECT_NO_THROW(aspi::LoadProfile(entry.path().string())) << entry.path();
  }
  EXPECT_GE(count, 8);
}

}  // namespace
