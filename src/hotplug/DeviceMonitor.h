// Drives and discs that come and go, as the Linux device events tell them: a small monitor over
// libudev that the window and the watching report mode read. No Qt, no SCSI.
//
// It listens to the block and scsi_generic subsystems. Where udev's daemon runs it listens to
// udev's source (events after udev's rules ran, as on a desktop); where none runs, udev's source
// stays silent and the kernel's source is used instead. A disc going in shows as a "change" of
// the CD-ROM block device (srN) with DISK_MEDIA_CHANGE=1, but only while the kernel polls the
// drive for media events (MediaPollMsecs; udev's rules turn that on) and only once someone opened
// srN since the last such event: the kernel keeps one event pending until an open clears it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hotplug {

struct DeviceEvent {
  enum class Action { Add, Remove, Change, Other };
  Action action = Action::Other;
  std::string subsystem;      // "block" or "scsi_generic"
  std::string name;           // the kernel's name, which is the node's under /dev: "sr0", "sg1"
  bool mediaChange = false;   // DISK_MEDIA_CHANGE=1 (a disc went in or out)
  bool ejectRequest = false;  // DISK_EJECT_REQUEST=1 (the drive's button)
};

// The event of a uevent's properties, as libudev hands them over (ACTION, SUBSYSTEM, DEVNAME,
// DISK_MEDIA_CHANGE, DISK_EJECT_REQUEST). Nothing for subsystems other than block and
// scsi_generic.
std::optional<DeviceEvent> EventOf(const std::string& action, const std::string& subsystem,
                                   const std::string& name, bool mediaChange, bool ejectRequest);

class DeviceMonitor {
 public:
  // A monitor on udev's source when udev's daemon runs, else on the kernel's; null when neither
  // can be opened (no netlink, no libudev).
  static std::unique_ptr<DeviceMonitor> Open();
  ~DeviceMonitor();
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;

  // A descriptor that is readable while events wait (for poll or a socket notifier).
  int Fd() const;
  // True on udev's source, false on the kernel's.
  bool FromUdev() const { return fromUdev_; }
  // Every event waiting now, in order; never blocks.
  std::vector<DeviceEvent> Read();

 private:
  struct Handles;
  explicit DeviceMonitor(std::unique_ptr<Handles> handles, bool fromUdev);
  std::unique_ptr<Handles> handles_;
  bool fromUdev_ = false;
};

// True when udev's daemon runs on this machine (its control socket exists).
bool UdevDaemonRunning();

// How often the kernel polls the block device `name` ("sr0") for media events, in milliseconds:
// its events_poll_msecs, or the kernel's default (block.events_dfl_poll_msecs) where that is -1.
// 0: the kernel does not poll, and a disc going in raises no event. Nothing when sysfs does not
// say.
std::optional<long> MediaPollMsecs(const std::string& name,
                                   const std::filesystem::path& sysfsRoot = "/sys");

}  // namespace hotplug
