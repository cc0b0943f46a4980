// The emulated bus: a backend that answers requests from a profile (Profile.h, where its format
// is the contract) instead of a drive. The program runs on it with --emulate PROFILE, the tests
// use it, and a profile recorded from a real drive replays that drive.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/Profile.h"
#include "base/Clock.h"

namespace aspi {

// How the emulated bus reads a device of a profile; orvanta-vdrive reads it the same way.

// The first answer a device gives to a command with this operation code, where nothing more of
// the CDB is known: the first answer of the operation code's own key, else of the first longer key
// that starts with it (keys sort byte by byte); null when the device lists none.
const EmulatedResponse* FirstAnswer(const EmulatedDevice& device, std::uint8_t opcode);

// The peripheral device type the device reports: byte 0, bits 0 to 4, of its first INQUIRY
// answer (FirstAnswer), 0 when that has no data.
std::uint8_t DeviceTypeOf(const EmulatedDevice& device);

struct DeviceAddress {
  std::uint8_t haId = 0;
  std::uint8_t target = 0;
  bool operator==(const DeviceAddress&) const = default;
};

// The first CD-ROM device (type 5) that a bus scan of this bus lists, in adapter and target order:
// with the manager ready, on an adapter whose inquiry does not end with SS_INVALID_HA, a device
// whose get-device-type request ends with SS_COMP and whose answer to the scan's INQUIRY (12 00 00
// 00 24 00, by the longest key, its first answer) succeeds with type 5. It is drive list entry 0 of
// a run on the bus. None when the bus has no such device.
std::optional<DeviceAddress> FirstCdRomDevice(const EmulatedBus& bus);

// An execute request as the emulated bus received it. Its data area is gone by the time anyone
// looks: `request.data` is empty and `dataLength` says how long it was.
struct ReceivedRequest {
  Request request;
  std::size_t dataLength = 0;
};

class EmulatedBackend : public Backend {
 public:
  explicit EmulatedBackend(EmulatedBus bus);
  // The clock answers wait on (the machine's by default): a virtual clock makes every delay,
  // the medium's included, a step of that clock instead of a sleep.
  EmulatedBackend(EmulatedBus bus, std::shared_ptr<base::Clock> clock);

  std::uint32_t SupportInfo() override;
  AdapterOutcome HostAdapterInquiry(const Request& request) override;
  DeviceTypeOutcome GetDeviceType(const Request& request) override;
  // Waits the answer's delay on the clock, then copies its data and returns its outcome. A device
  // with a medium (Medium.h) answers from it where the medium answers the request.
  ExecOutcome Execute(const Request& request) override;
  // Every answer without a delay, and every refusal, is immediate; a medium's reads are not,
  // unless the clock is virtual.
  bool Immediate(const Request& request) override;

  // Every execute request received so far, in order, while the log is kept (the default).
  std::vector<ReceivedRequest> Received() const;
  void KeepLog(bool keep);
  const EmulatedBus& bus() const { return bus_; }

 private:
  // The device at LUN `lun` of `ha`:`target`, or null.
  const EmulatedDevice* Find(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) const;

  EmulatedBus bus_;
  std::shared_ptr<base::Clock> clock_;
  bool virtualClock_ = false;
  bool anyDelay_ = false;  // some answer takes time, or some device has a medium
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
  bool keepLog_ = true;
  // How many requests each device's command key has answered: the next answer's index.
  // (The key's address in the bus, which never changes once loaded, stands for the key.)
  std::map<std::tuple<std::uint8_t, std::uint8_t, const CommandKey*>, std::size_t> used_;
  // Each medium's state, by adapter and target.
  std::map<std::pair<std::uint8_t, std::uint8_t>, MediumState> media_;
};

}  // namespace aspi
