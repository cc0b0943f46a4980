// The long-answer path: requests with a data area of their own length up to 64 KiB, through the
// same block, stand-in and emulated bus as the specified routines, and the two-step reading of an
// answer whose length its header announces.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestBus.h"
#include "aspi/BufferTable.h"
#include "base/BigEndian.h"
#include "base/SysUtils.h"
#include "scsi/RequestLayer.h"
#include "scsi/WholeAnswer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bus of four empty adapters and one on adapter 3 whose target 5 answers `commandsJson`.
std::string BusWithDrive(const std::string& commandsJson) {
  return R"({"adapters":[{},{},{},{"targets":{"5":{"commands":)" + commandsJson + "}}}]}";
}

std::string Hex(const Bytes& bytes) {
  return base::HexText(bytes, 16);
}

// READ CD of 32 blocks of user data (2048 bytes each) from block 0: 64 KiB, the largest request.
constexpr ScsiCommand kReadCd64K{"READ CD", 12, {0xBE, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x10}, 65536};

TEST(LongAnswer, A64KiBAnswerCrossesTheEmulatedBusWhole) {
  const Bytes answer = testbus::Pattern(65536);
  testbus::ScopedBus bus(BusWithDrive(R"({"BE":{"data":")" + Hex(answer) + R"("}})"));
  const LongResult r = ExecLongScsiCommand(3, 5, kReadCd64K);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.data, answer);
  EXPECT_EQ(r.Received().size(), 65536u);
  EXPECT_EQ(r.record.transferLength, 65536u);
  EXPECT_EQ(r.record.bytesTransferred, 65536u);
  EXPECT_EQ(r.record.data, answer);
  const auto blocks = bus.ExecuteBlocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(srb::Le32(blocks[0].data() + SRB_ExecSCSICmd::SRB_BufLen), 65536u);
  EXPECT_EQ(blocks[0][SRB_ExecSCSICmd::SRB_CDBLen], 12);
  EXPECT_EQ(blocks[0][SRB_ExecSCSICmd::CDBByte + 8], 0x20);
}

TEST(LongAnswer, AShortAnswerLeavesTheRestOfTheAreaZero) {
  const Bytes answer = testbus::Pattern(3000);
  testbus::ScopedBus bus(BusWithDrive(R"({"BE":{"data":")" + Hex(answer) + R"("}})"));
  const LongResult r = ExecLongScsiCommand(3, 5, kReadCd64K);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.data.size(), 65536u);
  EXPECT_EQ(Bytes(r.Received().begin(), r.Received().end()), answer);
  for (std::size_t i = answer.size(); i < r.data.size(); ++i) ASSERT_EQ(r.data[i], 0) << i;
}

TEST(LongAnswer, FailuresGiveTheirSenseKey) {
  testbus::ScopedBus bus(
      BusWithDrive(R"({"BE":{"status":4,"sense":"70 00 03 00 00 00 00 0A 00 00 00 00 11 00"}})"));
  const LongResult r = ExecLongScsiCommand(3, 5, kReadCd64K);
  EXPECT_EQ(r.status, SS_ERR);
  EXPECT_EQ(r.senseKey, 3);
  EXPECT_TRUE(r.Received().empty());
}

TEST(LongAnswer, LengthsBeyond128KiBAndNumbersAbove255AreRangeErrorsAndNothingIsSent) {
  testbus::ScopedBus bus(BusWithDrive(R"({"BE":{}})"));
  ScsiCommand tooLong = kReadCd64K;
  tooLong.transferLength = kMaxLongTransfer + 1;
  EXPECT_THROW(ExecLongScsiCommand(3, 5, tooLong), base::ERangeError);
  EXPECT_THROW(ExecLongScsiCommand(256, 5, kReadCd64K), base::ERangeError);
  EXPECT_THROW(ExecLongScsiCommand(3, 256, kReadCd64K), base::ERangeError);
  EXPECT_TRUE(bus.Blocks().empty());
  ScsiCommand none = kReadCd64K;
  none.transferLength = 0;
  const LongResult r = ExecLongScsiCommand(3, 5, none);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.data.empty());
}

