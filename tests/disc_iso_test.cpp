// ISO 9660 directory records and the walk that names the files on unreadable blocks: bad records
// stop a directory's decoding, bad extents and loops are noted and not followed, and the walk
// stays bounded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "disc/IsoFiles.h"
#include "disc/answers/IsoDirectory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Le32Be32(Bytes& r, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    r[at + 7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// A record as mastering tools write it: even length, both byte orders.
Bytes Record(std::uint32_t extent, std::uint32_t size, bool directory, const std::string& name) {
  const std::size_t length = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
  Bytes r(length, 0);
  r[0] = static_cast<std::uint8_t>(length);
  Le32Be32(r, 2, extent);
  Le32Be32(r, 10, size);
  r[25] = directory ? 0x02 : 0x00;
  r[32] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), r.begin() + 33);
  return r;
}

Bytes Self(std::uint32_t extent) {
  return Record(extent, 2048, true, std::string(1, '\0'));
}
Bytes Parent(std::uint32_t extent) {
  return Record(extent, 2048, true, std::string(1, '\1'));
}

// One directory block of `records`, padded to 2048 bytes.
Bytes Block(std::initializer_list<Bytes> records) {
  Bytes b;
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  b.resize(kIsoBlock, 0);
  return b;
}

TEST(IsoDirectory, DecodesRecordsAndTheirNames) {
  struct Case {
    const char* what;
    Bytes record;
    std::optional<std::string> name;  // nothing: a bad record
  };
  Bytes overrunName = Record(20, 1, false, "A.TXT;1");
  overrunName[32] = 40;  // the name runs past the record
  Bytes tooShort = Record(20, 1, false, "A");
  tooShort[0] = 20;
  Bytes noName = Record(20, 1, false, "A");
  noName[32] = 0;
  const Case cases[] = {
      {"a file with its version", Record(20, 1, false, "README.TXT;1"), "README.TXT"},
      {"a name without extension", Record(20, 1, false, "README.;1"), "README"},
      {"a directory", Record(20, 2048, true, "PHOTOS"), "PHOTOS"},
      {"itself", Self(18), "."},
      {"its parent", Parent(18), ".."},
      {"a slash and control bytes made harmless", Record(20, 1, false, "A/B\x01"), "A_B_"},
      {"a name past the record", overrunName, std::nullopt},
      {"shorter than the fixed part", tooShort, std::nullopt},
      {"a name of no bytes", noName, std::nullopt},
      {"a length byte of 0", Bytes(40, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = DecodeDirectoryRecord(c.record);
    ASSERT_EQ(r.has_value(), c.name.has_value()) << c.what;
    if (r) EXPECT_EQ(r->name, *c.name) << c.what;
  }
  const auto file = DecodeDirectoryRecord(Record(4000, 2048 * 1200 + 1, false, "X;1"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->extent, 4000u);
  EXPECT_EQ(file->Blocks(), 1201u);
  EXPECT_EQ(DecodeDirectoryRecord(Record(4000, 0, false, "EMPTY;1"))->Blocks(), 0u);
  EXPECT_EQ(DecodeDirectoryRecord(Record(1, 0xFFFFFFFF, false, "HUGE;1"))->Blocks(), 2097152u);
}

TEST(IsoDirectory, DirectoryStopsAtABadRecordAndSkipsPadding) {
  // Records in two blocks, the first padded with zeros after its records.
  Bytes two = Block({Self(18), Parent(18), Record(20, 1, false, "A;1")});
  const Bytes second = Block({Record(21, 1, false, "B;1")});
  two.insert(two.end(), second.begin(), second.end());
  const DirectoryListing listing = DecodeDirectory(two);
  EXPECT_FALSE(listing.problem);
  ASSERT_EQ(listing.records.size(), 4u);
  EXPECT_EQ(listing.records[3].name, "B");

  // A record that would cross its block's end: 60 records of 34 bytes, then one of 48 at 2040.
  Bytes filled;
  for (int i = 0; i < 60; ++i) {
    const Bytes r = Record(30, 1, false, "F");
    filled.insert(filled.end(), r.begin(), r.end());
  }
  const Bytes tail = Record(20, 1, false, "LONGNAME.TXT;1");
  filled.insert(filled.end(), tail.begin(), tail.end());
  filled.resize(kIsoBlock * 2, 0);
  const DirectoryListing crossed = DecodeDirectory(filled);
  ASSERT_TRUE(crossed.problem);
  EXPECT_NE(crossed.problem->find("runs past its block"), std::string::npos) << *crossed.problem;

  // A record whose length overruns what arrived, and too many records.
  Bytes cut = Block({Self(18), Record(20, 1, false, "A;1")});
  cut.resize(34 + 10);
  EXPECT_TRUE(DecodeDirectory(cut).problem);
  const DirectoryListing capped = DecodeDirectory(two, 2);
  EXPECT_EQ(capped.records.size(), 2u);
  EXPECT_TRUE(capped.problem);
}

// A small disc: blocks by number, a reader that fails on the unreadable ones.
struct Disc {
  std::map<std::uint32_t, Bytes> blocks;
  std::vector<BlockSpan> unreadable;
  std::size_t reads = 0;
  IsoBlockReader Reader() {
    return [this](std::uint32_t first, std::uint32_t count) -> std::optional<Bytes> {
      ++reads;
      Bytes out;
      for (std::uint32_t b = first; b < first + count; ++b) {
        for (const BlockSpan& s : unreadable)
          if (b >= s.first && b <= s.last) return std::nullopt;
        const auto it = blocks.find(b);
        Bytes block = it == blocks.end() ? Bytes(kIsoBlock, 0) : it->second;
        out.insert(out.end(), block.begin(), block.end());
      }
      return out;
    };
  }
};

DirectoryRecord Root(std::uint32_t extent) {
  return *DecodeDirectoryRecord(Self(extent));
}

TEST(IsoFiles, NamesTheFilesOnDamagedBlocks) {
  Disc disc;
  disc.blocks[18] = Block({Self(18), Parent(18), Record(11000, 2048 * 2000, false, "ARCHIVE.ZIP;1"),
                           Record(19, 2048, true, "PHOTOS"), Record(20, 1000, false, "README.TXT;1")});
  disc.blocks[19] = Block({Self(19), Parent(18), Record(4000, 2048 * 1000, false, "A.JPG;1"),
                           Record(5000, 2048, false, "B.JPG;1"), Record(5001, 0, false, "EMPTY;1")});
  struct Case {
    const char* what;
    std::vector<BlockSpan> damaged;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"nothing damaged", {}, {}},
      {"the last block of one file", {{4999, 4999}}, {"/PHOTOS/A.JPG"}},
      {"the first block of the next", {{5000, 5000}}, {"/PHOTOS/B.JPG"}},
      {"a range over two files", {{4999, 5000}}, {"/PHOTOS/A.JPG", "/PHOTOS/B.JPG"}},
      {"between files, and where the empty file points", {{5001, 10999}}, {}},
      {"two ranges, in the walk's order", {{4000, 4000}, {12999, 12999}},
       {"/ARCHIVE.ZIP", "/PHOTOS/A.JPG"}},
  };
  for (const Case& c : cases) {
    const AffectedFiles found = FilesOnBlocks(disc.Reader(), Root(18), 20000, c.damaged);
    EXPECT_EQ(found.files, c.files) << c.what;
    EXPECT_EQ(found.more, 0u) << c.what;
    EXPECT_TRUE(found.notes.empty()) << c.what;
  }
}

TEST(IsoFiles, BadTreesEndWithANoteNotAHang) {
  Disc disc;
  // A loop (a subdirectory that is the root again, and one that points at itself), an extent
  // past the disc's end, an unreadable directory, and a file after them that is still found.
  disc.blocks[18] = Block({Self(18), Parent(18), Record(18, 2048, true, "AGAIN"),
                           Record(21, 2048, true, "SELF"), Record(19999, 4096, false, "OVER;1"),
                           Record(0xFFFFFFF0, 2048, true, "FAR"), Record(22, 2048, true, "LOST"),
                           Record(100, 2048, false, "HIT;1")});
  disc.blocks[21] = Block({Self(21), Parent(18), Record(21, 2048, true, "SELF")});
  disc.unreadable = {{22, 22}, {100, 100}};
  const AffectedFiles found = FilesOnBlocks(disc.Reader(), Root(18), 20000, disc.unreadable);
  EXPECT_EQ(found.files, std::vector<std::string>{"/HIT"});
  const std::vector<std::string> notes = {
      "/OVER: its extent 19999 lies past the disc's end",
      "/FAR: its extent 4294967280 lies past the disc's end",
      "the directory /AGAIN is met twice (a loop): not read again",
      "the directory /SELF/SELF is met twice (a loop): not read again",
      "the directory /LOST (block 22) could not be read",
  };
  EXPECT_EQ(found.notes, notes);
}

TEST(IsoFiles, BoundedInDepthDirectoriesAndListing) {
  // A chain of directories 40 deep, each with one file on the damaged block.
  Disc disc;
  for (std::uint32_t d = 0; d < 40; ++d)
    disc.blocks[100 + d] =
        Block({Self(100 + d), Parent(d == 0 ? 100 : 99 + d), Record(101 + d, 2048, true, "D"),
               Record(5000, 2048, false, "F" + std::to_string(d) + ";1")});
  IsoWalkLimits limits;
  limits.depth = 32;
  limits.listed = 20;
  AffectedFiles found = FilesOnBlocks(disc.Reader(), Root(100), 20000, {{5000, 5000}}, limits);
  EXPECT_EQ(found.files.size(), 20u);
  EXPECT_EQ(found.files[0], "/F0");
  EXPECT_EQ(found.files[1], "/D/F1");
  EXPECT_EQ(found.more, 13u);  // 33 directories read: the root and 32 below it
  ASSERT_EQ(found.notes.size(), 1u);
  EXPECT_NE(found.notes[0].find("deeper than 32 levels"), std::string::npos);

  limits.directories = 5;
  disc.reads = 0;
  found = FilesOnBlocks(disc.Reader(), Root(100), 20000, {{5000, 5000}}, limits);
  EXPECT_EQ(found.files.size() + found.more, 5u);
  EXPECT_EQ(disc.reads, 5u);
  EXPECT_EQ(found.notes.back(), "more than 5 directories: the walk stopped");
}

}  // namespace
