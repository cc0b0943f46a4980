#include "aspi/Recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/BigEndian.h"
#include "base/OutputFile.h"

namespace aspi {
namespace {

constexpr std::size_t kTargets = 8;

std::string Reason(int error) {
  return std::strerror(error);
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw ProfileWriteError(path + ": cannot write the profile: " + reason);
}

// Writes all of `text` to `fd`; 0 or an errno.
int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Creates `path` (O_EXCL), writes `text`, flushes it to disk and closes it; 0 or an errno. A file
// that was created is removed again when anything after its creation fails.
int CreateAndWrite(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = WriteAll(fd, text);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

Recorder::Recorder(std::shared_ptr<Backend> inner) : inner_(std::move(inner)) {}

RecordedAdapter& Recorder::AdapterAt(std::uint8_t haId) {
  if (adapters_.size() <= haId) adapters_.resize(haId + 1u);
  return adapters_[haId];
}

std::uint32_t Recorder::SupportInfo() {
  const std::uint32_t info =
      inner_ ? inner_->SupportInfo() : static_cast<std::uint32_t>(SS_NO_ASPI) << 8;
  std::lock_guard lock(mutex_);
  manager_ = static_cast<std::uint8_t>(info >> 8);
  adapters_.resize(info & 0xFF);
  return info;
}

AdapterOutcome Recorder::HostAdapterInquiry(const Request& request) {
  if (!inner_) return {SS_NO_ASPI, 0, {}};
  AdapterOutcome outcome = inner_->HostAdapterInquiry(request);
  std::lock_guard lock(mutex_);
  if (outcome.status == SS_INVALID_HA && request.haId >= adapters_.size()) return outcome;
  EmulatedAdapter& a = AdapterAt(request.haId).info;
  a.status = outcome.status;
  a.scsiId = outcome.scsiId;
  // As the block holds it: at most 16 bytes, up to the first zero byte.
  const std::string& id = outcome.identifier;
  a.identifier = id.substr(0, std::min({id.find('\0'), id.size(), SRB_HAInquiry::kIdentifierLen}));
  a.maxTransfer = std::clamp(outcome.maxTransfer, std::uint32_t{2048}, SRB_ExecSCSICmd::kBufLenMax);
  return outcome;
}

DeviceTypeOutcome Recorder::GetDeviceType(const Request& request) {
  if (!inner_) return {SS_NO_ASPI, 0};
  const DeviceTypeOutcome outcome = inner_->GetDeviceType(request);
  if (request.target >= kTargets || request.lun != 0 || outcome.status == SS_INVALID_HA)
    return outcome;
  std::lock_guard lock(mutex_);
  auto& slot = AdapterAt(request.haId).targets[request.target];
  if (!slot) slot.emplace();
  slot->gdtStatus = outcome.status;
  return outcome;
}

void Recorder::LeaveBulkReads() {
  std::lock_guard lock(mutex_);
  leaveBulkReads_ = true;
}

void Recorder::KeepMedium(std::uint8_t haId, std::uint8_t target, Medium medium) {
  std::lock_guard lock(mutex_);
  media_[{haId, target}] = std::move(medium);
}

void Recorder::Keep(const Request& request, const ExecOutcome& outcome) {
  if (request.target >= kTargets || request.lun != 0 || outcome.status == SS_INVALID_HA ||
      outcome.status == SS_NO_DEVICE)
    return;
  {
    std::lock_guard lock(mutex_);
    if (leaveBulkReads_ && (request.opcode() == 0xBE || request.opcode() == 0xA8)) return;
  }
  EmulatedResponse answer;
  answer.status = outcome.status;
  answer.data.assign(request.data.begin(), request.data.end());
  const std::size_t room = std::min<std::size_t>(outcome.sense.size(), request.senseRoom);
  if (std::any_of(outcome.sense.begin(), outcome.sense.begin() + room,
                  [](std::uint8_t b) { return b != 0; }))
    answer.sense.assign(outcome.sense.begin(), outcome.sense.begin() + room);
  if (outcome.hostStatus != HASTAT_OK) answer.hostStatus = outcome.hostStatus;
  if (outcome.targetStatus != answer.DefaultTargetStatus())
    answer.targetStatus = outcome.targetStatus;

  std::lock_guard lock(mutex_);
  auto& slot = AdapterAt(request.haId).targets[request.target];
  if (!slot) slot.emplace();
  // The CDB as stated (the stand-in lets no request through without one; a direct caller's empty
  // CDB counts as its operation code).
  const auto cdb = request.cdb();
  std::vector<std::uint8_t> stated(cdb.begin(), cdb.end());
  if (stated.empty()) stated.push_back(request.opcode());
  RecordedDevice::AnswerRuns& runs = slot->commands[request.opcode()][stated];
  if (!runs.empty() && runs.back().first == answer)
    ++runs.back().second;
  else
    runs.emplace_back(std::move(answer), 1);
}

ExecOutcome Recorder::Execute(const Request& request) {
  if (!inner_) {
    ExecOutcome none;
    none.status = SS_NO_ASPI;
    return none;
  }
  ExecOutcome outcome = inner_->Execute(request);
  Keep(request, outcome);
  return outcome;
}

bool Recorder::Immediate(const Request& request) {
  return !inner_ || inner_->Immediate(request);
}

std::string Recorder::DeviceNote(std::uint8_t haId, std::uint8_t target) {
  return inner_ ? inner_->DeviceNote(haId, target) : std::string();
}

std::string Recorder::NoDriveHint() {
  return inner_ ? inner_->NoDriveHint() : std::string();
}

ClaimOutcome Recorder::ClaimDevice(std::uint8_t haId, std::uint8_t target) {
  return inner_ ? inner_->ClaimDevice(haId, target) : ClaimOutcome::kGoAhead;
}

bool Recorder::DeviceGone(std::uint8_t haId, std::uint8_t target) {
  return inner_ && inner_->DeviceGone(haId, target);
}

WriteAccess Recorder::DeviceWriteAccess(std::uint8_t haId, std::uint8_t target) {
  return inner_ ? inner_->DeviceWriteAccess(haId, target) : WriteAccess::kUnknown;
}

void Recorder::ReleaseDevice(std::uint8_t haId, std::uint8_t target) {
  if (inner_) inner_->ReleaseDevice(haId, target);
}

EmulatedBus Recorder::Recorded() const {
  std::lock_guard lock(mutex_);
  EmulatedBus bus;
  bus.manager = manager_;
  for (const RecordedAdapter& a : adapters_) {
    EmulatedAdapter& out = bus.adapters.emplace_back(a.info);
    for (std::size_t t = 0; t < kTargets; ++t) {
      const auto& slot = a.targets[t];
      // A target without a device that received no command is what an unlisted target is.
      if (!slot || (slot->gdtStatus == SS_NO_DEVICE && slot->commands.empty())) continue;
      EmulatedDevice& device = out.targets[t].emplace();
      device.gdtStatus = slot->gdtStatus;
      const auto medium = media_.find({static_cast<std::uint8_t>(&a - adapters_.data()),
                                       static_cast<std::uint8_t>(t)});
      if (medium != media_.end()) {
        Medium m = medium->second;
        // The blocks READ(10) got, where they are not what the model gives by itself.
        if (const auto reads = slot->commands.find(0x28); reads != slot->commands.end())
          for (const auto& [cdb, runs] : reads->second) {
            if (cdb.size() < 9 || runs.empty() || runs.front().first.status != SS_COMP) continue;
            const std::uint32_t first = be::Read32(cdb, 2);
            const std::uint32_t count = be::Read16(cdb, 7);
            const auto& bytes = runs.front().first.data;
            for (std::uint32_t i = 0; i < count && first + i < m.blocks; ++i) {
              if ((std::size_t{i} + 1) * m.blockSize > bytes.size()) break;
              std::vector<std::uint8_t> block(bytes.begin() + std::size_t{i} * m.blockSize,
                                              bytes.begin() + (std::size_t{i} + 1) * m.blockSize);
              std::vector<std::uint8_t> own(m.blockSize, 0);
              own[0] = static_cast<std::uint8_t>((first + i) >> 24);
              own[1] = static_cast<std::uint8_t>((first + i) >> 16);
              own[2] = static_cast<std::uint8_t>((first + i) >> 8);
              own[3] = static_cast<std::uint8_t>(first + i);
              if (block != own) m.data[first + i] = std::move(block);
            }
          }
        device.medium = std::move(m);
      }
      for (const auto& [opcode, byCdb] : slot->commands) {
        if (device.medium && (opcode == 0x28 || opcode == 0xA8 || opcode == 0xBE)) continue;
        // One CDB with this operation code: keyed by the operation code, as in any profile.
        const bool oneCdb = byCdb.size() == 1;
        for (const auto& [cdb, runs] : byCdb) {
          EmulatedAnswers& answers = device.commands[oneCdb ? CommandKey(opcode) : CommandKey(cdb)];
          for (std::size_t r = 0; r < runs.size(); ++r) {
            // The last answer repeats by itself; earlier ones are given as often as they came.
            const std::size_t times = r + 1 == runs.size() ? 1 : runs[r].second;
            answers.insert(answers.end(), times, runs[r].first);
          }
        }
      }
    }
  }
  return bus;
}

void CheckProfileTarget(const std::string& path, bool force) {
  struct stat st {};
  if (!force) {
    if (::lstat(path.c_str(), &st) == 0)
      throw ProfileWriteError(path + ": the file exists already (--force overwrites it)");
    return;
  }
  if (const std::string kind = base::NotARegularFile(path); !kind.empty())
    throw ProfileWriteError(path + ": is " + kind +
                            ", not a regular file (--force overwrites only regular files)");
}

void WriteProfile(const std::string& path, const EmulatedBus& bus, bool force) {
  namespace fs = std::filesystem;
  if (path.empty()) Fail(path, "no file name");
  const std::string text = ToProfileJson(bus);
  if (force) {
    if (const std::string kind = base::NotARegularFile(path); !kind.empty())
      throw ProfileWriteError(path + ": is " + kind + ", not a regular file (not overwritten)");
    // A file that is there, or a symbolic link: new contents in place, through the link, so that
    // the file keeps its mode, owner and links.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
      if (const int error = base::OverwriteFile(path, text); error != 0) Fail(path, Reason(error));
      return;
    }
  }

  // A temporary file beside the target, so that the final step is a rename or link within one
  // file system.
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    temp = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                      std::to_string(counter++) + ".tmp"))
               .string();
    error = CreateAndWrite(temp, text);
  }
  if (error != 0) Fail(path, Reason(error));

  // link() fails with EEXIST instead of replacing an existing file.
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return;
  }
  error = errno;
  ::unlink(temp.c_str());
  if (error == EEXIST) Fail(path, "the file exists already (not overwritten)");
  if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS) {
    // A file system without hard links: create the file itself, exclusively.
    error = CreateAndWrite(path, text);
    if (error == EEXIST) Fail(path, "the file exists already (not overwritten)");
    if (error != 0) Fail(path, Reason(error));
    return;
  }
  Fail(path, Reason(error));
}

}  // namespace aspi
