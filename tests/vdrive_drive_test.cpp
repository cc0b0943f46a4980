// The virtual drive's answers: the profile's through the emulated bus, the defaults for what the
// kernel sends a drive while attaching and polling, and the tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vdrive/Drive.h"

namespace vdrive {
namespace {

std::string Profile(const char* name) {
  return std::string(ORV_PROFILES_DIR) + "/" + name;
}

VirtualDrive Load(const char* name) {
  return VirtualDrive(aspi::LoadProfile(Profile(name)), Profile(name), "SERIAL1");
}

VirtualDrive Inline(const std::string& json) {
  return VirtualDrive(aspi::ParseProfile(json, "inline"), "inline", "SERIAL1");
}

RingAnswer Send(VirtualDrive& d, std::vector<std::uint8_t> cdb, std::size_t room = 0) {
  RingCommand c;
  c.cdb = cdb;
  c.dataLength = room;
  c.dataOut.assign(room, 0);
  RingAnswer a = d.Execute(c);
  if (a.dataIn.size() > room) a.dataIn.resize(room);  // as the ring moves it
  return a;
}

// "KEY/ASC/ASCQ" of a CHECK CONDITION, "good" for GOOD.
std::string Result(const RingAnswer& a) {
  if (a.scsiStatus == 0) return "good";
  if (a.sense.size() < 14) return "status " + std::to_string(a.scsiStatus);
  char b[16];
  std::snprintf(b, sizeof b, "%X/%02X/%02X", a.sense[2] & 0x0F, a.sense[12], a.sense[13]);
  return b;
}

const std::vector<std::uint8_t> kTur = {0x00, 0, 0, 0, 0, 0};
const std::vector<std::uint8_t> kCapacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<std::uint8_t> kAtip = {0x43, 0x02, 0x04, 0, 0, 0, 0, 0x01, 0x00, 0};
const std::vector<std::uint8_t> kToc = {0x43, 0x00, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0};
const std::vector<std::uint8_t> kGesn = {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8, 0};

TEST(VirtualDrive, TheProfileAnswersWhatItListsAndTheDefaultsTheKernelsCommands) {
  struct Case {
    const char* profile;
    std::vector<std::uint8_t> cdb;
    std::size_t room;
    std::string result;
    std::vector<std::uint8_t> dataStart;  // the first bytes of the answer
    std::size_t length;                   // how many bytes the answer moves
  };
  const std::vector<Case> cases = {
      // The profile's INQUIRY, cut to the allocation length.
      {"cdr-blank.json", {0x12, 0, 0, 0, 36, 0}, 36, "good", {0x05, 0x80, 0x00, 0x32}, 36},
      {"cdr-blank.json", {0x12, 0, 0, 0, 5, 0}, 5, "good", {0x05, 0x80}, 5},
      // A short answer stays short: READ CAPACITY's 8 bytes into a larger buffer.
      {"cdr-closed.json", kCapacity, 64, "good", {0x00, 0x05, 0x14, 0xC8}, 8},
      // VPD pages: the list, the serial number.
      {"cdr-blank.json",
       {0x12, 0x01, 0x00, 0, 255, 0},
       255,
       "good",
       {0x05, 0x00, 0x00, 0x03, 0x00, 0x80, 0x83},
       7},
      {"cdr-blank.json",
       {0x12, 0x01, 0x80, 0, 255, 0},
       255,
       "good",
       {0x05, 0x80, 0x00, 0x07, 'S'},
       11},
      {"cdr-blank.json", {0x12, 0x01, 0xB1, 0, 255, 0}, 255, "5/24/00", {}, 0},
      // TEST UNIT READY follows the medium of READ CAPACITY.
      {"cdr-blank.json", kTur, 0, "good", {}, 0},
      {"no-disc.json", kTur, 0, "2/3A/00", {}, 0},
      {"disc-changed.json", kTur, 0, "good", {}, 0},
      // MODE SENSE page 2Ah in both sizes; other pages refused.
      {"cdr-blank.json", {0x1A, 0x08, 0x2A, 0, 255, 0}, 255, "good", {25, 0, 0, 0, 0x2A, 0x14}, 26},
      {"cdr-blank.json",
       {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 1, 0, 0},
       256,
       "good",
       {0, 28, 0, 0, 0, 0, 0, 0, 0x2A, 0x14},
       30},
      {"cdr-blank.json", {0x5A, 0x08, 0x05, 0, 0, 0, 0, 1, 0, 0}, 256, "5/24/00", {}, 0},
      // READ TOC: the profile's answer is its ATIP; the kernel's formats get a table of contents.
      {"cdr-closed.json", kAtip, 256, "good", {0x00, 0x1A, 0x00, 0x00, 0xC0}, 28},
      {"cdr-closed.json",
       kToc,
       0x324,
       "good",
       {0x00, 0x12, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x14, 0xAA, 0, 0, 0x05, 0x14, 0xC9},
       20},
      {"cdr-closed.json",
       {0x43, 0x02, 0x01, 0, 0, 0, 0, 0, 12, 0},
       12,
       "good",
       {0, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0x02, 0x00},
       12},
      {"cdr-blank.json", kToc, 0x324, "5/24/00", {}, 0},
      {"no-disc.json", kToc, 0x324, "2/3A/00", {}, 0},
      {"pressed-cdrom.json", kAtip, 256, "5/24/00", {}, 0},
      // READ TRACK INFORMATION: a blank disc's free track, a closed disc's recorded one.
      // The free blocks of a blank disc run up to its last possible lead-out: 79:59:71 on the
      // CD-R, block 2295104 on the DVD+R.
      {"cdr-blank.json",
       {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0},
       36,
       "good",
       {0, 34, 1, 1, 0, 0x04, 0x41, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x05, 0x7D, 0xA6},
       36},
      {"dvd+r.json",
       {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0},
       36,
       "good",
       {0, 34, 1, 1, 0, 0x04, 0x41, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x23, 0x05, 0x40},
       36},
      {"cdr-closed.json",
       {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0},
       36,
       "good",
       {0, 34, 1, 1, 0, 0x04, 0x01, 0x00},
       36},
      // PREVENT ALLOW MEDIUM REMOVAL, START STOP UNIT.
      {"cdr-blank.json", {0x1E, 0, 0, 0, 1, 0}, 0, "good", {}, 0},
      {"cdr-blank.json", {0x1B, 0, 0, 0, 1, 0}, 0, "good", {}, 0},
      // GET EVENT STATUS NOTIFICATION: polled only; no event, medium present or not.
      {"cdr-blank.json", kGesn, 8, "good", {0, 6, 0x04, 0x10, 0, 0x02, 0, 0}, 8},
      {"no-disc.json", kGesn, 8, "good", {0, 6, 0x04, 0x10, 0, 0x00, 0, 0}, 8},
      {"cdr-blank.json", {0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8, 0}, 8, "5/24/00", {}, 0},
      // A VPD page the profile holds is its own: the sample drives refuse the serial number.
      {"caps-hp-dvd-ram-gh80n.json", {0x12, 0x01, 0x80, 0, 252, 0}, 252, "5/24/00", {}, 0},
      {"caps-hp-dvd-ram-gh80n.json", {0x12, 0x01, 0x00, 0, 255, 0}, 255, "good", {0x05, 0x00}, 7},
      // MODE SENSE that the profile answers in the other size only: its page under this size's
      // header (56 bytes in ten, 52 in six), or its refusal; a refused operation code says
      // nothing of the other one.
      {"caps-hp-dvd-ram-gh80n.json",
       {0x1A, 0x00, 0x2A, 0, 255, 0},
       255,
       "good",
       {51, 0x00, 0x00, 0x00, 0x2A, 0x2E, 0x3F, 0x37},
       52},
      {"caps-hp-dvd-ram-gh80n.json", {0x1A, 0x00, 0x2A, 0, 6, 0}, 6, "good", {51, 0, 0, 0, 0x2A, 0x2E}, 6},
      {"caps-plextor-px-40tsi.json",
       {0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0, 255, 0},
       255,
       "5/20/00",
       {},
       0},
      {"caps-plextor-px-40tsi.json", {0x1A, 0x00, 0x2A, 0, 255, 0}, 255, "good", {0x13, 0x05, 0, 0, 0x2A, 0x0E}, 20},
      {"caps-matshita-bd-cmb-uj-120.json", {0x1A, 0x00, 0x2A, 0, 255, 0}, 255, "5/24/00", {}, 0},
      // GET CONFIGURATION of one feature is picked from the profile's whole list: CD-RW Media
      // Write Support, or the header alone for one the drive lacks. The other types get the
      // whole list, as on the emulated bus (its header says 100 bytes follow).
      {"caps-hp-dvd-ram-gh80n.json",
       {0x46, 0x02, 0x00, 0x37, 0, 0, 0, 0, 16, 0},
       16,
       "good",
       {0, 0, 0, 12, 0, 0, 0, 0, 0x00, 0x37, 0x00, 0x04, 0x00, 0x0F, 0x00, 0x00},
       16},
      {"caps-hp-dvd-ram-gh80n.json",
       {0x46, 0x02, 0x00, 0x21, 0, 0, 0, 0, 16, 0},
       16,
       "good",
       {0, 0, 0, 4, 0, 0, 0, 0},
       8},
      {"caps-hp-dvd-ram-gh80n.json",
       {0x46, 0x01, 0x00, 0x00, 0, 0, 0, 0, 8, 0},
       8,
       "good",
       {0, 0, 0, 100, 0, 0, 0, 0},
       8},
      // A command neither the profile nor the defaults know, as on the emulated bus.
      {"cdr-blank.json", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048, "5/20/00", {}, 0},
      {"dvd-rom.json", {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, 0, "5/20/00", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " CDB " << std::hex << int(c.cdb[0]) << " "
                                    << int(c.cdb[1]) << " " << int(c.cdb[2]));
    VirtualDrive d = Load(c.profile);
    const RingAnswer a = Send(d, c.cdb, c.room);
    EXPECT_EQ(Result(a), c.result);
    EXPECT_EQ(a.dataIn.size(), c.length);
    ASSERT_GE(a.dataIn.size(), c.dataStart.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a.dataIn.begin(),
                                        a.dataIn.begin() + static_cast<long>(c.dataStart.size())),
              c.dataStart);
  }
}

TEST(VirtualDrive, EjectAndLoadOnAnotherProfile) {
  VirtualDrive d = Load("cdr-blank.json");
  d.Eject();
  EXPECT_TRUE(d.TrayOpen());
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "2/3A/00");
  EXPECT_EQ(Result(Send(d, kTur)), "2/3A/00");
  EXPECT_EQ(Result(Send(d, kAtip, 256)), "2/3A/00");
  EXPECT_EQ(Result(Send(d, {0x12, 0, 0, 0, 36, 0}, 36)), "good");  // the drive is still there
  // The removal is reported once, the open tray every time.
  EXPECT_EQ(Send(d, kGesn, 8).dataIn, (std::vector<std::uint8_t>{0, 6, 4, 0x10, 3, 0x01, 0, 0}));
  EXPECT_EQ(Send(d, kGesn, 8).dataIn, (std::vector<std::uint8_t>{0, 6, 4, 0x10, 0, 0x01, 0, 0}));
  EXPECT_EQ(Send(d, {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8).dataIn,
            (std::vector<std::uint8_t>{0, 0, 0, 4, 0, 0, 0, 0}));

  d.Load(aspi::LoadProfile(Profile("cdr-closed.json")), Profile("cdr-closed.json"));
  EXPECT_FALSE(d.TrayOpen());
  EXPECT_EQ(Send(d, kGesn, 8).dataIn, (std::vector<std::uint8_t>{0, 6, 4, 0x10, 2, 0x02, 0, 0}));
  EXPECT_EQ(Result(Send(d, {0x12, 0, 0, 0, 36, 0}, 36)), "good");  // INQUIRY keeps the attention
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "6/28/00");
  const RingAnswer capacity = Send(d, kCapacity, 8);
  EXPECT_EQ(Result(capacity), "good");
  EXPECT_EQ(capacity.dataIn, (std::vector<std::uint8_t>{0x00, 0x05, 0x14, 0xC8, 0, 0, 8, 0}));

