#include "aspi/Emulated.h"

#include <algorithm>
#include <span>
#include <thread>

#include "base/BigEndian.h"

namespace aspi {
namespace {

// Fixed-format sense of ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE.
constexpr std::uint8_t kInvalidOpcodeSense[] = {0x70, 0, 0x05, 0, 0, 0,    0,
                                                0x0A, 0, 0,    0, 0, 0x20, 0};
constexpr std::uint8_t kOpInquiry = 0x12;

constexpr std::uint8_t kCdRomDeviceType = 0x05;
constexpr std::uint8_t kOpRead10 = 0x28;
constexpr std::uint8_t kOpReadCapacity = 0x25;
constexpr std::size_t kBlockKeyLength = 6;  // "28 00 LL LL LL LL": one block's READ(10) key
constexpr std::size_t kBlockSize = 2048;
// ILLEGAL REQUEST, LOGICAL BLOCK ADDRESS OUT OF RANGE.
constexpr std::uint8_t kOutOfRangeSense[] = {0x70, 0, 0x05, 0, 0, 0,    0,
                                             0x0A, 0, 0,    0, 0, 0x21, 0};

bool HasBlocks(const EmulatedDevice& device) {
  for (const auto& [key, answers] : device.commands)
    if (key.prefix.size() == kBlockKeyLength && key.prefix[0] == kOpRead10) return true;
  return false;
}

// A READ(10) on a device whose profile lists blocks one by one, as orvanta-vdrive serves it: each
// block its key's 2048 bytes, a refused block ends the read with its answer, every other block
// zeros, a read past READ CAPACITY's last block ILLEGAL REQUEST. Null when the request is no such
// read (another command, a key longer than one block's matches it, the first block's key answers
// with more than one block, or the profile has no blocks): then it is answered as any command.
std::optional<EmulatedResponse> ReadBlocks(const EmulatedDevice& device,
                                           std::span<const std::uint8_t> cdb,
                                           const EmulatedResponse** refused) {
  *refused = nullptr;
  if (cdb.size() < 10 || cdb[0] != kOpRead10 || !HasBlocks(device)) return std::nullopt;
  const auto* whole = FindCommand(device, cdb);
  if (whole != nullptr && whole->first.prefix.size() > kBlockKeyLength) return std::nullopt;
  // A block's key whose answer holds more than a block is a whole request's answer.
  if (whole != nullptr && whole->first.prefix.size() == kBlockKeyLength &&
      whole->second.front().data.size() > kBlockSize)
    return std::nullopt;
  const std::uint32_t first = be::Read32(cdb, 2);
  const std::uint32_t count = be::Read16(cdb, 7);
  const EmulatedResponse* capacity = FirstAnswer(device, kOpReadCapacity);
  if (capacity != nullptr && capacity->status == SS_COMP && capacity->data.size() >= 4) {
    const std::uint64_t last = be::Read32(capacity->data, 0);
    if (std::uint64_t{first} + count > last + 1) {
      EmulatedResponse out;
      out.status = SS_ERR;
      out.sense.assign(std::begin(kOutOfRangeSense), std::end(kOutOfRangeSense));
      return out;
    }
  }
  EmulatedResponse out;
  std::vector<std::uint8_t> key(kBlockKeyLength, 0);
  key[0] = kOpRead10;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t block = first + i;
    key[2] = static_cast<std::uint8_t>(block >> 24);
    key[3] = static_cast<std::uint8_t>(block >> 16);
    key[4] = static_cast<std::uint8_t>(block >> 8);
    key[5] = static_cast<std::uint8_t>(block);
    const auto* found = FindCommand(device, key);
    const std::size_t at = out.data.size();
    out.data.resize(at + kBlockSize, 0);
    if (found == nullptr || found->first.prefix.size() != kBlockKeyLength) continue;
    const EmulatedResponse& r = found->second.front();
    if (r.status != SS_COMP) {
      *refused = &r;
      return out;
    }
    std::copy_n(r.data.begin(), std::min(r.data.size(), kBlockSize),
                out.data.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}
// The INQUIRY of the bus scan (scsi/Commands.h): standard data, 36 bytes, LUN 0.
constexpr std::uint8_t kScanInquiry[] = {kOpInquiry, 0, 0, 0, 36, 0};

}  // namespace

const EmulatedResponse* FirstAnswer(const EmulatedDevice& device, std::uint8_t opcode) {
  const auto it = device.commands.lower_bound(CommandKey(opcode));
  if (it == device.commands.end() || it->first.prefix[0] != opcode) return nullptr;
  return &it->second[0];
}

std::uint8_t DeviceTypeOf(const EmulatedDevice& device) {
  const EmulatedResponse* inquiry = FirstAnswer(device, kOpInquiry);
  return inquiry != nullptr && !inquiry->data.empty()
             ? static_cast<std::uint8_t>(inquiry->data[0] & 0x1F)
             : std::uint8_t{0};
}

std::optional<DeviceAddress> FirstCdRomDevice(const EmulatedBus& bus) {
  if (bus.manager != SS_COMP) return std::nullopt;
  for (std::size_t ha = 0; ha < bus.adapters.size(); ++ha) {
    const EmulatedAdapter& adapter = bus.adapters[ha];
    if (adapter.status == SS_INVALID_HA) continue;
    for (std::size_t t = 0; t < adapter.targets.size(); ++t) {
      const auto& device = adapter.targets[t];
      if (!device || device->gdtStatus != SS_COMP) continue;
      const auto* inquiry = FindCommand(*device, kScanInquiry);
      if (inquiry == nullptr) continue;
      const EmulatedResponse& first = inquiry->second[0];
      if (first.status == SS_COMP && !first.data.empty() &&
          (first.data[0] & 0x1F) == kCdRomDeviceType)
        return DeviceAddress{static_cast<std::uint8_t>(ha), static_cast<std::uint8_t>(t)};
    }
  }
  return std::nullopt;
}

EmulatedBackend::EmulatedBackend(EmulatedBus bus)
    : EmulatedBackend(std::move(bus), base::MachineClock()) {}

EmulatedBackend::EmulatedBackend(EmulatedBus bus, std::shared_ptr<base::Clock> clock)
    : bus_(std::move(bus)),
      clock_(std::move(clock)),
      virtualClock_(dynamic_cast<base::VirtualClock*>(clock_.get()) != nullptr) {
  for (const EmulatedAdapter& a : bus_.adapters)
    for (const auto& d : a.targets)
      if (d) {
        anyDelay_ = anyDelay_ || d->medium.has_value();
        for (const auto& [opcode, answers] : d->commands)
          for (const EmulatedResponse& r : answers) anyDelay_ = anyDelay_ || r.delay.count() != 0;
      }
}

std::uint32_t EmulatedBackend::SupportInfo() {
  return (static_cast<std::uint32_t>(bus_.manager) << 8) |
         static_cast<std::uint32_t>(bus_.adapters.size());
}

std::vector<ReceivedRequest> EmulatedBackend::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void EmulatedBackend::KeepLog(bool keep) {
  std::lock_guard lock(mutex_);
  keepLog_ = keep;
  if (!keep) received_.clear();
}

AdapterOutcome EmulatedBackend::HostAdapterInquiry(const Request& request) {
  if (request.haId >= bus_.adapters.size()) return {SS_INVALID_HA, 0, {}};
  const EmulatedAdapter& a = bus_.adapters[request.haId];
  return {a.status, a.scsiId, a.identifier, a.maxTransfer};
}

const EmulatedDevice* EmulatedBackend::Find(std::uint8_t ha, std::uint8_t target,
                                            std::uint8_t lun) const {
  if (ha >= bus_.adapters.size() || lun != 0) return nullptr;
  const auto& targets = bus_.adapters[ha].targets;
  return target < targets.size() && targets[target] ? &*targets[target] : nullptr;
}

DeviceTypeOutcome EmulatedBackend::GetDeviceType(const Request& request) {
  const EmulatedDevice* d = Find(request.haId, request.target, request.lun);
  if (d == nullptr) return {request.haId >= bus_.adapters.size() ? SS_INVALID_HA : SS_NO_DEVICE, 0};
  // The type is the one INQUIRY gives.
  return {d->gdtStatus, DeviceTypeOf(*d)};
}

bool EmulatedBackend::Immediate(const Request& request) {
  if (!anyDelay_ || virtualClock_) return true;
  std::lock_guard lock(mutex_);
  const EmulatedDevice* d = Find(request.haId, request.target, request.lun);
  if (d == nullptr) return true;
  if (d->medium) return false;
  const auto* command = FindCommand(*d, request.cdb());
  if (command == nullptr) return true;
  const auto used = used_.find({request.haId, request.target, &command->first});
  const std::size_t next = used == used_.end() ? 0 : used->second;
  return command->second[std::min(next, command->second.size() - 1)].delay.count() == 0;
}

ExecOutcome EmulatedBackend::Execute(const Request& request) {
  const EmulatedResponse* r = nullptr;
  std::optional<MediumAnswer> fromMedium;
  {
    std::lock_guard lock(mutex_);
    if (keepLog_) {
      ReceivedRequest& logged =
          received_.emplace_back(ReceivedRequest{request, request.data.size()});
      logged.request.data = {};
    }
    if (const EmulatedDevice* d = Find(request.haId, request.target, request.lun)) {
      const auto* command = FindCommand(*d, request.cdb());
      if (d->medium) {
        // READ TOC: the operation code alone is the device's ATIP, not its table of contents.
        const bool hasKey =
            command != nullptr && (request.opcode() != 0x43 || command->first.prefix.size() > 1);
        fromMedium = ServeMedium(*d->medium, media_[{request.haId, request.target}], request.cdb(),
                                 request.data, hasKey);
      }
      const EmulatedResponse* refused = nullptr;
      if (fromMedium) {
        // The medium has answered.
      } else if (auto blocks = ReadBlocks(*d, request.cdb(), &refused)) {
        if (refused != nullptr) return refused->Outcome(request.data.size());
        const ExecOutcome outcome = blocks->Outcome(request.data.size());
        std::copy_n(blocks->data.begin(), outcome.bytesMoved, request.data.begin());
        return outcome;
      } else if (command != nullptr) {
        const EmulatedAnswers& answers = command->second;
        std::size_t& used = used_[{request.haId, request.target, &command->first}];
        r = &answers[std::min(used, answers.size() - 1)];
        ++used;
      }
    } else {
      ExecOutcome none;
      none.status = request.haId >= bus_.adapters.size() ? SS_INVALID_HA : SS_ERR;
      if (none.status == SS_ERR) none.hostStatus = HASTAT_SEL_TO;
      return none;
    }
  }
  if (fromMedium) {
    clock_->Wait(fromMedium->time);
    return fromMedium->outcome;
  }
  if (r == nullptr) {
    ExecOutcome refused;
    refused.status = SS_ERR;
    refused.targetStatus = STATUS_CHKCOND;
    refused.sense.assign(std::begin(kInvalidOpcodeSense), std::end(kInvalidOpcodeSense));
    return refused;
  }
  // The bus's answers never change once loaded, so `r` stays valid without the lock.
  if (r->delay.count() > 0) clock_->Wait(r->delay);
  const ExecOutcome outcome = r->Outcome(request.data.size());
  std::copy_n(r->data.begin(), outcome.bytesMoved, request.data.begin());
  return outcome;
}

}  // namespace aspi
