// --report --watch: inspects each disc as it goes into a listed drive, drives plugged in later
// included, and prints one report per disc, until SIGINT or SIGTERM.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>

#include "app/Options.h"
#include "app/drives/DriveWatcher.h"
#include "app/report/Output.h"
#include "app/window/Unit1.h"

// Exit statuses of the watch: stopped between inspections, or after abandoning a running one
// (its drive released).
inline constexpr int kWatchStopped = 0;
inline constexpr int kWatchAbandoned = 4;

// When a disc went in, in local time (report/Output.h's DiscTime).
DiscTime DiscTimeAt(std::time_t when);

// Prints the scan and the drive list (text mode), then waits for discs. A disc's report is a
// header line "[disc] <local time> <drive list entry>" and the sections of the report mode
// ([report], [error], [window]); with options.json a document on one line instead. Drives that
// come or go are rescanned into the form (its scan log's new lines are printed under [scan]). The
// inspections of different drives run at the same time. SIGINT and SIGTERM stop it: a running
// inspection ends before its next command, releasing its drive; so does a failed write to `out`.
// Which media events start an inspection, and the polling of drives the kernel does not poll,
// follow DiscEvents, as in the window. On an emulated bus, which never changes, one line on `err` says so. Returns
// kWatchStopped or kWatchAbandoned.
int RunWatch(TForm1& form, DriveWatcher& watcher, const Options& options, std::ostream& out,
             std::ostream& err);
