// Number and text helpers of the toolkit's run-time part.
#include <gtest/gtest.h>

#include "vcl/SysUtils.h"

namespace {

TEST(SysUtilsFormat, IntegersWithAndWithoutMinimumDigits) {
  EXPECT_EQ(vcl::Format("%.2dm %.2ds %.2df", {97, 5, 3}), "97m 05s 03f");
  EXPECT_EQ(vcl::Format("%.2d", {100}), "100");
  EXPECT_EQ(vcl::Format("%.2d", {-5}), "-05");
  EXPECT_EQ(vcl::Format("ASPI Error at Hostadapter %d", {12}), "ASPI Error at Hostadapter 12");
  EXPECT_EQ(vcl::Format("100%%", {}), "100%");
  EXPECT_THROW(vcl::Format("%d %d", {1}), std::invalid_argument);
  EXPECT_THROW(vcl::Format("%s", {1}), std::invalid_argument);
}

TEST(SysUtilsStrToInt, ConvertsOrRaisesTheConversionError) {
  EXPECT_EQ(vcl::StrToInt("7"), 7);
  EXPECT_EQ(vcl::StrToInt("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(vcl::StrToInt("$1F"), 31);
  for (const char* bad : {":", "", " ", "2147483648", "1a", "--1"}) {
    try {
      vcl::StrToInt(bad);
      ADD_FAILURE() << bad;
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
    }
  }
}

TEST(SysUtilsLatin1, HighCharactersBecomeTwoUtf8Bytes) {
  EXPECT_EQ(vcl::Latin1ToUtf8("M\xFCller \xA9"), "M\xC3\xBCller \xC2\xA9");
}

}  // namespace
