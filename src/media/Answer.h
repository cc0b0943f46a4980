// Reading a drive's answer: the byte accessors every decoder uses. An answer is read by index, and
// an index past its end reads as 0, so an answer of any length (a short one included) is decoded
// safely. Multi-byte fields are big-endian, read byte by byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

using Answer = std::span<const std::uint8_t>;

// Byte `index` of `answer`, or 0 past its end.
constexpr std::uint8_t AnswerByte(Answer answer, std::size_t index) {
  return index < answer.size() ? answer[index] : 0;
}

// Bytes `first` and `first + 1`, most significant first.
constexpr std::uint16_t Be16(Answer answer, std::size_t first) {
  return static_cast<std::uint16_t>(AnswerByte(answer, first) << 8 | AnswerByte(answer, first + 1));
}

// Bytes `first` to `first + 3`, most significant first.
constexpr std::uint32_t Be32(Answer answer, std::size_t first) {
  return static_cast<std::uint32_t>(AnswerByte(answer, first)) << 24 |
         static_cast<std::uint32_t>(AnswerByte(answer, first + 1)) << 16 |
         static_cast<std::uint32_t>(AnswerByte(answer, first + 2)) << 8 |
         AnswerByte(answer, first + 3);
}

// Bits `hi` down to `lo` of `byte`.
constexpr unsigned Bits(std::uint8_t byte, unsigned hi, unsigned lo) {
  return (static_cast<unsigned>(byte) >> lo) & ((1u << (hi - lo + 1)) - 1u);
}

// `N` bytes of `answer` from `first`.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> Take(Answer answer, std::size_t first) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = AnswerByte(answer, first + i);
  return out;
}
