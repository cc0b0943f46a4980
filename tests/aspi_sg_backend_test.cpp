// The real-drive backend's execute requests through a fake pass-through: the mapping of every
// kind of outcome to status and sense area, opening (read-only fallback), timeouts, and the scan
// log's note on devices that cannot be opened. Also the Linux pass-through itself on a node that
// is no SCSI device.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

#include "TestBus.h"
#include "aspi/BufferTable.h"
#include "aspi/SgBackend.h"
#include "aspi/SgOutcome.h"
#include "scsi/RequestLayer.h"

namespace {

using aspi::PassThroughResult;
using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kPiix = std::filesystem::path(ORV_TEST_DATA_DIR) / "sysfs" / "piix";

constexpr std::uint16_t kDidError = 0x07, kDidTimeOut = 0x03;
constexpr std::uint16_t kDriverSense = 0x08, kDriverTimeout = 0x06;

// The ATAPI model's answer to SEND OPC INFORMATION: ILLEGAL REQUEST, invalid opcode, VALID set.
const Bytes kAtapiSense = {0xF0, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0};

class FakePassThrough : public aspi::PassThrough {
 public:
  struct Call {
    Bytes cdb;
    std::size_t dataSize;
    aspi::DataDirection direction;
    unsigned timeout;
  };

  std::vector<int> openErrors;  // errno for each Open in turn; 0 or past the end: success
  std::vector<std::pair<std::string, int>> opens;
  std::vector<Call> calls;
  PassThroughResult result;
  Bytes answer;  // written to the data buffer
  int closes = 0;

  int Open(const std::string& path, int flags) override {
    const std::size_t n = opens.size();
    opens.emplace_back(path, flags);
    if (n < openErrors.size() && openErrors[n] != 0) return -openErrors[n];
    return 42;
  }
  void Close(int fd) override {
    EXPECT_EQ(fd, 42);
    ++closes;
  }
  PassThroughResult Execute(int fd, const aspi::PassThroughRequest& r) override {
    EXPECT_EQ(fd, 42);
    calls.push_back(
        {Bytes(r.cdb.begin(), r.cdb.end()), r.data.size(), r.direction, r.timeoutSeconds});
    std::copy_n(answer.begin(), std::min(answer.size(), r.data.size()), r.data.begin());
    return result;
  }
};

struct Fixture {
  std::shared_ptr<FakePassThrough> fake = std::make_shared<FakePassThrough>();
  aspi::SgBackend backend{{.sysfsRoot = kPiix, .deviceDir = "/dev", .passThrough = fake}};
};

struct Block {
  SRB_ExecSCSICmd srb;
  std::array<std::uint8_t, 1001> buffer{};

  // A block as the request layer builds it: LUN 0, SRB_DIR_IN, sense length 14.
  Block(std::uint8_t ha, std::uint8_t target, Bytes cdb, std::uint32_t bufLen) {
    srb[SRB_ExecSCSICmd::SRB_Cmd] = SC_EXEC_SCSI_CMD;
    srb[SRB_ExecSCSICmd::SRB_HaId] = ha;
    srb[SRB_ExecSCSICmd::SRB_Target] = target;
    srb[SRB_ExecSCSICmd::SRB_Flags] = SRB_DIR_IN;
    srb::SetLe32(srb.data() + SRB_ExecSCSICmd::SRB_BufLen, bufLen);
    srb[SRB_ExecSCSICmd::SRB_SenseLen] = 14;
    srb[SRB_ExecSCSICmd::SRB_CDBLen] = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), srb.data() + SRB_ExecSCSICmd::CDBByte);
  }
  // Hands the block to the manager with `backend` installed, as the request layer does.
  std::uint8_t Run(aspi::Backend& backend) {
    testbus::ScopedBus bus(backend);
    aspi::BufferRegistration registration(buffer);
    srb::SetLe32(srb.data() + SRB_ExecSCSICmd::SRB_BufPointer, registration.handle());
    SendASPI32Command(srb.data());
    return aspi::AwaitStatus(srb.data());
  }
  Bytes Sense() const {
    return Bytes(srb.data() + SRB_ExecSCSICmd::SenseArea,
                 srb.data() + SRB_ExecSCSICmd::SenseArea + 16);
  }
};

