// The emulated bus: a backend that answers requests from a profile (Profile.h, where its format
// is the contract) instead of a drive. The program runs on it with --emulate PROFILE, the tests
// use it, and a profile recorded from a real drive replays that drive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/Profile.h"

namespace aspi {

// An execute request as the emulated bus received it. Its data area is gone by the time anyone
// looks: `request.data` is empty and `dataLength` says how long it was.
struct ReceivedRequest {
  Request request;
  std::size_t dataLength = 0;
};

class EmulatedBackend : public Backend {
 public:
  explicit EmulatedBackend(EmulatedBus bus);

  std::uint32_t SupportInfo() override;
  AdapterOutcome HostAdapterInquiry(const Request& request) override;
  DeviceTypeOutcome GetDeviceType(const Request& request) override;
  // Sleeps the answer's delay, then copies its data and returns its outcome.
  ExecOutcome Execute(const Request& request) override;
  // Every answer without a delay, and every refusal, is immediate.
  bool Immediate(const Request& request) override;

  // Every execute request received so far, in order, while the log is kept (the default).
  std::vector<ReceivedRequest> Received() const;
  void KeepLog(bool keep);
  const EmulatedBus& bus() const { return bus_; }

 private:
  // The device at LUN `lun` of `ha`:`target`, or null.
  const EmulatedDevice* Find(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) const;

  EmulatedBus bus_;
  bool anyDelay_ = false;  // some answer takes time
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  bool keepLog_ = true;
  // How many requests each device's command key has answered: the next answer's index.
  // (The key's address in the bus, which never changes once loaded, stands for the key.)
  std::map<std::tuple<std::uint8_t, std::uint8_t, const CommandKey*>, std::size_t> used_;
};

}  // namespace aspi
