#include "scsi/RequestLayer.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "aspi/Aspi.h"
#include "aspi/BufferTable.h"
#include "base/SysUtils.h"

namespace {

thread_local RequestWaitHook t_waitHook;  // the submitting thread's, while its scope lives

}  // namespace

void ClearBuffer(std::span<std::uint8_t> buffer, std::uint16_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 1000 || i >= buffer.size()) throw base::ERangeError();
    buffer[i] = 0;
  }
}

std::uint8_t SubmitAndWait(std::span<std::uint8_t> block) {
  SendASPI32Command(block.data());
  if (t_waitHook)
    while (srb::LoadStatus(block.data()) == SS_PENDING) t_waitHook();
  return aspi::AwaitStatus(block.data());
}

DriveHold::DriveHold(std::uint32_t haId, std::uint32_t targetId) {
  if (haId > 255 || targetId > 255) return;
  haId_ = static_cast<std::uint8_t>(haId);
  targetId_ = static_cast<std::uint8_t>(targetId);
  inUse_ = aspi::ClaimDevice(haId_, targetId_) == aspi::ClaimOutcome::kInUse;
  claimed_ = !inUse_;
}

DriveHold::~DriveHold() {
  if (claimed_) aspi::ReleaseDevice(haId_, targetId_);
}

namespace {

// Sends `command` to LUN 0 of `haId`:`targetId` with `buffer` as its data area (SRB_BufLen is the
// command's transfer length) and waits for its end; `record` receives the request as the manager
// ended it. Returns the final status and, for a failure, the sense key.
std::pair<std::uint8_t, std::uint8_t> Execute(std::uint32_t haId, std::uint32_t targetId,
                                              const ScsiCommand& command,
                                              std::span<std::uint8_t> buffer, RequestRecord& record,
                                              std::uint8_t direction = SRB_DIR_IN) {
  using E = SRB_ExecSCSICmd;
  base::RangeCheck(haId, 0u, 255u);
  base::RangeCheck(targetId, 0u, 255u);

  auto block = std::make_unique<RequestBlock>();
  ClearBuffer(block->bytes, E::kSize);
  (*block)[E::SRB_Cmd] = SC_EXEC_SCSI_CMD;
  (*block)[E::SRB_Flags] = direction;
  (*block)[E::SRB_HaId] = static_cast<std::uint8_t>(haId);
  (*block)[E::SRB_Target] = static_cast<std::uint8_t>(targetId);
  (*block)[E::SRB_Lun] = 0;
  aspi::BufferRegistration registration(buffer);
  srb::SetLe32(block->data() + E::SRB_BufPointer, registration.handle());
  srb::SetLe32(block->data() + E::SRB_BufLen, command.transferLength);
  (*block)[E::SRB_SenseLen] = kSenseLength;
  (*block)[E::SRB_CDBLen] = command.cdbLength;
  for (std::size_t i = 0; i < command.cdbLength && i < E::kCdbMax; ++i)
    (*block)[E::CDBByte + i] = command.cdb[i];

  std::uint8_t status;
  {
    const aspi::ReceiptScope receipt(record);
    status = SubmitAndWait(*block);
  }
  const std::uint8_t senseKey =
      status == SS_COMP ? 0
                        : static_cast<std::uint8_t>((*block)[E::SenseArea + kSenseKeyByte] & 0x0F);
  return {status, senseKey};
}

}  // namespace

ScsiResult ExecScsiCommand(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command) {
  ScsiResult result;
  result.data = std::make_unique<DataBuffer>();  // value-initialised: zero-filled
  std::tie(result.status, result.senseKey) =
      Execute(haId, targetId, command, *result.data, result.record);
  return result;
}

LongResult ExecLongScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command) {
  return ExecLongScsiCommand(haId, targetId, command, {});
}

LongResult ExecLongScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command, std::vector<std::uint8_t> area) {
  base::RangeCheck(command.transferLength, 0u, kMaxLongTransfer);
  LongResult result;
  result.data = std::move(area);
  result.data.assign(command.transferLength, 0);
  std::tie(result.status, result.senseKey) =
      Execute(haId, targetId, command, result.data, result.record);
  return result;
}

LongResult ExecSendScsiCommand(std::uint32_t haId, std::uint32_t targetId,
                               const ScsiCommand& command,
                               std::span<const std::uint8_t> parameters) {
  base::RangeCheck(parameters.size(), std::size_t{0}, std::size_t{kMaxLongTransfer});
  ScsiCommand sent = command;
  sent.transferLength = static_cast<std::uint32_t>(parameters.size());
  LongResult result;
  result.data.assign(parameters.begin(), parameters.end());
  std::tie(result.status, result.senseKey) =
      Execute(haId, targetId, sent, result.data, result.record, SRB_DIR_OUT);
  return result;
}

std::uint32_t AdapterMaxTransfer(std::uint32_t haId) {
  base::RangeCheck(haId, 0u, 255u);
  SRB_HAInquiry inquiry;
  ClearBuffer(inquiry.bytes, SRB_HAInquiry::kSize);
  inquiry[SRB_HAInquiry::SRB_Cmd] = SC_HA_INQUIRY;
  inquiry[SRB_HAInquiry::SRB_HaId] = static_cast<std::uint8_t>(haId);
  if (SubmitAndWait(inquiry) != SS_COMP) return 0x10000;
  const std::uint32_t most = srb::Le32(&inquiry[SRB_HAInquiry::HA_MaxTransfer]);
  return most == 0 ? 0x10000 : std::min(most, kMaxLongTransfer);
}

std::string SenseKeyMessage(std::uint8_t senseKey) {
  switch (senseKey & 0x0F) {
    case kSenseNotReady:
      return "Drive not ready";
    case kSenseIllegalRequest:
      return "Request can't perform";
    case kSenseUnitAttention:
      return "New Disk in Drive";
    default:
      return "Error";
  }
}

RequestWaitScope::RequestWaitScope(RequestWaitHook hook) : previous_(std::move(t_waitHook)) {
  t_waitHook = std::move(hook);
}

RequestWaitScope::~RequestWaitScope() {
  t_waitHook = std::move(previous_);
}
