#include "hotplug/DeviceMonitor.h"

#include <libudev.h>
#include <unistd.h>

#include <fstream>

namespace hotplug {

struct DeviceMonitor::Handles {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  ~Handles() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  }
};

std::optional<DeviceEvent> EventOf(const std::string& action, const std::string& subsystem,
                                   const std::string& name, bool mediaChange, bool ejectRequest) {
  if (subsystem != "block" && subsystem != "scsi_generic") return std::nullopt;
  DeviceEvent e;
  e.action = action == "add"      ? DeviceEvent::Action::Add
             : action == "remove" ? DeviceEvent::Action::Remove
             : action == "change" ? DeviceEvent::Action::Change
                                  : DeviceEvent::Action::Other;
  e.subsystem = subsystem;
  e.name = name;
  e.mediaChange = mediaChange;
  e.ejectRequest = ejectRequest;
  return e;
}

bool UdevDaemonRunning() {
  return ::access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<DeviceMonitor> DeviceMonitor::Open() {
  auto handles = std::make_unique<Handles>();
  handles->context = udev_new();
  if (!handles->context) return nullptr;
  const bool fromUdev = UdevDaemonRunning();
  handles->monitor = udev_monitor_new_from_netlink(handles->context, fromUdev ? "udev" : "kernel");
  if (!handles->monitor) return nullptr;
  udev_monitor_filter_add_match_subsystem_devtype(handles->monitor, "block", nullptr);
  udev_monitor_filter_add_match_subsystem_devtype(handles->monitor, "scsi_generic", nullptr);
  if (udev_monitor_enable_receiving(handles->monitor) < 0) return nullptr;
  return std::unique_ptr<DeviceMonitor>(new DeviceMonitor(std::move(handles), fromUdev));
}

DeviceMonitor::DeviceMonitor(std::unique_ptr<Handles> handles, bool fromUdev)
    : handles_(std::move(handles)), fromUdev_(fromUdev) {}

DeviceMonitor::~DeviceMonitor() = default;

int DeviceMonitor::Fd() const {
  return udev_monitor_get_fd(handles_->monitor);
}

std::vector<DeviceEvent> DeviceMonitor::Read() {
  std::vector<DeviceEvent> events;
  // The monitor's socket is non-blocking: receive returns null once nothing waits.
  while (udev_device* d = udev_monitor_receive_device(handles_->monitor)) {
    const auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    const auto flag = [&](const char* key) {
      return text(udev_device_get_property_value(d, key)) == "1";
    };
    if (auto e = EventOf(text(udev_device_get_action(d)), text(udev_device_get_subsystem(d)),
                         text(udev_device_get_sysname(d)), flag("DISK_MEDIA_CHANGE"),
                         flag("DISK_EJECT_REQUEST")))
      events.push_back(std::move(*e));
    udev_device_unref(d);
  }
  return events;
}

std::optional<long> MediaPollMsecs(const std::string& name,
                                   const std::filesystem::path& sysfsRoot) {
  const auto read = [](const std::filesystem::path& file) -> std::optional<long> {
    std::ifstream in(file);
    long value = 0;
    if (!(in >> value)) return std::nullopt;
    return value;
  };
  const std::optional<long> own = read(sysfsRoot / "block" / name / "events_poll_msecs");
  if (!own) return std::nullopt;
  if (*own >= 0) return own;
  return read(sysfsRoot / "module" / "block" / "parameters" / "events_dfl_poll_msecs");
}

}  // namespace hotplug
