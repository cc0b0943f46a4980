#include "media/Values.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Where READ DISC INFORMATION's answer holds its fields.
namespace disc_info {
constexpr std::size_t kFlags = 2;  // bit 4 erasable, bits 3-2 last session, bits 1-0 status
constexpr std::size_t kSessions = 4;
constexpr std::size_t kValidity = 7;  // bit 7 disc identification, bit 6 bar code
constexpr std::size_t kDiscType = 8;
constexpr std::size_t kDiscId = 12;               // 4 bytes
constexpr std::size_t kLastPossibleLeadOut = 20;  // 4 bytes: 0, minute, second, frame on CD
constexpr std::size_t kBarCode = 24;              // 8 bytes
constexpr std::size_t kOpcTables = 33;
constexpr std::size_t kFirstOpcSpeed = 34;  // 2 bytes, kB/s
}  // namespace disc_info

// Where the ATIP descriptor (after the 4-byte header) holds its fields.
namespace atip {
constexpr std::size_t kPower = 4;        // bits 6-4 indicative target writing power
constexpr std::size_t kDiscKind = 6;     // bit 6 CD-RW, bits 5-3 sub-type, bits 2-0 A1-A3 valid
constexpr std::size_t kLeadInStart = 8;  // minute, second, frame
constexpr std::size_t kLastPossibleLeadOut = 12;     // minute, second, frame
constexpr std::size_t kA1 = 16, kA2 = 20, kA3 = 24;  // 3 bytes each
constexpr std::uint8_t kFirstAtipMinute = 95;        // lead-in starts from 95 minutes hold ATIP
}  // namespace atip

}  // namespace

std::uint32_t DecodeReadCapacity(Answer answer) {
  return Be32(answer, 0);
}

std::int32_t LastBlockAddressOf(std::uint32_t lastBlockAddress) {
  return static_cast<std::int32_t>(lastBlockAddress & 0xFFFFFFu);
}

DiscInformationValues DecodeDiscInformationValues(Answer answer) {
  DiscInformationValues v;
  using namespace disc_info;
  const std::uint8_t flags = AnswerByte(answer, kFlags);
  v.rewritable = Bits(flags, 4, 4) != 0;
  v.status = Bits(flags, 1, 0);
  v.lastSessionState = Bits(flags, 3, 2);
  v.sessions = AnswerByte(answer, kSessions);
  v.discType = AnswerByte(answer, kDiscType);
  const std::uint8_t validity = AnswerByte(answer, kValidity);
  if (Bits(validity, 7, 7)) v.discId = Take<4>(answer, kDiscId);
  if (Bits(validity, 6, 6)) v.barCode = Take<8>(answer, kBarCode);
  if (AnswerByte(answer, kOpcTables) != 0)
    v.opcWriteSpeed = static_cast<std::uint16_t>(AnswerByte(answer, kFirstOpcSpeed) << 8 |
                                                 AnswerByte(answer, kFirstOpcSpeed + 1));
  v.lastPossibleLeadOutMsf = {AnswerByte(answer, kLastPossibleLeadOut + 1),
                              AnswerByte(answer, kLastPossibleLeadOut + 2),
                              AnswerByte(answer, kLastPossibleLeadOut + 3)};
  v.lastPossibleLeadOutBlock = Be32(answer, kLastPossibleLeadOut);
  return v;
}

CapacityValues CapacityOf(std::uint32_t lastBlockAddress, const DiscInformationValues& disc,
                          MediaFamily family) {
  CapacityValues c;
  c.lastBlockAddress = lastBlockAddress;
  if (family == MediaFamily::CD || family == MediaFamily::Other) {
    const Msf& l = disc.lastPossibleLeadOutMsf;
    const std::int64_t lba =
        (static_cast<std::int64_t>(l.minute) * 60 + l.second) * 75 + l.frame - 150;
    c.leadOutBlock = lba < 0 ? 0 : static_cast<std::uint32_t>(lba);
  } else {
    c.leadOutBlock = disc.lastPossibleLeadOutBlock;
  }
  c.usedBlocks = disc.status == 0 ? 0 : c.lastBlockAddress + 1;
  c.totalBlocks = disc.status == 2 ? c.usedBlocks : std::max(c.leadOutBlock, c.usedBlocks);
  c.freeBlocks = c.totalBlocks - c.usedBlocks;
  return c;
}

