// The TCMU command ring, laid out in memory as the kernel lays it: the mailbox at offset 0, the
// ring at cmdr_off, the data area behind it, iovec bases as offsets from the start of the map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/Text.h"
#include "vdrive/Drive.h"
#include "vdrive/Ring.h"
#include "vdrive/TcmuAbi.h"

namespace vdrive {
namespace {

constexpr std::uint32_t kRingOff = 128;
constexpr std::uint32_t kRingSize = 1024;
constexpr std::uint32_t kDataOff = kRingOff + kRingSize;

std::uint32_t LenOp(tcmu_opcode op, std::uint32_t length) {
  std::uint32_t lenOp = 0;
  tcmu_hdr_set_op(&lenOp, op);
  tcmu_hdr_set_len(&lenOp, length);
  return lenOp;
}

class Map {
 public:
  explicit Map(bool readLenCap = true, std::size_t size = 8192) : bytes_(size, 0) {
    mailbox()->version = 2;
    mailbox()->flags = readLenCap ? TCMU_MAILBOX_FLAG_CAP_READ_LEN : 0;
    mailbox()->cmdr_off = kRingOff;
    mailbox()->cmdr_size = kRingSize;
  }
  tcmu_mailbox* mailbox() { return reinterpret_cast<tcmu_mailbox*>(bytes_.data()); }
  std::span<std::uint8_t> span() { return bytes_; }
  tcmu_cmd_entry* entry(std::uint32_t at) {
    return reinterpret_cast<tcmu_cmd_entry*>(bytes_.data() + kRingOff + at);
  }

  // Appends a command at the head: its CDB, and a data buffer of `iovLengths` pieces in the data
  // area (filled with `fill`). Returns the entry's offset in the ring.
  std::uint32_t Command(std::vector<std::uint8_t> cdb, std::vector<std::size_t> iovLengths,
                        std::uint8_t fill = 0) {
    const std::uint32_t head = mailbox()->cmd_head;
    // As the kernel sizes an entry: room for the answer, the iovecs, then the CDB.
    const std::uint32_t cdbAt = head + sizeof(tcmu_cmd_entry) +
                                sizeof(iovec) * static_cast<std::uint32_t>(iovLengths.size());
    const std::uint32_t length = (cdbAt - head + 16 + 7) & ~7u;
    tcmu_cmd_entry* e = entry(head);
    e->hdr.len_op = LenOp(TCMU_OP_CMD, length);
    e->req.iov_cnt = static_cast<std::uint32_t>(iovLengths.size());
    e->req.cdb_off = kRingOff + cdbAt;
    std::memcpy(bytes_.data() + kRingOff + cdbAt, cdb.data(), cdb.size());
    for (std::size_t i = 0; i < iovLengths.size(); ++i) {
      iovec v{reinterpret_cast<void*>(static_cast<std::uintptr_t>(dataNext_)), iovLengths[i]};
      std::memcpy(reinterpret_cast<std::uint8_t*>(e) + offsetof(tcmu_cmd_entry, req.iov) +
                      i * sizeof(iovec),
                  &v, sizeof v);
      if (dataNext_ + iovLengths[i] <= bytes_.size())
        std::memset(bytes_.data() + dataNext_, fill, iovLengths[i]);
      dataNext_ += static_cast<std::uint32_t>(iovLengths[i]);
    }
    mailbox()->cmd_head = (head + length) % kRingSize;
    return head;
  }
  // Appends an entry of another kind, `length` bytes long.
  void Other(tcmu_opcode op, std::uint32_t length) {
    const std::uint32_t head = mailbox()->cmd_head;
    tcmu_cmd_entry* e = entry(head);
    e->hdr.len_op = LenOp(op, length);
    mailbox()->cmd_head = (head + length) % kRingSize;
  }
  std::vector<std::uint8_t> Data(std::uint32_t at, std::size_t n) {
    return {bytes_.begin() + at, bytes_.begin() + at + static_cast<long>(n)};
  }
  std::uint32_t dataNext_ = kDataOff;

