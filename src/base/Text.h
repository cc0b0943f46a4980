// Text helpers every layer uses: hexadecimal byte text, ISO-8859-1 and UTF-8, decimal numbers.
// No Qt, no locale: the same bytes give the same text everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t byte);

// Bytes as two-digit upper-case hexadecimal words separated by one blank ("0A 1B 2C"); with
// `groupOf` above 0, two blanks after every `groupOf` bytes, for long answers.
std::string HexText(std::span<const std::uint8_t> bytes, std::size_t groupOf = 0);

// Parses words of hexadecimal digits separated by white space; a word of 2n digits gives n bytes
// ("0a1B 2c" is 0A 1B 2C). Nothing when a word has an odd number of digits or a character that
// is no digit; `badWord` then receives that word.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text,
                                                       std::string* badWord = nullptr);

// ISO-8859-1 bytes to UTF-8, for output outside the window.
std::string Latin1ToUtf8(std::string_view latin1);

// UTF-8 to ISO-8859-1, one byte a character. Nothing when a character lies outside ISO-8859-1 or
// the text is not UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

// A number of one or more decimal digits, no sign or blanks, not above `max`; nothing otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits, std::uint64_t max);

}  // namespace base
