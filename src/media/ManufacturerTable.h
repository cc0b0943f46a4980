// The media manufacturers, keyed by the code that the start time of the lead-in gives
// (ManufacturerCode in media/Decoders.h).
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

// The name under `code` (exact match only), or "Not registered".
std::string_view ManufacturerName(std::uint32_t code);
