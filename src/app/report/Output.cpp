#include "app/report/Output.h"

#include <algorithm>
#include <ostream>

#include "app/report/ReportJson.h"
#include "app/report/TextSections.h"

int ExitStatus(const ReportValue& value) {
  if (!value.startErrors.empty()) return 1;
  if (value.noEntry) return 3;
  int status = 0;
  for (const DriveRun& run : value.runs) status = std::max(status, run.status);
  return status;
}

namespace {

void PrintRunSections(std::ostream& out, const DriveRun& run) {
  PrintSection(out, "[report]", run.window.report);
  PrintErrors(out, run.errors);
  PrintWindowSection(out, WindowSectionOf(run.window));
}

}  // namespace

int PrintReport(std::ostream& out, const ReportValue& value, ReportShape shape, bool json) {
  PrintReportScan(out, value.scan, json);
  return PrintReportRuns(out, value, shape, json);
}

void PrintReportScan(std::ostream& out, const ScanValue& scan, bool json) {
  if (!json) PrintScanSections(out, scan, 0);
}

int PrintReportRuns(std::ostream& out, const ReportValue& value, ReportShape shape, bool json) {
  const int status = ExitStatus(value);
  if (json) {
    if (shape == ReportShape::All)
      PrintJsonList(out, value);
    else
      PrintJsonDocument(out, value, status);
    return status;
  }
  if (!value.startErrors.empty()) {
    PrintErrors(out, value.startErrors);
    return status;
  }
  for (const DriveRun& run : value.runs) {
    if (shape == ReportShape::All) out << "[drive " << run.entry << "]\n";
    PrintRunSections(out, run);
  }
  return status;
}

void PrintDisc(std::ostream& out, const ScanValue& scan, const DriveRun& run, const DiscTime& time,
               bool json) {
  if (json) {
    PrintJsonDisc(out, scan, run, time.iso);
    return;
  }
  std::string entry = run.entryText;
  entry.erase(0, entry.find_first_not_of(' '));
  out << "[disc] " << time.text << ' ' << Printable(entry) << '\n';
  PrintRunSections(out, run);
}
