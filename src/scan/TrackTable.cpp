#include "scan/TrackTable.h"

#include "base/BigEndian.h"
#include "media/answers/TrackInformation.h"
#include "scsi/RequestLayer.h"

namespace scan {

std::optional<TrackTable> MmcTrackTable::Read(std::uint8_t haId, std::uint8_t target) {
  // Format 0, LBA addresses, from track 1: a 4-byte header and 8 bytes a track, at most 99 and
  // the lead-out.
  const ScsiCommand toc{"READ TOC/PMA/ATIP", 10, {0x43, 0, 0, 0, 0, 0, 1, 0x03, 0x24, 0}, 804};
  const LongResult answer = ExecLongScsiCommand(haId, target, toc);
  if (!answer.ok()) return std::nullopt;
  const auto bytes = answer.Received();
  if (bytes.size() < 4) return std::nullopt;
  const std::size_t length = std::min<std::size_t>(be::Read16(bytes, 0) + 2u, bytes.size());
  struct Entry {
    std::uint8_t number;
    std::uint32_t start;
  };
  std::vector<Entry> entries;
  for (std::size_t at = 4; at + 8 <= length; at += 8)
    entries.push_back({bytes[at + 2], be::Read32(bytes, at + 4)});
  TrackTable table;
  for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
    if (entries[i].number == 0xAA) break;
    Track t;
    t.number = entries[i].number;
    t.start = entries[i].start;
    t.size = entries[i + 1].start > t.start ? entries[i + 1].start - t.start : 0;
    const ScsiCommand info{
        "READ TRACK INFORMATION", 10, {0x52, 0x01, 0, 0, 0, t.number, 0, 0, 0x24, 0}, 36};
    const LongResult track = ExecLongScsiCommand(haId, target, info);
    if (track.ok()) {
      const TrackInformation decoded = DecodeTrackInformation(track.Received());
      const auto b = track.Received();
      if (b.size() > 3) t.session = b[3];
      if (decoded.trackStart) t.start = *decoded.trackStart;
      if (decoded.trackSize) t.size = *decoded.trackSize;
    }
    table.tracks.push_back(t);
  }
  if (table.tracks.empty()) return std::nullopt;
  return table;
}

}  // namespace scan
