#include "media/Identification.h"

#include <cstdio>
#include <vector>

#include "base/SysUtils.h"

namespace {

constexpr std::size_t kHeader = 4;  // the structure's data length and two reserved bytes

}  // namespace

std::uint16_t DecodeCurrentProfile(Answer answer) {
  return static_cast<std::uint16_t>(AnswerByte(answer, 6) << 8 | AnswerByte(answer, 7));
}

std::string DvdBdProfileName(std::uint16_t profile) {
  switch (profile) {
    case 0x10:
      return "DVD-ROM";
    case 0x11:
      return "DVD-R";
    case 0x13:
    case 0x14:
      return "DVD-RW";
    case 0x15:
    case 0x16:
      return "DVD-R DL";
    case 0x1A:
      return "DVD+RW";
    case 0x1B:
      return "DVD+R";
    case 0x2A:
      return "DVD+RW DL";
    case 0x2B:
      return "DVD+R DL";
    case 0x40:
      return "BD-ROM";
    case 0x41:
    case 0x42:
      return "BD-R";
    case 0x43:
      return "BD-RE";
    default:
      return "";
  }
}

MediaIdSource MediaIdSourceOf(std::uint16_t profile) {
  switch (profile) {
    case 0x10:
    case 0x40:
      return MediaIdSource::ProfileOnly;
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16:
      return MediaIdSource::DvdPreRecorded;
    case 0x1A:
    case 0x1B:
    case 0x2A:
    case 0x2B:
      return MediaIdSource::DvdAdip;
    case 0x41:
    case 0x42:
    case 0x43:
      return MediaIdSource::BdDiscInformation;
    default:
      return MediaIdSource::None;
  }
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
  id.mediaType = DvdBdProfileName(profile);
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
  return w;
}
