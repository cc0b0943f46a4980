// The command table: every command the system sends, as a value with its lengths.
#pragma once

#include <array>
#include <cstdint>

#include "aspi/Wnaspi32.h"

// One row of the command table: the CDB as it goes out, with its length, and the data-in length.
// The CDB length is stated, never inferred from the bytes.
struct ScsiCommand {
  const char* name;
  std::uint8_t cdbLength;
  std::array<std::uint8_t, SRB_ExecSCSICmd::kCdbMax> cdb;
  std::uint32_t transferLength;
};

namespace commands {
// Each row: name, CDB length, CDB bytes (the rest 0), data-in length.
// clang-format off
inline constexpr ScsiCommand Inquiry            {"INQUIRY",               6, {0x12, 0, 0, 0, 36, 0},                36};
// Whether a disc is in and ready, for watching drives the kernel does not poll. No data.
inline constexpr ScsiCommand TestUnitReady      {"TEST UNIT READY",       6, {0x00},                                 0};
inline constexpr ScsiCommand ReadCapacity       {"READ CAPACITY",        10, {0x25},                                 8};
// The standard 12-byte CDB: Linux refuses a 10-byte group-5 CDB before an ATAPI drive sees it.
inline constexpr ScsiCommand SetCdSpeed         {"SET CD SPEED",         12, {0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF},     66};
inline constexpr ScsiCommand SendOpcInformation {"SEND OPC INFORMATION", 10, {0x54, 0x01},                          66};
inline constexpr ScsiCommand ReadDiscInformation{"READ DISC INFORMATION", 10, {0x51, 0, 0, 0, 0, 0, 0, 0, 0x42},   66};
inline constexpr ScsiCommand ReadTocPmaAtip     {"READ TOC/PMA/ATIP",    10, {0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C},  28};
// RT 01 (the current features) from feature 0: the 8-byte feature header, current profile in
// bytes 6-7.
inline constexpr ScsiCommand GetConfiguration   {"GET CONFIGURATION",    10, {0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08},   8};
// READ DISC STRUCTURE, media type DVD: format 0Eh, the pre-recorded lead-in information of
// DVD-R/-RW (4-byte header + 40 bytes), and format 11h, the ADIP information of DVD+R/+RW
// (4 + 256 bytes).
inline constexpr ScsiCommand ReadDvdPreRecorded {"READ DISC STRUCTURE",  12, {0xAD, 0, 0, 0, 0, 0, 0, 0x0E, 0x00, 0x2C}, 44};
inline constexpr ScsiCommand ReadDvdAdip        {"READ DISC STRUCTURE",  12, {0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0x04}, 260};
// Media type BD (byte 1 = 1), format 00h: the disc information, its first DI unit (4 + 112).
inline constexpr ScsiCommand ReadBdDiscInfo     {"READ DISC STRUCTURE",  12, {0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0x74}, 116};
// Format 00h, the physical format information of layer 0 (4 + 32 bytes): layers and data area;
// on DVD+R/+RW also the media IDs, where the ADIP request is refused.
inline constexpr ScsiCommand ReadDvdPhysical    {"READ DISC STRUCTURE",  12, {0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x24}, 36};
// The 4-byte header, the current/maximum descriptor and up to 30 formattable descriptors.
inline constexpr ScsiCommand ReadFormatCapacities{"READ FORMAT CAPACITIES", 10, {0x23, 0, 0, 0, 0, 0, 0, 0x00, 0xFC}, 252};
// Address type 01h, a track number in bytes 2-5 (set by ReadTrackInformationOf), 48 bytes: the
// state, next writable address and free blocks of an appendable disc's open track.
inline constexpr ScsiCommand ReadTrackInformation{"READ TRACK INFORMATION", 10, {0x52, 0x01, 0, 0, 0, 0, 0, 0x00, 0x30}, 48};
// Type 03h, the write speed descriptors, at most 16 of them (8-byte header + 16 each).
inline constexpr ScsiCommand GetPerformanceWriteSpeeds{"GET PERFORMANCE", 12, {0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03}, 264};
// The capabilities report's commands. Every one reads; none changes the drive.
// INQUIRY with EVPD, page 80h: the unit serial number (4-byte header + up to 248 bytes).
inline constexpr ScsiCommand InquirySerial      {"INQUIRY",               6, {0x12, 0x01, 0x80, 0, 0xFC, 0},         252};
// RT 00b from feature 0: every feature the drive has, current or not. The first step of a whole
// answer (WholeAnswer.h): the 8-byte header.
inline constexpr ScsiCommand GetConfigurationAll{"GET CONFIGURATION",    10, {0x46, 0x00, 0, 0, 0, 0, 0, 0, 0x08},   8};
// Page 2Ah, current values, no block descriptors (DBD): the 8-byte header first, as above.
inline constexpr ScsiCommand ModeSenseCapabilities{"MODE SENSE(10)",     10, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 0x08}, 8};
// The same page for drives that refuse MODE SENSE(10): at most 255 bytes, in one step.
inline constexpr ScsiCommand ModeSense6Capabilities{"MODE SENSE(6)",      6, {0x1A, 0x08, 0x2A, 0, 0xFF, 0},        255};
// Type 00h, nominal performance of the loaded medium, at most 8 descriptors: read, then write.
inline constexpr ScsiCommand GetPerformanceRead {"GET PERFORMANCE",      12, {0xAC, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00}, 136};
inline constexpr ScsiCommand GetPerformanceWrite{"GET PERFORMANCE",      12, {0xAC, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x00}, 136};
// Key class 00h, format 08h: the DVD region playback control state.
inline constexpr ScsiCommand ReportKeyRpcState  {"REPORT KEY",           12, {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x08}, 8};
// clang-format on

// INQUIRY with the LUN in CDB byte 1, bits 5 to 7. Throws base::ERangeError when lun * 32 > 255.
ScsiCommand InquiryForLun(std::uint32_t lun);
// READ TRACK INFORMATION of track `track`.
ScsiCommand ReadTrackInformationOf(std::uint16_t track);

// Every row above, for looking a command up by its operation code.
inline constexpr const ScsiCommand* kAll[] = {&TestUnitReady,
                                              &Inquiry,
                                              &ReadCapacity,
                                              &SetCdSpeed,
                                              &SendOpcInformation,
                                              &ReadDiscInformation,
                                              &ReadTocPmaAtip,
                                              &GetConfiguration,
                                              &ReadDvdPreRecorded,
                                              &ReadDvdAdip,
                                              &ReadBdDiscInfo,
                                              &ReadDvdPhysical,
                                              &ReadFormatCapacities,
                                              &ReadTrackInformation,
                                              &GetPerformanceWriteSpeeds,
                                              &ModeSenseCapabilities,
                                              &ModeSense6Capabilities,
                                              &ReportKeyRpcState};
}  // namespace commands

// The name of the command table's row with operation code `opcode`, or "?".
const char* CommandName(std::uint8_t opcode);
