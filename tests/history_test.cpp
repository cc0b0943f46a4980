// The history of scans: entries by disc, the comparison with the last scan, writers in two
// processes at once, and a damaged database moved aside.
#include "history/History.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace history {
namespace {

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvanta-history-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/data/orvanta/history.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_, path_;
};

Entry Made(const std::string& disc, const std::string& when, std::vector<BlockRange> unreadable,
           std::vector<scan::SlowRange> slow = {}) {
  Entry e;
  e.fingerprint = disc;
  e.when = when;
  e.drive = "ORVANTA SCAN READER";
  e.verdict = unreadable.empty() ? "good" : "data lost";
  e.complete = true;
  for (const BlockRange& r : unreadable) e.unreadableBlocks += r.last - r.first + 1;
  e.unreadable = std::move(unreadable);
  e.slow = std::move(slow);
  return e;
}

TEST_F(HistoryTest, KeepsEveryScanAndFindsTheLastOfADisc) {
  std::string note;
  Store store = Store::Open(path_, &note);
  EXPECT_EQ(note, "");
  const Entry a1 = Made("aaaa", "2026-12-01T10:00:00Z", {{5, 9}}, {{100, 199, 2.5, 8}});
  const Entry b1 = Made("bbbb", "2026-12-02T10:00:00Z", {});
  const Entry a2 = Made("aaaa", "2026-12-03T10:00:00Z", {{5, 12}});
  for (const Entry& e : {a1, b1, a2}) store.Add(e);
  const auto last = store.Last("aaaa");
  ASSERT_TRUE(last);
  Entry expected = a2;
  expected.id = 3;
  EXPECT_EQ(*last, expected);
  EXPECT_FALSE(store.Last("cccc"));
  const auto all = store.List();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].slow, a1.slow);
  // A second opening sees the same rows.
  EXPECT_EQ(Store::Open(path_, nullptr).List(), all);
}

TEST(HistoryCompare, NewUnreadableBlocksAndSlowerZones) {
  struct Case {
    const char* name;
    Entry before, now;
    Comparison expected;
  };
  const std::vector<Case> cases = {
      {"nothing new", Made("d", "1", {{5, 9}}), Made("d", "2", {{5, 9}}), {}},
      {"grown on both sides",
       Made("d", "1", {{5, 9}}),
       Made("d", "2", {{3, 12}}),
       {{{3, 4}, {10, 12}}, {}}},
      {"a new range and a healed one",
       Made("d", "1", {{5, 9}, {50, 60}}),
       Made("d", "2", {{50, 60}, {70, 70}}),
       {{{70, 70}}, {}}},
      {"a range now spanning two old ones",
       Made("d", "1", {{5, 9}, {20, 29}}),
       Made("d", "2", {{0, 40}}),
       {{{0, 4}, {10, 19}, {30, 40}}, {}}},
      {"a slow zone, new",
       Made("d", "1", {}),
       Made("d", "2", {}, {{100, 199, 3, 8}}),
       {{}, {{100, 199}}}},
      {"slower by more than the margin",
       Made("d", "1", {}, {{100, 199, 3, 8}}),
       Made("d", "2", {}, {{100, 199, 2.3, 8}}),
       {{}, {{100, 199}}}},
      {"slower within the margin",
       Made("d", "1", {}, {{100, 199, 3, 8}}),
       Made("d", "2", {}, {{120, 150, 2.5, 8}}),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compare(c.before, c.now), c.expected) << c.name;
}

// Two processes add 40 scans each at the same time: every row is there.
TEST_F(HistoryTest, TwoWritersAtOnceLoseNoRow) {
  Store::Open(path_, nullptr);
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int status = 0;
      try {
        Store store = Store::Open(path_, nullptr);
        for (int i = 0; i < 40; ++i) store.Add(Made("disc", std::to_string(i), {{1, 2}}));
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Store::Open(path_, nullptr).List().size(), 80u);
}

TEST_F(HistoryTest, ADamagedFileIsMovedAsideWithOneLineAndANewOneStarted) {
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
  std::ofstream(path_) << "this is no database, but a file someone left here\n";
  std::string note;
  Store store = Store::Open(path_, &note);
  EXPECT_NE(note.find("the history " + path_ + " was damaged"), std::string::npos) << note;
  EXPECT_NE(note.find("moved to " + path_ + ".damaged-"), std::string::npos) << note;
  EXPECT_NE(note.find("a new one started"), std::string::npos);
  EXPECT_EQ(note.find('\n'), std::string::npos);
  EXPECT_TRUE(store.List().empty());
  store.Add(Made("disc", "now", {}));
  EXPECT_EQ(store.List().size(), 1u);
  int aside = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path_).parent_path()))
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) ++aside;
  EXPECT_EQ(aside, 1);
}

