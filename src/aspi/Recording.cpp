#include "aspi/Recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace aspi {
namespace {

constexpr std::size_t kTargets = 8;

std::string Reason(int error) {
  return std::strerror(error);
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw RecordingError(path + ": cannot write the profile: " + reason);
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

RecordingBackend::RecordingBackend(std::shared_ptr<Backend> inner) : inner_(std::move(inner)) {}

EmulatedAdapter& RecordingBackend::Adapter(std::uint8_t haId) {
  if (bus_.adapters.size() <= haId) bus_.adapters.resize(haId + 1u);
  return bus_.adapters[haId];
}

std::uint32_t RecordingBackend::SupportInfo() {
  const std::uint32_t info =
      inner_ ? inner_->SupportInfo() : static_cast<std::uint32_t>(SS_NO_ASPI) << 8;
  std::lock_guard lock(mutex_);
  bus_.manager = static_cast<std::uint8_t>(info >> 8);
  bus_.adapters.resize(info & 0xFF);
  return info;
}

void RecordingBackend::HostAdapterInquiry(SRB_HAInquiry& srb) {
  if (!inner_) {
    srb::StoreStatus(srb.data(), SS_NO_ASPI);
    return;
  }
  inner_->HostAdapterInquiry(srb);
  const std::uint8_t ha = srb[SRB_HAInquiry::SRB_HaId];
  const std::uint8_t status = srb::LoadStatus(srb.data());
  std::lock_guard lock(mutex_);
  if (status == SS_INVALID_HA && ha >= bus_.adapters.size()) return;
  EmulatedAdapter& a = Adapter(ha);
  a.status = status;
  a.scsiId = srb[SRB_HAInquiry::HA_SCSI_ID];
  const std::uint8_t* id = srb.data() + SRB_HAInquiry::HA_Identifier;
  a.identifier.assign(reinterpret_cast<const char*>(id),
                      std::find(id, id + SRB_HAInquiry::kIdentifierLen, 0) - id);
}

void RecordingBackend::GetDeviceType(SRB_GDEVBlock& srb) {
  if (!inner_) {
    srb::StoreStatus(srb.data(), SS_NO_ASPI);
    return;
  }
  inner_->GetDeviceType(srb);
  const std::uint8_t ha = srb[SRB_GDEVBlock::SRB_HaId];
  const std::uint8_t target = srb[SRB_GDEVBlock::SRB_Target];
  const std::uint8_t status = srb::LoadStatus(srb.data());
  if (target >= kTargets || srb[SRB_GDEVBlock::SRB_Lun] != 0 || status == SS_INVALID_HA) return;
  std::lock_guard lock(mutex_);
  auto& slot = Adapter(ha).targets[target];
  if (!slot) slot.emplace();
  slot->gdtStatus = status;
}

void RecordingBackend::ExecScsiCommand(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer) {
  using E = SRB_ExecSCSICmd;
  if (!inner_) {
    srb::StoreStatus(srb.data(), SS_NO_ASPI);
    return;
  }
  SRB_ExecSCSICmd own = srb;
  own[E::SRB_Status] = SS_PENDING;
  std::vector<std::uint8_t> data(buffer.begin(), buffer.end());
  inner_->ExecScsiCommand(own, data);
  const std::uint8_t status = srb::AwaitFinalStatus(own.data());

  const std::uint8_t ha = own[E::SRB_HaId];
  const std::uint8_t target = own[E::SRB_Target];
  if (target < kTargets && own[E::SRB_Lun] == 0 && status != SS_INVALID_HA &&
      status != SS_NO_DEVICE) {
    EmulatedResponse response;
    response.status = status;
    response.data = data;
    const std::size_t room = std::min<std::size_t>(own[E::SRB_SenseLen], E::kSenseMax);
    const std::uint8_t* sense = own.data() + E::SenseArea;
    if (std::any_of(sense, sense + room, [](std::uint8_t b) { return b != 0; }))
      response.sense.assign(sense, sense + room);
    std::lock_guard lock(mutex_);
    auto& slot = Adapter(ha).targets[target];
    if (!slot) slot.emplace();
    slot->commands[own[E::CDBByte]] = std::move(response);
  }

  std::copy(data.begin(), data.end(), buffer.begin());
  std::memcpy(srb.data(), own.data(), E::SRB_Status);
  std::memcpy(srb.data() + E::SRB_Status + 1, own.data() + E::SRB_Status + 1,
              E::kSize - E::SRB_Status - 1);
  srb::StoreStatus(srb.data(), status);
}

std::string RecordingBackend::DeviceNote(std::uint8_t haId, std::uint8_t target) {
  return inner_ ? inner_->DeviceNote(haId, target) : std::string();
}

EmulatedBus RecordingBackend::Recorded() const {
  std::lock_guard lock(mutex_);
  EmulatedBus bus = bus_;
  // A target without a device that received no command is what an unlisted target is.
  for (EmulatedAdapter& a : bus.adapters)
    for (auto& slot : a.targets)
      if (slot && slot->gdtStatus == SS_NO_DEVICE && slot->commands.empty()) slot.reset();
  return bus;
}

void WriteRecordedProfile(const std::string& path, const EmulatedBus& bus, bool force) {
  namespace fs = std::filesystem;
  if (path.empty()) Fail(path, "no file name");
  const std::string text = ToProfileJson(bus);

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

  if (force) {
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      error = errno;
      ::unlink(temp.c_str());
      Fail(path, Reason(error));
    }
    return;
  }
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
