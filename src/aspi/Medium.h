// The medium model of a profile: a disc as a reader sees it, for scans. A device of a profile may
// carry one ("medium" in the profile, Profile.h); the emulated bus and orvanta-vdrive then read
// blocks from it, with their errors, C2 error pointers and times:
//
//   "medium": {
//     "family": "cd",                  "cd" (default), "dvd" or "bd": the unit of a speed (1x is
//                                      75 blocks a second on CD, 1385 kB/s on DVD, 4495.5 kB/s
//                                      on BD) and the C2 error pointers (CD only)
//     "blocks": 333000,                the addressable blocks; READ CAPACITY gives blocks - 1
//     "block_size": 2048,              user data bytes a block (default 2048)
//     "speed": { "model": "CAV",       "CLV" (start_x throughout), "CAV" (from start_x at block
//                "start_x": 10,        0 to end_x at the last block, as the radius grows:
//                "end_x": 24,          x = sqrt(start^2 + (end^2 - start^2) * block / blocks)),
//                "knee": 0.5 },        "P-CAV" (CAV up to end_x at knee * blocks, then end_x)
//     "seek_ms": 0,                    added to a read that does not start where the last ended
//     "c2_layouts": [294, 296],        the C2 error pointer layouts READ CD gives (default both)
//     "ranges": [                      blocks from..to (both included) that are not clean; where
//       { "from": 1000, "to": 1099,    ranges overlap, the first listed counts
//         "sense": "3/11/05",          key/ASC/ASCQ in hex: every read touching the range fails
//                                      with it, its information field the first failing block
//         "c2": 12,                    C2 error bits set in each block's error pointers
//         "delay_ms": 40 } ],          added once to every read touching the range
//     "data": [                        optional: the user data of some blocks (a file system's
//       { "block": 16, "at": 0,        descriptors and directories): bytes from "at" (default 0)
//         "hex": "01 43 44 30 30 31" }, of the block, as hex or as "text"; every other byte
//       { "block": 16, "at": 40,       of such a block is zero
//         "text": "VOLUME" } ],
//     "tracks": [                      optional: the table of contents READ TOC (formats 0 and 1,
//                                      and 2, the full TOC, on CD; the other formats stay the
//                                      device's),
//       { "start": 0, "size": 1000,    READ TRACK INFORMATION and READ DISC INFORMATION give,
//         "session": 1 } ] }           where the device lists no key of its own for them
//
// What the medium answers: READ(10), READ(12) and READ CD (user data, 2048 bytes, or the raw
// 2352-byte sector; with C2 error pointers of 294 bytes, or 296 with the block error byte and a
// pad byte after them), and, unless the device lists a key for them, GET PERFORMANCE type 00h for
// reading (its nominal curve: one descriptor for CLV and CAV, two for P-CAV), READ CAPACITY,
// SET CD SPEED and SET STREAMING (a chosen speed caps the model's) and the track commands above.
// A read past the last block fails with ILLEGAL REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE.
// A block's user data starts with its own address (4 bytes, big-endian), the rest zero, unless
// "data" gives it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "aspi/Backend.h"

namespace aspi {

enum class MediumFamily : std::uint8_t { kCd, kDvd, kBd };
enum class SpeedModel : std::uint8_t { kClv, kCav, kPcav };

struct MediumRange {
  std::uint32_t from = 0, to = 0;                    // both included
  std::optional<std::array<std::uint8_t, 3>> sense;  // key, ASC, ASCQ
  std::uint16_t c2Bits = 0;                          // at most 294 * 8
  std::chrono::milliseconds delay{0};
  bool operator==(const MediumRange&) const = default;
};

struct MediumTrack {
  std::uint32_t start = 0, size = 0;
  std::uint8_t session = 1;
  bool operator==(const MediumTrack&) const = default;
};

struct MediumSpeed {
  SpeedModel model = SpeedModel::kClv;
  double startX = 1, endX = 1;
  double knee = 0.5;  // P-CAV only
  bool operator==(const MediumSpeed&) const = default;
};

struct Medium {
  MediumFamily family = MediumFamily::kCd;
  std::uint32_t blocks = 0;
  std::uint32_t blockSize = 2048;
  MediumSpeed speed;
  std::chrono::milliseconds seek{0};
  std::vector<std::uint16_t> c2Layouts{294, 296};
  std::vector<MediumRange> ranges;
  std::vector<MediumTrack> tracks;
  std::map<std::uint32_t, std::vector<std::uint8_t>> data;  // a block's user data, from byte 0
  bool operator==(const Medium&) const = default;
};

// kB/s (1000 bytes) of 1x in the medium's family, as GET PERFORMANCE and SET CD SPEED count them
// (176.4 on CD: 75 sectors of 2352 bytes).
double KbPerX(MediumFamily family);
// User data blocks a second at 1x.
double BlocksPerSecondAtX1(MediumFamily family, std::uint32_t blockSize);
// The model's speed at `block`, in x, before any chosen cap.
double ModelSpeedX(const Medium& medium, std::uint32_t block);

// What one device's medium remembers between commands.
struct MediumState {
  std::optional<std::uint32_t> nextBlock;  // where the last read ended
  std::optional<double> capX;              // the speed chosen by SET CD SPEED / SET STREAMING
};

// The medium's answer to one request: its outcome (data written into `data`) and how long the
// drive takes for it.
struct MediumAnswer {
  ExecOutcome outcome;
  std::chrono::microseconds time{0};
};

// Whether the profile's own key yields to the medium for this CDB: reads always go to the
// medium; the rest only where the device has no key (`hasKey` says whether it has one; for READ
// TOC a key longer than the operation code).
// Returns the medium's answer, or nothing when the medium does not answer this request.
std::optional<MediumAnswer> ServeMedium(const Medium& medium, MediumState& state,
                                        std::span<const std::uint8_t> cdb,
                                        std::span<std::uint8_t> data, bool hasKey);

}  // namespace aspi
