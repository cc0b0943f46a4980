// The machine-readable report (--report --json): one JSON document on stdout instead of the text
// sections, with everything the text mode prints plus the scan as values, every command sent to
// the inspected drive with its bytes, every decoded value and the drive's write speeds. The
// document's schema is docs/report.schema.json; kReportJsonVersion counts its incompatible
// changes.
#pragma once

#include <iosfwd>

#include <string>
#include <vector>

#include "app/DriveRuns.h"
#include "app/Report.h"

inline constexpr int kReportJsonVersion = 2;

// Runs the report as PrintReport does, the inspection also asking the drive's write speeds (GET
// PERFORMANCE), and prints the document, rendered from the scan and the inspection, to `out`.
// Returns PrintReport's exit status.
int PrintJsonReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& out, std::ostream& err);

// --drive all: a list of the documents of `runs`, in their order, each as PrintJsonReport prints
// one drive's (the scan and the drive list from `form`).
void PrintJsonRuns(const TForm1& form, const std::vector<DriveRun>& runs, std::ostream& out);

// --watch: the document of one disc's run on one line, with "inserted_at": `time`.
void PrintJsonDisc(const TForm1& form, const DriveRun& run, const std::string& time,
                   std::ostream& out);
