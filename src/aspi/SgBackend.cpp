#include "aspi/SgBackend.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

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

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool IsMounted(std::string_view mountInfo, std::string_view majorMinor) {
  // Each line: mount id, parent id, major:minor, root, mount point, ...
  while (!mountInfo.empty()) {
    const std::size_t end = mountInfo.find('\n');
    std::string_view line = mountInfo.substr(0, end);
    mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
    for (int field = 0; field < 2; ++field) {
      const std::size_t blank = line.find(' ');
      line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    }
    if (line.substr(0, line.find(' ')) == majorMinor && !majorMinor.empty()) return true;
  }
  return false;
}

unsigned CommandTimeoutSeconds(std::uint8_t opcode) {
  return opcode == kOpSendOpcInformation ? kSendOpcTimeoutSeconds : kCommandTimeoutSeconds;
}

SgBackend::SgBackend(SgOptions options) : options_(std::move(options)) {
  if (!options_.passThrough) options_.passThrough = std::make_shared<LinuxPassThrough>();
  if (!options_.wait)
    options_.wait = [](std::chrono::milliseconds t) { std::this_thread::sleep_for(t); };
  for (AdapterEntry& a : NumberAdapters(ReadSysfs(options_.sysfsRoot)))
    slots_.push_back({std::move(a), true});
}

std::vector<AdapterEntry> SgBackend::adapters() const {
  std::lock_guard lock(adaptersMutex_);
  std::vector<AdapterEntry> list;
  for (const Slot& s : slots_) {
    list.push_back(s.adapter);
    if (!s.present) list.back().devices.clear();
  }
  return list;
}

bool SgBackend::Rescan() {
  std::vector<AdapterEntry> found = NumberAdapters(ReadSysfs(options_.sysfsRoot));
  std::lock_guard lock(adaptersMutex_);
  const auto sameDevices = [](const AdapterEntry& a, const AdapterEntry& b) {
    if (a.devices.size() != b.devices.size()) return false;
    for (std::size_t i = 0; i < a.devices.size(); ++i)
      if (a.devices[i].address != b.devices[i].address || a.devices[i].node != b.devices[i].node)
        return false;
    return true;
  };
  bool changed = false;
  std::vector<bool> kept(slots_.size(), false);
  for (AdapterEntry& a : found) {
    std::size_t i = 0;
    while (i < slots_.size() &&
           (slots_[i].adapter.host != a.host || slots_[i].adapter.channel != a.channel))
      ++i;
    if (i == slots_.size()) {
      if (slots_.size() >= kMaxAspiAdapters) continue;
      slots_.push_back({std::move(a), true});
      kept.push_back(true);
      changed = true;
      continue;
    }
    if (!slots_[i].present || !sameDevices(slots_[i].adapter, a)) changed = true;
    slots_[i] = {std::move(a), true};
    kept[i] = true;
  }
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (kept[i] || !slots_[i].present) continue;
    slots_[i].present = false;
    slots_[i].adapter.devices.clear();
    changed = true;
  }
  return changed;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> SgBackend::FindByNode(
    std::string_view node) const {
  std::lock_guard lock(adaptersMutex_);
  for (std::size_t i = 0; i < slots_.size(); ++i)
    for (const SysfsDevice& d : slots_[i].adapter.devices)
      if (d.node == node || d.blockNode == node)
        return std::pair{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(d.address.target)};
  return std::nullopt;
}

std::string SgBackend::BlockNodeOf(std::uint8_t haId, std::uint8_t target) const {
  const std::optional<SysfsDevice> d = Find(haId, target);
  return d ? d->blockNode : std::string();
}

std::vector<std::string> SgBackend::BlockNodes() const {
  std::vector<std::string> nodes;
  for (const AdapterEntry& a : adapters())
    for (const SysfsDevice& d : a.devices)
      if (!d.blockNode.empty()) nodes.push_back(d.blockNode);
  return nodes;
}

