// The files of an ISO 9660 volume that lie on given blocks: the directory tree walked from the
// root record of its primary volume descriptor, iteratively, with bounds on depth, directories
// and records, so that a damaged or hostile directory (a loop, a huge extent) ends the walk with
// a note instead of a hang. The blocks come from a reader the caller gives (the drive, or bytes
// in a test).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/answers/IsoDirectory.h"

struct BlockSpan {
  std::uint32_t first = 0, last = 0;  // both included
  bool operator==(const BlockSpan&) const = default;
};

// `count` blocks from `first`, or nothing when they could not be read.
using IsoBlockReader =
    std::function<std::optional<std::vector<std::uint8_t>>(std::uint32_t first, std::uint32_t count)>;

struct IsoWalkLimits {
  unsigned depth = 32;                // directories below the root
  std::size_t directories = 10000;    // directories read
  std::size_t records = 200000;       // records looked at, in all
  std::uint32_t directoryBlocks = 64; // blocks of one directory's extent read
  std::size_t listed = 20;            // files named; the others counted
};

struct AffectedFiles {
  std::vector<std::string> files;  // "/DIR/FILE.TXT", in the order met, at most `listed`
  std::uint64_t more = 0;          // affected files beyond those
  std::vector<std::string> notes;  // directories that could not be read, limits met
  bool operator==(const AffectedFiles&) const = default;
};

// The files (not directories) whose extents overlap `damaged` (sorted, not overlapping). An
// extent past `discBlocks` is a bad record: noted, not followed.
AffectedFiles FilesOnBlocks(const IsoBlockReader& read, const DirectoryRecord& root,
                            std::uint32_t discBlocks, const std::vector<BlockSpan>& damaged,
                            const IsoWalkLimits& limits = {});
