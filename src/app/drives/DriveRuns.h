// Inspections of drives as values: each run, whichever thread made it, is one DriveRun (the
// drive list entry, the inspection, the window it leaves, the error box's messages and the exit
// status), which every report mode prints. Runs off the window's thread (--drive all, --watch)
// write into no window: their window is the replay of the inspection's writes.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "media/DriveEntry.h"
#include "media/Inspection.h"
#include "media/WindowModel.h"

// A drive list entry: its text as the list shows it and the drive's address.
struct ListedDrive {
  DriveAddress drive;
  std::string entry;  // ISO-8859-1
};

// One drive list entry's inspection, as a press of INFO on it would leave the window.
struct DriveRun {
  int entry = 0;                         // its place in the drive list
  std::string entryText;                 // the drive list entry (ISO-8859-1)
  std::optional<Inspection> inspection;  // empty when the press ended before the inspection ran
  WindowModel window;                    // the controls after the run
  std::vector<std::string> errors;       // the error box's messages (ISO-8859-1)
  int status = 0;                        // RunStatus
};

// The one exit-status rule of a run: 0 when the inspection reached the ATIP report without an
// error box, else 1.
int RunStatus(const std::optional<Inspection>& inspection, const std::vector<std::string>& errors);

// The run of entry `entry` whose press of INFO (with "OPC Enable" as `opc`) ended with
// `inspection` and the error box's `errors`: its window is the replay of the inspection's writes.
DriveRun MakeDriveRun(int entry, std::string entryText, std::optional<Inspection> inspection,
                      std::vector<std::string> errors, bool opc);

// Inspects `drive` as INFO does, with "OPC Enable" ticked for `opc`, waiting first while another
// inspection of the same drive runs (InspectionSlot). Never throws: an error of the run goes to
// `errors`, status 1.
DriveRun InspectDrive(int entry, const ListedDrive& drive, bool opc, bool writeSpeeds,
                      std::stop_token stop = {});

// Inspects every listed drive at once, one thread per drive; the runs come back in list order.
std::vector<DriveRun> InspectDrives(const std::vector<ListedDrive>& drives, bool opc,
                                    bool writeSpeeds);
