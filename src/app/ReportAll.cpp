#include "app/ReportAll.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "app/DriveRuns.h"
#include "app/ReportJson.h"
#include "app/TextSections.h"

int PrintAllReports(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& out, std::ostream& err) {
  std::vector<std::string> entries;
  for (int i = 0; i < form.ComboBox1->Items.Count(); ++i)
    entries.push_back(form.ComboBox1->Items[i]);

  if (!options.json) PrintScanSections(out, form.Memo->Lines, 0, form.ComboBox1->Items);
  if (!errors.messages.empty()) {  // FormCreate ended in the error box
    if (options.json)
      PrintJsonRuns(form, {}, out);
    else
      PrintErrors(out, errors.messages);
    return 1;
  }
  if (entries.empty()) {
    err << "orvanta: there is no drive list entry to inspect (the list is empty)\n";
    if (options.json) PrintJsonRuns(form, {}, out);
    return 3;
  }

  const std::vector<DriveRun> runs = InspectEntries(entries, options.opc, options.json);
  int status = 0;
  for (const DriveRun& run : runs) status = std::max(status, run.status);
  if (options.json) {
    PrintJsonRuns(form, runs, out);
    return status;
  }
  for (const DriveRun& run : runs) {
    out << "[drive " << run.entry << "]\n";
    PrintRunSections(out, run);
  }
  return status;
}