WriteAccess SgBackend::DeviceWriteAccess(std::uint8_t haId, std::uint8_t target) {
  const std::optional<SysfsDevice> d = Find(haId, target);
  if (!d) return WriteAccess::kUnknown;
  const int fd = options_.passThrough->Open(NodePath(*d).string(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) {
    options_.passThrough->Close(fd);
    return WriteAccess::kGranted;
  }
  return WriteRefused(-fd) ? WriteAccess::kRefused : WriteAccess::kUnknown;
}

bool SgBackend::DeviceGone(std::uint8_t haId, std::uint8_t target) {
  const std::optional<SysfsDevice> d = Find(haId, target);
  if (!d) return false;
  // The node's device link names the device folder H:C:T:L; gone with the device.
  const std::filesystem::path link = options_.sysfsRoot / "class" /
                                     (d->node == d->blockNode ? "block" : "scsi_generic") /
                                     d->node / "device";
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical(link, ec);
  if (ec) return true;
  const std::optional<ScsiAddress> now = ParseScsiAddress(folder.filename().string());
  return !now || *now != d->address;
}

SgBackend::~SgBackend() {
  for (const auto& [key, held] : held_) CloseHeld(held);
}

std::uint32_t SgBackend::SupportInfo() {
  std::lock_guard lock(adaptersMutex_);
  return (static_cast<std::uint32_t>(SS_COMP) << 8) | static_cast<std::uint32_t>(slots_.size());
}

AdapterOutcome SgBackend::HostAdapterInquiry(const Request& request) {
  std::lock_guard lock(adaptersMutex_);
  if (request.haId >= slots_.size() || !slots_[request.haId].present) return {SS_INVALID_HA, 0, {}};
  const AdapterEntry& a = slots_[request.haId].adapter;
  return {SS_COMP, a.scsiId, a.identifier, AdapterMaxTransfer(a)};
}

std::optional<SysfsDevice> SgBackend::Find(std::uint8_t haId, std::uint8_t target) const {
  std::lock_guard lock(adaptersMutex_);
  if (haId >= slots_.size()) return std::nullopt;
  for (const SysfsDevice& d : slots_[haId].adapter.devices)
    if (d.address.target == target) return d;
  return std::nullopt;
}

DeviceTypeOutcome SgBackend::GetDeviceType(const Request& request) {
  {
    std::lock_guard lock(adaptersMutex_);
    if (request.haId >= slots_.size() || !slots_[request.haId].present) return {SS_INVALID_HA, 0};
  }
  const std::optional<SysfsDevice> d = Find(request.haId, request.target);
  if (!d || request.lun != 0) return {SS_NO_DEVICE, 0};
  return {SS_COMP, static_cast<std::uint8_t>(d->type >= 0 ? d->type & 0x1F : 0)};
}

std::filesystem::path SgBackend::NodePath(const SysfsDevice& device) const {
  return options_.deviceDir / device.node;
}

int SgBackend::OpenNode(const std::filesystem::path& node, int extraFlags) {
  const int fd = options_.passThrough->Open(node.string(), O_RDWR | O_NONBLOCK | extraFlags);
  if (fd >= 0 || !WriteRefused(-fd)) return fd;
  return options_.passThrough->Open(node.string(), O_RDONLY | O_NONBLOCK | extraFlags);
}

void SgBackend::CloseHeld(const Held& held) {
  if (held.commandFd >= 0) options_.passThrough->Close(held.commandFd);
  if (held.blockFd >= 0) options_.passThrough->Close(held.blockFd);
}

std::optional<SgBackend::Held> SgBackend::TryHold(const SysfsDevice& device, bool mounted) {
  Held held;
  const bool commandsOnBlockNode = device.node == device.blockNode;
  if (!commandsOnBlockNode && !device.blockNode.empty() && !mounted) {
    const int fd = options_.passThrough->Open((options_.deviceDir / device.blockNode).string(),
                                              O_RDONLY | O_NONBLOCK | O_EXCL);
    if (fd == -EBUSY) return std::nullopt;
    if (fd >= 0) held.blockFd = fd;  // else: refused or gone; the commands meet it as today
  }
  int fd;
  if (commandsOnBlockNode) {
    // Without the sg driver: the block node itself, exclusively unless the disc is mounted.
    fd = OpenNode(NodePath(device), mounted ? 0 : O_EXCL);
  } else {
    // The sg driver refuses O_EXCL with read-only access: where write access is refused the
    // node is not held, and each command opens it read-only as outside an inspection.
    fd = options_.passThrough->Open(NodePath(device).string(), O_RDWR | O_NONBLOCK | O_EXCL);
  }
  if (fd == -EBUSY) {
    CloseHeld(held);
    return std::nullopt;
  }
  if (fd >= 0) held.commandFd = fd;
  return held;
}

ClaimOutcome SgBackend::ClaimDevice(std::uint8_t haId, std::uint8_t target) {
  ReleaseDevice(haId, target);
  const std::optional<SysfsDevice> device = Find(haId, target);
  if (!device) return ClaimOutcome::kGoAhead;
  const bool mounted =
      !device->blockDevice.empty() && IsMounted(ReadWhole(options_.mountInfo), device->blockDevice);
  for (unsigned attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (attempt > 0) options_.wait(kClaimInterval);
    if (const std::optional<Held> held = TryHold(*device, mounted)) {
      std::lock_guard lock(mutex_);
      held_[{haId, target}] = *held;
      return ClaimOutcome::kGoAhead;
    }
  }
  return ClaimOutcome::kInUse;
}

void SgBackend::ReleaseDevice(std::uint8_t haId, std::uint8_t target) {
  Held held;
  {
    std::lock_guard lock(mutex_);
    const auto it = held_.find({haId, target});
    if (it == held_.end()) return;
    held = it->second;
    held_.erase(it);
  }
  CloseHeld(held);
}

ExecOutcome SgBackend::Execute(const Request& request) {
  ExecOutcome failed;
  failed.status = SS_ERR;
  {
    std::lock_guard lock(adaptersMutex_);
    if (request.haId >= slots_.size() || !slots_[request.haId].present) {
      failed.status = SS_INVALID_HA;
      return failed;
    }
  }
  const std::optional<SysfsDevice> device = Find(request.haId, request.target);
  if (!device || request.lun != 0) {
    failed.status = SS_NO_DEVICE;
    return failed;
  }

  int heldFd = -1;
  {
    std::lock_guard lock(mutex_);
    if (const auto held = held_.find({request.haId, request.target}); held != held_.end())
      heldFd = held->second.commandFd;
  }
  const bool onHeldNode = heldFd >= 0;
  const int fd = onHeldNode ? heldFd : OpenNode(NodePath(*device));
  {
    std::lock_guard lock(mutex_);
    if (fd < 0)
      openErrors_[{request.haId, request.target}] = -fd;
    else
      openErrors_.erase({request.haId, request.target});
  }
  if (fd < 0) {
    // A node that is gone is a device that no longer answers its selection.
    if (-fd == ENOENT || -fd == ENXIO || -fd == ENODEV) failed.hostStatus = HASTAT_SEL_TO;
    return failed;
  }

  PassThroughRequest pass;
  pass.cdb = request.cdb();
  pass.data = request.data;
  if (!request.data.empty())
    pass.direction = request.direction == Direction::kOut ? DataDirection::kToDevice
                                                          : DataDirection::kFromDevice;
  pass.timeoutSeconds = CommandTimeoutSeconds(request.opcode());
  const PassThroughResult result = options_.passThrough->Execute(fd, pass);
  if (!onHeldNode) options_.passThrough->Close(fd);
  const ExecOutcome outcome = MapOutcome(result, request.data.size());
  // The sg driver copies its whole buffer back, stale bytes of an earlier command included, even
  // when the drive sent less: what the drive did not send reads as 0, as in a fresh buffer.
  if (pass.direction == DataDirection::kFromDevice && outcome.bytesMoved < request.data.size())
    std::fill(request.data.begin() + outcome.bytesMoved, request.data.end(), std::uint8_t{0});
  return outcome;
}

std::string SgBackend::NoDriveHint() {
  return NoDriveHintText(DiagnoseNoDrive(options_.sysfsRoot));
}

std::string SgBackend::DeviceNote(std::uint8_t haId, std::uint8_t target) {
  int error;
  {
    std::lock_guard lock(mutex_);
    const auto it = openErrors_.find({haId, target});
    if (it == openErrors_.end()) return {};
    error = it->second;
  }
  const std::optional<SysfsDevice> device = Find(haId, target);
  if (!device) return {};
  const std::string node = NodePath(*device).string();
  if (AccessRefused(error)) return AccessNote(node, device->type);
  return "  " + node + ": cannot open (" + std::strerror(error) + ")";
}

}  // namespace aspi