const Bytes kInquiry = {0x12, 0, 0, 0, 36, 0};
const Bytes kReadCapacity = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kSetCdSpeed = {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
const Bytes kSendOpc = {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};

Bytes Padded(Bytes b, std::size_t n = 16) {
  b.resize(n, 0);
  return b;
}

struct OutcomeCase {
  const char* name;
  PassThroughResult result;
  std::uint8_t status;
  Bytes senseArea;  // all 16 bytes of SenseArea afterwards
  friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class SgOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(SgOutcome, MapsToStatusAndSenseArea) {
  const OutcomeCase& c = GetParam();
  Fixture f;
  f.fake->result = c.result;
  Block r(0, 0, kReadCapacity, 8);
  // Bytes past SRB_SenseLen belong to nobody: they must survive.
  r.srb[SRB_ExecSCSICmd::SenseArea + 14] = 0xEE;
  r.srb[SRB_ExecSCSICmd::SenseArea + 15] = 0xEE;
  EXPECT_EQ(r.Run(f.backend), c.status);
  EXPECT_EQ(r.Sense(), c.senseArea);
}

Bytes WithMarker(Bytes first14) {
  first14.resize(14, 0);
  first14.push_back(0xEE);
  first14.push_back(0xEE);
  return first14;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SgOutcome,
    testing::Values(
        OutcomeCase{"Good", {}, SS_COMP, WithMarker({})},
        // 18 bytes of sense, 14 of room: cut.
        OutcomeCase{"CheckConditionFixedSense",
                    {0, 0x02, 0, kDriverSense, kAtapiSense},
                    SS_ERR,
                    WithMarker(kAtapiSense)},
        OutcomeCase{"CheckConditionWithoutDriverByte",
                    {0, 0x02, 0, 0, {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0}},
                    SS_ERR,
                    WithMarker({0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0})},
        // Descriptor format: key 6, ASC/ASCQ 28/00, becomes fixed format.
        OutcomeCase{"CheckConditionDescriptorSense",
                    {0, 0x02, 0, kDriverSense, {0x72, 0x06, 0x28, 0x00, 0, 0, 0, 0}},
                    SS_ERR,
                    WithMarker({0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x28, 0x00})},
        OutcomeCase{
            "CheckConditionWithoutSense", {0, 0x02, 0, kDriverSense, {}}, SS_ERR, WithMarker({})},
        // Linux fails a short group-5 CDB on libata with DID_ERROR and no sense.
        OutcomeCase{"HostError", {0, 0, kDidError, 0, {}}, SS_ERR, WithMarker({})},
        OutcomeCase{"TimeoutHostByte", {0, 0, kDidTimeOut, 0, {}}, SS_ERR, WithMarker({})},
        OutcomeCase{"TimeoutDriverByte", {0, 0, 0, kDriverTimeout, {}}, SS_ERR, WithMarker({})},
        // A host or driver error beside CHECK CONDITION: the sense is not to be trusted.
        OutcomeCase{"HostErrorWithSense",
                    {0, 0x02, kDidError, kDriverSense, kAtapiSense},
                    SS_ERR,
                    WithMarker({})},
        OutcomeCase{
            "GoodWithDriverSense", {0, 0, 0, kDriverSense, kAtapiSense}, SS_ERR, WithMarker({})},
        OutcomeCase{"Busy", {0, 0x08, 0, 0, {}}, SS_ERR, WithMarker({})},
        OutcomeCase{"TaskAborted", {0, 0x40, 0, 0, {}}, SS_ERR, WithMarker({})},
        OutcomeCase{"IoctlFailed", {EPERM, 0, 0, 0, {}}, SS_ERR, WithMarker({})}));

TEST(SgOutcome, StaleSenseIsClearedWithinTheRoom) {
  Fixture f;
  f.fake->result = {0, 0, kDidError, 0, {}};
  Block r(0, 0, kReadCapacity, 8);
  for (int i = 0; i < 16; ++i) r.srb[SRB_ExecSCSICmd::SenseArea + i] = 0x55;
  EXPECT_EQ(r.Run(f.backend), SS_ERR);
  EXPECT_EQ(r.Sense(), Padded({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x55}));
}

TEST(SgOutcome, ConvertsDescriptorSenseFields) {
  const Bytes descriptor = {
      0x73, 0x03, 0x11, 0x05, 0,    0,    0,    34,   0x00, 0x0A,
      0x80, 0,    0,    0,    0,    0,    0x12, 0x34, 0x56, 0x78,  // information (valid)
      0x02, 0x06, 0,    0,    0x80, 0x00, 0x09, 0,                 // sense-key specific
      0x05, 0x02, 0,    0x20};                                     // block commands: ILI
  EXPECT_EQ(aspi::FixedFormatSense(descriptor),
            (Bytes{0xF1, 0, 0x23, 0x12, 0x34, 0x56, 0x78, 0x0A, 0, 0, 0, 0, 0x11, 0x05, 0, 0x80,
                   0x00, 0x09}));
  // An information value wider than 32 bits cannot be shown: no VALID bit, field 0.
  const Bytes wide = {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 12, 0x00, 0x0A,
                      0x80, 0,    0,    0,    0, 1, 0, 0,  0,    0};
  EXPECT_EQ(aspi::FixedFormatSense(wide),
            (Bytes{0x70, 0, 0x03, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x11, 0, 0, 0, 0, 0}));
  // A descriptor that claims more bytes than there are is ignored, the header is kept.
  const Bytes truncated = {0x72, 0x05, 0x24, 0x00, 0, 0, 0, 20, 0x00, 0x0A, 0x80};
  EXPECT_EQ(aspi::FixedFormatSense(truncated),
            (Bytes{0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0}));
  EXPECT_EQ(aspi::FixedFormatSense(kAtapiSense), kAtapiSense);
  EXPECT_TRUE(aspi::FixedFormatSense({}).empty());
}

TEST(SgBackend, SendsTheBlocksCdbWithItsLengthDataAndTimeout) {
  Fixture f;
  f.fake->answer = {0x00, 0x00, 0x03, 0x2D, 0x00, 0x00, 0x08, 0x00};
  Block capacity(0, 1, kReadCapacity, 8);
  EXPECT_EQ(capacity.Run(f.backend), SS_COMP);
  EXPECT_EQ(Bytes(capacity.buffer.begin(), capacity.buffer.begin() + 9),
            (Bytes{0x00, 0x00, 0x03, 0x2D, 0x00, 0x00, 0x08, 0x00, 0x00}));

  Block speed(0, 1, kSetCdSpeed, 66);
  speed.Run(f.backend);
  Block opc(0, 1, kSendOpc, 66);
  opc.Run(f.backend);

  ASSERT_EQ(f.fake->calls.size(), 3u);
  EXPECT_EQ(f.fake->calls[0].cdb, kReadCapacity);
  EXPECT_EQ(f.fake->calls[0].dataSize, 8u);
  EXPECT_EQ(f.fake->calls[0].direction, aspi::DataDirection::kFromDevice);
  EXPECT_EQ(f.fake->calls[0].timeout, aspi::kCommandTimeoutSeconds);
  EXPECT_EQ(f.fake->calls[1].cdb, kSetCdSpeed);  // all 12 bytes
  EXPECT_EQ(f.fake->calls[1].dataSize, 66u);
  EXPECT_EQ(f.fake->calls[1].timeout, aspi::kCommandTimeoutSeconds);
  EXPECT_EQ(f.fake->calls[2].timeout, aspi::kSendOpcTimeoutSeconds);
  EXPECT_GE(aspi::kSendOpcTimeoutSeconds, 120u);

  // Target 1 of adapter 0 is the PIIX slave, sg1; every node opened is closed again.
  for (const auto& [path, flags] : f.fake->opens) {
    EXPECT_EQ(path, "/dev/sg1");
    EXPECT_EQ(flags, O_RDWR | O_NONBLOCK);
  }
  EXPECT_EQ(f.fake->closes, 3);
}

// A 64 KiB answer through the request layer's long path, the stand-in and the pass-through:
// every byte arrives in its place; what the kernel reports as not transferred reads as 0.
TEST(SgBackend, CarriesA64KiBAnswerWholeAndZeroesWhatWasNotSent) {
  const ScsiCommand readCd{"READ CD", 12, {0xBE, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x10}, 65536};
  for (const int residual : {0, 2048}) {
    SCOPED_TRACE(residual);
    Fixture f;
    f.fake->answer = testbus::Pattern(65536);  // the sg driver copies its whole buffer back
    f.fake->result.residual = residual;
    testbus::ScopedBus bus(f.backend);
    const LongResult r = ExecLongScsiCommand(0, 0, readCd);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(f.fake->calls.size(), 1u);
    EXPECT_EQ(f.fake->calls[0].cdb, Bytes(readCd.cdb.begin(), readCd.cdb.begin() + 12));
    EXPECT_EQ(f.fake->calls[0].dataSize, 65536u);
    EXPECT_EQ(f.fake->calls[0].direction, aspi::DataDirection::kFromDevice);
    Bytes want = testbus::Pattern(65536);
    std::fill(want.end() - residual, want.end(), std::uint8_t{0});
    EXPECT_EQ(r.data, want);
    EXPECT_EQ(r.Received().size(), 65536u - static_cast<unsigned>(residual));
  }
}

TEST(SgBackend, RefusesRequestsForNoDeviceOrABadBlock) {
  struct Case {
    std::uint8_t ha, target, lun, cdbLen, status;
  };
  for (const Case c : {Case{2, 0, 0, 6, SS_INVALID_HA}, Case{0, 2, 0, 6, SS_NO_DEVICE},
                       Case{0, 0, 1, 6, SS_NO_DEVICE}, Case{0, 0, 0, 0, SS_INVALID_SRB},
                       Case{0, 0, 0, 17, SS_INVALID_SRB}}) {
    Fixture f;
    Block r(c.ha, c.target, kInquiry, 36);
    r.srb[SRB_ExecSCSICmd::SRB_Lun] = c.lun;
    r.srb[SRB_ExecSCSICmd::SRB_CDBLen] = c.cdbLen;
    EXPECT_EQ(r.Run(f.backend), c.status)
        << int(c.ha) << ":" << int(c.target) << " lun " << int(c.lun) << " cdb " << int(c.cdbLen);
    EXPECT_TRUE(f.fake->opens.empty());
  }
}

TEST(SgBackend, FallsBackToReadOnlyOnlyWhenWriteAccessIsRefused) {
  struct Case {
    std::vector<int> errors;
    std::vector<int> flags;  // of each open
    std::uint8_t status;
  };
  for (const Case& c : {
           Case{{EACCES}, {O_RDWR | O_NONBLOCK, O_RDONLY | O_NONBLOCK}, SS_COMP},
           Case{{EROFS}, {O_RDWR | O_NONBLOCK, O_RDONLY | O_NONBLOCK}, SS_COMP},
           Case{{EPERM, EPERM}, {O_RDWR | O_NONBLOCK, O_RDONLY | O_NONBLOCK}, SS_ERR},
           Case{{ENOENT}, {O_RDWR | O_NONBLOCK}, SS_ERR},
           Case{{EBUSY}, {O_RDWR | O_NONBLOCK}, SS_ERR},
       }) {
    Fixture f;
    f.fake->openErrors = c.errors;
    Block r(0, 0, kInquiry, 36);
    EXPECT_EQ(r.Run(f.backend), c.status) << c.errors[0];
    std::vector<int> flags;
    for (const auto& o : f.fake->opens) flags.push_back(o.second);
    EXPECT_EQ(flags, c.flags) << c.errors[0];
    EXPECT_EQ(f.fake->calls.size(), c.status == SS_COMP ? 1u : 0u);
  }
}

TEST(SgBackend, TellsWhetherTheDeviceOpensForWriting) {
  struct Case {
    int error;  // of the read-write open
    aspi::WriteAccess access;
  };
  for (const Case& c : {Case{0, aspi::WriteAccess::kGranted},
                        Case{EACCES, aspi::WriteAccess::kRefused},
                        Case{EPERM, aspi::WriteAccess::kRefused},
                        Case{EROFS, aspi::WriteAccess::kRefused},
                        Case{EBUSY, aspi::WriteAccess::kUnknown},
                        Case{ENOENT, aspi::WriteAccess::kUnknown}}) {
    Fixture f;
    f.fake->openErrors = {c.error};
    EXPECT_EQ(f.backend.DeviceWriteAccess(0, 0), c.access) << c.error;
    ASSERT_EQ(f.fake->opens.size(), 1u);
    EXPECT_EQ(f.fake->opens[0].second, O_RDWR | O_NONBLOCK);
    EXPECT_EQ(f.fake->closes, c.error == 0 ? 1 : 0);
    EXPECT_TRUE(f.fake->calls.empty());
  }
  Fixture f;
  EXPECT_EQ(f.backend.DeviceWriteAccess(0, 5), aspi::WriteAccess::kUnknown);  // no device there
  EXPECT_TRUE(f.fake->opens.empty());
}

// A folder standing in for /dev, with regular files for nodes.
class DevFolder {
 public:
  DevFolder() {
    char name[] = "/tmp/orv-sg-dev-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~DevFolder() { std::filesystem::remove_all(path_); }
  void AddNode(const std::string& name, gid_t gid, mode_t mode) {
    const std::string file = (path_ / name).string();
    std::ofstream(file).put('\0');
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), gid), 0) << std::strerror(errno);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The first of a few usual groups that exist here, other than root's.
const group* SomeGroup() {
  for (const char* name : {"cdrom", "users", "daemon"})
    if (const group* g = ::getgrnam(name); g != nullptr && g->gr_gid != 0) return g;
  return nullptr;
}

TEST(SgBackend, NotesWhyADeviceCouldNotBeOpened) {
  const group* g = SomeGroup();
  if (g == nullptr) GTEST_SKIP() << "no group to own the test nodes";
  const std::string groupName = g->gr_name;
  const gid_t gid = g->gr_gid;
  DevFolder dev;
  const std::string d = dev.path().string();
  dev.AddNode("sg0", gid, 0660);  // CD-ROM, group access would help
  dev.AddNode("sg1", gid, 0600);  // CD-ROM, group has no access
  dev.AddNode("sg3", gid, 0660);  // the disk

  auto fake = std::make_shared<FakePassThrough>();
  aspi::SgBackend backend({.sysfsRoot = kPiix, .deviceDir = dev.path(), .passThrough = fake});
  struct Case {
    std::uint8_t ha, target;
    std::vector<int> errors;
    std::string note;
  };
  for (const Case& c : {
           Case{0,
                0,
                {EACCES, EACCES},
                "  " + d + "/sg0: access refused; join group '" + groupName +
                    "' (sudo usermod -aG " + groupName + " $USER) and log in again"},
           Case{0,
                1,
                {EPERM, EACCES},
                "  " + d + "/sg1: access refused (group '" + groupName +
                    "', mode 0600); ask for read-write access to it"},
           Case{1,
                1,
                {EACCES, EACCES},
                "  " + d + "/sg3: access refused (group '" + groupName +
                    "'); only CD-ROM devices need access"},
           Case{1, 0, {ENOENT}, "  " + d + "/sg2: cannot open (No such file or directory)"},
           Case{0, 0, {}, ""},        // opened: the earlier note is gone
           Case{0, 0, {EACCES}, ""},  // read-only is enough for this request
       }) {
    fake->openErrors = c.errors;
    fake->opens.clear();
    Block r(c.ha, c.target, kInquiry, 36);
    r.Run(backend);
    EXPECT_EQ(backend.DeviceNote(c.ha, c.target), c.note);
  }
  EXPECT_EQ(backend.DeviceNote(0, 7), "");  // never asked
  EXPECT_EQ(backend.DeviceNote(9, 0), "");  // no such adapter
}

// The Linux pass-through on nodes that are not SCSI devices: the ioctl fails, the request fails
// without sense; a node that has gone fails at open.
TEST(SgBackend, LinuxPassThroughFailsCleanlyOnNodesThatAreNoScsiDevice) {
  DevFolder dev;
  dev.AddNode("sg0", ::getegid(), 0600);
  aspi::LinuxPassThrough pt;
  const int fd = pt.Open((dev.path() / "sg0").string(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::uint8_t data[36] = {};
  const PassThroughResult result =
      pt.Execute(fd, {kInquiry, data, aspi::DataDirection::kFromDevice, 1});
  pt.Close(fd);
  EXPECT_NE(result.sysError, 0);
  EXPECT_LT(pt.Open((dev.path() / "gone").string(), O_RDONLY), 0);

  aspi::SgBackend backend({.sysfsRoot = kPiix, .deviceDir = dev.path()});
  Block onFile(0, 0, kInquiry, 36);
  EXPECT_EQ(onFile.Run(backend), SS_ERR);
  EXPECT_EQ(onFile.Sense(), Padded({}));
  Block gone(0, 1, kInquiry, 36);  // sg1 is listed in sysfs but has no node
  EXPECT_EQ(gone.Run(backend), SS_ERR);
  EXPECT_EQ(backend.DeviceNote(0, 1),
            "  " + (dev.path() / "sg1").string() + ": cannot open (No such file or directory)");
}

}  // namespace

// Holding a drive for an inspection, through the fake opener: which nodes are opened how, when
// another program's hold makes the claim give up, and that the held node carries the commands.
TEST(SgBackend, HoldsTheDriveForAnInspectionAsBurnersDo) {
  const std::filesystem::path data = std::filesystem::path(ORV_TEST_DATA_DIR);
  const std::filesystem::path srOnly = data / "sysfs" / "sr-only";
  constexpr int kRo = O_RDONLY | O_NONBLOCK, kRw = O_RDWR | O_NONBLOCK;
  using Opens = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char* name;
    std::filesystem::path tree;
    const char* mountInfo;
    std::vector<int> errors;  // of each open in turn
    aspi::ClaimOutcome outcome;
    Opens opens;  // by the claim and then one READ CAPACITY
    int waits;
  };
  const aspi::ClaimOutcome go = aspi::ClaimOutcome::kGoAhead, busy = aspi::ClaimOutcome::kInUse;
  for (const Case& c : {
           Case{"free: block node, then the sg node that carries the commands",
                kPiix,
                "none.txt",
                {},
                go,
                {{"/dev/sr0", kRo | O_EXCL}, {"/dev/sg0", kRw | O_EXCL}},
                0},
           Case{"a burner holds the block node: five tries, nothing sent",
                kPiix,
                "none.txt",
                {EBUSY, EBUSY, EBUSY, EBUSY, EBUSY},
                busy,
                Opens(5, {"/dev/sr0", kRo | O_EXCL}),
                4},
           Case{"another program holds the sg node: the block node is let go each time",
                kPiix,
                "none.txt",
                {0, EBUSY, 0, EBUSY, 0, EBUSY, 0, EBUSY, 0, EBUSY},
                busy,
                [] {
                  Opens o;
                  for (int i = 0; i < 5; ++i) {
                    o.push_back({"/dev/sr0", kRo | O_EXCL});
                    o.push_back({"/dev/sg0", kRw | O_EXCL});
                  }
                  return o;
                }(),
                4},
           Case{"the burner finishes while the claim waits",
                kPiix,
                "none.txt",
                {EBUSY, EBUSY},
                go,
                {{"/dev/sr0", kRo | O_EXCL},
                 {"/dev/sr0", kRo | O_EXCL},
                 {"/dev/sr0", kRo | O_EXCL},
                 {"/dev/sg0", kRw | O_EXCL}},
                2},
           Case{"mounted: the block node is left alone, the sg node held",
                kPiix,
                "sr0.txt",
                {},
                go,
                {{"/dev/sg0", kRw | O_EXCL}},
                0},
           Case{"block node refused: the sg node is held all the same",
                kPiix,
                "none.txt",
                {EACCES},
                go,
                {{"/dev/sr0", kRo | O_EXCL}, {"/dev/sg0", kRw | O_EXCL}},
                0},
           Case{"sg node read-only: not held; the command opens it as outside an inspection",
                kPiix,
                "none.txt",
                {0, EACCES, EACCES},
                go,
                {{"/dev/sr0", kRo | O_EXCL},
                 {"/dev/sg0", kRw | O_EXCL},
                 {"/dev/sg0", kRw},
                 {"/dev/sg0", kRo}},
                0},
           Case{"nodes gone: go ahead, the command fails as it would",
                kPiix,
                "none.txt",
                {ENOENT, ENOENT, ENOENT},
                go,
                {{"/dev/sr0", kRo | O_EXCL}, {"/dev/sg0", kRw | O_EXCL}, {"/dev/sg0", kRw}},
                0},
           Case{"no sg driver: the block node carries the commands, held",
                srOnly,
                "none.txt",
                {},
                go,
                {{"/dev/sr0", kRw | O_EXCL}},
                0},
           Case{"no sg driver, read access only: held read-only",
                srOnly,
                "none.txt",
                {EACCES},
                go,
                {{"/dev/sr0", kRw | O_EXCL}, {"/dev/sr0", kRo | O_EXCL}},
                0},
           Case{"no sg driver, held by a burner",
                srOnly,
                "none.txt",
                {EBUSY, EBUSY, EBUSY, EBUSY, EBUSY},
                busy,
                Opens(5, {"/dev/sr0", kRw | O_EXCL}),
                4},
           Case{"no sg driver, mounted: the block node without O_EXCL",
                srOnly,
                "sr0.txt",
                {},
                go,
                {{"/dev/sr0", kRw}},
                0},
       }) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_shared<FakePassThrough>();
    fake->openErrors = c.errors;
    std::vector<std::chrono::milliseconds> waits;
    {
      aspi::SgBackend backend({.sysfsRoot = c.tree,
                               .deviceDir = "/dev",
                               .passThrough = fake,
                               .mountInfo = data / "mountinfo" / c.mountInfo,
                               .wait = [&](std::chrono::milliseconds t) { waits.push_back(t); }});
      ASSERT_EQ(backend.ClaimDevice(0, 0), c.outcome);
      if (c.outcome == go) {
        Block capacity(0, 0, kReadCapacity, 8);
        capacity.Run(backend);
        backend.ReleaseDevice(0, 0);
      }
      EXPECT_EQ(fake->opens, c.opens);
      // Everything opened is closed when the inspection ends, not later.
      int opened = 0;
      for (std::size_t i = 0; i < fake->opens.size(); ++i)
        opened += i >= c.errors.size() || c.errors[i] == 0;
      EXPECT_EQ(fake->closes, opened);
    }
    EXPECT_EQ(fake->calls.size(), c.outcome == go && fake->closes > 0 ? 1u : 0u);
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(c.waits, aspi::kClaimInterval));
  }
  EXPECT_GE(aspi::kClaimInterval * (aspi::kClaimAttempts - 1), std::chrono::milliseconds(1500));
}

