// --report --drive all: every drive list entry inspected at once, one thread per drive, the
// reports printed in drive list order.
#pragma once

#include <iosfwd>

#include "app/Options.h"
#include "app/Report.h"
#include "app/Unit1.h"

// Text: [scan] and [drives] once, then for each entry a line "[drive N]" and the sections
// [report], [error] (only after an error) and [window] as --report prints them for that entry.
// JSON (options.json): one list of the documents --report --json --drive N prints. Returns the
// worst of the entries' statuses (0 or 1); 1 when FormCreate failed, 3 when the list is empty.
int PrintAllReports(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& out, std::ostream& err);
