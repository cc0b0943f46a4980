// The identification of DVD and BD media, which have no ATIP: the drive's current profile (GET
// CONFIGURATION) names the kind of medium, and a disc structure (media/answers/DiscStructures.h)
// carries the IDs its maker wrote. Pure: decoded structures in, the identification and its report
// lines out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/MediaTable.h"
#include "media/ViewWrite.h"
#include "media/answers/Answer.h"
#include "media/answers/DiscStructures.h"

struct MediaIdentification {
  std::uint16_t profile = 0;
  std::string mediaType;                      // "DVD+R", "BD-RE", ...
  std::optional<std::string> manufacturerId;  // as IdText shows it
  std::optional<std::string> mediaTypeId;     // DVD+R/RW and BD only
  std::optional<unsigned> productRevision;    // DVD+R/RW and BD only
  std::optional<unsigned> layers;             // from ADIP, the physical format or the BD DI

  bool operator==(const MediaIdentification&) const = default;
};

// The media table's name of `profile`, or "unknown (XXXXh)" for a profile it does not name.
std::string MediumName(std::uint16_t profile);
// The media table's source of `profile`'s IDs; for a profile it does not name, ProfileOnly, or
// None for profile 0 and the CD range.
MediaIdSource MediaIdSourceOf(std::uint16_t profile);
// The media table's extra read for `profile`; None for a profile it does not name.
MediaExtraRead MediaExtraReadOf(std::uint16_t profile);

// `count` bytes of `answer` from `first` as text: trailing blanks and NULs dropped, printable
// ASCII kept, every other byte (and the backslash) written as \xNN, so the text is plain ASCII.
std::string IdText(Answer answer, std::size_t first, std::size_t count);

// The identification of `profile` with the IDs a structure holds. An ID shows as IdText shows it;
// one that did not arrive or holds nothing is left out. A number of layers of 0 says nothing.
// Pre-recorded information: the two halves of the manufacturer ID make one; NULs that end the
// first half pad it and are dropped, its blanks belong to the ID ("MCC 03" + "RG20").
MediaIdentification IdentificationOf(std::uint16_t profile, const DvdPreRecorded& structure);
// ADIP: the manufacturer ID, media type ID, product revision and layers.
MediaIdentification IdentificationOf(std::uint16_t profile, const DvdAdip& structure);
// BD disc information: the same four.
MediaIdentification IdentificationOf(std::uint16_t profile, const BdDiscInformation& structure);
// The physical format into `id`: its layers and, on DVD+ media (read with dvdPlusMedium), the IDs
// it repeats from ADIP.
void AddPhysicalFormat(MediaIdentification& id, const DvdPhysicalFormat& structure);
// The profile alone (DVD-ROM, BD-ROM).
MediaIdentification ProfileIdentification(std::uint16_t profile);

// The report lines: the empty line, "Media Information:", "Media Type - <type>" and a line for
// each ID present ("Media Manufacturer ID - ", "Media Type ID - ", "Product Revision - ") and
// "Number of Layers - " when the layers are known.
ViewWrites IdentificationLines(const MediaIdentification& id);