TEST(HistoryFingerprint, TellsDiscsApartByTheirLayout) {
  scan::Scan a;
  a.profile = 0x09;
  a.lastBlock = 19399;
  a.tracks = scan::TrackTable{{{1, 1, 0, 3000}, {2, 2, 16400, 3000}}};
  scan::Scan b = a;
  EXPECT_EQ(Fingerprint(a), Fingerprint(b));
  EXPECT_EQ(Fingerprint(a).size(), 16u);
  b.tracks->tracks[1].size = 2999;
  EXPECT_NE(Fingerprint(a), Fingerprint(b));
  b = a;
  b.profile = 0x0A;
  EXPECT_NE(Fingerprint(a), Fingerprint(b));
}

// The same disc gives the same fingerprint; a disc that differs in one of the fields that tell
// discs of the same tracks apart gives another. A field the drive did not give is not the same
// as an empty one.
TEST(HistoryFingerprint, TellsDiscsOfTheSameTracksApart) {
  scan::Scan base;
  base.profile = 0x09;
  base.lastBlock = 19999;
  base.tracks = scan::TrackTable{{{1, 1, 0, 20000}}};
  base.identity = {"ATIP lead-in 97:26:66, last lead-out 79:59:74, CD-R", "HOLIDAY_2019",
                   "2019-06-15 12:30:00.00 +01:00"};
  struct Case {
    const char* name;
    void (*change)(scan::Scan&);
    bool same;
  };
  const Case cases[] = {
      {"the same disc", [](scan::Scan&) {}, true},
      {"another run's results", [](scan::Scan& s) { s.blocksUnreadable = 104; }, true},
      {"another volume name", [](scan::Scan& s) { s.identity.volume = "HOLIDAY_2020"; }, false},
      {"no volume name", [](scan::Scan& s) { s.identity.volume.reset(); }, false},
      {"an empty volume name", [](scan::Scan& s) { s.identity.volume = ""; }, false},
      {"another creation date",
       [](scan::Scan& s) { s.identity.created = "2019-06-15 12:30:01.00 +01:00"; }, false},
      {"another ATIP lead-in",
       [](scan::Scan& s) {
         s.identity.mediumId = "ATIP lead-in 97:24:01, last lead-out 79:59:74, CD-R";
       },
       false},
      {"no ATIP", [](scan::Scan& s) { s.identity.mediumId.clear(); }, false},
      // The volume name's end moved into the date: fields are kept apart.
      {"fields shifted",
       [](scan::Scan& s) {
         s.identity.volume = "HOLIDAY_201";
         s.identity.created = "92019-06-15 12:30:00.00 +01:00";
       },
       false},
  };
  const std::string fingerprint = Fingerprint(base);
  for (const Case& c : cases) {
    scan::Scan other = base;
    c.change(other);
    EXPECT_EQ(Fingerprint(other) == fingerprint, c.same) << c.name;
    // The tracks-only key never looks past the tracks.
    EXPECT_EQ(TracksOnlyFingerprint(other), TracksOnlyFingerprint(base)) << c.name;
  }
}

// Entries kept before the identity counted carry this key: it must not change, or older
// histories stop comparing. The value is FNV-1a over family, profile, last block and each
// track's session, start and size, 8 bytes each, little-endian.
TEST(HistoryFingerprint, TracksOnlyKeyOfEarlierEntriesIsStable) {
  scan::Scan a;
  a.profile = 0x09;
  a.lastBlock = 19399;
  a.tracks = scan::TrackTable{{{1, 1, 0, 3000}, {2, 2, 16400, 3000}}};
  a.identity.volume = "ANY";
  EXPECT_EQ(TracksOnlyFingerprint(a), "48637b3dbb48ef39");
}

TEST(HistoryPath, FollowsTheXdgDataFolder) {
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before ? before : "";
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(DefaultPath(), "/srv/data/orvanta/history.sqlite");
  setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the XDG rules say
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultPath(), "/home/u/.local/share/orvanta/history.sqlite");
  if (before)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  if (home)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
}

}  // namespace
}  // namespace history
