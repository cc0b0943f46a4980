#include "disc/answers/SubChannel.h"

#include <algorithm>

namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}
bool Alnum(char c) {
  return Digit(c) || (c >= 'A' && c <= 'Z');
}
bool AllZeros(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '\0'; });
}

std::string Shown(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

SubChannelCode Decode(Answer area, std::size_t arrived, std::size_t count, bool isrc) {
  const Answer got = ArrivedBytes(area, arrived);
  const Fields f(got, got.size() < 4 ? 0 : 4u + std::size_t{Be16(got, 2)});
  SubChannelCode c;
  c.valid = f.Bit(8, 7);
  c.raw = f.Text(9, count);
  if (isrc) c.track = f.Byte(6);
  if (!c.valid || !*c.valid || !c.raw) return c;
  const std::string& raw = *c.raw;
  const bool good = isrc ? IsValidIsrc(raw) : IsValidMcn(raw);
  if (good) {
    c.code = raw;
  } else if (AllZeros(raw)) {
    c.refused = std::string(isrc ? "ISRC" : "MCN") + " marked valid but all zeros";
  } else {
    c.refused = std::string(isrc ? "ISRC" : "MCN") + " marked valid but \"" + Shown(raw) +
                "\" has characters outside its alphabet";
  }
  return c;
}

}  // namespace

bool IsValidMcn(const std::string& mcn) {
  return mcn.size() == 13 && std::all_of(mcn.begin(), mcn.end(), Digit) && !AllZeros(mcn);
}

bool IsValidIsrc(const std::string& isrc) {
  if (isrc.size() != 12 || AllZeros(isrc)) return false;
  for (std::size_t i = 0; i < 12; ++i)
    if (!(i < 5 ? Alnum(isrc[i]) : Digit(isrc[i]))) return false;
  return true;
}

SubChannelCode DecodeMcn(Answer area, std::size_t arrived) {
  return Decode(area, arrived, 13, false);
}

SubChannelCode DecodeIsrc(Answer area, std::size_t arrived) {
  return Decode(area, arrived, 12, true);
}
