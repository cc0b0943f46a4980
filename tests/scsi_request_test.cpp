// The request layer: the exact request blocks that reach the manager, the wait, sense texts and
// range errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestBus.h"
#include "aspi/BufferTable.h"
#include "base/SysUtils.h"
#include "scsi/RequestLayer.h"
#include "scsi/Trace.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// "xx" marks a byte the test does not fix (the buffer handle).
void ExpectBlock(const Bytes& block, const std::string& expectedHex) {
  std::vector<std::string> cells;
  std::istringstream words(expectedHex);
  for (std::string w; words >> w;) cells.push_back(w);
  ASSERT_EQ(cells.size(), block.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (cells[i] == "xx") continue;
    EXPECT_EQ(block[i], std::stoul(cells[i], nullptr, 16)) << "block offset " << i;
  }
}

struct CommandCase {
  const char* name;
  const ScsiCommand& command;
  // The 80-byte execute block as sent to host adapter 3, target 5.
  const char* block;
};

const CommandCase kCommands[] = {
    {"Inquiry", commands::Inquiry,
     "02 00 03 08 00 00 00 00  05 00 00 00 24 00 00 00  xx xx xx xx 0E 06 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "12 00 00 00 24 00 00 00 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadCapacity", commands::ReadCapacity,
     "02 00 03 08 00 00 00 00  05 00 00 00 08 00 00 00  xx xx xx xx 0E 0A 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "25 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"SetCdSpeed", commands::SetCdSpeed,
     "02 00 03 08 00 00 00 00  05 00 00 00 42 00 00 00  xx xx xx xx 0E 0C 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "BB 00 FF FF FF FF 00 00 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"SendOpcInformation", commands::SendOpcInformation,
     "02 00 03 08 00 00 00 00  05 00 00 00 42 00 00 00  xx xx xx xx 0E 0A 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "54 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadDiscInformation", commands::ReadDiscInformation,
     "02 00 03 08 00 00 00 00  05 00 00 00 42 00 00 00  xx xx xx xx 0E 0A 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "51 00 00 00 00 00 00 00 42 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadTocPmaAtip", commands::ReadTocPmaAtip,
     "02 00 03 08 00 00 00 00  05 00 00 00 1C 00 00 00  xx xx xx xx 0E 0A 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "43 00 04 00 00 00 00 00 1C 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"GetConfiguration", commands::GetConfiguration,
     "02 00 03 08 00 00 00 00  05 00 00 00 08 00 00 00  xx xx xx xx 0E 0A 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "46 01 00 00 00 00 00 00 08 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadDvdPreRecorded", commands::ReadDvdPreRecorded,
     "02 00 03 08 00 00 00 00  05 00 00 00 2C 00 00 00  xx xx xx xx 0E 0C 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "AD 00 00 00 00 00 00 0E 00 2C 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadDvdAdip", commands::ReadDvdAdip,
     "02 00 03 08 00 00 00 00  05 00 00 00 04 01 00 00  xx xx xx xx 0E 0C 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "AD 00 00 00 00 00 00 11 01 04 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"ReadBdDiscInfo", commands::ReadBdDiscInfo,
     "02 00 03 08 00 00 00 00  05 00 00 00 74 00 00 00  xx xx xx xx 0E 0C 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "AD 01 00 00 00 00 00 00 00 74 00 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
    {"GetPerformanceWriteSpeeds", commands::GetPerformanceWriteSpeeds,
     "02 00 03 08 00 00 00 00  05 00 00 00 08 01 00 00  xx xx xx xx 0E 0C 00 00  00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "AC 00 00 00 00 00 00 00 00 10 03 00 00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00"},
};

// A bus of four empty adapters and one on adapter 3 whose target 5 answers every command.
std::string BusWithDrive(const std::string& commandsJson) {
  return R"({"adapters":[{},{},{},{"targets":{"5":{"commands":)" + commandsJson + "}}}]}";
}

class RequestLayerTest : public ::testing::Test {};

TEST_F(RequestLayerTest, EachCommandReachesTheManagerWithItsExactBlock) {
  testbus::ScopedBus bus(
      BusWithDrive(R"({"12":{},"25":{},"BB":{},"54":{},"51":{},"43":{},"46":{},"AD":{},"AC":{}})"));
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    const ScsiResult r = ExecScsiCommand(3, 5, c.command);
    EXPECT_TRUE(r.ok());
    const auto blocks = bus.Blocks();
    ASSERT_FALSE(blocks.empty());
    ExpectBlock(blocks.back(), c.block);
    EXPECT_NE(srb::Le32(blocks.back().data() + SRB_ExecSCSICmd::SRB_BufPointer), 0u);
  }
}

TEST_F(RequestLayerTest, InquiryCarriesTheLunInCdbByteOne) {
  EXPECT_EQ(commands::InquiryForLun(0).cdb[1], 0x00);
  EXPECT_EQ(commands::InquiryForLun(7).cdb[1], 0xE0);
  EXPECT_THROW(commands::InquiryForLun(8), base::ERangeError);
}

TEST_F(RequestLayerTest, AnswerIsCutToTheTransferLengthAndTheRestOfTheBufferIsZero) {
  // 40 bytes offered to a 36-byte INQUIRY; 4 bytes to a 66-byte READ DISC INFORMATION.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "AB ";
  testbus::ScopedBus bus(
      BusWithDrive(R"({"12":{"data":")" + forty + R"("},"51":{"data":"01 02 03 04"}})"));
  const ScsiResult inquiry = ExecScsiCommand(3, 5, commands::Inquiry);
  EXPECT_EQ((*inquiry.data)[35], 0xAB);
  for (std::size_t i = 36; i < inquiry.data->size(); ++i) ASSERT_EQ((*inquiry.data)[i], 0) << i;
  const ScsiResult disc = ExecScsiCommand(3, 5, commands::ReadDiscInformation);
  EXPECT_EQ((*disc.data)[3], 0x04);
  for (std::size_t i = 4; i < disc.data->size(); ++i) ASSERT_EQ((*disc.data)[i], 0) << i;
}

struct SenseCase {
  const char* response;  // the READ CAPACITY response of the drive
  std::uint8_t status;
  std::uint8_t key;
  const char* message;
};

TEST_F(RequestLayerTest, FailuresGiveTheSenseKeyOfSenseByteTwoAndItsText) {
  const SenseCase cases[] = {
      {R"({"status":4,"sense":"70 00 02 00 00 00 00 0A 00 00 00 00 3A 00"})", 4, 2,
       "Drive not ready"},
      {R"({"status":4,"sense":"70 00 25 00 00 00 00 0A 00 00 00 00 24 00"})", 4, 5,
       "Request can't perform"},
      {R"({"status":4,"sense":"70 00 06 00 00 00 00 0A 00 00 00 00 28 00"})", 4, 6,
       "New Disk in Drive"},
      {R"({"status":4,"sense":"70 00 03 00 00 00 00 0A 00 00 00 00 11 00"})", 4, 3, "Error"},
      {R"({"status":4})", 4, 0, "Error"},  // no sense data: the cleared block reads key 0
      {R"({"status":130,"sense":"70 00 F2"})", 130, 2, "Drive not ready"},  // high bits ignored
  };
  for (const SenseCase& c : cases) {
    SCOPED_TRACE(c.response);
    testbus::ScopedBus bus(BusWithDrive(std::string(R"({"25":)") + c.response + "}"));
    const ScsiResult r = ExecScsiCommand(3, 5, commands::ReadCapacity);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.senseKey, c.key);
    EXPECT_EQ(SenseKeyMessage(r.senseKey), c.message);
  }
}

