#include "media/answers/DiscStructures.h"

namespace {

constexpr std::size_t kStructureHeader = 4;

std::optional<std::uint8_t> PlusOne(std::optional<std::uint8_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v + 1);
}

}  // namespace

DvdPhysicalFormat DecodeDvdPhysicalFormat(Answer bytes, bool dvdPlusMedium) {
  const Fields f = Fields::TwoByteLength(bytes);
  DvdPhysicalFormat p;
  p.bookType = f.BitsOf(4, 7, 4);
  p.partVersion = f.BitsOf(4, 3, 0);
  p.discSize = f.BitsOf(5, 7, 4);
  p.maximumRate = f.BitsOf(5, 3, 0);
  p.layers = PlusOne(f.BitsOf(6, 6, 5));
  p.oppositeTrackPath = f.Bit(6, 4);
  p.layerType = f.BitsOf(6, 3, 0);
  p.dataAreaStart = f.Number(9, 3);
  p.dataAreaEnd = f.Number(13, 3);
  p.layer0End = f.Number(17, 3);
  if (dvdPlusMedium) {
    p.manufacturerId = f.Text(23, 8);
    p.mediaTypeId = f.Text(31, 3);
    p.productRevision = f.Byte(34);
  }
  return p;
}

DvdAdip DecodeDvdAdip(Answer bytes) {
  const Fields f = Fields::TwoByteLength(bytes);
  DvdAdip a;
  a.bookType = f.BitsOf(4, 7, 4);
  a.partVersion = f.BitsOf(4, 3, 0);
  a.discSize = f.BitsOf(5, 7, 4);
  a.layers = PlusOne(f.BitsOf(6, 6, 5));
  a.manufacturerId = f.Text(23, 8);
  a.mediaTypeId = f.Text(31, 3);
  a.productRevision = f.Byte(34);
  return a;
}

DvdPreRecorded DecodeDvdPreRecorded(Answer bytes) {
  const Fields f = Fields::TwoByteLength(bytes);
  DvdPreRecorded r;
  if (f.Byte(kStructureHeader) == 1) {
    r.discApplicationCode = f.Byte(5);
    r.discPhysicalCode = f.Byte(6);
    r.lastRecordableAddress = f.Number(7, 3);
  }
  if (f.Byte(kStructureHeader + 16) == 3 && f.Byte(kStructureHeader + 24) == 4) {
    const auto first = f.Text(kStructureHeader + 17, 6);
    const auto last = f.Text(kStructureHeader + 25, 6);
    if (first && last) r.manufacturerId = *first + *last;
  }
  return r;
}

BdDiscInformation DecodeBdDiscInformation(Answer bytes) {
  const Fields f = Fields::TwoByteLength(bytes);
  BdDiscInformation b;
  constexpr std::size_t u = kStructureHeader;  // the unit's first byte
  const auto type = f.Text(u + 8, 3);
  if (f.Text(u, 2) != "DI" || !type || (*type != "BDO" && *type != "BDW" && *type != "BDR"))
    return b;
  b.discTypeIdentifier = type;
  b.layers = f.BitsOf(u + 12, 7, 4);
  if (*type != "BDO") {
    b.manufacturerId = f.Text(u + 100, 6);
    b.mediaTypeId = f.Text(u + 106, 3);
    b.productRevision = f.Byte(u + 111);
  }
  return b;
}
