#include "aspi/Aspi.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "aspi/BufferTable.h"

namespace aspi {
namespace {

// Runs one drive's requests, one after the other, on a thread of its own.
class DriveWorker {
 public:
  // Held while one of the drive's requests runs, on the worker or on a submitting thread.
  std::mutex running;

  DriveWorker() : thread_([this] { Loop(); }) {}
  ~DriveWorker() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  DriveWorker(const DriveWorker&) = delete;
  DriveWorker& operator=(const DriveWorker&) = delete;

  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and every posted request has been served
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// Functions installed for the life of a scope, each under its own number. Asking whether there
// are any takes no lock.
template <class F>
class Listeners {
 public:
  std::uint64_t Add(F f) {
    std::lock_guard lock(mutex_);
    list_.emplace_back(++lastId_, std::move(f));
    count_ = list_.size();
    return lastId_;
  }
  void Remove(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(list_, [id](const auto& entry) { return entry.first == id; });
    count_ = list_.size();
  }
  bool Any() const { return count_ != 0; }
  // Calls each with `args`, outside the lock (one may remove itself meanwhile).
  template <class... Args>
  void Call(const Args&... args) {
    if (!Any()) return;
    std::vector<std::pair<std::uint64_t, F>> list;
    {
      std::lock_guard lock(mutex_);
      list = list_;
    }
    for (const auto& [id, f] : list) f(args...);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, F>> list_;
  std::uint64_t lastId_ = 0;
  std::atomic<std::size_t> count_{0};
};

// The stand-in's state: the backend, the drives' workers, the observers and taps, and what a
// waiter sleeps on.
class Manager {
 public:
  ~Manager() { StopWorkers(); }

  void Install(std::shared_ptr<Backend> backend) {
    StopWorkers();
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
  }

  std::shared_ptr<Backend> Current() {
    std::lock_guard lock(mutex_);
    return backend_;
  }

  // The drive's worker, made when the drive is first addressed. A thread remembers the last one
  // it asked for until the workers are replaced.
  DriveWorker& WorkerFor(std::uint8_t haId, std::uint8_t target) {
    struct Last {
      std::uint64_t generation = 0;
      std::pair<std::uint8_t, std::uint8_t> drive;
      DriveWorker* worker = nullptr;
    };
    thread_local Last last;
    const std::pair<std::uint8_t, std::uint8_t> drive{haId, target};
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    if (last.worker && last.generation == generation && last.drive == drive) return *last.worker;
    std::lock_guard lock(mutex_);
    auto& worker = workers_[drive];
    if (!worker) worker = std::make_unique<DriveWorker>();
    last = {generation_.load(std::memory_order_relaxed), drive, worker.get()};
    return *worker;
  }

  Listeners<RequestObserver>& observers() { return observers_; }
  Listeners<BlockTap>& taps() { return taps_; }

  // Stores the final status and wakes the waiters; the block is not touched after the store.
  // A waiter counts itself in before it looks at the status, so either it sees the status or
  // this sees it waiting and wakes it under the lock it waits with.
  void Finish(std::uint8_t* block, std::uint8_t status) {
    std::atomic_ref<std::uint8_t>(block[1]).store(status, std::memory_order_seq_cst);
    if (waiters_.load(std::memory_order_seq_cst) == 0) return;
    { const std::lock_guard lock(doneMutex_); }
    done_.notify_all();
  }

  std::uint8_t Await(const std::uint8_t* block) {
    if (const std::uint8_t status = srb::LoadStatus(block); status != SS_PENDING) return status;
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    std::uint8_t status;
    {
      std::unique_lock lock(doneMutex_);
      done_.wait(lock, [&] {
        status = std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(block[1]))
                     .load(std::memory_order_seq_cst);
        return status != SS_PENDING;
      });
    }
    waiters_.fetch_sub(1, std::memory_order_seq_cst);
    return status;
  }

 private:
  void StopWorkers() {
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::unique_ptr<DriveWorker>> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
      generation_.fetch_add(1, std::memory_order_release);
    }
    workers.clear();  // each serves what was posted to it, then ends
  }