// The specified routines keep their 1001-byte area: the stand-in refuses a transfer length beyond
// the buffer a block names, and any beyond 128 KiB whatever the buffer.
TEST(LongAnswer, TheStandInServesNoMoreThanTheBufferAndNoMoreThan128KiB) {
  auto emulated = std::make_shared<aspi::EmulatedBackend>(
      aspi::ParseProfile(BusWithDrive(R"({"BE":{"data":"01 02"}})"), "t"));
  testbus::ScopedBus bus(emulated);
  ScsiCommand past = kReadCd64K;
  past.transferLength = 1002;
  EXPECT_EQ(ExecScsiCommand(3, 5, past).status, SS_INVALID_SRB);
  past.transferLength = 1001;
  EXPECT_EQ(ExecScsiCommand(3, 5, past).status, SS_COMP);

  Bytes big(131073, 0);
  aspi::BufferRegistration registration(big);
  SRB_ExecSCSICmd block;
  block[SRB_ExecSCSICmd::SRB_Cmd] = SC_EXEC_SCSI_CMD;
  block[SRB_ExecSCSICmd::SRB_HaId] = 3;
  block[SRB_ExecSCSICmd::SRB_Target] = 5;
  block[SRB_ExecSCSICmd::SRB_Flags] = SRB_DIR_IN;
  block[SRB_ExecSCSICmd::SRB_CDBLen] = 12;
  block[SRB_ExecSCSICmd::CDBByte] = 0xBE;
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufPointer, registration.handle());
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufLen, 131073);
  EXPECT_EQ(SubmitAndWait(block), SS_INVALID_SRB);
  block[SRB_ExecSCSICmd::SRB_Status] = SS_PENDING;
  srb::SetLe32(block.data() + SRB_ExecSCSICmd::SRB_BufLen, 131072);
  EXPECT_EQ(SubmitAndWait(block), SS_COMP);
  EXPECT_EQ(emulated->Received().size(), 2u);  // the 1001 and the 131072 bytes, nothing else
}

// The adapter's limit reaches the request layer through its host adapter inquiry, within the
// stand-in's data area; an adapter that fails its inquiry gets the 64 KiB every host takes.
TEST(LongAnswer, AnAdaptersLargestTransferComesFromItsInquiry) {
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(aspi::ParseProfile(
      R"({"adapters":[{},{"max_transfer":122880},{"status":129}]})", "t")));
  EXPECT_EQ(AdapterMaxTransfer(0), kMaxLongTransfer);
  EXPECT_EQ(AdapterMaxTransfer(1), 122880u);
  EXPECT_EQ(AdapterMaxTransfer(2), 65536u);
  EXPECT_EQ(AdapterMaxTransfer(3), 65536u);
  EXPECT_THROW(AdapterMaxTransfer(256), base::ERangeError);
}

