// INFO's CD report rendered from READ DISC INFORMATION and ATIP answers, each decoded by its one
// decoder (media/answers/): every write of a report, in order, compared in full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ViewWriteLog.h"
#include "media/ManufacturerTable.h"
#include "media/ReportLines.h"
#include "media/answers/Atip.h"
#include "media/answers/DiscInformation.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An answer of `size` zero bytes with the given bytes set.
Bytes Make(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  Bytes b(size, 0);
  for (const auto& [i, v] : set) b.at(i) = v;
  return b;
}

ViewWrite L(const char* text) {
  return ViewWrite::Line(text);
}
ViewWrite G(std::int32_t maximum, std::int32_t progress) {
  return ViewWrite::Gauge(maximum, progress);
}

std::string Dump(const ViewWrites& writes) {
  std::string out;
  for (const ViewWrite& w : writes) out += "  " + Describe(w) + "\n";
  return out;
}

// The CD disc information report of an answer, with `lastBlockAddress` as the gauge's progress.
ViewWrites DiscLines(const Bytes& answer, std::int32_t lastBlockAddress) {
  return DiscInformationWrites(DecodeDiscInformation(answer), lastBlockAddress);
}
// The ATIP report of an answer.
ViewWrites AtipLines(const Bytes& answer) {
  return AtipWrites(DecodeAtip(answer));
}

#define EXPECT_WRITES(actual, ...)                                  \
  do {                                                              \
    const ViewWrites expected_{__VA_ARGS__};                        \
    const ViewWrites actual_ = (actual);                            \
    EXPECT_EQ(actual_, expected_) << "actual:\n"                    \
                                  << Dump(actual_) << "expected:\n" \
                                  << Dump(expected_);               \
  } while (0)

// READ DISC INFORMATION ----------------------------------------------------------------------

struct DiscInfoCase {
  const char* name;
  Bytes answer;
  std::int32_t lastBlockAddress;
  ViewWrites expected;
};

void PrintTo(const DiscInfoCase& c, std::ostream* os) {
  *os << c.name;
}

class MediaDiscInfoDecode : public testing::TestWithParam<DiscInfoCase> {};

TEST_P(MediaDiscInfoDecode, WritesEveryLineInOrder) {
  const DiscInfoCase& c = GetParam();
  EXPECT_WRITES(DiscLines(c.answer, c.lastBlockAddress), c.expected);
}

