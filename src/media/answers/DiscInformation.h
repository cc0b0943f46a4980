// READ DISC INFORMATION, standard disc information (data type 000b). Bytes 0-1 give the length of
// what follows them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "media/answers/Answer.h"

struct DiscInformation {
  // The answer read by index (0 where no byte arrived), whatever its length says: what INFO's CD
  // report, and the space of a CD, read.
  struct Indexed {
    bool rewritable = false;                             // byte 2 bit 4
    unsigned status = 0;                                 // byte 2 bits 1-0
    unsigned lastSessionState = 0;                       // byte 2 bits 3-2
    unsigned sessions = 0;                               // byte 4
    std::uint8_t discType = 0;                           // byte 8
    std::optional<std::array<std::uint8_t, 4>> discId;   // bytes 12-15 when byte 7 bit 7
    std::optional<std::array<std::uint8_t, 8>> barCode;  // bytes 24-31 when byte 7 bit 6
    std::optional<std::uint16_t> opcWriteSpeed;  // kB/s of the first OPC table (bytes 34-35)
                                                 // when byte 33 counts any
    // Bytes 20-23, the last possible start of the lead-out, read both ways: minute, second and
    // frame in bytes 21-23 on CD media, a block address on DVD and BD media.
    Msf lastPossibleLeadOutMsf;
    std::uint32_t lastPossibleLeadOutBlock = 0;
    bool operator==(const Indexed&) const = default;
  } indexed;

  // The fields under the field rule (media/answers/Answer.h).
  std::optional<bool> erasable;                  // byte 2 bit 4
  std::optional<std::uint8_t> lastSessionState;  // byte 2 bits 3-2: 0 empty .. 3 complete
  std::optional<std::uint8_t> discStatus;        // byte 2 bits 1-0: 0 empty .. 2 complete, 3 other
  // Bytes 9 (high) and 4 (low); bytes 11 (high) and 6 (low). The low byte alone when the high
  // one is not covered.
  std::optional<std::uint16_t> sessions;
  std::optional<std::uint16_t> lastTrackInLastSession;
  std::optional<std::uint8_t> discType;  // byte 8: a CD field (00h CD-DA/CD-ROM, 10h CD-I, ...)
  std::optional<std::array<std::uint8_t, 4>> discIdentification;  // bytes 12-15, with DID_V
                                                                  // (byte 7 bit 7)
  std::optional<std::array<std::uint8_t, 8>> barCode;  // bytes 24-31, with DBC_V (byte 7 bit 6)
  // kB/s of the first OPC table (bytes 34-35), when byte 33 counts at least one table.
  std::optional<std::uint16_t> opcWriteSpeed;
  // Bytes 16-19 and 20-23 as they came: an MSF on CD, a block address on DVD and BD. Absent also
  // when all four bytes are FFh, which says the field does not apply (a complete disc).
  std::optional<std::array<std::uint8_t, 4>> lastSessionLeadIn;
  std::optional<std::array<std::uint8_t, 4>> lastPossibleLeadOut;

  bool operator==(const DiscInformation&) const = default;
};

// `area`: the data area; `arrived`: how many of its bytes arrived.
DiscInformation DecodeDiscInformation(Answer area, std::size_t arrived = kWholeArea);

// Bytes 16-19 or 20-23 read as DVD/BD media have them: a 32-bit block address.
std::optional<std::uint32_t> AsBlockAddress(const std::optional<std::array<std::uint8_t, 4>>& f);
// The same bytes read as CD media have them: byte 1 minute, 2 second, 3 frame.
std::optional<Msf> AsMsf(const std::optional<std::array<std::uint8_t, 4>>& field);