TEST_F(RequestLayerTest, UnlistedCommandsAndMissingDevicesFail) {
  testbus::ScopedBus bus(BusWithDrive("{}"));
  const ScsiResult unknown = ExecScsiCommand(3, 5, commands::ReadTocPmaAtip);
  EXPECT_EQ(unknown.status, SS_ERR);
  EXPECT_EQ(unknown.senseKey, 5);  // ILLEGAL REQUEST, invalid operation code
  const ScsiResult noDevice = ExecScsiCommand(3, 4, commands::ReadCapacity);
  EXPECT_EQ(noDevice.status, SS_ERR);
  EXPECT_EQ(noDevice.senseKey, 0);
  const ScsiResult noAdapter = ExecScsiCommand(9, 0, commands::ReadCapacity);
  EXPECT_EQ(noAdapter.status, SS_INVALID_HA);
}

TEST_F(RequestLayerTest, WithoutAManagerEveryRequestEndsWithAFailure) {
  testbus::ScopedBus bus(std::shared_ptr<aspi::Backend>(nullptr));
  EXPECT_EQ((GetASPI32SupportInfo() >> 8) & 0xFF, SS_NO_ASPI);
  EXPECT_EQ(ExecScsiCommand(0, 0, commands::ReadCapacity).status, SS_NO_ASPI);
}

