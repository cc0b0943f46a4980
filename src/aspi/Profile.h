// Profiles: an emulated bus written down as JSON, read (ParseProfile, LoadProfile) and written
// (ToProfileJson). The emulated backend (Emulated.h) answers from one; the recorder (Recording.h)
// writes what a run's drives answered as one; orvanta-vdrive serves one to the kernel.
//
// Profile format (the contract; recorded profiles and the sample profiles rely on it):
//   { "manager": 1,                         status byte of GetASPI32SupportInfo (default 1)
//     "adapters": [                         at most 255; their count is the adapter count
//       { "identifier": "virtual",          at most 16 ISO-8859-1 characters -> HA_Identifier
//         "scsi_id": 7,                     HA_SCSI_ID (default 7)
//         "status": 1,                      final status of the adapter inquiry (default 1)
//         "max_transfer": 131072,           the largest data area of one request, 2048 to
//                                           131072 bytes (default 131072) -> HA_Unique
//         "targets": {                      keys "0" to "7"; unlisted targets have no device
//           "1": { "gdt_status": 1,         get-device-type status at LUN 0 (default 1)
//                  "commands": {            keyed by a CDB prefix (see below)
//                    "12": { "status": 1,   final SRB_Status (default 1, never 0)
//                            "data": "05 80 ...",   hex, moved to the buffer from index 0;
//                                                    at most 131072 bytes (128 KiB, the
//                                                    largest data area of a request)
//                            "sense": "70 00 05 ...", hex, copied into SenseArea
//                            "host_status": 0,       SRB_HaStat (default 0)
//                            "target_status": 2,     SRB_TargStat (default 2 with sense and a
//                                                    status other than 1, else 0)
//                            "delay_ms": 0,          how long the command takes
//                            "complete": "now" } } } } } ] }   or "later" (kept for older
//                                                    profiles: every answer now completes on
//                                                    the drive's worker, after its delay)
// A command key is the start of a CDB: one to 16 bytes, each two hex digits, separated by one
// blank. Most keys are the operation code alone ("12", "AD"); a longer key ("AD 00 00 00 00 00
// 00 11") tells apart requests that share an operation code, such as the formats of READ DISC
// STRUCTURE. A request is answered by the longest key that its CDB (of its stated length) starts
// with; a key longer than the CDB matches none. A key is given once per device (in any case of
// its digits).
// A command holds one answer (an object, as above) or a list of them ([{...}, {...}]): the list's
// answers are used in order, one per request answered by that key on that device, and the last
// one answers every later request. So a drive that first reports UNIT ATTENTION and then
// succeeds is [{"status": 4, "sense": "70 00 06 ..."}, {"data": "..."}].
// A device may also hold "medium": the disc it reads, with its errors and speeds (its format is
// at the top of Medium.h); reads and GET PERFORMANCE type 00h are then the medium's.
// "description" (a string) may stand at the top, in an adapter and in a device, for readers.
// A device with READ(10) keys of one block each ("28 00 00 00 00 10": block 16) is read block by
// block, as orvanta-vdrive serves it: each block its key's 2048 bytes, a refused block ends the
// read with its answer, every other block reads as zeros, and a read past READ CAPACITY's last
// block ends with ILLEGAL REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE. A longer READ(10) key that
// matches, or a first block's key whose answer is longer than a block, answers as any command.
// A command a device does not list ends with status 4 and the sense of ILLEGAL REQUEST, INVALID
// COMMAND OPERATION CODE; an execute request for a target with no device ends with status 4 and
// a selection timeout (host status 0x11).
#pragma once

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/Medium.h"

namespace aspi {

// A refused profile. what() names the file and the problem in one line.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EmulatedResponse {
  std::uint8_t status = SS_COMP;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> sense;
  std::optional<std::uint8_t> hostStatus;    // HASTAT_OK when not given
  std::optional<std::uint8_t> targetStatus;  // DefaultTargetStatus() when not given
  std::chrono::milliseconds delay{0};
  bool completeLater = false;

  // CHECK CONDITION for a failure with sense, GOOD otherwise.
  std::uint8_t DefaultTargetStatus() const;
  // What a request answered by this response ends with; `room` is the data area's size.
  ExecOutcome Outcome(std::size_t room) const;

  bool operator==(const EmulatedResponse&) const = default;
};

// The answers to one command key, in the order they are given; never empty.
using EmulatedAnswers = std::vector<EmulatedResponse>;

// A command key: the first bytes of a CDB, one to 16 of them. One byte is an operation code, so
// an operation code converts to a key.
struct CommandKey {
  std::vector<std::uint8_t> prefix;

  CommandKey(std::uint8_t opcode) : prefix{opcode} {}  // NOLINT(google-explicit-constructor)
  explicit CommandKey(std::vector<std::uint8_t> bytes) : prefix(std::move(bytes)) {}

  // Whether `cdb` (the CDB's stated bytes) starts with this key.
  bool Matches(std::span<const std::uint8_t> cdb) const;
  // Its text in a profile: "AD" or "AD 00 00 00 00 00 00 11".
  std::string Text() const;

  // Byte by byte, a shorter key before the longer one it starts.
  std::strong_ordering operator<=>(const CommandKey& other) const;
  bool operator==(const CommandKey&) const = default;
};

struct EmulatedDevice {
  std::uint8_t gdtStatus = SS_COMP;
  std::map<CommandKey, EmulatedAnswers> commands;  // by CDB prefix
  std::optional<Medium> medium;                    // the disc a scan reads (Medium.h)
};

// The answers of the device's longest key that `cdb` starts with, or null when no key matches.
const std::pair<const CommandKey, EmulatedAnswers>* FindCommand(const EmulatedDevice& device,
                                                                std::span<const std::uint8_t> cdb);

struct EmulatedAdapter {
  std::string identifier;  // ISO-8859-1 bytes, at most 16
  std::uint8_t scsiId = 7;
  std::uint8_t status = SS_COMP;
  // The largest data area one request may have (the kernel's limit of a real drive's queue).
  std::uint32_t maxTransfer = SRB_ExecSCSICmd::kBufLenMax;
  std::array<std::optional<EmulatedDevice>, 8> targets;
};

struct EmulatedBus {
  std::uint8_t manager = SS_COMP;
  std::vector<EmulatedAdapter> adapters;
};

// The largest profile file read: 64 MiB. A recording of every answer a run gets, long answers
// included, is a few hundred kilobytes (each answer's bytes as hexadecimal text); 64 MiB leaves
// room for hundreds of 128 KiB answers and still reads and parses in about a second.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{64} << 20;

// Parses a profile. `source` names it in error messages (usually the file's path). Messages are
// one line: bytes of the profile or of `source` that could steer a terminal are written as \xNN.
EmulatedBus ParseProfile(const std::string& json, const std::string& source);
// Reads and parses a profile file. Throws ProfileError for every fault, including I/O. Reads at
// most kMaxProfileBytes (a larger file, or a FIFO or device that gives more, is refused without
// reading on), and stops at the first byte that no JSON text holds (a NUL or another control
// byte but tab, line feed and carriage return): "<file>: not a profile: binary data at byte N"
// (N counted from 0), so an image or /dev/zero is refused at once.
EmulatedBus LoadProfile(const std::string& path);
// The profile text of a bus (ParseProfile(ToProfileJson(bus)) gives the bus back).
std::string ToProfileJson(const EmulatedBus& bus);

}  // namespace aspi
