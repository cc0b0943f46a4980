// The request layer: the one way from the system to a drive. Builds execute requests from the
// command table, submits a block and waits for its end, and names the sense keys.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "aspi/Record.h"
#include "aspi/Wnaspi32.h"
#include "scsi/Commands.h"

// The data area of one execute request, indices 0 to 1000.
using DataBuffer = std::array<std::uint8_t, 1001>;
using RequestBlock = SRB_ExecSCSICmd;

// What every execute request asks for: room for 14 bytes of sense, in fixed format.
inline constexpr std::uint8_t kSenseLength = 14;
// Sense keys the system tells apart (the low four bits of sense byte 2).
inline constexpr std::size_t kSenseKeyByte = 2;
inline constexpr std::uint8_t kSenseNotReady = 0x02;
inline constexpr std::uint8_t kSenseIllegalRequest = 0x05;
inline constexpr std::uint8_t kSenseUnitAttention = 0x06;

// Zeroes bytes 0 to count - 1 of `buffer`, in rising order. An index past the buffer or past
// 1000 throws base::ERangeError, the bytes before it being zero by then.
void ClearBuffer(std::span<std::uint8_t> buffer, std::uint16_t count);

// Submits a request block of any kind and returns its final status, never SS_PENDING.
std::uint8_t SubmitAndWait(std::span<std::uint8_t> block);
template <std::size_t N>
std::uint8_t SubmitAndWait(srb::Block<N>& block) {
  return SubmitAndWait(std::span<std::uint8_t>(block.bytes));
}

using aspi::RequestRecord;

// The outcome of one execute request. The data buffer belongs to this one request; `record` is
// the request as the manager ended it (its CDB, statuses, sense, the answer and how many bytes
// the drive sent).
struct ScsiResult {
  std::uint8_t status = SS_PENDING;
  std::uint8_t senseKey = 0;
  std::unique_ptr<DataBuffer> data;
  RequestRecord record;

  bool ok() const { return status == SS_COMP; }
  // The bytes of the answer that arrived: at most the command's data-in length, and no more than
  // the drive sent.
  std::span<const std::uint8_t> Received() const {
    const std::size_t n = std::min<std::size_t>(record.bytesTransferred, record.transferLength);
    return std::span<const std::uint8_t>(*data).first(std::min(n, data->size()));
  }
};

// Sends `command` to LUN 0 of `haId`:`targetId` and waits for its end. Throws base::ERangeError,
// before anything is sent, when either number is above 255. The data buffer is zero-filled
// before the request, so bytes a drive does not send read as 0.
ScsiResult ExecScsiCommand(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command);

// The long-answer path, for commands whose answers do not fit the 1001-byte DataBuffer (a full
// feature list, the table of contents of a multi-session disc, CD-Text, the reads of a scan).
// The same request block, stand-in and backends as ExecScsiCommand; only the data area differs:
// one of the command's own transfer length, up to 128 KiB. The specified routines never use it.
inline constexpr std::uint32_t kMaxLongTransfer = SRB_ExecSCSICmd::kBufLenMax;  // 131072

// The outcome of one request on the long-answer path: as ScsiResult, with a data area of the
// command's transfer length.
struct LongResult {
  std::uint8_t status = SS_PENDING;
  std::uint8_t senseKey = 0;
  std::vector<std::uint8_t> data;  // transferLength bytes; zero where the drive sent nothing
  RequestRecord record;

  bool ok() const { return status == SS_COMP; }
  // The bytes of the answer that arrived: no more than the drive sent.
  std::span<const std::uint8_t> Received() const {
    return std::span<const std::uint8_t>(data).first(
        std::min<std::size_t>(record.bytesTransferred, data.size()));
  }
};

// Sends `command` as ExecScsiCommand does, with a zero-filled data area of exactly
// command.transferLength bytes. Throws base::ERangeError, before anything is sent, when either
// number is above 255 or the transfer length above kMaxLongTransfer.
LongResult ExecLongScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command);
// The same with `area` as the data area, zero-filled to the transfer length: a caller that sends
// many long commands (a scan's reads) hands each answer's bytes back for the next one, so no
// command allocates (a fresh 128 KiB area a command costs a page fault for each of its pages).
LongResult ExecLongScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command, std::vector<std::uint8_t> area);

// Sends `command` with `parameters` as its data-out area (SET STREAMING's descriptor, ...): the
// long-answer path's request with the direction out and SRB_BufLen the parameters' size. Throws
// base::ERangeError as ExecLongScsiCommand does.
LongResult ExecSendScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command,
                               std::span<const std::uint8_t> parameters);

// The largest data area one request to a device of adapter `haId` may have, as its host adapter
// inquiry says: at most kMaxLongTransfer, and 64 KiB when the inquiry fails or gives no limit.
// Throws base::ERangeError for a number above 255.
std::uint32_t AdapterMaxTransfer(std::uint32_t haId);

// The report line of an inspection that found its drive held by another program.
inline constexpr const char* kDriveInUseLine = "Drive in use by another program";

// Holds LUN 0 of `haId`:`targetId` for the life of this object (aspi ClaimDevice), and lets it
// go at the end of the scope, whatever happens in between. Numbers above 255 hold nothing: the
// first request throws for them.
class DriveHold {
 public:
  DriveHold(std::uint32_t haId, std::uint32_t targetId);
  ~DriveHold();
  DriveHold(const DriveHold&) = delete;
  DriveHold& operator=(const DriveHold&) = delete;

  // True when another program holds the drive: nothing may be sent to it.
  bool inUseByAnother() const { return inUse_; }

 private:
  std::uint8_t haId_ = 0, targetId_ = 0;
  bool claimed_ = false;
  bool inUse_ = false;
};

// "Drive not ready" (2), "Request can't perform" (5), "New Disk in Drive" (6), else "Error".
std::string SenseKeyMessage(std::uint8_t senseKey);

// Called again and again on the waiting thread while a submitted request is still pending, so
// that the window can draw itself meanwhile; each call should return within a few milliseconds.
// Installed for the submitting thread for the life of the scope; without one the wait sleeps
// until the manager ends the request.
using RequestWaitHook = std::function<void()>;
class RequestWaitScope {
 public:
  explicit RequestWaitScope(RequestWaitHook hook);
  ~RequestWaitScope();
  RequestWaitScope(const RequestWaitScope&) = delete;
  RequestWaitScope& operator=(const RequestWaitScope&) = delete;

 private:
  RequestWaitHook previous_;
};
