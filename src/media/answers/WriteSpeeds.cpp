#include "media/answers/WriteSpeeds.h"

#include <algorithm>

std::optional<std::vector<WriteSpeedDescriptor>> DecodeWriteSpeedDescriptors(Answer bytes) {
  constexpr std::size_t kHeader = 8;
  constexpr std::size_t kDescriptor = 16;
  if (bytes.size() < kHeader) return std::nullopt;
  const std::uint64_t length = be::Read32(bytes, 0);
  if (length < 4 || (length - 4) % kDescriptor != 0) return std::nullopt;
  const std::uint64_t declared = (length - 4) / kDescriptor;
  const std::uint64_t received = (bytes.size() - kHeader) / kDescriptor;
  std::vector<WriteSpeedDescriptor> out;
  for (std::uint64_t i = 0; i < std::min(declared, received); ++i) {
    const Answer d = bytes.subspan(kHeader + i * kDescriptor, kDescriptor);
    auto number = [&](std::size_t first) { return be::Read32(d, first); };
    WriteSpeedDescriptor s;
    s.wrc = static_cast<std::uint8_t>((d[0] >> 3) & 0x3);
    s.rdd = (d[0] & 0x04) != 0;
    s.exact = (d[0] & 0x02) != 0;
    s.mrw = (d[0] & 0x01) != 0;
    s.endLba = number(4);
    s.readSpeed = number(8);
    s.writeSpeed = number(12);
    if (s.writeSpeed != 0) out.push_back(s);
  }
  return out;
}
