// The backend for the drives of this machine (Linux SCSI generic), used whenever no emulated bus
// is asked for.
#pragma once

#include <filesystem>
#include <memory>

#include "aspi/Backend.h"

namespace aspi {

// The real-drive backend (SgBackend) on the devices sysfs shows under `sysfsRoot`. Where sysfs
// has no SCSI layer, a backend whose manager is not ready (SS_NO_ASPI, no adapters, every
// request refused) and which only gives the hint on what is missing (NoDriveHint).
std::shared_ptr<Backend> MakeSystemBackend(const std::filesystem::path& sysfsRoot = "/sys");

}  // namespace aspi
