// What the command-line modes of the drive reports (--capabilities, --layout) share: the drive
// list entries they read, one thread per drive, and the text or JSON they print. A report kind
// gives its reader, its section's lines and its JSON value; the window shows the same lines.
#pragma once

#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/window/Unit1.h"

// The drive list entries a report reads: entry options.drive, or every entry with
// options.allDrives. Empty when there is none: the error is on `err` and the empty output on
// `out` (the scan sections, or "[]" for an empty --json list); the mode's status is then 3.
std::vector<ListedDrive> ChosenDrives(TForm1& form, const Options& options, std::ostream& out,
                                      std::ostream& err);

// Lines made safe for a terminal (the disc's and the drive's own texts are printed as they came).
std::vector<std::string> TerminalLines(std::vector<std::string> lines);

// A JSON document as --json prints it. Every text of a report is UTF-8; a byte that is not is
// replaced, never thrown on.
std::string JsonDocument(const nlohmann::json& doc);

// Prints "[scan]" and "[drives]" (the text form's head).
void PrintScanHead(TForm1& form, std::ostream& out);

template <typename Report>
struct DriveReportKind {
  const char* section;                                           // "capabilities"
  std::function<Report(const DriveAddress&)> read;               // reads one drive
  std::function<std::vector<std::string>(const Report&)> lines;  // the section's lines
  std::function<nlohmann::json(const Report&)> json;             // the JSON value
  std::function<bool(const Report&)> unread;                     // exit status 1 for it
};

// Reads the chosen drives and prints, as text, "[scan]", "[drives]" and per drive "[SECTION]"
// (with --drive all each after a line "[drive N]"), or with options.json one document (a list
// with --drive all). Returns 0 when every drive was read, 1 when one was not (`unread`), 3 when
// there is no entry to read.
template <typename Report>
int RunDriveReportMode(const DriveReportKind<Report>& kind, TForm1& form, const Options& options,
                       std::ostream& out, std::ostream& err) {
  const std::vector<ListedDrive> chosen = ChosenDrives(form, options, out, err);
  if (chosen.empty()) return 3;

  // Each drive on a thread of its own; the stand-in keeps one drive's commands in order.
  std::vector<std::future<Report>> reads;
  for (const ListedDrive& d : chosen)
    reads.push_back(
        std::async(std::launch::async, [&kind, address = d.drive] { return kind.read(address); }));
  std::vector<Report> all;
  for (auto& r : reads) all.push_back(r.get());

  int status = 0;
  for (const Report& report : all)
    if (kind.unread(report)) status = 1;

  if (options.json) {
    if (options.allDrives) {
      nlohmann::json list = nlohmann::json::array();
      for (const Report& report : all) list.push_back(kind.json(report));
      out << JsonDocument(list);
    } else {
      out << JsonDocument(kind.json(all.front()));
    }
    return status;
  }
  PrintScanHead(form, out);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (options.allDrives) out << "[drive " << i << "]\n";
    out << '[' << kind.section << "]\n";
    for (const std::string& line : kind.lines(all[i])) out << line << '\n';
  }
  return status;
}
