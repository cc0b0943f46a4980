// The disc's tracks as the scan needs them: where each starts, how long it is and its session.
// The scan asks a TrackTableSource, so the reader below can give way to the layout report's.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace scan {

struct Track {
  std::uint8_t number = 1;
  std::uint8_t session = 1;
  std::uint32_t start = 0;
  std::uint32_t size = 0;  // blocks, the run-out blocks of a TAO track included
  std::uint32_t End() const { return start + size; }  // past the last block
  bool operator==(const Track&) const = default;
};

struct TrackTable {
  std::vector<Track> tracks;  // in disc order
  bool operator==(const TrackTable&) const = default;
};

class TrackTableSource {
 public:
  virtual ~TrackTableSource() = default;
  // The drive's track table, or nothing when the drive gave none.
  virtual std::optional<TrackTable> Read(std::uint8_t haId, std::uint8_t target) = 0;
};

// The table from the drive: READ TOC format 0 (every track's start) and READ TRACK INFORMATION
// of each track (its session and size). A track whose information is refused ends where the
// next starts (the lead-out for the last).
class MmcTrackTable final : public TrackTableSource {
 public:
  std::optional<TrackTable> Read(std::uint8_t haId, std::uint8_t target) override;
};

}  // namespace scan
