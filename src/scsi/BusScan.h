// The bus scan: every host adapter the manager reports, targets 0 to 7 at LUN 0, each device
// identified with INQUIRY, a log line per finding, and the CD-ROM devices kept in DeviceList.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One device the scan found. DeviceName holds 8-bit characters (ISO-8859-1) as the drive sent them.
struct DiskDevices {
  std::uint16_t HaId = 0;
  std::uint16_t TargetId = 0;
  std::uint16_t Lun = 0;
  std::uint16_t DeviceType = 0;
  std::string DeviceName;
};

// The CD-ROM devices of the last scan, in scan order (adapter, then target). Empty before a scan.
extern std::vector<std::unique_ptr<DiskDevices>> DeviceList;

// Names of peripheral device types 0 to 9; other types have none.
extern const std::array<const char*, 10> DeviceTypeNames;

// Where the scan writes its log: one call per line, in order.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Add(const std::string& line) = 0;
};

// Where the scan asks why a device failed INQUIRY (the manager's note on it, e.g. access to its
// device node refused): a line for the log, or empty.
using DeviceNoteSource = std::function<std::string(std::uint8_t haId, std::uint8_t target)>;

// The peripheral device type of CD-ROM devices, the ones DeviceList keeps.
inline constexpr std::uint16_t kCdRomDeviceType = 5;

// What the scan found, as values: every adapter that answered its inquiry and every device that
// answered get device type, with what its INQUIRY gave. Texts are ISO-8859-1, the fixed fields
// with the blanks and NULs that pad them removed from their end.
struct ScannedDevice {
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  bool inquiryOk = false;
  // When inquiryOk:
  std::uint8_t type = 0;
  std::string vendor, product, revision;
};
struct ScannedAdapter {
  std::uint8_t number = 0;
  std::uint8_t status = 0;  // the adapter inquiry's final status
  std::string identifier;
  std::uint8_t scsiId = 0;
  std::vector<ScannedDevice> devices;
};
struct BusScanResult {
  bool managerReady = false;
  std::vector<ScannedAdapter> adapters;  // SS_INVALID_HA adapters are left out
};

// Empties DeviceList, scans every adapter and appends the log to `log`; after a device's
// "Inquiry failed..??" line comes the note `notes` gives, if any. Returns what it found.
BusScanResult ScanBus(LineSink& log, const DeviceNoteSource& notes = {});

// Sends INQUIRY to the device of `device` (HaId, TargetId, Lun). On success sets DeviceType and
// DeviceName and returns true; otherwise returns false and leaves the record as it was. With
// `found`, also fills its INQUIRY fields. Throws base::ERangeError, before sending, when a number
// does not fit its CDB or request block byte.
bool InquireDevice(DiskDevices& device, ScannedDevice* found = nullptr);