 private:
  std::vector<std::uint8_t> bytes_;
};

TEST(TcmuRing, AnswersEachCommandInOrderAndMovesTheTail) {
  Map map;
  const auto first = map.Command({0x12, 0, 0, 0, 36, 0}, {36});
  const auto second = map.Command({0x00, 0, 0, 0, 0, 0}, {});
  std::vector<std::uint8_t> seen;
  const auto pass = ServiceRing(map.span(), [&](const RingCommand& c) {
    seen.push_back(c.cdb[0]);
    RingAnswer a;
    if (c.cdb[0] == 0x12) a.dataIn.assign(36, 0x05);
    return a;
  });
  EXPECT_EQ(pass.commands, 2u);
  EXPECT_FALSE(pass.broken);
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x12, 0x00}));
  EXPECT_EQ(map.mailbox()->cmd_tail, map.mailbox()->cmd_head);
  EXPECT_EQ(map.entry(first)->rsp.scsi_status, 0);
  EXPECT_EQ(map.entry(first)->rsp.read_len, 36u);
  EXPECT_EQ(map.Data(kDataOff, 36), std::vector<std::uint8_t>(36, 0x05));
  EXPECT_EQ(map.entry(second)->rsp.read_len, 0u);
  // Nothing new: nothing answered.
  EXPECT_EQ(ServiceRing(map.span(), [](const RingCommand&) { return RingAnswer{}; }).commands, 0u);
}

TEST(TcmuRing, ShortAndLongAnswersAcrossSeveralIovecs) {
  struct Case {
    bool cap;
    std::size_t answer;
    bool flagged;
    std::uint32_t readLen;
  };
  for (const Case c : {Case{true, 10, true, 10}, Case{true, 100, true, 24},
                       Case{true, 24, true, 24}, Case{false, 10, false, 0}}) {
    SCOPED_TRACE(testing::Message() << "cap " << c.cap << " answer " << c.answer);
    Map map(c.cap);
    const auto at = map.Command({0x51, 0, 0, 0, 0, 0, 0, 0, 24, 0}, {8, 16}, 0xEE);
    ServiceRing(map.span(), [&](const RingCommand& cmd) {
      EXPECT_EQ(cmd.dataLength, 24u);
      RingAnswer a;
      for (std::size_t i = 0; i < c.answer; ++i) a.dataIn.push_back(static_cast<std::uint8_t>(i));
      return a;
    });
    EXPECT_EQ((map.entry(at)->hdr.uflags & TCMU_UFLAG_READ_LEN) != 0, c.flagged);
    EXPECT_EQ(map.entry(at)->rsp.read_len, c.readLen);
    const auto data = map.Data(kDataOff, 24);
    for (std::size_t i = 0; i < 24; ++i)
      // Across the iovec boundary; what the answer leaves is zeroed, not the area's old bytes.
      EXPECT_EQ(data[i], i < c.answer ? i : 0) << "byte " << i;
  }
}

// A 64 KiB answer of the virtual drive from its profile, over a data buffer in pages as the
// kernel hands it over: every byte in its place, reported whole.
TEST(TcmuRing, A64KiBAnswerFromTheProfileFillsEveryPage) {
  std::vector<std::uint8_t> answer(65536);
  for (std::size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<std::uint8_t>(i + (i >> 8) * 31);
  VirtualDrive drive(aspi::ParseProfile(R"({"adapters":[{"targets":{"0":{"commands":{
                                             "12":{"data":"05 80"},
                                             "BE":{"data":")" +
                                            base::HexText(answer) + R"("}}}}}]})",
                                        "inline"),
                     "inline", "SERIAL1");
  Map map(true, kDataOff + answer.size() + 4096);
  const auto at = map.Command({0xBE, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x10, 0, 0},
                              std::vector<std::size_t>(16, 4096), 0xEE);
  const auto pass = ServiceRing(map.span(), [&](const RingCommand& c) { return drive.Execute(c); });
  EXPECT_EQ(pass.commands, 1u);
  EXPECT_EQ(map.entry(at)->rsp.scsi_status, 0);
  EXPECT_EQ(map.entry(at)->rsp.read_len, 65536u);
  EXPECT_EQ(map.Data(kDataOff, answer.size()), answer);
}

