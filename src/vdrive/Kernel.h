// Setting a virtual drive up in the kernel and taking it down again: the TCMU backstore and the
// loopback LUN in configfs, the uio device the handler maps, and the SCSI device (srN, sgN) that
// the kernel makes of it. Every path is below the roots given, so that the layout can be built
// elsewhere; the program uses /sys/kernel/config, /sys and /dev.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vdrive {

struct KernelRoots {
  std::filesystem::path configfs = "/sys/kernel/config";
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path dev = "/dev";
};

// The configfs names of virtual drive `n`.
struct DriveNames {
  explicit DriveNames(unsigned n);
  unsigned number;
  std::string hba;     // core/user_N
  std::string device;  // orvantaN, also the dev_config's subject
  std::string wwn;     // the loopback target's naa. WWN
  std::string nexus;   // the initiator side's naa. WWN
};

class Kernel {
 public:
  explicit Kernel(KernelRoots roots = {}) : roots_(std::move(roots)) {}

  // Empty when configfs with the target modules is ready, else the one-line reason it is not.
  // Loads the modules (modprobe) and mounts configfs when they are missing and `prepare` is set.
  std::string Ready(bool prepare) const;

  // Whether any part of drive `n` exists in configfs.
  bool Exists(const DriveNames& names) const;

  // Creates and enables the TCMU backstore; returns the uio device's name (uioN). Throws
  // std::runtime_error with a one-line message.
  std::string CreateBackstore(const DriveNames& names, unsigned timeoutSeconds) const;
  // Creates the loopback target and links the backstore as its LUN 0: the kernel scans it.
  // Returns the SCSI address "H:C:T:L" of the new device.
  std::string LinkLun(const DriveNames& names) const;
  // The srN and sgN of a SCSI device once both nodes exist, waiting at most `wait`.
  std::optional<std::pair<std::string, std::string>> Nodes(const std::string& address,
                                                           std::chrono::milliseconds wait) const;
  // Removes the LUN and the loopback target (the SCSI device goes away).
  void UnlinkLun(const DriveNames& names) const;
  // Removes the backstore (its uio device goes away).
  void RemoveBackstore(const DriveNames& names) const;

  // The uio device whose name ends with the backstore's, or empty.
  std::string FindUio(const DriveNames& names) const;
  std::uint64_t MapSize(const std::string& uio) const;
  const KernelRoots& roots() const { return roots_; }

 private:
  std::filesystem::path Target() const { return roots_.configfs / "target"; }
  KernelRoots roots_;
};

}  // namespace vdrive
