// The choice of the ASPI manager's backend from the command line, in one place.
#pragma once

#include <iosfwd>
#include <memory>

#include "app/Options.h"
#include "aspi/Backend.h"
#include "aspi/Recording.h"
#include "aspi/SgBackend.h"

struct BusChoice {
  std::shared_ptr<aspi::Backend> backend;    // what to install; null: the manager is not ready
  std::shared_ptr<aspi::Recorder> recorder;  // with --record: the same object as `backend`
  std::shared_ptr<aspi::SgBackend> drives;   // the drives of this machine (null when emulated)
};

// The emulated bus of --emulate PROFILE, else the drives of this machine (null where there is no
// real-drive backend: the manager then reports not ready). Throws aspi::ProfileError for a
// profile that can't be read or is refused.
// With --record the chosen backend is wrapped in a recorder; without --force an existing file is
// refused here already (aspi::ProfileWriteError), before anything runs.
BusChoice SelectBackend(const Options& options);

// After the run, with --record: writes what `recorder` kept to the file. Returns false, with a
// message on `err`, when the file can't be written.
bool SaveRecording(const Options& options, const aspi::Recorder* recorder, std::ostream& err);
