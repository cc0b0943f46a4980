// Recording a run: a backend that passes every request to another backend and keeps the answers
// as an emulated bus, so that the run can be replayed from the profile (--emulate) with the same
// scan log and report.
//
// Kept: the manager's status and adapter count; per adapter the inquiry's status, identifier and
// SCSI id; per target (0 to 7) the get-device-type status; per device and CDB byte 0 the last
// answer: final status, the sense area's bytes (up to SRB_SenseLen) when any is set, and the whole
// data buffer (SRB_BufLen bytes) as it stood when the request ended. Targets that answer
// SS_NO_DEVICE and received no command are left out: a profile's unlisted targets answer the
// same. A target that received commands keeps its get-device-type status (SS_COMP when none was
// asked). What a replay cannot reproduce: how long commands took, the SRB_DeviceType byte (a
// replay takes it from INQUIRY), and the scan log's notes on devices that could not be opened.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "aspi/Backend.h"
#include "aspi/Emulated.h"

namespace aspi {

class RecordingBackend : public Backend {
 public:
  // With a null `inner` the manager is not ready, as without a backend (SS_NO_ASPI), and that
  // is what gets recorded.
  explicit RecordingBackend(std::shared_ptr<Backend> inner);

  std::uint32_t SupportInfo() override;
  void HostAdapterInquiry(SRB_HAInquiry& srb) override;
  void GetDeviceType(SRB_GDEVBlock& srb) override;
  // Completes synchronously even where the inner backend completes later: the answer is taken
  // from a private copy of the block and buffer once the inner backend has ended the request,
  // then handed to the caller, and only then is the caller's status published.
  void ExecScsiCommand(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer) override;
  std::string DeviceNote(std::uint8_t haId, std::uint8_t target) override;

  // What has been recorded so far.
  EmulatedBus Recorded() const;

 private:
  EmulatedAdapter& Adapter(std::uint8_t haId);

  std::shared_ptr<Backend> inner_;
  mutable std::mutex mutex_;
  EmulatedBus bus_;
};

// A profile that could not be written. what() names the file and the reason in one line.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `bus` as a profile (ToProfileJson) to `path`. An existing file is kept unless `force`;
// the profile appears at `path` complete or not at all (written to a temporary file in the same
// folder, flushed to disk, then moved into place). Throws RecordingError.
void WriteRecordedProfile(const std::string& path, const EmulatedBus& bus, bool force);

}  // namespace aspi
