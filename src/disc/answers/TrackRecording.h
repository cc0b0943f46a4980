// READ TRACK INFORMATION read for the layout report: how a track was recorded, the fields that
// media/answers/TrackInformation.h (INFO's) does not read. Same answer, same field rule: a field
// exists when its bytes arrived and the length in bytes 0-1 covers them.
#pragma once

#include <cstdint>
#include <optional>

#include "media/answers/Answer.h"

struct TrackRecording {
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
  bool operator==(const TrackRecording&) const = default;
};
TrackRecording DecodeTrackRecording(Answer bytes);
