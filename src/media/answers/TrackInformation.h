// READ TRACK INFORMATION, address type 01h (a track number in bytes 2-5). Bytes 0-1 give the
// length of what follows them; every field is under the field rule (media/answers/Answer.h).
//
//   {"READ TRACK INFORMATION", 10, {0x52, 0x01, 0, 0, 0, 0, 0, 0x00, 0x30}, 48}
//   (48 bytes cover the DVD-R DL layer jump fields). An alternative to READ DISC INFORMATION
//   bytes 20-23, not an addition. INFO reads the start, size and free blocks; the layout report
//   how each track was recorded as well.
#pragma once

#include <cstdint>
#include <optional>

#include "media/answers/Answer.h"

struct TrackInformation {
  std::optional<std::uint16_t> trackNumber;          // bytes 32 (high) and 2 (low)
  std::optional<bool> blank;                         // byte 6 bit 6
  std::optional<std::uint32_t> trackStart;           // bytes 8-11
  std::optional<bool> nextWritableValid;             // byte 7 bit 0 (NWA_V)
  std::optional<std::uint32_t> nextWritableAddress;  // bytes 12-15, only when NWA_V is set
  std::optional<std::uint32_t> freeBlocks;           // bytes 16-19
  std::optional<std::uint32_t> trackSize;            // bytes 24-27
  // How the track was recorded.
  std::optional<std::uint16_t> sessionNumber;        // bytes 33 (high) and 3 (low)
  std::optional<bool> damage;                        // byte 5 bit 5
  std::optional<bool> copy;                          // byte 5 bit 4
  std::optional<std::uint8_t> trackMode;             // byte 5 bits 3-0 (a CD's TOC control)
  std::optional<bool> reservedTrack;                 // byte 6 bit 7 (RT)
  std::optional<bool> packet;                        // byte 6 bit 5 (packet/incremental)
  std::optional<bool> fixedPacket;                   // byte 6 bit 4 (FP)
  std::optional<std::uint8_t> dataMode;              // byte 6 bits 3-0
  std::optional<std::uint32_t> fixedPacketSize;      // bytes 20-23
  std::optional<std::uint32_t> lastRecordedAddress;  // bytes 28-31, only when LRA_V (byte 7 bit 1)
  bool operator==(const TrackInformation&) const = default;
};
TrackInformation DecodeTrackInformation(Answer bytes);
