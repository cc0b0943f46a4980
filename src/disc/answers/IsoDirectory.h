// ISO 9660 directory records (ECMA-119 9.1), as a directory's extent holds them one after another
// in 2048-byte blocks: a record never crosses a block's end, and a length byte of 0 pads the rest
// of a block. Pure: bytes in, records out; a bad record stops the decoding with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/answers/Answer.h"

inline constexpr std::size_t kIsoBlock = 2048;

struct DirectoryRecord {
  std::uint32_t extent = 0;  // bytes 2-5 (little-endian half): the first block
  std::uint32_t size = 0;    // bytes 10-13: the data length in bytes
  std::uint8_t flags = 0;    // byte 25: bit 1 a directory, bit 0 hidden, bit 7 not the final extent
  std::string name;          // "." for the byte 00h, ".." for 01h; ";1" versions cut
  bool Directory() const { return (flags & 0x02) != 0; }
  bool SelfOrParent() const { return name == "." || name == ".."; }
  // Blocks the extent spans (0 for an empty file).
  std::uint32_t Blocks() const {
    return static_cast<std::uint32_t>((std::uint64_t{size} + kIsoBlock - 1) / kIsoBlock);
  }
  bool operator==(const DirectoryRecord&) const = default;
};

// One record from the start of `bytes`: nothing when its length byte is 0, below 34, past the
// bytes given, or too short for its name.
std::optional<DirectoryRecord> DecodeDirectoryRecord(Answer bytes);

struct DirectoryListing {
  std::vector<DirectoryRecord> records;
  std::optional<std::string> problem;  // why the decoding stopped early
  bool operator==(const DirectoryListing&) const = default;
};
// Every record of a directory's extent (`bytes`, whole blocks; a last partial block counts as
// far as it goes), at most `maxRecords` of them.
DirectoryListing DecodeDirectory(Answer bytes, std::size_t maxRecords = 4096);

// The root directory's record of a primary volume descriptor (bytes 156-189); nothing for a block
// that is no primary volume descriptor or whose root record is bad.
std::optional<DirectoryRecord> DecodeRootRecord(Answer pvd);
