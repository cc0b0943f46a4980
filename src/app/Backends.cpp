#include "app/Backends.h"

#include <filesystem>
#include <ostream>

#include "aspi/Emulated.h"
#include "aspi/System.h"

namespace {

std::shared_ptr<aspi::Backend> ChooseBackend(const Options& options) {
  if (options.emulateProfile)
    return std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(*options.emulateProfile));
  return aspi::MakeSystemBackend();
}

}  // namespace

BusChoice SelectBackend(const Options& options) {
  if (!options.recordProfile) {
    auto backend = ChooseBackend(options);
    return {backend, nullptr, std::dynamic_pointer_cast<aspi::SgBackend>(backend)};
  }
  std::error_code ec;
  if (!options.force && std::filesystem::exists(*options.recordProfile, ec))
    throw aspi::ProfileWriteError(*options.recordProfile +
                                  ": the file exists already (--force overwrites it)");
  auto inner = ChooseBackend(options);
  auto recorder = std::make_shared<aspi::Recorder>(inner);
  return {recorder, recorder, std::dynamic_pointer_cast<aspi::SgBackend>(inner)};
}

bool SaveRecording(const Options& options, const aspi::Recorder* recorder, std::ostream& err) {
  if (!options.recordProfile || recorder == nullptr) return true;
  try {
    aspi::WriteProfile(*options.recordProfile, recorder->Recorded(), options.force);
  } catch (const aspi::ProfileWriteError& error) {
    err << "orvanta: " << error.what() << '\n';
    return false;
  }
  return true;
}
