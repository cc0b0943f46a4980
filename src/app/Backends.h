// The choice of the ASPI manager's backend from the command line, in one place.
#pragma once

#include <iosfwd>
#include <memory>

#include "app/Options.h"
#include "aspi/Backend.h"
#include "aspi/HotPlug.h"
#include "aspi/Recording.h"
#include "base/Clock.h"

struct BusChoice {
  std::shared_ptr<aspi::Backend> backend;    // what to install; null: the manager is not ready
  std::shared_ptr<aspi::Recorder> recorder;  // with --record: the same object as `backend`
  std::shared_ptr<aspi::HotPlug> drives;     // the drives of this machine (null when emulated)
  std::shared_ptr<base::Clock> clock;        // what the backend's answers take time on
};

// The emulated bus of --emulate PROFILE, else the drives of this machine (aspi::MakeSystemBackend;
// without a SCSI layer its manager reports not ready). Throws aspi::ProfileError for a
// profile that can't be read or is refused.
// With --record the chosen backend is wrapped in a recorder; a file that WriteProfile would
// refuse (an existing one without --force; a folder, device, FIFO or socket with it) is refused
// here already (aspi::ProfileWriteError), before anything runs.
// A scan (--scan) of an emulated bus runs on virtual time: the medium's times are counted on a
// virtual clock, not waited, so the same profile gives the same curve on every machine; so does
// the window on an emulated bus whose drives hold a medium model (its scan window). Every other
// run waits on the machine's clock.
BusChoice SelectBackend(const Options& options);

// After the run, with --record: writes what `recorder` kept to the file. Returns false, with a
// message on `err`, when the file can't be written.
bool SaveRecording(const Options& options, const aspi::Recorder* recorder, std::ostream& err);
