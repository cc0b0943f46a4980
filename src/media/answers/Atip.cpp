#include "media/answers/Atip.h"

#include <iterator>

#include "media/ManufacturerTable.h"

namespace {

// Where the answer (the 4-byte header, then the descriptor) holds its fields.
constexpr std::size_t kPower = 4;        // bits 6-4 indicative target writing power
constexpr std::size_t kDiscKind = 6;     // bit 6 CD-RW, bits 5-3 sub-type, bits 2-0 A1-A3 valid
constexpr std::size_t kLeadInStart = 8;  // minute, second, frame
constexpr std::size_t kLastPossibleLeadOut = 12;     // minute, second, frame
constexpr std::size_t kA1 = 16, kA2 = 20, kA3 = 24;  // 3 bytes each
constexpr std::uint8_t kFirstAtipMinute = 95;        // lead-in starts from 95 minutes hold ATIP

Msf MsfAt(Answer a, std::size_t first) {
  return {AnswerByte(a, first), AnswerByte(a, first + 1), AnswerByte(a, first + 2)};
}

Atip::Indexed ByIndex(Answer a) {
  Atip::Indexed v;
  v.leadIn = MsfAt(a, kLeadInStart);
  v.valid = v.leadIn.minute >= kFirstAtipMinute;
  const std::uint8_t kind = AnswerByte(a, kDiscKind);
  v.rewritable = Bits(kind, 6, 6) != 0;
  v.subType = v.rewritable ? Bits(kind, 5, 3) : 0;
  v.manufacturerCode = ManufacturerCode(v.leadIn.minute, v.leadIn.second, v.leadIn.frame);
  v.manufacturer = ManufacturerName(v.manufacturerCode);
  v.mediaTypeCode = v.leadIn.frame % 10u;
  v.longStrategy = v.mediaTypeCode <= 4;
  v.targetWritingPower = Bits(AnswerByte(a, kPower), 6, 4);
  v.lastPossibleLeadOut = MsfAt(a, kLastPossibleLeadOut);
  v.a1Valid = Bits(kind, 2, 2) != 0;
  v.a2Valid = Bits(kind, 1, 1) != 0;
  v.a3Valid = Bits(kind, 0, 0) != 0;
  v.a1 = Take<3>(a, kA1);
  v.a2 = Take<3>(a, kA2);
  v.a3 = Take<3>(a, kA3);
  v.clvSpeedCode = Bits(v.a1[0], 3, 0);
  v.powerMultiplication = Bits(v.a1[1], 6, 4);
  v.modulationTarget = Bits(v.a1[1], 3, 1);
  v.erasePowerRatio = Bits(v.a1[2], 6, 4);
  return v;
}

std::optional<Msf> MsfOf(const Fields& f, std::size_t first) {
  const auto b = f.Array<3>(first);
  if (!b) return std::nullopt;
  return Msf{(*b)[0], (*b)[1], (*b)[2]};
}

}  // namespace

Atip DecodeAtip(Answer area, std::size_t arrived) {
  Atip a;
  a.indexed = ByIndex(area);
  const Fields f = Fields::TwoByteLength(ArrivedBytes(area, arrived));
  a.targetWritingPower = f.BitsOf(kPower, 6, 4);
  a.rewritable = f.Bit(kDiscKind, 6);
  if (a.rewritable.value_or(false)) a.subType = f.BitsOf(kDiscKind, 5, 3);
  a.leadIn = MsfOf(f, kLeadInStart);
  a.lastPossibleLeadOut = MsfOf(f, kLastPossibleLeadOut);
  if (f.Bit(kDiscKind, 2).value_or(false)) a.a1 = f.Array<3>(kA1);
  if (f.Bit(kDiscKind, 1).value_or(false)) a.a2 = f.Array<3>(kA2);
  if (f.Bit(kDiscKind, 0).value_or(false)) a.a3 = f.Array<3>(kA3);
  return a;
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
