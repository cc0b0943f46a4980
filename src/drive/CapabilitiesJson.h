// The capabilities report as a JSON document of the schema docs/capabilities.schema.json
// ("version": 1). Every value keeps its source; an item that did not arrive is absent (or null),
// never 0 or "", and the plain lines of what did not arrive are under "notes".
#pragma once

#include <nlohmann/json.hpp>

#include "drive/Capabilities.h"

inline constexpr int kCapabilitiesJsonVersion = 1;

// One drive's document.
nlohmann::json CapabilitiesJson(const Capabilities& caps);
