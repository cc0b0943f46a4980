// The report mode's outputs, rendered from run values (RunValue.h): text sections
// (TextSections.h) or JSON documents (ReportJson.h). Every report mode prints through here.
#pragma once

#include <iosfwd>
#include <string>

#include "app/report/RunValue.h"

enum class ReportShape {
  One,  // --report: the one inspected entry's sections, or one document
  All,  // --drive all: "[drive N]" and the sections per entry, or a list of documents
};

// Text: [scan] and [drives]; then [error] with the start errors, if any; else for each run its
// sections [report], [error] (only after an error box) and [window], each run headed "[drive N]"
// in the All shape. JSON: the document of the one run (One), or the list of the runs' documents
// (All). Returns ExitStatus(value).
int PrintReport(std::ostream& out, const ReportValue& value, ReportShape shape, bool json);

// PrintReport in two steps, for a report that prints its scan before it inspects (so that what
// the inspection writes to stderr meanwhile, such as its trace, comes after the scan): the scan's
// sections (text only), then the rest.
void PrintReportScan(std::ostream& out, const ScanValue& scan, bool json);
int PrintReportRuns(std::ostream& out, const ReportValue& value, ReportShape shape, bool json);

// When a disc went in, in local time: the text header's "2026-12-17 13:05:09" and the JSON
// document's inserted_at, RFC 3339 with the offset ("2026-12-17T13:05:09+01:00").
struct DiscTime {
  std::string text;
  std::string iso;
};

// --watch: one disc's run, inspected at `time`. Text: a line "[disc] <time.text> <entry>" and the
// run's sections; JSON: its document on one line, with "inserted_at": time.iso.
void PrintDisc(std::ostream& out, const ScanValue& scan, const DriveRun& run, const DiscTime& time,
               bool json);
