// The family of a medium by its MMC profile number (GET CONFIGURATION's current profile): the one
// rule that tells CD, DVD, BD and HD DVD apart, for the media table (media/MediaTable.h) and for
// orvanta-vdrive, which may not include media/.
#pragma once

#include <cstdint>

enum class MediaFamily { CD, DVD, BD, HdDvd, Other };

// By the profile's range: 08h-0Fh CD, 10h-2Fh DVD, 40h-4Fh BD, 50h-5Fh HD DVD, anything else
// (no medium, removable disks, unknown profiles) Other.
constexpr MediaFamily FamilyOfProfile(std::uint16_t profile) {
  if (profile >= 0x08 && profile <= 0x0F) return MediaFamily::CD;
  if (profile >= 0x10 && profile <= 0x2F) return MediaFamily::DVD;
  if (profile >= 0x40 && profile <= 0x4F) return MediaFamily::BD;
  if (profile >= 0x50 && profile <= 0x5F) return MediaFamily::HdDvd;
  return MediaFamily::Other;
}

// DVD, BD and HD DVD: the families whose disc information counts blocks, not CD time.
constexpr bool IsNonCd(MediaFamily family) {
  return family == MediaFamily::DVD || family == MediaFamily::BD || family == MediaFamily::HdDvd;
}
