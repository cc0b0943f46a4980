// What following drives that come and go needs from a backend whose devices are this machine's
// (the Linux SCSI generic backend): a rescan after device events, the drive behind a device node,
// and the folders its nodes and its kernel state live in. A backend offers it through
// Backend::Hotplug(); a bus that never changes (the emulated one) offers none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace aspi {

class HotPlug {
 public:
  virtual ~HotPlug() = default;

  // Reads the machine's devices again. True when an adapter or device came or went.
  virtual bool Rescan() = 0;
  // The adapter and target of the device whose node in DeviceFolder() is `node` ("sg1", "sr0"),
  // as numbered now.
  virtual std::optional<std::pair<std::uint8_t, std::uint8_t>> FindByNode(
      std::string_view node) const = 0;
  // The CD-ROM block node ("sr0") of a device, or empty.
  virtual std::string BlockNodeOf(std::uint8_t haId, std::uint8_t target) const = 0;
  // The CD-ROM block nodes of every device now listed.
  virtual std::vector<std::string> BlockNodes() const = 0;
  // The folder of the device nodes ("/dev") and the root of the kernel's state ("/sys").
  virtual std::filesystem::path DeviceFolder() const = 0;
  virtual std::filesystem::path SysfsRoot() const = 0;
};

}  // namespace aspi
