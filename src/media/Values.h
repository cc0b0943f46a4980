// The values of the drive's answers: every field the report, the window and the machine-readable
// report use, decoded once as numbers and flags. Pure, read by index (media/Answer.h: past the end
// reads as 0). The report's lines are rendered from these values (media/Decoders.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/Answer.h"
#include "media/ManufacturerTable.h"
#include "media/MediaTable.h"

// READ CAPACITY: the returned logical block address, all 32 bits (bytes 0-3).
std::uint32_t DecodeReadCapacity(Answer answer);
// The last block address as the gauge reads it: the three low bytes of the returned address
// (bytes 1 to 3), byte 0 left out, so the value lies between 0 and 16,777,215.
std::int32_t LastBlockAddressOf(std::uint32_t lastBlockAddress);

// A time on the disc's scale, one unsigned byte each (not BCD).
struct Msf {
  std::uint8_t minute = 0, second = 0, frame = 0;
  bool operator==(const Msf&) const = default;
};

// READ DISC INFORMATION.
struct DiscInformationValues {
  bool rewritable = false;                             // byte 2 bit 4
  unsigned status = 0;                                 // byte 2 bits 1-0
  unsigned lastSessionState = 0;                       // byte 2 bits 3-2
  unsigned sessions = 0;                               // byte 4
  std::uint8_t discType = 0;                           // byte 8
  std::optional<std::array<std::uint8_t, 4>> discId;   // bytes 12-15 when byte 7 bit 7
  std::optional<std::array<std::uint8_t, 8>> barCode;  // bytes 24-31 when byte 7 bit 6
  std::optional<std::uint16_t> opcWriteSpeed;          // kB/s of the first OPC table (bytes 34-35)
  // Bytes 20-23, the last possible start of the lead-out, read both ways: minute, second and
  // frame in bytes 21-23 on CD media, a block address on DVD and BD media.
  Msf lastPossibleLeadOutMsf;
  std::uint32_t lastPossibleLeadOutBlock = 0;
  // The same bytes as a block address when all four arrived within the answer's own length and
  // are not FFFFFFFFh (the field does not apply); set from the bytes received.
  std::optional<std::uint32_t> leadOutBlock;
  // How many bytes of the answer count: those received that its length (bytes 0-1) covers. The
  // block-medium report writes only the lines whose bytes are among them.
  std::size_t arrivedBytes = SIZE_MAX;
};
DiscInformationValues DecodeDiscInformationValues(Answer answer);

// The space on the disc, in 2048-byte blocks. Used: none on an empty disc, else the last block
// address + 1. Total: the used blocks on a complete disc, else the last possible lead-out start
// (for CD media an MSF address, less the 150 blocks of the pre-gap; for DVD and BD a block
// address), never less than used. Free: total - used.
struct CapacityValues {
  std::uint32_t lastBlockAddress = 0;  // READ CAPACITY bytes 0-3
  std::uint32_t leadOutBlock = 0;      // the last possible lead-out start as a block address
  std::uint32_t totalBlocks = 0, usedBlocks = 0, freeBlocks = 0;
};
CapacityValues CapacityOf(std::uint32_t lastBlockAddress, const DiscInformationValues& disc,
                          MediaFamily family);

// The space of a DVD, BD or HD DVD medium in its own blocks. Used: none on an empty disc, else
// READ CAPACITY's last block address (all 32 bits) + 1. Total and free only where the drive
// says them: a complete disc is full; otherwise the last possible lead-out start, when it
// arrived and is not 0, is the total (never less than used). Free: total - used, except on a
// complete rewritable disc.
struct BlockSpace {
  std::uint32_t usedBlocks = 0;
  std::optional<std::uint32_t> totalBlocks, freeBlocks;
  bool operator==(const BlockSpace&) const = default;
};
BlockSpace BlockSpaceOf(std::optional<std::uint32_t> lastBlockAddress,
                        const DiscInformationValues& disc);

// "mm:ss:ff" of a number of blocks at 75 per second (the minutes may exceed 99).
std::string BlocksToMsf(std::uint32_t blocks);
// Megabytes (1,000,000 bytes) of a number of 2048-byte blocks, in tenths, rounded half up.
std::uint64_t BlocksToTenthsOfMegabytes(std::uint32_t blocks);

// READ TOC/PMA/ATIP, format ATIP.
struct AtipValues {
  bool valid = false;                  // lead-in minute 95 or more: the report shows ATIP
  bool rewritable = false;             // byte 6 bit 6
  unsigned subType = 0;                // byte 6 bits 5-3 (CD-RW; 0 for CD-R)
  Msf leadIn;                          // bytes 8-10
  std::uint32_t manufacturerCode = 0;  // ManufacturerCode of the lead-in start
  std::string manufacturer;            // the table's name (ISO-8859-1)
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
};
AtipValues DecodeAtipValues(Answer answer);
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

// GET PERFORMANCE, write speed descriptors. The descriptors the header's data length announces
// and the answer holds, in order.
struct WriteSpeed {
  std::uint32_t endLba = 0;      // bytes 4-7 of the descriptor
  std::uint32_t readSpeed = 0;   // bytes 8-11, kB/s
  std::uint32_t writeSpeed = 0;  // bytes 12-15, kB/s
};
std::vector<WriteSpeed> DecodeWriteSpeeds(Answer answer);
// A speed as a multiple of the base speed, in tenths, rounded half up (22160 kB/s on DVD: 160).
std::uint32_t SpeedFactorTenths(std::uint32_t kilobytesPerSecond, std::uint32_t baseTenths);
