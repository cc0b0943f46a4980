// Enumeration of SCSI devices from sysfs fixture trees (tests/data/sysfs, made by
// make-fixtures.sh) and the numbering of host adapters, directly and through the backend's
// host adapter inquiry and get device type requests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "TestBus.h"
#include "aspi/SgBackend.h"
#include "aspi/Sysfs.h"
#include "aspi/System.h"

namespace {

using aspi::AdapterEntry;
using aspi::ScsiAddress;

const std::filesystem::path kFixtures = std::filesystem::path(ORV_TEST_DATA_DIR) / "sysfs";

struct Dev {
  unsigned target;
  std::string node;
  int type;
};
struct Adapter {
  unsigned host, channel;
  std::string identifier;
  unsigned scsiId;
  std::vector<Dev> devices;
};
struct TreeCase {
  const char* tree;
  bool generic;
  std::vector<Adapter> adapters;
  friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.tree; }
};

class SgSysfsTree : public testing::TestWithParam<TreeCase> {};

TEST_P(SgSysfsTree, NumbersAdaptersWithDevicesInHostThenChannelOrder) {
  const TreeCase& c = GetParam();
  const aspi::SysfsView view = aspi::ReadSysfs(kFixtures / c.tree);
  EXPECT_EQ(view.generic, c.generic);
  const std::vector<AdapterEntry> got = aspi::NumberAdapters(view);
  ASSERT_EQ(got.size(), c.adapters.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("adapter " + std::to_string(i));
    const Adapter& want = c.adapters[i];
    EXPECT_EQ(got[i].host, want.host);
    EXPECT_EQ(got[i].channel, want.channel);
    EXPECT_EQ(got[i].identifier, want.identifier);
    EXPECT_EQ(got[i].scsiId, want.scsiId);
    ASSERT_EQ(got[i].devices.size(), want.devices.size());
    for (std::size_t d = 0; d < want.devices.size(); ++d) {
      EXPECT_EQ(got[i].devices[d].address.target, want.devices[d].target);
      EXPECT_EQ(got[i].devices[d].address.lun, 0u);
      EXPECT_EQ(got[i].devices[d].node, want.devices[d].node);
      EXPECT_EQ(got[i].devices[d].type, want.devices[d].type);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SgSysfsTree,
    testing::Values(
        // AHCI: a host per port, only ports with a device count; host 10 after host 9; the card
        // reader's LUN 1 is left out.
        TreeCase{"desktop",
                 true,
                 {{0, 0, "ahci", 7, {{0, "sg0", 0}}},
                  {2, 0, "ahci", 7, {{0, "sg1", 5}}},
                  {9, 0, "usb-storage", 7, {{0, "sg2", 0}}},
                  {10, 0, "usb-storage", 7, {{0, "sg10", 5}}}}},
        // PIIX: master and slave are targets 0 and 1 of one host; the empty channel is skipped.
        TreeCase{"piix",
                 true,
                 {{0, 0, "ata_piix", 7, {{0, "sg0", 5}, {1, "sg1", 5}}},
                  {2, 0, "virtio_scsi", 7, {{0, "sg2", 5}, {1, "sg3", 0}}}}},
        // this_id 6 is used, -1 becomes 7; a second channel is an adapter of its own; target 9
        // is kept (the backend can address it, the scan does not probe it).
        TreeCase{"scsi",
                 true,
                 {{0, 0, "sym53c8xx", 6, {{0, "sg0", 5}, {2, "sg1", 0}, {9, "sg2", 5}}},
                  {0, 1, "sym53c8xx", 6, {{3, "sg3", 5}}},
                  {1, 2, "megaraid_sas", 7, {{0, "sg4", 0}}}}},
        // Without the sg driver: the CD-ROM block devices, no disk.
        TreeCase{"sr-only",
                 false,
                 {{0, 0, "ata_piix", 7, {{0, "sr0", 5}}}, {3, 0, "sym53c8xx", 7, {{1, "sr1", 5}}}}},
        // sg1's device went away while the tree was read: left out, and so is its host.
        TreeCase{"vanished", true, {{0, 0, "ahci", 7, {{0, "sg0", 5}}}}},
        // USB: usb-storage names itself; uas leaves proc_name "(null)" and is named by the
        // driver of the host's parent (the USB interface); with neither, no name.
        TreeCase{"usb",
                 true,
                 {{2, 0, "usb-storage", 7, {{0, "sg1", 5}}},
                  {3, 0, "uas", 7, {{0, "sg0", 5}}},
                  {4, 0, "", 7, {{0, "sg2", 5}}}}},
        TreeCase{"no-such-tree", false, {}}));

TEST(SgSysfs, ReadsInquiryStringsAsSysfsPrintsThem) {
  const aspi::SysfsView view = aspi::ReadSysfs(kFixtures / "desktop");
  ASSERT_EQ(view.devices.size(), 5u);
  const aspi::SysfsDevice& usb = view.devices.back();
  EXPECT_EQ(usb.address, (ScsiAddress{10, 0, 0, 0}));
  EXPECT_EQ(usb.vendor, "ASUS    ");
  EXPECT_EQ(usb.model, "SDRW-08D2S-U    ");
  EXPECT_EQ(usb.revision, "B901");
  // The block node that goes with the sg node, for holding the drive during an inspection.
  EXPECT_EQ(usb.node, "sg10");
  EXPECT_EQ(usb.blockNode, "sr1");
  EXPECT_EQ(usb.blockDevice, "11:1");
  EXPECT_EQ(view.devices.front().blockNode, "");  // a disk: sda is no CD-ROM block node
}

// The largest transfer a drive takes is its block queue's; the adapter's the smallest of its
// drives', within the stand-in's data area, and 64 KiB where sysfs says nothing.
TEST(SgSysfs, AnAdaptersLargestTransferIsItsDrivesQueueLimit) {
  const std::vector<AdapterEntry> desktop = aspi::NumberAdapters(aspi::ReadSysfs(kFixtures / "desktop"));
  std::vector<std::uint32_t> got;
  for (const AdapterEntry& a : desktop) got.push_back(aspi::AdapterMaxTransfer(a));
  // The SSD's host, the DVD writer's (512 KiB, 128 taken), the card reader's, the USB writer's.
  EXPECT_EQ(got, (std::vector<std::uint32_t>{65536, 131072, 65536, 122880}));
  for (const AdapterEntry& a : aspi::NumberAdapters(aspi::ReadSysfs(kFixtures / "piix")))
    EXPECT_EQ(aspi::AdapterMaxTransfer(a), 65536u);
}

TEST(SgSysfs, ParsesScsiAddressesStrictly) {
  EXPECT_EQ(aspi::ParseScsiAddress("10:0:12:3"), (ScsiAddress{10, 0, 12, 3}));
  for (const char* bad : {"", "0:0:0", "0:0:0:0:0", "host0", "0:0:0:x", "0:0::0", "-1:0:0:0",
                          "0:0:0:0 ", "target0:0:0"})
    EXPECT_FALSE(aspi::ParseScsiAddress(bad)) << '"' << bad << '"';
}

// The backend answers the scan's requests from the numbering.
TEST(SgSysfs, BackendAnswersInquiriesFromTheNumbering) {
  aspi::SgBackend backend({.sysfsRoot = kFixtures / "scsi", .deviceDir = "/nonexistent-dev"});
  testbus::ScopedBus bus(backend);
  EXPECT_EQ(GetASPI32SupportInfo(), 0x0103u);

  // One block for every adapter, as the scan does: a shorter identifier must not keep the tail
  // of a longer one.
  SRB_HAInquiry ha;
  ha[SRB_HAInquiry::SRB_Cmd] = SC_HA_INQUIRY;
  const std::uint8_t expectedIds[] = {6, 6, 7};
  const char* expectedNames[] = {"sym53c8xx", "sym53c8xx", "megaraid_sas"};
  for (std::uint8_t n : {2, 0, 1}) {
    ha[SRB_HAInquiry::SRB_HaId] = n;
    SendASPI32Command(ha.data());
    EXPECT_EQ(ha[SRB_HAInquiry::SRB_Status], SS_COMP);
    EXPECT_EQ(ha[SRB_HAInquiry::HA_SCSI_ID], expectedIds[n]);
    EXPECT_EQ(ha[SRB_HAInquiry::HA_Count], 3);
    char id[17] = {};
    std::memcpy(id, ha.data() + SRB_HAInquiry::HA_Identifier, 16);
    EXPECT_STREQ(id, expectedNames[n]);
    EXPECT_EQ(ha[SRB_HAInquiry::HA_Identifier + 15], 0);
  }
  ha[SRB_HAInquiry::SRB_HaId] = 3;
  SendASPI32Command(ha.data());
  EXPECT_EQ(ha[SRB_HAInquiry::SRB_Status], SS_INVALID_HA);

  struct Probe {
    std::uint8_t ha, target, lun, status, type;
  };
  for (const Probe p :
       {Probe{0, 0, 0, SS_COMP, 5}, Probe{0, 2, 0, SS_COMP, 0}, Probe{0, 1, 0, SS_NO_DEVICE, 0},
        Probe{0, 9, 0, SS_COMP, 5}, Probe{0, 0, 1, SS_NO_DEVICE, 0}, Probe{1, 3, 0, SS_COMP, 5},
        Probe{1, 0, 0, SS_NO_DEVICE, 0}, Probe{3, 0, 0, SS_INVALID_HA, 0}}) {
    SRB_GDEVBlock gdt;
    gdt[SRB_GDEVBlock::SRB_Cmd] = SC_GET_DEV_TYPE;
    gdt[SRB_GDEVBlock::SRB_HaId] = p.ha;
    gdt[SRB_GDEVBlock::SRB_Target] = p.target;
    gdt[SRB_GDEVBlock::SRB_Lun] = p.lun;
    SendASPI32Command(gdt.data());
    EXPECT_EQ(gdt[SRB_GDEVBlock::SRB_Status], p.status)
        << int(p.ha) << ":" << int(p.target) << ":" << int(p.lun);
    if (p.status == SS_COMP) {
      EXPECT_EQ(gdt[SRB_GDEVBlock::SRB_DeviceType], p.type);
    }
  }
}

// Why no drive is listed, told apart from sysfs: a CD-ROM device that is there (its node could
// not be opened: the scan log's note says why, no hint), no CD-ROM device and no sg driver, and no
// CD-ROM device with the sg driver loaded. The trees are copies of the fixtures with parts taken
// away, or bare folders.
TEST(SgSysfs, TellsWhyNoDriveIsListed) {
  using Cause = aspi::NoDriveCause;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("orv-nodrive-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const auto tree = [&](const std::string& name, const char* fixture,
                        std::vector<std::string> remove, std::vector<std::string> add) {
    const std::filesystem::path t = root / name;
    std::filesystem::create_directories(t);
    if (fixture)
      std::filesystem::copy(
          kFixtures / fixture, t,
          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    for (const std::string& r : remove) std::filesystem::remove_all(t / r);
    for (const std::string& a : add) std::filesystem::create_directories(t / a);
    return t;
  };
  struct Case {
    std::filesystem::path root;
    Cause cause;
  };
  const Case cases[] = {
      {kFixtures / "piix", Cause::kDriveNotOpened},
      {kFixtures / "sr-only", Cause::kDriveNotOpened},
      // The piix machine with its CD-ROM devices' class links gone, the disk kept: sg is loaded.
      {tree("disk-only", "piix",
            {"class/scsi_generic/sg0", "class/scsi_generic/sg1", "class/scsi_generic/sg2",
             "class/block/sr0", "class/block/sr1", "class/block/sr2"},
            {}),
       Cause::kNoDrive},
      // sr-only without its CD-ROM block devices: no sg driver, no drive node.
      {tree("nothing-without-sg", "sr-only", {"class/block"}, {}), Cause::kNoSgDriver},
      {tree("scsi-hosts-only", nullptr, {}, {"class/scsi_host"}), Cause::kNoSgDriver},
      {tree("sg-module-only", nullptr, {}, {"class/scsi_host", "module/sg"}), Cause::kNoDrive},
      {root / "no-sysfs-at-all", Cause::kNoSgDriver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.string());
    EXPECT_EQ(aspi::DiagnoseNoDrive(c.root), c.cause);
  }
  EXPECT_EQ(aspi::NoDriveHintText(Cause::kDriveNotOpened), "");
  EXPECT_EQ(aspi::NoDriveHintText(Cause::kNoSgDriver),
            "no /dev/sg* or /dev/sr* drive node; is the sg driver loaded? (sudo modprobe sg)");
  EXPECT_EQ(aspi::NoDriveHintText(Cause::kNoDrive),
            "no CD/DVD drive among the SCSI devices (/dev/sg*, /dev/sr*); is one connected?");

  // Through the backends of this machine: the real-drive backend on a tree with SCSI hosts, and
  // the one that stands for a machine without the SCSI layer (manager not ready).
  const auto diskOnly = aspi::MakeSystemBackend(root / "disk-only");
  EXPECT_EQ(diskOnly->SupportInfo() >> 8, SS_COMP);
  EXPECT_EQ(diskOnly->NoDriveHint(), aspi::NoDriveHintText(Cause::kNoDrive));
  const auto noScsi = aspi::MakeSystemBackend(root / "no-sysfs-at-all");
  EXPECT_EQ(noScsi->SupportInfo(), static_cast<std::uint32_t>(SS_NO_ASPI) << 8);
  EXPECT_EQ(noScsi->NoDriveHint(), aspi::NoDriveHintText(Cause::kNoSgDriver));
  {
    testbus::ScopedBus bus(noScsi);
    EXPECT_EQ(aspi::NoDriveHint(), aspi::NoDriveHintText(Cause::kNoSgDriver));
    EXPECT_EQ(GetASPI32SupportInfo(), static_cast<std::uint32_t>(SS_NO_ASPI) << 8);
  }
  EXPECT_EQ(aspi::NoDriveHint(), "");  // no backend: nothing to tell
  std::filesystem::remove_all(root);
}

}  // namespace
