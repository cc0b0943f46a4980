// How the end of a pass-through request becomes the final status and sense area of an execute
// request. The one place where Linux' view of a request (system call, host byte, driver byte,
// SCSI status, sense) is mapped to ASPI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "aspi/SgPassThrough.h"

namespace aspi {

struct AspiOutcome {
  std::uint8_t status = 0;          // SS_COMP or SS_ERR
  std::vector<std::uint8_t> sense;  // fixed format, at most the room given; empty: no sense
};

// - SS_COMP only when the system call succeeded, the host byte and the driver byte are 0 and the
//   SCSI status is GOOD.
// - CHECK CONDITION (driver byte 0 or DRIVER_SENSE, host byte 0): SS_ERR with the sense in fixed
//   format (so the key is in byte 2), cut to `senseRoom` bytes.
// - Anything else (failed system call, host or driver error, timeout, another SCSI status such
//   as BUSY, GOOD with a driver byte): SS_ERR without sense.
// The residual count plays no part: several host drivers report it wrongly.
AspiOutcome MapOutcome(const PassThroughResult& result, std::size_t senseRoom);

// Sense data in fixed format (response code 0x70 current or 0x71 deferred): fixed-format data as
// it is; descriptor format (0x72/0x73) converted, carrying the key, ASC and ASCQ and, where the
// descriptors hold them, the information field, the command-specific information, the
// sense-key-specific bytes and the stream bits (filemark, EOM, ILI). Empty in, empty out.
std::vector<std::uint8_t> FixedFormatSense(std::span<const std::uint8_t> sense);

}  // namespace aspi
