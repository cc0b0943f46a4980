// The report mode: the window is made as usual (FormCreate with the scan) but never shown; one
// drive list entry is inspected exactly as a press of INFO does, and the outcome is printed.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/Unit1.h"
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

// What RunReport did: where it stopped, the exit status, and the first error box message of the
// press of INFO.
struct ReportRun {
  enum class Stage { FormCreateFailed, NoEntry, Inspected };
  Stage stage = Stage::Inspected;
  int status = 0;
  std::size_t errorsFrom = 0;
};

// Selects entry options.drive, ticks "OPC Enable" for options.opc and presses INFO. Without a
// press: when FormCreate ended in the error box (status 1), or when there is no entry
// options.drive (status 3, with a message to `err`). After the press the status is 0 when the
// inspection reached ReadAtip, else 1.
ReportRun RunReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& err);

// Prints the sections [scan], [drives], [report], [error] (only after an error box) and
// [window] to `out`, texts in UTF-8, after running INFO on entry options.drive with "OPC Enable"
// ticked for options.opc. `errors` must be the application's error box since before the window
// was made: an error during FormCreate ends the report after [drives] with [error].
// Returns the exit status: 0 when the inspection reached ReadAtip, 1 when it stopped earlier or
// ended in the error box, 3 when there is no entry options.drive (a message goes to `err`).
int PrintReport(TForm1& form, const Options& options, ErrorBoxCapture& errors, std::ostream& out,
                std::ostream& err);
