#include "media/Identification.h"

#include <cstdio>

#include "base/SysUtils.h"

namespace {

// An ID as the report shows it (IdText: blanks and NULs at the end dropped, other bytes outside
// printable ASCII as \xNN); nothing for an ID that did not arrive or holds nothing.
std::optional<std::string> Shown(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(raw->data());
  std::string text = IdText(Answer(bytes, raw->size()), 0, raw->size());
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<unsigned> Number(std::optional<std::uint8_t> v) {
  if (!v) return std::nullopt;
  return *v;
}

// A number of layers: 0 counts none and says nothing.
std::optional<unsigned> Layers(std::optional<std::uint8_t> v) {
  if (!v || *v == 0) return std::nullopt;
  return *v;
}

}  // namespace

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

MediaExtraRead MediaExtraReadOf(std::uint16_t profile) {
  const MediumKind* m = FindMedium(profile);
  return m ? m->extraRead : MediaExtraRead::None;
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

MediaIdentification IdentificationOf(std::uint16_t profile, const DvdPreRecorded& r) {
  MediaIdentification id = ProfileIdentification(profile);
  if (r.manufacturerId) {
    std::string first = r.manufacturerId->substr(0, 6);
    while (!first.empty() && first.back() == '\0') first.pop_back();
    id.manufacturerId = Shown(first + r.manufacturerId->substr(6));
  }
  return id;
}

MediaIdentification IdentificationOf(std::uint16_t profile, const DvdAdip& a) {
  MediaIdentification id = ProfileIdentification(profile);
  id.manufacturerId = Shown(a.manufacturerId);
  id.mediaTypeId = Shown(a.mediaTypeId);
  id.productRevision = Number(a.productRevision);
  id.layers = Layers(a.layers);
  return id;
}

MediaIdentification IdentificationOf(std::uint16_t profile, const BdDiscInformation& b) {
  MediaIdentification id = ProfileIdentification(profile);
  id.manufacturerId = Shown(b.manufacturerId);
  id.mediaTypeId = Shown(b.mediaTypeId);
  id.productRevision = Number(b.productRevision);
  id.layers = Layers(b.layers);
  return id;
}

void AddPhysicalFormat(MediaIdentification& id, const DvdPhysicalFormat& p) {
  id.layers = Layers(p.layers);
  if (p.manufacturerId || p.mediaTypeId || p.productRevision) {
    id.manufacturerId = Shown(p.manufacturerId);
    id.mediaTypeId = Shown(p.mediaTypeId);
    id.productRevision = Number(p.productRevision);
  }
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
