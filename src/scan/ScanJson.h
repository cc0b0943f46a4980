// The scan as a JSON document of the schema docs/scan.schema.json ("version": 2): ranges, never
// an entry per block; the curves as their bounded samples.
#pragma once

#include <nlohmann/json.hpp>

#include "scan/Scan.h"

inline constexpr int kScanJsonVersion = 2;

nlohmann::ordered_json ScanJson(const scan::Scan& scan);
