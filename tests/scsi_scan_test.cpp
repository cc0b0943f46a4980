// The bus scan: its log and DeviceList for a table of buses, and the blocks it submits.
#include <gtest/gtest.h>

#include "TestBus.h"
#include "scsi/RequestLayer.h"

namespace {

using testbus::InquiryHex;

std::string Device(const std::string& inquiryHex) {
  return R"({"commands":{"12":{"data":")" + inquiryHex + R"("}}})";
}

const std::string kPlextor = Device(InquiryHex(0x05, "PLEXTOR", "CD-R   PX-W4012A", "1.05"));
const std::string kDisk = Device(InquiryHex(0x00, "ATA", "ST3200822A", "3.01"));

struct Listed {
  std::uint16_t ha, target;
  std::string name;
};

struct ScanCase {
  const char* name;
  std::string profile;
  std::vector<std::string> log;
  std::vector<Listed> devices;
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<ScanCase> Cases() {
  return {
      {"ManagerNotReady",
       R"({"manager":232,"adapters":[{}]})",
       {"SCSI-Manager not available (perhaps not installed?)"},
       {}},
      {"NoAdapters", R"({"adapters":[]})", {}, {}},
      {"InvalidAdapterAmongThree",
       R"({"adapters":[{"identifier":"ide0"},{"status":129,"targets":{"0":)" + kPlextor +
           R"(}},{"identifier":"ide2","scsi_id":15}]})",
       {"Hostadapter ide0 AspiNum: 0, SCSI-ID: 7", "", "ASPI Error at Hostadapter 1",
        "Hostadapter ide2 AspiNum: 2, SCSI-ID: 15", ""},
       {}},
      {"OtherAdapterStatusCountsAsSuccess",
       R"({"adapters":[{"identifier":"x","status":4}]})",
       {"Hostadapter x AspiNum: 0, SCSI-ID: 7", ""},
       {}},
      {"IdentifierOf16Characters",
       R"({"adapters":[{"identifier":"ABCDEFGHIJKLMNOP"}]})",
       {"Hostadapter ABCDEFGHIJKLMNOP AspiNum: 0, SCSI-ID: 7", ""},
       {}},
      {"EmptyIdentifier",
       R"({"adapters":[{"identifier":""}]})",
       {"Hostadapter  AspiNum: 0, SCSI-ID: 7", ""},
       {}},
      {"PercentSignIsPlainText",
       R"({"adapters":[{"identifier":"100%d %s"}]})",
       {"Hostadapter 100%d %s AspiNum: 0, SCSI-ID: 7", ""},
       {}},
      {"Latin1Identifier",
       "{\"adapters\":[{\"identifier\":\"M\xC3\xBCller\"}]}",
       {"Hostadapter M\xFCller AspiNum: 0, SCSI-ID: 7", ""},
       {}},
      {"DiskBesideCdRom",
       R"({"adapters":[{"identifier":"atapi","targets":{"0":)" + kDisk + R"(,"1":)" + kPlextor +
           "}}]}",
       {"Hostadapter atapi AspiNum: 0, SCSI-ID: 7", "   Device ID 0 , Typ 0=Disk Device",
        "   Devicename: ATA      ST3200822A       3.01", "   Device ID 1 , Typ 5=CD-ROM Device",
        "   Devicename: PLEXTOR  CD-R   PX-W4012A 1.05", ""},
       {{0, 1, "PLEXTOR  CD-R   PX-W4012A 1.05"}}},
      {"TwoCdRomsInScanOrder",
       R"({"adapters":[{"targets":{"3":)" + kPlextor + R"(}},{"targets":{"0":)" +
           Device(InquiryHex(0x05, "YAMAHA", "CRW2100E", "1.0N")) + "}}]}",
       {"Hostadapter  AspiNum: 0, SCSI-ID: 7", "   Device ID 3 , Typ 5=CD-ROM Device",
        "   Devicename: PLEXTOR  CD-R   PX-W4012A 1.05", "", "Hostadapter  AspiNum: 1, SCSI-ID: 7",
        "   Device ID 0 , Typ 5=CD-ROM Device", "   Devicename: YAMAHA   CRW2100E         1.0N",
        ""},
       {{0, 3, "PLEXTOR  CD-R   PX-W4012A 1.05"}, {1, 0, "YAMAHA   CRW2100E         1.0N"}}},
      {"TypeWithoutNameAndQualifiedCdRom",
       R"({"adapters":[{"targets":{"0":)" + Device(InquiryHex(0x7F, "NONE", "LUN", "0")) +
           R"(,"2":)" + Device(InquiryHex(0x25, "TEAC", "CD-W552E", "1.09")) + R"(,"4":)" +
           Device(InquiryHex(0x09, "ACME", "LINK", "1")) + "}}]}",
       {"Hostadapter  AspiNum: 0, SCSI-ID: 7",
        "   Device ID 0 , Typ 31=", "   Devicename: NONE     LUN              0   ",
        "   Device ID 2 , Typ 5=CD-ROM Device", "   Devicename: TEAC     CD-W552E         1.09",
        "   Device ID 4 , Typ 9=Comunication Device",
        "   Devicename: ACME     LINK             1   ", ""},
       {{0, 2, "TEAC     CD-W552E         1.09"}}},
      {"ZeroFilledFields",
       R"({"adapters":[{"targets":{"1":)" + Device(InquiryHex(0x05, "", "DRIVE", "", '\0')) +
           "}}]}",
       {"Hostadapter  AspiNum: 0, SCSI-ID: 7", "   Device ID 1 , Typ 5=CD-ROM Device",
        "   Devicename:  DRIVE ", ""},
       {{0, 1, " DRIVE "}}},
      {"FailedInquiryAndAbsentDevices",
       R"({"adapters":[{"targets":{"0":{"commands":{"12":{"status":4}}},"1":{"gdt_status":4},
                                   "2":{"commands":{}}}}]})",
       {"Hostadapter  AspiNum: 0, SCSI-ID: 7", "  Inquiry failed..??", "  Inquiry failed..??", ""},
       {}},
  };
}

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTest, LogAndDeviceList) {
  const ScanCase& c = GetParam();
  testbus::ScopedBus bus(c.profile);
  DeviceList.push_back(std::make_unique<DiskDevices>());  // a stale entry the scan must drop
  testbus::LineLog log;
  ScanBus(log);
  EXPECT_EQ(log.lines, c.log);
  ASSERT_EQ(DeviceList.size(), c.devices.size());
  for (std::size_t i = 0; i < c.devices.size(); ++i) {
    EXPECT_EQ(DeviceList[i]->HaId, c.devices[i].ha);
    EXPECT_EQ(DeviceList[i]->TargetId, c.devices[i].target);
    EXPECT_EQ(DeviceList[i]->Lun, 0);
    EXPECT_EQ(DeviceList[i]->DeviceType, 5);
    EXPECT_EQ(DeviceList[i]->DeviceName, c.devices[i].name);
  }
}

