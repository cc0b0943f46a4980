// What the report computes from the answers' values: the space on the disc (CD time or the
// medium's blocks), conversions of block counts, and speeds as multiples of a base speed. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "media/MediaTable.h"
#include "media/answers/DiscInformation.h"

// The last block address as the gauge reads it: the three low bytes of READ CAPACITY's address
// (bytes 1 to 3), byte 0 left out, so the value lies between 0 and 16,777,215.
std::int32_t LastBlockAddressOf(std::uint32_t lastBlockAddress);

// The space on the disc, in 2048-byte blocks. Used: none on an empty disc, else the last block
// address + 1. Total: the used blocks on a complete disc, else the last possible lead-out start
// (for CD media an MSF address, less the 150 blocks of the pre-gap; for DVD and BD a block
// address), never less than used. Free: total - used. Read by index (DiscInformation::indexed),
// as INFO reads the answer.
struct CapacityValues {
  std::uint32_t lastBlockAddress = 0;  // READ CAPACITY bytes 0-3
  std::uint32_t leadOutBlock = 0;      // the last possible lead-out start as a block address
  std::uint32_t totalBlocks = 0, usedBlocks = 0, freeBlocks = 0;
};
CapacityValues CapacityOf(std::uint32_t lastBlockAddress, const DiscInformation& disc,
                          MediaFamily family);

// The space of a DVD, BD or HD DVD medium in its own blocks. Used: none on an empty disc, else
// READ CAPACITY's last block address (all 32 bits) + 1. Total and free only where the drive
// says them: a complete disc is full; otherwise the last possible lead-out start, when it
// arrived and is not 0, is the total (never less than used). Free: total - used, except on a
// complete rewritable disc. The disc status and the rewritable flag are read by index; the
// lead-out under the field rule. On an appendable disc, `openTrackFree` (the free blocks of its
// open track, READ TRACK INFORMATION), when it arrived, is the free space: the lead-out and
// lead-in of each closed session lie between READ CAPACITY's last block and the next writable
// address, so total - used counts blocks that cannot be written.
struct BlockSpace {
  std::uint32_t usedBlocks = 0;
  std::optional<std::uint32_t> totalBlocks, freeBlocks;
  bool operator==(const BlockSpace&) const = default;
};
BlockSpace BlockSpaceOf(std::optional<std::uint32_t> lastBlockAddress, const DiscInformation& disc,
                        std::optional<std::uint32_t> openTrackFree = std::nullopt);

// "mm:ss:ff" of a number of blocks at 75 per second (the minutes may exceed 99).
std::string BlocksToMsf(std::uint32_t blocks);
// Megabytes (1,000,000 bytes) of a number of 2048-byte blocks, in tenths, rounded half up.
std::uint64_t BlocksToTenthsOfMegabytes(std::uint32_t blocks);

// A speed as a multiple of the base speed, in tenths, rounded half up (22160 kB/s on DVD: 160).
std::uint32_t SpeedFactorTenths(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths);
