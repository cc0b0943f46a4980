// The capabilities report as text lines, in the spirit of wodim -prcap: identity, mechanism, the
// profiles (current one marked), page 2Ah as "Does / Does not" lines with its speeds and write
// speed descriptors, the features with their bits and decoded fields (raw bytes for those not
// decoded), the loaded medium's speeds, the region, both sources side by side with a mark where
// they disagree, what needs write access, and a plain line for everything that did not arrive.
#pragma once

#include <string>
#include <vector>

#include "drive/Capabilities.h"

std::vector<std::string> CapabilitiesText(const Capabilities& caps);
