#include "media/Measures.h"

#include <algorithm>
#include <cstdio>

std::int32_t LastBlockAddressOf(std::uint32_t lastBlockAddress) {
  return static_cast<std::int32_t>(lastBlockAddress & 0xFFFFFFu);
}

CapacityValues CapacityOf(std::uint32_t lastBlockAddress, const DiscInformation& disc,
                          MediaFamily family) {
  const DiscInformation::Indexed& d = disc.indexed;
  CapacityValues c;
  c.lastBlockAddress = lastBlockAddress;
  if (family == MediaFamily::CD || family == MediaFamily::Other) {
    const Msf& l = d.lastPossibleLeadOutMsf;
    const std::int64_t lba =
        (static_cast<std::int64_t>(l.minute) * 60 + l.second) * 75 + l.frame - 150;
    c.leadOutBlock = lba < 0 ? 0 : static_cast<std::uint32_t>(lba);
  } else {
    c.leadOutBlock = d.lastPossibleLeadOutBlock;
  }
  c.usedBlocks = d.status == 0 ? 0 : c.lastBlockAddress + 1;
  c.totalBlocks = d.status == 2 ? c.usedBlocks : std::max(c.leadOutBlock, c.usedBlocks);
  c.freeBlocks = c.totalBlocks - c.usedBlocks;
  return c;
}

BlockSpace BlockSpaceOf(std::optional<std::uint32_t> lastBlockAddress, const DiscInformation& disc,
                        std::optional<std::uint32_t> openTrackFree) {
  const unsigned status = disc.indexed.status;
  const std::optional<std::uint32_t> leadOut = AsBlockAddress(disc.lastPossibleLeadOut);
  BlockSpace s;
  if (status != 0 && lastBlockAddress)
    s.usedBlocks = *lastBlockAddress == 0xFFFFFFFFu ? *lastBlockAddress : *lastBlockAddress + 1;
  if (status == 2) {
    s.totalBlocks = s.usedBlocks;
  } else if (leadOut && *leadOut != 0) {
    s.totalBlocks = std::max(*leadOut, s.usedBlocks);
  }
  // A complete rewritable disc (DVD-RAM, BD-RE, a closed DVD±RW) can be overwritten: no space is
  // appendable, yet "no free space" would not be true of it.
  if (s.totalBlocks && !(status == 2 && disc.indexed.rewritable))
    s.freeBlocks = *s.totalBlocks - s.usedBlocks;
  if (status == 1 && openTrackFree) s.freeBlocks = *openTrackFree;
  return s;
}

std::string BlocksToMsf(std::uint32_t blocks) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", blocks / 75 / 60, blocks / 75 % 60,
                blocks % 75);
  return text;
}

std::uint64_t BlocksToTenthsOfMegabytes(std::uint32_t blocks) {
  return (static_cast<std::uint64_t>(blocks) * 2048 + 50000) / 100000;
}

std::uint32_t SpeedFactorTenths(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths) {
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(kilobytesPerSecond) * 100 + baseTenths / 2) / baseTenths);
}
