#include "aspi/SgOutcome.h"

#include <algorithm>

#include "scsi/Wnaspi32.h"

namespace aspi {
namespace {

constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;
// The low four bits of the driver byte hold the DRIVER_* code; the high four held suggestions.
constexpr std::uint16_t kDriverMask = 0x0F;
constexpr std::uint16_t kDriverSense = 0x08;

constexpr std::size_t kFixedSenseLen = 18;

// Whether an 8-byte big-endian field's value fits in its low four bytes.
bool FitsIn32(std::span<const std::uint8_t> field8) {
  return std::all_of(field8.begin(), field8.begin() + 4, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

std::vector<std::uint8_t> FixedFormatSense(std::span<const std::uint8_t> sense) {
  if (sense.empty()) return {};
  const std::uint8_t code = sense[0] & 0x7F;
  if (code != 0x72 && code != 0x73) return {sense.begin(), sense.end()};

  std::vector<std::uint8_t> fixed(kFixedSenseLen, 0);
  fixed[0] = code == 0x72 ? 0x70 : 0x71;
  fixed[7] = kFixedSenseLen - 8;
  if (sense.size() > 1) fixed[2] = sense[1] & 0x0F;
  if (sense.size() > 2) fixed[12] = sense[2];
  if (sense.size() > 3) fixed[13] = sense[3];

  const std::size_t end =
      sense.size() > 7 ? std::min<std::size_t>(sense.size(), 8u + sense[7]) : sense.size();
  for (std::size_t at = 8; at + 2 <= end;) {
    const std::uint8_t type = sense[at];
    const std::size_t len = 2u + sense[at + 1];
    if (at + len > end) break;
    const auto d = sense.subspan(at, len);
    switch (type) {
      case 0x00:  // information
        if (len >= 12 && FitsIn32(d.subspan(4, 8))) {
          std::copy_n(d.begin() + 8, 4, fixed.begin() + 3);
          if (d[2] & 0x80) fixed[0] |= 0x80;
        }
        break;
      case 0x01:  // command-specific information
        if (len >= 12 && FitsIn32(d.subspan(4, 8)))
          std::copy_n(d.begin() + 8, 4, fixed.begin() + 8);
        break;
      case 0x02:  // sense-key specific
        if (len >= 7) std::copy_n(d.begin() + 4, 3, fixed.begin() + 15);
        break;
      case 0x03:  // field replaceable unit
        if (len >= 4) fixed[14] = d[3];
        break;
      case 0x04:  // stream commands: filemark, EOM, ILI
        if (len >= 4) fixed[2] |= d[3] & 0xE0;
        break;
      case 0x05:  // block commands: ILI
        if (len >= 4) fixed[2] |= d[3] & 0x20;
        break;
      default:
        break;
    }
    at += len;
  }
  return fixed;
}

AspiOutcome MapOutcome(const PassThroughResult& result, std::size_t senseRoom) {
  if (result.sysError != 0 || result.hostStatus != 0) return {SS_ERR, {}};
  const std::uint8_t status = result.scsiStatus;
  const std::uint16_t driver = result.driverStatus & kDriverMask;
  if (status == kStatusCheckCondition && (driver == 0 || driver == kDriverSense)) {
    std::vector<std::uint8_t> sense = FixedFormatSense(result.sense);
    if (sense.size() > senseRoom) sense.resize(senseRoom);
    return {SS_ERR, std::move(sense)};
  }
  if (driver != 0 || status != kStatusGood) return {SS_ERR, {}};
  return {SS_COMP, {}};
}

}  // namespace aspi
