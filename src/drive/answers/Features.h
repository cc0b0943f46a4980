// GET CONFIGURATION, RT 00b from feature 0: the whole feature list.
//
//   {"GET CONFIGURATION", 10, {0x46, 0, 0, 0, 0, 0, 0, <length>}, <length>}
//
// Bytes 0-3 give the length of what follows them; bytes 6-7 the current profile; descriptors
// from byte 8, each a 4-byte header (feature code 0-1; byte 2: version bits 5-2, persistent bit 1,
// current bit 0; byte 3 the length of what follows) and its additional bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/answers/Answer.h"

struct Feature {
  std::uint16_t code = 0;
  std::uint8_t version = 0;
  bool persistent = false;
  bool current = false;
  std::uint8_t additionalLength = 0;  // byte 3 as sent
  // The additional bytes that arrived within the list: additionalLength of them, or fewer when
  // the descriptor overruns the list (then `cut`).
  std::vector<std::uint8_t> data;
  bool cut = false;
  bool operator==(const Feature&) const = default;
};

struct FeatureList {
  std::optional<std::uint32_t> dataLength;      // bytes 0-3
  std::optional<std::uint16_t> currentProfile;  // bytes 6-7, with the whole header
  // Every descriptor whose 4-byte header lies within the list (the bytes that arrived and that
  // the length header covers), in the drive's order.
  std::vector<Feature> features;
  // Plain lines for what did not arrive whole: a length header announcing more than arrived, a
  // descriptor running past the list. Empty for a whole list.
  std::vector<std::string> problems;
  // True when the list is whole: the header arrived, the length covers only bytes that arrived,
  // and no descriptor runs past it. Only then does a missing feature mean the drive lacks it.
  bool Whole() const { return dataLength.has_value() && problems.empty(); }
  const Feature* Find(std::uint16_t code) const;
  bool operator==(const FeatureList&) const = default;
};
FeatureList DecodeFeatureList(Answer area, std::size_t arrived = kWholeArea);

// One entry of feature 0000h: a profile number and whether it is the current one (bit 0 of its
// byte 2).
struct ProfileEntry {
  std::uint16_t profile = 0;
  bool current = false;
  bool operator==(const ProfileEntry&) const = default;
};
std::vector<ProfileEntry> DecodeProfileList(const Feature& feature);

// The MMC name of a feature ("Profile List", "Core", ...), or empty for one not named here.
std::string FeatureName(std::uint16_t code);

// One decoded field of a feature: a key for machine readers ("c2_pointers") and its value as
// text ("yes", "no", "ATAPI", "2006-02-14 10:20:00", ...).
struct FeatureField {
  std::string key;
  std::string value;
  bool operator==(const FeatureField&) const = default;
};
// The fields of the features decoded here (0000h-0003h, 001Dh-001Fh, 0021h, 002Dh-002Fh, 0033h,
// 0037h, 0040h-0041h, 0050h-0051h, 0105h-0108h, 010Ah, 010Ch), each only when its bytes arrived
// and the additional length covers them; empty for every other feature.
std::vector<FeatureField> DecodeFeatureFields(const Feature& feature);
// A field's value by key, or nothing.
std::optional<std::string> FieldValue(const std::vector<FeatureField>& fields,
                                      const std::string& key);

// Feature 0001h's physical interface standard by number ("ATAPI", "USB", ...), or "" when
// unknown.
std::string InterfaceName(std::uint32_t standard);
// A loading mechanism (page 2Ah byte 6 and feature 0003h, bits 7-5): "caddy or slot", "tray",
// "pop-up", "changer, individual discs", "changer, magazine", or "reserved (N)".
std::string LoaderName(unsigned type);
