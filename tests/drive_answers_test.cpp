// The capabilities report's decoders: tables of answers, whole, cut and lying.
#include <gtest/gtest.h>

#include <vector>

#include "base/Text.h"
#include "drive/answers/CapabilitiesPage.h"
#include "drive/answers/Features.h"
#include "drive/answers/Inquiry.h"
#include "drive/answers/Performance.h"
#include "drive/answers/RpcState.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size() + 1;) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// ---- GET CONFIGURATION ----------------------------------------------------------------------

struct ListCase {
  const char* name;
  const char* answer;
  std::size_t arrived;
  std::vector<std::uint16_t> codes;
  std::vector<std::size_t> dataSizes;
  std::vector<bool> cut;
  bool whole;
  std::vector<std::string> problems;
};

class FeatureListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(FeatureListTest, KeepsWhatArrivedAndSaysWhatDidNot) {
  const ListCase& c = GetParam();
  const Bytes answer = Hex(c.answer);
  const FeatureList list = DecodeFeatureList(answer, c.arrived);
  std::vector<std::uint16_t> codes;
  std::vector<std::size_t> sizes;
  std::vector<bool> cut;
  for (const Feature& f : list.features) {
    codes.push_back(f.code);
    sizes.push_back(f.data.size());
    cut.push_back(f.cut);
  }
  EXPECT_EQ(codes, c.codes);
  EXPECT_EQ(sizes, c.dataSizes);
  EXPECT_EQ(cut, c.cut);
  EXPECT_EQ(list.Whole(), c.whole);
  EXPECT_EQ(list.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureListTest,
    ::testing::Values(
        ListCase{"Whole",
                 "00 00 00 14 00 00 00 1A  00 00 03 04 00 1A 01 00  00 1E 08 04 03 00 00 00",
                 kWholeArea,
                 {0x0000, 0x001E},
                 {4, 4},
                 {false, false},
                 true,
                 {}},
        // Bytes past the length header's end are not part of the list.
        ListCase{"BytesPastTheLengthAreIgnored",
                 "00 00 00 0C 00 00 00 00  00 00 03 04 00 1A 01 00  00 1E 08 04 03 00 00 00",
                 kWholeArea,
                 {0x0000},
                 {4},
                 {false},
                 true,
                 {}},
        ListCase{"LengthHeaderAnnouncesMoreThanArrived",
                 "00 00 00 40 00 00 00 00  00 00 03 04 00 1A 01 00  00 1E 08 04 03 00 00 00",
                 kWholeArea,
                 {0x0000, 0x001E},
                 {4, 4},
                 {false, false},
                 false,
                 {"The length header announces 68 bytes; 24 arrived."}},
        ListCase{"DescriptorOverrunsTheList",
                 "00 00 00 10 00 00 00 00  00 00 03 04 00 1A 01 00  00 1E 08 08 03 00 00 00",
                 kWholeArea,
                 {0x0000, 0x001E},
                 {4, 0},
                 {false, true},
                 false,
                 {"Feature 001Eh announces 8 bytes after its header; 0 are within the list."}},
        ListCase{"DescriptorCutByTheTransfer",
                 "00 00 00 14 00 00 00 00  00 00 03 04 00 1A 01 00  00 1E 08 04 03 00 00 00",
                 22,
                 {0x0000, 0x001E},
                 {4, 2},
                 {false, true},
                 false,
                 {"The length header announces 24 bytes; 22 arrived.",
                  "Feature 001Eh announces 4 bytes after its header; 2 are within the list."}},
        ListCase{"TooFewBytesForAFeatureHeaderAtTheEnd",
                 "00 00 00 06 00 00 00 00  00 01",
                 kWholeArea,
                 {},
                 {},
                 {},
                 false,
                 {"The list ends with 2 bytes too few for a feature header."}},
        ListCase{"HeaderCut",
                 "00 00 00 14 00 00 00",
                 kWholeArea,
                 {},
                 {},
                 {},
                 false,
                 {"The feature header did not arrive whole (7 of 8 bytes)."}},
        ListCase{"NoFeatures", "00 00 00 04 00 00 00 08", kWholeArea, {}, {}, {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureList, HeaderFieldsAndProfiles) {
  const Bytes answer = Hex("00 00 00 10 00 00 00 1A  00 00 03 08 00 1A 01 00  00 08 00 00");
  const FeatureList list = DecodeFeatureList(answer);
  EXPECT_EQ(list.dataLength, 0x10u);
  EXPECT_EQ(list.currentProfile, 0x001A);
  ASSERT_EQ(list.features.size(), 1u);
  EXPECT_EQ(list.features[0].version, 0);
  EXPECT_TRUE(list.features[0].persistent);
  EXPECT_TRUE(list.features[0].current);
  EXPECT_EQ(DecodeProfileList(list.features[0]),
            (std::vector<ProfileEntry>{{0x001A, true}, {0x0008, false}}));
}

struct FieldsCase {
  const char* name;
  std::uint16_t code;
  std::uint8_t version;
  const char* data;
  std::uint8_t additionalLength;  // as sent; data may be shorter (cut)
  std::vector<FeatureField> fields;
};

class FeatureFieldsTest : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(FeatureFieldsTest, DecodesTheFieldsThatArrived) {
  const FieldsCase& c = GetParam();
  Feature f;
  f.code = c.code;
  f.version = c.version;
  f.data = Hex(c.data);
  f.additionalLength = c.additionalLength;
  EXPECT_EQ(DecodeFeatureFields(f), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureFieldsTest,
    ::testing::Values(
        FieldsCase{
            "CoreAtapi",
            0x0001,
            2,
            "00 00 00 02 03 00 00 00",
            8,
            {{"physical_interface", "ATAPI"}, {"device_busy_event", "yes"}, {"inquiry2", "yes"}}},
        FieldsCase{
            "CoreUnknownInterface", 0x0001, 0, "00 00 00 42", 4, {{"physical_interface", "0042h"}}},
        FieldsCase{
            "RemovableTrayEjectLock",
            0x0003,
            0,
            "29 00 00 00",
            4,
            {{"loader", "tray"}, {"eject", "yes"}, {"prevent_jumper", "no"}, {"lock", "yes"}}},
        FieldsCase{"CdReadDapC2CdText",
                   0x001E,
                   1,
                   "83 00 00 00",
                   4,
                   {{"dap", "yes"}, {"c2_pointers", "yes"}, {"cd_text", "yes"}}},
        FieldsCase{"DvdReadDualLayer",
                   0x001F,
                   1,
                   "01 00 01 00",
                   4,
                   {{"multi110", "yes"}, {"dual_layer_dvd_r", "yes"}, {"dual_layer_dvd_rw", "no"}}},
        FieldsCase{"IncrementalLinkSizes",
                   0x0021,
                   1,
                   "00 01 01 02 07 10 00 00",
                   8,
                   {{"data_block_types", "0001h"},
                    {"trio", "no"},
                    {"arsv", "no"},
                    {"buf", "yes"},
                    {"link_sizes", "7 16"}}},
        FieldsCase{"TaoAll",
                   0x002D,
                   2,
                   "5F 00 00 03",
                   4,
                   {{"buf", "yes"},
                    {"rw_raw", "yes"},
                    {"rw_pack", "yes"},
                    {"test_write", "yes"},
                    {"cd_rw", "yes"},
                    {"rw_subcode", "yes"},
                    {"data_types", "0003h"}}},
        FieldsCase{"MasteringSaoRaw",
                   0x002E,
                   0,
                   "7C 00 FF FF",
                   4,
                   {{"buf", "yes"},
                    {"sao", "yes"},
                    {"raw_multisession", "yes"},
                    {"raw", "yes"},
                    {"test_write", "yes"},
                    {"cd_rw", "no"},
                    {"rw_subcode", "no"},
                    {"max_cue_sheet_length", "65535"}}},
        FieldsCase{"DvdMinusWrite",
                   0x002F,
                   2,
                   "4C 00 00 00",
                   4,
                   {{"buf", "yes"}, {"rdl", "yes"}, {"test_write", "yes"}, {"dvd_rw_sl", "no"}}},
        FieldsCase{"LayerJump", 0x0033, 0, "00 00 00 01 10 00 00 00", 8, {{"link_sizes", "16"}}},
        FieldsCase{"CdRwSubtypes", 0x0037, 0, "00 0F 00 00", 4, {{"cd_rw_subtypes", "000Fh"}}},
        FieldsCase{
            "HdDvdRead", 0x0050, 0, "01 00 00 00", 4, {{"hd_dvd_r", "yes"}, {"hd_dvd_ram", "no"}}},
        FieldsCase{
            "Timeout", 0x0105, 1, "01 00 00 10", 4, {{"group3", "yes"}, {"unit_length", "16"}}},
        FieldsCase{"Css", 0x0106, 0, "00 00 00 01", 4, {{"css_version", "1"}}},
        FieldsCase{"RealTimeStreaming",
                   0x0107,
                   4,
                   "1F 00 00 00",
                   4,
                   {{"read_buffer_capacity_block", "yes"},
                    {"set_cd_speed", "yes"},
                    {"mode_page_2a_write_speeds", "yes"},
                    {"write_speed_performance", "yes"},
                    {"stream_writing", "yes"}}},
        FieldsCase{"SerialKeepsItsBlanks", 0x0108, 0, "34 32 42 42 20", 5, {{"serial", "42BB "}}},
        FieldsCase{"Dcbs",
                   0x010A,
                   0,
                   "46 44 43 00 53 44 43 00",
                   8,
                   {{"dcb_identifiers", "46444300h 53444300h"}}},
        FieldsCase{"FirmwareDate",
                   0x010C,
                   0,
                   "32 30 30 36 30 32 31 34 31 30 32 30 30 30 00 00",
                   16,
                   {{"firmware_date", "2006-02-14 10:20:00"}}},
        // Cut descriptors: only the fields whose bytes arrived.
        FieldsCase{"FirmwareDateCut", 0x010C, 0, "32 30 30 36", 16, {}},
        FieldsCase{"DvdReadCutAfterItsFirstByte", 0x001F, 1, "01", 4, {{"multi110", "yes"}}},
        // Bytes past the additional length do not count.
        FieldsCase{"CdReadWithoutParameters", 0x001E, 1, "", 0, {}},
        FieldsCase{"NotDecodedHere", 0x0104, 0, "01 02 03 04", 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeatureNames, NamedAndUnnamed) {
  EXPECT_EQ(FeatureName(0x002D), "CD Track at Once");
  EXPECT_EQ(FeatureName(0x0142), "OSSC");
  EXPECT_EQ(FeatureName(0x0036), "");
  EXPECT_EQ(FeatureName(0xFFFF), "");
  EXPECT_EQ(LoaderName(3), "reserved (3)");
}

// ---- MODE SENSE page 2Ah ---------------------------------------------------------------------

// An MMC-3 page of the HP GH80N (wodim -prcap), two write speed descriptors.
const char* kMmc3Answer =
    "00 2E 00 00 00 00 00 00  2A 26 3F 37 F1 73 2B 23  40 EC 01 00 08 00 40 EC"
    "00 00 2B 48 2B 48 00 01  00 00 00 00 2B 48 00 02  00 00 2B 48 00 01 20 76";

TEST(CapabilitiesPage, AnMmc3PageWhole) {
  const Bytes answer = Hex(kMmc3Answer);
  const CapabilitiesPage page = DecodeCapabilitiesPage(answer);
  EXPECT_EQ(page.pageLength, 0x26);
  EXPECT_EQ(page.Bit("read_dvd_ram"), true);
  EXPECT_EQ(page.Bit("write_dvd_ram"), true);
  EXPECT_EQ(page.Bit("rw_subcode"), false);
  EXPECT_EQ(page.Bit("lock_state"), true);
  EXPECT_EQ(page.loader, 1);
  EXPECT_EQ(page.maxReadSpeed, 16620);
  EXPECT_EQ(page.bufferSize, 2048);
  EXPECT_EQ(page.maxWriteSpeed, 11080);
  EXPECT_EQ(page.copyManagementRevision, 1);
  EXPECT_EQ(page.rotationControl, 0);
  EXPECT_EQ(page.currentWriteSpeed, 11080);
  EXPECT_EQ(page.writeSpeeds, (std::vector<PageWriteSpeed>{{0, 11080}, {1, 8310}}));
  EXPECT_TRUE(page.problems.empty());
}

struct PageCase {
  const char* name;
  std::string answer;
  std::size_t arrived;
  bool sixByteHeader;
  std::optional<std::uint16_t> maxWrite;
  std::optional<bool> readCdR;
  std::size_t speeds;
  std::vector<std::string> problems;
};

class CapabilitiesPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(CapabilitiesPageTest, ShortAndCutPagesGiveWhatArrived) {
  const PageCase& c = GetParam();
  const Bytes answer = Hex(c.answer);
  const CapabilitiesPage page = DecodeCapabilitiesPage(answer, c.arrived, c.sixByteHeader);
  EXPECT_EQ(page.maxWriteSpeed, c.maxWrite);
  EXPECT_EQ(page.Bit("read_cd_r"), c.readCdR);
  EXPECT_EQ(page.writeSpeeds.size(), c.speeds);
  EXPECT_EQ(page.problems, c.problems);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapabilitiesPageTest,
    ::testing::Values(
        // A pre-MMC page of 16 bytes through MODE SENSE(6): no media bits, no write fields.
        PageCase{"PreMmcSixteenBytes",
                 "13 05 00 00 2A 0E 00 00 70 6F 2D 03 03 09 01 00 00 80 03 09",
                 kWholeArea,
                 true,
                 std::nullopt,
                 std::nullopt,
                 0,
                 {"Page 2Ah has the pre-MMC length 14: its bytes 2-3 are reserved, so it says "
                  "nothing of the media read and written.",
                  "Page 2Ah ends after 16 bytes: no maximum write speed (bytes 18-19), copy "
                  "management revision (bytes 22-23), current write speed (bytes 28-29), write "
                  "speed descriptors (bytes 30 on)."}},
        // An MMC-2 page (length 18h): no current write speed of bytes 28-29, no descriptors.
        PageCase{"Mmc2Page",
                 "00 20 00 00 00 00 00 00  2A 18 3F 37 F1 73 2B 23  40 EC 01 00 08 00 40 EC"
                 "00 00 2B 48 2B 48 00 01  00 00",
                 kWholeArea,
                 false,
                 11080,
                 true,
                 0,
                 {"Page 2Ah ends after 26 bytes: no current write speed (bytes 28-29), write "
                  "speed descriptors (bytes 30 on)."}},
        // The whole MMC-3 page, the transfer cut inside the second descriptor.
        PageCase{"DescriptorsCutByTheTransfer",
                 kMmc3Answer,
                 46,
                 false,
                 11080,
                 true,
                 1,
                 {"Page 2Ah announces 40 bytes; 38 are in the answer.",
                  "Page 2Ah announces 2 write speed descriptors; 1 are in it."}},
        // The mode data length covers less than the page says.
        PageCase{"ModeDataLengthShorterThanThePage",
                 std::string("00 14") + std::string(kMmc3Answer).substr(5),
                 kWholeArea,
                 false,
                 std::nullopt,
                 true,
                 0,
                 {"Page 2Ah announces 40 bytes; 14 are in the answer.",
                  "Page 2Ah ends after 14 bytes: no current read speed (bytes 14-15), maximum "
                  "write speed (bytes 18-19), copy management revision (bytes 22-23), current "
                  "write speed (bytes 28-29), write speed descriptors (bytes 30 on)."}},
        PageCase{"AnotherPage",
                 "00 0E 00 00 00 00 00 00  05 06 00 00 00 00 00 00",
                 kWholeArea,
                 false,
                 std::nullopt,
                 std::nullopt,
                 0,
                 {"The answer holds no page 2Ah."}},
        PageCase{"HeaderCut",
                 "00 2E 00 00",
                 kWholeArea,
                 false,
                 std::nullopt,
                 std::nullopt,
                 0,
                 {"The mode parameter header did not arrive whole (4 of 8 bytes)."}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- INQUIRY and VPD page 80h -----------------------------------------------------------------

TEST(Inquiry, FieldsTheAdditionalLengthCovers) {
  Bytes answer(36, ' ');
  answer[0] = 0x05;
  answer[2] = 0x05;
  answer[4] = 31;
  for (std::size_t i = 0; i < 4; ++i) answer[32 + i] = static_cast<std::uint8_t>("RF03"[i]);
  InquiryIdentity id = DecodeInquiryIdentity(answer);
  EXPECT_EQ(id.peripheralType, 5);
  EXPECT_EQ(id.revision, "RF03");
  EXPECT_EQ(id.vendor, "        ");
  answer[4] = 27;  // covers up to byte 31: no revision
  id = DecodeInquiryIdentity(answer);
  EXPECT_TRUE(id.product.has_value());
  EXPECT_FALSE(id.revision.has_value());
  id = DecodeInquiryIdentity(answer, 20);  // the transfer ended inside the product
  EXPECT_TRUE(id.vendor.has_value());
  EXPECT_FALSE(id.product.has_value());
}

TEST(UnitSerialNumber, Cases) {
  EXPECT_EQ(DecodeUnitSerialNumber(Hex("05 80 00 04 41 42 43 20")), "ABC ");
  EXPECT_EQ(DecodeUnitSerialNumber(Hex("05 80 00 10 41 42")), "AB");  // cut: what arrived
  EXPECT_EQ(DecodeUnitSerialNumber(Hex("05 83 00 04 41 42 43 20")), std::nullopt);
  EXPECT_EQ(DecodeUnitSerialNumber(Hex("05 80 00")), std::nullopt);
  EXPECT_EQ(DecodeUnitSerialNumber(Hex("05 80 00 00")), "");
}

// ---- GET PERFORMANCE type 00h ----------------------------------------------------------------

TEST(Performance, Cases) {
  const Bytes whole =
      Hex("00 00 00 14 02 00 00 00  00 00 00 00 00 00 11 E8  00 23 18 3F 00 00 2B 54");
  auto p = DecodePerformance(whole);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->write, true);
  EXPECT_EQ(p->descriptors, (std::vector<PerformanceDescriptor>{{0, 4584, 2299967, 11092}}));
  EXPECT_FALSE(p->cut);
  p = DecodePerformance(whole, 20);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->descriptors.empty());
  EXPECT_TRUE(p->cut);
  EXPECT_FALSE(DecodePerformance(whole, 7));
  p = DecodePerformance(Hex("00 00 00 04 00 00 00 00"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->descriptors.empty());
  EXPECT_FALSE(p->cut);
}

// ---- REPORT KEY format 08h -------------------------------------------------------------------

TEST(RpcState, Cases) {
  RpcState r = DecodeRpcState(Hex("00 06 00 00 64 FD 01 00"));
  EXPECT_EQ(r.typeCode, 1);
  EXPECT_EQ(r.vendorResets, 4);
  EXPECT_EQ(r.userChanges, 4);
  EXPECT_EQ(r.regionMask, 0xFD);
  EXPECT_EQ(r.scheme, 1);
  // The length covers byte 5 only: no scheme, never 0.
  r = DecodeRpcState(Hex("00 04 00 00 64 FD 01 00"));
  EXPECT_EQ(r.regionMask, 0xFD);
  EXPECT_EQ(r.scheme, std::nullopt);
  r = DecodeRpcState(Hex("00 06 00 00"));
  EXPECT_EQ(r.typeCode, std::nullopt);
  EXPECT_EQ(PlayableRegions(0xFD), "2");
  EXPECT_EQ(PlayableRegions(0xEC), "1 2 5");
  EXPECT_EQ(PlayableRegions(0x00), "all");
  EXPECT_EQ(PlayableRegions(0xFF), "none");
}

}  // namespace
