#include "scsi/RequestLayer.h"

#include <algorithm>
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

ScsiResult ExecScsiCommand(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command) {
  using E = SRB_ExecSCSICmd;
  base::RangeCheck(haId, 0u, 255u);
  base::RangeCheck(targetId, 0u, 255u);

  auto block = std::make_unique<RequestBlock>();
  ScsiResult result;
  result.data = std::make_unique<DataBuffer>();  // value-initialised: zero-filled
  ClearBuffer(block->bytes, E::kSize);
  (*block)[E::SRB_Cmd] = SC_EXEC_SCSI_CMD;
  (*block)[E::SRB_Flags] = SRB_DIR_IN;
  (*block)[E::SRB_HaId] = static_cast<std::uint8_t>(haId);
  (*block)[E::SRB_Target] = static_cast<std::uint8_t>(targetId);
  (*block)[E::SRB_Lun] = 0;
  aspi::BufferRegistration buffer(*result.data);
  srb::SetLe32(block->data() + E::SRB_BufPointer, buffer.handle());
  srb::SetLe32(block->data() + E::SRB_BufLen, command.transferLength);
  (*block)[E::SRB_SenseLen] = kSenseLength;
  (*block)[E::SRB_CDBLen] = command.cdbLength;
  for (std::size_t i = 0; i < command.cdbLength && i < E::kCdbMax; ++i)
    (*block)[E::CDBByte + i] = command.cdb[i];

  {
    const aspi::ReceiptScope receipt(result.record);
    result.status = SubmitAndWait(*block);
  }
  if (!result.ok()) result.senseKey = (*block)[E::SenseArea + kSenseKeyByte] & 0x0F;
  return result;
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
