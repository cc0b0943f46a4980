#include "aspi/System.h"

#include <filesystem>
#include <system_error>

#include "aspi/SgBackend.h"

namespace aspi {

std::shared_ptr<Backend> MakeSystemBackend() {
  // Without the SCSI layer in sysfs there is nothing to scan: the manager reports not ready.
  std::error_code ec;
  if (!std::filesystem::is_directory("/sys/class/scsi_host", ec)) return nullptr;
  return std::make_shared<SgBackend>();
}

}  // namespace aspi
