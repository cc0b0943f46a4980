#include "media/Identification.h"

#include <cstdio>
#include <vector>

#include "base/SysUtils.h"

namespace {

constexpr std::size_t kHeader = 4;  // the structure's data length and two reserved bytes

}  // namespace

std::uint16_t DecodeCurrentProfile(Answer answer) {
  return Be16(answer, 6);
}

std::string MediumName(std::uint16_t profile) {
  if (const MediumKind* m = FindMedium(profile)) return std::string(m->name);
  char text[24];
  std::snprintf(text, sizeof text, "unknown (%04Xh)", static_cast<unsigned>(profile));
  return text;
}

MediaIdSource MediaIdSourceOf(std::uint16_t profile) {
  if (const MediumKind* m = FindMedium(profile)) return m->idSource;
  // A profile the table does not name is still told by its number, unless it is none at all or
  // lies in the CD range (whose media the ATIP tells).
  return profile == 0 || FamilyOf(profile) == MediaFamily::CD ? MediaIdSource::None
                                                              : MediaIdSource::ProfileOnly;
}

std::string IdText(Answer answer, std::size_t first, std::size_t count) {
  std::size_t end = count;
  while (end > 0) {
    const std::uint8_t b = AnswerByte(answer, first + end - 1);
    if (b != 0x00 && b != 0x20) break;
    --end;
  }
  std::string text;
  for (std::size_t i = 0; i < end; ++i) {
    const std::uint8_t b = AnswerByte(answer, first + i);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += static_cast<char>(b);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
      text += escaped;
    }
  }
  return text;
}

MediaIdentification ProfileIdentification(std::uint16_t profile) {
  MediaIdentification id;
  id.profile = profile;
  id.mediaType = MediumName(profile);
  return id;
}

MediaIdentification DecodeDvdPreRecorded(std::uint16_t profile, Answer answer) {
  MediaIdentification id = ProfileIdentification(profile);
  if (AnswerByte(answer, kHeader + 16) == 3 && AnswerByte(answer, kHeader + 24) == 4) {
    // The two halves make one ID. NULs that end the first half pad it and are dropped; its
    // blanks belong to the ID ("MCC 03" + "RG20").
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < 6; ++i) bytes.push_back(AnswerByte(answer, kHeader + 17 + i));
    while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
    for (std::size_t i = 0; i < 6; ++i) bytes.push_back(AnswerByte(answer, kHeader + 25 + i));
    id.manufacturerId = IdText(bytes, 0, bytes.size());
  }
  return id;
}

MediaIdentification DecodeDvdAdip(std::uint16_t profile, Answer answer) {
  MediaIdentification id = ProfileIdentification(profile);
  id.manufacturerId = IdText(answer, kHeader + 19, 8);
  id.mediaTypeId = IdText(answer, kHeader + 27, 3);
  id.productRevision = AnswerByte(answer, kHeader + 30);
  return id;
}

MediaIdentification DecodeBdDiscInformation(std::uint16_t profile, Answer answer) {
  MediaIdentification id = ProfileIdentification(profile);
  if (AnswerByte(answer, kHeader) == 'D' && AnswerByte(answer, kHeader + 1) == 'I') {
    id.manufacturerId = IdText(answer, kHeader + 100, 6);
    id.mediaTypeId = IdText(answer, kHeader + 106, 3);
    id.productRevision = AnswerByte(answer, kHeader + 111);
  }
  return id;
}

ViewWrites IdentificationLines(const MediaIdentification& id) {
  ViewWrites w;
  w.push_back(ViewWrite::Line(""));
  w.push_back(ViewWrite::Line("Media Information:"));
  w.push_back(ViewWrite::Line("Media Type - " + id.mediaType));
  if (id.manufacturerId)
    w.push_back(ViewWrite::Line("Media Manufacturer ID - " + *id.manufacturerId));
  if (id.mediaTypeId) w.push_back(ViewWrite::Line("Media Type ID - " + *id.mediaTypeId));
  if (id.productRevision)
    w.push_back(ViewWrite::Line("Product Revision - " + base::IntToStr(*id.productRevision)));
  if (id.layers) w.push_back(ViewWrite::Line("Number of Layers - " + base::IntToStr(*id.layers)));
  return w;
}
