#include "media/Structures.h"

#include <algorithm>

namespace structures {
namespace {

// The bytes of a structure that count: those that arrived and that its length header covers.
// Every read of a field not wholly among them gives nothing.
class Fields {
 public:
  Fields(Answer answer, std::size_t declared)
      : bytes_(answer.first(std::min(answer.size(), declared))) {}

  bool Has(std::size_t first, std::size_t count) const { return first + count <= bytes_.size(); }

  std::optional<std::uint8_t> Byte(std::size_t i) const {
    if (!Has(i, 1)) return std::nullopt;
    return bytes_[i];
  }
  // `count` bytes from `first`, most significant first.
  std::optional<std::uint32_t> Number(std::size_t first, std::size_t count) const {
    if (!Has(first, count)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes_[first + i];
    return value;
  }
  std::optional<std::uint8_t> Bits(std::size_t i, unsigned shift, unsigned mask) const {
    const auto b = Byte(i);
    if (!b) return std::nullopt;
    return static_cast<std::uint8_t>((*b >> shift) & mask);
  }
  std::optional<bool> Bit(std::size_t i, unsigned bit) const {
    const auto b = Byte(i);
    if (!b) return std::nullopt;
    return ((*b >> bit) & 1) != 0;
  }
  std::optional<std::string> Text(std::size_t first, std::size_t count) const {
    if (!Has(first, count)) return std::nullopt;
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(first),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(first + count));
  }
  std::optional<std::array<std::uint8_t, 4>> Four(std::size_t first) const {
    if (!Has(first, 4)) return std::nullopt;
    std::array<std::uint8_t, 4> out{};
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(first), 4, out.begin());
    return out;
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  Answer bytes_;
};

// A structure whose bytes 0-1 give the length of what follows them (disc information, disc
// structures, track information). Without those two bytes, nothing counts.
Fields TwoByteLength(Answer answer) {
  if (answer.size() < 2) return Fields(answer, 0);
  return Fields(answer, 2u + (static_cast<std::size_t>(answer[0]) << 8 | answer[1]));
}

std::optional<std::uint16_t> HighLow(const Fields& f, std::size_t high, std::size_t low) {
  const auto h = f.Byte(high);
  const auto l = f.Byte(low);
  if (!h || !l) return std::nullopt;
  return static_cast<std::uint16_t>(*h << 8 | *l);
}

std::optional<std::uint8_t> PlusOne(std::optional<std::uint8_t> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v + 1);
}

constexpr std::size_t kStructureHeader = 4;

}  // namespace

DiscInformation DecodeDiscInformation(Answer answer) {
  const Fields f = TwoByteLength(answer);
  DiscInformation d;
  d.erasable = f.Bit(2, 4);
  d.lastSessionState = f.Bits(2, 2, 0x3);
  d.discStatus = f.Bits(2, 0, 0x3);
  d.sessions = HighLow(f, 9, 4);
  d.lastTrackInLastSession = HighLow(f, 11, 6);
  d.discType = f.Byte(8);
  if (f.Bit(7, 7).value_or(false)) d.discIdentification = f.Number(12, 4);
  auto applies = [](std::optional<std::array<std::uint8_t, 4>> field) {
    if (field && *field == std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF})
      return std::optional<std::array<std::uint8_t, 4>>();
    return field;
  };
  d.lastSessionLeadIn = applies(f.Four(16));
  d.lastPossibleLeadOut = applies(f.Four(20));
  return d;
}

std::optional<std::uint32_t> AsBlockAddress(const std::optional<std::array<std::uint8_t, 4>>& f) {
  if (!f) return std::nullopt;
  return static_cast<std::uint32_t>((*f)[0]) << 24 | static_cast<std::uint32_t>((*f)[1]) << 16 |
         static_cast<std::uint32_t>((*f)[2]) << 8 | (*f)[3];
}

std::optional<Msf> AsMsf(const std::optional<std::array<std::uint8_t, 4>>& field) {
  if (!field) return std::nullopt;
  return Msf{(*field)[1], (*field)[2], (*field)[3]};
}

