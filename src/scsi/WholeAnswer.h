// Reading an answer whose length only the drive knows, in two steps: first the answer's length
// header alone, then the whole answer at the length the header announced, capped. The way peers
// read feature lists, tables of contents and disc structures (cdrecord, libburn, dvd+rw-tools),
// over the long-answer path of the request layer.
#pragma once

#include <cstdint>
#include <vector>

#include "scsi/RequestLayer.h"

// Where a command's allocation length sits in its CDB, and where its answer's length field sits.
// The length field counts the bytes that follow it, so the whole answer is the field's value plus
// lengthAt + lengthBytes (the header).
struct LengthFields {
  std::uint8_t allocationAt;     // first CDB byte of the allocation length (big-endian)
  std::uint8_t allocationBytes;  // 1 to 4
  std::uint8_t lengthAt;         // first answer byte of the length field (big-endian)
  std::uint8_t lengthBytes;      // 1 to 4

  constexpr std::uint32_t HeaderLength() const { return lengthAt + lengthBytes; }
};

namespace lengths {
// GET CONFIGURATION: allocation length in CDB bytes 7-8; data length in answer bytes 0-3.
inline constexpr LengthFields GetConfiguration{7, 2, 0, 4};
// READ TOC/PMA/ATIP (every format, CD-Text included), READ DISC INFORMATION, READ TRACK
// INFORMATION, MODE SENSE(10): allocation length in bytes 7-8; data length in bytes 0-1.
inline constexpr LengthFields ReadToc{7, 2, 0, 2};
inline constexpr LengthFields ReadDiscInformation{7, 2, 0, 2};
inline constexpr LengthFields ReadTrackInformation{7, 2, 0, 2};
inline constexpr LengthFields ModeSense10{7, 2, 0, 2};
// READ DISC STRUCTURE: allocation length in bytes 8-9; data length in bytes 0-1.
inline constexpr LengthFields ReadDiscStructure{8, 2, 0, 2};
// READ FORMAT CAPACITIES: allocation length in bytes 7-8; capacity list length in byte 3.
inline constexpr LengthFields ReadFormatCapacities{7, 2, 3, 1};
}  // namespace lengths

// What ReadWholeAnswer got.
struct WholeAnswer {
  // The last request's outcome: the whole answer (up to the cap) when it succeeded, or the
  // failure of whichever step failed. Decode it by its own header: a drive may answer the second
  // step with another length than it announced in the first.
  LongResult result;
  // The whole answer's length as the first step's header announced it, header included; 0 when
  // the first step failed or its header did not arrive whole.
  std::uint64_t announced = 0;
  // The requests sent, in order: one or two.
  std::vector<RequestRecord> requests;

  // True when the drive announced more than was asked for (the cap).
  bool Capped() const { return announced > result.data.size(); }
};

// Sends `command` to LUN 0 of `haId`:`targetId` with its allocation length (at `fields`) set to
// the header's length. When that succeeds with the whole header and the header announces a longer
// answer, sends it again asking for the whole answer, at most `cap` bytes (and at most what the
// allocation field can hold: 65535 for two bytes). Every other byte of the CDB is sent as given;
// the command's transfer length is replaced in each step by the allocation length asked for.
// Throws base::ERangeError, before anything is sent, for an adapter or target above 255, for
// fields outside the CDB or wider than 4 bytes, or for a cap below the header's length or above
// kMaxLongTransfer.
WholeAnswer ReadWholeAnswer(std::uint32_t haId, std::uint32_t targetId, const ScsiCommand& command,
                            const LengthFields& fields, std::uint32_t cap = kMaxLongTransfer);
