#include "media/answers/ReadCapacity.h"

CapacityAnswer DecodeReadCapacity(Answer area, std::size_t arrived) {
  CapacityAnswer c;
  c.indexedLastBlockAddress = Be32(area, 0);
  const Answer bytes = ArrivedBytes(area, arrived);
  const Fields f(bytes, bytes.size());
  c.lastBlockAddress = f.Number(0, 4);
  c.blockLength = f.Number(4, 4);
  return c;
}