  // Closing the tray on the same profile again.
  d.Eject();
  d.Load(std::nullopt);
  EXPECT_EQ(Result(Send(d, kTur)), "6/28/00");
  EXPECT_EQ(Result(Send(d, kTur)), "good");
  EXPECT_EQ(d.Source(), Profile("cdr-closed.json"));

  // A profile without a drive is refused and changes nothing.
  EXPECT_THROW(d.Load(aspi::ParseProfile(R"({"adapters": [{"targets": {"0": {}}}]})", "x"), "x"),
               aspi::ProfileError);
  EXPECT_EQ(d.Source(), Profile("cdr-closed.json"));
}

TEST(VirtualDrive, AnswerListsRunInOrderAndRestartAfterTheKernelsAttach) {
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"3": {"commands": {
      "12": {"data": "05 80 00 32  1F 00 00 00"},
      "25": [{"status": 4, "sense": "70 00 06 00  00 00 00 0A  00 00 00 00  28 00 00 00  00 00"},
             {"data": "00 00 10 00  00 00 08 00"}],
      "51": {"status": 4, "host_status": 17},
      "BB": {"status": 4, "target_status": 8}}}}}]})");
  EXPECT_EQ(d.Address().target, 3);
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "6/28/00");
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "good");
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "good");
  d.Restart();
  EXPECT_EQ(Result(Send(d, kCapacity, 8)), "6/28/00");
  // An adapter's failure cannot cross a target: ABORTED COMMAND. A target status goes as it is.
  EXPECT_EQ(Result(Send(d, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34)), "B/00/00");
  EXPECT_EQ(Send(d, {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}).scsiStatus, 8);
}

