// The real-drive backend: the SCSI devices of this Linux machine, reached through SCSI generic
// (SG_IO on /dev/sgN, or on /dev/srN where the sg driver is not loaded).
//
// - Adapters and devices come from sysfs once, when the backend is made (Sysfs.h): adapter
//   numbers follow the Linux hosts and channels that have devices, targets are the Linux target
//   ids, and only LUN 0 is served.
// - Each execute request opens the device node, sends the CDB and closes the node again, so a
//   drive that was replaced or whose permissions changed is met as it is now. The node is opened
//   read-write and non-blocking (no medium needed); where write access is refused it is opened
//   read-only, which is enough for the reading commands (the kernel lets SET CD SPEED and SEND
//   OPC INFORMATION through only for a node opened for writing).
// - Requests complete synchronously: the outcome is handed over before ExecScsiCommand returns.
//   The thread sleeps in the ioctl; every command has a timeout, so every request ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/SgPassThrough.h"
#include "aspi/Sysfs.h"

namespace aspi {

// Time a command may take before the kernel aborts it. An optimum power calibration can take
// the drive much longer than any of the other commands the program sends.
inline constexpr unsigned kCommandTimeoutSeconds = 30;
inline constexpr unsigned kSendOpcTimeoutSeconds = 120;
inline constexpr std::uint8_t kOpSendOpcInformation = 0x54;

// The timeout for a CDB whose byte 0 is `opcode`.
unsigned CommandTimeoutSeconds(std::uint8_t opcode);

struct SgOptions {
  std::filesystem::path sysfsRoot = "/sys";
  std::filesystem::path deviceDir = "/dev";
  std::shared_ptr<PassThrough> passThrough;  // LinuxPassThrough when null
};

class SgBackend : public Backend {
 public:
  explicit SgBackend(SgOptions options = {});

  // The adapters in ASPI order, as numbered when the backend was made.
  const std::vector<AdapterEntry>& adapters() const { return adapters_; }

  std::uint32_t SupportInfo() override;
  AdapterOutcome HostAdapterInquiry(const Request& request) override;
  DeviceTypeOutcome GetDeviceType(const Request& request) override;
  void ExecScsiCommand(const Request& request, Completion done) override;
  // After a request that could not open the device node: for refused access, the node, the fact
  // and how to get access (the node's group); for any other reason, the node and the reason.
  std::string DeviceNote(std::uint8_t haId, std::uint8_t target) override;

 private:
  const SysfsDevice* Find(std::uint8_t haId, std::uint8_t target) const;
  std::filesystem::path NodePath(const SysfsDevice& device) const;
  // Opens the node, read-write or else read-only; a descriptor or -errno.
  int OpenNode(const std::filesystem::path& node);

  SgOptions options_;
  std::vector<AdapterEntry> adapters_;
  std::mutex mutex_;
  std::map<std::pair<std::uint8_t, std::uint8_t>, int>
      openErrors_;  // errno of the last failed open
};

}  // namespace aspi
