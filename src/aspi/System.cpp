#include "aspi/System.h"

#include <filesystem>
#include <system_error>

#include "aspi/SgBackend.h"

namespace aspi {
namespace {

// A machine without the SCSI layer in sysfs: the manager is not ready, as without a backend, and
// the hint says which driver to load.
class NoScsiLayer : public Backend {
 public:
  explicit NoScsiLayer(std::filesystem::path sysfsRoot) : sysfsRoot_(std::move(sysfsRoot)) {}
  std::uint32_t SupportInfo() override { return static_cast<std::uint32_t>(SS_NO_ASPI) << 8; }
  AdapterOutcome HostAdapterInquiry(const Request& /*request*/) override {
    return {SS_NO_ASPI, 0, {}};
  }
  DeviceTypeOutcome GetDeviceType(const Request& /*request*/) override { return {SS_NO_ASPI, 0}; }
  ExecOutcome Execute(const Request& /*request*/) override {
    ExecOutcome none;
    none.status = SS_NO_ASPI;
    return none;
  }
  bool Immediate(const Request& /*request*/) override { return true; }
  std::string NoDriveHint() override { return NoDriveHintText(DiagnoseNoDrive(sysfsRoot_)); }

 private:
  std::filesystem::path sysfsRoot_;
};

}  // namespace

std::shared_ptr<Backend> MakeSystemBackend(const std::filesystem::path& sysfsRoot) {
  // Without the SCSI layer in sysfs there is nothing to scan: the manager reports not ready.
  std::error_code ec;
  if (!std::filesystem::is_directory(sysfsRoot / "class" / "scsi_host", ec))
    return std::make_shared<NoScsiLayer>(sysfsRoot);
  return std::make_shared<SgBackend>(SgOptions{.sysfsRoot = sysfsRoot});
}

}  // namespace aspi
