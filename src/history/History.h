// The history of scans: every scan of a disc kept in an SQLite database, keyed by the disc's
// fingerprint, so that a scan can be compared with the last one of the same disc, whichever drive
// made it. No Qt.
//
// Two processes may add scans at once: each addition is one transaction that waits for the other
// writer (a busy timeout) instead of failing, so no row is lost. A file that is not a usable
// database is moved aside (PATH.damaged-YYYYMMDDTHHMMSS) with one line, and a new one is started:
// the history never stops a scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/Scan.h"

namespace history {

// A disc's fingerprint: the medium's family and profile, its last block, its track table, the
// ATIP or media ID, and the first data session's volume name and creation date, hashed (16
// hexadecimal digits).
std::string Fingerprint(const scan::Scan& scan);
// The fingerprint entries kept before the ATIP, media ID and volume counted: the family, profile,
// last block and track table alone. A scan whose disc has no entry under Fingerprint is compared
// with the last entry under this one, so that older histories still compare.
std::string TracksOnlyFingerprint(const scan::Scan& scan);

// The time now in UTC, as entries keep it.
std::string NowUtc();

// Where the history lives: $XDG_DATA_HOME/orvanta/history.sqlite, else
// ~/.local/share/orvanta/history.sqlite; empty when neither can be told.
std::string DefaultPath();

struct BlockRange {
  std::uint32_t first = 0, last = 0;
  bool operator==(const BlockRange&) const = default;
};

struct Entry {
  std::int64_t id = 0;
  std::string fingerprint;
  std::string when;   // UTC, "2026-12-18T10:59:00Z"
  std::string drive;  // the drive's INQUIRY text, or its address
  std::string verdict;
  bool complete = false;
  std::uint64_t unreadableBlocks = 0, c2Bits = 0;
  std::vector<BlockRange> unreadable;
  std::vector<scan::SlowRange> slow;
  bool operator==(const Entry&) const = default;
};

// The entry a scan makes.
Entry EntryOf(const scan::Scan& scan, std::string drive, std::string when);

// What is worse than the last scan of the disc: blocks unreadable now that were read then, and
// zones slower now by more than `margin` (a share: 0.2 is 20%) than the same blocks then, or slow
// now where they were not.
struct Comparison {
  std::vector<BlockRange> newUnreadable;
  std::vector<BlockRange> slower;
  bool operator==(const Comparison&) const = default;
};
inline constexpr double kSlowerMargin = 0.2;
Comparison Compare(const Entry& before, const Entry& now, double margin = kSlowerMargin);

class Store {
 public:
  // Opens (or makes) the database at `path`, its folder included. A damaged or foreign file is
  // moved aside and `note` gets one line saying so. Throws std::runtime_error when no database
  // can be had at all (the folder can't be made, ...).
  static Store Open(const std::string& path, std::string* note);
  ~Store();
  Store(Store&& other) noexcept;
  Store& operator=(Store&&) = delete;
  Store(const Store&) = delete;

  // Adds an entry in one transaction; returns its id.
  std::int64_t Add(const Entry& entry);
  // The newest entry of a disc, if any.
  std::optional<Entry> Last(const std::string& fingerprint);
  // Every entry, oldest first.
  std::vector<Entry> List();
  // How many drives have scanned this disc.
  unsigned DrivesUsed(const std::string& fingerprint);

 private:
  explicit Store(void* db) : db_(db) {}
  void* db_ = nullptr;  // sqlite3*
};

}  // namespace history
