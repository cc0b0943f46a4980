// What the decoder targets share: a failed check aborts (libFuzzer then keeps the input), and
// an input is one answer, its first byte saying which decoder reads it (the target takes its
// value modulo the number of decoders it has) and, from 80h up, that only the first half of the
// area arrived; the rest of the input is the answer's area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "media/answers/Answer.h"

inline void Check(bool condition) {
  if (!condition) std::abort();
}

struct FuzzedAnswer {
  // `size` is at least 1.
  FuzzedAnswer(const std::uint8_t* data, std::size_t size)
      : selector(data[0]),
        area(data + 1, size - 1),
        arrived(selector >= 0x80 ? area.size() / 2 : kWholeArea),
        got(ArrivedBytes(area, arrived)) {}

  std::uint8_t selector;
  Answer area;          // the data area the answer was read into
  std::size_t arrived;  // the bytes the drive sent, or kWholeArea
  Answer got;           // the bytes that arrived
};
