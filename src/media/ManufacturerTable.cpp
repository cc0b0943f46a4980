#include "media/ManufacturerTable.h"

#include <algorithm>
#include <array>

namespace {

// The names are kept exactly as registered, marks ("~", "!~ ~!"), case and spelling included.
constexpr std::array<ManufacturerEntry, 104> kManufacturers{{
    {97150, "TDK Corp."},
    {97151, "Ritek Co."},
    {97152, "Mitsubishi Chemical. Corp."},
    {97153, "Nan Ya Plastics Corporation"},
    {97163, "Grand Advance Technology Ltd."},
    {97170, "Moser Baer India Limited"},
    {97181, "Wealth Fair Investment Limited"},
    {97186, "Taroko International Co. Ltd."},
    {97213, "Bestdisc Technology Corporation"},
    {97214, "Optical Disk Manufacturing Equipment"},
    {97215, "Sound Sound Multi-Media Dev. Ltd"},
    {97220, "Woongjin Media Corp."},
    {97221, "~Seantram Tech. Inc.~"},
    {97223, "~Eximpo~"},
    {97224, "~CIS Tech. Inc.~"},
    {97225, "Hong Kong Digital Technology Co. Ltd."},
    {97226, "!~Acer Media Tech.~!"},
    {97227, "Acer Media Tech."},
    {97230, "~Matsushita Electric Industrial Co. Ltd.~"},
    {97231, "Doremi Media Co. Ltd."},
    {97232, "~Nacar Media Srl.~"},
    {97233, "~Audio Distributors Co. Ltd.~"},
    {97234, "Victor Company of Japan Limited"},
    {97235, "~Optrom Inc.~"},
    {97236, "Customer Pressing Oosterhout"},
    {97240, "Tayio Yuden Co. Ltd."},
    {97241, "Sony Corp."},
    {97242, "~Computer Support Italy s.r.l.~"},
    {97243, "~Unitech Japan Inc.~"},
    {97244, "~Kdg Mediatech AG~"},
    {97245, "~Guann Yinn Co. Ltd.~"},
    {97246, "~Harmonic Hall Optical Disk Ltd.~"},
    {97252, "Hitachi Maxell Ltd."},
    {97253, "~Infodisk Tech. Co. Ltd.~"},
    {97254, "Vivastar AG."},
    {97255, "~AMS Tech. Inc.~"},
    {97256, "Xcitek Inc."},
    {97260, "Fornet International Pte Ltd."},
    {97261, "PosTech Corp."},
    {97262, "SKC Co. Ltd."},
    {97263, "~Optical Disk Corp.~"},
    {97264, "Fuji Photo Film Co. Ltd."},
    {97265, "Lead Data Inc."},
    {97266, "CMC Magnetics Corp."},
    {97270, "~Digital Storage Technology Co. Ltd.~"},
    {97271, "Plasmon Data Systems Ltd."},
    {97272, "Princo Co."},
    {97273, "Pioneer Video Corp."},
    {97274, "Kodak Japan Ltd."},
    {97275, "Mitsui Chemicals Inc."},
    {97276, "Ricoh Co. Ltd."},
    {97280, "~OptiMe.S.SpA~"},
    {97281, "Gigastorage Corp."},
    {97282, "Multimedia Masters & Machinary SA"},
    {97283, "Auvistar Industry Co. Ltd"},
    {97284, "King Pro MediaTek Inc."},
    {97285, "~Delphi Tech. Inc.~"},
    {97286, "~Friendly CD-Tek Co.~"},
    {97290, "Taeil Media Co. Ltd."},
    {97291, "~Vanguard Disk Inc.~"},
    {97292, "Unidisc Technology Co. Ltd."},
    {97293, "~Hile Optical Disk Tech. Corp.~"},
    {97294, "Viva Magnetics Limited"},
    {97295, "General Magnetics Ltd."},
    {97301, "~CDA Datentrager Albrechts GmbH.~"},
    {97310, "Ritek Co."},
    {97313, "~Grand Advance Tech. Ltd.~"},
    {97320, "TDK Corp."},
    {97321, "Prodisk Tech. Inc."},
    {97342, "Mitsubishi Chemical. Corp."},
    {97450, "Fornet International Pte Ltd."},
    {97451, "~Unitech Japan Inc.~"},
    {97452, "!~Acer Media Tech.~!"},
    {97454, "~CIS Tech. Inc.~"},
    {97455, "~Guann Yinn Co. Ltd.~"},
    {97456, "Xcitek Inc."},
    {97460, "Tayio Yuden Co. Ltd."},
    {97462, "Multimedia Masters & Machinary SA"},
    {97463, "~Computer Support Italy s.r.l."},
    {97465, "Auvistar Industry Co. Ltd"},
    {97466, "CMC Magnetics Corp."},
    {97471, "Hitachi Maxell Ltd."},
    {97472, "Princo Co."},
    {97474, "PosTech Corp."},
    {97475, "Ritek Co."},
    {97476, "~Prodisk Tech. Inc.~"},
    {97480, "Ricoh Co. Ltd."},
    {97481, "Kodak Japan Ltd."},
    {97482, "Plasmon Data Systems Ltd."},
    {97483, "Pioneer Video Corp."},
    {97484, "~Digital Storage Technology Co. Ltd.~"},
    {97485, "Mitsui Chemicals Inc."},
    {97486, "Lead Data Inc."},
    {97490, "TDK Corp."},
    {97491, "Gigastorage Corp."},
    {97492, "~King Pro Mediatek Inc.~"},
    {97493, "~OptiMe.S.SpA~"},
    {97496, "~Matsushita Electric Industrial Co. Ltd.~"},
    {97501, "~Vanguard Disk Inc.~"},
    {97502, "Mitsubishi Chemical. Corp."},
    {97503, "~CDA Datentrager Albrechts GmbH.~"},
    {97511, "~Grand Advance Tech. Ltd.~"},
    {97512, "~Infodisk Tech. Co. Ltd.~"},
    {97515, "~Hile Optical Disk Tech. Corp.~"},
}};

constexpr bool SortedAndUnique() {
  for (std::size_t i = 1; i < kManufacturers.size(); ++i)
    if (!(kManufacturers[i - 1].code < kManufacturers[i].code)) return false;
  return true;
}
static_assert(SortedAndUnique(), "the manufacturer table must be sorted by code, each code once");

}  // namespace

std::span<const ManufacturerEntry> ManufacturerTable() {
  return kManufacturers;
}

std::string_view ManufacturerName(std::uint32_t code) {
  const auto it = std::lower_bound(
      kManufacturers.begin(), kManufacturers.end(), code,
      [](const ManufacturerEntry& entry, std::uint32_t key) { return entry.code < key; });
  if (it != kManufacturers.end() && it->code == code) return it->name;
  return "Not registered";
}