TEST(SgBackend, HoldsNothingForDevicesItDoesNotHave) {
  Fixture f;
  EXPECT_EQ(f.backend.ClaimDevice(0, 5), aspi::ClaimOutcome::kGoAhead);
  EXPECT_EQ(f.backend.ClaimDevice(7, 0), aspi::ClaimOutcome::kGoAhead);
  f.backend.ReleaseDevice(0, 0);  // never held
  EXPECT_TRUE(f.fake->opens.empty());
}

TEST(SgBackend, FindsTheDiscInTheMountTableByDeviceNumber) {
  const std::string table =
      "22 1 0:20 / /sys rw,relatime - sysfs sysfs rw\n"
      "30 1 8:1 / /media/11:0 rw - ext4 /dev/sda1 rw\n"
      "31 1 11:10 / /mnt ro - iso9660 /dev/sr10 ro";
  struct Case {
    std::string_view device;
    bool mounted;
  };
  for (const Case c : {Case{"11:10", true}, Case{"8:1", true}, Case{"11:0", false},
                       Case{"11:1", false}, Case{"0:2", false}, Case{"", false}})
    EXPECT_EQ(aspi::IsMounted(table, c.device), c.mounted) << c.device;
  EXPECT_FALSE(aspi::IsMounted("", "11:0"));
}