TEST_F(RequestLayerTest, NumbersAbove255AreRangeErrorsAndNothingIsSent) {
  testbus::ScopedBus bus(BusWithDrive(R"({"25":{}})"));
  EXPECT_THROW(ExecScsiCommand(256, 5, commands::ReadCapacity), base::ERangeError);
  EXPECT_THROW(ExecScsiCommand(3, 256, commands::ReadCapacity), base::ERangeError);
  EXPECT_TRUE(bus.Blocks().empty());
  EXPECT_TRUE(ExecScsiCommand(3, 5, commands::ReadCapacity).ok());
}

TEST_F(RequestLayerTest, ClearBufferZeroesExactlyCountBytesAndStopsAtIndex1001) {
  std::array<std::uint8_t, 61> block;
  block.fill(0xAA);
  ClearBuffer(block, 60);
  for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(block[60], 0xAA);

  auto buffer = std::make_unique<std::array<std::uint8_t, 1002>>();
  buffer->fill(0xAA);
  EXPECT_NO_THROW(ClearBuffer(std::span(*buffer).first(1001), 1001));
  buffer->fill(0xAA);
  EXPECT_THROW(ClearBuffer(*buffer, 1002), base::ERangeError);
  for (std::size_t i = 0; i <= 1000; ++i) ASSERT_EQ((*buffer)[i], 0) << i;
  EXPECT_EQ((*buffer)[1001], 0xAA);
  // Never past the area it is given.
  std::array<std::uint8_t, 12> small{};
  EXPECT_THROW(ClearBuffer(small, 13), base::ERangeError);
}

TEST_F(RequestLayerTest, WaitsForAStatusThatAnotherThreadWritesLater) {
  testbus::ScopedBus bus(BusWithDrive(
      R"({"25":{"data":"00 05 7E 3F 00 00 08 00","delay_ms":50,"complete":"later"},
          "51":{"status":4,"sense":"70 00 02","complete":"later"}})"));
  const auto start = std::chrono::steady_clock::now();
  const ScsiResult r = ExecScsiCommand(3, 5, commands::ReadCapacity);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r.data)[1], 0x05);
  EXPECT_EQ((*r.data)[3], 0x3F);
  const ScsiResult failed = ExecScsiCommand(3, 5, commands::ReadDiscInformation);
  EXPECT_EQ(failed.status, SS_ERR);
  EXPECT_EQ(failed.senseKey, 2);
}

