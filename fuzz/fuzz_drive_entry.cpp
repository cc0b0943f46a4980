// The reading of a drive list entry's numbers on any text: either the conversion error, or two
// numbers that the entry really holds in its " [<ha>:<target>]" prefix.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/SysUtils.h"
#include "media/DriveEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string entry(reinterpret_cast<const char*>(data), size);
  DriveAddress address;
  try {
    address = ParseDriveEntry(entry);
  } catch (const base::EConvertError&) {
    return 0;
  }
  // The entry the window would write for these numbers reads back as the same numbers.
  DiskDevices device;
  if (address.haId > 0xFFFF || address.targetId > 0xFFFF) return 0;  // no device has such numbers
  device.HaId = static_cast<std::uint16_t>(address.haId);
  device.TargetId = static_cast<std::uint16_t>(address.targetId);
  device.DeviceName = "DRIVE";
  const std::string rewritten = DriveListEntry(device);
  const DriveAddress again = ParseDriveEntry(rewritten);
  if (again.haId != address.haId || again.targetId != address.targetId) std::abort();
  return 0;
}
