// GET PERFORMANCE, type 00h: the performance of the loaded medium, read (byte 1 = 00h) or write
// (byte 1 = 04h), nominal, at most 8 descriptors.
//
//   {"GET PERFORMANCE", 12, {0xAC, 0x00|0x04, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00}, 136}
//
// An 8-byte header (bytes 0-3 the length of what follows them, byte 4 bit 1 Write, bit 0
// Except) and descriptors of 16 bytes: start LBA, start performance (kB/s), end LBA, end
// performance (kB/s).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/answers/Answer.h"

struct PerformanceDescriptor {
  std::uint32_t startLba = 0, startSpeed = 0, endLba = 0, endSpeed = 0;
  bool operator==(const PerformanceDescriptor&) const = default;
};
struct Performance {
  std::optional<bool> write;                       // header byte 4 bit 1
  std::vector<PerformanceDescriptor> descriptors;  // those the length and the bytes hold
  bool cut = false;  // the length announces more descriptors than arrived
  bool operator==(const Performance&) const = default;
};
// Nothing when the 8-byte header did not arrive.
std::optional<Performance> DecodePerformance(Answer area, std::size_t arrived = kWholeArea);
