// The helpers every layer uses: number formatting, hex text, ISO-8859-1, decimal numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/SysUtils.h"
#include "base/Text.h"

namespace {

TEST(SysUtilsFormat, IntegersWithAndWithoutMinimumDigits) {
  EXPECT_EQ(base::Format("%.2dm %.2ds %.2df", {97, 5, 3}), "97m 05s 03f");
  EXPECT_EQ(base::Format("%.2d", {100}), "100");
  EXPECT_EQ(base::Format("%.2d", {-5}), "-05");
  EXPECT_EQ(base::Format("ASPI Error at Hostadapter %d", {12}), "ASPI Error at Hostadapter 12");
  EXPECT_EQ(base::Format("100%%", {}), "100%");
  EXPECT_THROW(base::Format("%d %d", {1}), std::invalid_argument);
  EXPECT_THROW(base::Format("%s", {1}), std::invalid_argument);
}

TEST(TextHex, FormatsAndParsesByteWords) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0A, 0xFF, 0x43};
  EXPECT_EQ(base::HexText(bytes), "00 0A FF 43");
  EXPECT_EQ(base::HexText(bytes, 2), "00 0A  FF 43");
  EXPECT_EQ(base::HexText({}), "");
  EXPECT_EQ(base::HexByte(0xBB), "BB");
  EXPECT_EQ(base::ParseHexBytes(" 00 0a\tFF43\n"), bytes);
  EXPECT_EQ(base::ParseHexBytes(""), std::vector<std::uint8_t>{});
  for (const char* bad : {"0", "0G", "00 123", "+1"}) {
    std::string word;
    EXPECT_FALSE(base::ParseHexBytes(bad, &word)) << bad;
    EXPECT_FALSE(word.empty()) << bad;
  }
}

TEST(TextLatin1, ConvertsBothWaysAndRefusesWhatLatin1CannotHold) {
  EXPECT_EQ(base::Latin1ToUtf8("M\xFCller \xA9"), "M\xC3\xBCller \xC2\xA9");
  EXPECT_EQ(base::Utf8ToLatin1("M\xC3\xBCller \xC2\xA9"), "M\xFCller \xA9");
  EXPECT_FALSE(base::Utf8ToLatin1("\xE2\x82\xAC"));  // the euro sign
  EXPECT_FALSE(base::Utf8ToLatin1("\xC3"));          // cut short
}

TEST(TextDecimal, DigitsOnlyAndNotAboveTheLimit) {
  EXPECT_EQ(base::ParseDecimal("0", 9), 0u);
  EXPECT_EQ(base::ParseDecimal("4294967295", 4294967295u), 4294967295u);
  EXPECT_EQ(base::ParseDecimal("18446744073709551615", UINT64_MAX), UINT64_MAX);
  for (const char* bad : {"", "-1", "+1", " 1", "1 ", "1a", "4294967296"})
    EXPECT_FALSE(base::ParseDecimal(bad, 4294967295u)) << bad;
}

}  // namespace
