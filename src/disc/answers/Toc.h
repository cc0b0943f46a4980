// READ TOC/PMA/ATIP: the formatted table of contents (format 0000b), the full table of contents
// (0010b) and the PMA (0011b). Bytes 0-1 of each answer give the length of what follows them; a
// descriptor exists only when all of its bytes arrived and that length covers them (the field rule
// of media/answers/Answer.h). What the length announces but did not arrive, and bytes that make
// no whole descriptor, are told in `problems`, never filled in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/answers/Answer.h"

// A block address from an absolute time on the disc: (minute * 60 + second) * 75 + frame - 150.
// Times from 90:00:00 up lie in the lead-in and give negative addresses (MMC's LBA = MSF -
// 450150 there).
std::int32_t MsfToLba(const Msf& msf);
// The time of a block address: the inverse of MsfToLba for addresses from -150 up.
Msf LbaToMsf(std::int32_t lba);

// Format 0000b, with MSF = 0: one 8-byte descriptor per track and one for the lead-out (AAh).
struct TocEntry {
  std::uint8_t adr = 0, control = 0;  // byte 1 bits 7-4 and 3-0
  std::uint8_t track = 0;             // byte 2; AAh the lead-out
  std::uint32_t address = 0;          // bytes 4-7, a block address (signed on the disc)
  bool operator==(const TocEntry&) const = default;
};
struct Toc {
  std::optional<std::uint16_t> length;  // bytes 0-1
  std::optional<std::uint8_t> firstTrack, lastTrack;  // bytes 2, 3
  std::vector<TocEntry> entries;
  std::vector<std::string> problems;
  bool operator==(const Toc&) const = default;
};
Toc DecodeToc(Answer area, std::size_t arrived = kWholeArea);

// Format 0010b: 11-byte descriptors of the Q sub-channel's mode 1 and mode 5 in the lead-in of
// each session. POINT 01h-63h a track's start in PMIN:PSEC:PFRAME; A0h the session's first track
// (PMIN) and disc type (PSEC); A1h its last track (PMIN); A2h its lead-out (P-time); B0h (ADR 5)
// the next possible program area start (MIN:SEC:FRAME), the number of mode-5 pointers (ZERO) and
// the last possible lead-out (P-time); C0h, C1h the ATIP's.
struct FullTocEntry {
  std::uint8_t session = 0;           // byte 0
  std::uint8_t adr = 0, control = 0;  // byte 1
  std::uint8_t tno = 0, point = 0;    // bytes 2, 3
  Msf time;                           // bytes 4-6
  std::uint8_t zero = 0;              // byte 7
  Msf ptime;                          // bytes 8-10
  bool operator==(const FullTocEntry&) const = default;
};
struct FullToc {
  std::optional<std::uint16_t> length;
  std::optional<std::uint8_t> firstSession, lastSession;  // bytes 2, 3
  std::vector<FullTocEntry> entries;
  std::vector<std::string> problems;
  bool operator==(const FullToc&) const = default;
};
FullToc DecodeFullToc(Answer area, std::size_t arrived = kWholeArea);

// Format 0011b: the PMA of a recordable CD, in the full table's 11-byte layout. An ADR 1 entry
// names a track (POINT) with its start in PMIN:PSEC:PFRAME and its end in MIN:SEC:FRAME; ADR 2
// carries the disc identification, 3-6 skip and unskip assignments. Times are taken as binary,
// as drives convert them for the full table too.
struct PmaEntry {
  std::uint8_t adr = 0, control = 0;
  std::uint8_t tno = 0, point = 0;
  Msf time;  // end (stop) of an ADR 1 entry
  std::uint8_t hour = 0;
  Msf ptime;  // start of an ADR 1 entry
  bool operator==(const PmaEntry&) const = default;
};
struct Pma {
  std::optional<std::uint16_t> length;
  std::vector<PmaEntry> entries;
  std::vector<std::string> problems;
  bool operator==(const Pma&) const = default;
};
Pma DecodePma(Answer area, std::size_t arrived = kWholeArea);
