// Inspections of drive list entries off the window's thread: each runs on its own thread into a
// WindowModel (the window's controls as values), so that several drives are inspected at once
// (--drive all) and discs are inspected as they go in (--watch) while the window's widgets stay
// on their own thread. What a run leaves is printed as the report mode prints the window.
#pragma once

#include <iosfwd>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "media/Inspection.h"
#include "media/WindowModel.h"

// One drive list entry's inspection, as a press of INFO on it would leave the window.
struct DriveRun {
  int entry = 0;                         // its place in the drive list
  std::string entryText;                 // the drive list entry (ISO-8859-1)
  std::optional<Inspection> inspection;  // empty when the entry names no drive
  WindowModel window;                    // the controls after the run
  std::vector<std::string> errors;       // the error box's messages (ISO-8859-1)
  int status = 0;                        // 0: reached the ATIP report; 1: stopped earlier
};

// Inspects the drive of `entryText` as INFO does, with "OPC Enable" ticked for `opc`. Never
// throws: an entry that names no drive or an error of the run goes to `errors`, status 1.
DriveRun InspectEntry(int entry, const std::string& entryText, bool opc, bool writeSpeeds,
                      std::stop_token stop = {});

// Inspects every entry at once, one thread per entry; the runs come back in entry order.
std::vector<DriveRun> InspectEntries(const std::vector<std::string>& entries, bool opc,
                                     bool writeSpeeds);

// Prints the sections [report], [error] (only after an error box) and [window] of `run` as the
// report mode prints them for the window, texts in UTF-8.
void PrintRunSections(std::ostream& out, const DriveRun& run);