  std::mutex mutex_;
  std::shared_ptr<Backend> backend_;
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::unique_ptr<DriveWorker>> workers_;
  Listeners<RequestObserver> observers_;
  Listeners<BlockTap> taps_;
  std::atomic<std::uint64_t> generation_{1};
  std::atomic<unsigned> waiters_{0};
  std::mutex doneMutex_;
  std::condition_variable done_;
};

Manager& TheManager() {
  static Manager manager;
  return manager;
}

thread_local RequestRecord* t_receipt = nullptr;

// The record of a request that has ended, read from its block once the outcome is written, and
// `data`, the part of the data area the request named.
RequestRecord RecordOf(const std::uint8_t* block, std::uint8_t status,
                       std::span<const std::uint8_t> data, std::uint32_t bytesMoved) {
  RequestRecord r;
  r.command = block[0];
  r.status = status;
  if (block[0] > SC_EXEC_SCSI_CMD) {
    r.kind = RequestRecord::Kind::Other;  // a block of an unknown kind: only its first byte
    return r;
  }
  r.haId = block[SRB_ExecSCSICmd::SRB_HaId];
  switch (block[0]) {
    case SC_HA_INQUIRY: {
      using H = SRB_HAInquiry;
      r.kind = RequestRecord::Kind::AdapterInquiry;
      r.adapterIdentifier.assign(block + H::HA_Identifier,
                                 block + H::HA_Identifier + H::kIdentifierLen);
      r.adapterScsiId = block[H::HA_SCSI_ID];
      break;
    }
    case SC_GET_DEV_TYPE: {
      using G = SRB_GDEVBlock;
      r.kind = RequestRecord::Kind::DeviceType;
      r.targetId = block[G::SRB_Target];
      r.lun = block[G::SRB_Lun];
      r.deviceType = block[G::SRB_DeviceType];
      break;
    }
    case SC_EXEC_SCSI_CMD: {
      using E = SRB_ExecSCSICmd;
      r.kind = RequestRecord::Kind::Execute;
      r.targetId = block[E::SRB_Target];
      r.lun = block[E::SRB_Lun];
      const std::size_t cdbLength = std::min<std::size_t>(block[E::SRB_CDBLen], E::kCdbMax);
      r.cdb.assign(block + E::CDBByte, block + E::CDBByte + cdbLength);
      r.transferLength = srb::Le32(block + E::SRB_BufLen);
      r.hostStatus = block[E::SRB_HaStat];
      r.targetStatus = block[E::SRB_TargStat];
      if (status == SS_COMP) {
        r.data.assign(data.begin(),
                      data.begin() + std::min<std::size_t>(r.transferLength, data.size()));
      } else {
        const std::size_t senseLength = std::min<std::size_t>(block[E::SRB_SenseLen], E::kSenseMax);
        r.sense.assign(block + E::SenseArea, block + E::SenseArea + senseLength);
      }
      r.bytesTransferred = bytesMoved;
      break;
    }
  }
  return r;
}

// The end of a request: its record to the observers and the submitter's receipt, then the status.
// A request the submitting thread runs itself has no waiter to wake.
enum class Waiter { kMaybe, kNone };

void End(std::uint8_t* block, std::uint8_t status, RequestRecord* receipt,
         std::span<const std::uint8_t> data = {}, std::uint32_t bytesMoved = 0,
         Waiter waiter = Waiter::kMaybe) {
  Manager& manager = TheManager();
  const bool observed = manager.observers().Any();
  if (receipt || observed) {
    RequestRecord record = RecordOf(block, status, data, bytesMoved);
    if (observed) manager.observers().Call(record);
    if (receipt) *receipt = std::move(record);
  }
  if (waiter == Waiter::kNone)
    srb::StoreStatus(block, status);
  else
    manager.Finish(block, status);
}

// Runs an execute request on the drive's behalf and ends it, its status byte last.
void Serve(Backend& backend, const Request& request, std::uint8_t* block, RequestRecord* receipt,
           DriveWorker& worker, Waiter waiter) {
  using E = SRB_ExecSCSICmd;
  const std::lock_guard running(worker.running);
  ExecOutcome outcome;
  try {
    outcome = backend.Execute(request);
  } catch (const std::exception&) {
    outcome = ExecOutcome{};
    outcome.status = SS_ERR;
  }
  block[E::SRB_HaStat] = outcome.hostStatus;
  block[E::SRB_TargStat] = outcome.targetStatus;
  std::memset(block + E::SenseArea, 0, request.senseRoom);
  std::copy_n(outcome.sense.begin(), std::min<std::size_t>(outcome.sense.size(), request.senseRoom),
              block + E::SenseArea);
  End(block, outcome.status == SS_PENDING ? SS_ERR : outcome.status, receipt, request.data,
      std::min<std::uint32_t>(outcome.bytesMoved, request.data.size()), waiter);
}

// The addressing fields, at the same offsets in a get device type and an execute request.
Request RequestOf(const std::uint8_t* block) {
  using G = SRB_GDEVBlock;
  static_assert(G::SRB_Target == SRB_ExecSCSICmd::SRB_Target &&
                G::SRB_Lun == SRB_ExecSCSICmd::SRB_Lun && G::SRB_HaId == SRB_ExecSCSICmd::SRB_HaId);
  Request request;
  request.kind = block[G::SRB_Cmd];
  request.haId = block[G::SRB_HaId];
  if (request.kind != SC_HA_INQUIRY) {
    request.target = block[G::SRB_Target];
    request.lun = block[G::SRB_Lun];
  }
  return request;
}

std::uint32_t AnswerAdapterInquiry(Backend& backend, std::uint8_t* block) {
  using H = SRB_HAInquiry;
  const AdapterOutcome outcome = backend.HostAdapterInquiry(RequestOf(block));
  // An adapter that answers with another status still names itself; one that does not exist or
  // a manager that is not ready does not.
  if (outcome.status != SS_INVALID_HA && outcome.status != SS_NO_ASPI) {
    block[H::HA_Count] = static_cast<std::uint8_t>(backend.SupportInfo() & 0xFF);
    block[H::HA_SCSI_ID] = outcome.scsiId;
    // The scan reuses one block for every adapter: the whole field is cleared first.
    std::memset(block + H::HA_Identifier, 0, H::kIdentifierLen);
    std::copy_n(outcome.identifier.begin(), std::min(outcome.identifier.size(), H::kIdentifierLen),
                block + H::HA_Identifier);
    srb::SetLe32(block + H::HA_MaxTransfer,
                 std::min(outcome.maxTransfer, SRB_ExecSCSICmd::kBufLenMax));
  }
  End(block, outcome.status, t_receipt);
  return outcome.status;
}

std::uint32_t AnswerDeviceType(Backend& backend, std::uint8_t* block) {
  using G = SRB_GDEVBlock;
  const DeviceTypeOutcome outcome = backend.GetDeviceType(RequestOf(block));
  if (outcome.status == SS_COMP) block[G::SRB_DeviceType] = outcome.deviceType;
  End(block, outcome.status, t_receipt);
  return outcome.status;
}

std::uint32_t RunExecute(std::shared_ptr<Backend> backend, std::uint8_t* block) {
  using E = SRB_ExecSCSICmd;
  Request request = RequestOf(block);
  request.cdbLength = block[E::SRB_CDBLen];
  if (request.cdbLength == 0 || request.cdbLength > E::kCdbMax) {
    End(block, SS_INVALID_SRB, t_receipt);
    return SS_INVALID_SRB;
  }
  std::copy_n(block + E::CDBByte, request.cdbLength, request.cdbBytes.begin());
  request.senseRoom =
      static_cast<std::uint8_t>(std::min<std::size_t>(block[E::SRB_SenseLen], E::kSenseMax));

  const std::uint32_t length = srb::Le32(block + E::SRB_BufLen);
  if (length > E::kBufLenMax) {
    End(block, SS_INVALID_SRB, t_receipt);
    return SS_INVALID_SRB;
  }
  if (length > 0) {
    const auto buffer = ResolveBuffer(srb::Le32(block + E::SRB_BufPointer));
    if (!buffer || buffer->size() < length) {
      End(block, SS_INVALID_SRB, t_receipt);
      return SS_INVALID_SRB;
    }
    request.data = buffer->first(length);
    const std::uint8_t flags = block[E::SRB_Flags];
    request.direction =
        (flags & SRB_DIR_OUT) && !(flags & SRB_DIR_IN) ? Direction::kOut : Direction::kIn;
  }

  // The block and its data area stay alive and untouched by their owner until the status is no
  // longer pending; whoever runs the request stores it last.
  RequestRecord* receipt = t_receipt;
  DriveWorker& worker = TheManager().WorkerFor(request.haId, request.target);
  if (backend->Immediate(request)) {
    Serve(*backend, request, block, receipt, worker, Waiter::kNone);
    return srb::LoadStatus(block);
  }
  worker.Post([backend = std::move(backend), request, block, receipt, &worker] {
    Serve(*backend, request, block, receipt, worker, Waiter::kMaybe);
  });
  return SS_PENDING;
}

}  // namespace

void InstallBackend(std::shared_ptr<Backend> backend) {
  TheManager().Install(std::move(backend));
}

std::string DeviceNote(std::uint8_t haId, std::uint8_t target) {
  auto backend = TheManager().Current();
  return backend ? backend->DeviceNote(haId, target) : std::string();
}

std::string NoDriveHint() {
  auto backend = TheManager().Current();
  return backend ? backend->NoDriveHint() : std::string();
}

ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target) {
  auto backend = TheManager().Current();
  return backend ? backend->ClaimDevice(haId, target) : ClaimOutcome::kGoAhead;
}

