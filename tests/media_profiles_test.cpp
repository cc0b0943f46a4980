// The sample profiles: each one loads, and an inspection of its drive writes the report that
// profiles/README.md describes, write for write.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestBus.h"
#include "ViewWriteLog.h"
#include "media/Inspection.h"
#include "media/Routines.h"
#include "media/ViewWrite.h"
#include "scsi/BusScan.h"

namespace {

ViewWrite L(const char* text) {
  return ViewWrite::Line(text);
}
ViewWrite G(std::int32_t maximum, std::int32_t progress) {
  return ViewWrite::Gauge(maximum, progress);
}
ViewWrite Speed(const char* factor) {
  return ViewWrite::Label1Caption(std::string("Reporting Maximum Possible Write Speed - ") +
                                  factor);
}
ViewWrite Caption(const char* text) {
  return ViewWrite::GroupBox1Caption(text);
}
const ViewWrite kLabelOn = ViewWrite::Label1Enabled(true);
const ViewWrite kUntick = ViewWrite::CheckBox1Checked(false);

std::string Path(const std::string& name) {
  return std::string(ORV_PROFILES_DIR) + "/" + name;
}

struct ProfileCase {
  const char* file;
  std::uint32_t ha, target;
  bool opcTicked;
  bool result;  // RunInspection's: the run reached ReadAtip
  ViewWrites expected;
};

void PrintTo(const ProfileCase& c, std::ostream* os) {
  *os << c.file << " " << c.ha << ":" << c.target << (c.opcTicked ? " ticked" : "");
}

class MediaProfiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(MediaProfiles, InspectionWritesTheDescribedReport) {
  const ProfileCase& c = GetParam();
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(Path(c.file))));
  LastBlockAddress = 0;
  ViewWriteLog view;
  EXPECT_EQ(RunInspection(view, c.ha, c.target, c.opcTicked), c.result);
  std::string actual;
  for (const ViewWrite& w : view.writes()) actual += "  " + Describe(w) + "\n";
  EXPECT_EQ(view.writes(), c.expected) << "actual:\n" << actual;
}

const ViewWrites kWorkedExamples = {
    L("Disc Information:"),
    L("Rewritable Disk"),
    L("Disk Incomplete (Appendable)"),
    G(359775, 102543),
    L("Number of Sessions - 1"),
    L("Last Session Complete"),
    L("CD-DA or CD-ROM Disc"),
    kLabelOn,
    Speed("24X"),
    kUntick,
    L("Disc Identification Code - 18.52.86.120"),
    L(""),
    L("ATIP Information:"),
    L("Media Type - High Speed(10X) CD-RW"),
    L("Start time of Lead-in - 97m 34s 24f  (Media Manufacturer Mark)"),
    L("Media Manufacturer - Mitsubishi Chemical. Corp."),
    L("Media Type Code - 4 (Long Strategy I3 write pulse)"),
    Caption(" Space Used of 79m 59s 74f"),
    L("Indicative Target Writing Power - 4"),
    L("Power Multiplication Factor - 5"),
    L("Target value of the Modulation/Power function - 5"),
    L("Recommended Erase/Write Power Ratio (Peo/Weo) - 3"),
};

const ViewWrites kCdrwHighSpeed = {
    L("Disc Information:"),
    L("Rewritable Disk"),
    L("Disk Incomplete (Appendable)"),
    G(359775, 44999),
    L("Number of Sessions - 1"),
    L("Last Session Incomplete"),
    L("CD-DA or CD-ROM Disc"),
    kLabelOn,
    Speed("10X"),
    kUntick,
    L(""),
    L("ATIP Information:"),
    L("Media Type - High Speed(10X) CD-RW"),
    L("Start time of Lead-in - 97m 27s 66f  (Media Manufacturer Mark)"),
    L("Media Manufacturer - Ricoh Co. Ltd."),
    L("Media Type Code - 6 (Short Strategy I3 write pulse)"),
    Caption(" Space Used of 79m 59s 74f"),
    L("Indicative Target Writing Power - 5"),
    L("Power Multiplication Factor - 4"),
    L("Target value of the Modulation/Power function - 6"),
    L("Recommended Erase/Write Power Ratio (Peo/Weo) - 4"),
};

const ViewWrites kCdrBlank = {
    L("Disc Information:"),
    L("No Rewritable Disk"),
    L("Disk Empty"),
    G(359775, 0),
    L("Number of Sessions - 1"),
    L("Last Session Empty"),
    L("CD-DA or CD-ROM Disc"),
    kLabelOn,
    Speed("52X"),
    kUntick,
    L(""),
    L("ATIP Information:"),
    L("Media Type - CD-R"),
    L("Start time of Lead-in - 97m 24s 01f  (Media Manufacturer Mark)"),
    L("Media Manufacturer - Tayio Yuden Co. Ltd."),
    L("Media Type Code - 1 (Long Strategy I3 write pulse)"),
    Caption(" Space Used of 79m 59s 71f"),
    L("Indicative Target Writing Power - 5"),
};

