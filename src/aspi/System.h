// The backend for the drives of this machine (Linux SCSI generic), used whenever no emulated bus
// is asked for.
#pragma once

#include <memory>

#include "aspi/Backend.h"

namespace aspi {

// The real-drive backend, or null where there is none (the manager then reports not ready).
std::shared_ptr<Backend> MakeSystemBackend();

}  // namespace aspi