DvdPhysicalFormat DecodeDvdPhysicalFormat(Answer answer, bool dvdPlusMedium) {
  const Fields f = TwoByteLength(answer);
  DvdPhysicalFormat p;
  p.bookType = f.Bits(4, 4, 0xF);
  p.partVersion = f.Bits(4, 0, 0xF);
  p.discSize = f.Bits(5, 4, 0xF);
  p.maximumRate = f.Bits(5, 0, 0xF);
  p.layers = PlusOne(f.Bits(6, 5, 0x3));
  p.oppositeTrackPath = f.Bit(6, 4);
  p.layerType = f.Bits(6, 0, 0xF);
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

DvdAdip DecodeDvdAdip(Answer answer) {
  const Fields f = TwoByteLength(answer);
  DvdAdip a;
  a.bookType = f.Bits(4, 4, 0xF);
  a.partVersion = f.Bits(4, 0, 0xF);
  a.discSize = f.Bits(5, 4, 0xF);
  a.layers = PlusOne(f.Bits(6, 5, 0x3));
  a.manufacturerId = f.Text(23, 8);
  a.mediaTypeId = f.Text(31, 3);
  a.productRevision = f.Byte(34);
  return a;
}

DvdPreRecorded DecodeDvdPreRecorded(Answer answer) {
  const Fields f = TwoByteLength(answer);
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

BdDiscInformation DecodeBdDiscInformation(Answer answer) {
  const Fields f = TwoByteLength(answer);
  BdDiscInformation b;
  constexpr std::size_t u = kStructureHeader;  // the unit's first byte
  const auto type = f.Text(u + 8, 3);
  if (f.Text(u, 2) != "DI" || !type || (*type != "BDO" && *type != "BDW" && *type != "BDR"))
    return b;
  b.discTypeIdentifier = type;
  b.layers = f.Bits(u + 12, 4, 0xF);
  if (*type != "BDO") {
    b.manufacturerId = f.Text(u + 100, 6);
    b.mediaTypeId = f.Text(u + 106, 3);
    b.productRevision = f.Byte(u + 111);
  }
  return b;
}

std::optional<FormatCapacities> DecodeFormatCapacities(Answer answer) {
  if (answer.size() < 4 || answer[3] % 8 != 0) return std::nullopt;
  const Fields f(answer, 4u + answer[3]);
  if (!f.Has(4, 8)) return std::nullopt;
  FormatCapacities c;
  c.current.blocks = *f.Number(4, 4);
  c.current.descriptorType = *f.Bits(8, 0, 0x3);
  c.current.blockLength = *f.Number(9, 3);
  for (std::size_t d = 12; f.Has(d, 8); d += 8)
    c.formattable.push_back({*f.Number(d, 4), *f.Bits(d + 4, 2, 0x3F), *f.Number(d + 5, 3)});
  return c;
}

std::optional<std::uint32_t> FormattedCapacity(const std::optional<FormatCapacities>& caps) {
  if (!caps || caps->current.descriptorType != 2) return std::nullopt;
  return caps->current.blocks;
}

TrackInformation DecodeTrackInformation(Answer answer) {
  const Fields f = TwoByteLength(answer);
  TrackInformation t;
  // The number's high byte came with MMC-3; a shorter structure has the low byte alone.
  if (f.Has(32, 1))
    t.trackNumber = HighLow(f, 32, 2);
  else if (const auto low = f.Byte(2))
    t.trackNumber = *low;
  t.blank = f.Bit(6, 6);
  t.trackStart = f.Number(8, 4);
  t.nextWritableValid = f.Bit(7, 0);
  if (t.nextWritableValid.value_or(false)) t.nextWritableAddress = f.Number(12, 4);
  t.freeBlocks = f.Number(16, 4);
  t.trackSize = f.Number(24, 4);
  return t;
}

std::optional<std::vector<WriteSpeedDescriptor>> DecodeWriteSpeedDescriptors(Answer answer) {
  constexpr std::size_t kHeader = 8;
  constexpr std::size_t kDescriptor = 16;
  if (answer.size() < kHeader) return std::nullopt;
  const std::uint64_t length = static_cast<std::uint64_t>(answer[0]) << 24 |
                               static_cast<std::uint64_t>(answer[1]) << 16 |
                               static_cast<std::uint64_t>(answer[2]) << 8 | answer[3];
  if (length < 4 || (length - 4) % kDescriptor != 0) return std::nullopt;
  const std::uint64_t declared = (length - 4) / kDescriptor;
  const std::uint64_t received = (answer.size() - kHeader) / kDescriptor;
  std::vector<WriteSpeedDescriptor> out;
  for (std::uint64_t i = 0; i < std::min(declared, received); ++i) {
    const Answer d = answer.subspan(kHeader + i * kDescriptor, kDescriptor);
    auto number = [&](std::size_t first) {
      return static_cast<std::uint32_t>(d[first]) << 24 |
             static_cast<std::uint32_t>(d[first + 1]) << 16 |
             static_cast<std::uint32_t>(d[first + 2]) << 8 | d[first + 3];
    };
    WriteSpeedDescriptor s;
    s.wrc = static_cast<std::uint8_t>((d[0] >> 3) & 0x3);
    s.rdd = (d[0] & 0x04) != 0;
    s.exact = (d[0] & 0x02) != 0;
    s.mrw = (d[0] & 0x01) != 0;
    s.endLba = number(4);
    s.readSpeed = number(8);
    s.writeSpeed = number(12);
    if (s.writeSpeed != 0) out.push_back(s);
  }
  return out;
}

}  // namespace structures
