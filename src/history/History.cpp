#include "history/History.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace history {
namespace {

using nlohmann::json;

sqlite3* Db(void* db) {
  return static_cast<sqlite3*>(db);
}

// One statement, prepared and finalised with its scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("history: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return stmt_; }
  // SQLITE_ROW or SQLITE_DONE; throws on anything else.
  int Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      throw std::runtime_error(std::string("history: ") + sqlite3_errmsg(db_));
    return rc;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error("history: " + message);
  }
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS scans ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " fingerprint TEXT NOT NULL,"
    " at TEXT NOT NULL,"
    " drive TEXT NOT NULL,"
    " verdict TEXT NOT NULL,"
    " complete INTEGER NOT NULL,"
    " unreadable_blocks INTEGER NOT NULL,"
    " c2_bits INTEGER NOT NULL,"
    " ranges TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scans_by_disc ON scans (fingerprint, id);";

// Opens `path` and makes its table; null with the error's text when the file is no database.
sqlite3* TryOpen(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 30000);
  try {
    Exec(db, "PRAGMA journal_mode=WAL;");
    Exec(db, kSchema);
    Statement check(db, "PRAGMA quick_check;");
    if (check.Step() != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0))) != "ok")
      throw std::runtime_error("history: the database fails its check");
  } catch (const std::runtime_error& e) {
    error = e.what();
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

std::string RangesText(const Entry& e) {
  json doc;
  doc["unreadable"] = json::array();
  for (const BlockRange& r : e.unreadable) doc["unreadable"].push_back({r.first, r.last});
  doc["slow"] = json::array();
  for (const scan::SlowRange& r : e.slow) doc["slow"].push_back({r.first, r.last, r.x, r.refX});
  return doc.dump();
}

Entry Row(sqlite3_stmt* s) {
  auto text = [&](int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  Entry e;
  e.id = sqlite3_column_int64(s, 0);
  e.fingerprint = text(1);
  e.when = text(2);
  e.drive = text(3);
  e.verdict = text(4);
  e.complete = sqlite3_column_int(s, 5) != 0;
  e.unreadableBlocks = static_cast<std::uint64_t>(sqlite3_column_int64(s, 6));
  e.c2Bits = static_cast<std::uint64_t>(sqlite3_column_int64(s, 7));
  const json ranges = json::parse(text(8), nullptr, false);
  if (ranges.is_object()) {
    for (const json& r : ranges.value("unreadable", json::array()))
      if (r.is_array() && r.size() == 2)
        e.unreadable.push_back({r[0].get<std::uint32_t>(), r[1].get<std::uint32_t>()});
    for (const json& r : ranges.value("slow", json::array()))
      if (r.is_array() && r.size() == 4)
        e.slow.push_back({r[0].get<std::uint32_t>(), r[1].get<std::uint32_t>(), r[2].get<double>(),
                          r[3].get<double>()});
  }
  return e;
}

constexpr const char* kColumns =
    "SELECT id, fingerprint, at, drive, verdict, complete, unreadable_blocks, c2_bits, ranges "
    "FROM scans ";

bool Overlaps(const BlockRange& a, std::uint32_t first, std::uint32_t last) {
  return a.first <= last && a.last >= first;
}

void AddRange(std::vector<BlockRange>& out, std::uint32_t first, std::uint32_t last) {
  if (!out.empty() && out.back().last + 1 >= first) {
    out.back().last = std::max(out.back().last, last);
    return;
  }
  out.push_back({first, last});
}

}  // namespace

namespace {

// FNV-1a, 64 bits, over values in a fixed order.
class Fnv {
 public:
  void Mix(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= (v >> (8 * i)) & 0xFF;
      h_ *= 0x100000001b3ull;
    }
  }
  // A text with its length first, so that no two sequences of texts mix alike.
  void Mix(const std::string& text) {
    Mix(text.size());
    for (const char c : text) {
      h_ ^= static_cast<unsigned char>(c);
      h_ *= 0x100000001b3ull;
    }
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h_));
    return text;
  }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

void MixTracks(Fnv& h, const scan::Scan& s) {
  h.Mix(static_cast<std::uint64_t>(s.family));
  h.Mix(s.profile);
  h.Mix(s.lastBlock);
  if (s.tracks)
    for (const scan::Track& t : s.tracks->tracks) {
      h.Mix(t.session);
      h.Mix(t.start);
      h.Mix(t.size);
    }
}

}  // namespace

std::string Fingerprint(const scan::Scan& s) {
  Fnv h;
  MixTracks(h, s);
  // What tells two discs of the same tracks apart; a field the drive did not give counts as
  // absent, not as empty.
  h.Mix(std::string("identity"));
  h.Mix(s.identity.mediumId);
  h.Mix(s.identity.volume ? "v" + *s.identity.volume : std::string());
  h.Mix(s.identity.created ? "c" + *s.identity.created : std::string());
  return h.Hex();
}

