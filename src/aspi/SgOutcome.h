// How the end of a pass-through request becomes the final status and sense area of an execute
// request. The one place where Linux' view of a request (system call, host byte, driver byte,
// SCSI status, sense) is mapped to ASPI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/SgPassThrough.h"

namespace aspi {

// - SS_COMP only when the system call succeeded, the host byte and the driver byte are 0 and the
//   SCSI status is GOOD.
// - CHECK CONDITION (driver byte 0 or DRIVER_SENSE, host byte 0): SS_ERR with the sense in fixed
//   format (so the key is in byte 2).
// - Anything else (failed system call, host or driver error, timeout, another SCSI status such
//   as BUSY, GOOD with a driver byte): SS_ERR without sense.
// The host status tells a selection timeout, a command timeout, a bus reset, a parity error and
// other adapter faults apart (HostAdapterStatus); the target status is the device's SCSI status
// byte. The residual count plays no part in the status (several host drivers report it wrongly);
// it gives bytesMoved only.
ExecOutcome MapOutcome(const PassThroughResult& result, std::size_t dataLength);

// The ASPI host adapter status for Linux' host byte, driver byte and a failed system call.
std::uint8_t HostAdapterStatus(const PassThroughResult& result);

// Sense data in fixed format (response code 0x70 current or 0x71 deferred): fixed-format data as
// it is; descriptor format (0x72/0x73) converted, carrying the key, ASC and ASCQ and, where the
// descriptors hold them, the information field, the command-specific information, the
// sense-key-specific bytes and the stream bits (filemark, EOM, ILI). Empty in, empty out.
std::vector<std::uint8_t> FixedFormatSense(std::span<const std::uint8_t> sense);

}  // namespace aspi
