// INFO's report rendered: the answers' values (media/answers/) in, the window's writes out, in
// the order the routine performs them. Pure: no I/O, no globals. The CD report reads the values
// by index (their `indexed` part), as INFO always has; the report of a DVD, BD or HD DVD medium
// reads the fields under the field rule, so a line whose bytes did not come is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/Measures.h"
#include "media/ViewWrite.h"
#include "media/answers/Atip.h"
#include "media/answers/DiscInformation.h"

// READ DISC INFORMATION.

// The gauge's maximum from the last possible lead-out start: (minute * 60 + second) * 75 - 150,
// the frame dropped. Between -150 and 1,166,475.
std::int32_t GaugeMaximum(std::uint8_t minute, std::uint8_t second);

// The speed of an OPC table entry (kilobytes per second) as a multiple of the single speed,
// 176.4 kB/s, rounded to the nearest whole number with an exact half rounded down (441 -> 2).
// Between 0 and 372.
unsigned WriteSpeedFactor(std::uint16_t kilobytesPerSecond);
// The same for a medium whose single speed is `baseTenths` tenths of kB/s (media/MediaTable.h):
// DVD 1385 kB/s, BD 4496 kB/s. WriteSpeedFactor(s) is WriteSpeedFactor(s, 1764).
unsigned WriteSpeedFactor(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths);

// "Reporting Maximum Possible Write Speed - " followed by the factor and "X".
std::string WriteSpeedLabel(unsigned factor);

// The disc information report: heading, rewritable line and disc status line; the gauge; the
// sessions, last session and disc type lines; with OPC tables Label1 enabled, its text and
// CheckBox1 unticked; the identification and bar code lines where valid. In this order.
// Without `discType`, the disc type line is left out (a medium whose profile says it is no CD).
ViewWrites DiscInformationWrites(const DiscInformation& values, std::int32_t lastBlockAddress,
                                 bool discType = true);
// The disc information report of a DVD, BD or HD DVD medium: as above without the disc type line
// (a CD field), the gauge counting the medium's blocks (maximum the total, progress the used
// blocks; full on a complete disc; no gauge write when the total is not known) and Label1's
// speed a multiple of the family's single speed.
ViewWrites BlockDiscInformationWrites(const DiscInformation& values, const BlockSpace& space,
                                      MediaFamily family);
// "Capacity - 4700.4 MB (2295104 blocks)", "Free Space - ..." and "Formatted Capacity - ..." for
// the values that are known, in this order.
ViewWrites SpaceLines(const BlockSpace& space, std::optional<std::uint32_t> formattedBlocks);

// READ TOC/PMA/ATIP, format ATIP.
// The ATIP report: the empty line and, when the lead-in minute is 95 or more, the ATIP lines
// with the caption of GroupBox1 set between the media type code line and the writing power
// line.
ViewWrites AtipWrites(const Atip& values);
