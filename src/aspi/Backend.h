// The transport seam of the ASPI stand-in. The stand-in (Aspi.h) reads each request block once
// into a Request value and hands it to the one backend installed at start; the backend answers
// with an outcome value. Only the stand-in writes request blocks: a backend never sees one.
//
// Backends are synchronous and have no threads of their own: every method returns its outcome.
// The stand-in calls Execute on the worker of the request's drive (adapter and target): one
// drive's requests come in order, one at a time, while requests to different drives may arrive
// at the same time from their own workers. So a backend keeps per-drive state apart and guards
// what drives share.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "aspi/Wnaspi32.h"

namespace aspi {

class HotPlug;  // aspi/HotPlug.h

enum class Direction : std::uint8_t { kNone, kIn, kOut };

// One request as its block states it.
struct Request {
  std::uint8_t kind = SC_EXEC_SCSI_CMD;  // SC_HA_INQUIRY, SC_GET_DEV_TYPE or SC_EXEC_SCSI_CMD
  std::uint8_t haId = 0;
  std::uint8_t target = 0;  // not for SC_HA_INQUIRY
  std::uint8_t lun = 0;     // not for SC_HA_INQUIRY
  // Execute requests only:
  std::array<std::uint8_t, SRB_ExecSCSICmd::kCdbMax> cdbBytes{};
  std::uint8_t cdbLength = 0;  // 1 to 16
  Direction direction = Direction::kNone;
  std::span<std::uint8_t> data;  // the data area, SRB_BufLen bytes (at most 128 KiB); or empty
  std::uint8_t senseRoom = 0;    // SRB_SenseLen, at most 16

  std::span<const std::uint8_t> cdb() const { return {cdbBytes.data(), cdbLength}; }
  std::uint8_t opcode() const { return cdbBytes[0]; }
};

// The end of a host adapter inquiry.
struct AdapterOutcome {
  std::uint8_t status = SS_COMP;
  std::uint8_t scsiId = 7;
  std::string identifier;  // ISO-8859-1; the stand-in writes at most 16 bytes of it
  // The largest data area one request to a device of this adapter may have; the stand-in reports
  // at most SRB_ExecSCSICmd::kBufLenMax.
  std::uint32_t maxTransfer = SRB_ExecSCSICmd::kBufLenMax;
};

// The end of a get device type request.
struct DeviceTypeOutcome {
  std::uint8_t status = SS_COMP;
  std::uint8_t deviceType = 0;  // peripheral device type, written when status is SS_COMP
};

// The end of an execute request.
struct ExecOutcome {
  std::uint8_t status = SS_COMP;            // the final SRB_Status, never SS_PENDING
  std::uint8_t hostStatus = HASTAT_OK;      // SRB_HaStat
  std::uint8_t targetStatus = STATUS_GOOD;  // SRB_TargStat: the device's SCSI status
  std::vector<std::uint8_t> sense;          // fixed format; the stand-in keeps senseRoom bytes
  std::uint32_t bytesMoved = 0;             // bytes of the data area the answer filled

  bool operator==(const ExecOutcome&) const = default;
};

// The answer to a claim on a device for the time of one inspection.
// Whether this program may open a device for writing. Linux's command filter lets through the
// commands that change a drive's settings (SET CD SPEED, SET STREAMING, SEND OPC INFORMATION)
// only on a node opened for writing.
enum class WriteAccess : std::uint8_t {
  kUnknown,   // the backend cannot tell, or no kernel filter stands between (the emulated bus)
  kGranted,   // the device's node opens for reading and writing
  kRefused,   // it opens for reading only (permissions)
};

enum class ClaimOutcome : std::uint8_t {
  kGoAhead,  // held, or nothing to hold or that could be held: send the inspection's commands
  kInUse,    // another program holds the device exclusively: send it nothing
};

class Backend {
 public:
  virtual ~Backend() = default;

  // The value GetASPI32SupportInfo returns: manager status in bits 8-15, adapter count in 0-7.
  virtual std::uint32_t SupportInfo() = 0;

  virtual AdapterOutcome HostAdapterInquiry(const Request& request) = 0;

  // SS_COMP when a device answers at the request's target and LUN, SS_NO_DEVICE otherwise.
  virtual DeviceTypeOutcome GetDeviceType(const Request& request) = 0;

  // Runs the request's CDB and returns when it has ended: the answer is in request.data, which
  // stays valid for the call.
  virtual ExecOutcome Execute(const Request& request) = 0;

  // True when Execute will answer this request at once (an emulated answer without a delay): the
  // stand-in then runs it on the submitting thread, as a worker would, and saves the hand-over.
  // A request that may take a drive's time is never immediate.
  virtual bool Immediate(const Request& /*request*/) { return false; }

  // A line for the scan log that explains why the last request to this device failed where the
  // user can act on it (for example, access to its device node refused), or empty.
  virtual std::string DeviceNote(std::uint8_t /*haId*/, std::uint8_t /*target*/) { return {}; }

  // After a scan that listed no CD-ROM drive: one line that says why, where the user can act on
  // it (a driver to load, no drive there), or empty (nothing to tell, or the scan log's notes on
  // devices that could not be opened say it already).
  virtual std::string NoDriveHint() { return {}; }

  // Holds the device for the requests of one inspection, so that no other program gets it
  // meanwhile and none that holds it now is disturbed; ReleaseDevice ends the hold. Called with
  // no request in progress. By default there is nothing to hold (the emulated bus).
  virtual ClaimOutcome ClaimDevice(std::uint8_t /*haId*/, std::uint8_t /*target*/) {
    return ClaimOutcome::kGoAhead;
  }
  // Ends the hold of ClaimDevice, if any; a device not held is left alone.
  virtual void ReleaseDevice(std::uint8_t /*haId*/, std::uint8_t /*target*/) {}

  // True when the device at this address was there and has been taken away (unplugged): asked
  // after a command failed, to tell a vanished drive from a failing one. Never, by default.
  virtual bool DeviceGone(std::uint8_t /*haId*/, std::uint8_t /*target*/) { return false; }

  // The backend's drives as they come and go (HotPlug.h), owned by the backend; null for a bus
  // that never changes.
  virtual HotPlug* Hotplug() { return nullptr; }

  // Whether the device at this address could be opened for writing now (see WriteAccess). Asked
  // outside a hold: it may open and close the device's node. kUnknown by default.
  virtual WriteAccess DeviceWriteAccess(std::uint8_t /*haId*/, std::uint8_t /*target*/) {
    return WriteAccess::kUnknown;
  }
};

}  // namespace aspi
