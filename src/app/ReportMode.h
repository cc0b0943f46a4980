// The report mode (--report): the window is made as usual (FormCreate with the scan) but never
// shown. The single report presses INFO on it, exactly as a user would; --drive all inspects every
// entry at once off the window's thread. Either way the outcome is one run value
// (report/RunValue.h) printed by the report renderers (report/Output.h).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/report/RunValue.h"
#include "app/window/Unit1.h"
#include "vcl/Forms.h"

// Stands in for the error box: keeps each message instead of showing it.
class ErrorBoxCapture {
 public:
  vcl::TApplication::ErrorBox Box() {
    return [this](const std::string& /*title*/, const std::string& message) {
      messages.push_back(message);
    };
  }
  std::vector<std::string> messages;
};

// When the drive list is empty: the manager's hint on why (aspi::NoDriveHint), as a line
// "orvanta: hint: ..." on `err`; nothing on an emulated bus or when the scan log says why.
void PrintNoDriveHint(std::ostream& err);

// The scan and drive list as the window holds them now.
ScanValue ScanOf(const TForm1& form);

// The single report: selects entry options.drive, ticks "OPC Enable" for options.opc and presses
// INFO (with options.json the inspection also asks the write speeds). Without a press: when
// FormCreate ended in the error box (startErrors), or when there is no entry options.drive
// (noEntry, with a message and, for an empty list, PrintNoDriveHint on `err`). The run's window is
// the replay of the press's writes, its errors the error box's messages since the press. `errors`
// must be the application's error box since before the window was made.
ReportValue PressInfo(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                      std::ostream& err);

// --drive all: every entry inspected at once, one thread per drive (noEntry, with a message and
// PrintNoDriveHint on `err`, when the list is empty).
ReportValue InspectAllEntries(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                              std::ostream& err);

// Builds the value as options ask (--drive N or all) and prints it, text or JSON, to `out`.
// Returns the exit status (ExitStatus): 0 when the inspections reached ReadAtip, 1 when one
// stopped earlier or ended in the error box (or FormCreate did), 3 when there was no entry.
int RunReportMode(TForm1& form, const Options& options, ErrorBoxCapture& errors, std::ostream& out,
                  std::ostream& err);
