// The media table: what a drive's current profile (GET CONFIGURATION) says about the medium in
// it. The one place that tells CD, DVD, BD and HD DVD apart.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/MediaFamily.h"  // MediaFamily, FamilyOfProfile, IsNonCd

// Where a medium's IDs are read from, by kind.
enum class MediaIdSource {
  None,               // not identified: nothing is reported
  ProfileOnly,        // a pressed disc or a kind without a media ID: the profile names it
  DvdPreRecorded,     // DVD-R, DVD-RW, DVD-R DL: READ DISC STRUCTURE format 0Eh
  DvdAdip,            // DVD+R, DVD+RW and their DL kinds: format 11h
  BdDiscInformation,  // BD-R, BD-RE: media type BD, format 00h
};

// The one command more a medium's identification reads, by kind (besides the ID structure, and
// the physical format that stands in for a refused ADIP).
enum class MediaExtraRead {
  None,
  Layers,             // READ DISC STRUCTURE DVD format 00h: the layers (DVD-ROM, DVD-R DL)
  FormattedCapacity,  // READ FORMAT CAPACITIES (DVD+RW, DVD-RAM, BD-RE); after ADIP only when
                      // ADIP gave the IDs
};

struct MediumKind {
  std::uint16_t profile;
  std::string_view name;  // "DVD+R", "BD-RE", ...
  MediaFamily family;
  MediaIdSource idSource;
  MediaExtraRead extraRead;
};

// The profiles the table names, sorted by number, each once.
std::span<const MediumKind> MediaTable();

// The table's row for `profile`, or null.
const MediumKind* FindMedium(std::uint16_t profile);

// The family of `profile`, by its range (FamilyOfProfile); the table's rows agree with it.
MediaFamily FamilyOf(std::uint16_t profile);

// The medium's single speed in kB/s, in tenths: CD 1764, DVD 13850, BD 44960, HD DVD 45688; any
// other family counts in CD units.
std::uint32_t BaseSpeedTenths(MediaFamily family);

// "CD", "DVD", "BD", "HD DVD", "other".
std::string_view FamilyName(MediaFamily family);