const ViewWrites kCdrClosed = {
    L("Disc Information:"),
    L("No Rewritable Disk"),
    L("Disk Complete (Last session is closed)"),
    G(100, 100),
    L("Number of Sessions - 1"),
    L("Last Session Complete"),
    L("CD-DA or CD-ROM Disc"),
    L(""),
    L("ATIP Information:"),
    L("Media Type - CD-R"),
    L("Start time of Lead-in - 97m 26s 66f  (Media Manufacturer Mark)"),
    L("Media Manufacturer - CMC Magnetics Corp."),
    L("Media Type Code - 6 (Short Strategy I3 write pulse)"),
    Caption(" Space Used of 79m 59s 74f"),
    L("Indicative Target Writing Power - 4"),
    L("Highest Usable CLV Recording Speed - 24X"),
    L("Power Multiplication Factor - 3"),
    L("Target value of the Modulation/Power function - 3"),
    L("Recommended Erase/Write Power Ratio (Peo/Weo) - 0"),
};

const ViewWrites kPressed = {
    L("Disc Information:"),
    L("No Rewritable Disk"),
    L("Disk Complete (Last session is closed)"),
    G(100, 100),
    L("Number of Sessions - 1"),
    L("Last Session Complete"),
    L("CD-DA or CD-ROM Disc"),
    L("ATIP request can't perform"),
};

// The DVD and BD samples: the disc information, the refused ATIP request, the identification.
ViewWrites DvdBd(bool rewritable, bool complete, ViewWrite gauge, std::vector<ViewWrite> id) {
  ViewWrites w = {L("Disc Information:"),
                  L(rewritable ? "Rewritable Disk" : "No Rewritable Disk"),
                  L(complete ? "Disk Complete (Last session is closed)" : "Disk Empty"),
                  gauge,
                  L("Number of Sessions - 1"),
                  L(complete ? "Last Session Complete" : "Last Session Empty"),
                  L("CD-DA or CD-ROM Disc"),
                  L("ATIP request can't perform"),
                  L(""),
                  L("Media Information:")};
  w.insert(w.end(), id.begin(), id.end());
  return w;
}

INSTANTIATE_TEST_SUITE_P(
    DvdBd, MediaProfiles,
    testing::Values(
        ProfileCase{"dvd+r.json", 0, 0, false, true,
                    DvdBd(false, false, G(157725, 0),
                          {L("Media Type - DVD+R"), L("Media Manufacturer ID - RICOHJPN"),
                           L("Media Type ID - R03"), L("Product Revision - 2")})},
        ProfileCase{"dvd-rw.json", 0, 0, true, true,
                    DvdBd(true, true, G(100, 100),
                          {L("Media Type - DVD-RW"), L("Media Manufacturer ID - MKM 01RW6X")})},
        ProfileCase{"bd-r.json", 0, 0, false, true,
                    DvdBd(false, false, G(845550, 0),
                          {L("Media Type - BD-R"), L("Media Manufacturer ID - VERBAT"),
                           L("Media Type ID - IMe"), L("Product Revision - 0")})},
        ProfileCase{"dvd-rom.json", 0, 0, false, true,
                    DvdBd(false, true, G(100, 100), {L("Media Type - DVD-ROM")})},
        // The reader knows no SET CD SPEED.
        ProfileCase{"dvd-rom.json", 0, 0, true, false, {L("Speed Set Error.")}}));

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaProfiles,
    testing::Values(ProfileCase{"worked-examples.json", 0, 0, false, true, kWorkedExamples},
                    ProfileCase{"worked-examples.json", 0, 0, true, true, kWorkedExamples},
                    ProfileCase{"cdrw-high-speed.json", 0, 0, false, true, kCdrwHighSpeed},
                    ProfileCase{"cdrw-high-speed.json", 0, 0, true, true, kCdrwHighSpeed},
                    ProfileCase{"cdr-blank.json", 0, 0, false, true, kCdrBlank},
                    ProfileCase{"cdr-blank.json", 0, 0, true, true, kCdrBlank},
                    ProfileCase{"cdr-closed.json", 0, 0, true, true, kCdrClosed},
                    ProfileCase{"pressed-cdrom.json", 0, 0, true, true, kPressed},
                    ProfileCase{"no-disc.json", 0, 0, false, false, {L("Drive not ready")}},
                    ProfileCase{"no-disc.json", 0, 0, true, false, {L("Drive not ready")}},
                    ProfileCase{"disc-changed.json", 0, 0, true, false, {L("New Disk in Drive")}},
                    ProfileCase{"multi-adapter.json", 0, 0, false, true, kCdrBlank},
                    ProfileCase{"multi-adapter.json", 1, 4, false, true, kPressed},
                    // The reader knows no SEND OPC INFORMATION.
                    ProfileCase{"multi-adapter.json", 1, 4, true, false, {L("OPC Not Possible")}}));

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
