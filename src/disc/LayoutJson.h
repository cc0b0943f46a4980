// The layout report as one JSON document (docs/layout.schema.json), from the value alone.
#pragma once

#include <nlohmann/json.hpp>

#include "disc/Layout.h"

inline constexpr int kLayoutJsonVersion = 1;

nlohmann::json LayoutJson(const Layout& layout);