void ReleaseDevice(std::uint8_t haId, std::uint8_t target) {
  if (auto backend = TheManager().Current()) backend->ReleaseDevice(haId, target);
}

bool DeviceGone(std::uint8_t haId, std::uint8_t target) {
  auto backend = TheManager().Current();
  return backend && backend->DeviceGone(haId, target);
}

WriteAccess DeviceWriteAccess(std::uint8_t haId, std::uint8_t target) {
  auto backend = TheManager().Current();
  return backend ? backend->DeviceWriteAccess(haId, target) : WriteAccess::kUnknown;
}

std::uint8_t AwaitStatus(const std::uint8_t* block) {
  return TheManager().Await(block);
}

ObserverScope::ObserverScope(RequestObserver observer)
    : id_(TheManager().observers().Add(std::move(observer))) {}
ObserverScope::~ObserverScope() {
  TheManager().observers().Remove(id_);
}

ReceiptScope::ReceiptScope(RequestRecord& into) : previous_(t_receipt) {
  t_receipt = &into;
}
ReceiptScope::~ReceiptScope() {
  t_receipt = previous_;
}

BlockTapScope::BlockTapScope(BlockTap tap) : id_(TheManager().taps().Add(std::move(tap))) {}
BlockTapScope::~BlockTapScope() {
  TheManager().taps().Remove(id_);
}

}  // namespace aspi

