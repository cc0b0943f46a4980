// The choice of the ASPI manager's backend from the command line, in one place.
#pragma once

#include <memory>

#include "app/Options.h"
#include "aspi/Backend.h"

// The emulated bus of --emulate PROFILE, else the drives of this machine (null where there is no
// real-drive backend: the manager then reports not ready). Throws aspi::ProfileError for a
// profile that can't be read or is refused.
std::shared_ptr<aspi::Backend> SelectBackend(const Options& options);
