// The manufacturer table: exact lookup, its ends and gaps, look-alike names, and the names that
// stand under several codes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/ManufacturerTable.h"

namespace {

TEST(MediaManufacturer, ExactLookup) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      // the two ends of the key range and just outside
      {97150, "TDK Corp."},
      {97515, "~Hile Optical Disk Tech. Corp.~"},
      {97149, "Not registered"},
      {97516, "Not registered"},
      {0, "Not registered"},
      {4294967295u, "Not registered"},
      // gaps inside the range
      {97154, "Not registered"},
      {97222, "Not registered"},
      {97453, "Not registered"},
      {97500, "Not registered"},
      // keys are exact: no match by nearness
      {97310, "Ritek Co."},
      {97309, "Not registered"},
      {97311, "Not registered"},
      // texts that differ only by marks, case or abbreviation stay apart
      {97226, "!~Acer Media Tech.~!"},
      {97227, "Acer Media Tech."},
      {97463, "~Computer Support Italy s.r.l."},
      {97242, "~Computer Support Italy s.r.l.~"},
      {97163, "Grand Advance Technology Ltd."},
      {97313, "~Grand Advance Tech. Ltd.~"},
      {97321, "Prodisk Tech. Inc."},
      {97476, "~Prodisk Tech. Inc.~"},
      {97284, "King Pro MediaTek Inc."},
      {97492, "~King Pro Mediatek Inc.~"},
      // names kept as registered
      {97240, "Tayio Yuden Co. Ltd."},
      {97282, "Multimedia Masters & Machinary SA"},
      {97283, "Auvistar Industry Co. Ltd"},
      {97215, "Sound Sound Multi-Media Dev. Ltd"},
      {97301, "~CDA Datentrager Albrechts GmbH.~"},
      {97280, "~OptiMe.S.SpA~"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(ManufacturerName(code), name) << code;
}

TEST(MediaManufacturer, EveryEntryIsFoundUnderItsCode) {
  const auto table = ManufacturerTable();
  ASSERT_EQ(table.size(), 104u);
  for (const ManufacturerEntry& e : table) {
    EXPECT_GE(e.code, 97150u);
    EXPECT_LE(e.code, 97515u);
    EXPECT_EQ(ManufacturerName(e.code), e.name) << e.code;
    EXPECT_FALSE(e.name.empty());
    for (const char c : e.name) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << e.code;
  }
}

// 104 codes with 70 different texts; the texts under two or three codes are exactly these.
TEST(MediaManufacturer, NamesUnderSeveralCodes) {
  std::map<std::string_view, std::set<std::uint32_t>> codesOf;
  for (const ManufacturerEntry& e : ManufacturerTable()) codesOf[e.name].insert(e.code);
  EXPECT_EQ(codesOf.size(), 70u);

  const std::map<std::string_view, std::set<std::uint32_t>> expected = {
      {"TDK Corp.", {97150, 97320, 97490}},
      {"Ritek Co.", {97151, 97310, 97475}},
      {"Mitsubishi Chemical. Corp.", {97152, 97342, 97502}},
      {"~CIS Tech. Inc.~", {97224, 97454}},
      {"!~Acer Media Tech.~!", {97226, 97452}},
      {"~Matsushita Electric Industrial Co. Ltd.~", {97230, 97496}},
      {"Tayio Yuden Co. Ltd.", {97240, 97460}},
      {"~Unitech Japan Inc.~", {97243, 97451}},
      {"~Guann Yinn Co. Ltd.~", {97245, 97455}},
      {"Hitachi Maxell Ltd.", {97252, 97471}},
      {"~Infodisk Tech. Co. Ltd.~", {97253, 97512}},
      {"Xcitek Inc.", {97256, 97456}},
      {"Fornet International Pte Ltd.", {97260, 97450}},
      {"PosTech Corp.", {97261, 97474}},
      {"Lead Data Inc.", {97265, 97486}},
      {"CMC Magnetics Corp.", {97266, 97466}},
      {"~Digital Storage Technology Co. Ltd.~", {97270, 97484}},
      {"Plasmon Data Systems Ltd.", {97271, 97482}},
      {"Princo Co.", {97272, 97472}},
      {"Pioneer Video Corp.", {97273, 97483}},
      {"Kodak Japan Ltd.", {97274, 97481}},
      {"Mitsui Chemicals Inc.", {97275, 97485}},
      {"Ricoh Co. Ltd.", {97276, 97480}},
      {"~OptiMe.S.SpA~", {97280, 97493}},
      {"Gigastorage Corp.", {97281, 97491}},
      {"Multimedia Masters & Machinary SA", {97282, 97462}},
      {"Auvistar Industry Co. Ltd", {97283, 97465}},
      {"~Vanguard Disk Inc.~", {97291, 97501}},
      {"~Hile Optical Disk Tech. Corp.~", {97293, 97515}},
      {"~CDA Datentrager Albrechts GmbH.~", {97301, 97503}},
      {"~Grand Advance Tech. Ltd.~", {97313, 97511}},
  };
  std::map<std::string_view, std::set<std::uint32_t>> shared;
  for (const auto& [name, codes] : codesOf)
    if (codes.size() > 1) shared.emplace(name, codes);
  EXPECT_EQ(shared, expected);
}

}  // namespace
