// GET CONFIGURATION: the feature header. Bytes 0-3 give the length of what follows them; the
// current profile is bytes 6-7.
#pragma once

#include <cstdint>
#include <optional>

#include "media/answers/Answer.h"

struct Configuration {
  std::optional<std::uint32_t> dataLength;  // bytes 0-3
  // Bytes 6-7, when the whole 8-byte header arrived. The header is the answer's fixed part: its
  // length counts the feature descriptors after it, so a drive that announces none still names
  // its profile.
  std::optional<std::uint16_t> currentProfile;
  bool operator==(const Configuration&) const = default;
};
Configuration DecodeConfiguration(Answer area, std::size_t arrived = kWholeArea);
