#include "media/MediaTable.h"

#include <algorithm>
#include <array>

namespace {

using F = MediaFamily;
using S = MediaIdSource;
using X = MediaExtraRead;

// clang-format off
constexpr std::array<MediumKind, 26> kMedia{{
    {0x0008, "CD-ROM",      F::CD,    S::None,               X::None},
    {0x0009, "CD-R",        F::CD,    S::None,               X::None},
    {0x000A, "CD-RW",       F::CD,    S::None,               X::None},
    {0x0010, "DVD-ROM",     F::DVD,   S::ProfileOnly,        X::Layers},
    {0x0011, "DVD-R",       F::DVD,   S::DvdPreRecorded,     X::None},
    {0x0012, "DVD-RAM",     F::DVD,   S::ProfileOnly,        X::FormattedCapacity},
    {0x0013, "DVD-RW",      F::DVD,   S::DvdPreRecorded,     X::None},  // restricted overwrite
    {0x0014, "DVD-RW",      F::DVD,   S::DvdPreRecorded,     X::None},  // sequential recording
    {0x0015, "DVD-R DL",    F::DVD,   S::DvdPreRecorded,     X::Layers},  // sequential recording
    {0x0016, "DVD-R DL",    F::DVD,   S::DvdPreRecorded,     X::Layers},  // layer jump recording
    {0x0017, "DVD-RW DL",   F::DVD,   S::ProfileOnly,        X::None},
    {0x0018, "DVD-Download", F::DVD,  S::ProfileOnly,        X::None},
    {0x001A, "DVD+RW",      F::DVD,   S::DvdAdip,            X::FormattedCapacity},
    {0x001B, "DVD+R",       F::DVD,   S::DvdAdip,            X::None},
    {0x002A, "DVD+RW DL",   F::DVD,   S::DvdAdip,            X::FormattedCapacity},
    {0x002B, "DVD+R DL",    F::DVD,   S::DvdAdip,            X::None},
    {0x0040, "BD-ROM",      F::BD,    S::ProfileOnly,        X::None},
    {0x0041, "BD-R",        F::BD,    S::BdDiscInformation,  X::None},  // sequential recording mode
    {0x0042, "BD-R",        F::BD,    S::BdDiscInformation,  X::None},  // random recording mode
    {0x0043, "BD-RE",       F::BD,    S::BdDiscInformation,  X::FormattedCapacity},
    {0x0050, "HD DVD-ROM",  F::HdDvd, S::ProfileOnly,        X::None},
    {0x0051, "HD DVD-R",    F::HdDvd, S::ProfileOnly,        X::None},
    {0x0052, "HD DVD-RAM",  F::HdDvd, S::ProfileOnly,        X::None},
    {0x0053, "HD DVD-RW",   F::HdDvd, S::ProfileOnly,        X::None},
    {0x0058, "HD DVD-R DL", F::HdDvd, S::ProfileOnly,        X::None},
    {0x005A, "HD DVD-RW DL", F::HdDvd, S::ProfileOnly,        X::None},
}};
// clang-format on

constexpr bool SortedAndUnique() {
  for (std::size_t i = 1; i < kMedia.size(); ++i)
    if (kMedia[i - 1].profile >= kMedia[i].profile) return false;
  return true;
}
static_assert(SortedAndUnique());

constexpr bool FamiliesFollowTheProfileRule() {
  for (const MediumKind& m : kMedia)
    if (m.family != FamilyOfProfile(m.profile)) return false;
  return true;
}
static_assert(FamiliesFollowTheProfileRule());

}  // namespace

std::span<const MediumKind> MediaTable() {
  return kMedia;
}

const MediumKind* FindMedium(std::uint16_t profile) {
  const auto it =
      std::lower_bound(kMedia.begin(), kMedia.end(), profile,
                       [](const MediumKind& m, std::uint16_t p) { return m.profile < p; });
  return it != kMedia.end() && it->profile == profile ? &*it : nullptr;
}

MediaFamily FamilyOf(std::uint16_t profile) {
  return FamilyOfProfile(profile);
}

std::uint32_t BaseSpeedTenths(MediaFamily family) {
  switch (family) {
    case F::DVD:
      return 13850;
    case F::BD:
      return 44960;
    case F::HdDvd:
      return 45688;
    case F::CD:
    case F::Other:
      break;
  }
  return 1764;
}

std::string_view FamilyName(MediaFamily family) {
  switch (family) {
    case F::CD:
      return "CD";
    case F::DVD:
      return "DVD";
    case F::BD:
      return "BD";
    case F::HdDvd:
      return "HD DVD";
    case F::Other:
      break;
  }
  return "other";
}
