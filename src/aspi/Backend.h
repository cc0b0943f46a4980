// The transport seam of the ASPI stand-in. A backend answers the three request kinds; the stand-in
// (Aspi.h) picks one at start and routes every SendASPI32Command to it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "scsi/Wnaspi32.h"

namespace aspi {

class Backend {
 public:
  virtual ~Backend() = default;

  // The value GetASPI32SupportInfo returns: manager status in bits 8-15, adapter count in 0-7.
  virtual std::uint32_t SupportInfo() = 0;

  // Fills HA_SCSI_ID and HA_Identifier and writes the final status before returning.
  virtual void HostAdapterInquiry(SRB_HAInquiry& srb) = 0;

  // Writes the final status before returning: SS_COMP when a device answers at the block's
  // target and LUN, SS_NO_DEVICE otherwise.
  virtual void GetDeviceType(SRB_GDEVBlock& srb) = 0;

  // Runs the block's CDB. Moves at most SRB_BufLen bytes of the answer into `buffer` (already
  // resolved from SRB_BufPointer and cut to SRB_BufLen), the sense bytes (at most SRB_SenseLen)
  // into SenseArea on CHECK CONDITION, and then publishes the final status with srb::StoreStatus,
  // before returning or later from another thread. The block and the buffer stay alive until the
  // status is non-zero.
  virtual void ExecScsiCommand(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer) = 0;

  // A line for the scan log that explains why the last request to this device failed where the
  // user can act on it (for example, access to its device node refused), or empty.
  virtual std::string DeviceNote(std::uint8_t /*haId*/, std::uint8_t /*target*/) { return {}; }
};

}  // namespace aspi
