#include "app/Backends.h"

#include <filesystem>
#include <ostream>

#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "aspi/Recording.h"
#include "aspi/System.h"

namespace {

std::shared_ptr<aspi::Backend> ChooseBackend(const Options& options) {
  if (options.emulateProfile)
    return std::make_shared<aspi::EmulatedBackend>(aspi::LoadProfile(*options.emulateProfile));
  return aspi::MakeSystemBackend();
}

}  // namespace

std::shared_ptr<aspi::Backend> SelectBackend(const Options& options) {
  if (!options.recordProfile) return ChooseBackend(options);
  std::error_code ec;
  if (!options.force && std::filesystem::exists(*options.recordProfile, ec))
    throw aspi::RecordingError(*options.recordProfile +
                               ": the file exists already (--force overwrites it)");
  return std::make_shared<aspi::RecordingBackend>(ChooseBackend(options));
}

bool SaveRecording(const Options& options, std::ostream& err) {
  if (!options.recordProfile) return true;
  const auto recorder = std::dynamic_pointer_cast<aspi::RecordingBackend>(aspi::InstalledBackend());
  if (!recorder) return true;
  try {
    aspi::WriteRecordedProfile(*options.recordProfile, recorder->Recorded(), options.force);
  } catch (const aspi::RecordingError& error) {
    err << "orvanta: " << error.what() << '\n';
    return false;
  }
  return true;
}
