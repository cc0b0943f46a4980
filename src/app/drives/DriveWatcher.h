// The drives of this machine as they come and go and the discs that go into them, from the
// device events (hotplug::DeviceMonitor) and the backend's hot-plug side (aspi::HotPlug). No Qt:
// the window reads it when its descriptor is readable, the watching report mode from its own
// loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "aspi/HotPlug.h"
#include "hotplug/DeviceMonitor.h"
#include "media/DriveEntry.h"

class DriveWatcher {
 public:
  // Watches the drives of `devices`; with none (an emulated bus) or no device events it never
  // reports anything.
  explicit DriveWatcher(std::shared_ptr<aspi::HotPlug> devices);

  // Readable while events wait; -1 when there are none to wait for.
  int Fd() const { return monitor_ ? monitor_->Fd() : -1; }
  bool Active() const { return monitor_ != nullptr; }
  bool FromUdev() const { return monitor_ && monitor_->FromUdev(); }

  struct Changes {
    bool devices = false;             // a drive came or went: the backend has rescanned
    std::vector<DriveAddress> discs;  // drives whose disc changed (went in or out)
  };
  // Reads the waiting events. A device that came or went rescans the backend; a media change is
  // reported once for its drive, and its block node is opened once so that the kernel reports
  // the next one.
  Changes Read();

  // Has the backend read the machine's devices again; true when a drive came or went.
  bool Rescan() { return devices_ && devices_->Rescan(); }

  // Opens each drive's block node once and closes it: the kernel keeps one media event pending
  // until someone opens the node, so this arms the next one (udev's rules do the same).
  void Arm();

  // The block nodes ("sr0") of the listed drives that the kernel does not poll for media events.
  std::vector<std::string> UnpolledDrives() const;
  // The block node of a drive, or empty.
  std::string BlockNodeOf(const DriveAddress& drive) const;

 private:
  // Opens and closes `node` in the backend's device folder.
  void ArmNode(const std::string& node) const;

  std::shared_ptr<aspi::HotPlug> devices_;
  std::unique_ptr<hotplug::DeviceMonitor> monitor_;
};
