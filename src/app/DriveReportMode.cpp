#include "app/DriveReportMode.h"

#include "app/ReportMode.h"
#include "app/report/TextSections.h"
#include "base/Escape.h"

std::vector<ListedDrive> ChosenDrives(TForm1& form, const Options& options, std::ostream& out,
                                      std::ostream& err) {
  const std::vector<ListedDrive>& listed = form.ListedDrives();
  std::vector<ListedDrive> chosen;
  if (options.allDrives) {
    chosen = listed;
  } else if (static_cast<std::size_t>(options.drive) < listed.size()) {
    chosen.push_back(listed[static_cast<std::size_t>(options.drive)]);
  }
  if (!chosen.empty()) return chosen;

  const std::size_t entries = listed.size();
  if (options.allDrives)
    err << "orvanta: there is no drive list entry to read (the list is empty)\n";
  else
    err << "orvanta: there is no drive list entry " << options.drive << " (the list has " << entries
        << (entries == 1 ? " entry)" : " entries)") << '\n';
  if (entries == 0) PrintNoDriveHint(err);
  if (options.json)
    out << (options.allDrives ? "[]\n" : "");
  else
    PrintScanHead(form, out);
  return {};
}

std::vector<std::string> TerminalLines(std::vector<std::string> lines) {
  for (std::string& line : lines) line = base::EscapeForTerminal(line);
  return lines;
}

std::string JsonDocument(const nlohmann::json& doc) {
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
}

void PrintScanHead(TForm1& form, std::ostream& out) {
  PrintScanSections(out, ScanOf(form), 0);
}