std::string TracksOnlyFingerprint(const scan::Scan& s) {
  Fnv h;
  MixTracks(h, s);
  return h.Hex();
}

std::string DefaultPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/orvanta/history.sqlite";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.local/share/orvanta/history.sqlite";
  return {};
}

Entry EntryOf(const scan::Scan& s, std::string drive, std::string when) {
  Entry e;
  e.fingerprint = Fingerprint(s);
  e.when = std::move(when);
  e.drive = std::move(drive);
  e.verdict = scan::VerdictText(s.verdict);
  e.complete = s.complete;
  e.unreadableBlocks = s.blocksUnreadable;
  e.c2Bits = s.c2Bits;
  for (const scan::UnreadableRange& r : s.unreadable) e.unreadable.push_back({r.first, r.last});
  e.slow = s.slow;
  return e;
}

Comparison Compare(const Entry& before, const Entry& now, double margin) {
  Comparison c;
  for (const BlockRange& r : now.unreadable) {
    // The parts of r that were not unreadable before.
    std::uint32_t from = r.first;
    for (const BlockRange& old : before.unreadable) {
      if (!Overlaps(old, from, r.last)) continue;
      if (old.first > from) AddRange(c.newUnreadable, from, old.first - 1);
      if (old.last >= r.last) {
        from = r.last + 1;
        break;
      }
      from = old.last + 1;
    }
    if (from <= r.last && from >= r.first) AddRange(c.newUnreadable, from, r.last);
  }
  for (const scan::SlowRange& r : now.slow) {
    bool worse = true;
    for (const scan::SlowRange& old : before.slow)
      if (old.first <= r.first && old.last >= r.last && r.x >= old.x * (1 - margin)) worse = false;
    if (worse) AddRange(c.slower, r.first, r.last);
  }
  return c;
}

Store Store::Open(const std::string& path, std::string* note) {
  std::error_code ignored;
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::string error;
  if (sqlite3* db = TryOpen(path, error)) return Store(db);
  // Not a usable database: moved aside, a new one started.
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
  const std::string aside = path + ".damaged-" + stamp;
  std::error_code moved;
  std::filesystem::rename(path, aside, moved);
  for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix, ignored);
  if (moved)
    throw std::runtime_error("history: " + path + " is damaged (" + error +
                             ") and can't be moved aside: " + moved.message());
  if (note != nullptr)
    *note = "the history " + path + " was damaged (" + error + "): moved to " + aside +
            ", a new one started";
  std::string again;
  if (sqlite3* db = TryOpen(path, again)) return Store(db);
  throw std::runtime_error("history: can't start " + path + ": " + again);
}

Store::~Store() {
  if (db_ != nullptr) sqlite3_close(Db(db_));
}

Store::Store(Store&& other) noexcept : db_(other.db_) {
  other.db_ = nullptr;
}

std::int64_t Store::Add(const Entry& e) {
  sqlite3* db = Db(db_);
  Exec(db, "BEGIN IMMEDIATE;");
  try {
    Statement insert(db,
                     "INSERT INTO scans (fingerprint, at, drive, verdict, complete, "
                     "unreadable_blocks, c2_bits, ranges) VALUES (?, ?, ?, ?, ?, ?, ?, ?);");
    const std::string ranges = RangesText(e);
    sqlite3_bind_text(insert.get(), 1, e.fingerprint.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 2, e.when.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 3, e.drive.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 4, e.verdict.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert.get(), 5, e.complete ? 1 : 0);
    sqlite3_bind_int64(insert.get(), 6, static_cast<sqlite3_int64>(e.unreadableBlocks));
    sqlite3_bind_int64(insert.get(), 7, static_cast<sqlite3_int64>(e.c2Bits));
    sqlite3_bind_text(insert.get(), 8, ranges.c_str(), -1, SQLITE_TRANSIENT);
    insert.Step();
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    Exec(db, "COMMIT;");
    return id;
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<Entry> Store::Last(const std::string& fingerprint) {
  Statement select(
      Db(db_), (std::string(kColumns) + "WHERE fingerprint = ? ORDER BY id DESC LIMIT 1;").c_str());
  sqlite3_bind_text(select.get(), 1, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return Row(select.get());
}

std::vector<Entry> Store::List() {
  Statement select(Db(db_), (std::string(kColumns) + "ORDER BY id;").c_str());
  std::vector<Entry> out;
  while (select.Step() == SQLITE_ROW) out.push_back(Row(select.get()));
  return out;
}

unsigned Store::DrivesUsed(const std::string& fingerprint) {
  Statement select(Db(db_), "SELECT COUNT(DISTINCT drive) FROM scans WHERE fingerprint = ?;");
  sqlite3_bind_text(select.get(), 1, fingerprint.c_str(), -1, SQLITE_TRANSIENT);
  return select.Step() == SQLITE_ROW ? static_cast<unsigned>(sqlite3_column_int(select.get(), 0))
                                     : 0;
}

std::string NowUtc() {
  char text[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace history
