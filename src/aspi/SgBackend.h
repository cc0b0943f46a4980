// The real-drive backend: the SCSI devices of this Linux machine, reached through SCSI generic
// (SG_IO on /dev/sgN, or on /dev/srN where the sg driver is not loaded).
//
// - Adapters and devices come from sysfs when the backend is made (Sysfs.h): adapter numbers
//   follow the Linux hosts and channels that have devices, targets are the Linux target ids, and
//   only LUN 0 is served. Rescan reads sysfs again after drives came or went: an adapter that
//   stays keeps its number, one that vanished answers no more (SS_INVALID_HA) and keeps its
//   number free for the same host and channel, and a new one gets the next number.
// - Outside an inspection (the scan), each execute request opens the device node, sends the CDB
//   and closes the node again, so a drive that was replaced or whose permissions changed is met
//   as it is now. The node is opened read-write and non-blocking (no medium needed); where write
//   access is refused it is opened read-only, which is enough for the reading commands (the
//   kernel lets SET CD SPEED and SEND OPC INFORMATION through only for a node opened for
//   writing).
// - For an inspection, ClaimDevice holds the drive as burning programs do: its CD-ROM block node
//   /dev/srN opened with O_EXCL (read-only: holding needs no more), then the node the commands
//   go through, /dev/sgN, also with O_EXCL; without the sg driver the commands go through
//   /dev/srN itself, opened once with O_EXCL. The held node carries every command until
//   ReleaseDevice closes both. EBUSY on an exclusive open means another program holds the drive
//   (a burner, or one that opened /dev/sgN exclusively): the claim is tried again a few times
//   over about two seconds, then the inspection is refused (kInUse). A mounted disc also makes
//   the kernel refuse O_EXCL on the block node: it is found in the mount table and the block node
//   is then not held. Any other failure (access refused, the node gone) holds what it can and
//   goes ahead; the commands then open their node as outside an inspection, with the same
//   read-only fallback and notes. The sg driver refuses O_EXCL on a node opened read-only, so
//   where only read access is granted the sg node is opened read-only and not held.
// - Execute runs SG_IO and returns when the command has ended; the stand-in calls it on the
//   drive's worker, so the caller's wait hook keeps running meanwhile (the window draws), and
//   different drives' commands run at the same time. Every command has a timeout, so every
//   request ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/HotPlug.h"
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

// How often and how far apart a claim on a drive that another program holds is tried.
inline constexpr unsigned kClaimAttempts = 5;
inline constexpr std::chrono::milliseconds kClaimInterval{500};

// True when the mount table `mountInfo` (the text of /proc/self/mountinfo) has a mount whose
// device is `majorMinor` ("11:0").
bool IsMounted(std::string_view mountInfo, std::string_view majorMinor);

struct SgOptions {
  std::filesystem::path sysfsRoot = "/sys";
  std::filesystem::path deviceDir = "/dev";
  std::shared_ptr<PassThrough> passThrough{};  // LinuxPassThrough when null
  std::filesystem::path mountInfo = "/proc/self/mountinfo";
  // Waits between the attempts of a claim; sleeps when null.
  std::function<void(std::chrono::milliseconds)> wait{};
};

class SgBackend : public Backend, public HotPlug {
 public:
  explicit SgBackend(SgOptions options = {});
  ~SgBackend() override;
  SgBackend(const SgBackend&) = delete;
  SgBackend& operator=(const SgBackend&) = delete;

  // The adapters in ASPI order, as numbered now; a vanished adapter is an entry without
  // devices.
  std::vector<AdapterEntry> adapters() const;
  // HotPlug: Rescan reads sysfs again (see above); nodes are those of options.deviceDir.
  bool Rescan() override;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> FindByNode(
      std::string_view node) const override;
  std::string BlockNodeOf(std::uint8_t haId, std::uint8_t target) const override;
  std::vector<std::string> BlockNodes() const override;
  std::filesystem::path DeviceFolder() const override { return options_.deviceDir; }
  std::filesystem::path SysfsRoot() const override { return options_.sysfsRoot; }
  HotPlug* Hotplug() override { return this; }

  std::uint32_t SupportInfo() override;
  AdapterOutcome HostAdapterInquiry(const Request& request) override;
  DeviceTypeOutcome GetDeviceType(const Request& request) override;
  ExecOutcome Execute(const Request& request) override;
  // After a request that could not open the device node: for refused access, the node, the fact
  // and how to get access (the node's group); for any other reason, the node and the reason.
  std::string DeviceNote(std::uint8_t haId, std::uint8_t target) override;
  // What sysfs tells of why there is no drive (DiagnoseNoDrive, NoDriveHintText).
  std::string NoDriveHint() override;
  ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target) override;
  void ReleaseDevice(std::uint8_t haId, std::uint8_t target) override;
  // True when the device listed at this address has left sysfs (unplugged), or its node now
  // belongs to another device.
  bool DeviceGone(std::uint8_t haId, std::uint8_t target) override;
  // Opens the device's node for reading and writing and closes it again: kGranted when that
  // works, kRefused when only the permissions refuse it, kUnknown otherwise (busy, gone).
  WriteAccess DeviceWriteAccess(std::uint8_t haId, std::uint8_t target) override;

 private:
  using Key = std::pair<std::uint8_t, std::uint8_t>;
  // The descriptors of a held device; -1 where not held.
  struct Held {
    int blockFd = -1;
    int commandFd = -1;
  };
  // One attempt at holding `device`: the held descriptors, or nothing when another program has
  // it (EBUSY), having closed what this attempt opened.
  std::optional<Held> TryHold(const SysfsDevice& device, bool mounted);
  void CloseHeld(const Held& held);

  std::optional<SysfsDevice> Find(std::uint8_t haId, std::uint8_t target) const;
  std::filesystem::path NodePath(const SysfsDevice& device) const;
  // Opens the node, read-write or else read-only; a descriptor or -errno.
  int OpenNode(const std::filesystem::path& node, int extraFlags = 0);

  SgOptions options_;
  // The numbered adapters; `present` is false for one that vanished. Guarded by adaptersMutex_:
  // a rescan and the drives' workers meet here.
  struct Slot {
    AdapterEntry adapter;
    bool present = true;
  };
  mutable std::mutex adaptersMutex_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::map<std::pair<std::uint8_t, std::uint8_t>, int>
      openErrors_;            // errno of the last failed open
  std::map<Key, Held> held_;  // guarded by mutex_: claims and drives' workers meet here
};

}  // namespace aspi