INSTANTIATE_TEST_SUITE_P(Buses, ScanTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScanWithoutManager, LogsThatTheManagerIsMissing) {
  testbus::ScopedBus bus(std::shared_ptr<aspi::Backend>(nullptr));
  testbus::LineLog log;
  ScanBus(log);
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"SCSI-Manager not available (perhaps not installed?)"});
  EXPECT_TRUE(DeviceList.empty());
}

TEST(ScanBlocks, AdapterInquiryAndDeviceTypeRequestsCarryTheirFields) {
  testbus::ScopedBus bus(R"({"adapters":[{},{"targets":{"6":)" + kPlextor + "}}]}");
  testbus::LineLog log;
  ScanBus(log);
  const auto blocks = bus.Blocks();
  // Adapter 0: inquiry + 8 device types; adapter 1: inquiry + 8 device types + one INQUIRY.
  ASSERT_EQ(blocks.size(), 19u);
  const auto& ha1 = blocks[9];
  ASSERT_EQ(ha1.size(), 60u);
  EXPECT_EQ(ha1[0], SC_HA_INQUIRY);
  EXPECT_EQ(ha1[2], 1);
  EXPECT_EQ(ha1[3], 0);
  const auto& gdt = blocks[16];  // adapter 1, target 6
  ASSERT_EQ(gdt.size(), 12u);
  EXPECT_EQ(gdt[0], SC_GET_DEV_TYPE);
  EXPECT_EQ(gdt[2], 1);
  EXPECT_EQ(gdt[3], 0);
  EXPECT_EQ(gdt[8], 6);
  EXPECT_EQ(gdt[9], 0);
  EXPECT_EQ(blocks[17][0], SC_EXEC_SCSI_CMD);
  EXPECT_EQ(blocks[17][SRB_ExecSCSICmd::CDBByte], 0x12);
}

TEST(ScanNotes, ADeviceThatFailsInquiryGetsTheNoteGivenForIt) {
  testbus::ScopedBus bus(R"({"adapters":[{"targets":{"2":{"commands":{"12":{"status":4}}},"3":)" +
                         kPlextor + "}}]}");
  std::vector<std::pair<int, int>> asked;
  const auto notes = [&](std::uint8_t ha, std::uint8_t target) {
    asked.emplace_back(ha, target);
    return std::string("  /dev/sg2: access refused");
  };
  testbus::LineLog log;
  ScanBus(log, notes);
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}}));
  ASSERT_GE(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[1], "  Inquiry failed..??");
  EXPECT_EQ(log.lines[2], "  /dev/sg2: access refused");
  testbus::LineLog plain;
  ScanBus(plain);
  EXPECT_EQ(plain.lines[2], "   Device ID 3 , Typ 5=CD-ROM Device");
}

}  // namespace
