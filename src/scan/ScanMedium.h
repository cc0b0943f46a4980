// A scan as a medium model (aspi/Medium.h): what the drive answered, so that a replay of the
// model (--emulate) gives the same scan. Pure: the scan's value in, the model out.
//
//  - blocks: READ CAPACITY's last block + 1; the track table as read;
//  - sense ranges: the unreadable ranges and the by-design unreadable ones, with their sense;
//  - C2 ranges: a range's bits spread over its blocks (the first blocks one bit more where they
//    do not divide), so that the replay counts the same bits in the same range;
//  - slow zones: delay ranges, the delay a unit needs to go from the model's speed down to the
//    slowest speed measured in the zone (whole milliseconds, at least 1);
//  - the speed model from the measured curve outside the slow zones: CLV at its median, CAV and
//    P-CAV by least squares on x squared against the block (the model's own law);
//  - the C2 layout the drive gave, alone (the replay's probe finds the same one).
// What a model cannot carry: the delays of unreadable blocks and of seeks (the histogram and the
// time differ), and each command's own speed (the curve is the model's, of the same shape).
#pragma once

#include "aspi/Medium.h"
#include "scan/Scan.h"

namespace scan {

aspi::Medium MediumOf(const Scan& scan);

}  // namespace scan