std::uint32_t GetASPI32SupportInfo() {
  auto backend = aspi::TheManager().Current();
  if (!backend) return static_cast<std::uint32_t>(SS_NO_ASPI) << 8;
  return backend->SupportInfo();
}

std::uint32_t SendASPI32Command(void* srb) {
  auto* block = static_cast<std::uint8_t*>(srb);
  if (block == nullptr) return SS_INVALID_SRB;
  const std::uint8_t kind = block[0];
  const std::size_t size = kind == SC_HA_INQUIRY     ? SRB_HAInquiry::kSize
                           : kind == SC_GET_DEV_TYPE ? SRB_GDEVBlock::kSize
                                                     : SRB_ExecSCSICmd::kSize;
  aspi::TheManager().taps().Call(
      std::span<const std::uint8_t>(block, kind <= SC_EXEC_SCSI_CMD ? size : 1));
  auto backend = aspi::TheManager().Current();
  if (!backend) {
    aspi::End(block, SS_NO_ASPI, aspi::t_receipt);
    return SS_NO_ASPI;
  }
  switch (kind) {
    case SC_HA_INQUIRY:
      return aspi::AnswerAdapterInquiry(*backend, block);
    case SC_GET_DEV_TYPE:
      return aspi::AnswerDeviceType(*backend, block);
    case SC_EXEC_SCSI_CMD:
      return aspi::RunExecute(std::move(backend), block);
    default:
      aspi::End(block, SS_INVALID_CMD, aspi::t_receipt);
      return SS_INVALID_CMD;
  }
}
