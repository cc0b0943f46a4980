// The machine-readable report (--report --json): one JSON document on stdout instead of the text
// sections, with everything the text mode prints plus the scan as values, every command sent to
// the inspected drive with its bytes, every decoded value and the drive's write speeds. The
// document's schema is docs/report.schema.json; kReportJsonVersion counts its incompatible
// changes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/report/RunValue.h"

inline constexpr int kReportJsonVersion = 2;

// --report --json: the document of the one run of `value` (the inspection also asked the drive's
// write speeds, GET PERFORMANCE), or, when no drive was inspected, the document that says why,
// with "exit_status": `status`.
void PrintJsonDocument(std::ostream& out, const ReportValue& value, int status);

// --drive all: a list of the documents of the runs, in their order, each as PrintJsonDocument
// prints one drive's.
void PrintJsonList(std::ostream& out, const ReportValue& value);

// --watch: the document of one disc's run on one line, with "inserted_at": `time`.
void PrintJsonDisc(std::ostream& out, const ScanValue& scan, const DriveRun& run,
                   const std::string& time);