TEST(VirtualDrive, StandsForTheFirstCdDeviceOfTheProfile) {
  const auto bus = aspi::LoadProfile(Profile("multi-adapter.json"));
  ASSERT_TRUE(aspi::FirstCdRomDevice(bus));
  EXPECT_EQ(aspi::FirstCdRomDevice(bus)->haId, 0);
  EXPECT_EQ(aspi::FirstCdRomDevice(bus)->target, 0);
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"0": {"commands": {"12": {"data": "00"}}}}},
      {"targets": {"5": {"commands": {"12": {"data": "05"}}}}}]})");
  EXPECT_EQ(d.Address().haId, 1);
  EXPECT_EQ(d.Address().target, 5);
  // As the scan finds it: not a device whose device type request fails.
  VirtualDrive listed = Inline(R"({"adapters": [{"targets": {
      "0": {"gdt_status": 4, "commands": {"12": {"data": "05"}}},
      "2": {"commands": {"12": {"data": "05"}}}}}]})");
  EXPECT_EQ(listed.Address().target, 2);
  EXPECT_THROW(
      Inline(R"({"adapters": [{"targets": {"0": {"commands": {"12": {"data": "00"}}}}}]})"),
      aspi::ProfileError);
}

// One table says which commands need a medium and which a unit attention lets through (and
// keeps): with the tray open, and after it closed on the same profile.
TEST(VirtualDrive, OneTableSaysWhatNeedsAMediumAndWhatAUnitAttentionLetsThrough) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::size_t room;
    std::string trayOpen;      // the result with the tray open
    std::string afterClosing;  // the first command after the tray closed
  };
  const std::vector<Case> cases = {
      {"READ CD", {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0}, 2048, "2/3A/00", "6/28/00"},
      {"READ CAPACITY", kCapacity, 8, "2/3A/00", "6/28/00"},
      {"TEST UNIT READY", kTur, 0, "2/3A/00", "6/28/00"},
      {"READ TOC", kToc, 0x324, "2/3A/00", "6/28/00"},
      {"READ TRACK INFORMATION", {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0}, 36, "2/3A/00", "6/28/00"},
      {"MECHANISM STATUS", {0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, 8, "5/20/00", "6/28/00"},
      {"MODE SENSE(10)", {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 1, 0, 0}, 256, "good", "6/28/00"},
      {"GET CONFIGURATION", {0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8, "good", "6/28/00"},
      {"START STOP UNIT", {0x1B, 0, 0, 0, 1, 0}, 0, "good", "6/28/00"},
      {"PREVENT ALLOW MEDIUM REMOVAL", {0x1E, 0, 0, 0, 1, 0}, 0, "good", "6/28/00"},
      {"INQUIRY", {0x12, 0, 0, 0, 36, 0}, 36, "good", "good"},
      {"REQUEST SENSE", {0x03, 0, 0, 0, 18, 0}, 18, "good", "good"},
      {"GET EVENT STATUS NOTIFICATION", kGesn, 8, "good", "good"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive d = Load("cdr-closed.json");
    d.Eject();
    EXPECT_EQ(Result(Send(d, c.cdb, c.room)), c.trayOpen);
    d.Load(std::nullopt);
    EXPECT_EQ(Result(Send(d, c.cdb, c.room)), c.afterClosing);
    // A command the attention let through leaves it for the next one.
    EXPECT_EQ(Result(Send(d, kTur)), c.afterClosing == "good" ? "6/28/00" : "good");
  }
}

// Where the profile answers READ TOC (a key longer than the operation code answers its formats;
// the operation code alone is the ATIP) or READ TRACK INFORMATION, its answer goes out; only
// what it lacks is made up.
TEST(VirtualDrive, ServesTheProfilesTocAndTrackAnswersAndMakesUpOnlyTheRest) {
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"0": {"commands": {
      "12": {"data": "05 80"},
      "25": {"data": "00 00 10 00  00 00 08 00"},
      "51": {"data": "00 20 0E 01  01 01 01 20"},
      "43": {"data": "00 1A 00 00  C0"},
      "43 00 00": {"data": "00 0A 01 01  00 14 01 00  00 00 00 99"},
      "43 02 02": {"data": "00 2E 01 01  01 14 00 A0"},
      "52 01 00 00 00 02": {"data": "00 22 02 01  00 04 01 00"}}}}}]})");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> start;  // the first bytes of the answer
  };
  const std::vector<Case> cases = {
      {"the ATIP, by the operation code", kAtip, {0x00, 0x1A, 0x00, 0x00, 0xC0}},
      {"format 0 in blocks, by its key",
       {0x43, 0x00, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0},
       {0x00, 0x0A, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0x99}},
      {"format 0 in MSF, made up",
       {0x43, 0x02, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0},
       {0x00, 0x12, 1, 1, 0, 0x14, 1, 0, 0, 0, 2, 0, 0, 0x14, 0xAA, 0, 0, 0, 0x38, 0x2F}},
      {"the full TOC, by its key",
       {0x43, 0x02, 0x02, 0, 0, 0, 0, 0x03, 0x24, 0},
       {0x00, 0x2E, 1, 1, 1, 0x14, 0, 0xA0}},
      {"format 1, made up", {0x43, 0x00, 0x01, 0, 0, 0, 0, 0, 12, 0}, {0, 0x0A, 1, 1, 0, 0x14}},
      {"track 2, by its key",
       {0x52, 0x01, 0, 0, 0, 2, 0, 0, 36, 0},
       {0x00, 0x22, 0x02, 0x01, 0x00, 0x04, 0x01, 0x00}},
      {"track 1, made up",
       {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0},
       {0, 34, 1, 1, 0, 0x04, 0x01, 0x00, 0, 0, 0,    0,    0, 0, 0,    0,
        0, 0,  0, 0, 0, 0,    0,    0,    0, 0, 0x10, 0x01, 0, 0, 0x10, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingAnswer a = Send(d, c.cdb, 0x324);
    EXPECT_EQ(Result(a), "good");
    ASSERT_GE(a.dataIn.size(), c.start.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a.dataIn.begin(),
                                        a.dataIn.begin() + static_cast<long>(c.start.size())),
              c.start);
  }
}

