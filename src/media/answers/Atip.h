// READ TOC/PMA/ATIP, format ATIP: a 4-byte header (bytes 0-1 give the length of what follows
// them) and the ATIP descriptor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "media/answers/Answer.h"

struct Atip {
  // The answer read by index (0 where no byte arrived), whatever its length says: what INFO's
  // ATIP report and the machine-readable report read.
  struct Indexed {
    bool valid = false;                  // lead-in minute 95 or more: the report shows ATIP
    bool rewritable = false;             // byte 6 bit 6
    unsigned subType = 0;                // byte 6 bits 5-3 (CD-RW; 0 for CD-R)
    Msf leadIn;                          // bytes 8-10
    std::uint32_t manufacturerCode = 0;  // ManufacturerCode of the lead-in start
    std::string manufacturer;            // the manufacturer table's name (ISO-8859-1)
    unsigned mediaTypeCode = 0;          // lead-in frame % 10
    bool longStrategy = false;           // media type code 0 to 4
    unsigned targetWritingPower = 0;     // byte 4 bits 6-4
    Msf lastPossibleLeadOut;             // bytes 12-14
    bool a1Valid = false, a2Valid = false, a3Valid = false;  // byte 6 bits 2, 1, 0
    std::array<std::uint8_t, 3> a1{}, a2{}, a3{};            // bytes 16-18, 20-22, 24-26
    // The fields of A1 the report shows.
    unsigned clvSpeedCode = 0;         // A1 byte 0 bits 3-0: highest CLV speed / 2 (CD-R)
    unsigned powerMultiplication = 0;  // A1 byte 1 bits 6-4
    unsigned modulationTarget = 0;     // A1 byte 1 bits 3-1
    unsigned erasePowerRatio = 0;      // A1 byte 2 bits 6-4
    bool operator==(const Indexed&) const = default;
  } indexed;

  // The fields under the field rule (media/answers/Answer.h).
  std::optional<std::uint8_t> targetWritingPower;  // byte 4 bits 6-4
  std::optional<bool> rewritable;                  // byte 6 bit 6
  std::optional<std::uint8_t> subType;             // byte 6 bits 5-3, CD-RW only
  std::optional<Msf> leadIn;                       // bytes 8-10
  std::optional<Msf> lastPossibleLeadOut;          // bytes 12-14
  // A1, A2, A3 (bytes 16-18, 20-22, 24-26), each when its valid bit (byte 6 bit 2, 1, 0) is set.
  std::optional<std::array<std::uint8_t, 3>> a1, a2, a3;

  bool operator==(const Atip&) const = default;
};
Atip DecodeAtip(Answer area, std::size_t arrived = kWholeArea);

// The CD-RW sub-types 0 to 3: their names ("Normal Speed", "High Speed", "Ultra Speed",
// "Ultra Speed+") and, where the report names the speed, what it writes before "CD-RW"
// ("High Speed(10X) ", "Ultra Speed(24X) "; empty for the others).
struct AtipSubType {
  const char* name;
  const char* reportPrefix;
};
// The sub-type's names; both empty for a CD-R and for any other sub-type.
AtipSubType AtipSubTypeOf(bool rewritable, unsigned subType);
std::string AtipSubTypeName(bool rewritable, unsigned subType);
