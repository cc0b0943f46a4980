#include "app/ScanSession.h"

#include <exception>
#include <ostream>

#include "base/Escape.h"
#include "base/Text.h"
#include "scan/ScanJson.h"
#include "scan/ScanText.h"

std::string ScanDriveName(const ListedDrive& drive) {
  std::string name = base::Latin1ToUtf8(drive.entry);
  if (const auto close = name.find("]  "); close != std::string::npos) name.erase(0, close + 3);
  return name;
}

namespace {

std::string RangeText(const history::BlockRange& r) {
  return r.first == r.last ? std::to_string(r.first)
                           : std::to_string(r.first) + "-" + std::to_string(r.last);
}

}  // namespace

std::optional<HistoryView> KeepInHistory(scan::Scan& result, const std::string& drive,
                                         std::ostream& err) {
  if (result.inUse || result.stopped.rfind("READ CAPACITY", 0) == 0) return std::nullopt;
  const std::string path = history::DefaultPath();
  if (path.empty()) {
    err << "orvanta: the scan is not kept: neither XDG_DATA_HOME nor HOME names a folder\n";
    return std::nullopt;
  }
  try {
    std::string note;
    history::Store store = history::Store::Open(path, &note);
    if (!note.empty()) err << "orvanta: " << base::EscapeForTerminal(note) << '\n';
    const history::Entry entry = history::EntryOf(result, drive, history::NowUtc());
    HistoryView view;
    view.fingerprint = entry.fingerprint;
    view.previous = store.Last(entry.fingerprint);
    if (!view.previous) view.previous = store.Last(history::TracksOnlyFingerprint(result));
    store.Add(entry);
    view.drivesUsed = store.DrivesUsed(entry.fingerprint);
    if (view.previous) view.comparison = history::Compare(*view.previous, entry);
    scan::Judge(result, view.drivesUsed);
    return view;
  } catch (const std::exception& e) {
    err << "orvanta: " << base::EscapeForTerminal(e.what()) << "; the scan is not kept\n";
    return std::nullopt;
  }
}

namespace {

std::vector<std::string> HistoryText(const HistoryView& h) {
  std::vector<std::string> out;
  if (!h.previous) {
    out.push_back("History: the first scan of this disc (" + h.fingerprint + ")");
    return out;
  }
  const auto& c = h.comparison;
  out.push_back("History: compared with the scan of " + h.previous->when + " by " +
                h.previous->drive + " (" + h.previous->verdict + "); " +
                std::to_string(h.drivesUsed) + (h.drivesUsed == 1 ? " drive" : " drives") +
                " used");
  out.push_back("  newly unreadable: " + std::to_string(c.newUnreadable.size()) +
                (c.newUnreadable.size() == 1 ? " range" : " ranges"));
  for (const auto& r : c.newUnreadable) out.push_back("    " + RangeText(r));
  out.push_back("  slower than before by more than " +
                std::to_string(static_cast<int>(history::kSlowerMargin * 100)) + "%: " +
                std::to_string(c.slower.size()) + (c.slower.size() == 1 ? " zone" : " zones"));
  for (const auto& r : c.slower) out.push_back("    " + RangeText(r));
  return out;
}

nlohmann::ordered_json HistoryJson(const std::optional<HistoryView>& h) {
  if (!h) return nullptr;
  auto ranges = [](const std::vector<history::BlockRange>& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& r : list) out.push_back({{"first", r.first}, {"last", r.last}});
    return out;
  };
  nlohmann::ordered_json doc;
  doc["fingerprint"] = h->fingerprint;
  doc["drives_used"] = h->drivesUsed;
  if (h->previous)
    doc["previous"] = {{"when", h->previous->when},
                       {"drive", h->previous->drive},
                       {"verdict", h->previous->verdict}};
  else
    doc["previous"] = nullptr;
  doc["new_unreadable"] = ranges(h->comparison.newUnreadable);
  doc["slower"] = ranges(h->comparison.slower);
  return doc;
}

}  // namespace

std::vector<std::string> ReadabilityLines(const scan::Scan& result,
                                          const std::optional<HistoryView>& kept) {
  std::vector<std::string> lines;
  for (const std::string& line : ScanText(result)) lines.push_back(base::EscapeForTerminal(line));
  if (kept)
    for (const std::string& line : HistoryText(*kept))
      lines.push_back(base::EscapeForTerminal(line));
  return lines;
}

nlohmann::ordered_json ReadabilityDocument(const scan::Scan& result,
                                           const std::optional<HistoryView>& kept) {
  nlohmann::ordered_json doc = ScanJson(result);
  doc["history"] = HistoryJson(kept);
  return doc;
}
