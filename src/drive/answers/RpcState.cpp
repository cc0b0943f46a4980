#include "drive/answers/RpcState.h"

RpcState DecodeRpcState(Answer area, std::size_t arrived) {
  const Fields f = Fields::TwoByteLength(ArrivedBytes(area, arrived));
  RpcState out;
  out.typeCode = f.BitsOf(4, 7, 6);
  out.vendorResets = f.BitsOf(4, 5, 3);
  out.userChanges = f.BitsOf(4, 2, 0);
  out.regionMask = f.Byte(5);
  out.scheme = f.Byte(6);
  return out;
}

std::string PlayableRegions(std::uint8_t mask) {
  if (mask == 0) return "all";
  if (mask == 0xFF) return "none";
  std::string out;
  for (unsigned r = 0; r < 8; ++r)
    if ((mask & (1u << r)) == 0) out += (out.empty() ? "" : " ") + std::to_string(r + 1);
  return out;
}

std::string RegionTypeName(std::uint8_t typeCode) {
  switch (typeCode) {
    case 0:
      return "no region set";
    case 1:
      return "region set";
    case 2:
      return "last change left";
    default:
      return "region permanent";
  }
}
