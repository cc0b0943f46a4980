// The answer decoders on any bytes of any length up to the data buffer. The first byte picks the
// decoder (and, for the disc information, the block address; for the identification, the
// profile); the rest is the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/SysUtils.h"
#include "media/Decoders.h"
#include "media/Identification.h"
#include "media/Values.h"
#include "scsi/RequestLayer.h"

namespace {

// An ID's text is plain printable ASCII: the escapes keep every other byte out.
void CheckId(const std::optional<std::string>& text) {
  if (!text) return;
  for (const char c : *text)
    if (c < 0x20 || c > 0x7E) std::abort();
}

void CheckIdentification(const MediaIdentification& id) {
  CheckId(id.manufacturerId);
  CheckId(id.mediaTypeId);
  if (IdentificationLines(id).size() < 3) std::abort();
}

constexpr std::uint16_t kProfiles[] = {0x10, 0x11, 0x13, 0x14, 0x15, 0x16, 0x1A,
                                       0x1B, 0x2A, 0x2B, 0x40, 0x41, 0x42, 0x43};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const Answer answer(data + 1, std::min(size - 1, std::tuple_size_v<DataBuffer>));
  const std::uint16_t profile = kProfiles[(selector / 8) % std::size(kProfiles)];
  switch (selector % 8) {
    case 0: {
      const std::int32_t lba = DecodeLastBlockAddress(answer);
      if (lba < 0 || lba > 0xFFFFFF) std::abort();
      break;
    }
    case 1: {
      const std::int32_t lastBlock = static_cast<std::int32_t>(selector) * 4099 - 150;
      const ViewWrites writes = DecodeDiscInformation(answer, lastBlock);
      if (writes.size() < 6) std::abort();
      const DiscInformationValues disc = DecodeDiscInformationValues(answer);
      const CapacityValues c = CapacityOf(DecodeReadCapacity(answer), disc,
                                          selector & 0x80 ? MediaFamily::CD : MediaFamily::BD);
      if (c.usedBlocks > c.totalBlocks || c.freeBlocks != c.totalBlocks - c.usedBlocks)
        std::abort();
      break;
    }
    case 2: {
      const ViewWrites writes = DecodeAtip(answer);
      if (writes.empty() || writes.front().text != "") std::abort();
      DecodeAtipValues(answer);
      break;
    }
    case 3:
      CheckIdentification(DecodeDvdPreRecorded(profile, answer));
      break;
    case 4:
      CheckIdentification(DecodeDvdAdip(profile, answer));
      break;
    case 5:
      CheckIdentification(DecodeBdDiscInformation(profile, answer));
      break;
    case 6:
      MediumName(DecodeCurrentProfile(answer));
      break;
    default: {
      const auto speeds = DecodeWriteSpeeds(answer);
      if (speeds.size() * 16 + 8 > answer.size() && !speeds.empty()) std::abort();
      for (const WriteSpeed& s : speeds)
        SpeedFactorTenths(s.writeSpeed, BaseSpeedTenths(FamilyOf(profile)));
      break;
    }
  }
  return 0;
}
