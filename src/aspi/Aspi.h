// The ASPI stand-in: GetASPI32SupportInfo and SendASPI32Command (declared in scsi/Wnaspi32.h)
// served by one backend, chosen once at start.
#pragma once

#include <memory>
#include <string>

#include "aspi/Backend.h"

namespace aspi {

// Makes `backend` the manager for the rest of the run (tests may install another). With none
// installed the manager is not ready: GetASPI32SupportInfo reports status SS_NO_ASPI and no
// adapters, and every request ends with SS_NO_ASPI.
void InstallBackend(std::shared_ptr<Backend> backend);

// The installed backend, or null.
std::shared_ptr<Backend> InstalledBackend();

// The installed backend's note on the last failure at this device (Backend::DeviceNote), or empty.
std::string DeviceNote(std::uint8_t haId, std::uint8_t target);

}  // namespace aspi
