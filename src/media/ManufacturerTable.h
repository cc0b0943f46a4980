// The media manufacturers, keyed by the code that the start time of the lead-in gives
// (ManufacturerCode).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct ManufacturerEntry {
  std::uint32_t code;
  std::string_view name;
};

// The table, sorted by code, each code once.
std::span<const ManufacturerEntry> ManufacturerTable();

// The table's key for an ATIP lead-in start: minute * 1000 + second * 10 + frame / 10.
constexpr std::uint32_t ManufacturerCode(std::uint8_t minute, std::uint8_t second,
                                         std::uint8_t frame) {
  return static_cast<std::uint32_t>(minute) * 1000u + static_cast<std::uint32_t>(second) * 10u +
         static_cast<std::uint32_t>(frame) / 10u;
}

// The name under `code` (exact match only), or "Not registered".
std::string_view ManufacturerName(std::uint32_t code);