const std::string kLabelPrefix = "Reporting Maximum Possible Write Speed - ";

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaDiscInfoDecode,
    testing::Values(
        DiscInfoCase{
            "WorkedExample",
            Make(66, {{2, 0x1D},
                      {4, 1},
                      {7, 0x80},
                      {8, 0x00},
                      {12, 0x12},
                      {13, 0x34},
                      {14, 0x56},
                      {15, 0x78},
                      {21, 79},
                      {22, 59},
                      {33, 1},
                      {34, 0x10},
                      {35, 0x8A}}),
            102543,
            {L("Disc Information:"), L("Rewritable Disk"), L("Disk Incomplete (Appendable)"),
             G(359775, 102543), L("Number of Sessions - 1"), L("Last Session Complete"),
             L("CD-DA or CD-ROM Disc"), ViewWrite::Label1Enabled(true),
             ViewWrite::Label1Caption(kLabelPrefix + "24X"), ViewWrite::CheckBox1Checked(false),
             L("Disc Identification Code - 18.52.86.120")}},
        // A complete disc fills the gauge whatever the lead-out and the block address say.
        DiscInfoCase{"CompleteDisc",
                     Make(66, {{2, 0x0E}, {4, 255}, {8, 0x10}, {21, 0xFF}, {22, 0xFF}}),
                     7,
                     {L("Disc Information:"), L("No Rewritable Disk"),
                      L("Disk Complete (Last session is closed)"), G(100, 100),
                      L("Number of Sessions - 255"), L("Last Session Complete"), L("CD-I Disc")}},
        // Disc status 3 has no text: an empty line, and the gauge is set from the lead-out.
        DiscInfoCase{"DiscStatus3",
                     Make(66, {{2, 0x03}, {4, 2}, {8, 0x20}, {21, 74}, {22, 33}}),
                     400000,
                     {L("Disc Information:"), L("No Rewritable Disk"), L(""), G(335325, 400000),
                      L("Number of Sessions - 2"), L("Last Session Empty"), L("CD-ROM XA Disc")}},
        // Last session state 2 has no text; the sessions line shows 0.
        DiscInfoCase{"LastSessionState2",
                     Make(66, {{2, 0x08}, {8, 0xFF}, {21, 0}, {22, 2}}),
                     0,
                     {L("Disc Information:"), L("No Rewritable Disk"), L("Disk Empty"), G(0, 0),
                      L("Number of Sessions - 0"), L(""), L("Undefined Disk Type")}},
        // A negative maximum is handed to the gauge as it is; the gauge refuses it.
        DiscInfoCase{
            "LeadOutBefore2Seconds",
            Make(66, {{2, 0x15}, {4, 1}, {8, 0x01}, {21, 0}, {22, 1}}),
            12,
            {L("Disc Information:"), L("Rewritable Disk"), L("Disk Incomplete (Appendable)"),
             G(-75, 12), L("Number of Sessions - 1"), L("Last Session Incomplete"), L("")}},
        // OPC tables counted but bytes 7 with both bits: identification, then bar code.
        DiscInfoCase{
            "IdentificationAndBarCode",
            Make(66, {{2, 0x01},
                      {4, 1},
                      {7, 0xC0},
                      {12, 255},
                      {15, 1},
                      {24, 0},
                      {25, 10},
                      {26, 200},
                      {27, 7},
                      {21, 80},
                      {22, 0},
                      {33, 4},
                      {34, 0xFF},
                      {35, 0xFF}}),
            360000,
            {L("Disc Information:"), L("No Rewritable Disk"), L("Disk Incomplete (Appendable)"),
             G(359850, 360000), L("Number of Sessions - 1"), L("Last Session Empty"),
             L("CD-DA or CD-ROM Disc"), ViewWrite::Label1Enabled(true),
             ViewWrite::Label1Caption(kLabelPrefix + "372X"), ViewWrite::CheckBox1Checked(false),
             L("Disc Identification Code - 255.0.0.1"), L("Disc Bar Code - 0.10.200.7")}},
        // Bar code alone; no OPC table, so the speed in bytes 34 and 35 is ignored.
        DiscInfoCase{"BarCodeOnlyNoOpcTable",
                     Make(66, {{2, 0x00},
                               {4, 1},
                               {7, 0x40},
                               {12, 9},
                               {27, 7},
                               {21, 79},
                               {22, 59},
                               {33, 0},
                               {34, 0x10},
                               {35, 0x8A}}),
                     0,
                     {L("Disc Information:"), L("No Rewritable Disk"), L("Disk Empty"),
                      G(359775, 0), L("Number of Sessions - 1"), L("Last Session Empty"),
                      L("CD-DA or CD-ROM Disc"), L("Disc Bar Code - 0.0.0.7")}},
        // Nothing returned: every byte reads as 0.
        DiscInfoCase{
            "EmptyAnswer",
            {},
            5,
            {L("Disc Information:"), L("No Rewritable Disk"), L("Disk Empty"), G(-150, 5),
             L("Number of Sessions - 0"), L("Last Session Empty"), L("CD-DA or CD-ROM Disc")}}),
    [](const testing::TestParamInfo<DiscInfoCase>& info) { return std::string(info.param.name); });

TEST(MediaDiscInfoDecode, DiscTypesWithoutTextGiveAnEmptyLine) {
  const std::pair<std::uint8_t, const char*> cases[] = {{0x00, "CD-DA or CD-ROM Disc"},
                                                        {0x10, "CD-I Disc"},
                                                        {0x20, "CD-ROM XA Disc"},
                                                        {0xFF, "Undefined Disk Type"},
                                                        {0x01, ""},
                                                        {0x30, ""},
                                                        {0x80, ""},
                                                        {0xFE, ""}};
  for (const auto& [type, line] : cases) {
    const ViewWrites w = DiscLines(Make(66, {{8, type}}), 0);
    ASSERT_EQ(w.size(), 7u);
    EXPECT_EQ(w[6], L(line)) << "disc type " << int(type);
  }
}

TEST(MediaDiscInfoDecode, GaugeMaximumDropsTheFrame) {
  EXPECT_EQ(GaugeMaximum(79, 59), 359775);
  EXPECT_EQ(GaugeMaximum(0, 2), 0);
  EXPECT_EQ(GaugeMaximum(0, 0), -150);
  EXPECT_EQ(GaugeMaximum(255, 255), 1166475);
  // The frame in byte 23 does not count.
  EXPECT_EQ(DiscLines(Make(66, {{21, 79}, {22, 59}, {23, 74}}), 3)[3], G(359775, 3));
}

