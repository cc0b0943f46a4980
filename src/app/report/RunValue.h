// What a report prints, as one value: the bus scan, the drive list and the drives' runs. The
// single report, --drive all and --watch build it (app/ReportMode.h, app/WatchMode.h) and print
// it through the renderers of app/report/, which never see the window.
#pragma once

#include <string>
#include <vector>

#include "app/drives/DriveRuns.h"
#include "scsi/BusScan.h"

// The scan as FormCreate (and later rescans) left it.
struct ScanValue {
  BusScanResult scan;               // what the scan found
  std::vector<std::string> log;     // the scan log's lines (ISO-8859-1)
  std::vector<std::string> drives;  // the drive list's entries (ISO-8859-1)
};

struct ReportValue {
  ScanValue scan;
  // The error box's messages while the window was made: no drive was inspected.
  std::vector<std::string> startErrors;
  // The drive list has no entry to inspect (the one asked for, or none at all).
  bool noEntry = false;
  std::vector<DriveRun> runs;  // in drive list order
};

// The one exit-status rule of the report modes: 1 when making the window ended in the error box,
// 3 when there was no entry to inspect, else the worst of the runs' statuses (RunStatus).
int ExitStatus(const ReportValue& value);
