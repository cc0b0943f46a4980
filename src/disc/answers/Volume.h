// Volume names from a data session's first blocks: the ISO 9660 primary volume descriptor (block
// 16 of the session) and UDF's anchor (block 256), main volume descriptor sequence and logical
// volume descriptor. Each decoder takes one 2048-byte block as READ(10) returned it; a field
// exists when its bytes arrived. A block that is not the descriptor asked for gives nothing but
// the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

struct PrimaryVolume {
  std::optional<std::string> volume, publisher, preparer, application;  // trailing blanks cut
  std::optional<std::string> created;  // "2004-05-06 07:08:09.10 +01:00", when given
  std::optional<std::string> notPvd;   // why the block is no primary volume descriptor
  bool operator==(const PrimaryVolume&) const = default;
};
// Type 1, "CD001", version 1.
PrimaryVolume DecodePrimaryVolume(Answer area, std::size_t arrived = kWholeArea);

// A UDF descriptor tag (ECMA-167 7.2): identifier, checksum over bytes 0-3 and 5-15.
struct UdfTag {
  std::uint16_t identifier = 0;
  bool checksumOk = false;
  std::uint32_t location = 0;
  bool operator==(const UdfTag&) const = default;
};
std::optional<UdfTag> DecodeUdfTag(Answer area, std::size_t arrived = kWholeArea);

// The anchor volume descriptor pointer (tag 2): the main volume descriptor sequence's extent.
struct UdfAnchor {
  std::optional<std::uint32_t> mainLength, mainLocation;  // bytes 16-19, 20-23 (little-endian)
  std::optional<std::string> notAnchor;
  bool operator==(const UdfAnchor&) const = default;
};
UdfAnchor DecodeUdfAnchor(Answer area, std::size_t arrived = kWholeArea);

// The logical volume identifier of a logical volume descriptor (tag 6, bytes 84-211, a dstring);
// nothing for other descriptors.
std::optional<std::string> DecodeUdfLogicalVolumeId(Answer area,
                                                    std::size_t arrived = kWholeArea);

// A UDF dstring (compression ID 8 or 16, length in the last byte) as UTF-8; nothing when its
// compression ID is neither.
std::optional<std::string> DecodeDstring(Answer field);