TEST(MediaDiscInfoDecode, WriteSpeedFactorRoundsHalfDown) {
  const std::pair<std::uint16_t, unsigned> cases[] = {
      {0, 0},     {88, 0},    {89, 1},    {441, 2},   {442, 3},     {1323, 7},
      {2205, 12}, {7056, 40}, {8467, 48}, {4234, 24}, {65535, 372}, {64827, 367}};
  for (const auto& [speed, factor] : cases) EXPECT_EQ(WriteSpeedFactor(speed), factor) << speed;
  EXPECT_EQ(WriteSpeedLabel(48), "Reporting Maximum Possible Write Speed - 48X");
}

// The factor is computed in integers; it must agree with the rounding of s / 176.4 in double
// precision (up only when the fraction is above one half) for every speed.
TEST(MediaDiscInfoDecode, WriteSpeedFactorAgreesWithDoubleRounding) {
  for (unsigned s = 0; s <= 65535; ++s) {
    const double x = s / 176.4;
    const double i = std::trunc(x);
    const unsigned expected = static_cast<unsigned>(x - i > 0.5 ? i + 1 : i);
    ASSERT_EQ(WriteSpeedFactor(static_cast<std::uint16_t>(s)), expected) << "speed " << s;
  }
}

// ATIP ---------------------------------------------------------------------------------------

// A 28-byte ATIP answer: header, then bytes 4, 6, lead-in and lead-out MSF and A1.
Bytes Atip(std::uint8_t b4, std::uint8_t b6, std::uint8_t m, std::uint8_t s, std::uint8_t f,
           std::uint8_t om = 79, std::uint8_t os = 59, std::uint8_t of = 74, std::uint8_t a1 = 0,
           std::uint8_t a2 = 0, std::uint8_t a3 = 0) {
  return Make(28, {{1, 0x1A},
                   {4, b4},
                   {6, b6},
                   {8, m},
                   {9, s},
                   {10, f},
                   {12, om},
                   {13, os},
                   {14, of},
                   {16, a1},
                   {17, a2},
                   {18, a3}});
}

struct AtipCase {
  const char* name;
  Bytes answer;
  ViewWrites expected;
};

void PrintTo(const AtipCase& c, std::ostream* os) {
  *os << c.name;
}

class MediaAtipDecode : public testing::TestWithParam<AtipCase> {};

TEST_P(MediaAtipDecode, WritesEveryLineInOrder) {
  EXPECT_WRITES(AtipLines(GetParam().answer), GetParam().expected);
}

