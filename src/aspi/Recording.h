// Recording a run (--record): a backend that wraps another, passes every request on unchanged
// and keeps each answer, so that the run can be replayed from the profile (--emulate) with the
// same scan log and report.
//
// Kept: the manager's status and adapter count; per adapter the inquiry's status, identifier and
// SCSI id; per target (0 to 7) the get-device-type status; per device and command key every
// answer in order: final status, host and target status where they differ from what a profile
// implies, the sense bytes (up to the request's sense room) when any is set, and the whole data
// area as it stood when the request ended. A run of identical answers at the end of a list is
// written once (a profile's last answer repeats); identical answers followed by another one are
// written one by one, so the replay gives every request the answer it got. The key is the
// operation code, unless the device received different CDBs with that operation code: then each
// of those CDBs, at its stated length, is the key of its own answers, so that the replay answers
// every request as the drive did. Targets that answer
// SS_NO_DEVICE and received no command are left out: a profile's unlisted targets answer the
// same. A target that received commands keeps its get-device-type status (SS_COMP when none was
// asked). What a replay cannot reproduce: how long commands took, and the scan log's notes on
// devices that could not be opened.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/Emulated.h"

namespace aspi {

// What the recorder keeps of one device: per operation code and CDB (its stated bytes) every
// answer, with how many times in a row it came.
struct RecordedDevice {
  using AnswerRuns = std::vector<std::pair<EmulatedResponse, std::size_t>>;
  std::uint8_t gdtStatus = SS_COMP;
  std::map<std::uint8_t, std::map<std::vector<std::uint8_t>, AnswerRuns>> commands;
};
struct RecordedAdapter {
  EmulatedAdapter info;
  std::array<std::optional<RecordedDevice>, 8> targets;
};

class Recorder : public Backend {
 public:
  // With a null `inner` the manager is not ready, as without a backend (SS_NO_ASPI), and that
  // is what gets recorded.
  explicit Recorder(std::shared_ptr<Backend> inner);

  std::uint32_t SupportInfo() override;
  AdapterOutcome HostAdapterInquiry(const Request& request) override;
  DeviceTypeOutcome GetDeviceType(const Request& request) override;
  // Passes the request on and keeps its answer.
  ExecOutcome Execute(const Request& request) override;
  bool Immediate(const Request& request) override;
  std::string DeviceNote(std::uint8_t haId, std::uint8_t target) override;
  std::string NoDriveHint() override;
  // Passed on; a profile keeps no holds (the replay has nothing to hold).
  ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target) override;
  void ReleaseDevice(std::uint8_t haId, std::uint8_t target) override;
  bool DeviceGone(std::uint8_t haId, std::uint8_t target) override;
  WriteAccess DeviceWriteAccess(std::uint8_t haId, std::uint8_t target) override;

  // What has been recorded so far, as a profile's bus.
  EmulatedBus Recorded() const;

  // For a scan: from now on READ CD and READ(12) are passed on but not kept (a disc's worth of
  // answers would not fit in memory); the scan's value becomes the device's medium instead.
  void LeaveBulkReads();
  // The medium model of a device, written with its recorded answers: the reads' keys give way
  // to it (a medium answers every read), and the blocks READ(10) read (the file system's) become
  // its "data" where they differ from the model's own blocks.
  void KeepMedium(std::uint8_t haId, std::uint8_t target, Medium medium);

 private:
  RecordedAdapter& AdapterAt(std::uint8_t haId);
  void Keep(const Request& request, const ExecOutcome& outcome);

  std::shared_ptr<Backend> inner_;
  mutable std::mutex mutex_;
  std::uint8_t manager_ = SS_COMP;
  std::vector<RecordedAdapter> adapters_;
  bool leaveBulkReads_ = false;
  std::map<std::pair<std::uint8_t, std::uint8_t>, Medium> media_;
};

// A profile that could not be written. what() names the file and the reason in one line.
class ProfileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Before a run: throws ProfileWriteError when WriteProfile(path, ..., force) would refuse for
// what is at `path` already: without `force` anything (a dangling symbolic link too), with it
// anything but a regular file or a link to one (a folder, a device, a FIFO, a socket).
void CheckProfileTarget(const std::string& path, bool force);

// Writes `bus` as a profile (ToProfileJson) to `path`. Where `path` names nothing, the profile
// appears there complete or not at all (written to a temporary file in the same folder, flushed
// to disk, then linked into place). Anything at `path` is kept unless `force`; with `force` a
// regular file gets the profile as its new contents in place (it keeps its mode, owner and hard
// links; room is taken first, so a full disk leaves the old contents), a symbolic link is
// written through to its target, and a folder, device, FIFO or socket is refused. Throws
// ProfileWriteError.
void WriteProfile(const std::string& path, const EmulatedBus& bus, bool force);

}  // namespace aspi
