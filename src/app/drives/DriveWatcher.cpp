#include "app/drives/DriveWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

DriveWatcher::DriveWatcher(std::shared_ptr<aspi::HotPlug> devices) : devices_(std::move(devices)) {
  if (devices_) monitor_ = hotplug::DeviceMonitor::Open();
}

DriveWatcher::Changes DriveWatcher::Read() {
  Changes changes;
  if (!monitor_) return changes;
  using Action = hotplug::DeviceEvent::Action;
  std::vector<std::string> changedNodes;
  bool rescan = false;
  for (const hotplug::DeviceEvent& e : monitor_->Read()) {
    if (e.action == Action::Add || e.action == Action::Remove) rescan = true;
    if (e.action == Action::Change && e.subsystem == "block" && e.mediaChange &&
        std::find(changedNodes.begin(), changedNodes.end(), e.name) == changedNodes.end())
      changedNodes.push_back(e.name);
  }
  // The list is scanned again after every plug or unplug, even when sysfs looked the same to the
  // backend: a drive may have answered no INQUIRY yet at the first event of its sequence.
  if (rescan) {
    devices_->Rescan();
    changes.devices = true;
  }
  for (const std::string& node : changedNodes) {
    ArmNode(node);
    if (const auto found = devices_->FindByNode(node))
      changes.discs.push_back({found->first, found->second});
  }
  return changes;
}

void DriveWatcher::ArmNode(const std::string& node) const {
  const std::string path = (devices_->DeviceFolder() / node).string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

void DriveWatcher::Arm() {
  if (!devices_) return;
  for (const std::string& node : devices_->BlockNodes()) ArmNode(node);
}

std::vector<std::string> DriveWatcher::UnpolledDrives() const {
  std::vector<std::string> nodes;
  if (!devices_) return nodes;
  for (const std::string& node : devices_->BlockNodes())
    if (hotplug::MediaPollMsecs(node, devices_->SysfsRoot()).value_or(0) == 0)
      nodes.push_back(node);
  return nodes;
}

std::string DriveWatcher::BlockNodeOf(const DriveAddress& drive) const {
  if (!devices_ || drive.haId > 255 || drive.targetId > 255) return {};
  return devices_->BlockNodeOf(static_cast<std::uint8_t>(drive.haId),
                               static_cast<std::uint8_t>(drive.targetId));
}
