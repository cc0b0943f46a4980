#include "app/Backends.h"

#include "aspi/Emulated.h"
#include "aspi/System.h"

std::shared_ptr<aspi::Backend> SelectBackend(const Options& options) {
  if (options.emulateProfile)
    return std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(*options.emulateProfile));
  return aspi::MakeSystemBackend();
}
