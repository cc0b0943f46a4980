#include "drive/answers/CapabilitiesPage.h"

#include <algorithm>
#include <cstring>

std::size_t PageBitIndex(const char* key) {
  for (std::size_t i = 0; i < kPageBits.size(); ++i)
    if (std::strcmp(kPageBits[i].key, key) == 0) return i;
  return kPageBits.size();
}

std::optional<bool> CapabilitiesPage::Bit(const char* key) const {
  const std::size_t i = PageBitIndex(key);
  return i < bits.size() ? bits[i] : std::nullopt;
}

CapabilitiesPage DecodeCapabilitiesPage(Answer area, std::size_t arrived, bool sixByteHeader) {
  const Answer bytes = ArrivedBytes(area, arrived);
  CapabilitiesPage out;
  out.sixByteHeader = sixByteHeader;
  const std::size_t headerLength = sixByteHeader ? 4 : 8;
  if (bytes.size() < headerLength) {
    out.problems.push_back("The mode parameter header did not arrive whole (" +
                           std::to_string(bytes.size()) + " of " + std::to_string(headerLength) +
                           " bytes).");
    return out;
  }
  const std::size_t modeLength =
      sixByteHeader ? 1u + bytes[0] : 2u + std::size_t{be::Read16(bytes, 0)};
  const std::size_t descriptors = sixByteHeader ? bytes[3] : be::Read16(bytes, 6);
  const std::size_t at = headerLength + descriptors;
  const Answer covered = bytes.first(std::min(bytes.size(), modeLength));
  if (covered.size() < at + 2 || (covered[at] & 0x3F) != 0x2A) {
    out.problems.push_back("The answer holds no page 2Ah.");
    return out;
  }
  const Answer page = covered.subspan(at);
  out.pageLength = page[1];
  const Fields f(page, 2u + page[1]);
  // Before MMC (a page of 16 bytes, length 0Eh), bytes 2 and 3 are reserved: no media bits.
  const bool preMmc = page[1] < 0x12;
  for (std::size_t i = 0; i < kPageBits.size(); ++i)
    if (!preMmc || kPageBits[i].byte > 3) out.bits[i] = f.Bit(kPageBits[i].byte, kPageBits[i].bit);
  if (preMmc) {
    out.problems.push_back("Page 2Ah has the pre-MMC length " + std::to_string(page[1]) +
                           ": its bytes 2-3 are reserved, so it says nothing of the media read "
                           "and written.");
  }
  out.loader = f.BitsOf(6, 7, 5);
  auto two = [&](std::size_t first) -> std::optional<std::uint16_t> {
    const auto n = f.Number(first, 2);
    if (!n) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
  };
  out.maxReadSpeed = two(8);
  out.volumeLevels = two(10);
  out.bufferSize = two(12);
  out.currentReadSpeed = two(14);
  out.maxWriteSpeed = two(18);
  out.currentWriteSpeedObsolete = two(20);
  out.copyManagementRevision = two(22);
  out.rotationControl = f.BitsOf(27, 1, 0);
  out.currentWriteSpeed = two(28);
  out.writeSpeedCount = two(30);
  if (out.writeSpeedCount) {
    for (std::size_t k = 0; k < *out.writeSpeedCount && f.Has(32 + 4 * k, 4); ++k)
      out.writeSpeeds.push_back({*f.BitsOf(33 + 4 * k, 2, 0), *two(34 + 4 * k)});
  }
  const std::size_t given = f.size();
  const std::size_t pageBytes = 2u + page[1];
  if (pageBytes > page.size()) {
    out.problems.push_back("Page 2Ah announces " + std::to_string(pageBytes) + " bytes; " +
                           std::to_string(page.size()) + " are in the answer.");
  }
  std::string absent;
  auto lacks = [&](std::size_t end, const char* what) {
    if (given < end) absent += (absent.empty() ? "" : ", ") + std::string(what);
  };
  lacks(16, "current read speed (bytes 14-15)");
  lacks(20, "maximum write speed (bytes 18-19)");
  lacks(24, "copy management revision (bytes 22-23)");
  lacks(30, "current write speed (bytes 28-29)");
  lacks(32, "write speed descriptors (bytes 30 on)");
  if (!absent.empty()) {
    out.problems.push_back("Page 2Ah ends after " + std::to_string(given) + " bytes: no " + absent +
                           ".");
  } else if (out.writeSpeeds.size() < *out.writeSpeedCount) {
    out.problems.push_back("Page 2Ah announces " + std::to_string(*out.writeSpeedCount) +
                           " write speed descriptors; " + std::to_string(out.writeSpeeds.size()) +
                           " are in it.");
  }
  return out;
}