// GET CONFIGURATION, all features (RT 00), from feature 0.
constexpr ScsiCommand kFeatures{"GET CONFIGURATION", 10, {0x46, 0x00}, 0};
// READ TOC/PMA/ATIP, full TOC (format 2), MSF, from session 1.
constexpr ScsiCommand kFullToc{"READ TOC/PMA/ATIP", 10, {0x43, 0x02, 0x02, 0, 0, 0, 1}, 0};
// READ DISC STRUCTURE, DVD, format 0Eh.
constexpr ScsiCommand kPreRecorded{"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E}, 0};
constexpr ScsiCommand kFormatCapacities{"READ FORMAT CAPACITIES", 10, {0x23}, 0};

// An answer of `n` bytes whose length field of `width` bytes at 0 says `length`.
Bytes Answer(std::size_t n, std::uint64_t length, std::size_t width) {
  Bytes bytes = testbus::Pattern(n);
  be::Write(bytes, 0, width, length);
  return bytes;
}

TEST(WholeAnswer, ReadsTheHeaderThenTheWholeAnswerCapped) {
  const std::string illegal = R"({"status":4,"sense":"70 00 05 00 00 00 00 0A 00 00 00 00 24 00"})";
  struct Case {
    const char* name;
    const ScsiCommand& command;
    LengthFields fields;
    std::uint32_t cap;
    std::string answers;               // the drive's answer (or list) to the operation code
    std::vector<std::uint32_t> asked;  // the allocation length of each request, in order
    std::uint8_t status;
    Bytes data;  // the final data area
    std::uint64_t announced;
    bool capped;
  };
  const Bytes features = Answer(65535, 65531, 4);
  const Bytes huge = Answer(65535, 0x20000, 4);
  const Bytes toc = Answer(1000, 998, 2);
  const Bytes formats = {0, 0, 0, 8, 0, 0x23, 0x05, 0x40, 0x02, 0, 0x08, 0};
  const Case cases[] = {
      {"a feature list of 65535 bytes",
       kFeatures,
       lengths::GetConfiguration,
       kMaxLongTransfer,
       R"({"data":")" + Hex(features) + R"("})",
       {4, 65535},
       SS_COMP,
       features,
       65535,
       false},
      {"more than the allocation field can ask for",
       kFeatures,
       lengths::GetConfiguration,
       kMaxLongTransfer,
       R"({"data":")" + Hex(huge) + R"("})",
       {4, 65535},
       SS_COMP,
       huge,
       0x20004,
       true},
      {"cut at the cap",
       kFullToc,
       lengths::ReadToc,
       500,
       R"({"data":")" + Hex(toc) + R"("})",
       {2, 500},
       SS_COMP,
       Bytes(toc.begin(), toc.begin() + 500),
       1000,
       true},
      {"a header that is the whole answer",
       kPreRecorded,
       lengths::ReadDiscStructure,
       kMaxLongTransfer,
       R"({"data":"00 00 01 02"})",
       {2},
       SS_COMP,
       {0, 0},
       2,
       false},
      {"a length byte at 3",
       kFormatCapacities,
       lengths::ReadFormatCapacities,
       kMaxLongTransfer,
       R"({"data":")" + Hex(formats) + R"("})",
       {4, 12},
       SS_COMP,
       formats,
       12,
       false},
      {"the first step refused",
       kFullToc,
       lengths::ReadToc,
       kMaxLongTransfer,
       illegal,
       {2},
       SS_ERR,
       {0, 0},
       0,
       false},
      {"a header cut short",
       kFullToc,
       lengths::ReadToc,
       kMaxLongTransfer,
       R"({"data":"03"})",
       {2},
       SS_COMP,
       {3, 0},
       0,
       false},
      {"the second step refused",
       kFullToc,
       lengths::ReadToc,
       kMaxLongTransfer,
       R"([{"data":")" + Hex(toc) + R"("},)" + illegal + "]",
       {2, 1000},
       SS_ERR,
       Bytes(1000, 0),
       1000,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = base::HexText(std::span(c.command.cdb).first(1));
    testbus::ScopedBus bus(BusWithDrive("{\"" + key + "\":" + c.answers + "}"));
    const WholeAnswer whole = ReadWholeAnswer(3, 5, c.command, c.fields, c.cap);
    EXPECT_EQ(whole.result.status, c.status);
    EXPECT_EQ(whole.result.data, c.data);
    EXPECT_EQ(whole.announced, c.announced);
    EXPECT_EQ(whole.Capped(), c.capped);
    ASSERT_EQ(whole.requests.size(), c.asked.size());
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
      // Each step is the command with its allocation length, and that as its transfer length.
      Bytes cdb(c.command.cdb.begin(), c.command.cdb.begin() + c.command.cdbLength);
      be::Write(cdb, c.fields.allocationAt, c.fields.allocationBytes, c.asked[i]);
      EXPECT_EQ(whole.requests[i].cdb, cdb) << "step " << i;
      EXPECT_EQ(whole.requests[i].transferLength, c.asked[i]) << "step " << i;
    }
    EXPECT_EQ(bus.ExecuteBlocks().size(), c.asked.size());
  }
}

TEST(WholeAnswer, BadFieldsAndCapsAreRangeErrorsAndNothingIsSent) {
  testbus::ScopedBus bus(BusWithDrive(R"({"43":{"data":"00 02 01 01"}})"));
  EXPECT_THROW(ReadWholeAnswer(3, 5, kFullToc, lengths::ReadToc, 1), base::ERangeError);
  EXPECT_THROW(ReadWholeAnswer(3, 5, kFullToc, lengths::ReadToc, kMaxLongTransfer + 1),
               base::ERangeError);
  EXPECT_THROW(ReadWholeAnswer(3, 5, kFullToc, LengthFields{9, 2, 0, 2}), base::ERangeError);
  EXPECT_THROW(ReadWholeAnswer(3, 5, kFullToc, LengthFields{7, 0, 0, 2}), base::ERangeError);
  EXPECT_THROW(ReadWholeAnswer(3, 5, kFullToc, LengthFields{7, 2, 0, 5}), base::ERangeError);
  EXPECT_THROW(ReadWholeAnswer(256, 5, kFullToc, lengths::ReadToc), base::ERangeError);
  EXPECT_TRUE(bus.Blocks().empty());
  EXPECT_EQ(ReadWholeAnswer(3, 5, kFullToc, lengths::ReadToc, 2).result.data, (Bytes{0, 2}));
}

}  // namespace
