#include "aspi/SgBackend.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "aspi/SgOutcome.h"

namespace aspi {
namespace {

constexpr int kCdRomType = 5;

bool AccessRefused(int error) {
  return error == EACCES || error == EPERM;
}
// Opening read-only may still work after these.
bool WriteRefused(int error) {
  return AccessRefused(error) || error == EROFS;
}

// The name of group `gid`, or empty.
std::string GroupName(gid_t gid) {
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  group entry{};
  group* found = nullptr;
  while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found ? std::string(found->gr_name) : std::string();
}

std::string AccessNote(const std::string& node, int deviceType) {
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return "  " + node + ": access refused";
  const std::string group = GroupName(st.st_gid);
  const std::string shown = group.empty() ? std::to_string(st.st_gid) : "'" + group + "'";
  if (deviceType >= 0 && deviceType != kCdRomType)
    return "  " + node + ": access refused (group " + shown + "); only CD-ROM devices need access";
  if (st.st_gid != 0 && !group.empty() && (st.st_mode & S_IRGRP) != 0)
    return "  " + node + ": access refused; join group '" + group + "' (sudo usermod -aG " + group +
           " $USER) and log in again";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "  " + node + ": access refused (group " + shown + ", mode " + mode +
         "); ask for read-write access to it";
}

}  // namespace

unsigned CommandTimeoutSeconds(std::uint8_t opcode) {
  return opcode == kOpSendOpcInformation ? kSendOpcTimeoutSeconds : kCommandTimeoutSeconds;
}

SgBackend::SgBackend(SgOptions options) : options_(std::move(options)) {
  if (!options_.passThrough) options_.passThrough = std::make_shared<LinuxPassThrough>();
  adapters_ = NumberAdapters(ReadSysfs(options_.sysfsRoot));
}

std::uint32_t SgBackend::SupportInfo() {
  return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(adapters_.size());
}

void SgBackend::HostAdapterInquiry(SRB_HAInquiry& srb) {
  const std::uint8_t ha = srb[SRB_HAInquiry::SRB_HaId];
  if (ha >= adapters_.size()) {
    srb::StoreStatus(srb.data(), SS_INVALID_HA);
    return;
  }
  const AdapterEntry& a = adapters_[ha];
  srb[SRB_HAInquiry::HA_Count] = static_cast<std::uint8_t>(adapters_.size());
  srb[SRB_HAInquiry::HA_SCSI_ID] = a.scsiId;
  // The scan reuses one block for every adapter: clear the whole field before writing.
  std::memset(srb.data() + SRB_HAInquiry::HA_Identifier, 0, SRB_HAInquiry::kIdentifierLen);
  std::memcpy(srb.data() + SRB_HAInquiry::HA_Identifier, a.identifier.data(),
              std::min(a.identifier.size(), SRB_HAInquiry::kIdentifierLen));
  srb::StoreStatus(srb.data(), SS_COMP);
}

const SysfsDevice* SgBackend::Find(std::uint8_t haId, std::uint8_t target) const {
  if (haId >= adapters_.size()) return nullptr;
  for (const SysfsDevice& d : adapters_[haId].devices)
    if (d.address.target == target) return &d;
  return nullptr;
}

void SgBackend::GetDeviceType(SRB_GDEVBlock& srb) {
  const std::uint8_t ha = srb[SRB_GDEVBlock::SRB_HaId];
  if (ha >= adapters_.size()) {
    srb::StoreStatus(srb.data(), SS_INVALID_HA);
    return;
  }
  const SysfsDevice* d = Find(ha, srb[SRB_GDEVBlock::SRB_Target]);
  if (d == nullptr || srb[SRB_GDEVBlock::SRB_Lun] != 0) {
    srb::StoreStatus(srb.data(), SS_NO_DEVICE);
    return;
  }
  if (d->type >= 0) srb[SRB_GDEVBlock::SRB_DeviceType] = static_cast<std::uint8_t>(d->type & 0x1F);
  srb::StoreStatus(srb.data(), SS_COMP);
}

std::filesystem::path SgBackend::NodePath(const SysfsDevice& device) const {
  return options_.deviceDir / device.node;
}

int SgBackend::OpenNode(const std::filesystem::path& node) {
  const int fd = options_.passThrough->Open(node.string(), O_RDWR | O_NONBLOCK);
  if (fd >= 0 || !WriteRefused(-fd)) return fd;
  return options_.passThrough->Open(node.string(), O_RDONLY | O_NONBLOCK);
}

void SgBackend::ExecScsiCommand(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer) {
  using E = SRB_ExecSCSICmd;
  const std::uint8_t ha = srb[E::SRB_HaId];
  const std::uint8_t target = srb[E::SRB_Target];
  if (ha >= adapters_.size()) {
    srb::StoreStatus(srb.data(), SS_INVALID_HA);
    return;
  }
  const SysfsDevice* device = Find(ha, target);
  if (device == nullptr || srb[E::SRB_Lun] != 0) {
    srb::StoreStatus(srb.data(), SS_NO_DEVICE);
    return;
  }
  const std::uint8_t cdbLen = srb[E::SRB_CDBLen];
  if (cdbLen == 0 || cdbLen > E::kCdbMax) {
    srb::StoreStatus(srb.data(), SS_INVALID_SRB);
    return;
  }

  const std::size_t senseRoom = std::min<std::size_t>(srb[E::SRB_SenseLen], E::kSenseMax);
  std::memset(srb.data() + E::SenseArea, 0, senseRoom);

  const int fd = OpenNode(NodePath(*device));
  {
    std::lock_guard lock(mutex_);
    if (fd < 0)
      openErrors_[{ha, target}] = -fd;
    else
      openErrors_.erase({ha, target});
  }
  if (fd < 0) {
    srb::StoreStatus(srb.data(), SS_ERR);
    return;
  }

  PassThroughRequest request;
  request.cdb = std::span<const std::uint8_t>(srb.data() + E::CDBByte, cdbLen);
  request.data = buffer;
  const std::uint8_t flags = srb[E::SRB_Flags];
  if (!buffer.empty())
    request.direction = (flags & SRB_DIR_OUT) && !(flags & SRB_DIR_IN) ? DataDirection::kToDevice
                                                                       : DataDirection::kFromDevice;
  request.timeoutSeconds = CommandTimeoutSeconds(srb[E::CDBByte]);
  const PassThroughResult result = options_.passThrough->Execute(fd, request);
  options_.passThrough->Close(fd);

  const AspiOutcome outcome = MapOutcome(result, senseRoom);
  std::copy(outcome.sense.begin(), outcome.sense.end(), srb.data() + E::SenseArea);
  srb::StoreStatus(srb.data(), outcome.status);
}

std::string SgBackend::DeviceNote(std::uint8_t haId, std::uint8_t target) {
  int error;
  {
    std::lock_guard lock(mutex_);
    const auto it = openErrors_.find({haId, target});
    if (it == openErrors_.end()) return {};
    error = it->second;
  }
  const SysfsDevice* device = Find(haId, target);
  if (device == nullptr) return {};
  const std::string node = NodePath(*device).string();
  if (AccessRefused(error)) return AccessNote(node, device->type);
  return "  " + node + ": cannot open (" + std::strerror(error) + ")";
}

}  // namespace aspi
