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
        ProfileCase{"dvd-rom.json", 0, 0, true, false, "dvd-rom-opc.txt"}));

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