namespace {

const std::filesystem::path kDesktop =
    std::filesystem::path(ORV_TEST_DATA_DIR) / "sysfs" / "desktop";

// A copy of the desktop tree whose hosts can be unplugged and plugged back: unplugging removes
// the class links of the host and of its devices, as the kernel does.
class HotplugTree {
 public:
  HotplugTree() {
    root_ = std::filesystem::temp_directory_path() /
            ("orv-hotplug-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::remove_all(root_);
    std::filesystem::copy(
        kDesktop, root_,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  }
  ~HotplugTree() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

  void Unplug(unsigned host) {
    ForLinks(host, [](const auto& link, const auto&) { std::filesystem::remove(link); });
  }
  void Plug(unsigned host) {
    ForLinks(host, [](const auto& link, const auto& original) {
      if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
        std::filesystem::copy_symlink(original, link);
    });
  }

 private:
  template <class F>
  void ForLinks(unsigned host, F f) {
    const std::string marker = "/host" + std::to_string(host) + "/";
    for (const char* cls : {"scsi_host", "scsi_generic", "block"}) {
      for (const auto& entry : std::filesystem::directory_iterator(kDesktop / "class" / cls)) {
        const std::string target = std::filesystem::read_symlink(entry.path()).string() + "/";
        if (target.find(marker) != std::string::npos)
          f(root_ / "class" / cls / entry.path().filename(), entry.path());
      }
    }
  }
  static inline int counter_ = 0;
  std::filesystem::path root_;
};

std::vector<std::pair<unsigned, std::size_t>> HostsAndDevices(const aspi::SgBackend& b) {
  std::vector<std::pair<unsigned, std::size_t>> list;
  for (const aspi::AdapterEntry& a : b.adapters()) list.emplace_back(a.host, a.devices.size());
  return list;
}

}  // namespace

// Drives unplugged and plugged in: an adapter that stays keeps its number, a vanished one answers
// no more and its device is gone, one that comes back gets its old number, a new one the next.
TEST(SgBackend, RescanKeepsTheNumbersOfAdaptersThatStay) {
  using List = std::vector<std::pair<unsigned, std::size_t>>;
  HotplugTree tree;
  tree.Unplug(10);  // the USB writer is not there at start
  auto fake = std::make_shared<FakePassThrough>();
  aspi::SgBackend backend({.sysfsRoot = tree.root(), .deviceDir = "/dev", .passThrough = fake});
  EXPECT_EQ(HostsAndDevices(backend), (List{{0, 1}, {2, 1}, {9, 1}}));
  EXPECT_FALSE(backend.Rescan());  // nothing changed

  tree.Plug(10);
  EXPECT_TRUE(backend.Rescan());
  EXPECT_EQ(HostsAndDevices(backend), (List{{0, 1}, {2, 1}, {9, 1}, {10, 1}}));
  EXPECT_EQ(backend.FindByNode("sr1"), (std::pair<std::uint8_t, std::uint8_t>{3, 0}));
  EXPECT_EQ(backend.FindByNode("sg10"), (std::pair<std::uint8_t, std::uint8_t>{3, 0}));
  EXPECT_EQ(backend.BlockNodeOf(3, 0), "sr1");
  EXPECT_FALSE(backend.DeviceGone(3, 0));
  // The same through the backend seam's hot-plug side, with the backend's folders.
  aspi::Backend& seam = backend;
  aspi::HotPlug* hotplug = seam.Hotplug();
  ASSERT_NE(hotplug, nullptr);
  EXPECT_EQ(hotplug->FindByNode("sr1"), (std::pair<std::uint8_t, std::uint8_t>{3, 0}));
  const std::vector<std::string> nodes = hotplug->BlockNodes();
  EXPECT_NE(std::find(nodes.begin(), nodes.end(), "sr1"), nodes.end());
  EXPECT_EQ(hotplug->DeviceFolder(), "/dev");
  EXPECT_EQ(hotplug->SysfsRoot(), tree.root());

  // The card reader (adapter 2) goes: the writer keeps number 3.
  tree.Unplug(9);
  EXPECT_TRUE(backend.Rescan());
  EXPECT_EQ(HostsAndDevices(backend), (List{{0, 1}, {2, 1}, {9, 0}, {10, 1}}));
  EXPECT_EQ(backend.SupportInfo() & 0xFF, 4u);
  aspi::Request inquiry;
  inquiry.kind = SC_HA_INQUIRY;
  inquiry.haId = 2;
  EXPECT_EQ(backend.HostAdapterInquiry(inquiry).status, SS_INVALID_HA);
  inquiry.haId = 3;
  EXPECT_EQ(backend.HostAdapterInquiry(inquiry).status, SS_COMP);
  aspi::Request exec;
  exec.haId = 2;
  EXPECT_EQ(backend.Execute(exec).status, SS_INVALID_HA);
  EXPECT_EQ(backend.FindByNode("sg2"), std::nullopt);

  // The writer goes while listed: DeviceGone before any rescan, then its adapter answers no more.
  tree.Unplug(10);
  EXPECT_TRUE(backend.DeviceGone(3, 0));
  EXPECT_FALSE(backend.DeviceGone(1, 0));
  EXPECT_TRUE(backend.Rescan());
  EXPECT_EQ(HostsAndDevices(backend), (List{{0, 1}, {2, 1}, {9, 0}, {10, 0}}));

  // The card reader comes back on its host: its old number again.
  tree.Plug(9);
  EXPECT_TRUE(backend.Rescan());
  EXPECT_EQ(HostsAndDevices(backend), (List{{0, 1}, {2, 1}, {9, 1}, {10, 0}}));
}

// The sg driver copies its whole buffer back, an earlier command's bytes included, even when
// the drive sent less: what the drive did not send reads as 0.
TEST(SgBackend, BytesTheDriveDidNotSendReadAsZero) {
  Fixture f;
  f.fake->answer = Bytes(28, 0xA5);  // stale bytes the kernel's buffer still held
  f.fake->result.residual = 24;      // the drive sent 4 of the 28
  std::array<std::uint8_t, 28> data{};
  aspi::Request request;
  request.cdbBytes = {0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0};
  request.cdbLength = 10;
  request.direction = aspi::Direction::kIn;
  request.data = data;
  const aspi::ExecOutcome outcome = f.backend.Execute(request);
  EXPECT_EQ(outcome.bytesMoved, 4u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), Bytes(4, 0xA5));
  EXPECT_EQ(Bytes(data.begin() + 4, data.end()), Bytes(24, 0));
}
