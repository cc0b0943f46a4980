// MODE SENSE page 2Ah, the CD/DVD capabilities and mechanical status page, as MODE SENSE(10)
// (8-byte mode parameter header) or MODE SENSE(6) (4-byte header) return it.
//
//   {"MODE SENSE(10)", 10, {0x5A, 0x08, 0x2A, 0, 0, 0, 0, <length>}, <length>}
//   {"MODE SENSE(6)",   6, {0x1A, 0x08, 0x2A, 0, 0xFF, 0}, 255}
//
// A field exists when its bytes arrived and both the mode data length and the page length cover
// them. A page of an older version is shorter: its later fields are absent, never 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/answers/Answer.h"

// One bit of page bytes 2-7, with the words wodim -prcap prints for it.
struct PageBit {
  std::uint8_t byte;
  std::uint8_t bit;
  const char* key;   // for machine readers: "read_cd_r", ...
  const char* does;  // "read CD-R media": the report says "Does read CD-R media"
};
inline constexpr std::array<PageBit, 37> kPageBits{{
    {2, 0, "read_cd_r", "read CD-R media"},
    {3, 0, "write_cd_r", "write CD-R media"},
    {2, 1, "read_cd_rw", "read CD-RW media"},
    {3, 1, "write_cd_rw", "write CD-RW media"},
    {2, 3, "read_dvd_rom", "read DVD-ROM media"},
    {2, 4, "read_dvd_r", "read DVD-R media"},
    {3, 4, "write_dvd_r", "write DVD-R media"},
    {2, 5, "read_dvd_ram", "read DVD-RAM media"},
    {3, 5, "write_dvd_ram", "write DVD-RAM media"},
    {3, 2, "test_write", "support test writing"},
    {4, 4, "mode2_form1", "read Mode 2 Form 1 blocks"},
    {4, 5, "mode2_form2", "read Mode 2 Form 2 blocks"},
    {5, 0, "cd_da_read", "read digital audio blocks"},
    {5, 1, "cd_da_accurate", "restart non-streamed digital audio reads accurately"},
    {4, 7, "buf", "support Buffer-Underrun-Free recording"},
    {4, 6, "multisession", "read multi-session CDs"},
    {2, 2, "method2", "read fixed-packet CD media using Method 2"},
    {5, 7, "bar_code", "read CD bar code"},
    {5, 2, "rw_subcode", "read R-W subcode information"},
    {5, 3, "rw_deinterleaved", "return R-W subcode de-interleaved and error-corrected"},
    {7, 5, "rw_lead_in", "read raw P-W subcode data from lead in"},
    {5, 6, "mcn", "return CD media catalog number"},
    {5, 5, "isrc", "return CD ISRC information"},
    {5, 4, "c2_pointers", "support C2 error pointers"},
    {4, 1, "composite", "deliver composite A/V data"},
    {4, 0, "audio_play", "play audio CDs"},
    {7, 0, "separate_volume", "support individual volume control setting for each channel"},
    {7, 1, "separate_mute", "support independent mute setting for each channel"},
    {4, 2, "digital_port1", "support digital output on port 1"},
    {4, 3, "digital_port2", "support digital output on port 2"},
    {6, 3, "eject", "support ejection of CD via START/STOP command"},
    {6, 2, "prevent_jumper", "lock media on power up via prevent jumper"},
    {6, 0, "lock", "allow media to be locked in the drive via PREVENT/ALLOW command"},
    {6, 1, "lock_state", "currently in a media-locked state"},
    {7, 4, "side_change", "support changing side of disk"},
    {7, 3, "sss", "have load-empty-slot-in-changer feature"},
    {7, 2, "disc_present", "support Individual Disk Present feature"},
}};
// The index of `key` in kPageBits; kPageBits.size() for an unknown key.
std::size_t PageBitIndex(const char* key);

struct PageWriteSpeed {
  std::uint8_t rotation = 0;  // byte 1 bits 2-0: 0 CLV/PCAV, 1 CAV
  std::uint16_t speed = 0;    // bytes 2-3, kB/s
  bool operator==(const PageWriteSpeed&) const = default;
};

struct CapabilitiesPage {
  bool sixByteHeader = false;              // answered to MODE SENSE(6)
  std::optional<std::uint8_t> pageLength;  // page byte 1
  std::array<std::optional<bool>, kPageBits.size()> bits{};
  std::optional<std::uint8_t> loader;                      // byte 6 bits 7-5
  std::optional<std::uint16_t> maxReadSpeed;               // bytes 8-9, kB/s
  std::optional<std::uint16_t> volumeLevels;               // bytes 10-11
  std::optional<std::uint16_t> bufferSize;                 // bytes 12-13, KB
  std::optional<std::uint16_t> currentReadSpeed;           // bytes 14-15, kB/s
  std::optional<std::uint16_t> maxWriteSpeed;              // bytes 18-19, kB/s
  std::optional<std::uint16_t> currentWriteSpeedObsolete;  // bytes 20-21, kB/s
  std::optional<std::uint16_t> copyManagementRevision;     // bytes 22-23
  std::optional<std::uint8_t> rotationControl;             // byte 27 bits 1-0
  std::optional<std::uint16_t> currentWriteSpeed;          // bytes 28-29, kB/s
  std::optional<std::uint16_t> writeSpeedCount;            // bytes 30-31
  std::vector<PageWriteSpeed> writeSpeeds;  // bytes 32 + 4k that arrived within the page
  // Plain lines for what is not in the answer: no page 2Ah, a page that ends before the fields
  // of its version (MMC-3: 32 bytes and 4 per descriptor), descriptors cut off.
  std::vector<std::string> problems;

  std::optional<bool> Bit(const char* key) const;
  bool operator==(const CapabilitiesPage&) const = default;
};
// Decodes a MODE SENSE(10) answer (`sixByteHeader` false) or a MODE SENSE(6) one.
CapabilitiesPage DecodeCapabilitiesPage(Answer area, std::size_t arrived = kWholeArea,
                                        bool sixByteHeader = false);
