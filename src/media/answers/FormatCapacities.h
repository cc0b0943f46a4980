// READ FORMAT CAPACITIES: a 4-byte header whose byte 3 is the length of the capacity list that
// follows it, a multiple of 8; the current/maximum descriptor, then the formattable ones.
//
//   {"READ FORMAT CAPACITIES", 10, {0x23, 0, 0, 0, 0, 0, 0, 0x00, 0xFC}, 252}
//   (the header, the current/maximum descriptor and up to 30 formattable descriptors of 8 bytes)
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/answers/Answer.h"

struct CurrentCapacity {
  std::uint32_t blocks = 0;         // bytes 4-7
  std::uint8_t descriptorType = 0;  // byte 8 bits 1-0: 1 unformatted, 2 formatted, 3 no media
  std::uint32_t blockLength = 0;    // bytes 9-11
  bool operator==(const CurrentCapacity&) const = default;
};
struct FormattableCapacity {
  std::uint32_t blocks = 0;     // descriptor bytes 0-3
  std::uint8_t formatType = 0;  // byte 4 bits 7-2
  std::uint32_t parameter = 0;  // bytes 5-7, type dependent
  bool operator==(const FormattableCapacity&) const = default;
};
struct FormatCapacities {
  CurrentCapacity current;
  std::vector<FormattableCapacity> formattable;  // the whole descriptors that arrived
  bool operator==(const FormatCapacities&) const = default;
};
// Nothing when the header or the current/maximum descriptor did not arrive, or the list length
// is not a multiple of 8.
std::optional<FormatCapacities> DecodeFormatCapacities(Answer bytes);
// The medium's formatted capacity in blocks: the current descriptor when it says "formatted".
std::optional<std::uint32_t> FormattedCapacity(const std::optional<FormatCapacities>& caps);
