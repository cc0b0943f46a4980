// The machine-readable report (--report --json): one JSON document on stdout instead of the text
// sections, with everything the text mode prints plus the scan as values, every command sent to
// the inspected drive with its bytes, every decoded value and the drive's write speeds. The
// document's schema is docs/report.schema.json; kReportJsonVersion counts its incompatible
// changes.
#pragma once

#include <iosfwd>

#include "app/Report.h"

inline constexpr int kReportJsonVersion = 2;

// Runs the report as PrintReport does, the inspection also asking the drive's write speeds (GET
// PERFORMANCE), and prints the document, rendered from the scan and the inspection, to `out`.
// Returns PrintReport's exit status.
int PrintJsonReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& out, std::ostream& err);
