#include "aspi/Aspi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "aspi/BufferTable.h"

namespace aspi {
namespace {

std::mutex g_mutex;
std::shared_ptr<Backend> g_backend;
BlockTap g_tap;

std::shared_ptr<Backend> Current() {
  std::lock_guard lock(g_mutex);
  return g_backend;
}

void Tap(const std::uint8_t* block, std::size_t size) {
  BlockTap tap;
  {
    std::lock_guard lock(g_mutex);
    tap = g_tap;
  }
  if (tap) tap(std::span<const std::uint8_t>(block, size));
}

std::uint32_t Finish(std::uint8_t* block, std::uint8_t status) {
  srb::StoreStatus(block, status);
  return status;
}

std::uint32_t AnswerAdapterInquiry(Backend& backend, SRB_HAInquiry& srb) {
  using H = SRB_HAInquiry;
  Request request;
  request.kind = SC_HA_INQUIRY;
  request.haId = srb[H::SRB_HaId];
  const AdapterOutcome outcome = backend.HostAdapterInquiry(request);
  // An adapter that answers with another status still names itself; one that does not exist or
  // a manager that is not ready does not.
  if (outcome.status != SS_INVALID_HA && outcome.status != SS_NO_ASPI) {
    srb[H::HA_Count] = static_cast<std::uint8_t>(backend.SupportInfo() & 0xFF);
    srb[H::HA_SCSI_ID] = outcome.scsiId;
    // The scan reuses one block for every adapter: the whole field is cleared first.
    std::memset(srb.data() + H::HA_Identifier, 0, H::kIdentifierLen);
    std::copy_n(outcome.identifier.begin(), std::min(outcome.identifier.size(), H::kIdentifierLen),
                srb.data() + H::HA_Identifier);
  }
  return Finish(srb.data(), outcome.status);
}

std::uint32_t AnswerDeviceType(Backend& backend, SRB_GDEVBlock& srb) {
  using G = SRB_GDEVBlock;
  Request request;
  request.kind = SC_GET_DEV_TYPE;
  request.haId = srb[G::SRB_HaId];
  request.target = srb[G::SRB_Target];
  request.lun = srb[G::SRB_Lun];
  const DeviceTypeOutcome outcome = backend.GetDeviceType(request);
  if (outcome.status == SS_COMP) srb[G::SRB_DeviceType] = outcome.deviceType;
  return Finish(srb.data(), outcome.status);
}

std::uint32_t RunExecute(Backend& backend, SRB_ExecSCSICmd& srb) {
  using E = SRB_ExecSCSICmd;
  Request request;
  request.kind = SC_EXEC_SCSI_CMD;
  request.haId = srb[E::SRB_HaId];
  request.target = srb[E::SRB_Target];
  request.lun = srb[E::SRB_Lun];
  request.cdbLength = srb[E::SRB_CDBLen];
  if (request.cdbLength == 0 || request.cdbLength > E::kCdbMax)
    return Finish(srb.data(), SS_INVALID_SRB);
  std::copy_n(srb.data() + E::CDBByte, request.cdbLength, request.cdbBytes.begin());
  request.senseRoom =
      static_cast<std::uint8_t>(std::min<std::size_t>(srb[E::SRB_SenseLen], E::kSenseMax));

  const std::uint32_t length = srb::Le32(srb.data() + E::SRB_BufLen);
  if (length > 0) {
    const auto buffer = ResolveBuffer(srb::Le32(srb.data() + E::SRB_BufPointer));
    if (!buffer || buffer->size() < length) return Finish(srb.data(), SS_INVALID_SRB);
    request.data = buffer->first(length);
    const std::uint8_t flags = srb[E::SRB_Flags];
    request.direction =
        (flags & SRB_DIR_OUT) && !(flags & SRB_DIR_IN) ? Direction::kOut : Direction::kIn;
  }

  // The block stays alive and untouched by its owner until its status is no longer pending.
  std::uint8_t* block = srb.data();
  const std::uint8_t senseRoom = request.senseRoom;
  backend.ExecScsiCommand(request, [block, senseRoom](ExecOutcome outcome) {
    block[E::SRB_HaStat] = outcome.hostStatus;
    block[E::SRB_TargStat] = outcome.targetStatus;
    std::memset(block + E::SenseArea, 0, senseRoom);
    std::copy_n(outcome.sense.begin(), std::min<std::size_t>(outcome.sense.size(), senseRoom),
                block + E::SenseArea);
    srb::StoreStatus(block, outcome.status == SS_PENDING ? SS_ERR : outcome.status);
  });
  return srb::LoadStatus(srb.data());
}

}  // namespace

void InstallBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(g_mutex);
  g_backend = std::move(backend);
}

std::string DeviceNote(std::uint8_t haId, std::uint8_t target) {
  auto backend = Current();
  return backend ? backend->DeviceNote(haId, target) : std::string();
}

ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target) {
  auto backend = Current();
  return backend ? backend->ClaimDevice(haId, target) : ClaimOutcome::kGoAhead;
}

void ReleaseDevice(std::uint8_t haId, std::uint8_t target) {
  if (auto backend = Current()) backend->ReleaseDevice(haId, target);
}

void SetBlockTap(BlockTap tap) {
  std::lock_guard lock(g_mutex);
  g_tap = std::move(tap);
}

}  // namespace aspi

std::uint32_t GetASPI32SupportInfo() {
  auto backend = aspi::Current();
  if (!backend) return static_cast<std::uint32_t>(SS_NO_ASPI) << 8;
  return backend->SupportInfo();
}

std::uint32_t SendASPI32Command(void* srb) {
  auto* block = static_cast<std::uint8_t*>(srb);
  if (block == nullptr) return SS_INVALID_SRB;
  const std::uint8_t kind = block[0];
  const std::size_t size = kind == SC_HA_INQUIRY     ? SRB_HAInquiry::kSize
                           : kind == SC_GET_DEV_TYPE ? SRB_GDEVBlock::kSize
                                                     : SRB_ExecSCSICmd::kSize;
  aspi::Tap(block, kind <= SC_EXEC_SCSI_CMD ? size : 1);
  auto backend = aspi::Current();
  if (!backend) return aspi::Finish(block, SS_NO_ASPI);
  switch (kind) {
    case SC_HA_INQUIRY:
      return aspi::AnswerAdapterInquiry(*backend, *static_cast<SRB_HAInquiry*>(srb));
    case SC_GET_DEV_TYPE:
      return aspi::AnswerDeviceType(*backend, *static_cast<SRB_GDEVBlock*>(srb));
    case SC_EXEC_SCSI_CMD:
      return aspi::RunExecute(*backend, *static_cast<SRB_ExecSCSICmd*>(srb));
    default:
      return aspi::Finish(block, SS_INVALID_CMD);
  }
}
