// The layout report's decoders: tables of answers, good and bad, and what each gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/DiscId.h"
#include "disc/answers/CdText.h"
#include "disc/answers/SubChannel.h"
#include "disc/answers/Toc.h"
#include "disc/answers/Volume.h"
#include "media/answers/TrackInformation.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Be16(std::size_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// An 11-byte full TOC descriptor of ADR 1 with its P-time.
Bytes Descriptor(std::uint8_t session, std::uint8_t control, std::uint8_t point, Msf p) {
  return {session, static_cast<std::uint8_t>(0x10 | control), 0, point, 0, 0, 0, 0,
          p.minute, p.second, p.frame};
}

Bytes FullTocAnswer(const std::vector<Bytes>& descriptors, int lengthDelta = 0) {
  Bytes body = {1, 1};
  for (const Bytes& d : descriptors) body.insert(body.end(), d.begin(), d.end());
  Bytes out = Be16(static_cast<std::size_t>(static_cast<int>(body.size()) + lengthDelta));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

TEST(DiscAnswers, MsfAndBlockAddresses) {
  struct Case {
    Msf msf;
    std::int32_t lba;
  } cases[] = {{{0, 2, 0}, 0},         {{0, 0, 0}, -150},   {{79, 59, 74}, 359849},
               {{90, 0, 0}, -45150},   {{99, 59, 74}, -151}, {{2, 8, 10}, 9460}};
  for (const Case& c : cases) {
    EXPECT_EQ(MsfToLba(c.msf), c.lba);
    EXPECT_EQ(LbaToMsf(c.lba), c.msf) << c.lba;
  }
}

// The two 34-byte READ TRACK INFORMATION replies of docs/peer-outputs/
// disc-cdrw-read-track-information-hex.txt: a CD-RW formatted for fixed packets of 32 blocks, and
// an unformatted CD-RW with one closed data track; then the first cut before its fixed packet
// size.
TEST(DiscAnswers, HowATrackWasRecordedFromPublishedReplies) {
  const Bytes formatted = {0x00, 0x22, 0x01, 0x01, 0x00, 0x07, 0xb2, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
                           0x00, 0x04, 0x81, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const Bytes closed = {0x00, 0x22, 0x01, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x85, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const TrackInformation f = DecodeTrackInformation(formatted);
  EXPECT_EQ(f.sessionNumber, 1);
  EXPECT_EQ(f.trackMode, 7);
  EXPECT_EQ(f.reservedTrack, true);
  EXPECT_EQ(f.packet, true);
  EXPECT_EQ(f.fixedPacket, true);
  EXPECT_EQ(f.dataMode, 2);
  EXPECT_EQ(f.fixedPacketSize, 32u);
  EXPECT_FALSE(f.lastRecordedAddress);  // LRA_V is not set
  const TrackInformation c = DecodeTrackInformation(closed);
  EXPECT_EQ(c.trackMode, 4);
  EXPECT_EQ(c.packet, false);
  EXPECT_EQ(c.reservedTrack, false);
  EXPECT_EQ(c.dataMode, 1);
  // 34 bytes: no byte 33, so the session number is byte 3 alone.
  EXPECT_EQ(c.sessionNumber, 1);
  const TrackInformation cut =
      DecodeTrackInformation(Bytes(formatted.begin(), formatted.begin() + 22));
  EXPECT_EQ(cut.packet, true);
  EXPECT_FALSE(cut.fixedPacketSize);
}

TEST(DiscAnswers, FullTocLengths) {
  const std::vector<Bytes> three = {Descriptor(1, 0, 0xA0, {1, 0, 0}),
                                    Descriptor(1, 0, 0xA2, {10, 0, 0}),
                                    Descriptor(1, 0, 1, {0, 2, 0})};
  struct Case {
    const char* what;
    Bytes answer;
    std::size_t arrived;
    std::size_t entries;
    std::size_t problems;
  } cases[] = {
      {"whole", FullTocAnswer(three), kWholeArea, 3, 0},
      {"the length announces two more descriptors", FullTocAnswer(three, 22), kWholeArea, 3, 1},
      {"the length covers two descriptors only", FullTocAnswer(three, -11), kWholeArea, 2, 0},
      {"the length leaves 5 odd bytes", FullTocAnswer(three, 5), kWholeArea, 3, 1},
      {"the last descriptor cut in transfer", FullTocAnswer(three), 4 + 2 * 11 + 6, 2, 1},
      {"only the length arrived", FullTocAnswer(three), 2, 0, 1},
      {"nothing arrived", FullTocAnswer(three), 0, 0, 1},
      {"a length below the header", Bytes{0, 1, 1, 1}, kWholeArea, 0, 1},
  };
  for (const Case& c : cases) {
    const FullToc t = DecodeFullToc(c.answer, c.arrived);
    EXPECT_EQ(t.entries.size(), c.entries) << c.what;
    EXPECT_EQ(t.problems.size(), c.problems) << c.what;
  }
  const FullToc t = DecodeFullToc(FullTocAnswer(three));
  EXPECT_EQ(t.entries[2].point, 1);
  EXPECT_EQ(t.entries[1].ptime, (Msf{10, 0, 0}));
  EXPECT_EQ(t.entries[0].adr, 1);
}

TEST(DiscAnswers, TocAndPma) {
  const Bytes toc = {0, 18, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0, 0, 0x16, 0xAA, 0, 0, 0, 0x10, 0};
  const Toc t = DecodeToc(toc);
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].control, 4);
  EXPECT_EQ(t.entries[1].track, 0xAA);
  EXPECT_EQ(t.entries[1].address, 0x1000u);
  EXPECT_EQ(t.firstTrack, 1);

  // Track 3 from 05:30:00 to 08:00:74.
  const Bytes pma = {0, 13, 0, 0, 0, 0x14, 0, 3, 8, 0, 74, 0, 5, 30, 0};
  const Pma p = DecodePma(pma);
  ASSERT_EQ(p.entries.size(), 1u);
  EXPECT_EQ(p.entries[0].point, 3);
  EXPECT_EQ(MsfToLba(p.entries[0].ptime), 24600);
  EXPECT_EQ(MsfToLba(p.entries[0].time), 35924);
}

// CRC-16 with polynomial 1021h, initial 0 and the result inverted is CRC-16/GSM, whose check
// value over "123456789" is CE3Ch.
TEST(DiscAnswers, CdTextCrcIsCrc16Gsm) {
  const std::string check = "123456789";
  EXPECT_EQ(CdTextCrc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCE3C);
}

// A pack with its CRC; `corrupt` spoils the CRC.
Bytes Pack(std::uint8_t type, std::uint8_t track, std::uint8_t sequence, std::uint8_t block,
           std::uint8_t position, const std::string& text, bool doubleByte = false,
           bool corrupt = false) {
  Bytes p = {type, track, sequence,
             static_cast<std::uint8_t>((doubleByte ? 0x80 : 0) | block << 4 | position)};
  for (std::size_t i = 0; i < 12; ++i)
    p.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  std::uint16_t crc = CdTextCrc(p.data(), 16);
  if (corrupt) crc ^= 1;
  p.push_back(static_cast<std::uint8_t>(crc >> 8));
  p.push_back(static_cast<std::uint8_t>(crc));
  return p;
}

// The three size packs of a block: character code, tracks, pack counts of 80h and 81h.
std::vector<Bytes> SizePacks(std::uint8_t block, std::uint8_t sequence, std::uint8_t code,
                             std::uint8_t last, std::uint8_t titles, std::uint8_t performers,
                             std::uint8_t language = 0x09) {
  std::string info(36, '\0');
  info[0] = static_cast<char>(code);
  info[1] = 1;
  info[2] = static_cast<char>(last);
  info[4] = static_cast<char>(titles);
  info[5] = static_cast<char>(performers);
  info[4 + 15] = 3;
  info[20 + block] = static_cast<char>(sequence + 2);
  info[28 + block] = static_cast<char>(language);
  std::vector<Bytes> packs;
  for (std::uint8_t k = 0; k < 3; ++k)
    packs.push_back(Pack(0x8F, k, static_cast<std::uint8_t>(sequence + k), block, 0,
                         info.substr(k * 12, 12), code >= 0x80));
  return packs;
}

Bytes CdTextAnswer(const std::vector<Bytes>& packs, int lengthDelta = 0) {
  Bytes body = {0, 0};
  for (const Bytes& p : packs) body.insert(body.end(), p.begin(), p.end());
  Bytes out = Be16(static_cast<std::size_t>(static_cast<int>(body.size()) + lengthDelta));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<Bytes> Join(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(DiscAnswers, CdTextStringsAcrossPacks) {
  // Titles: disc "Album", track 1 "A long title!" (13 characters, over two packs), track 2 "B";
  // performers: disc "Band", track 1 "Band", track 2 a TAB: the same as track 1.
  const std::vector<Bytes> packs = Join(
      {Pack(0x80, 0, 0, 0, 0, std::string("Album\0A long", 12)),
       Pack(0x80, 1, 1, 0, 6, std::string(" title!\0B\0\0\0", 12)),
       Pack(0x81, 0, 2, 0, 0, std::string("Band\0Band\0\t\0", 12))},
      SizePacks(0, 3, 0x00, 2, 2, 1));
  const CdText t = DecodeCdText(CdTextAnswer(packs));
  EXPECT_TRUE(t.problems.empty()) << t.problems.front();
  ASSERT_EQ(t.blocks.size(), 1u);
  const CdTextBlock& b = t.blocks[0];
  ASSERT_TRUE(b.sizeInfo);
  EXPECT_EQ(b.sizeInfo->languages[0], 0x09);
  EXPECT_EQ(b.texts.at(0x80), (std::map<std::uint8_t, std::string>{
                                  {0, "Album"}, {1, "A long title!"}, {2, "B"}}));
  EXPECT_EQ(b.texts.at(0x81),
            (std::map<std::uint8_t, std::string>{{0, "Band"}, {1, "Band"}, {2, "Band"}}));
}

TEST(DiscAnswers, CdTextCharacterCodesAndDoubleByte) {
  // Block 0 in ISO 8859-1 ("Café"), block 1 double-byte MS-JIS: disc "日本" (93FA 967B) and
  // track 1 "日", each string ended by two NULs, in one pack.
  const std::vector<Bytes> packs =
      Join(Join({Pack(0x80, 0, 0, 0, 0, std::string("Caf\xE9\0\0", 6))}, SizePacks(0, 1, 0x00, 1, 1, 0)),
           Join({Pack(0x80, 0, 0, 1, 0, std::string("\x93\xFA\x96\x7B\0\0\x93\xFA\0\0", 10), true)},
                SizePacks(1, 1, 0x80, 1, 1, 0, 0x69)));
  const CdText t = DecodeCdText(CdTextAnswer(packs));
  ASSERT_EQ(t.blocks.size(), 2u);
  EXPECT_EQ(t.blocks[0].texts.at(0x80).at(0), "Caf\xC3\xA9");
  EXPECT_TRUE(t.blocks[1].doubleByte);
  EXPECT_EQ(t.blocks[1].texts.at(0x80).at(0), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(t.blocks[1].texts.at(0x80).at(1), "\xE6\x97\xA5");
  EXPECT_EQ(t.blocks[1].sizeInfo->languages[1], 0x69);
}

TEST(DiscAnswers, CdTextBadAnswers) {
  const std::vector<Bytes> good = Join({Pack(0x80, 0, 0, 0, 0, std::string("Disc\0One\0Two", 12)),
                                        Pack(0x80, 2, 1, 0, 3, std::string("\0", 1))},
                                       SizePacks(0, 2, 0x00, 2, 2, 0));
  struct Case {
    const char* what;
    Bytes answer;
    std::size_t arrived;
    std::vector<std::uint8_t> titledTracks;  // tracks with a title
    bool sizeInfo;
    std::size_t problems;
  } cases[] = {
      {"whole", CdTextAnswer(good), kWholeArea, {0, 1, 2}, true, 0},
      // Track 2's title ends in the second pack, whose CRC is wrong: it is left out.
      {"a wrong CRC",
       CdTextAnswer(Join({Pack(0x80, 0, 0, 0, 0, std::string("Disc\0One\0Two", 12)),
                          Pack(0x80, 2, 1, 0, 3, std::string("\0", 1), false, true)},
                         SizePacks(0, 2, 0x00, 2, 2, 0))),
       kWholeArea, {0, 1}, true, 2},
      // The length announces one more pack than came.
      {"a length that lies", CdTextAnswer(good, 18), kWholeArea, {0, 1, 2}, true, 1},
      // The last size pack is cut in transfer: no size information, no count check.
      {"a truncated pack", CdTextAnswer(good), 4 + 18 * 4 + 10, {0, 1, 2}, false, 2},
      // The size information counts 3 title packs and one performer pack.
      {"a size pack that disagrees",
       CdTextAnswer(Join({Pack(0x80, 0, 0, 0, 0, std::string("Disc\0One\0Two", 12)),
                          Pack(0x80, 2, 1, 0, 3, std::string("\0", 1))},
                         SizePacks(0, 2, 0x00, 2, 3, 1))),
       kWholeArea, {0, 1, 2}, true, 2},
  };
  for (const Case& c : cases) {
    const CdText t = DecodeCdText(c.answer, c.arrived);
    ASSERT_EQ(t.blocks.size(), 1u) << c.what;
    std::vector<std::uint8_t> titled;
    if (t.blocks[0].texts.count(0x80))
      for (auto& [track, text] : t.blocks[0].texts.at(0x80)) titled.push_back(track);
    EXPECT_EQ(titled, c.titledTracks) << c.what;
    EXPECT_EQ(t.blocks[0].sizeInfo.has_value(), c.sizeInfo) << c.what;
    EXPECT_EQ(t.problems.size(), c.problems) << c.what;
  }
}

Bytes SubQ(std::uint8_t format, const std::string& code, bool valid, std::size_t length = 20) {
  Bytes d = {0, 0x15, 0, static_cast<std::uint8_t>(length), format, 0, 1, 0,
             static_cast<std::uint8_t>(valid ? 0x80 : 0)};
  for (char c : code) d.push_back(static_cast<std::uint8_t>(c));
  d.resize(24, 0);
  return d;
}

TEST(DiscAnswers, McnAndIsrc) {
  struct Case {
    const char* what;
    bool isrc;
    Bytes answer;
    std::optional<std::string> code;
    bool refused;
  } cases[] = {
      {"an MCN", false, SubQ(2, "4006381333931", true), "4006381333931", false},
      {"an MCN without MCVAL", false, SubQ(2, "4006381333931", false), std::nullopt, false},
      {"an all-zero MCN", false, SubQ(2, "0000000000000", true), std::nullopt, true},
      {"an MCN with a letter", false, SubQ(2, "40063813339A1", true), std::nullopt, true},
      {"an MCN the length does not cover", false, SubQ(2, "4006381333931", true, 10),
       std::nullopt, false},
      {"an ISRC", true, SubQ(3, "DEA123400001", true), "DEA123400001", false},
      {"an ISRC without TCVAL", true, SubQ(3, "DEA123400001", false), std::nullopt, false},
      {"an all-zero ISRC", true, SubQ(3, "000000000000", true), std::nullopt, true},
      {"an ISRC of NULs", true, SubQ(3, std::string(12, '\0'), true), std::nullopt, true},
      {"a lower-case ISRC", true, SubQ(3, "dea123400001", true), std::nullopt, true},
      {"an ISRC with a letter in its year", true, SubQ(3, "DEA12X400001", true), std::nullopt,
       true},
      {"an ISRC with punctuation", true, SubQ(3, "US-AB1-23-45", true), std::nullopt, true},
  };
  for (const Case& c : cases) {
    const SubChannelCode got = c.isrc ? DecodeIsrc(c.answer) : DecodeMcn(c.answer);
    EXPECT_EQ(got.code, c.code) << c.what;
    EXPECT_EQ(got.refused.has_value(), c.refused) << c.what;
  }
}

Bytes Block(std::uint8_t type, const char* magic) {
  Bytes b(2048, 0);
  b[0] = type;
  for (int i = 0; i < 5; ++i) b[1 + i] = static_cast<std::uint8_t>(magic[i]);
  b[6] = 1;
  return b;
}

void Put(Bytes& b, std::size_t at, const std::string& s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = i < s.size() ? s[i] : ' ';
}

TEST(DiscAnswers, PrimaryVolumeDescriptor) {
  Bytes pvd = Block(1, "CD001");
  Put(pvd, 40, "MY_DISC", 32);
  Put(pvd, 318, "Publisher", 128);
  Put(pvd, 574, "Application", 128);
  Put(pvd, 813, "2001020304050607", 16);
  pvd[829] = static_cast<std::uint8_t>(-8);  // two hours west
  const PrimaryVolume v = DecodePrimaryVolume(pvd);
  EXPECT_FALSE(v.notPvd);
  EXPECT_EQ(v.volume, "MY_DISC");
  EXPECT_EQ(v.publisher, "Publisher");
  EXPECT_EQ(v.preparer, "");
  EXPECT_EQ(v.application, "Application");
  EXPECT_EQ(v.created, "2001-02-03 04:05:06.07 -02:00");

  struct Case {
    const char* what;
    Bytes block;
    std::size_t arrived;
  } bad[] = {{"a supplementary descriptor", Block(2, "CD001"), kWholeArea},
             {"a terminator", Block(255, "CD001"), kWholeArea},
             {"UDF's recognition sequence", Block(0, "BEA01"), kWholeArea},
             {"zeros", Bytes(2048, 0), kWholeArea},
             {"nothing", pvd, 3}};
  for (const Case& c : bad) {
    const PrimaryVolume got = DecodePrimaryVolume(c.block, c.arrived);
    EXPECT_TRUE(got.notPvd) << c.what;
    EXPECT_FALSE(got.volume) << c.what;
  }
  // A PVD cut after the volume name: the names that arrived, no others.
  const PrimaryVolume cut = DecodePrimaryVolume(pvd, 100);
  EXPECT_EQ(cut.volume, "MY_DISC");
  EXPECT_FALSE(cut.publisher);
}

Bytes UdfTagged(std::uint16_t id, std::size_t size = 2048) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(id);
  b[1] = static_cast<std::uint8_t>(id >> 8);
  return b;
}
void Checksum(Bytes& b) {
  unsigned sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum += b[i];
  b[4] = static_cast<std::uint8_t>(sum);
}

TEST(DiscAnswers, UdfAnchorAndLogicalVolume) {
  Bytes anchor = UdfTagged(2);
  anchor[16] = 0x00;
  anchor[17] = 0x80;  // 32768 bytes
  anchor[20] = 0x20;  // block 32
  Checksum(anchor);
  const UdfAnchor a = DecodeUdfAnchor(anchor);
  EXPECT_EQ(a.mainLength, 32768u);
  EXPECT_EQ(a.mainLocation, 32u);
  anchor[4] ^= 1;
  EXPECT_TRUE(DecodeUdfAnchor(anchor).notAnchor);

  Bytes lvd = UdfTagged(6);
  const std::string name = "\x08Photos 2024";
  for (std::size_t i = 0; i < name.size(); ++i) lvd[84 + i] = static_cast<std::uint8_t>(name[i]);
  lvd[211] = static_cast<std::uint8_t>(name.size());
  Checksum(lvd);
  EXPECT_EQ(DecodeUdfLogicalVolumeId(lvd), "Photos 2024");
  EXPECT_FALSE(DecodeUdfLogicalVolumeId(anchor));

  // 16-bit dstrings, a lone surrogate replaced.
  const Bytes wide = {16, 0x00, 'O', 0x00, 'K', 0xD8, 0x00, 0, 7};
  EXPECT_EQ(DecodeDstring(wide), "OK\xEF\xBF\xBD");
  EXPECT_FALSE(DecodeDstring(Bytes{9, 'x', 2}));
}

// libdiscid's test_put.c: its TOC and the IDs it publishes.
DiscIdToc LibdiscidToc() {
  const std::int32_t offsets[] = {150,    9700,   25887,  39297,  53795,  63735,
                                  77517,  94877,  107270, 123552, 135522, 148422,
                                  161197, 174790, 192022, 205545, 218010, 228700,
                                  239590, 255470, 266932, 288750};
  DiscIdToc toc;
  toc.firstTrack = 1;
  toc.lastTrack = 22;
  for (std::int32_t o : offsets) toc.starts.push_back(o - 150);
  toc.leadOut = 303602 - 150;
  return toc;
}

TEST(DiscIds, PublishedVector) {
  EXPECT_EQ(MusicBrainzDiscId(LibdiscidToc()), "xUp1F2NkfP8s8jaeFn_Av3jNEI4-");
  EXPECT_EQ(FreedbDiscId(LibdiscidToc()), "370fce16");
}

TEST(DiscIds, RefusedTables) {
  DiscIdToc outOfOrder = LibdiscidToc();
  std::swap(outOfOrder.starts[1], outOfOrder.starts[8]);
  DiscIdToc overflow = LibdiscidToc();
  overflow.starts.back() = 2000000000;
  DiscIdToc leadOutFirst = LibdiscidToc();
  leadOutFirst.leadOut = 100;
  DiscIdToc missing = LibdiscidToc();
  missing.starts.pop_back();
  for (const DiscIdToc& t : {outOfOrder, overflow, leadOutFirst, missing}) {
    EXPECT_FALSE(MusicBrainzDiscId(t));
    EXPECT_FALSE(FreedbDiscId(t));
  }
}

TEST(DiscIds, EnhancedCdLeavesItsDataTrackOut) {
  // Audio tracks 1-2, the data track 3 in a second session at 50000: libdiscid takes tracks 1-2
  // with the lead-out at 50000 - 11400. A data track first (mixed mode) stays.
  DiscIdToc toc{1, 3, {0, 20000, 50000}, 70000};
  const DiscIdToc mb = MusicBrainzTable(toc, {true, true, false});
  EXPECT_EQ(mb.lastTrack, 2);
  EXPECT_EQ(mb.starts, (std::vector<std::int32_t>{0, 20000}));
  EXPECT_EQ(mb.leadOut, 38600);
  const DiscIdToc mixed = MusicBrainzTable(toc, {false, true, true});
  EXPECT_EQ(mixed.lastTrack, 3);
  EXPECT_EQ(mixed.leadOut, 70000);
}

TEST(DiscIds, Sha1KnownAnswers) {
  auto hex = [](const std::array<std::uint8_t, 20>& d) {
    std::string s;
    for (auto b : d) {
      char t[3];
      std::snprintf(t, sizeof t, "%02x", b);
      s += t;
    }
    return s;
  };
  EXPECT_EQ(hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

}  // namespace
