// READ CAPACITY: the address of the medium's last block and the block length. The answer has no
// length header: a field exists when its bytes arrived.
#pragma once

#include <cstdint>
#include <optional>

#include "media/answers/Answer.h"

struct CapacityAnswer {
  // Bytes 0-3 read by index (0 where no byte arrived): what INFO keeps as the last block address.
  std::uint32_t indexedLastBlockAddress = 0;
  std::optional<std::uint32_t> lastBlockAddress;  // bytes 0-3
  std::optional<std::uint32_t> blockLength;       // bytes 4-7
  bool operator==(const CapacityAnswer&) const = default;
};
CapacityAnswer DecodeReadCapacity(Answer area, std::size_t arrived = kWholeArea);
