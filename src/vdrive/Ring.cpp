#include "vdrive/Ring.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "vdrive/TcmuAbi.h"

namespace vdrive {
namespace {

// HARDWARE ERROR, INTERNAL TARGET FAILURE (44/00).
constexpr std::uint8_t kInternalFailure[] = {0x70, 0, 0x04, 0,    0, 0, 0, 0x0A, 0,
                                             0,    0, 0,    0x44, 0, 0, 0, 0,    0};
constexpr std::uint8_t kCheckCondition = 0x02;

template <typename T>
T LoadAcquire(const std::uint8_t* at) {
  T value;
  std::atomic_thread_fence(std::memory_order_acquire);
  std::memcpy(&value, at, sizeof value);
  std::atomic_thread_fence(std::memory_order_acquire);
  return value;
}

bool Inside(std::span<std::uint8_t> map, std::uint64_t offset, std::uint64_t length) {
  return offset <= map.size() && length <= map.size() - offset;
}

void Respond(tcmu_cmd_entry* entry, const RingAnswer& answer, std::size_t readLen,
             bool reportReadLen) {
  entry->rsp.scsi_status = answer.scsiStatus;
  std::memset(entry->rsp.sense_buffer, 0, sizeof entry->rsp.sense_buffer);
  if (!answer.sense.empty())  // memcpy takes no null pointer, even for no bytes
    std::memcpy(entry->rsp.sense_buffer, answer.sense.data(),
                std::min(answer.sense.size(), sizeof entry->rsp.sense_buffer));
  if (reportReadLen) {
    entry->hdr.uflags |= TCMU_UFLAG_READ_LEN;
    entry->rsp.read_len = static_cast<std::uint32_t>(readLen);
  }
}

}  // namespace

RingPass ServiceRing(std::span<std::uint8_t> map, const CommandHandler& handler) {
  RingPass pass;
  if (map.size() < sizeof(tcmu_mailbox)) {
    pass.broken = true;
    return pass;
  }
  auto* mb = reinterpret_cast<tcmu_mailbox*>(map.data());
  const std::uint32_t cmdrOff = mb->cmdr_off;
  const std::uint32_t cmdrSize = mb->cmdr_size;
  if (cmdrSize == 0 || !Inside(map, cmdrOff, cmdrSize)) {
    pass.broken = true;
    return pass;
  }
  const bool readLenCap = (mb->flags & TCMU_MAILBOX_FLAG_CAP_READ_LEN) != 0;
  std::uint8_t* ring = map.data() + cmdrOff;
  const auto* headAt = map.data() + offsetof(tcmu_mailbox, cmd_head);
  std::uint32_t tail = mb->cmd_tail;

  while (true) {
    const std::uint32_t head = LoadAcquire<std::uint32_t>(headAt);
    if (tail == head) break;
    if (tail >= cmdrSize || tail + sizeof(tcmu_cmd_entry_hdr) > cmdrSize) {
      pass.broken = true;
      break;
    }
    auto* entry = reinterpret_cast<tcmu_cmd_entry*>(ring + tail);
    const std::uint32_t lenOp = entry->hdr.len_op;
    const std::uint32_t length = tcmu_hdr_get_len(lenOp);
    if (length == 0 || length > cmdrSize) {
      pass.broken = true;
      break;
    }
    const auto op = tcmu_hdr_get_op(lenOp);
    if (op == TCMU_OP_CMD && (length < sizeof(tcmu_cmd_entry) || tail + length > cmdrSize)) {
      pass.broken = true;  // no room for the answer: writing it would hit the next entry
      break;
    }
    if (op == TCMU_OP_CMD) {
      const std::uint32_t iovCnt = entry->req.iov_cnt;
      const std::size_t fixed = offsetof(tcmu_cmd_entry, req.iov);
      bool sound = tail + fixed + std::uint64_t{iovCnt} * sizeof(iovec) <= cmdrSize &&
                   fixed + std::uint64_t{iovCnt} * sizeof(iovec) <= length;
      std::vector<std::span<std::uint8_t>> iovs;
      RingCommand command;
      if (sound) {
        for (std::uint32_t i = 0; i < iovCnt && sound; ++i) {
          iovec v;
          std::memcpy(&v, reinterpret_cast<std::uint8_t*>(entry) + fixed + i * sizeof(iovec),
                      sizeof v);
          const auto off = reinterpret_cast<std::uintptr_t>(v.iov_base);
          sound = Inside(map, off, v.iov_len);
          if (sound) iovs.emplace_back(map.data() + off, v.iov_len);
        }
      }
      // The CDB's length follows from its operation code group; 16 bytes at most are read.
      const std::uint64_t cdbOff = entry->req.cdb_off;
      std::size_t cdbLen = 0;
      if (sound && cdbOff < map.size()) {
        constexpr std::size_t kLengthByGroup[8] = {6, 10, 10, 12, 16, 12, 10, 10};
        cdbLen = kLengthByGroup[map[cdbOff] >> 5];
        sound = Inside(map, cdbOff, cdbLen);
      } else {
        sound = false;
      }
      RingAnswer answer;
      if (sound) {
        command.cdb = {map.data() + cdbOff, cdbLen};
        for (const auto& v : iovs) {
          command.dataOut.insert(command.dataOut.end(), v.begin(), v.end());
          command.dataLength += v.size();
        }
        answer = handler(command);
      } else {
        answer.scsiStatus = kCheckCondition;
        answer.sense.assign(std::begin(kInternalFailure), std::end(kInternalFailure));
        answer.dataInCommand = false;
      }
      std::size_t moved = 0;
      if (answer.dataInCommand) {
        const std::size_t n = std::min(answer.dataIn.size(), command.dataLength);
        // What the answer does not fill is zeroed: the data area still holds earlier commands'
        // bytes, and a kernel that does not pass the short length on would hand them over.
        std::size_t at = 0;
        for (const auto& v : iovs) {
          const std::size_t part = at < n ? std::min(v.size(), n - at) : 0;
          if (part > 0) std::memcpy(v.data(), answer.dataIn.data() + at, part);
          if (part < v.size()) std::memset(v.data() + part, 0, v.size() - part);
          at += v.size();
          moved += part;
        }
      } else {
        moved = command.dataLength;
      }
      Respond(entry, answer, moved, readLenCap);
      ++pass.commands;
    } else {
      if (op != TCMU_OP_PAD) entry->hdr.uflags |= TCMU_UFLAG_UNKNOWN_OP;
      ++pass.skipped;
    }
    tail = (tail + length) % cmdrSize;
    std::atomic_thread_fence(std::memory_order_release);
    mb->cmd_tail = tail;
  }
  return pass;
}

}  // namespace vdrive
