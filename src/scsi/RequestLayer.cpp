#include "scsi/RequestLayer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "aspi/Aspi.h"
#include "aspi/BufferTable.h"
#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

std::mutex g_traceMutex;
RequestTraceSink g_trace;
RequestWaitHook g_waitHook;  // set and used on the thread that submits
RequestObserver g_observer;  // likewise

RequestTraceSink TraceSink() {
  std::lock_guard lock(g_traceMutex);
  return g_trace;
}

std::string TraceLine(std::span<const std::uint8_t> block, std::uint8_t status) {
  char head[96];
  switch (block[0]) {
    case SC_HA_INQUIRY:
      std::snprintf(head, sizeof head, "HA_INQUIRY ha=%u", block[SRB_HAInquiry::SRB_HaId]);
      break;
    case SC_GET_DEV_TYPE:
      std::snprintf(head, sizeof head, "GET_DEV_TYPE ha=%u target=%u lun=%u",
                    block[SRB_GDEVBlock::SRB_HaId], block[SRB_GDEVBlock::SRB_Target],
                    block[SRB_GDEVBlock::SRB_Lun]);
      break;
    default: {
      using E = SRB_ExecSCSICmd;
      const std::uint8_t cdbLen = block[E::SRB_CDBLen];
      const auto cdb = block.subspan(E::CDBByte, cdbLen <= E::kCdbMax ? cdbLen : E::kCdbMax);
      std::string line = std::string("EXEC_SCSI_CMD \"") + CommandName(block[E::CDBByte]) +
                         "\" ha=" + std::to_string(block[E::SRB_HaId]) +
                         " target=" + std::to_string(block[E::SRB_Target]) + " cdb=[" +
                         base::HexText(cdb) + "] cdblen=" + std::to_string(cdbLen) +
                         " buflen=" + std::to_string(srb::Le32(block.data() + E::SRB_BufLen));
      std::snprintf(head, sizeof head, " status=0x%02X hastat=0x%02X targstat=0x%02X", status,
                    block[E::SRB_HaStat], block[E::SRB_TargStat]);
      line += head;
      if (status != SS_COMP) {
        const std::uint8_t senseLen = block[E::SRB_SenseLen];
        line += " sense=[" +
                base::HexText(block.subspan(E::SenseArea,
                                            senseLen <= E::kSenseMax ? senseLen : E::kSenseMax)) +
                "]";
      }
      return line;
    }
  }
  std::string line = head;
  std::snprintf(head, sizeof head, " status=0x%02X", status);
  return line + head;
}

}  // namespace

const char* CommandName(std::uint8_t opcode) {
  for (const ScsiCommand* c : commands::kAll)
    if (c->cdb[0] == opcode) return c->name;
  return "?";
}

namespace commands {
ScsiCommand InquiryForLun(std::uint32_t lun) {
  base::RangeCheck(lun, 0u, 255u / 32u);
  ScsiCommand c = Inquiry;
  c.cdb[1] = static_cast<std::uint8_t>(lun * 32);
  return c;
}
}  // namespace commands

void ClearBuffer(std::span<std::uint8_t> buffer, std::uint16_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 1000 || i >= buffer.size()) throw base::ERangeError();
    buffer[i] = 0;
  }
}

std::uint8_t SubmitAndWait(std::span<std::uint8_t> block) {
  SendASPI32Command(block.data());
  if (const RequestWaitHook hook = g_waitHook)
    while (srb::LoadStatus(block.data()) == SS_PENDING) hook();
  const std::uint8_t status = srb::AwaitFinalStatus(block.data());
  if (auto sink = TraceSink()) sink(TraceLine(block, status));
  if (g_observer && block[0] != SC_EXEC_SCSI_CMD) {
    RequestRecord record;
    record.status = status;
    if (block[0] == SC_HA_INQUIRY) {
      using H = SRB_HAInquiry;
      record.kind = RequestRecord::Kind::AdapterInquiry;
      record.haId = block[H::SRB_HaId];
      const auto id = block.subspan(H::HA_Identifier, H::kIdentifierLen);
      record.adapterIdentifier.assign(id.begin(), id.end());
      record.adapterScsiId = block[H::HA_SCSI_ID];
    } else if (block[0] == SC_GET_DEV_TYPE) {
      using G = SRB_GDEVBlock;
      record.kind = RequestRecord::Kind::DeviceType;
      record.haId = block[G::SRB_HaId];
      record.targetId = block[G::SRB_Target];
      record.lun = block[G::SRB_Lun];
      record.deviceType = block[G::SRB_DeviceType];
    }
    g_observer(record);
  }
  return status;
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

  result.status = SubmitAndWait(*block);
  if (!result.ok()) result.senseKey = (*block)[E::SenseArea + kSenseKeyByte] & 0x0F;
  if (g_observer) {
    RequestRecord record;
    record.haId = static_cast<std::uint8_t>(haId);
    record.targetId = static_cast<std::uint8_t>(targetId);
    record.status = result.status;
    record.cdb.assign(command.cdb.begin(), command.cdb.begin() + command.cdbLength);
    record.transferLength = command.transferLength;
    record.hostStatus = (*block)[E::SRB_HaStat];
    record.targetStatus = (*block)[E::SRB_TargStat];
    if (result.ok()) {
      record.data.assign(result.data->begin(),
                         result.data->begin() +
                             std::min<std::size_t>(command.transferLength, result.data->size()));
    } else {
      record.sense.assign(block->data() + E::SenseArea,
                          block->data() + E::SenseArea + kSenseLength);
    }
    g_observer(record);
  }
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

void SetRequestWaitHook(RequestWaitHook hook) {
  g_waitHook = std::move(hook);
}

void SetRequestObserver(RequestObserver observer) {
  g_observer = std::move(observer);
}

void SetRequestTrace(RequestTraceSink sink) {
  std::lock_guard lock(g_traceMutex);
  g_trace = std::move(sink);
}
