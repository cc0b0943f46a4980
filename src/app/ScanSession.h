// What the command line's scan (--scan) and the scan window share: the drive's name as the history
// keeps it, the history (keep the scan, compare it with the disc's last one, judge it again with
// the drives that have read the disc) and the report's lines and document.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/drives/DriveRuns.h"
#include "history/History.h"
#include "scan/Scan.h"

// What the history says of a scan.
struct HistoryView {
  std::string fingerprint;
  std::optional<history::Entry> previous;
  history::Comparison comparison;
  unsigned drivesUsed = 1;
};

// The drive as its INQUIRY names it, UTF-8, without the list entry's address (" [0:0]  ").
std::string ScanDriveName(const ListedDrive& drive);

// Keeps `result` in the history, compares it with the last scan of the same disc and judges it
// again with the drives that have read the disc. Nothing when the scan read nothing or the
// history can't be had (one line on `err`).
std::optional<HistoryView> KeepInHistory(scan::Scan& result, const std::string& drive,
                                         std::ostream& err);

// The report's lines under "[readability]": the scan's, then the history's; safe for a terminal.
std::vector<std::string> ReadabilityLines(const scan::Scan& result,
                                          const std::optional<HistoryView>& kept);
// The report's document (docs/scan.schema.json), "history" included.
nlohmann::ordered_json ReadabilityDocument(const scan::Scan& result,
                                           const std::optional<HistoryView>& kept);