TEST_F(RequestLayerTest, WaitHookRunsWhileARequestIsPendingOnItsOwnThreadOnly) {
  testbus::ScopedBus bus(BusWithDrive(
      R"({"25":{"data":"00 05 7E 3F 00 00 08 00","delay_ms":30},
          "51":{"status":4,"sense":"70 00 02","delay_ms":30}})"));
  int calls = 0;
  {
    const RequestWaitScope hook([&] {
      ++calls;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const ScsiResult r = ExecScsiCommand(3, 5, commands::ReadCapacity);
    EXPECT_GT(calls, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ((*r.data)[3], 0x3F);
    // Another thread's wait does not run this thread's hook.
    const int before = calls;
    std::thread([] { ExecScsiCommand(3, 5, commands::ReadCapacity); }).join();
    EXPECT_EQ(calls, before);
    const ScsiResult failed = ExecScsiCommand(3, 5, commands::ReadDiscInformation);
    EXPECT_EQ(failed.status, SS_ERR);
    EXPECT_EQ(failed.senseKey, 2);
  }
  const int after = calls;
  ExecScsiCommand(3, 5, commands::ReadCapacity);
  EXPECT_EQ(calls, after);  // the scope has ended
}

// Each drive has its own worker: a command to one drive does not wait for another drive's.
TEST_F(RequestLayerTest, DifferentDrivesRunAtTheSameTime) {
  struct TwoDrives : aspi::Backend {
    std::mutex mutex;
    std::condition_variable changed;
    bool secondRan = false;
    bool firstSawSecond = false;
    std::uint32_t SupportInfo() override { return 0x0101; }
    aspi::AdapterOutcome HostAdapterInquiry(const aspi::Request&) override { return {}; }
    aspi::DeviceTypeOutcome GetDeviceType(const aspi::Request&) override { return {}; }
    aspi::ExecOutcome Execute(const aspi::Request& request) override {
      std::unique_lock lock(mutex);
      if (request.target == 0) {  // waits (boundedly) for the other drive's command
        firstSawSecond =
            changed.wait_for(lock, std::chrono::seconds(10), [this] { return secondRan; });
      } else {
        secondRan = true;
        changed.notify_all();
      }
      return {};
    }
  };
  auto backend = std::make_shared<TwoDrives>();
  testbus::ScopedBus bus(backend);
  std::thread first([] { EXPECT_TRUE(ExecScsiCommand(0, 0, commands::ReadCapacity).ok()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ExecScsiCommand(0, 1, commands::ReadCapacity).ok());
  first.join();
  EXPECT_TRUE(backend->firstSawSecond);
}

// The manager stores the status last and touches the block no more: a waiter that polls may free
// the block the moment it sees the status (the sanitizer build would catch a late write).
TEST_F(RequestLayerTest, APollingWaiterMayFreeTheBlockAtOnce) {
  // An answer that takes time goes through the drive's worker.
  testbus::ScopedBus bus(
      BusWithDrive(R"({"25":{"data":"00 05 7E 3F 00 00 08 00","delay_ms":1}})"));
  const RequestWaitScope poll([] {});
  for (int i = 0; i < 200; ++i) {
    auto data = std::make_unique<DataBuffer>();
    aspi::BufferRegistration registration(*data);
    auto block = std::make_unique<SRB_ExecSCSICmd>();
    (*block)[SRB_ExecSCSICmd::SRB_Cmd] = SC_EXEC_SCSI_CMD;
    (*block)[SRB_ExecSCSICmd::SRB_HaId] = 3;
    (*block)[SRB_ExecSCSICmd::SRB_Target] = 5;
    (*block)[SRB_ExecSCSICmd::SRB_Flags] = SRB_DIR_IN;
    (*block)[SRB_ExecSCSICmd::SRB_CDBLen] = 10;
    (*block)[SRB_ExecSCSICmd::CDBByte] = 0x25;
    srb::SetLe32(block->data() + SRB_ExecSCSICmd::SRB_BufLen, 8);
    srb::SetLe32(block->data() + SRB_ExecSCSICmd::SRB_BufPointer, registration.handle());
    SendASPI32Command(block->data());
    while (srb::LoadStatus(block->data()) == SS_PENDING) {
    }
    ASSERT_EQ(srb::LoadStatus(block->data()), SS_COMP);
    block.reset();
  }
}

TEST_F(RequestLayerTest, TheManagerWritesTheOutcomeIntoTheBlock) {
  // Sense cut to SRB_SenseLen, the rest of the sense area untouched; host and target status.
  struct Backend : aspi::Backend {
    std::uint32_t SupportInfo() override { return 0x0101; }
    aspi::AdapterOutcome HostAdapterInquiry(const aspi::Request&) override { return {}; }
    aspi::DeviceTypeOutcome GetDeviceType(const aspi::Request&) override { return {}; }
    aspi::ExecOutcome Execute(const aspi::Request& request) override {
      EXPECT_EQ(request.senseRoom, 3);
      EXPECT_EQ(request.cdb().size(), 10u);
      EXPECT_EQ(request.data.size(), 8u);
      EXPECT_EQ(request.direction, aspi::Direction::kIn);
      return {SS_ERR, HASTAT_DO_DU, STATUS_CHKCOND, {0x70, 0x00, 0x05, 0x00, 0x00}, 0};
    }
  };
  testbus::ScopedBus bus(std::make_shared<Backend>());
  std::array<std::uint8_t, 8> data{};
  aspi::BufferRegistration registration(data);
  SRB_ExecSCSICmd block;
  block[SRB_ExecSCSICmd::SRB_Cmd] = SC_EXEC_SCSI_CMD;
  block[SRB_ExecSCSICmd::SRB_Flags] = SRB_DIR_IN;
  block[SRB_ExecSCSICmd::SRB_CDBLen] = 10;
  block[SRB_ExecSCSICmd::SRB_SenseLen] = 3;
  block[SRB_ExecSCSICmd::CDBByte] = 0x25;
  block[SRB_ExecSCSICmd::SenseArea + 3] = 0xEE;
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufLen, 8);
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufPointer, registration.handle());
  EXPECT_EQ(SubmitAndWait(block), SS_ERR);
  EXPECT_EQ(block[SRB_ExecSCSICmd::SRB_HaStat], HASTAT_DO_DU);
  EXPECT_EQ(block[SRB_ExecSCSICmd::SRB_TargStat], STATUS_CHKCOND);
  EXPECT_EQ(block[SRB_ExecSCSICmd::SenseArea + 2], 0x05);
  EXPECT_EQ(block[SRB_ExecSCSICmd::SenseArea + 3], 0xEE);

  // A block the manager cannot serve never reaches the backend.
  block[SRB_ExecSCSICmd::SRB_Status] = SS_PENDING;
  block[SRB_ExecSCSICmd::SRB_CDBLen] = 17;
  EXPECT_EQ(SubmitAndWait(block), SS_INVALID_SRB);
  block[SRB_ExecSCSICmd::SRB_Status] = SS_PENDING;
  block[SRB_ExecSCSICmd::SRB_CDBLen] = 10;
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufPointer, registration.handle() + 1);
  EXPECT_EQ(SubmitAndWait(block), SS_INVALID_SRB);
}

TEST_F(RequestLayerTest, TraceWritesOneLinePerRequestWithSenseOnFailure) {
  std::vector<std::string> lines;
  const TraceScope trace([&](const std::string& line) { lines.push_back(line); });
  testbus::ScopedBus bus(BusWithDrive(
      R"({"25":{},"51":{"status":4,"sense":"70 00 02 00"},"54":{"status":4,"host_status":11}})"));
  ExecScsiCommand(3, 5, commands::ReadCapacity);
  ExecScsiCommand(3, 5, commands::ReadDiscInformation);
  ExecScsiCommand(3, 5, commands::SendOpcInformation);
  ExecScsiCommand(3, 4, commands::ReadCapacity);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0],
            "EXEC_SCSI_CMD \"READ CAPACITY\" ha=3 target=5 cdb=[25 00 00 00 00 00 00 00 00 00] "
            "cdblen=10 buflen=8 status=0x01 hastat=0x00 targstat=0x00");
  EXPECT_EQ(lines[1],
            "EXEC_SCSI_CMD \"READ DISC INFORMATION\" ha=3 target=5 cdb=[51 00 00 00 00 00 00 00 "
            "42 00] cdblen=10 buflen=66 status=0x04 hastat=0x00 targstat=0x02 "
            "sense=[70 00 02 00 00 00 00 00 00 00 00 00 00 00]");
  // A command that timed out and a device that is not there, told apart.
  EXPECT_NE(lines[2].find("\"SEND OPC INFORMATION\""), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("status=0x04 hastat=0x0B targstat=0x00"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("status=0x04 hastat=0x11 targstat=0x00"), std::string::npos) << lines[3];
}

// The observer gets each request as values: an execute request's CDB at its stated length, the
// answer cut to the transfer length on success with the bytes the drive sent, the sense area on
// failure; and the adapter inquiry's identifier. Each result carries its own record too.
TEST_F(RequestLayerTest, ObserverGetsEveryRequestAsValues) {
  std::vector<RequestRecord> records;
  testbus::ScopedBus bus(BusWithDrive(
      R"({"25":{"data":"00 01 02 03 00 00 08 00 FF FF"},"43":{"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 24 00"},"51":{"data":"00 20 0E"}})"));
  {
    const aspi::ObserverScope observer([&](const RequestRecord& r) { records.push_back(r); });
    ExecScsiCommand(3, 5, commands::ReadCapacity);
    ExecScsiCommand(3, 5, commands::ReadTocPmaAtip);
    SRB_HAInquiry inquiry;
    inquiry[SRB_HAInquiry::SRB_Cmd] = SC_HA_INQUIRY;
    inquiry[SRB_HAInquiry::SRB_HaId] = 3;
    SubmitAndWait(inquiry);
  }
  // No longer observed; the result still has its record, with the short answer told as short.
  const ScsiResult shortAnswer = ExecScsiCommand(3, 5, commands::ReadDiscInformation);
  EXPECT_EQ(shortAnswer.record.bytesTransferred, 3u);
  EXPECT_EQ(shortAnswer.Received().size(), 3u);
  EXPECT_EQ(shortAnswer.record.data.size(), 66u);

  ASSERT_EQ(records.size(), 3u);
  const RequestRecord& capacity = records[0];
  EXPECT_EQ(capacity.kind, RequestRecord::Kind::Execute);
  EXPECT_EQ(capacity.haId, 3);
  EXPECT_EQ(capacity.targetId, 5);
  EXPECT_EQ(capacity.status, SS_COMP);
  EXPECT_EQ(capacity.cdb, (std::vector<std::uint8_t>{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(capacity.transferLength, 8u);
  EXPECT_EQ(capacity.data, (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 8, 0}));
  EXPECT_EQ(capacity.bytesTransferred, 8u);  // ten bytes offered, eight asked for
  EXPECT_TRUE(capacity.sense.empty());

  const RequestRecord& atip = records[1];
  EXPECT_EQ(atip.status, SS_ERR);
  EXPECT_EQ(atip.targetStatus, 2);
  EXPECT_TRUE(atip.data.empty());
  ASSERT_EQ(atip.sense.size(), kSenseLength);
  EXPECT_EQ(atip.sense[2], 0x05);
  EXPECT_EQ(atip.sense[12], 0x24);

  const RequestRecord& adapter = records[2];
  EXPECT_EQ(adapter.kind, RequestRecord::Kind::AdapterInquiry);
  EXPECT_EQ(adapter.haId, 3);
  EXPECT_EQ(adapter.adapterIdentifier.size(), 16u);
}

}  // namespace
