// The drive list's entries: the text the window shows for a found drive, and the drive's numbers
// read back from that text when INFO is pressed. Both directions live here, so they agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scsi/BusScan.h"

struct DriveAddress {
  std::uint32_t haId = 0;
  std::uint32_t targetId = 0;
};

// " [<HaId>:<TargetId>]  <DeviceName>": both numbers in decimal, in full.
std::string DriveListEntry(const DiskDevices& device);

// The host adapter and target numbers of a drive list entry " [<ha>:<target>]  <name>": the
// digits between "[" and ":" and between ":" and "]", read in full. An entry of any other form
// throws base::EConvertError with the conversion error's message.
DriveAddress ParseDriveEntry(std::string_view entry);
