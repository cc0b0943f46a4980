// The ASPI stand-in: GetASPI32SupportInfo and SendASPI32Command (declared in aspi/Wnaspi32.h)
// served by one backend, chosen once at start.
//
// SendASPI32Command reads the block once into a Request, hands it to the backend and writes the
// outcome back into the block: the answer fields first, the status byte last (which wakes a
// thread waiting on it). A host adapter inquiry's answer (HA_Count, HA_SCSI_ID, HA_Identifier)
// is written here and nowhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "aspi/Backend.h"

namespace aspi {

// Makes `backend` the manager for the rest of the run (tests may install another). With none
// installed the manager is not ready: GetASPI32SupportInfo reports status SS_NO_ASPI and no
// adapters, and every request ends with SS_NO_ASPI.
void InstallBackend(std::shared_ptr<Backend> backend);

// The installed backend's note on the last failure at this device (Backend::DeviceNote), or empty.
std::string DeviceNote(std::uint8_t haId, std::uint8_t target);

// The installed backend's ClaimDevice and ReleaseDevice (Backend.h). Without a backend there is
// nothing to hold.
ClaimOutcome ClaimDevice(std::uint8_t haId, std::uint8_t target);
void ReleaseDevice(std::uint8_t haId, std::uint8_t target);

// Sees every block handed to SendASPI32Command as it was handed over, before the manager reads
// it: a bus analyser's view, for tests. Null stops it.
using BlockTap = std::function<void(std::span<const std::uint8_t> block)>;
void SetBlockTap(BlockTap tap);

}  // namespace aspi
