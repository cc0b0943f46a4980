// The ASPI stand-in: GetASPI32SupportInfo and SendASPI32Command (declared in aspi/Wnaspi32.h)
// served by one backend, chosen once at start.
//
// SendASPI32Command reads the block once into a Request and hands it to the backend: a host
// adapter inquiry and a get device type request on the calling thread, an execute request on the
// worker of its drive (one worker per adapter and target, made when the drive is first addressed:
// one drive's commands run in order, different drives' in parallel). The outcome goes back into
// the block, the answer fields first and the status byte last. A host adapter inquiry's answer
// (HA_Count, HA_SCSI_ID, HA_Identifier) is written here and nowhere else. This file and its
// workers are the only place with threads: backends are synchronous (Backend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "aspi/Backend.h"
#include "aspi/Record.h"

namespace aspi {

// Makes `backend` the manager for the rest of the run (tests may install another). With none
// installed the manager is not ready: GetASPI32SupportInfo reports status SS_NO_ASPI and no
// adapters, and every request ends with SS_NO_ASPI.
void InstallBackend(std::shared_ptr<Backend> backend);

// The installed backend's note on the last failure at this device (Backend::DeviceNote), or empty.
std::string DeviceNote(std::uint8_t haId, std::uint8_t target);

// The installed backend's NoDriveHint (Backend.h), or empty.
std::string NoDriveHint();

// The installed backend's ClaimDevice and ReleaseDevice (Backend.h). Without a backend there is
// nothing to hold.
ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target);
void ReleaseDevice(std::uint8_t haId, std::uint8_t target);

// The installed backend's DeviceGone (Backend.h); false without a backend.
bool DeviceGone(std::uint8_t haId, std::uint8_t target);

// The installed backend's DeviceWriteAccess (Backend.h); kUnknown without a backend.
WriteAccess DeviceWriteAccess(std::uint8_t haId, std::uint8_t target);

// Waits until the block handed to SendASPI32Command is no longer SS_PENDING and returns its final
// status. The waiter sleeps on the manager's own state, not on the block: the manager stores the
// status byte last and never touches the block after that, so its owner may free it at once.
std::uint8_t AwaitStatus(const std::uint8_t* block);

// Receives every request the manager serves, as a record, when it has ended: on the drive's worker
// for an execute request (before the status is stored, so the submitter sees the record once it
// sees the status), on the submitting thread for the others. Installed for the life of the scope.
using RequestObserver = std::function<void(const RequestRecord&)>;
class ObserverScope {
 public:
  explicit ObserverScope(RequestObserver observer);
  ~ObserverScope();
  ObserverScope(const ObserverScope&) = delete;
  ObserverScope& operator=(const ObserverScope&) = delete;

 private:
  std::uint64_t id_;
};

// While one lives on a thread, the record of each request that thread submits is also written
// into `into` before the request's status is stored: the submitter's own receipt.
class ReceiptScope {
 public:
  explicit ReceiptScope(RequestRecord& into);
  ~ReceiptScope();
  ReceiptScope(const ReceiptScope&) = delete;
  ReceiptScope& operator=(const ReceiptScope&) = delete;

 private:
  RequestRecord* previous_;
};

// Sees every block handed to SendASPI32Command as it was handed over, before the manager reads
// it: a bus analyser's view, for tests. Installed for the life of the scope.
using BlockTap = std::function<void(std::span<const std::uint8_t> block)>;
class BlockTapScope {
 public:
  explicit BlockTapScope(BlockTap tap);
  ~BlockTapScope();
  BlockTapScope(const BlockTapScope&) = delete;
  BlockTapScope& operator=(const BlockTapScope&) = delete;

 private:
  std::uint64_t id_;
};

}  // namespace aspi
