// The DVD/BD structure decoders on any bytes of any length up to the data buffer. The first byte
// picks the decoder; the rest is the answer. Besides the sanitizers' checks, every field a decoder
// gives must lie within the bytes that came: a value read past them would be invented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/Structures.h"

namespace {

constexpr std::size_t kDataBuffer = 1001;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The length a two-byte header declares, covering itself.
std::size_t Declared(structures::Answer a) {
  return a.size() < 2 ? 0 : 2u + (static_cast<std::size_t>(a[0]) << 8 | a[1]);
}

// Whether bytes up to `end` (exclusive) both came and are covered by the header.
bool Within(structures::Answer a, std::size_t end) {
  return end <= a.size() && end <= Declared(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace structures;
  if (size == 0) return 0;
  const Answer a(data + 1, std::min(size - 1, kDataBuffer));
  switch (data[0] % 7) {
    case 0: {
      const DiscInformation d = DecodeDiscInformation(a);
      if (d.lastPossibleLeadOut) Require(Within(a, 24));
      if (d.discIdentification) Require(Within(a, 16) && (a[7] & 0x80));
      if (d.sessions) Require(Within(a, 10));
      AsMsf(d.lastSessionLeadIn);
      AsBlockAddress(d.lastPossibleLeadOut);
      break;
    }
    case 1: {
      const DvdPhysicalFormat p = DecodeDvdPhysicalFormat(a, (data[0] & 0x80) != 0);
      if (p.layer0End) Require(Within(a, 20));
      if (p.manufacturerId)
        Require((data[0] & 0x80) && Within(a, 31) && p.manufacturerId->size() == 8);
      if (p.layers) Require(*p.layers >= 1 && *p.layers <= 4);
      break;
    }
    case 2: {
      const DvdAdip d = DecodeDvdAdip(a);
      if (d.productRevision) Require(Within(a, 35));
      if (d.mediaTypeId) Require(d.mediaTypeId->size() == 3);
      break;
    }
    case 3: {
      const DvdPreRecorded r = DecodeDvdPreRecorded(a);
      if (r.manufacturerId) Require(Within(a, 35) && r.manufacturerId->size() == 12);
      break;
    }
    case 4: {
      const BdDiscInformation b = DecodeBdDiscInformation(a);
      if (b.manufacturerId) Require(Within(a, 110) && b.discTypeIdentifier != "BDO");
      if (b.layers) Require(b.discTypeIdentifier.has_value() && Within(a, 17));
      break;
    }
    case 5: {
      const auto caps = DecodeFormatCapacities(a);
      if (caps)
        Require(12 + 8 * caps->formattable.size() <= std::min<std::size_t>(a.size(), 4u + a[3]));
      FormattedCapacity(caps);
      const TrackInformation t = DecodeTrackInformation(a);
      if (t.trackSize) Require(Within(a, 28));
      if (t.nextWritableAddress) Require(t.nextWritableValid == true && Within(a, 16));
      break;
    }
    default: {
      const auto speeds = DecodeWriteSpeedDescriptors(a);
      if (!speeds) break;
      Require(8 + 16 * speeds->size() <= a.size());
      for (const WriteSpeedDescriptor& s : *speeds) Require(s.writeSpeed != 0);
      break;
    }
  }
  return 0;
}
