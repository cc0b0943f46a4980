#include "drive/answers/Inquiry.h"

#include <algorithm>

InquiryIdentity DecodeInquiryIdentity(Answer area, std::size_t arrived) {
  const Answer bytes = ArrivedBytes(area, arrived);
  const Fields f(bytes, bytes.size() < 5 ? 0 : 5u + bytes[4]);
  InquiryIdentity out;
  if (!bytes.empty()) out.peripheralType = static_cast<std::uint8_t>(bytes[0] & 0x1F);
  if (bytes.size() > 2) out.version = bytes[2];
  out.vendor = f.Text(8, 8);
  out.product = f.Text(16, 16);
  out.revision = f.Text(32, 4);
  return out;
}

std::optional<std::string> DecodeUnitSerialNumber(Answer area, std::size_t arrived) {
  const Answer bytes = ArrivedBytes(area, arrived);
  if (bytes.size() < 4 || bytes[1] != 0x80) return std::nullopt;
  const std::size_t length = std::min<std::size_t>(be::Read16(bytes, 2), bytes.size() - 4);
  return std::string(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}