// A device with a medium is read from it: its blocks, its failing ranges, its C2 error pointers,
// and its track table in place of the made-up one (the ATIP stays the profile's).
TEST(VirtualDrive, ReadsTheProfilesMedium) {
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"0": {"commands": {
      "12": {"data": "05 80"},
      "43": {"data": "00 1A 00 00  C0"}},
      "medium": {"blocks": 3000, "ranges": [{"from": 1200, "to": 1201, "sense": "3/11/05", "c2": 3}],
                 "tracks": [{"start": 0, "size": 1000}, {"start": 1000, "size": 2000}]}}}}]})");
  Send(d, kTur);  // the unit attention of the closed tray
  RingAnswer a = Send(d, kCapacity, 8);
  EXPECT_EQ(a.dataIn, (std::vector<std::uint8_t>{0, 0, 0x0B, 0xB7, 0, 0, 0x08, 0}));
  a = Send(d, {0x28, 0, 0, 0, 0x04, 0xB0, 0, 0, 2, 0}, 4096);  // READ(10) of 1200-1201
  EXPECT_EQ(Result(a), "3/11/05");
  a = Send(d, {0x28, 0, 0, 0, 0x04, 0xAE, 0, 0, 2, 0}, 4096);  // 1198-1199
  EXPECT_EQ(Result(a), "good");
  ASSERT_EQ(a.dataIn.size(), 4096u);
  EXPECT_EQ(a.dataIn[3], 0xAE);
  EXPECT_EQ(a.dataIn[2048 + 3], 0xAF);
  a = Send(d, {0xBE, 0, 0, 0, 0x04, 0xAE, 0, 0, 1, 0x12, 0, 0}, 2048 + 294);  // C2 of 1198
  EXPECT_EQ(Result(a), "good");
  ASSERT_EQ(a.dataIn.size(), 2048u + 294);
  EXPECT_EQ(a.dataIn[2048], 0x00);
  a = Send(d, {0x43, 0x00, 0x00, 0, 0, 0, 0, 0x03, 0x24, 0}, 0x324);
  ASSERT_EQ(a.dataIn.size(), 4u + 3 * 8);
  EXPECT_EQ(a.dataIn[3], 2);
  a = Send(d, {0x52, 0x01, 0, 0, 0, 2, 0, 0, 36, 0}, 36);
  ASSERT_EQ(a.dataIn.size(), 36u);
  EXPECT_EQ(a.dataIn[10], 0x03);  // starts at 1000 (03E8h)
  EXPECT_EQ(a.dataIn[11], 0xE8);
  a = Send(d, kAtip, 0x324);
  EXPECT_EQ(a.dataIn.size(), 5u);
}

