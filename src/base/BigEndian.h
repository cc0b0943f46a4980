// Big-endian fields of SCSI commands and answers, read and written byte by byte (never by laying
// an integer over the bytes). Reads take a byte span and read an index past its end as 0, so a
// short answer decodes safely; writes put the bytes at an index the caller has sized for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace be {

using Bytes = std::span<const std::uint8_t>;

// Byte `index` of `bytes`, or 0 past its end.
constexpr std::uint8_t At(Bytes bytes, std::size_t index) {
  return index < bytes.size() ? bytes[index] : 0;
}

// `n` bytes (1 to 8) from `first`, most significant first; widened before each shift.
constexpr std::uint64_t Read(Bytes bytes, std::size_t first, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value << 8 | At(bytes, first + i);
  return value;
}
constexpr std::uint16_t Read16(Bytes bytes, std::size_t first) {
  return static_cast<std::uint16_t>(Read(bytes, first, 2));
}
constexpr std::uint32_t Read24(Bytes bytes, std::size_t first) {
  return static_cast<std::uint32_t>(Read(bytes, first, 3));
}
constexpr std::uint32_t Read32(Bytes bytes, std::size_t first) {
  return static_cast<std::uint32_t>(Read(bytes, first, 4));
}

// `value`'s low `n` bytes at `out[first]`, most significant first. `out` must hold them.
constexpr void Write(std::span<std::uint8_t> out, std::size_t first, std::size_t n,
                     std::uint64_t value) {
  for (std::size_t i = 0; i < n; ++i)
    out[first + i] = static_cast<std::uint8_t>(value >> (8 * (n - 1 - i)));
}
constexpr void Write16(std::span<std::uint8_t> out, std::size_t first, std::uint16_t value) {
  Write(out, first, 2, value);
}
constexpr void Write24(std::span<std::uint8_t> out, std::size_t first, std::uint32_t value) {
  Write(out, first, 3, value);
}
constexpr void Write32(std::span<std::uint8_t> out, std::size_t first, std::uint32_t value) {
  Write(out, first, 4, value);
}

static_assert(Read32(std::array<std::uint8_t, 4>{0x80, 0x01, 0x02, 0x03}, 0) == 0x80010203u);
static_assert(Read16(std::array<std::uint8_t, 1>{0x12}, 0) == 0x1200);  // past the end reads 0

}  // namespace be
