// GET PERFORMANCE, type 03h: write speed descriptors after an 8-byte header.
//
//   {"GET PERFORMANCE", 12, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03}, 264}
//   (the header and at most 16 descriptors of 16 bytes)
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/answers/Answer.h"

struct WriteSpeedDescriptor {
  std::uint8_t wrc = 0;          // byte 0 bits 4-3: write rotation control
  bool rdd = false;              // byte 0 bit 2: restore drive defaults
  bool exact = false;            // byte 0 bit 1
  bool mrw = false;              // byte 0 bit 0
  std::uint32_t endLba = 0;      // bytes 4-7
  std::uint32_t readSpeed = 0;   // bytes 8-11, kB/s
  std::uint32_t writeSpeed = 0;  // bytes 12-15, kB/s, never 0 here
  bool operator==(const WriteSpeedDescriptor&) const = default;
};
// Bytes 0-3 give the length of what follows them: 4 (the rest of the header) + 16 per
// descriptor. Nothing when the 8-byte header did not arrive or that length is not 4 plus a
// multiple of 16. Otherwise the descriptors that both the length and the bytes received hold,
// in order, without those whose write speed is 0 kB/s.
std::optional<std::vector<WriteSpeedDescriptor>> DecodeWriteSpeedDescriptors(Answer bytes);
