#include "media/Values.h"

#include <algorithm>
#include <cstdio>

#include "media/ManufacturerTable.h"

namespace {

constexpr unsigned Bits(std::uint8_t byte, unsigned hi, unsigned lo) {
  return (static_cast<unsigned>(byte) >> lo) & ((1u << (hi - lo + 1)) - 1u);
}

template <std::size_t N>
std::array<std::uint8_t, N> Take(Answer answer, std::size_t first) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = AnswerByte(answer, first + i);
  return out;
}

}  // namespace

std::uint32_t Be32(Answer answer, std::size_t first) {
  return static_cast<std::uint32_t>(AnswerByte(answer, first)) << 24 |
         static_cast<std::uint32_t>(AnswerByte(answer, first + 1)) << 16 |
         static_cast<std::uint32_t>(AnswerByte(answer, first + 2)) << 8 |
         AnswerByte(answer, first + 3);
}

DiscInformationValues DecodeDiscInformationValues(Answer answer) {
  DiscInformationValues v;
  const std::uint8_t b2 = AnswerByte(answer, 2);
  v.rewritable = Bits(b2, 4, 4) != 0;
  v.status = Bits(b2, 1, 0);
  v.lastSessionState = Bits(b2, 3, 2);
  v.sessions = AnswerByte(answer, 4);
  v.discType = AnswerByte(answer, 8);
  const std::uint8_t b7 = AnswerByte(answer, 7);
  if (Bits(b7, 7, 7)) v.discId = Take<4>(answer, 12);
  if (Bits(b7, 6, 6)) v.barCode = Take<8>(answer, 24);
  if (AnswerByte(answer, 33) != 0)
    v.opcWriteSpeed =
        static_cast<std::uint16_t>(AnswerByte(answer, 34) << 8 | AnswerByte(answer, 35));
  v.lastPossibleLeadOut = Take<4>(answer, 20);
  return v;
}

CapacityValues DecodeCapacity(Answer readCapacity, const DiscInformationValues& disc,
                              bool cdMedia) {
  CapacityValues c;
  c.lastBlockAddress = Be32(readCapacity, 0);
  const auto& l = disc.lastPossibleLeadOut;
  if (cdMedia) {
    const std::int64_t lba = (static_cast<std::int64_t>(l[1]) * 60 + l[2]) * 75 + l[3] - 150;
    c.leadOutBlock = lba < 0 ? 0 : static_cast<std::uint32_t>(lba);
  } else {
    c.leadOutBlock = Be32(l, 0);
  }
  c.usedBlocks = disc.status == 0 ? 0 : c.lastBlockAddress + 1;
  c.totalBlocks = disc.status == 2 ? c.usedBlocks : std::max(c.leadOutBlock, c.usedBlocks);
  c.freeBlocks = c.totalBlocks - c.usedBlocks;
  return c;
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
  v.leadInMinute = AnswerByte(answer, 8);
  v.leadInSecond = AnswerByte(answer, 9);
  v.leadInFrame = AnswerByte(answer, 10);
  v.valid = v.leadInMinute >= 95;
  const std::uint8_t b6 = AnswerByte(answer, 6);
  v.rewritable = Bits(b6, 6, 6) != 0;
  v.subType = v.rewritable ? Bits(b6, 5, 3) : 0;
  v.manufacturerCode = ManufacturerCode(v.leadInMinute, v.leadInSecond, v.leadInFrame);
  v.manufacturer = ManufacturerName(v.manufacturerCode);
  v.mediaTypeCode = v.leadInFrame % 10u;
  v.longStrategy = v.mediaTypeCode <= 4;
  v.targetWritingPower = Bits(AnswerByte(answer, 4), 6, 4);
  v.leadOutMinute = AnswerByte(answer, 12);
  v.leadOutSecond = AnswerByte(answer, 13);
  v.leadOutFrame = AnswerByte(answer, 14);
  v.a1Valid = Bits(b6, 2, 2) != 0;
  v.a2Valid = Bits(b6, 1, 1) != 0;
  v.a3Valid = Bits(b6, 0, 0) != 0;
  v.a1 = Take<3>(answer, 16);
  v.a2 = Take<3>(answer, 20);
  v.a3 = Take<3>(answer, 24);
  return v;
}

std::string AtipSubTypeName(bool rewritable, unsigned subType) {
  if (!rewritable) return "";
  switch (subType) {
    case 0:
      return "Normal Speed";
    case 1:
      return "High Speed";
    case 2:
      return "Ultra Speed";
    case 3:
      return "Ultra Speed+";
    default:
      return "";
  }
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

std::uint32_t BaseSpeedTenths(std::uint16_t profile) {
  if (profile >= 0x10 && profile <= 0x2F) return 13850;  // DVD profiles (DVD-RAM and DL too)
  if (profile >= 0x40 && profile <= 0x4F) return 44960;  // BD profiles
  return 1764;
}

std::uint32_t SpeedFactorTenths(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths) {
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(kilobytesPerSecond) * 100 + baseTenths / 2) / baseTenths);
}
