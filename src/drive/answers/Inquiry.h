// INQUIRY: the standard answer's identification, and the unit serial number of VPD page 80h.
//
//   {"INQUIRY", 6, {0x12, 0, 0, 0, 36, 0}, 36}            (the standard answer)
//   {"INQUIRY", 6, {0x12, 0x01, 0x80, 0, 0xFC, 0}, 252}   (EVPD, page 80h)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

struct InquiryIdentity {
  std::optional<std::uint8_t> peripheralType;  // byte 0 bits 4-0
  std::optional<std::uint8_t> version;         // byte 2
  // Bytes 8-15, 16-31 and 32-35 as the drive sent them (ISO-8859-1, blanks kept). Byte 4 gives
  // the length of what follows it; a field it does not cover is absent.
  std::optional<std::string> vendor, product, revision;
  bool operator==(const InquiryIdentity&) const = default;
};
InquiryIdentity DecodeInquiryIdentity(Answer area, std::size_t arrived = kWholeArea);

// VPD page 80h: byte 1 the page code (80h), bytes 2-3 the length of the serial after them.
// Nothing when the page code is another or the header did not arrive; otherwise the part of the
// serial both the length and the bytes received hold.
std::optional<std::string> DecodeUnitSerialNumber(Answer area, std::size_t arrived = kWholeArea);
