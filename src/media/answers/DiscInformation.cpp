#include "media/answers/DiscInformation.h"

namespace {

// Where the answer holds its fields.
constexpr std::size_t kFlags = 2;  // bit 4 erasable, bits 3-2 last session, bits 1-0 status
constexpr std::size_t kSessions = 4, kSessionsHigh = 9;
constexpr std::size_t kLastTrack = 6, kLastTrackHigh = 11;
constexpr std::size_t kValidity = 7;  // bit 7 disc identification, bit 6 bar code
constexpr std::size_t kDiscType = 8;
constexpr std::size_t kDiscId = 12;               // 4 bytes
constexpr std::size_t kLastSessionLeadIn = 16;    // 4 bytes
constexpr std::size_t kLastPossibleLeadOut = 20;  // 4 bytes: 0, minute, second, frame on CD
constexpr std::size_t kBarCode = 24;              // 8 bytes
constexpr std::size_t kOpcTables = 33;
constexpr std::size_t kFirstOpcSpeed = 34;  // 2 bytes, kB/s

DiscInformation::Indexed ByIndex(Answer a) {
  DiscInformation::Indexed v;
  const std::uint8_t flags = AnswerByte(a, kFlags);
  v.rewritable = Bits(flags, 4, 4) != 0;
  v.status = Bits(flags, 1, 0);
  v.lastSessionState = Bits(flags, 3, 2);
  v.sessions = AnswerByte(a, kSessions);
  v.discType = AnswerByte(a, kDiscType);
  const std::uint8_t validity = AnswerByte(a, kValidity);
  if (Bits(validity, 7, 7)) v.discId = Take<4>(a, kDiscId);
  if (Bits(validity, 6, 6)) v.barCode = Take<8>(a, kBarCode);
  if (AnswerByte(a, kOpcTables) != 0) v.opcWriteSpeed = Be16(a, kFirstOpcSpeed);
  v.lastPossibleLeadOutMsf = {AnswerByte(a, kLastPossibleLeadOut + 1),
                              AnswerByte(a, kLastPossibleLeadOut + 2),
                              AnswerByte(a, kLastPossibleLeadOut + 3)};
  v.lastPossibleLeadOutBlock = Be32(a, kLastPossibleLeadOut);
  return v;
}

}  // namespace

DiscInformation DecodeDiscInformation(Answer area, std::size_t arrived) {
  DiscInformation d;
  d.indexed = ByIndex(area);
  const Fields f = Fields::TwoByteLength(ArrivedBytes(area, arrived));
  d.erasable = f.Bit(kFlags, 4);
  d.lastSessionState = f.BitsOf(kFlags, 3, 2);
  d.discStatus = f.BitsOf(kFlags, 1, 0);
  d.sessions = f.HighLow(kSessionsHigh, kSessions);
  d.lastTrackInLastSession = f.HighLow(kLastTrackHigh, kLastTrack);
  d.discType = f.Byte(kDiscType);
  if (f.Bit(kValidity, 7).value_or(false)) d.discIdentification = f.Array<4>(kDiscId);
  if (f.Bit(kValidity, 6).value_or(false)) d.barCode = f.Array<8>(kBarCode);
  if (f.Byte(kOpcTables).value_or(0) != 0) {
    if (const auto speed = f.Number(kFirstOpcSpeed, 2))
      d.opcWriteSpeed = static_cast<std::uint16_t>(*speed);
  }
  auto applies = [](std::optional<std::array<std::uint8_t, 4>> field) {
    if (field && *field == std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF})
      return std::optional<std::array<std::uint8_t, 4>>();
    return field;
  };
  d.lastSessionLeadIn = applies(f.Array<4>(kLastSessionLeadIn));
  d.lastPossibleLeadOut = applies(f.Array<4>(kLastPossibleLeadOut));
  return d;
}

std::optional<std::uint32_t> AsBlockAddress(const std::optional<std::array<std::uint8_t, 4>>& f) {
  if (!f) return std::nullopt;
  return be::Read32(*f, 0);
}

std::optional<Msf> AsMsf(const std::optional<std::array<std::uint8_t, 4>>& field) {
  if (!field) return std::nullopt;
  return Msf{(*field)[1], (*field)[2], (*field)[3]};
}
