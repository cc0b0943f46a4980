// The layout report on small emulated discs (tests/data/layout, made by make-test-discs.py there):
// sessions, tracks, the PMA, run-out blocks, CD-Text, codes, volume names, disc IDs, bad answers,
// and the commands sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "TestBus.h"
#include "aspi/Profile.h"
#include "disc/Layout.h"
#include "disc/LayoutJson.h"
#include "disc/LayoutText.h"
#include "media/MediaTable.h"

namespace {

Layout Read(const std::string& name) {
  testbus::ScopedBus bus(std::make_shared<aspi::EmulatedBackend>(
      aspi::LoadProfile(std::string(ORV_TEST_DATA_DIR) + "/layout/" + name)));
  Layout l = ReadLayout(0, 0);
  // Every renderer takes every value.
  EXPECT_FALSE(LayoutText(l).empty());
  EXPECT_NO_THROW((void)LayoutJson(l).dump());
  return l;
}

const LayoutTrack* Track(const Layout& l, std::uint16_t number) {
  for (const LayoutSession& s : l.sessions)
    for (const LayoutTrack& t : s.tracks)
      if (t.number == number) return &t;
  return nullptr;
}

bool HasNote(const Layout& l, const std::string& part) {
  return std::any_of(l.notes.begin(), l.notes.end(),
                     [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

std::vector<std::uint8_t> Opcodes(const Layout& l) {
  std::vector<std::uint8_t> out;
  for (const aspi::RequestRecord& r : l.requests) out.push_back(r.cdb.at(0));
  return out;
}

TEST(Layout, OpenTaoCdrWithItsPmaTrackAndRunOutBlocks) {
  const Layout l = Read("tao-open-cdr.json");
  ASSERT_EQ(l.sessions.size(), 3u);
  EXPECT_EQ(l.discStatus, "appendable");
  // Session overheads: 11400 after the first session's lead-out, 6900 after the second's.
  EXPECT_FALSE(l.sessions[0].overheadBefore);
  EXPECT_EQ(l.sessions[1].overheadBefore, 11400u);
  EXPECT_EQ(l.sessions[2].overheadBefore, 6900u);
  // TAO tracks: 2 run-out blocks each, readable size beside the reported one.
  const LayoutTrack* t1 = Track(l, 1);
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1->written, "TAO");
  EXPECT_EQ(t1->size, 610u);
  EXPECT_EQ(t1->readableSize, 608u);
  EXPECT_EQ(t1->runOutBlocks, 2u);
  EXPECT_EQ(l.sessions[0].leadOut, 610);
  // Track 3 is written but only in the PMA.
  const LayoutTrack* t3 = Track(l, 3);
  ASSERT_TRUE(t3);
  EXPECT_TRUE(t3->PmaOnly());
  EXPECT_EQ(t3->session, 3);
  EXPECT_FALSE(Track(l, 1)->PmaOnly());
  // The invisible track: blank, its next writable address and free blocks.
  const LayoutTrack* t4 = Track(l, 4);
  ASSERT_TRUE(t4);
  EXPECT_EQ(t4->state, "blank");
  EXPECT_EQ(t4->nextWritable, 40250u);
  EXPECT_EQ(t4->freeBlocks, 319595u);
  EXPECT_EQ(t4->runOutBlocks, 0u);
  EXPECT_EQ(l.freeBlocks, 319595u);
  EXPECT_EQ(l.totalBlocks, 359845u);
  EXPECT_EQ(l.usedBlocks, 40250u);
  // Volume names: ISO 9660 in each closed session, UDF beside it in the second.
  ASSERT_TRUE(l.sessions[0].volume);
  EXPECT_EQ(l.sessions[0].volume->volume, "FIRST_SESSION");
  EXPECT_EQ(l.sessions[0].volume->publisher, "ORVANTA TESTS");
  EXPECT_EQ(l.sessions[0].volume->created, "2024-05-06 07:08:09.10 +01:00");
  EXPECT_FALSE(l.sessions[0].volume->udfLogicalVolume);
  ASSERT_TRUE(l.sessions[1].volume);
  EXPECT_EQ(l.sessions[1].volume->udfLogicalVolume, "Second session");
  // Data only: no CD-Text, no codes, no disc IDs.
  EXPECT_FALSE(l.cdText);
  EXPECT_FALSE(l.discIds);
  EXPECT_TRUE(l.notes.empty()) << l.notes.front();
}

TEST(Layout, AudioCdWithCdTextAndCodes) {
  const Layout l = Read("audio-cd-text.json");
  ASSERT_EQ(l.TrackCount(), 3u);
  EXPECT_EQ(l.mcn, "4006381333931");
  EXPECT_EQ(Track(l, 1)->isrc, "DEA123400001");
  EXPECT_EQ(Track(l, 2)->isrcValidBit, false);
  EXPECT_FALSE(Track(l, 2)->isrc);
  EXPECT_FALSE(Track(l, 3)->isrc);
  EXPECT_TRUE(HasNote(l, "Track 3: ISRC marked valid but all zeros"));
  ASSERT_TRUE(l.cdText);
  ASSERT_EQ(l.cdText->blocks.size(), 2u);
  const auto& english = l.cdText->blocks[0].texts;
  EXPECT_EQ(english.at(0x80).at(0), "Layout Songs");
  EXPECT_EQ(english.at(0x80).size(), 4u);  // the disc and tracks 1-3, no padding strings
  EXPECT_EQ(english.at(0x81).at(2), "The Testers");  // "same as previous"
  EXPECT_EQ(l.cdText->blocks[1].texts.at(0x80).at(3), "Drittes \xC3\xA4");
  EXPECT_EQ(l.cdText->blocks[1].sizeInfo->languages[1], 0x08);
  ASSERT_TRUE(l.discIds);
  EXPECT_TRUE(l.discIds->freedb);
}

TEST(Layout, DiscIdsOfThePublishedToc) {
  const Layout l = Read("libdiscid-22-tracks.json");
  ASSERT_TRUE(l.discIds);
  EXPECT_EQ(l.discIds->musicBrainz, "xUp1F2NkfP8s8jaeFn_Av3jNEI4-");
  EXPECT_EQ(l.discIds->freedb, "370fce16");
  EXPECT_EQ(l.discIds->tocString.substr(0, 20), "1 22 303602 150 9700");
}

TEST(Layout, EnhancedCdShiftsTheMusicBrainzLeadOut) {
  const Layout l = Read("enhanced-cd.json");
  ASSERT_EQ(l.sessions.size(), 2u);
  EXPECT_EQ(l.sessions[1].overheadBefore, 11400u);
  EXPECT_EQ(Track(l, 3)->kind, "data mode 2");
  ASSERT_TRUE(l.discIds);
  EXPECT_EQ(l.discIds->tocString, "1 2 38750 150 20150");
  // freedb counts every track to the disc's lead-out, as cd-discid does.
  EXPECT_EQ(l.discIds->freedb->substr(6), "03");
  EXPECT_EQ(l.sessions[1].volume->volume, "ENHANCED");
}

TEST(Layout, DvdPlusRSessions) {
  const Layout l = Read("dvd+r-two-sessions.json");
  ASSERT_EQ(l.sessions.size(), 3u);
  EXPECT_FALSE(l.cd);
  EXPECT_EQ(Track(l, 1)->written, "sequential");
  EXPECT_EQ(Track(l, 1)->state, "complete");
  EXPECT_EQ(Track(l, 3)->state, "blank");
  EXPECT_EQ(l.freeBlocks, 2195104u);
  EXPECT_EQ(l.totalBlocks, 2295104u);
  EXPECT_EQ(l.sessions[0].volume->volume, "DVD_ONE");
  EXPECT_FALSE(l.sessions[0].volume->created);  // all zeros: not given
  EXPECT_EQ(l.sessions[1].volume->volume, "DVD_TWO");
  // No CD commands on a DVD.
  for (std::uint8_t op : Opcodes(l)) EXPECT_NE(op, 0x43);
  EXPECT_EQ(Megabytes(2295104), "4700.4");
}

TEST(Layout, BadAnswersGiveWhatArrivedAndSaySoPlainly) {
  const Layout l = Read("bad-answers.json");
  // Tracks 1-3 of the table; track 2's second entry and the missing descriptors invent nothing.
  std::set<std::uint16_t> numbers;
  for (const LayoutSession& s : l.sessions)
    for (const LayoutTrack& t : s.tracks) numbers.insert(t.number);
  EXPECT_EQ(numbers, (std::set<std::uint16_t>{1, 2, 3}));
  EXPECT_EQ(Track(l, 2)->start, 15000);
  EXPECT_FALSE(Track(l, 3)->size);  // the lead-out lies before its start
  for (const char* note : {"announces 9 descriptors, 7 arrived", "track 2 is listed twice",
                           "lies before the start of track 3", "has a wrong CRC",
                           "counts 9 packs of type 80h", "MCN marked valid but all zeros",
                           "Track 1: ISRC marked valid but", "Track 2: ISRC marked valid but",
                           "Disc IDs: the table of contents has faults"})
    EXPECT_TRUE(HasNote(l, note)) << note;
  EXPECT_FALSE(l.mcn);
  EXPECT_FALSE(l.discIds);
  ASSERT_TRUE(l.cdText);
  EXPECT_EQ(l.cdText->BadCrcCount(), 1u);
}

TEST(Layout, BlankCdrIsFreeToItsLastPossibleLeadOut) {
  const Layout l = Read("blank-cdr.json");
  EXPECT_TRUE(l.sessions.empty());
  EXPECT_EQ(l.usedBlocks, 0u);
  EXPECT_EQ(l.freeBlocks, 359846u);
  EXPECT_EQ(l.totalBlocks, 359846u);
  for (std::uint8_t op : Opcodes(l)) EXPECT_NE(op, 0x43);  // an empty disc has no TOC
}

TEST(Layout, NoDisc) {
  const Layout l = Read("no-disc.json");
  EXPECT_TRUE(l.noMedium);
  EXPECT_TRUE(l.sessions.empty());
  EXPECT_EQ(l.requests.size(), 1u);
}

// The README's count: 3 + T on every disc; on a CD 2 for the full TOC, 2 for the PMA of an open
// CD-R/RW, with audio 2 (CD-Text) + 1 (MCN) + A (ISRCs); 1 per data session and 2 more for UDF.
// No command writes or changes the drive.
TEST(Layout, CommandsAsTheReadmeCountsThem) {
  struct Case {
    const char* profile;
    std::size_t commands;
  } cases[] = {
      {"tao-open-cdr.json", 3 + 4 + 2 + 2 + 3 + 2},
      {"audio-cd-text.json", 3 + 3 + 2 + 2 + 1 + 3},
      {"libdiscid-22-tracks.json", 3 + 22 + 2 + 1 + 1 + 22},
      {"enhanced-cd.json", 3 + 3 + 2 + 1 + 1 + 2 + 1},
      {"dvd+r-two-sessions.json", 3 + 3 + 2},
  };
  constexpr std::uint8_t kChanging[] = {0x04, 0x0A, 0x15, 0x1B, 0x1E, 0x2A, 0x2E, 0x35, 0x3B, 0x53,
                                        0x54, 0x55, 0x5B, 0x5D, 0xA1, 0xA3, 0xAA, 0xB6, 0xBB, 0x8A};
  for (const Case& c : cases) {
    const Layout l = Read(c.profile);
    EXPECT_EQ(l.requests.size(), c.commands) << c.profile;
    for (std::uint8_t op : Opcodes(l))
      EXPECT_EQ(std::count(std::begin(kChanging), std::end(kChanging), op), 0) << c.profile;
  }
}

// Two profiles of one medium are recorded in different ways and laid out differently (a DVD-RW
// in restricted overwrite has no sessions to append to; one recorded sequentially has): the
// layout report names each profile apart, and still by the medium's name first, as the peers do.
TEST(Layout, EveryProfileOfTheMediaTableHasAMediumNameOfItsOwn) {
  std::map<std::string, std::uint16_t> seen;
  for (const MediumKind& m : MediaTable()) {
    const std::optional<std::string> name = LayoutMediumName(m.profile);
    ASSERT_TRUE(name) << m.profile;
    EXPECT_EQ(name->rfind(std::string(m.name), 0), 0u) << *name;
    const auto [it, fresh] = seen.emplace(*name, m.profile);
    EXPECT_TRUE(fresh) << *name << " names profiles " << it->second << " and " << m.profile;
  }
  EXPECT_FALSE(LayoutMediumName(0xFFFF));
}

}  // namespace
