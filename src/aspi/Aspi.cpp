#include "aspi/Aspi.h"

#include <mutex>
#include <utility>

#include "aspi/BufferTable.h"

namespace aspi {
namespace {

std::mutex g_mutex;
std::shared_ptr<Backend> g_backend;

std::shared_ptr<Backend> Current() {
  std::lock_guard lock(g_mutex);
  return g_backend;
}

void Finish(std::uint8_t* block, std::uint8_t status) {
  srb::StoreStatus(block, status);
}

}  // namespace

void InstallBackend(std::shared_ptr<Backend> backend) {
  std::lock_guard lock(g_mutex);
  g_backend = std::move(backend);
}

std::shared_ptr<Backend> InstalledBackend() {
  return Current();
}

std::string DeviceNote(std::uint8_t haId, std::uint8_t target) {
  auto backend = Current();
  return backend ? backend->DeviceNote(haId, target) : std::string();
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
  auto backend = aspi::Current();
  if (!backend) {
    aspi::Finish(block, SS_NO_ASPI);
    return SS_NO_ASPI;
  }
  switch (block[0]) {
    case SC_HA_INQUIRY:
      backend->HostAdapterInquiry(*static_cast<SRB_HAInquiry*>(srb));
      break;
    case SC_GET_DEV_TYPE:
      backend->GetDeviceType(*static_cast<SRB_GDEVBlock*>(srb));
      break;
    case SC_EXEC_SCSI_CMD: {
      auto& exec = *static_cast<SRB_ExecSCSICmd*>(srb);
      const std::uint32_t len = srb::Le32(exec.data() + SRB_ExecSCSICmd::SRB_BufLen);
      const std::uint32_t handle = srb::Le32(exec.data() + SRB_ExecSCSICmd::SRB_BufPointer);
      std::span<std::uint8_t> buffer;
      if (len > 0) {
        auto resolved = aspi::ResolveBuffer(handle);
        if (!resolved || resolved->size() < len) {
          aspi::Finish(block, SS_INVALID_SRB);
          return SS_INVALID_SRB;
        }
        buffer = resolved->first(len);
      }
      backend->ExecScsiCommand(exec, buffer);
      break;
    }
    default:
      aspi::Finish(block, SS_INVALID_CMD);
      return SS_INVALID_CMD;
  }
  return srb::LoadStatus(block);
}
