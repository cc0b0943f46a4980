#include "media/answers/FormatCapacities.h"

std::optional<FormatCapacities> DecodeFormatCapacities(Answer bytes) {
  if (bytes.size() < 4 || bytes[3] % 8 != 0) return std::nullopt;
  const Fields f(bytes, 4u + bytes[3]);
  if (!f.Has(4, 8)) return std::nullopt;
  FormatCapacities c;
  c.current.blocks = *f.Number(4, 4);
  c.current.descriptorType = *f.BitsOf(8, 1, 0);
  c.current.blockLength = *f.Number(9, 3);
  for (std::size_t d = 12; f.Has(d, 8); d += 8)
    c.formattable.push_back({*f.Number(d, 4), *f.BitsOf(d + 4, 7, 2), *f.Number(d + 5, 3)});
  return c;
}

std::optional<std::uint32_t> FormattedCapacity(const std::optional<FormatCapacities>& caps) {
  if (!caps || caps->current.descriptorType != 2) return std::nullopt;
  return caps->current.blocks;
}
