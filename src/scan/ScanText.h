// The scan as text: the lines under "[scan]" of `orvanta --scan`, and its curve as CSV.
#pragma once

#include <string>
#include <vector>

#include "scan/Scan.h"

std::vector<std::string> ScanText(const scan::Scan& scan);

// The measured curve with the nominal speed at each sample: "block,measured_x,nominal_x" and a
// line a sample (nominal_x empty without a nominal curve).
std::string ScanCsv(const scan::Scan& scan);
