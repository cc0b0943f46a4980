// The media table: what a drive's current profile (GET CONFIGURATION) says about the medium in
// it. The one place that tells CD, DVD, BD and HD DVD apart.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

enum class MediaFamily { CD, DVD, BD, HdDvd, Other };

// Where a medium's IDs are read from, by kind.
enum class MediaIdSource {
  None,               // not identified: nothing is reported
  ProfileOnly,        // a pressed disc or a kind without a media ID: the profile names it
  DvdPreRecorded,     // DVD-R, DVD-RW, DVD-R DL: READ DISC STRUCTURE format 0Eh
  DvdAdip,            // DVD+R, DVD+RW and their DL kinds: format 11h
  BdDiscInformation,  // BD-R, BD-RE: media type BD, format 00h
};

struct MediumKind {
  std::uint16_t profile;
  std::string_view name;  // "DVD+R", "BD-RE", ...
  MediaFamily family;
  MediaIdSource idSource;
};

// The profiles the table names, sorted by number, each once.
std::span<const MediumKind> MediaTable();

// The table's row for `profile`, or null.
const MediumKind* FindMedium(std::uint16_t profile);

// The family of `profile`: the table's, else by the profile's range (08h-0Fh CD, 10h-2Fh DVD,
// 40h-4Fh BD, 50h-5Fh HD DVD), else Other.
MediaFamily FamilyOf(std::uint16_t profile);

// The medium's single speed in kB/s, in tenths: CD 1764, DVD 13850, BD 44960, HD DVD 45688; any
// other family counts in CD units.
std::uint32_t BaseSpeedTenths(MediaFamily family);

// DVD, BD and HD DVD: the families whose disc information counts blocks, not CD time.
bool IsNonCd(MediaFamily family);

// "CD", "DVD", "BD", "HD DVD", "other".
std::string_view FamilyName(MediaFamily family);
