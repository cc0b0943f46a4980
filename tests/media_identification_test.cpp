// The identification of DVD and BD media: profiles, the three structures with IDs of real media
// (several makers per kind) read by their decoders (media/answers/DiscStructures.h), the safe
// text of IDs, and the report lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ViewWriteLog.h"
#include "media/Identification.h"
#include "media/answers/DiscStructures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An answer of `size` zero bytes with `text` written from `at`.
void Put(Bytes& b, std::size_t at, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) b.at(at + i) = static_cast<std::uint8_t>(text[i]);
}

std::string Dump(const ViewWrites& writes) {
  std::string out;
  for (const ViewWrite& w : writes) out += "  " + Describe(w) + "\n";
  return out;
}

TEST(MediaProfileDecode, NamesAndSourcesOfEveryProfile) {
  struct Case {
    std::uint16_t profile;
    const char* name;
    MediaIdSource source;
  };
  const Case cases[] = {
      {0x08, "CD-ROM", MediaIdSource::None},
      {0x09, "CD-R", MediaIdSource::None},
      {0x0A, "CD-RW", MediaIdSource::None},
      {0x12, "DVD-RAM", MediaIdSource::ProfileOnly},
      {0x17, "DVD-RW DL", MediaIdSource::ProfileOnly},
      {0x51, "HD DVD-R", MediaIdSource::ProfileOnly},
      {0x5A, "HD DVD-RW DL", MediaIdSource::ProfileOnly},
      {0x00, "unknown (0000h)", MediaIdSource::None},           // no current profile
      {0x0C, "unknown (000Ch)", MediaIdSource::None},           // the CD range: the ATIP tells
      {0x0110, "unknown (0110h)", MediaIdSource::ProfileOnly},  // the high byte counts
      {0xF001, "unknown (F001h)", MediaIdSource::ProfileOnly},
      {0x10, "DVD-ROM", MediaIdSource::ProfileOnly},
      {0x11, "DVD-R", MediaIdSource::DvdPreRecorded},
      {0x13, "DVD-RW", MediaIdSource::DvdPreRecorded},
      {0x14, "DVD-RW", MediaIdSource::DvdPreRecorded},
      {0x15, "DVD-R DL", MediaIdSource::DvdPreRecorded},
      {0x16, "DVD-R DL", MediaIdSource::DvdPreRecorded},
      {0x1A, "DVD+RW", MediaIdSource::DvdAdip},
      {0x1B, "DVD+R", MediaIdSource::DvdAdip},
      {0x2A, "DVD+RW DL", MediaIdSource::DvdAdip},
      {0x2B, "DVD+R DL", MediaIdSource::DvdAdip},
      {0x40, "BD-ROM", MediaIdSource::ProfileOnly},
      {0x41, "BD-R", MediaIdSource::BdDiscInformation},
      {0x42, "BD-R", MediaIdSource::BdDiscInformation},
      {0x43, "BD-RE", MediaIdSource::BdDiscInformation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediumName(c.profile), c.name) << c.profile;
    EXPECT_EQ(MediaIdSourceOf(c.profile), c.source) << c.profile;
  }
}

// The one command more of each kind comes from the media table, not from profile numbers in the
// routine.
TEST(MediaProfileDecode, ExtraReadsOfTheKindsThatHaveOne) {
  using X = MediaExtraRead;
  const std::pair<std::uint16_t, X> cases[] = {
      {0x10, X::Layers},
      {0x15, X::Layers},
      {0x16, X::Layers},
      {0x12, X::FormattedCapacity},
      {0x1A, X::FormattedCapacity},
      {0x2A, X::FormattedCapacity},
      {0x43, X::FormattedCapacity},
      {0x11, X::None},
      {0x1B, X::None},
      {0x41, X::None},
      {0x40, X::None},
      {0x0110, X::None},
  };
  for (const auto& [profile, extra] : cases) EXPECT_EQ(MediaExtraReadOf(profile), extra) << profile;
}

// The family decides how disc information is read; profiles the table does not name fall into
// their family's range.
TEST(MediaProfileDecode, FamiliesByTableAndRange) {
  const std::pair<std::uint16_t, MediaFamily> cases[] = {
      {0x0008, MediaFamily::CD},    {0x000A, MediaFamily::CD},    {0x000F, MediaFamily::CD},
      {0x0012, MediaFamily::DVD},   {0x002F, MediaFamily::DVD},   {0x0041, MediaFamily::BD},
      {0x004F, MediaFamily::BD},    {0x0051, MediaFamily::HdDvd}, {0x005F, MediaFamily::HdDvd},
      {0x0000, MediaFamily::Other}, {0x0002, MediaFamily::Other}, {0x0030, MediaFamily::Other},
      {0x0110, MediaFamily::Other}, {0xFFFF, MediaFamily::Other},
  };
  for (const auto& [profile, family] : cases) EXPECT_EQ(FamilyOf(profile), family) << profile;
  EXPECT_EQ(BaseSpeedTenths(MediaFamily::HdDvd), 45688u);
  EXPECT_EQ(BaseSpeedTenths(MediaFamily::Other), 1764u);
}

