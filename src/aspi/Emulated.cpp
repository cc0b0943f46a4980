#include "aspi/Emulated.h"

#include <algorithm>
#include <thread>

namespace aspi {
namespace {

// Fixed-format sense of ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE.
constexpr std::uint8_t kInvalidOpcodeSense[] = {0x70, 0, 0x05, 0, 0, 0,    0,
                                                0x0A, 0, 0,    0, 0, 0x20, 0};
constexpr std::uint8_t kOpInquiry = 0x12;

}  // namespace

EmulatedBackend::EmulatedBackend(EmulatedBus bus) : bus_(std::move(bus)) {
  for (const EmulatedAdapter& a : bus_.adapters)
    for (const auto& d : a.targets)
      if (d)
        for (const auto& [opcode, answers] : d->commands)
          for (const EmulatedResponse& r : answers) anyDelay_ = anyDelay_ || r.delay.count() != 0;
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
  return {a.status, a.scsiId, a.identifier};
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
  DeviceTypeOutcome outcome{d->gdtStatus, 0};
  // The type is the one INQUIRY gives: the first answer of its first key (the operation code
  // alone where that is given).
  if (auto it = d->commands.lower_bound(CommandKey(kOpInquiry));
      it != d->commands.end() && it->first.prefix[0] == kOpInquiry && !it->second[0].data.empty())
    outcome.deviceType = it->second[0].data[0] & 0x1F;
  return outcome;
}

bool EmulatedBackend::Immediate(const Request& request) {
  if (!anyDelay_) return true;
  std::lock_guard lock(mutex_);
  const EmulatedDevice* d = Find(request.haId, request.target, request.lun);
  if (d == nullptr) return true;
  const auto* command = FindCommand(*d, request.cdb());
  if (command == nullptr) return true;
  const auto used = used_.find({request.haId, request.target, &command->first});
  const std::size_t next = used == used_.end() ? 0 : used->second;
  return command->second[std::min(next, command->second.size() - 1)].delay.count() == 0;
}

ExecOutcome EmulatedBackend::Execute(const Request& request) {
  const EmulatedResponse* r = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (keepLog_) {
      ReceivedRequest& logged =
          received_.emplace_back(ReceivedRequest{request, request.data.size()});
      logged.request.data = {};
    }
    if (const EmulatedDevice* d = Find(request.haId, request.target, request.lun)) {
      if (const auto* command = FindCommand(*d, request.cdb())) {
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
  if (r == nullptr) {
    ExecOutcome refused;
    refused.status = SS_ERR;
    refused.targetStatus = STATUS_CHKCOND;
    refused.sense.assign(std::begin(kInvalidOpcodeSense), std::end(kInvalidOpcodeSense));
    return refused;
  }
  // The bus's answers never change once loaded, so `r` stays valid without the lock.
  if (r->delay.count() > 0) std::this_thread::sleep_for(r->delay);
  const ExecOutcome outcome = r->Outcome(request.data.size());
  std::copy_n(r->data.begin(), outcome.bytesMoved, request.data.begin());
  return outcome;
}

}  // namespace aspi
