#include "app/Backends.h"

#include <ostream>

#include "aspi/Emulated.h"
#include "aspi/System.h"

namespace {

bool AnyMedium(const aspi::EmulatedBus& bus) {
  for (const aspi::EmulatedAdapter& adapter : bus.adapters)
    for (const auto& device : adapter.targets)
      if (device && device->medium) return true;
  return false;
}

// A scan of an emulated bus runs on virtual time, and so does the window on a bus whose drives
// hold a medium model (its scan window's scans); every other run on the machine's clock.
std::shared_ptr<base::Clock> ClockFor(const Options& options, const aspi::EmulatedBus* bus) {
  if (bus && (options.mode == Options::Mode::Scan ||
              (options.mode == Options::Mode::Window && AnyMedium(*bus))))
    return std::make_shared<base::VirtualClock>();
  return base::MachineClock();
}

struct Chosen {
  std::shared_ptr<aspi::Backend> backend;
  std::shared_ptr<base::Clock> clock;
};

Chosen ChooseBackend(const Options& options) {
  if (options.emulateProfile) {
    aspi::EmulatedBus bus = aspi::LoadProfile(*options.emulateProfile);
    auto clock = ClockFor(options, &bus);
    auto emulated = std::make_shared<aspi::EmulatedBackend>(std::move(bus), clock);
    // A scan sends a command for every few blocks: the emulated bus keeps no log of them.
    if (options.mode == Options::Mode::Scan) emulated->KeepLog(false);
    return {emulated, clock};
  }
  return {aspi::MakeSystemBackend(), ClockFor(options, nullptr)};
}

// The hot-plug side of `backend`, sharing its ownership; null for a bus that never changes.
std::shared_ptr<aspi::HotPlug> HotPlugOf(const std::shared_ptr<aspi::Backend>& backend) {
  aspi::HotPlug* devices = backend ? backend->Hotplug() : nullptr;
  return devices ? std::shared_ptr<aspi::HotPlug>(backend, devices) : nullptr;
}

}  // namespace

BusChoice SelectBackend(const Options& options) {
  if (!options.recordProfile) {
    Chosen chosen = ChooseBackend(options);
    return {chosen.backend, nullptr, HotPlugOf(chosen.backend), chosen.clock};
  }
  aspi::CheckProfileTarget(*options.recordProfile, options.force);
  Chosen inner = ChooseBackend(options);
  auto recorder = std::make_shared<aspi::Recorder>(inner.backend);
  return {recorder, recorder, HotPlugOf(inner.backend), inner.clock};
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
