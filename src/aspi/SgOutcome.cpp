#include "aspi/SgOutcome.h"

#include <algorithm>
#include <cerrno>

namespace aspi {
namespace {

// Linux host bytes (DID_*).
constexpr std::uint16_t kDidOk = 0x00;
constexpr std::uint16_t kDidNoConnect = 0x01;
constexpr std::uint16_t kDidBusBusy = 0x02;
constexpr std::uint16_t kDidTimeOut = 0x03;
constexpr std::uint16_t kDidBadTarget = 0x04;
constexpr std::uint16_t kDidAbort = 0x05;
constexpr std::uint16_t kDidParity = 0x06;
constexpr std::uint16_t kDidReset = 0x08;
// The low four bits of the driver byte hold the DRIVER_* code; the high four held suggestions.
constexpr std::uint16_t kDriverMask = 0x0F;
constexpr std::uint16_t kDriverTimeout = 0x06;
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

std::uint8_t HostAdapterStatus(const PassThroughResult& result) {
  if (result.sysError == ETIMEDOUT) return HASTAT_COMMAND_TIMEOUT;
  // The device went away (unplugged) while the node was open: it answers no selection.
  if (result.sysError == ENODEV || result.sysError == ENXIO) return HASTAT_SEL_TO;
  switch (result.hostStatus) {
    case kDidOk:
      return (result.driverStatus & kDriverMask) == kDriverTimeout ? HASTAT_COMMAND_TIMEOUT
                                                                   : HASTAT_OK;
    case kDidNoConnect:
    case kDidBadTarget:
      return HASTAT_SEL_TO;
    case kDidTimeOut:
    case kDidAbort:
      return HASTAT_COMMAND_TIMEOUT;
    case kDidBusBusy:
      return HASTAT_BUS_FREE;
    case kDidParity:
      return HASTAT_PARITY_ERROR;
    case kDidReset:
      return HASTAT_BUS_RESET;
    default:  // DID_ERROR and the rest: the adapter failed the transfer
      return HASTAT_PHASE_ERR;
  }
}

ExecOutcome MapOutcome(const PassThroughResult& result, std::size_t dataLength) {
  ExecOutcome o;
  o.status = SS_ERR;
  o.hostStatus = HostAdapterStatus(result);
  if (result.sysError != 0) return o;
  o.targetStatus = result.scsiStatus;
  const auto residual = static_cast<std::size_t>(std::max(result.residual, 0));
  o.bytesMoved = static_cast<std::uint32_t>(dataLength - std::min(residual, dataLength));
  if (result.hostStatus != kDidOk) return o;
  const std::uint16_t driver = result.driverStatus & kDriverMask;
  if (result.scsiStatus == STATUS_CHKCOND && (driver == 0 || driver == kDriverSense)) {
    o.sense = FixedFormatSense(result.sense);
    return o;
  }
  if (driver != 0 || result.scsiStatus != STATUS_GOOD) return o;
  o.status = SS_COMP;
  return o;
}

}  // namespace aspi
