// The virtual drive's answers: the profile's through the emulated bus, the defaults for what the
// kernel sends a drive while attaching and polling, and the tray.
#include <gtest/gtest.h>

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
  ASSERT_TRUE(FindDrive(bus));
  EXPECT_EQ(FindDrive(bus)->haId, 0);
  EXPECT_EQ(FindDrive(bus)->target, 0);
  VirtualDrive d = Inline(R"({"adapters": [{"targets": {"0": {"commands": {"12": {"data": "00"}}}}},
      {"targets": {"5": {"commands": {"12": {"data": "05"}}}}}]})");
  EXPECT_EQ(d.Address().haId, 1);
  EXPECT_EQ(d.Address().target, 5);
  EXPECT_THROW(
      Inline(R"({"adapters": [{"targets": {"0": {"commands": {"12": {"data": "00"}}}}}]})"),
      aspi::ProfileError);
}

}  // namespace
}  // namespace vdrive
