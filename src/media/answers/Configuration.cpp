#include "media/answers/Configuration.h"

namespace {
constexpr std::size_t kHeader = 8;
}  // namespace

Configuration DecodeConfiguration(Answer area, std::size_t arrived) {
  Configuration c;
  const Answer bytes = ArrivedBytes(area, arrived);
  const Fields f(bytes, bytes.size());
  c.dataLength = f.Number(0, 4);
  if (f.Has(0, kHeader)) c.currentProfile = static_cast<std::uint16_t>(*f.Number(6, 2));
  return c;
}
