#include "app/ReportMode.h"

#include <ostream>
#include <utility>

#include "app/report/Output.h"
#include "aspi/Aspi.h"

void PrintNoDriveHint(std::ostream& err) {
  if (const std::string hint = aspi::NoDriveHint(); !hint.empty())
    err << "orvanta: hint: " << hint << '\n';
}

ScanValue ScanOf(const TForm1& form) {
  ScanValue scan;
  scan.scan = form.LastScan();
  for (int i = 0; i < form.Memo->Lines.Count(); ++i) scan.log.push_back(form.Memo->Lines[i]);
  for (int i = 0; i < form.ComboBox1->Items.Count(); ++i)
    scan.drives.push_back(form.ComboBox1->Items[i]);
  return scan;
}

ReportValue PressInfo(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                      std::ostream& err) {
  ReportValue value;
  value.scan = ScanOf(form);
  if (!errors.messages.empty()) {
    value.startErrors = errors.messages;
    return value;
  }
  const int entries = form.ComboBox1->Items.Count();
  if (options.drive >= entries) {
    err << "orvanta: there is no drive list entry " << options.drive << " (the list has " << entries
        << (entries == 1 ? " entry)" : " entries)") << '\n';
    if (entries == 0) PrintNoDriveHint(err);
    value.noEntry = true;
    return value;
  }

  form.SetInspectWriteSpeeds(options.json);
  form.ComboBox1->SetItemIndex(options.drive);
  if (options.opc) form.CheckBox1->SetChecked(true);
  const std::size_t from = errors.messages.size();
  form.Button1->click();  // the click handler, inside the application's error boundary

  std::vector<std::string> pressErrors(errors.messages.begin() + static_cast<long>(from),
                                       errors.messages.end());
  value.runs.push_back(MakeDriveRun(options.drive, form.ComboBox1->Items[options.drive],
                                    form.LastInspection(), std::move(pressErrors), options.opc));
  return value;
}

ReportValue InspectAllEntries(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                              std::ostream& err) {
  ReportValue value;
  value.scan = ScanOf(form);
  if (!errors.messages.empty()) {  // FormCreate ended in the error box
    value.startErrors = errors.messages;
    return value;
  }
  const std::vector<ListedDrive> drives = form.ListedDrives();
  if (drives.empty()) {
    err << "orvanta: there is no drive list entry to inspect (the list is empty)\n";
    PrintNoDriveHint(err);
    value.noEntry = true;
    return value;
  }
  value.runs = InspectDrives(drives, options.opc, options.json);
  return value;
}

int RunReportMode(TForm1& form, const Options& options, ErrorBoxCapture& errors, std::ostream& out,
                  std::ostream& err) {
  // The scan goes out before the inspection, whose trace (on stderr) follows it.
  PrintReportScan(out, ScanOf(form), options.json);
  if (options.allDrives) {
    return PrintReportRuns(out, InspectAllEntries(form, options, errors, err), ReportShape::All,
                           options.json);
  }
  return PrintReportRuns(out, PressInfo(form, options, errors, err), ReportShape::One,
                         options.json);
}