TEST(TcmuRing, DataOutIsGatheredAndNeverReportedShort) {
  Map map;
  const auto at = map.Command({0x55, 0x10, 0, 0, 0, 0, 0, 0, 12, 0}, {4, 8}, 0x3C);
  ServiceRing(map.span(), [](const RingCommand& c) {
    EXPECT_EQ(c.dataOut, std::vector<std::uint8_t>(12, 0x3C));
    RingAnswer a;
    a.dataInCommand = false;
    return a;
  });
  EXPECT_EQ(map.entry(at)->rsp.read_len, 12u);
  EXPECT_EQ(map.Data(kDataOff, 12), std::vector<std::uint8_t>(12, 0x3C));
}

TEST(TcmuRing, CheckConditionCarriesTheSense) {
  Map map;
  const auto at = map.Command({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {8});
  ServiceRing(map.span(), [](const RingCommand&) {
    RingAnswer a;
    a.scsiStatus = 2;
    a.sense = {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0x00};
    return a;
  });
  EXPECT_EQ(map.entry(at)->rsp.scsi_status, 2);
  EXPECT_EQ(map.entry(at)->rsp.sense_buffer[2], 0x02);
  EXPECT_EQ(map.entry(at)->rsp.sense_buffer[12], 0x3A);
  EXPECT_EQ(map.entry(at)->rsp.read_len, 0u);
}

TEST(TcmuRing, SkipsPaddingAcrossTheWrapAndFlagsUnknownKinds) {
  Map map;
  map.mailbox()->cmd_head = map.mailbox()->cmd_tail = kRingSize - 64;
  map.Other(TCMU_OP_PAD, 64);  // to the end of the ring, where no command fits
  const auto wrapped = map.Command({0x00, 0, 0, 0, 0, 0}, {});
  EXPECT_EQ(wrapped, 0u);
  map.Other(TCMU_OP_TMR, 40);
  const auto tmr = wrapped + tcmu_hdr_get_len(map.entry(wrapped)->hdr.len_op);
  int calls = 0;
  const auto pass = ServiceRing(map.span(), [&](const RingCommand&) {
    ++calls;
    return RingAnswer{};
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(pass.skipped, 2u);
  EXPECT_EQ(map.mailbox()->cmd_tail, map.mailbox()->cmd_head);
  EXPECT_NE(map.entry(tmr)->hdr.uflags & TCMU_UFLAG_UNKNOWN_OP, 0);
  EXPECT_EQ(map.entry(kRingSize - 64)->hdr.uflags & TCMU_UFLAG_UNKNOWN_OP, 0);
}

TEST(TcmuRing, ABufferOutsideTheMapIsAHardwareErrorNotACall) {
  Map map;
  map.dataNext_ = 8192 - 4;  // the iovec runs past the end of the map
  const auto at = map.Command({0x12, 0, 0, 0, 36, 0}, {36});
  bool called = false;
  const auto pass = ServiceRing(map.span(), [&](const RingCommand&) {
    called = true;
    return RingAnswer{};
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(pass.commands, 1u);
  EXPECT_EQ(map.entry(at)->rsp.scsi_status, 2);
  EXPECT_EQ(map.entry(at)->rsp.sense_buffer[2], 0x04);
  EXPECT_EQ(map.mailbox()->cmd_tail, map.mailbox()->cmd_head);
}

TEST(TcmuRing, ABrokenMailboxOrEntryStopsWithoutTouchingTheMap) {
  {
    Map map;
    map.mailbox()->cmdr_size = 1 << 20;  // past the map
    map.Command({0x00, 0, 0, 0, 0, 0}, {});
    EXPECT_TRUE(ServiceRing(map.span(), [](const RingCommand&) { return RingAnswer{}; }).broken);
  }
  {
    Map map;
    map.Other(TCMU_OP_CMD, 0);  // an entry of length 0 would loop forever
    map.mailbox()->cmd_head = 64;
    EXPECT_TRUE(ServiceRing(map.span(), [](const RingCommand&) { return RingAnswer{}; }).broken);
    EXPECT_EQ(map.mailbox()->cmd_tail, 0u);
  }
  {
    Map map;
    map.Other(TCMU_OP_CMD, 64);  // too short for its answer, which would overwrite the next entry
    bool called = false;
    EXPECT_TRUE(ServiceRing(map.span(), [&](const RingCommand&) {
                  called = true;
                  return RingAnswer{};
                }).broken);
    EXPECT_FALSE(called);
    EXPECT_EQ(map.mailbox()->cmd_tail, 0u);
  }
}

}  // namespace
}  // namespace vdrive
