// The inspection that a press of INFO runs once the window is reset: the routines in their fixed
// order, each only when the one before it succeeded.
#pragma once

#include <cstdint>

#include "media/InspectionView.h"

// ReadCapacity; with `opcTicked` SetMaxSpeed and PerformOpc; ReadDiscInfo; ReadAtip. Returns true
// when the run reached ReadAtip (whatever it returned). The drive is held from before the first
// command to after the last (DriveHold); when another program holds it, nothing is sent, the
// report gets the one line kDriveInUseLine and the result is false. Exceptions of the routines (the
// gauge's refusal, range errors) pass through to the caller.
bool RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                   bool opcTicked);
