// The DVD and BD structures a drive reports: READ DISC INFORMATION read as the medium's own
// blocks, READ DISC STRUCTURE (DVD physical format, ADIP, DVD-R pre-recorded information, BD disc
// information), READ FORMAT CAPACITIES, READ TRACK INFORMATION and GET PERFORMANCE's write speed
// descriptors. Pure: answer bytes in, small values out; no I/O, no globals, no Qt.
//
// The answer handed to a decoder is exactly what the drive transferred: the caller cuts the data
// area to the transferred length (the residual honoured). A field exists only when all its bytes
// arrived AND the structure's own length header covers them; every other field is std::nullopt,
// never 0 or "". Texts are the raw bytes of their field (the report escapes them).
//
// The commands the inspection sends for these, as rows of the command table (name, CDB length,
// CDB bytes with the rest 0, data-in length; every data-in length fits the 1001-byte data area):
//
//   READ DISC STRUCTURE, DVD format 00h (physical format: book type, layers, track path, data
//   area, end of layer 0 and, on DVD+R/+RW, the media IDs; 4-byte header + 32 bytes):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x24},  36}
//   READ DISC STRUCTURE, DVD format 11h (ADIP of DVD+R/+RW; as today):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0x04}, 260}
//   READ DISC STRUCTURE, DVD format 0Eh (DVD-R/-RW pre-recorded information; as today):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0x00, 0x2C},  44}
//   READ DISC STRUCTURE, media type BD, format 00h (the first DI unit; as today):
//     {"READ DISC STRUCTURE", 12, {0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0x74}, 116}
//   READ FORMAT CAPACITIES (4-byte header, the current/maximum descriptor and up to 30
//   formattable descriptors of 8 bytes):
//     {"READ FORMAT CAPACITIES", 10, {0x23, 0, 0, 0, 0, 0, 0, 0x00, 0xFC}, 252}
//   READ TRACK INFORMATION, address type 01h (a track number in bytes 2-5, set per request from
//   READ DISC INFORMATION's last track in the last session; 48 bytes cover the DVD-R DL layer jump
//   fields):
//     {"READ TRACK INFORMATION", 10, {0x52, 0x01, 0, 0, 0, 0, 0, 0x00, 0x30}, 48}
//   GET PERFORMANCE type 03h (as today: 8-byte header + at most 16 descriptors of 16 bytes):
//     {"GET PERFORMANCE", 12, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03}, 264}
//
// The budget: DVD/BD media cost at most 3 commands beyond the CD sequence: GET CONFIGURATION, the
// ID structure of the profile (11h for DVD+, 0Eh for DVD-R/-RW, BD format 00h for BD-R/-RE), and
// one more, chosen by profile: READ FORMAT CAPACITIES for DVD+RW, DVD-RAM and BD-RE; DVD format
// 00h when 11h was refused (as dvd+rw-mediainfo falls back) and for DVD-ROM and DVD-R DL layers.
// READ TRACK INFORMATION is an alternative to READ DISC INFORMATION bytes 20-23, not an addition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace structures {

using Answer = std::span<const std::uint8_t>;

// A CD address as minute, second and frame.
struct Msf {
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;
  bool operator==(const Msf&) const = default;
};

// READ DISC INFORMATION, standard disc information (data type 000b). Bytes 0-1 give the length
// of what follows them.
struct DiscInformation {
  std::optional<bool> erasable;                  // byte 2 bit 4
  std::optional<std::uint8_t> lastSessionState;  // byte 2 bits 3-2: 0 empty .. 3 complete
  std::optional<std::uint8_t> discStatus;        // byte 2 bits 1-0: 0 empty .. 2 complete, 3 other
  std::optional<std::uint16_t> sessions;         // bytes 9 (high) and 4 (low)
  std::optional<std::uint16_t> lastTrackInLastSession;  // bytes 11 (high) and 6 (low)
  std::optional<std::uint8_t> discType;  // byte 8: a CD field (00h CD-DA/CD-ROM, 10h CD-I, ...)
  std::optional<std::uint32_t> discIdentification;  // bytes 12-15, only with DID_V (byte 7 bit 7)
  // Bytes 16-19 and 20-23 as they came: an MSF on CD, a block address on DVD and BD. Absent also
  // when all four bytes are FFh, which says the field does not apply (a complete disc).
  std::optional<std::array<std::uint8_t, 4>> lastSessionLeadIn;
  std::optional<std::array<std::uint8_t, 4>> lastPossibleLeadOut;