ViewWrite Caption(const char* text) {
  return ViewWrite::GroupBox1Caption(text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaAtipDecode,
    testing::Values(
        AtipCase{"WorkedExample",
                 Atip(0xC0, 0xCC, 97, 34, 24, 79, 59, 74, 0x15, 0x5A, 0xB0),
                 {L(""), L("ATIP Information:"), L("Media Type - High Speed(10X) CD-RW"),
                  L("Start time of Lead-in - 97m 34s 24f  (Media Manufacturer Mark)"),
                  L("Media Manufacturer - Mitsubishi Chemical. Corp."),
                  L("Media Type Code - 4 (Long Strategy I3 write pulse)"),
                  Caption(" Space Used of 79m 59s 74f"), L("Indicative Target Writing Power - 4"),
                  L("Power Multiplication Factor - 5"),
                  L("Target value of the Modulation/Power function - 5"),
                  L("Recommended Erase/Write Power Ratio (Peo/Weo) - 3")}},
        AtipCase{"LeadInMinute94", Atip(0xC0, 0xCC, 94, 34, 24), {L("")}},
        AtipCase{"NothingReturned", {}, {L("")}},
        // CD-R without A1: the report ends with the writing power line.
        AtipCase{"CdrWithoutA1",
                 Atip(0xF0, 0x80, 95, 0, 0, 0, 0, 0),
                 {L(""), L("ATIP Information:"), L("Media Type - CD-R"),
                  L("Start time of Lead-in - 95m 00s 00f  (Media Manufacturer Mark)"),
                  L("Media Manufacturer - Not registered"),
                  L("Media Type Code - 0 (Long Strategy I3 write pulse)"),
                  Caption(" Space Used of 00m 00s 00f"), L("Indicative Target Writing Power - 7")}},
        // A CD-R counts as sub-type 0, whatever bits 5-3 hold: the CLV speed line is written.
        AtipCase{
            "CdrWithA1",
            Atip(0x8F, 0xBC, 97, 15, 17, 74, 33, 0, 0x0F, 0xFF, 0xFF),
            {L(""), L("ATIP Information:"), L("Media Type - CD-R"),
             L("Start time of Lead-in - 97m 15s 17f  (Media Manufacturer Mark)"),
             L("Media Manufacturer - Ritek Co."),
             L("Media Type Code - 7 (Short Strategy I3 write pulse)"),
             Caption(" Space Used of 74m 33s 00f"), L("Indicative Target Writing Power - 0"),
             L("Highest Usable CLV Recording Speed - 30X"), L("Power Multiplication Factor - 7"),
             L("Target value of the Modulation/Power function - 7"),
             L("Recommended Erase/Write Power Ratio (Peo/Weo) - 7")}},
        AtipCase{
            "CdrwSubType0WithA1",
            Atip(0xD0, 0xC4, 97, 5, 3, 74, 39, 0, 0xF0, 0x00, 0x0F),
            {L(""), L("ATIP Information:"), L("Media Type - CD-RW"),
             L("Start time of Lead-in - 97m 05s 03f  (Media Manufacturer Mark)"),
             L("Media Manufacturer - Not registered"),
             L("Media Type Code - 3 (Long Strategy I3 write pulse)"),
             Caption(" Space Used of 74m 39s 00f"), L("Indicative Target Writing Power - 5"),
             L("Highest Usable CLV Recording Speed - 0X"), L("Power Multiplication Factor - 0"),
             L("Target value of the Modulation/Power function - 0"),
             L("Recommended Erase/Write Power Ratio (Peo/Weo) - 0")}},
        AtipCase{"CdrwSubType2",
                 Atip(0xC0, 0xD4, 97, 34, 25, 79, 59, 74, 0x0F, 0x12, 0x20),
                 {L(""), L("ATIP Information:"), L("Media Type - Ultra Speed(24X) CD-RW"),
                  L("Start time of Lead-in - 97m 34s 25f  (Media Manufacturer Mark)"),
                  L("Media Manufacturer - Mitsubishi Chemical. Corp."),
                  L("Media Type Code - 5 (Short Strategy I3 write pulse)"),
                  Caption(" Space Used of 79m 59s 74f"), L("Indicative Target Writing Power - 4"),
                  L("Power Multiplication Factor - 1"),
                  L("Target value of the Modulation/Power function - 1"),
                  L("Recommended Erase/Write Power Ratio (Peo/Weo) - 2")}},
        // Frames and seconds of 100 or more keep all their digits; the frame's tens add to the
        // code: 97m 14s 100f gives 97150.
        AtipCase{"SubType3AndLargeTimes",
                 Atip(0xC0, 0xDC, 97, 14, 100, 100, 255, 7, 0x0F, 0x00, 0x00),
                 {L(""), L("ATIP Information:"), L("Media Type - CD-RW"),
                  L("Start time of Lead-in - 97m 14s 100f  (Media Manufacturer Mark)"),
                  L("Media Manufacturer - TDK Corp."),
                  L("Media Type Code - 0 (Long Strategy I3 write pulse)"),
                  Caption(" Space Used of 100m 255s 07f"), L("Indicative Target Writing Power - 4"),
                  L("Power Multiplication Factor - 0"),
                  L("Target value of the Modulation/Power function - 0"),
                  L("Recommended Erase/Write Power Ratio (Peo/Weo) - 0")}}),
    [](const testing::TestParamInfo<AtipCase>& info) { return std::string(info.param.name); });

TEST(MediaAtipDecode, MediaTypeCodeIsTheFrameUnitsDigit) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {17, "Media Type Code - 7 (Short Strategy I3 write pulse)"},
      {10, "Media Type Code - 0 (Long Strategy I3 write pulse)"},
      {74, "Media Type Code - 4 (Long Strategy I3 write pulse)"},
      {5, "Media Type Code - 5 (Short Strategy I3 write pulse)"},
      {9, "Media Type Code - 9 (Short Strategy I3 write pulse)"},
      {255, "Media Type Code - 5 (Short Strategy I3 write pulse)"}};
  for (const auto& [frame, line] : cases) {
    const ViewWrites w = AtipLines(Atip(0xC0, 0x80, 97, 24, frame));
    ASSERT_GE(w.size(), 6u);
    EXPECT_EQ(w[5], L(line)) << "frame " << int(frame);
  }
}

TEST(MediaAtipDecode, ManufacturerCodeFromLeadInStart) {
  EXPECT_EQ(ManufacturerCode(97, 15, 17), 97151u);
  EXPECT_EQ(ManufacturerCode(97, 5, 3), 97050u);
  EXPECT_EQ(ManufacturerCode(97, 14, 100), 97150u);
  EXPECT_EQ(ManufacturerCode(97, 15, 0), 97150u);
  EXPECT_EQ(ManufacturerCode(255, 255, 255), 257575u);
}

}  // namespace
