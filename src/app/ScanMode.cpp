#include "app/ScanMode.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/ReportMode.h"
#include "app/ScanSession.h"
#include "app/report/TextSections.h"
#include "app/window/ScanPlot.h"
#include "base/Escape.h"
#include "base/OutputFile.h"
#include "base/Text.h"
#include "history/History.h"
#include "scan/ScanJson.h"
#include "scan/ScanMedium.h"
#include "scan/ScanRun.h"
#include "scan/ScanText.h"

namespace {

std::atomic<bool> g_cancel{false};

extern "C" void OnCancelSignal(int /*signal*/) {
  g_cancel = true;
}

// SIGINT and SIGTERM raise the cancel flag for the life of this object.
class CancelSignals {
 public:
  CancelSignals() {
    g_cancel = false;
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &oldInt_);
    ::sigaction(SIGTERM, &action, &oldTerm_);
  }
  ~CancelSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  CancelSignals(const CancelSignals&) = delete;
  CancelSignals& operator=(const CancelSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace

int RunHistoryMode(const Options& options, std::ostream& out, std::ostream& err) {
  const std::string path = history::DefaultPath();
  if (path.empty()) {
    err << "orvanta: no history: neither XDG_DATA_HOME nor HOME names a folder\n";
    return 1;
  }
  std::vector<history::Entry> entries;
  try {
    std::string note;
    history::Store store = history::Store::Open(path, &note);
    if (!note.empty()) err << "orvanta: " << base::EscapeForTerminal(note) << '\n';
    entries = store.List();
  } catch (const std::exception& e) {
    err << "orvanta: " << base::EscapeForTerminal(e.what()) << '\n';
    return 1;
  }
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const history::Entry& e : entries) {
      nlohmann::ordered_json item;
      item["id"] = e.id;
      item["fingerprint"] = e.fingerprint;
      item["when"] = e.when;
      item["drive"] = e.drive;
      item["verdict"] = e.verdict;
      item["complete"] = e.complete;
      item["unreadable_blocks"] = e.unreadableBlocks;
      item["c2_bits"] = e.c2Bits;
      nlohmann::ordered_json unreadable = nlohmann::ordered_json::array();
      for (const auto& r : e.unreadable)
        unreadable.push_back({{"first", r.first}, {"last", r.last}});
      item["unreadable"] = unreadable;
      nlohmann::ordered_json slow = nlohmann::ordered_json::array();
      for (const auto& r : e.slow)
        slow.push_back({{"first", r.first}, {"last", r.last}, {"x", r.x}, {"reference_x", r.refX}});
      item["slow"] = slow;
      list.push_back(item);
    }
    out << list.dump(2) << '\n';
    return 0;
  }
  out << "[history]\n";
  out << "File: " << base::EscapeForTerminal(path) << '\n';
  if (entries.empty()) out << "No scan kept\n";
  for (const history::Entry& e : entries)
    out << base::EscapeForTerminal(std::to_string(e.id) + " " + e.when + " " + e.fingerprint + " " +
                                   e.verdict + (e.complete ? "" : " (incomplete)") + ", " +
                                   std::to_string(e.unreadableBlocks) + " unreadable, " +
                                   std::to_string(e.c2Bits) + " C2 bits, " + e.drive)
        << '\n';
  return 0;
}

int RunScanMode(TForm1& form, const Options& options, std::shared_ptr<base::Clock> clock,
                std::ostream& out, std::ostream& err, bool progress, aspi::Recorder* recorder) {
  const ScanValue busScan = ScanOf(form);
  const std::vector<ListedDrive>& listed = form.ListedDrives();
  if (static_cast<std::size_t>(options.drive) >= listed.size()) {
    const std::size_t entries = listed.size();
    err << "orvanta: there is no drive list entry " << options.drive << " (the list has " << entries
        << (entries == 1 ? " entry)" : " entries)") << '\n';
    if (entries == 0) PrintNoDriveHint(err);
    if (!options.json) PrintScanSections(out, busScan, 0);
    return 3;
  }
  const ListedDrive& drive = listed[static_cast<std::size_t>(options.drive)];

  scan::ScanRequest request;
  request.haId = static_cast<std::uint8_t>(drive.drive.haId);
  request.targetId = static_cast<std::uint8_t>(drive.drive.targetId);
  request.speedX = options.speedX;
  request.sha256 = options.sha256;
  request.image = options.imageFile;
  request.cancel = &g_cancel;
  request.clock = std::move(clock);
  int lastPercent = -1;
  if (progress)
    request.progress = [&](std::uint64_t done, std::uint64_t total) {
      const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
      if (percent == lastPercent) return;
      lastPercent = percent;
      err << "\rorvanta: scanning, " << percent << "% (" << done << " of " << total << " blocks)"
          << std::flush;
    };
  scan::Scan result;
  if (recorder != nullptr) recorder->LeaveBulkReads();
  {
    const CancelSignals cancelSignals;
    result = scan::RunScan(request);
  }
  if (recorder != nullptr && !result.inUse && result.discLastBlock != 0)
    recorder->KeepMedium(request.haId, request.targetId, scan::MediumOf(result));
  if (progress && lastPercent >= 0) err << '\n';
  std::optional<HistoryView> kept;
  if (!options.noHistory) kept = KeepInHistory(result, ScanDriveName(drive), err);
  if (!result.complete && result.stopped == "cancelled")
    err << "orvanta: scan cancelled after the command in progress; the drive is released\n";
  if (!result.complete && result.stopped == "drive gone")
    err << "orvanta: the drive went away during the scan; what was measured is kept, the scan "
           "is incomplete\n";

  int status = result.verdict == scan::Verdict::kGood ? 0 : 1;
  if (!result.complete && result.stopped == "cancelled") status = 4;

  if (options.csvFile) {
    const std::string what = base::NotARegularFile(*options.csvFile);
    const int error = what.empty() ? base::OverwriteFile(*options.csvFile, ScanCsv(result)) : 0;
    if (!what.empty() || error != 0) {
      err << "orvanta: cannot write the curve to " << base::EscapeForTerminal(*options.csvFile)
          << " (" << (what.empty() ? std::strerror(error) : what) << ")\n";
      status = 5;
    }
  }
  if (options.plotFile) {
    const std::string why =
        WritePlot(*options.plotFile, result, PlotHeading{ScanDriveName(drive), false});
    if (!why.empty()) {
      err << "orvanta: cannot write the plot to " << base::EscapeForTerminal(*options.plotFile)
          << " (" << why << ")\n";
      status = 5;
    }
  }
  if (options.json) {
    out << ReadabilityDocument(result, kept).dump(2) << '\n';
    return status;
  }
  PrintScanSections(out, busScan, 0);
  out << "[readability]\n";
  for (const std::string& line : ReadabilityLines(result, kept)) out << line << '\n';
  return status;
}
