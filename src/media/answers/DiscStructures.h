// READ DISC STRUCTURE: the DVD and BD structures the inspection reads to identify a medium (DVD
// physical format, ADIP, DVD-R pre-recorded information, BD disc information). Each answer has a
// 4-byte header whose bytes 0-1 give the length of what follows them; every field is under the
// field rule (media/answers/Answer.h). Texts are the raw bytes of their field (the report escapes
// them).
//
// The commands, as rows of the command table (name, CDB length, CDB bytes with the rest 0,
// data-in length; every data-in length fits the 1001-byte data area):
//
//   DVD format 00h (physical format: book type, layers, track path, data area, end of layer 0
//   and, on DVD+R/+RW, the media IDs; 4-byte header + 32 bytes):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x24},  36}
//   DVD format 11h (ADIP of DVD+R/+RW):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0x04}, 260}
//   DVD format 0Eh (DVD-R/-RW pre-recorded information):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0x00, 0x2C},  44}
//   media type BD, format 00h (the first DI unit):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0x74}, 116}
//
// The budget: DVD/BD media cost at most 3 commands beyond the CD sequence: GET CONFIGURATION, the
// ID structure of the profile (11h for DVD+, 0Eh for DVD-R/-RW, BD format 00h for BD-R/-RE), and
// one more, chosen by the media table (media/MediaTable.h): READ FORMAT CAPACITIES for DVD+RW,
// DVD-RAM and BD-RE; DVD format 00h when 11h was refused (as dvd+rw-mediainfo falls back) and for
// the layers of DVD-ROM and DVD-R DL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

// READ DISC STRUCTURE, DVD format 00h: the physical format information of the layer asked for.
struct DvdPhysicalFormat {
  std::optional<std::uint8_t> bookType;        // byte 4 bits 7-4: 0 DVD-ROM, 1 DVD-RAM, 2 DVD-R,
                                               // 3 DVD-RW, 9 DVD+RW, A DVD+R, D +RW DL, E +R DL
  std::optional<std::uint8_t> partVersion;     // byte 4 bits 3-0
  std::optional<std::uint8_t> discSize;        // byte 5 bits 7-4: 0 120 mm, 1 80 mm
  std::optional<std::uint8_t> maximumRate;     // byte 5 bits 3-0
  std::optional<std::uint8_t> layers;          // byte 6 bits 6-5, plus one
  std::optional<bool> oppositeTrackPath;       // byte 6 bit 4
  std::optional<std::uint8_t> layerType;       // byte 6 bits 3-0 (bit 0 embossed, 1 recordable,
                                               // 2 rewritable)
  std::optional<std::uint32_t> dataAreaStart;  // bytes 9-11, a physical sector number
  std::optional<std::uint32_t> dataAreaEnd;    // bytes 13-15
  std::optional<std::uint32_t> layer0End;      // bytes 17-19
  // DVD+R/+RW media only (the caller says so, by profile: a DVD+RW may be bitset to book type
  // DVD-ROM): the media IDs the structure repeats from ADIP, at the same places as in format 11h.
  // dvd+rw-mediainfo reads them here when format 11h is not given.
  std::optional<std::string> manufacturerId;    // bytes 23-30
  std::optional<std::string> mediaTypeId;       // bytes 31-33
  std::optional<std::uint8_t> productRevision;  // byte 34

  bool operator==(const DvdPhysicalFormat&) const = default;
};
DvdPhysicalFormat DecodeDvdPhysicalFormat(Answer bytes, bool dvdPlusMedium);

// READ DISC STRUCTURE, DVD format 11h: the ADIP information of DVD+R/+RW.
struct DvdAdip {
  std::optional<std::uint8_t> bookType;         // byte 4 bits 7-4
  std::optional<std::uint8_t> partVersion;      // byte 4 bits 3-0
  std::optional<std::uint8_t> discSize;         // byte 5 bits 7-4
  std::optional<std::uint8_t> layers;           // byte 6 bits 6-5, plus one
  std::optional<std::string> manufacturerId;    // bytes 23-30
  std::optional<std::string> mediaTypeId;       // bytes 31-33
  std::optional<std::uint8_t> productRevision;  // byte 34

  bool operator==(const DvdAdip&) const = default;
};
DvdAdip DecodeDvdAdip(Answer bytes);

// READ DISC STRUCTURE, DVD format 0Eh: the pre-recorded information in the lead-in of DVD-R/-RW.
// Each part counts only under its field ID (byte 4 = 1, 20 = 3, 28 = 4).
struct DvdPreRecorded {
  std::optional<std::uint8_t> discApplicationCode;     // byte 5 (field 1)
  std::optional<std::uint8_t> discPhysicalCode;        // byte 6 (field 1)
  std::optional<std::uint32_t> lastRecordableAddress;  // bytes 7-9 (field 1)
  // The manufacturer ID: bytes 21-26 (field 3) then 29-34 (field 4), 12 bytes; with both fields.
  std::optional<std::string> manufacturerId;

  bool operator==(const DvdPreRecorded&) const = default;
};
DvdPreRecorded DecodeDvdPreRecorded(Answer bytes);

// READ DISC STRUCTURE, media type BD, format 00h: the first disc information unit (from byte 4).
// Used only when the unit starts with "DI" and its disc type identifier (unit bytes 8-10) is
// "BDO", "BDW" or "BDR"; otherwise every field is absent. The media IDs exist on BD-R and BD-RE.
struct BdDiscInformation {
  std::optional<std::string> discTypeIdentifier;  // "BDO", "BDW" or "BDR"
  std::optional<std::uint8_t> layers;             // unit byte 12 bits 7-4
  std::optional<std::string> manufacturerId;      // unit bytes 100-105
  std::optional<std::string> mediaTypeId;         // unit bytes 106-108
  std::optional<std::uint8_t> productRevision;    // unit byte 111

  bool operator==(const BdDiscInformation&) const = default;
};
BdDiscInformation DecodeBdDiscInformation(Answer bytes);
