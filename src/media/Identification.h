// The identification of DVD and BD media, which have no ATIP: the drive's current profile (GET
// CONFIGURATION) names the kind of medium, and a disc structure carries the IDs its maker wrote.
// Pure decoders, read by index (media/Answer.h: past the end reads as 0).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/Answer.h"
#include "media/MediaTable.h"
#include "media/ViewWrite.h"

struct MediaIdentification {
  std::uint16_t profile = 0;
  std::string mediaType;                      // "DVD+R", "BD-RE", ...
  std::optional<std::string> manufacturerId;  // as IdText shows it
  std::optional<std::string> mediaTypeId;     // DVD+R/RW and BD only
  std::optional<unsigned> productRevision;    // DVD+R/RW and BD only
  std::optional<unsigned> layers;             // from ADIP, the physical format or the BD DI

  bool operator==(const MediaIdentification&) const = default;
};

// GET CONFIGURATION: the current profile, bytes 6-7 of the feature header.
std::uint16_t DecodeCurrentProfile(Answer answer);

// The media table's name of `profile`, or "unknown (XXXXh)" for a profile it does not name.
std::string MediumName(std::uint16_t profile);
// The media table's source of `profile`'s IDs; for a profile it does not name, ProfileOnly, or
// None for profile 0 and the CD range.
MediaIdSource MediaIdSourceOf(std::uint16_t profile);

// `count` bytes of `answer` from `first` as text: trailing blanks and NULs dropped, printable
// ASCII kept, every other byte (and the backslash) written as \xNN, so the text is plain ASCII.
std::string IdText(Answer answer, std::size_t first, std::size_t count);

// The structures' answers, header included (the data starts at byte 4). Each gives the profile's
// media type and the IDs the structure holds; an ID the structure does not carry is left empty.
// Pre-recorded information: field ID 3 at data byte 16 with the first 6 bytes of the manufacturer
// ID at 17-22, field ID 4 at data byte 24 with the last 6 at 25-30; without both field IDs there
// is no manufacturer ID.
MediaIdentification DecodeDvdPreRecorded(std::uint16_t profile, Answer answer);
// ADIP: manufacturer ID at data bytes 19-26, media type ID at 27-29, product revision at 30.
MediaIdentification DecodeDvdAdip(std::uint16_t profile, Answer answer);
// Disc information unit: "DI" at data bytes 0-1; manufacturer ID at 100-105, media type ID at
// 106-108, product revision at 111. Without "DI" there are no IDs.
MediaIdentification DecodeBdDiscInformation(std::uint16_t profile, Answer answer);
// The profile alone (DVD-ROM, BD-ROM).
MediaIdentification ProfileIdentification(std::uint16_t profile);

// The report lines: the empty line, "Media Information:", "Media Type - <type>" and a line for
// each ID present ("Media Manufacturer ID - ", "Media Type ID - ", "Product Revision - ") and
// "Number of Layers - " when the layers are known.
ViewWrites IdentificationLines(const MediaIdentification& id);
