// The machine-readable report (--report --json): one JSON document on stdout instead of the text
// sections, with everything the text mode prints plus the scan as values, every command sent to
// the inspected drive with its bytes, every decoded value and the drive's write speeds. The
// document's schema is docs/report.schema.json; kReportJsonVersion counts its incompatible
// changes.
#pragma once

#include <iosfwd>
#include <vector>

#include "app/Report.h"
#include "scsi/RequestLayer.h"

inline constexpr int kReportJsonVersion = 1;

// Keeps every request the program submits from its installation to its end, as records.
class RequestLog {
 public:
  RequestLog();
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  std::vector<RequestRecord> records;
};

// Runs the report as PrintReport does and, after the inspection, asks the drive's write speeds
// (GET PERFORMANCE); prints the document to `out`. `log` must be installed since before the
// window was made. Returns PrintReport's exit status.
int PrintJsonReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    const RequestLog& log, std::ostream& out, std::ostream& err);
