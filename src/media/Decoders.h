// The decoders of the drive's answers: answer bytes in, values and view writes out. Pure: no I/O,
// no globals. An answer is read by index, and an index past its end reads as 0, so an answer of
// any length (a short one included) is decoded safely.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "media/ViewWrite.h"

using Answer = std::span<const std::uint8_t>;

// Byte `index` of `answer`, or 0 past its end.
std::uint8_t AnswerByte(Answer answer, std::size_t index);

// READ CAPACITY: the three low bytes of the returned logical block address (bytes 1 to 3, most
// significant first); byte 0 is left out, so the value lies between 0 and 16,777,215.
std::int32_t DecodeLastBlockAddress(Answer answer);

// READ DISC INFORMATION.

// The gauge's maximum from the last possible lead-out start: (minute * 60 + second) * 75 - 150,
// the frame dropped. Between -150 and 1,166,475.
std::int32_t GaugeMaximum(std::uint8_t minute, std::uint8_t second);

// The speed of an OPC table entry (kilobytes per second) as a multiple of the single speed,
// 176.4 kB/s, rounded to the nearest whole number with an exact half rounded down (441 -> 2).
// Between 0 and 372.
unsigned WriteSpeedFactor(std::uint16_t kilobytesPerSecond);

// "Reporting Maximum Possible Write Speed - " followed by the factor and "X".
std::string WriteSpeedLabel(unsigned factor);

// The disc information report: heading, rewritable line and disc status line; the gauge; the
// sessions, last session and disc type lines; with OPC tables Label1 enabled, its text and
// CheckBox1 unticked; the identification and bar code lines where valid. In this order.
ViewWrites DecodeDiscInformation(Answer answer, std::int32_t lastBlockAddress);

// READ TOC/PMA/ATIP, format ATIP.

// minute * 1000 + second * 10 + frame / 10 of the lead-in start.
std::uint32_t ManufacturerCode(std::uint8_t minute, std::uint8_t second, std::uint8_t frame);

// The ATIP report: the empty line and, when the lead-in minute is 95 or more, the ATIP lines
// with the caption of GroupBox1 set between the media type code line and the writing power
// line.
ViewWrites DecodeAtip(Answer answer);
