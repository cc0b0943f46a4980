#include "drive/answers/Performance.h"

#include <algorithm>

std::optional<Performance> DecodePerformance(Answer area, std::size_t arrived) {
  const Answer bytes = ArrivedBytes(area, arrived);
  if (bytes.size() < 8) return std::nullopt;
  const Fields f(bytes, 4u + std::size_t{be::Read32(bytes, 0)});
  Performance out;
  out.write = f.Bit(4, 1);
  const std::size_t declared = be::Read32(bytes, 0) < 4 ? 0 : (be::Read32(bytes, 0) - 4) / 16;
  for (std::size_t k = 0; k < declared && f.Has(8 + 16 * k, 16); ++k) {
    const std::size_t at = 8 + 16 * k;
    out.descriptors.push_back(
        {*f.Number(at, 4), *f.Number(at + 4, 4), *f.Number(at + 8, 4), *f.Number(at + 12, 4)});
  }
  out.cut = out.descriptors.size() < declared;
  return out;
}
