// The request layer: the one way from the system to a drive. Builds execute requests from the
// command table, submits a block and waits for its end, and names the sense keys.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "aspi/Wnaspi32.h"

// The data area of one execute request, indices 0 to 1000.
using DataBuffer = std::array<std::uint8_t, 1001>;
using RequestBlock = SRB_ExecSCSICmd;

// One row of the command table: the CDB as it goes out, with its length, and the data-in length.
// The CDB length is stated, never inferred from the bytes.
struct ScsiCommand {
  const char* name;
  std::uint8_t cdbLength;
  std::array<std::uint8_t, SRB_ExecSCSICmd::kCdbMax> cdb;
  std::uint32_t transferLength;
};

namespace commands {
// Each row: name, CDB length, CDB bytes (the rest 0), data-in length.
// clang-format off
inline constexpr ScsiCommand Inquiry            {"INQUIRY",               6, {0x12, 0, 0, 0, 36, 0},                36};
inline constexpr ScsiCommand ReadCapacity       {"READ CAPACITY",        10, {0x25},                                 8};
// The standard 12-byte CDB: Linux refuses a 10-byte group-5 CDB before an ATAPI drive sees it.
inline constexpr ScsiCommand SetCdSpeed         {"SET CD SPEED",         12, {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF},     66};
inline constexpr ScsiCommand SendOpcInformation {"SEND OPC INFORMATION", 10, {0x54, 0x01},                          66};
inline constexpr ScsiCommand ReadDiscInformation{"READ DISC INFORMATION", 10, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x42},   66};
inline constexpr ScsiCommand ReadTocPmaAtip     {"READ TOC/PMA/ATIP",    10, {0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C},  28};
// RT 01 (the current features) from feature 0: the 8-byte feature header, current profile in
// bytes 6-7.
inline constexpr ScsiCommand GetConfiguration   {"GET CONFIGURATION",    10, {0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08},   8};
// READ DISC STRUCTURE, media type DVD: format 0Eh, the pre-recorded lead-in information of
// DVD-R/-RW (4-byte header + 40 bytes), and format 11h, the ADIP information of DVD+R/+RW
// (4 + 256 bytes).
inline constexpr ScsiCommand ReadDvdPreRecorded {"READ DISC STRUCTURE",  12, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0x00, 0x2C}, 44};
inline constexpr ScsiCommand ReadDvdAdip        {"READ DISC STRUCTURE",  12, {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0x04}, 260};
// Media type BD (byte 1 = 1), format 00h: the disc information, its first DI unit (4 + 112).
inline constexpr ScsiCommand ReadBdDiscInfo     {"READ DISC STRUCTURE",  12, {0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0x74}, 116};
// Type 03h, the write speed descriptors, at most 16 of them (8-byte header + 16 each).
inline constexpr ScsiCommand GetPerformanceWriteSpeeds{"GET PERFORMANCE", 12, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03}, 264};
// clang-format on

// INQUIRY with the LUN in CDB byte 1, bits 5 to 7. Throws base::ERangeError when lun * 32 > 255.
ScsiCommand InquiryForLun(std::uint32_t lun);

// Every row above, for looking a command up by its operation code.
inline constexpr const ScsiCommand* kAll[] = {&Inquiry,
                                              &ReadCapacity,
                                              &SetCdSpeed,
                                              &SendOpcInformation,
                                              &ReadDiscInformation,
                                              &ReadTocPmaAtip,
                                              &GetConfiguration,
                                              &ReadDvdPreRecorded,
                                              &ReadDvdAdip,
                                              &ReadBdDiscInfo,
                                              &GetPerformanceWriteSpeeds};
}  // namespace commands

// The name of the command table's row with operation code `opcode`, or "?".
const char* CommandName(std::uint8_t opcode);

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

// The outcome of one execute request. The data buffer belongs to this one request.
struct ScsiResult {
  std::uint8_t status = SS_PENDING;
  std::uint8_t senseKey = 0;
  std::unique_ptr<DataBuffer> data;

  bool ok() const { return status == SS_COMP; }
};

// Sends `command` to LUN 0 of `haId`:`targetId` and waits for its end. Throws base::ERangeError,
// before anything is sent, when either number is above 255. The data buffer is zero-filled
// before the request, so bytes a drive does not send read as 0.
ScsiResult ExecScsiCommand(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command);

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
// Without one (the default) the wait sleeps on the status byte.
using RequestWaitHook = std::function<void()>;
void SetRequestWaitHook(RequestWaitHook hook);

// Receives one line per request the program submits, after its end (the --trace option): the
// kind, for an execute request the command's name, adapter, target, CDB, CDB length, transfer
// length, and then the final status, host adapter status and target status, and the sense area
// on failure.
using RequestTraceSink = std::function<void(const std::string&)>;
void SetRequestTrace(RequestTraceSink sink);

// One request the program submitted, as values, after its end (the --report --json option).
struct RequestRecord {
  enum class Kind { AdapterInquiry, DeviceType, Execute };
  Kind kind = Kind::Execute;
  std::uint8_t haId = 0;
  std::uint8_t targetId = 0;  // DeviceType and Execute
  std::uint8_t lun = 0;       // DeviceType and Execute
  std::uint8_t status = 0;    // the final status
  // AdapterInquiry: HA_Identifier (16 bytes, as the manager gave them) and HA_SCSI_ID.
  std::string adapterIdentifier;
  std::uint8_t adapterScsiId = 0;
  // DeviceType: the peripheral device type.
  std::uint8_t deviceType = 0;
  // Execute: the CDB (its stated length), the data-in length, the host adapter and target
  // statuses, the sense area on failure (empty on success), and on success the first
  // transferLength bytes of the data buffer (bytes the drive did not send read as 0).
  std::vector<std::uint8_t> cdb;
  std::uint32_t transferLength = 0;
  std::uint8_t hostStatus = 0;
  std::uint8_t targetStatus = 0;
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> data;
};
using RequestObserver = std::function<void(const RequestRecord&)>;
// Receives every request the program submits, after its end, on the submitting thread; none by
// default.
void SetRequestObserver(RequestObserver observer);
