// READ SUB-CHANNEL with SUBQ set: format 02h, the media catalogue number (MCN), and format 03h, a
// track's ISRC. A 4-byte header whose bytes 2-3 give the length of what follows them; the code
// exists when its bytes arrived, that length covers them and its validity bit (MCVAL, TCVAL) is
// set. A code the drive marks valid but that is all zeros, or has a character outside its
// alphabet, is refused with a line saying so: drives are known to return such codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

struct SubChannelCode {
  std::optional<bool> valid;         // byte 8 bit 7: MCVAL or TCVAL
  std::optional<std::string> raw;    // the code's bytes as they came (13 or 12), when covered
  std::optional<std::string> code;   // the code, when valid and well formed
  std::optional<std::uint8_t> track;  // byte 6 of the ISRC answer
  std::optional<std::string> refused;  // why a code marked valid was refused
  bool operator==(const SubChannelCode&) const = default;
};

// 13 decimal digits, not all zeros.
bool IsValidMcn(const std::string& mcn);
// Country (2) and owner (3) of A-Z and 0-9, year (2) and designation (5) of digits, not all zeros.
bool IsValidIsrc(const std::string& isrc);

SubChannelCode DecodeMcn(Answer area, std::size_t arrived = kWholeArea);
SubChannelCode DecodeIsrc(Answer area, std::size_t arrived = kWholeArea);