  bool operator==(const DiscInformation&) const = default;
};
DiscInformation DecodeDiscInformation(Answer answer);

// Bytes 16-19 or 20-23 read as DVD/BD media have them: a 32-bit block address.
std::optional<std::uint32_t> AsBlockAddress(const std::optional<std::array<std::uint8_t, 4>>& f);
// The same bytes read as CD media have them: byte 1 minute, 2 second, 3 frame.
std::optional<Msf> AsMsf(const std::optional<std::array<std::uint8_t, 4>>& field);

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
DvdPhysicalFormat DecodeDvdPhysicalFormat(Answer answer, bool dvdPlusMedium);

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
DvdAdip DecodeDvdAdip(Answer answer);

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
DvdPreRecorded DecodeDvdPreRecorded(Answer answer);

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
BdDiscInformation DecodeBdDiscInformation(Answer answer);

// READ FORMAT CAPACITIES. Byte 3 is the length of the capacity list that follows the 4-byte
// header, a multiple of 8.
struct CurrentCapacity {
  std::uint32_t blocks = 0;         // bytes 4-7
  std::uint8_t descriptorType = 0;  // byte 8 bits 1-0: 1 unformatted, 2 formatted, 3 no media
  std::uint32_t blockLength = 0;    // bytes 9-11
  bool operator==(const CurrentCapacity&) const = default;
};
struct FormattableCapacity {
  std::uint32_t blocks = 0;     // descriptor bytes 0-3
  std::uint8_t formatType = 0;  // byte 4 bits 7-2
  std::uint32_t parameter = 0;  // bytes 5-7, type dependent
  bool operator==(const FormattableCapacity&) const = default;
};
struct FormatCapacities {
  CurrentCapacity current;
  std::vector<FormattableCapacity> formattable;  // the whole descriptors that arrived
  bool operator==(const FormatCapacities&) const = default;
};
// Nothing when the header or the current/maximum descriptor did not arrive, or the list length
// is not a multiple of 8.
std::optional<FormatCapacities> DecodeFormatCapacities(Answer answer);
// The medium's formatted capacity in blocks: the current descriptor when it says "formatted".
std::optional<std::uint32_t> FormattedCapacity(const std::optional<FormatCapacities>& caps);

// READ TRACK INFORMATION. Bytes 0-1 give the length of what follows them.
struct TrackInformation {
  std::optional<std::uint16_t> trackNumber;          // bytes 32 (high) and 2 (low)
  std::optional<bool> blank;                         // byte 6 bit 6
  std::optional<std::uint32_t> trackStart;           // bytes 8-11
  std::optional<bool> nextWritableValid;             // byte 7 bit 0 (NWA_V)
  std::optional<std::uint32_t> nextWritableAddress;  // bytes 12-15, only when NWA_V is set
  std::optional<std::uint32_t> freeBlocks;           // bytes 16-19
  std::optional<std::uint32_t> trackSize;            // bytes 24-27
  bool operator==(const TrackInformation&) const = default;
};
TrackInformation DecodeTrackInformation(Answer answer);

// GET PERFORMANCE, type 03h: write speed descriptors.
struct WriteSpeedDescriptor {
  std::uint8_t wrc = 0;          // byte 0 bits 4-3: write rotation control
  bool rdd = false;              // byte 0 bit 2: restore drive defaults
  bool exact = false;            // byte 0 bit 1
  bool mrw = false;              // byte 0 bit 0
  std::uint32_t endLba = 0;      // bytes 4-7
  std::uint32_t readSpeed = 0;   // bytes 8-11, kB/s
  std::uint32_t writeSpeed = 0;  // bytes 12-15, kB/s, never 0 here
  bool operator==(const WriteSpeedDescriptor&) const = default;
};
// Bytes 0-3 give the length of what follows them: 4 (the rest of the header) + 16 per
// descriptor. Nothing when the 8-byte header did not arrive or that length is not 4 plus a
// multiple of 16. Otherwise the descriptors that both the length and the bytes received hold,
// in order, without those whose write speed is 0 kB/s.
std::optional<std::vector<WriteSpeedDescriptor>> DecodeWriteSpeedDescriptors(Answer answer);

}  // namespace structures