TEST(MediaIdText, TrimsTheEndAndEscapesWhatIsNotPrintable) {
  struct Case {
    Bytes bytes;
    const char* expected;
  };
  const Case cases[] = {
      {{'M', 'C', 'C', ' ', ' ', ' ', ' ', ' '}, "MCC"},
      {{'M', 'E', 'I', 0, 0, 0}, "MEI"},
      {{'A', ' ', 0, ' ', 0}, "A"},    // blanks and NULs mixed at the end
      {{' ', 'A', ' ', 'B'}, " A B"},  // leading and inner blanks stay
      {{'A', 0, 'B'}, "A\\x00B"},      // an inner NUL is shown
      {{0x07, 'X', 0x7F, 0xE9, '\\'}, "\\x07X\\x7F\\xE9\\x5C"},
      {{0, 0, 0}, ""},
      {{}, ""},  // past the end reads as NULs: nothing
  };
  for (const Case& c : cases) EXPECT_EQ(IdText(c.bytes, 0, 5 + 3), c.expected);
}

// ADIP answers: 4-byte header, manufacturer at data 19-26, type at 27-29, revision at 30.
Bytes Adip(const std::string& maker, const std::string& type, std::uint8_t revision) {
  Bytes b(260, 0);
  b[0] = 0x01;
  b[1] = 0x02;
  b[4] = 0xA1;  // DVD+R, version 1: not read
  Put(b, 4 + 19, maker);
  Put(b, 4 + 27, type);
  b[4 + 30] = revision;
  return b;
}

TEST(MediaAdipDecode, ReadsRealDvdPlusMediaIds) {
  struct Case {
    std::uint16_t profile;
    Bytes answer;
    const char *type, *maker, *typeId;
    unsigned revision;
  };
  const Case cases[] = {
      {0x1B, Adip("RICOHJPN", "R03", 2), "DVD+R", "RICOHJPN", "R03", 2},
      {0x1B, Adip("RICOHJPN", "R04", 1), "DVD+R", "RICOHJPN", "R04", 1},
      {0x1B, Adip("MCC", "004", 0), "DVD+R", "MCC", "004", 0},  // NUL-padded maker
      {0x1B, Adip("CMC MAG ", "E01", 0), "DVD+R", "CMC MAG", "E01", 0},
      {0x1B, Adip("YUDEN000", "T02", 0), "DVD+R", "YUDEN000", "T02", 0},
      {0x1A, Adip("RICOHJPN", "W11", 1), "DVD+RW", "RICOHJPN", "W11", 1},
      {0x1A, Adip("MCC", "A01", 0), "DVD+RW", "MCC", "A01", 0},
      {0x2B, Adip("MKM", "003", 0), "DVD+R DL", "MKM", "003", 0},
      {0x1B, Adip("INFOMEDI", "A01", 0), "DVD+R", "INFOMEDI", "A01", 0},
      {0x2A, Adip("RICOHJPN", "D00", 1), "DVD+RW DL", "RICOHJPN", "D00", 1},
  };
  for (const Case& c : cases) {
    const MediaIdentification id = IdentificationOf(c.profile, DecodeDvdAdip(c.answer));
    EXPECT_EQ(id.profile, c.profile);
    EXPECT_EQ(id.mediaType, c.type);
    EXPECT_EQ(id.manufacturerId, c.maker);
    EXPECT_EQ(id.mediaTypeId, c.typeId);
    EXPECT_EQ(id.productRevision, c.revision);
  }
}

TEST(MediaAdipDecode, ShortAnswerGivesNoIdsNotAFault) {
  const MediaIdentification id =
      IdentificationOf(0x1B, DecodeDvdAdip(Bytes{0x01, 0x02, 0, 0, 0xA1}));
  EXPECT_EQ(id.mediaType, "DVD+R");
  EXPECT_EQ(id.manufacturerId, std::nullopt);
  EXPECT_EQ(id.mediaTypeId, std::nullopt);
  EXPECT_EQ(id.productRevision, std::nullopt);
}

// Pre-recorded information: field ID 3 at data 16, bytes 17-22; field ID 4 at data 24, 25-30.
Bytes PreRecorded(const std::string& first, const std::string& last, std::uint8_t id3 = 3,
                  std::uint8_t id4 = 4) {
  Bytes b(44, 0);
  b[1] = 0x2A;
  b[4] = 1;
  b[4 + 8] = 2;
  b[4 + 16] = id3;
  Put(b, 4 + 17, first);
  b[4 + 24] = id4;
  Put(b, 4 + 25, last);
  b[4 + 32] = 5;
  return b;
}

