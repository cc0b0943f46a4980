// The SCSI devices of this machine as Linux shows them in sysfs, and their grouping into the
// numbered host adapters of the ASPI stand-in.
//
// Layout read (paths relative to the sysfs root, normally /sys):
//   class/scsi_generic/sgN/device -> the SCSI device folder, named H:C:T:L, with the files
//                                    type, vendor, model and rev
//   class/block/srN/device        -> the same, for CD-ROM block devices; used only when no
//                                    scsi_generic device exists (the sg driver is not loaded).
//                                    /dev/srN accepts the same SG_IO requests as /dev/sgN.
//   class/scsi_host/hostH/proc_name   the name of the host's driver ("ahci", "virtio_scsi", ...);
//                                    some drivers leave it empty or "(null)" (uas), and then
//   class/scsi_host/hostH/device/../driver  names it: the driver bound to the host's parent
//   class/block/srN/dev               the block node's "major:minor", for srN under a device
//                                    folder's block/
//   class/scsi_host/hostH/this_id     the host's own SCSI id, where the driver exports it
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace aspi {

// Linux SCSI address: host, channel, target, LUN.
struct ScsiAddress {
  unsigned host = 0;
  unsigned channel = 0;
  unsigned target = 0;
  unsigned lun = 0;

  auto operator<=>(const ScsiAddress&) const = default;
};

// Parses "H:C:T:L". Nothing for any other text.
std::optional<ScsiAddress> ParseScsiAddress(const std::string& text);

struct SysfsDevice {
  ScsiAddress address;
  int type = -1;                        // peripheral device type; -1 when sysfs does not say
  std::string vendor, model, revision;  // as sysfs gives them, without the line end
  std::string node;                     // device node name under /dev: "sg0" or "sr0"
  std::string blockNode;                // the CD-ROM block node under /dev ("sr0"), or empty
  std::string blockDevice;              // its "major:minor" as sysfs gives it, or empty
  // The largest transfer of one command the kernel lets through to the device (its block
  // queue's max_sectors_kb, in bytes); 0 when sysfs does not say (no block node).
  std::uint32_t maxTransfer = 0;
};

struct SysfsHost {
  std::string procName;       // the driver's name; empty when unreadable
  std::optional<int> thisId;  // only some drivers export it
};

struct SysfsView {
  std::vector<SysfsDevice> devices;     // sorted by address
  std::map<unsigned, SysfsHost> hosts;  // every host that has at least one listed device
  bool generic = false;                 // true: sg nodes; false: sr nodes (no sg driver)
};

// Reads the devices under `root`. Entries that vanish or cannot be read while reading are left
// out; a missing class folder is an empty list. Never throws for what sysfs holds.
SysfsView ReadSysfs(const std::filesystem::path& root);

// One host adapter as the stand-in numbers it: a Linux host and channel with at least one
// device at LUN 0.
struct AdapterEntry {
  unsigned host = 0;
  unsigned channel = 0;
  std::string identifier;            // the host's driver name (procName), at most 16 bytes
  std::uint8_t scsiId = 7;           // this_id, or 7 where there is none or it is negative
  std::vector<SysfsDevice> devices;  // LUN 0 devices, by target id
};

inline constexpr std::uint8_t kDefaultAdapterScsiId = 7;

// The largest data area of one request to an adapter's devices: the smallest limit sysfs gives
// for them, within the stand-in's data area; 64 KiB, which every Linux host takes, where sysfs
// gives none.
std::uint32_t AdapterMaxTransfer(const AdapterEntry& adapter);
inline constexpr std::size_t kMaxAspiAdapters = 255;

// Numbers the adapters 0, 1, ... in ascending host, then channel order. Hosts and channels
// without a device at LUN 0 get no number (empty IDE channels, unused AHCI ports), so the
// numbers stay small. Devices at other LUNs and at targets above 255 are left out: the request
// blocks cannot address them. At most 255 adapters.
std::vector<AdapterEntry> NumberAdapters(const SysfsView& view);

// Why the SCSI devices under `root` give no CD-ROM drive to list, as far as sysfs tells:
enum class NoDriveCause {
  kDriveNotOpened,  // a CD-ROM device with a node is there: opening it failed (the scan log's
                    // note on it says why, e.g. access refused)
  kNoSgDriver,      // no CD-ROM device node, and the sg driver is not loaded (class/scsi_generic
                    // and module/sg are missing; so are they without any SCSI layer)
  kNoDrive,         // the sg driver is loaded and no device is a CD-ROM device
};
NoDriveCause DiagnoseNoDrive(const std::filesystem::path& root);

// The hint for a cause, one line: "no /dev/sg* or /dev/sr* drive node; ..."; empty for
// kDriveNotOpened, whose scan log already has its note.
std::string NoDriveHintText(NoDriveCause cause);

}  // namespace aspi
