// The choice of the ASPI manager's backend from the command line, in one place.
#pragma once

#include <iosfwd>
#include <memory>

#include "app/Options.h"
#include "aspi/Backend.h"

// The emulated bus of --emulate PROFILE, else the drives of this machine (null where there is no
// real-drive backend: the manager then reports not ready). Throws aspi::ProfileError for a
// profile that can't be read or is refused.
// With --record the chosen backend is wrapped in a recording one; without --force an existing
// file is refused here already (aspi::RecordingError), before anything runs.
std::shared_ptr<aspi::Backend> SelectBackend(const Options& options);

// After the run, with --record: writes the recorded answers of the installed backend to the file.
// Returns false, with a message on `err`, when the file can't be written.
bool SaveRecording(const Options& options, std::ostream& err);
