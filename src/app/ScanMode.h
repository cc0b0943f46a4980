// The readability scan (--scan): one drive's disc read from end to end, its curve, error map and
// verdict, as text (or one JSON document), with the curve as CSV on request. The window is made
// as for the report mode (FormCreate with the bus scan) but never shown; the disc is read off
// the window's thread.
#pragma once

#include <iosfwd>
#include <memory>

#include "app/Options.h"
#include "app/window/Unit1.h"
#include "aspi/Recording.h"
#include "base/Clock.h"

// --history: the kept scans, oldest first, as text ("[history]") or one JSON list. Returns 0, or 1
// when the history can't be read (one line on `err`).
int RunHistoryMode(const Options& options, std::ostream& out, std::ostream& err);

// Scans drive list entry options.drive and prints, as text, "[scan]" (the bus scan log), "[drives]"
// and "[readability]", or with options.json one document (docs/scan.schema.json). SIGINT and
// SIGTERM stop the scan after the command in progress; the drive is released and what was
// measured is printed. Progress goes to `err` when `progress` is set (a terminal). Returns the
// exit status: 0 for "good", 1 for "degrading" and "data lost" (and a drive held by another
// program or without a readable disc), 3 when there is no entry options.drive, 4 when cancelled,
// 5 when the CSV or plot file cannot be written (options.plotFile: a PNG or SVG by its name,
// ScanPlot.h).
// Unless options.noHistory, the scan is kept in the history (history/History.h) and compared with
// the last scan of the same disc: "History:" lines after the verdict, "history" in the document;
// the verdict's "try another drive" counts the drives the history knows for the disc.
// The scan times its commands on `clock` (the backend's: virtual on an emulated bus).
// With a `recorder` (--record) the scan's reads are not kept as answers; the scan's medium model
// (scan/ScanMedium.h) is, for the drive scanned.
int RunScanMode(TForm1& form, const Options& options, std::shared_ptr<base::Clock> clock,
                std::ostream& out, std::ostream& err, bool progress,
                aspi::Recorder* recorder = nullptr);