BlockSpace BlockSpaceOf(std::optional<std::uint32_t> lastBlockAddress,
                        const DiscInformationValues& disc) {
  BlockSpace s;
  if (disc.status != 0 && lastBlockAddress)
    s.usedBlocks = *lastBlockAddress == 0xFFFFFFFFu ? *lastBlockAddress : *lastBlockAddress + 1;
  if (disc.status == 2) {
    s.totalBlocks = s.usedBlocks;
  } else if (disc.leadOutBlock && *disc.leadOutBlock != 0) {
    s.totalBlocks = std::max(*disc.leadOutBlock, s.usedBlocks);
  }
  // A complete rewritable disc (DVD-RAM, BD-RE, a closed DVD±RW) can be overwritten: no space is
  // appendable, yet "no free space" would not be true of it.
  if (s.totalBlocks && !(disc.status == 2 && disc.rewritable))
    s.freeBlocks = *s.totalBlocks - s.usedBlocks;
  return s;
}

std::string BlocksToMsf(std::uint32_t blocks) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", blocks / 75 / 60, blocks / 75 % 60,
                blocks % 75);
  return text;
}

std::uint64_t BlocksToTenthsOfMegabytes(std::uint32_t blocks) {
  return (static_cast<std::uint64_t>(blocks) * 2048 + 50000) / 100000;
}

AtipValues DecodeAtipValues(Answer answer) {
  AtipValues v;
  using namespace atip;
  v.leadIn = {AnswerByte(answer, kLeadInStart), AnswerByte(answer, kLeadInStart + 1),
              AnswerByte(answer, kLeadInStart + 2)};
  v.valid = v.leadIn.minute >= kFirstAtipMinute;
  const std::uint8_t kind = AnswerByte(answer, kDiscKind);
  v.rewritable = Bits(kind, 6, 6) != 0;
  v.subType = v.rewritable ? Bits(kind, 5, 3) : 0;
  v.manufacturerCode = ManufacturerCode(v.leadIn.minute, v.leadIn.second, v.leadIn.frame);
  v.manufacturer = ManufacturerName(v.manufacturerCode);
  v.mediaTypeCode = v.leadIn.frame % 10u;
  v.longStrategy = v.mediaTypeCode <= 4;
  v.targetWritingPower = Bits(AnswerByte(answer, kPower), 6, 4);
  v.lastPossibleLeadOut = {AnswerByte(answer, kLastPossibleLeadOut),
                           AnswerByte(answer, kLastPossibleLeadOut + 1),
                           AnswerByte(answer, kLastPossibleLeadOut + 2)};
  v.a1Valid = Bits(kind, 2, 2) != 0;
  v.a2Valid = Bits(kind, 1, 1) != 0;
  v.a3Valid = Bits(kind, 0, 0) != 0;
  v.a1 = Take<3>(answer, kA1);
  v.a2 = Take<3>(answer, kA2);
  v.a3 = Take<3>(answer, kA3);
  v.clvSpeedCode = Bits(v.a1[0], 3, 0);
  v.powerMultiplication = Bits(v.a1[1], 6, 4);
  v.modulationTarget = Bits(v.a1[1], 3, 1);
  v.erasePowerRatio = Bits(v.a1[2], 6, 4);
  return v;
}

AtipSubType AtipSubTypeOf(bool rewritable, unsigned subType) {
  static constexpr AtipSubType kSubTypes[] = {{"Normal Speed", ""},
                                              {"High Speed", "High Speed(10X) "},
                                              {"Ultra Speed", "Ultra Speed(24X) "},
                                              {"Ultra Speed+", ""}};
  if (!rewritable || subType >= std::size(kSubTypes)) return {"", ""};
  return kSubTypes[subType];
}

std::string AtipSubTypeName(bool rewritable, unsigned subType) {
  return AtipSubTypeOf(rewritable, subType).name;
}

std::vector<WriteSpeed> DecodeWriteSpeeds(Answer answer) {
  std::vector<WriteSpeed> speeds;
  const std::uint32_t length = Be32(answer, 0);
  const std::size_t announced = length < 4 ? 0 : (length - 4) / 16;
  for (std::size_t i = 0; i < announced; ++i) {
    const std::size_t at = 8 + 16 * i;
    if (at + 16 > answer.size()) break;
    speeds.push_back({Be32(answer, at + 4), Be32(answer, at + 8), Be32(answer, at + 12)});
  }
  return speeds;
}

std::uint32_t SpeedFactorTenths(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths) {
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(kilobytesPerSecond) * 100 + baseTenths / 2) / baseTenths);
}