TEST(MediaPreRecordedDecode, JoinsTheTwoHalvesOfRealDvdMinusIds) {
  struct Case {
    std::uint16_t profile;
    Bytes answer;
    const char* type;
    std::optional<std::string> maker;
  };
  const Case cases[] = {
      {0x11, PreRecorded("MCC 03", "RG20"), "DVD-R", "MCC 03RG20"},
      {0x11, PreRecorded("TYG03", ""), "DVD-R", "TYG03"},  // NUL-padded first half
      {0x11, PreRecorded("CMC MA", "G. AE1"), "DVD-R", "CMC MAG. AE1"},
      {0x11, PreRecorded("RITEKF", "1"), "DVD-R", "RITEKF1"},
      {0x11, PreRecorded("PRODIS", "C R03"), "DVD-R", "PRODISC R03"},
      {0x14, PreRecorded("MKM 01", "RW6X"), "DVD-RW", "MKM 01RW6X"},
      {0x13, PreRecorded("JVC Vi", "ctorW6"), "DVD-RW", "JVC VictorW6"},
      {0x15, PreRecorded("MKM 01", "RD30"), "DVD-R DL", "MKM 01RD30"},
      {0x11, PreRecorded("MCC 03", "RG20", 2, 3), "DVD-R", std::nullopt},  // wrong field IDs
      {0x11, PreRecorded("MCC 03", "RG20", 3, 0), "DVD-R", std::nullopt},
      {0x11, Bytes{0, 0x2A, 0, 0}, "DVD-R", std::nullopt},  // short
  };
  for (const Case& c : cases) {
    const MediaIdentification id = IdentificationOf(c.profile, DecodeDvdPreRecorded(c.answer));
    EXPECT_EQ(id.mediaType, c.type);
    EXPECT_EQ(id.manufacturerId, c.maker);
    EXPECT_EQ(id.mediaTypeId, std::nullopt);
    EXPECT_EQ(id.productRevision, std::nullopt);
  }
}

// Disc information: 4-byte header, "DI" at data 0, maker at 100-105, type 106-108, time stamp
// 109-110, revision 111.
Bytes BdUnit(const std::string& maker, const std::string& type, std::uint8_t revision,
             const std::string& magic = "DI") {
  Bytes b(116, 0);
  b[0] = 0x10;
  b[1] = 0x02;
  Put(b, 4, magic);
  Put(b, 4 + 8, "BDR");
  Put(b, 4 + 100, maker);
  Put(b, 4 + 106, type);
  b[4 + 109] = 0x20;  // time stamp: not the revision
  b[4 + 110] = 0x0A;
  b[4 + 111] = revision;
  return b;
}

TEST(MediaBdDiscInformationDecode, ReadsRealBdMediaIds) {
  struct Case {
    std::uint16_t profile;
    Bytes answer;
    const char* type;
    std::optional<std::string> maker, typeId;
    std::optional<unsigned> revision;
  };
  const Case cases[] = {
      {0x41, BdUnit("MEI", "T02", 1), "BD-R", "MEI", "T02", 1u},
      {0x41, BdUnit("CMCMAG", "BA5", 0), "BD-R", "CMCMAG", "BA5", 0u},
      {0x42, BdUnit("VERBAT", "IMe", 0), "BD-R", "VERBAT", "IMe", 0u},
      {0x41, BdUnit("RITEK", "BR2", 0), "BD-R", "RITEK", "BR2", 0u},
      {0x43, BdUnit("MEI", "T01", 1), "BD-RE", "MEI", "T01", 1u},
      {0x43, BdUnit("VERBAT", "IM0", 0), "BD-RE", "VERBAT", "IM0", 0u},
      {0x41, BdUnit("MEI", "T02", 1, "EB"), "BD-R", std::nullopt, std::nullopt,
       std::nullopt},  // not a DI unit
      {0x41, Bytes{0x10, 0x02, 0, 0, 'D'}, "BD-R", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const MediaIdentification id = IdentificationOf(c.profile, DecodeBdDiscInformation(c.answer));
    EXPECT_EQ(id.mediaType, c.type);
    EXPECT_EQ(id.manufacturerId, c.maker);
    EXPECT_EQ(id.mediaTypeId, c.typeId);
    EXPECT_EQ(id.productRevision, c.revision);
  }
}

TEST(MediaIdentificationLines, HeadingTypeAndEachIdPresent) {
  MediaIdentification plus = IdentificationOf(0x1B, DecodeDvdAdip(Adip("RICOHJPN", "R03", 2)));
  const ViewWrites full{ViewWrite::Line(""),
                        ViewWrite::Line("Media Information:"),
                        ViewWrite::Line("Media Type - DVD+R"),
                        ViewWrite::Line("Media Manufacturer ID - RICOHJPN"),
                        ViewWrite::Line("Media Type ID - R03"),
                        ViewWrite::Line("Product Revision - 2"),
                        ViewWrite::Line("Number of Layers - 1")};  // ADIP byte 6: one layer
  EXPECT_EQ(IdentificationLines(plus), full) << Dump(IdentificationLines(plus));

  const ViewWrites minus{ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
                         ViewWrite::Line("Media Type - DVD-R"),
                         ViewWrite::Line("Media Manufacturer ID - CMC MAG. AE1")};
  EXPECT_EQ(IdentificationLines(
                IdentificationOf(0x11, DecodeDvdPreRecorded(PreRecorded("CMC MA", "G. AE1")))),
            minus);

  const ViewWrites rom{ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
                       ViewWrite::Line("Media Type - BD-ROM")};
  EXPECT_EQ(IdentificationLines(ProfileIdentification(0x40)), rom);
}

}  // namespace
