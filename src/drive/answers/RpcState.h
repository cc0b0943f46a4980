// REPORT KEY, key class 00h, format 08h: the drive's DVD region playback control state.
//
//   {"REPORT KEY", 12, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x08}, 8}
//
// Bytes 0-1 the length of what follows them (6); byte 4: type code bits 7-6, vendor resets left
// bits 5-3, user changes left bits 2-0; byte 5 the region mask (a set bit: that region is NOT
// playable); byte 6 the RPC scheme (00h no RPC Phase II, 01h RPC Phase II).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

struct RpcState {
  std::optional<std::uint8_t> typeCode;  // 0 not set, 1 set, 2 last chance, 3 permanent
  std::optional<std::uint8_t> vendorResets;
  std::optional<std::uint8_t> userChanges;
  std::optional<std::uint8_t> regionMask;
  std::optional<std::uint8_t> scheme;
  bool operator==(const RpcState&) const = default;
};
RpcState DecodeRpcState(Answer area, std::size_t arrived = kWholeArea);
// The regions a mask leaves playable, as "2" or "1 2 5" or "none" or "all".
std::string PlayableRegions(std::uint8_t mask);
std::string RegionTypeName(std::uint8_t typeCode);