// A blank disc's free blocks run up to its last possible lead-out, read as the media table reads
// it: MSF on a CD and on a medium of no known family, a block address on DVD, BD and HD DVD.
TEST(VirtualDrive, ReadsTheLeadOutOfABlankDiscByTheMediumsFamily) {
  struct Case {
    const char* profile;  // GET CONFIGURATION's current profile
    std::vector<std::uint8_t> free;
  };
  for (const Case& c :
       {Case{"00 09", {0x00, 0x05, 0x7D, 0xA6}}, Case{"F0 01", {0x00, 0x05, 0x7D, 0xA6}},
        Case{"00 41", {0x00, 0x4F, 0x3B, 0x47}}, Case{"00 51", {0x00, 0x4F, 0x3B, 0x47}}}) {
    SCOPED_TRACE(c.profile);
    VirtualDrive d = Inline(std::string(R"({"adapters": [{"targets": {"0": {"commands": {
        "12": {"data": "05 80"},
        "25": {"data": "00 00 00 00  00 00 08 00"},
        "46": {"data": "00 00 00 08  00 00 )") +
                            c.profile + R"("},
        "51": {"data": "00 20 00 01  01 01 01 20  00 00 00 00  00 00 00 00  00 00 00 00  00 4F 3B 47"}}}}}]})");
    const RingAnswer a = Send(d, {0x52, 0x01, 0, 0, 0, 1, 0, 0, 36, 0}, 36);
    ASSERT_EQ(a.dataIn.size(), 36u);
    EXPECT_EQ(std::vector<std::uint8_t>(a.dataIn.begin() + 16, a.dataIn.begin() + 20), c.free);
  }
}


