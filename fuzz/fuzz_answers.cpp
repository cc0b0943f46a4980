// The answer decoders (media/answers/), one per command, on any bytes of any length up to the
// data buffer, with the renderers and the identification that read their values. The first byte
// picks the decoder (its value modulo 11; see Decoder) and, from 80h up, says that only the first
// half of the area arrived; the rest is the data area. Besides the sanitizers' checks, every field
// under the field rule must lie within the bytes that arrived and that the answer's length
// covers: a value read past them would be invented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/Identification.h"
#include "media/Measures.h"
#include "media/ReportLines.h"
#include "media/answers/Atip.h"
#include "media/answers/Configuration.h"
#include "media/answers/DiscInformation.h"
#include "media/answers/DiscStructures.h"
#include "media/answers/FormatCapacities.h"
#include "media/answers/ReadCapacity.h"
#include "media/answers/TrackInformation.h"
#include "media/answers/WriteSpeeds.h"
#include "scsi/RequestLayer.h"

namespace {

enum Decoder {
  kReadCapacity,
  kDiscInformation,
  kAtip,
  kConfiguration,
  kPhysicalFormat,
  kAdip,
  kPreRecorded,
  kBdDiscInformation,
  kFormatCapacities,
  kTrackInformation,
  kWriteSpeeds,
  kDecoders
};

void Require(bool condition) {
  if (!condition) std::abort();
}

// The length a two-byte header declares, covering itself.
std::size_t Declared(Answer a) {
  return a.size() < 2 ? 0 : 2u + (static_cast<std::size_t>(a[0]) << 8 | a[1]);
}

// Whether bytes up to `end` (exclusive) both arrived and are covered by the header.
bool Within(Answer a, std::size_t end) {
  return end <= a.size() && end <= Declared(a);
}

// An ID's text is plain printable ASCII: the escapes keep every other byte out.
void CheckId(const std::optional<std::string>& text) {
  if (!text) return;
  for (const char c : *text) Require(c >= 0x20 && c <= 0x7E);
}

void CheckIdentification(const MediaIdentification& id) {
  CheckId(id.manufacturerId);
  CheckId(id.mediaTypeId);
  Require(IdentificationLines(id).size() >= 3);
}

constexpr std::uint16_t kProfiles[] = {0x10, 0x11, 0x13, 0x14, 0x15, 0x16, 0x1A,
                                       0x1B, 0x2A, 0x2B, 0x40, 0x41, 0x42, 0x43};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const Answer area(data + 1, std::min(size - 1, std::tuple_size_v<DataBuffer>));
  const std::size_t arrived = selector & 0x80 ? area.size() / 2 : area.size();
  const Answer a = ArrivedBytes(area, arrived);
  const std::uint16_t profile = kProfiles[selector % std::size(kProfiles)];
  switch (selector % kDecoders) {
    case kReadCapacity: {
      const CapacityAnswer c = DecodeReadCapacity(area, arrived);
      const std::int32_t lba = LastBlockAddressOf(c.indexedLastBlockAddress);
      Require(lba >= 0 && lba <= 0xFFFFFF);
      if (c.blockLength) Require(a.size() >= 8);
      break;
    }
    case kDiscInformation: {
      const DiscInformation d = DecodeDiscInformation(area, arrived);
      if (d.lastPossibleLeadOut) Require(Within(a, 24));
      if (d.discIdentification) Require(Within(a, 16) && (a[7] & 0x80));
      if (d.barCode) Require(Within(a, 32) && (a[7] & 0x40));
      if (d.opcWriteSpeed) Require(Within(a, 36) && a[33] != 0);
      if (d.sessions) Require(Within(a, 5));
      AsMsf(d.lastSessionLeadIn);
      const std::int32_t lastBlock = static_cast<std::int32_t>(selector) * 4099 - 150;
      Require(DiscInformationWrites(d, lastBlock).size() >= 6);
      const CapacityValues c =
          CapacityOf(Be32(area, 0), d, selector & 0x40 ? MediaFamily::CD : MediaFamily::BD);
      Require(c.usedBlocks <= c.totalBlocks && c.freeBlocks == c.totalBlocks - c.usedBlocks);
      const BlockSpace s = BlockSpaceOf(Be32(area, 0), d);
      BlockDiscInformationWrites(d, s, MediaFamily::DVD);
      SpaceLines(s, std::nullopt);
      break;
    }
    case kAtip: {
      const Atip t = DecodeAtip(area, arrived);
      const ViewWrites writes = AtipWrites(t);
      Require(!writes.empty() && writes.front().text.empty());
      if (t.a3) Require(Within(a, 27));
      if (t.subType) Require(t.rewritable == true);
      break;
    }
    case kConfiguration: {
      const Configuration c = DecodeConfiguration(area, arrived);
      if (c.currentProfile) {
        Require(a.size() >= 8);
        MediumName(*c.currentProfile);
      }
      break;
    }
    case kPhysicalFormat: {
      const bool plus = (selector & 0x40) != 0;
      const DvdPhysicalFormat p = DecodeDvdPhysicalFormat(a, plus);
      if (p.layer0End) Require(Within(a, 20));
      if (p.manufacturerId) Require(plus && Within(a, 31) && p.manufacturerId->size() == 8);
      if (p.layers) Require(*p.layers >= 1 && *p.layers <= 4);
      MediaIdentification id = ProfileIdentification(profile);
      AddPhysicalFormat(id, p);
      CheckIdentification(id);
      break;
    }
    case kAdip: {
      const DvdAdip d = DecodeDvdAdip(a);
      if (d.productRevision) Require(Within(a, 35));
      if (d.mediaTypeId) Require(d.mediaTypeId->size() == 3);
      CheckIdentification(IdentificationOf(profile, d));
      break;
    }
    case kPreRecorded: {
      const DvdPreRecorded r = DecodeDvdPreRecorded(a);
      if (r.manufacturerId) Require(Within(a, 35) && r.manufacturerId->size() == 12);
      CheckIdentification(IdentificationOf(profile, r));
      break;
    }
    case kBdDiscInformation: {
      const BdDiscInformation b = DecodeBdDiscInformation(a);
      if (b.manufacturerId) Require(Within(a, 110) && b.discTypeIdentifier != "BDO");
      if (b.layers) Require(b.discTypeIdentifier.has_value() && Within(a, 17));
      CheckIdentification(IdentificationOf(profile, b));
      break;
    }
    case kFormatCapacities: {
      const auto caps = DecodeFormatCapacities(a);
      if (caps)
        Require(12 + 8 * caps->formattable.size() <= std::min<std::size_t>(a.size(), 4u + a[3]));
      FormattedCapacity(caps);
      break;
    }
    case kTrackInformation: {
      const TrackInformation t = DecodeTrackInformation(a);
      if (t.trackSize) Require(Within(a, 28));
      if (t.nextWritableAddress) Require(t.nextWritableValid == true && Within(a, 16));
      break;
    }
    default: {
      const auto speeds = DecodeWriteSpeedDescriptors(a);
      if (!speeds) break;
      Require(8 + 16 * speeds->size() <= a.size());
      for (const WriteSpeedDescriptor& s : *speeds) {
        Require(s.writeSpeed != 0);
        SpeedFactorTenths(s.writeSpeed, BaseSpeedTenths(FamilyOf(profile)));
      }
      break;
    }
  }
  return 0;
}
