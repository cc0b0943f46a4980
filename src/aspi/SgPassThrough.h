// The operating system's side of one SCSI request: open a device node, send one CDB, close.
//
// The Linux implementation issues the SG_IO ioctl (struct sg_io_hdr, interface 'S') itself
// rather than through sg3_utils' sg_pt layer. Both end in the same ioctl; calling it directly is
// shorter and keeps every field that the outcome mapping needs in plain view: SCSI status, host
// byte, driver byte and sense length. sg_pt reports the driver byte only folded into a result
// category, and what get_scsi_pt_transport_err() returns differs between its releases. /dev/sgN
// and /dev/srN accept the same request. Another system's pass-through fits behind the same
// interface, and so does the fake of the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace aspi {

enum class DataDirection { kNone, kFromDevice, kToDevice };

struct PassThroughRequest {
  std::span<const std::uint8_t> cdb;
  std::span<std::uint8_t> data;  // where the answer goes, or what goes out
  DataDirection direction = DataDirection::kNone;
  unsigned timeoutSeconds = 30;
};

// What the system reported about one request.
struct PassThroughResult {
  int sysError = 0;                 // errno of a failed ioctl; 0 when the request ran
  std::uint8_t scsiStatus = 0;      // the device's status byte (GOOD 0, CHECK CONDITION 2, ...)
  std::uint16_t hostStatus = 0;     // Linux host byte (DID_OK 0, DID_TIME_OUT 3, DID_ERROR 7)
  std::uint16_t driverStatus = 0;   // Linux driver byte (DRIVER_SENSE 0x08, DRIVER_TIMEOUT 6)
  std::vector<std::uint8_t> sense;  // the sense bytes the kernel wrote, as many as it said
  int residual = 0;                 // bytes of the data area not transferred, as reported
};

class PassThrough {
 public:
  virtual ~PassThrough() = default;
  // Opens a device node with open(2) flags; returns a descriptor, or -errno.
  virtual int Open(const std::string& path, int flags) = 0;
  virtual void Close(int fd) = 0;
  // Sends one request and blocks until it has ended or its timeout has passed.
  virtual PassThroughResult Execute(int fd, const PassThroughRequest& request) = 0;
};

// SG_IO on Linux.
class LinuxPassThrough : public PassThrough {
 public:
  int Open(const std::string& path, int flags) override;
  void Close(int fd) override;
  PassThroughResult Execute(int fd, const PassThroughRequest& request) override;
};

}  // namespace aspi
