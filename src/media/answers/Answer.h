// Reading a drive's answer: the byte accessors and the field rule every decoder of
// media/answers/ uses.
//
// A decoder gets the command's data area (zeroed before the request, cut to the length the
// command asks for) and the number of its bytes that arrived (the transfer's residual honoured).
// It reads the answer two ways:
// - by index: an index past the area reads as 0, so bytes that did not arrive read as 0. INFO's
//   CD report reads every field so, whatever the answer's own length says;
// - by the field rule (Fields): a field exists only when all its bytes arrived AND the answer's
//   own length header covers them; every other field is std::nullopt, never 0 or "".
// Multi-byte fields are big-endian (base/BigEndian.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/BigEndian.h"

using Answer = std::span<const std::uint8_t>;

// "Every byte of the area arrived": the number of arrived bytes of a decoder called on bytes
// alone (tests, fuzz targets).
inline constexpr std::size_t kWholeArea = SIZE_MAX;

// Byte `index` of `answer`, or 0 past its end.
constexpr std::uint8_t AnswerByte(Answer answer, std::size_t index) {
  return be::At(answer, index);
}

// Bytes `first` and `first + 1`, most significant first.
constexpr std::uint16_t Be16(Answer answer, std::size_t first) {
  return be::Read16(answer, first);
}

// Bytes `first` to `first + 3`, most significant first.
constexpr std::uint32_t Be32(Answer answer, std::size_t first) {
  return be::Read32(answer, first);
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

// The first `arrived` bytes of `area` (all of it for kWholeArea).
constexpr Answer ArrivedBytes(Answer area, std::size_t arrived) {
  return area.first(std::min(area.size(), arrived));
}

// A time on the disc's scale: minute, second and frame, one unsigned byte each (not BCD).
struct Msf {
  std::uint8_t minute = 0, second = 0, frame = 0;
  bool operator==(const Msf&) const = default;
};

// The bytes of an answer that count under the field rule: those that arrived and that its length
// header covers. Every read of a field not wholly among them gives nothing.
class Fields {
 public:
  // `declared`: how many bytes from byte 0 the answer's length header covers.
  Fields(Answer arrived, std::size_t declared)
      : bytes_(arrived.first(std::min(arrived.size(), declared))) {}
  // An answer whose bytes 0-1 give the length of what follows them (disc information, disc
  // structures, track information, READ TOC/PMA/ATIP). Without those two bytes, nothing counts.
  static Fields TwoByteLength(Answer arrived) {
    return Fields(arrived, arrived.size() < 2 ? 0 : 2u + std::size_t{be::Read16(arrived, 0)});
  }

  bool Has(std::size_t first, std::size_t count) const { return first + count <= bytes_.size(); }
  std::size_t size() const { return bytes_.size(); }

  std::optional<std::uint8_t> Byte(std::size_t i) const {
    if (!Has(i, 1)) return std::nullopt;
    return bytes_[i];
  }
  // `count` bytes (at most 4) from `first`, most significant first.
  std::optional<std::uint32_t> Number(std::size_t first, std::size_t count) const {
    if (!Has(first, count)) return std::nullopt;
    return static_cast<std::uint32_t>(be::Read(bytes_, first, count));
  }
  // Bits `hi` down to `lo` of byte `i`.
  std::optional<std::uint8_t> BitsOf(std::size_t i, unsigned hi, unsigned lo) const {
    const auto b = Byte(i);
    if (!b) return std::nullopt;
    return static_cast<std::uint8_t>(Bits(*b, hi, lo));
  }
  std::optional<bool> Bit(std::size_t i, unsigned bit) const {
    const auto b = BitsOf(i, bit, bit);
    if (!b) return std::nullopt;
    return *b != 0;
  }
  // A number whose low byte is `low` and whose high byte, a later addition to the answer, is
  // `high`: the low byte alone when the high one is not covered.
  std::optional<std::uint16_t> HighLow(std::size_t high, std::size_t low) const {
    const auto l = Byte(low);
    if (!l) return std::nullopt;
    return static_cast<std::uint16_t>(Byte(high).value_or(0) << 8 | *l);
  }
  std::optional<std::string> Text(std::size_t first, std::size_t count) const {
    if (!Has(first, count)) return std::nullopt;
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(first);
    return std::string(from, from + static_cast<std::ptrdiff_t>(count));
  }
  template <std::size_t N>
  std::optional<std::array<std::uint8_t, N>> Array(std::size_t first) const {
    if (!Has(first, N)) return std::nullopt;
    return Take<N>(bytes_, first);
  }

 private:
  Answer bytes_;
};