// What the kernel and the peer tools ask of a disc's layout, served from the profile's keys: the
// table of contents from the track (or session) asked for, the multi-session format where the
// kernel puts it (byte 9), MCN and ISRC whatever the MSF bit, and READ(10) block by block.
TEST(VirtualDrive, ServesTheLayoutOfADiscAsTheKernelAsksForIt) {
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"0": {"commands": {
      "12": {"data": "05 80"},
      "25": {"data": "00 00 75 2F  00 00 08 00"},
      "51": {"data": "00 20 0E 01  01 01 01 20"},
      "43": {"data": "00 1A 00 00  C0"},
      "43 00 00": {"data": "00 22 01 03  00 10 01 00  00 00 00 00  00 10 02 00  00 00 18 69  00 14 03 00  00 00 6A 87  00 14 AA 00  00 04 8B E9"},
      "43 00 01": {"data": "00 0A 01 02  00 14 03 00  00 00 6A 87"},
      "43 00 02": {"data": "00 18 01 02  01 10 00 A0  00 00 00 00  01 00 00  02 14 00 A0  00 00 00 00  03 00 00"},
      "42 00 40 02": {"data": "00 15 00 14  02 00 00 00  80 31"},
      "42 00 40 03 00 00 02": {"data": "00 15 00 14  03 10 02 00  80 44"},
      "28 00 00 00 6A 97": {"data": "01 43 44 30 30 31"},
      "28 00 00 00 6A 99": {"status": 4, "sense": "70 00 03 00  00 00 00 0A  00 00 00 00  11 05 00 00  00 00"}}}}}]})");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::size_t room;
    std::string result;
    std::vector<std::uint8_t> data;  // the answer, whole, or its first bytes when `prefix`
    bool prefix = false;
  };
  const std::vector<Case> cases = {
      {"format 0 from track 2, its length made to fit",
       {0x43, 0x00, 0x00, 0, 0, 0, 2, 0, 12, 0}, 12, "good",
       {0x00, 0x1A, 0x01, 0x03, 0, 0x10, 2, 0, 0, 0, 0x18, 0x69}},
      {"format 0, the lead-out alone",
       {0x43, 0x00, 0x00, 0, 0, 0, 0xAA, 0, 12, 0}, 12, "good",
       {0x00, 0x0A, 0x01, 0x03, 0, 0x14, 0xAA, 0, 0, 0x04, 0x8B, 0xE9}},
      {"format 0 from track 1: the profile's answer as it is",
       {0x43, 0x00, 0x00, 0, 0, 0, 1, 0, 12, 0}, 12, "good",
       {0x00, 0x22, 0x01, 0x03, 0, 0x10, 1, 0, 0, 0, 0, 0}},
      {"format 0 past the last track", {0x43, 0x00, 0x00, 0, 0, 0, 4, 0, 12, 0}, 12,
       "5/24/00", {}},
      {"format 1 in byte 9, as the kernel asks", {0x43, 0x00, 0x00, 0, 0, 0, 0, 0, 12, 0x40}, 12,
       "good", {0x00, 0x0A, 0x01, 0x02, 0, 0x14, 3, 0, 0, 0, 0x6A, 0x87}},
      {"format 2 from session 2", {0x43, 0x00, 0x02, 0, 0, 0, 2, 0, 0xFF, 0}, 0xFF, "good",
       {0x00, 0x0D, 0x01, 0x02, 0x02, 0x14, 0, 0xA0, 0, 0, 0, 0, 3, 0, 0}},
      {"format 2 past the last session", {0x43, 0x00, 0x02, 0, 0, 0, 3, 0, 0xFF, 0}, 0xFF,
       "5/24/00", {}},
      {"the MCN with the MSF bit and a track", {0x42, 0x02, 0x40, 0x02, 0, 0, 5, 0, 24, 0}, 24,
       "good", {0x00, 0x15, 0x00, 0x14, 0x02}, true},
      {"the ISRC of track 2", {0x42, 0x00, 0x40, 0x03, 0, 0, 2, 0, 24, 0}, 24, "good",
       {0x00, 0x15, 0x00, 0x14, 0x03, 0x10, 0x02}, true},
      {"the ISRC of a track the profile has none for", {0x42, 0x00, 0x40, 0x03, 0, 0, 3, 0, 24, 0},
       24, "5/20/00", {}},
      {"two blocks: the profile's, then zeros", {0x28, 0x08, 0, 0, 0x6A, 0x97, 0, 0, 2, 0}, 4096,
       "good", {0x01, 0x43, 0x44, 0x30, 0x30, 0x31, 0x00}, true},
      {"an unreadable block ends the read", {0x28, 0x00, 0, 0, 0x6A, 0x98, 0, 0, 2, 0}, 4096,
       "3/11/05", {}},
      {"past READ CAPACITY's last block", {0x28, 0x00, 0, 0, 0x75, 0x2F, 0, 0, 2, 0}, 4096,
       "5/21/00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingAnswer a = Send(d, c.cdb, c.room);
    EXPECT_EQ(Result(a), c.result);
    if (c.result != "good") continue;
    if (c.prefix) {
      ASSERT_GE(a.dataIn.size(), c.data.size());
      EXPECT_EQ(std::vector<std::uint8_t>(a.dataIn.begin(),
                                          a.dataIn.begin() + static_cast<long>(c.data.size())),
                c.data);
    } else {
      EXPECT_EQ(a.dataIn, c.data);
    }
  }
  // The two blocks: 4096 bytes, the second all zeros; the block before the refused one is read.
  const RingAnswer two = Send(d, {0x28, 0x00, 0, 0, 0x6A, 0x97, 0, 0, 2, 0}, 4096);
  ASSERT_EQ(two.dataIn.size(), 4096u);
  EXPECT_EQ(std::count(two.dataIn.begin() + 2048, two.dataIn.end(), 0), 2048);
  EXPECT_EQ(Send(d, {0x28, 0x00, 0, 0, 0x6A, 0x98, 0, 0, 1, 0}, 2048).dataIn.size(), 2048u);
}

// A profile that keys no block: READ(10) is refused as every command the profile lacks.
TEST(VirtualDrive, ReadsNoBlocksWhereTheProfileKeysNone) {
  VirtualDrive d = Load("cdr-blank.json");
  Send(d, kTur);  // the unit attention of the load
  EXPECT_EQ(Result(Send(d, {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0}, 2048)), "5/20/00");
}

}  // namespace
}  // namespace vdrive
