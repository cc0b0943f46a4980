// The answer decoders (media/answers/), one per command: each is fed whole, short, empty,
// over-long, header-lies and refused or garbage answers, and must give exactly the fields that
// arrived and that the answer's own length covers: a value that did not come is absent, never 0
// or "". Where INFO reads an answer by index, that reading is checked too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aspi/Emulated.h"
#include "base/Text.h"
#include "media/Measures.h"
#include "media/answers/Atip.h"
#include "media/answers/Configuration.h"
#include "media/answers/DiscInformation.h"
#include "media/answers/DiscStructures.h"
#include "media/answers/FormatCapacities.h"
#include "media/answers/ReadCapacity.h"
#include "media/answers/TrackInformation.h"
#include "media/answers/WriteSpeeds.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(const std::string& text) {
  return *base::ParseHexBytes(text);
}
// The first `n` bytes of `b`.
Bytes Cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}
// `b` with `extra` bytes of 5Ah after it (a drive that moved more than the structure holds).
Bytes Pad(Bytes b, std::size_t extra) {
  b.insert(b.end(), extra, 0x5A);
  return b;
}
// `b` with its two-byte length header set to `length`.
Bytes Length2(Bytes b, std::uint16_t length) {
  b[0] = static_cast<std::uint8_t>(length >> 8);
  b[1] = static_cast<std::uint8_t>(length);
  return b;
}

template <typename T>
struct Case {
  const char* name;
  Bytes answer;
  T expected;
};

template <typename T, typename Decode>
void Check(const std::vector<Case<T>>& cases, Decode decode) {
  for (const auto& c : cases) EXPECT_TRUE(decode(c.answer) == c.expected) << c.name;
}

// READ DISC INFORMATION of a DVD+R with 1,000,000 of 2,295,104 blocks written: appendable,
// incomplete last session, one session, DID_V with identification 12345678h.
const Bytes kDiscInfo =
    Hex("00 20 05 01  01 01 02 80  00 00 00 00  12 34 56 78  00 00 00 00  00 23 05 40  00 00 00 00"
        "00 00 00 00  00 00");

// The fields under the field rule alone.
DiscInformation Covered(Answer bytes) {
  DiscInformation d = DecodeDiscInformation(bytes);
  d.indexed = {};
  return d;
}

TEST(DiscInformationDecoder, GivesTheFieldsThatArrivedUnderTheLengthHeader) {
  DiscInformation full;
  full.erasable = false;
  full.lastSessionState = 1;
  full.discStatus = 1;
  full.sessions = 1;
  full.lastTrackInLastSession = 2;
  full.discType = 0;
  full.discIdentification = std::array<std::uint8_t, 4>{0x12, 0x34, 0x56, 0x78};
  full.lastSessionLeadIn = std::array<std::uint8_t, 4>{0, 0, 0, 0};
  full.lastPossibleLeadOut = std::array<std::uint8_t, 4>{0x00, 0x23, 0x05, 0x40};

  DiscInformation head;  // bytes 0-10
  head.erasable = false;
  head.lastSessionState = 1;
  head.discStatus = 1;
  head.sessions = 1;
  head.lastTrackInLastSession = 2;  // byte 6 alone: its high byte (11) is not covered
  head.discType = 0;
  DiscInformation upToLeadIn = full;  // 22 bytes: the lead-out did not arrive
  upToLeadIn.lastPossibleLeadOut.reset();
  DiscInformation noDid = full;
  noDid.discIdentification.reset();
  DiscInformation garbage;
  garbage.erasable = true;
  garbage.lastSessionState = 3;
  garbage.discStatus = 3;
  garbage.sessions = 0xFFFF;
  garbage.lastTrackInLastSession = 0xFFFF;
  garbage.discType = 0xFF;
  garbage.discIdentification = std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF};
  garbage.barCode = std::array<std::uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // FF FF FF FF lead-in/out: "does not apply"; the OPC speed (bytes 34-35) did not come

  Bytes didOff = kDiscInfo;
  didOff[7] = 0x00;
  Check<DiscInformation>(
      {
          {"whole", kDiscInfo, full},
          {"over-long", Pad(kDiscInfo, 30), full},
          {"empty (refused)", {}, {}},
          {"one byte", Cut(kDiscInfo, 1), {}},
          {"length header alone", Cut(kDiscInfo, 2), {}},
          {"short: 11 bytes", Cut(kDiscInfo, 11), head},
          {"header lies: 34 declared, 22 came", Cut(kDiscInfo, 22), upToLeadIn},
          {"header short: 9 declared of 34", Length2(kDiscInfo, 9), head},
          {"header zero", Length2(kDiscInfo, 0), {}},
          {"identification not valid", didOff, noDid},
          {"all FFh", Bytes(34, 0xFF), garbage},
      },
      Covered);
}

TEST(DiscInformationDecoder, ReadsBytes20To23AsABlockAddressOrAsMsf) {
  const auto leadOut = [](const std::string& hex) {
    return DecodeDiscInformation(
               Hex("00 20 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"
                   " " +
                   hex + " 00 00 00 00  00 00 00 00  00 00"))
        .lastPossibleLeadOut;
  };
  EXPECT_EQ(AsBlockAddress(leadOut("00 23 05 40")), 2295104u);   // DVD+R
  EXPECT_EQ(AsBlockAddress(leadOut("00 BA 74 00")), 12219392u);  // BD-R
  EXPECT_EQ(AsBlockAddress(leadOut("01 74 E8 00")), 24438784u);  // BD-R DL: all 32 bits
  EXPECT_EQ(AsMsf(leadOut("00 4F 3B 4A")), (Msf{79, 59, 74}));   // CD: 79:59:74
  EXPECT_EQ(AsBlockAddress(leadOut("00 00 00 00")), 0u);         // came as 0: 0, not absent
  EXPECT_EQ(AsBlockAddress(leadOut("FF FF FF FF")), std::nullopt);
  EXPECT_EQ(AsMsf(leadOut("FF FF FF FF")), std::nullopt);
  EXPECT_EQ(AsBlockAddress(std::nullopt), std::nullopt);
}

// Physical format information of a DVD+R (book A1h), single layer, with its media IDs.
const Bytes kPhysicalPlusR =
    Hex("08 02 00 00  A1 0F 01 00  00 03 00 00  00 26 05 3F  00 00 00 00  00 00 00 52  49 43 4F 48"
        "4A 50 4E 52  30 33 02 00");
// A pressed DVD-ROM of two layers, opposite track path.
const Bytes kPhysicalRomDl =
    Hex("08 02 00 00  01 0F 31 10  00 03 00 00  00 FC 9F FF  00 20 D7 AF  00 00 00 00  00 00 00 00"
        "00 00 00 00  00 00 00 00");

// READ CAPACITY: INFO keeps bytes 0-3 read by index; the gauge shows their three low bytes.
TEST(ReadCapacityDecoder, ReadsTheAddressByIndexAndTheFieldsThatArrived) {
  struct CapacityCase {
    const char* name;
    Bytes area;
    std::size_t arrived;
    std::int32_t gauge;  // LastBlockAddressOf the indexed address
    std::optional<std::uint32_t> lastBlockAddress, blockLength;
  };
  const CapacityCase cases[] = {
      {"359999", Hex("00 05 7E 3F  00 00 08 00"), kWholeArea, 359999, 0x00057E3F, 2048},
      {"byte 0 is left out", Hex("01 00 00 10  00 00 08 00"), kWholeArea, 16, 0x01000010, 2048},
      {"three bytes of FFh", Hex("00 FF FF FF  12 34 56 78"), kWholeArea, 16777215, 0x00FFFFFF,
       0x12345678},
      {"bytes past a short answer read as 0", Hex("FF 01"), kWholeArea, 65536, std::nullopt,
       std::nullopt},
      {"nothing", {}, kWholeArea, 0, std::nullopt, std::nullopt},
      {"two of eight arrived: the area still reads by index", Hex("00 05 7E 3F  00 00 08 00"), 2,
       359999, std::nullopt, std::nullopt},
  };
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CapacityAnswer a = DecodeReadCapacity(c.area, c.arrived);
    EXPECT_EQ(LastBlockAddressOf(a.indexedLastBlockAddress), c.gauge);
    EXPECT_EQ(a.lastBlockAddress, c.lastBlockAddress);
    EXPECT_EQ(a.blockLength, c.blockLength);
  }
}

// READ DISC INFORMATION read by index, as INFO's CD report reads it: whatever the length header
// says (here 0, so no field counts under the field rule).
TEST(DiscInformationDecoder, ReadsByIndexWhateverTheLengthSays) {
  Bytes b(42, 0);
  b[2] = 0x1D, b[4] = 3, b[7] = 0xC0, b[8] = 0x20, b[12] = 0x12, b[27] = 0x99, b[31] = 0x01;
  b[33] = 1, b[34] = 0x10, b[35] = 0x8A;
  const DiscInformation d = DecodeDiscInformation(b);
  const DiscInformation::Indexed& v = d.indexed;
  EXPECT_TRUE(v.rewritable);
  EXPECT_EQ(v.status, 1u);
  EXPECT_EQ(v.lastSessionState, 3u);
  EXPECT_EQ(v.sessions, 3u);
  EXPECT_EQ(v.discType, 0x20);
  ASSERT_TRUE(v.discId && v.barCode && v.opcWriteSpeed);
  EXPECT_EQ((*v.discId)[0], 0x12);
  EXPECT_EQ((*v.barCode)[3], 0x99);
  EXPECT_EQ((*v.barCode)[7], 0x01);
  EXPECT_EQ(*v.opcWriteSpeed, 4234);
  EXPECT_EQ(Covered(b), DiscInformation{});

  const DiscInformation::Indexed none = DecodeDiscInformation(Bytes{0, 0x20, 0x0E}).indexed;
  EXPECT_FALSE(none.discId || none.barCode || none.opcWriteSpeed);

  // The same answer under a length of 40 bytes, of which 16 arrived: the index reading still
  // sees the whole area; the field rule only what arrived.
  b[1] = 0x26;
  const DiscInformation cut = DecodeDiscInformation(b, 16);
  EXPECT_EQ(cut.indexed, v);
  EXPECT_EQ(cut.sessions, 3u);
  EXPECT_TRUE(cut.discIdentification);
  EXPECT_FALSE(cut.barCode || cut.opcWriteSpeed || cut.lastPossibleLeadOut);
  const DiscInformation whole = DecodeDiscInformation(b);
  EXPECT_EQ(whole.barCode, v.barCode);
  EXPECT_EQ(whole.opcWriteSpeed, 4234);
}

// READ TOC/PMA/ATIP, format ATIP: INFO reads it by index; the field rule gives what arrived.
TEST(AtipDecoder, ReadsTheDescriptorByIndexAndUnderTheLengthHeader) {
  Bytes b(28, 0);
  b[4] = 0xC0, b[6] = 0xCF, b[8] = 97, b[9] = 34, b[10] = 24;
  b[12] = 79, b[13] = 59, b[14] = 74, b[16] = 0x15, b[20] = 0xAA, b[26] = 0x55;
  const Atip a = DecodeAtip(b);
  const Atip::Indexed& v = a.indexed;
  EXPECT_TRUE(v.valid);
  EXPECT_TRUE(v.rewritable);
  EXPECT_EQ(v.subType, 1u);
  EXPECT_EQ(AtipSubTypeName(v.rewritable, v.subType), "High Speed");
  EXPECT_EQ(v.manufacturerCode, 97342u);
  EXPECT_EQ(v.mediaTypeCode, 4u);
  EXPECT_TRUE(v.longStrategy);
  EXPECT_EQ(v.targetWritingPower, 4u);
  EXPECT_TRUE(v.a1Valid && v.a2Valid && v.a3Valid);
  EXPECT_EQ(v.a1[0], 0x15);
  EXPECT_EQ(v.a2[0], 0xAA);
  EXPECT_EQ(v.a3[2], 0x55);
  EXPECT_EQ(a.leadIn, std::nullopt);  // the length header says 0

  b[1] = 0x1A;  // 26 bytes follow
  const Atip covered = DecodeAtip(b);
  EXPECT_EQ(covered.indexed, v);
  EXPECT_EQ(covered.targetWritingPower, 4);
  EXPECT_EQ(covered.rewritable, true);
  EXPECT_EQ(covered.subType, 1);
  EXPECT_EQ(covered.leadIn, (Msf{97, 34, 24}));
  EXPECT_EQ(covered.lastPossibleLeadOut, (Msf{79, 59, 74}));
  EXPECT_EQ(covered.a1, (std::array<std::uint8_t, 3>{0x15, 0, 0}));
  EXPECT_EQ(covered.a2, (std::array<std::uint8_t, 3>{0xAA, 0, 0}));
  EXPECT_EQ(covered.a3, (std::array<std::uint8_t, 3>{0, 0, 0x55}));
  const Atip cut = DecodeAtip(b, 12);
  EXPECT_EQ(cut.indexed, v);
  EXPECT_EQ(cut.leadIn, (Msf{97, 34, 24}));
  EXPECT_FALSE(cut.lastPossibleLeadOut || cut.a1 || cut.a2 || cut.a3);

  b[6] = 0x08;  // CD-R: the sub-type bits are not a CD-RW sub-type
  b[8] = 94;
  const Atip r = DecodeAtip(b);
  EXPECT_FALSE(r.indexed.valid);
  EXPECT_FALSE(r.indexed.rewritable);
  EXPECT_EQ(r.indexed.subType, 0u);
  EXPECT_EQ(r.subType, std::nullopt);
  EXPECT_EQ(AtipSubTypeName(false, 1), "");
  EXPECT_EQ(AtipSubTypeName(true, 7), "");
}

// GET CONFIGURATION: the current profile is bytes 6-7, when the whole 8-byte header arrived.
TEST(ConfigurationDecoder, CurrentProfileIsBytesSixAndSevenOfAWholeHeader) {
  struct ConfigurationCase {
    Bytes answer;
    std::optional<std::uint32_t> dataLength;
    std::optional<std::uint16_t> profile;
  };
  const ConfigurationCase cases[] = {
      {{0, 0, 1, 0x14, 0, 0, 0x00, 0x1B}, 0x114, 0x001B},
      {{0, 0, 0, 8, 0, 0, 0x01, 0x43}, 8, 0x0143},
      {{0, 0, 0, 8, 0, 0, 0x00}, 8, std::nullopt},  // short: no profile
      {{0, 0, 0}, std::nullopt, std::nullopt},
  };
  for (const ConfigurationCase& c : cases) {
    const Configuration config = DecodeConfiguration(c.answer);
    EXPECT_EQ(config.dataLength, c.dataLength);
    EXPECT_EQ(config.currentProfile, c.profile);
  }
  // Arrived counts, not the area: 6 of 8 bytes came.
  EXPECT_EQ(DecodeConfiguration(Bytes{0, 0, 0, 8, 0, 0, 0x00, 0x1B}, 6).currentProfile,
            std::nullopt);
}

TEST(DvdPhysicalFormatDecoder, GivesTheFieldsThatArrivedUnderTheLengthHeader) {
  DvdPhysicalFormat plusR;
  plusR.bookType = 0xA;
  plusR.partVersion = 1;
  plusR.discSize = 0;
  plusR.maximumRate = 0xF;
  plusR.layers = 1;
  plusR.oppositeTrackPath = false;
  plusR.layerType = 1;
  plusR.dataAreaStart = 0x030000;
  plusR.dataAreaEnd = 0x26053F;
  plusR.layer0End = 0;
  plusR.manufacturerId = "RICOHJPN";
  plusR.mediaTypeId = "R03";
  plusR.productRevision = 2;

  DvdPhysicalFormat romDl;
  romDl.bookType = 0;
  romDl.partVersion = 1;
  romDl.discSize = 0;
  romDl.maximumRate = 0xF;
  romDl.layers = 2;
  romDl.oppositeTrackPath = true;
  romDl.layerType = 1;  // embossed
  romDl.dataAreaStart = 0x030000;
  romDl.dataAreaEnd = 0xFC9FFF;
  romDl.layer0End = 0x20D7AF;  // no IDs: not DVD+ media

  DvdPhysicalFormat noRevision = plusR;  // 34 bytes: the revision did not arrive
  noRevision.productRevision.reset();
  DvdPhysicalFormat upToLayers;  // 7 bytes
  upToLayers.bookType = 0xA;
  upToLayers.partVersion = 1;
  upToLayers.discSize = 0;
  upToLayers.maximumRate = 0xF;
  upToLayers.layers = 1;
  upToLayers.oppositeTrackPath = false;
  upToLayers.layerType = 1;
  DvdPhysicalFormat cutInIds = plusR;  // header says 30 bytes: the manufacturer ID is cut
  cutInIds.manufacturerId.reset();
  cutInIds.mediaTypeId.reset();
  cutInIds.productRevision.reset();

  Check<DvdPhysicalFormat>(
      {
          {"DVD+R whole", kPhysicalPlusR, plusR},
          {"DVD+R over-long", Pad(kPhysicalPlusR, 2048), plusR},
          {"empty (refused)", {}, {}},
          {"header alone", Cut(kPhysicalPlusR, 4), {}},
          {"short: 7 bytes", Cut(kPhysicalPlusR, 7), upToLayers},
          {"header lies: 2050 declared, 34 came", Cut(kPhysicalPlusR, 34), noRevision},
          {"header short: 28 declared", Length2(kPhysicalPlusR, 28), cutInIds},
          {"header zero", Length2(kPhysicalPlusR, 0), {}},
          {"garbage under a 1-byte header", Length2(Bytes(36, 0xFF), 1), {}},
      },
      [](Answer a) { return DecodeDvdPhysicalFormat(a, true); });
  EXPECT_EQ(DecodeDvdPhysicalFormat(kPhysicalRomDl, false), romDl);
  // The same bytes from other media carry no IDs; a DVD+RW bitset to book type DVD-ROM keeps them.
  DvdPhysicalFormat notPlus = plusR;
  notPlus.manufacturerId.reset();
  notPlus.mediaTypeId.reset();
  notPlus.productRevision.reset();
  EXPECT_EQ(DecodeDvdPhysicalFormat(kPhysicalPlusR, false), notPlus);
  Bytes bitset = kPhysicalPlusR;
  bitset[4] = 0x00;
  DvdPhysicalFormat bitsetFormat = plusR;
  bitsetFormat.bookType = 0;
  bitsetFormat.partVersion = 0;
  EXPECT_EQ(DecodeDvdPhysicalFormat(bitset, true), bitsetFormat);
}

// ADIP of a DVD+R DL (book E1h, two layers), MKM 003.
const Bytes kAdip =
    Hex("01 02 00 00  E1 0F 21 00  00 03 00 00  00 26 05 3F  00 00 00 00  00 00 00 4D  4B 4D 00 00"
        "00 00 00 30  30 33 00 00");

TEST(DvdAdipDecoder, GivesTheFieldsThatArrivedUnderTheLengthHeader) {
  DvdAdip dl;
  dl.bookType = 0xE;
  dl.partVersion = 1;
  dl.discSize = 0;
  dl.layers = 2;
  dl.manufacturerId = std::string("MKM\0\0\0\0\0", 8);
  dl.mediaTypeId = "003";
  dl.productRevision = 0;  // a revision 0 that came is 0
  DvdAdip tenBytes;
  tenBytes.bookType = 0xE;
  tenBytes.partVersion = 1;
  tenBytes.discSize = 0;
  tenBytes.layers = 2;
  DvdAdip noTypeId = dl;
  noTypeId.mediaTypeId.reset();
  noTypeId.productRevision.reset();
  Check<DvdAdip>(
      {
          {"whole", kAdip, dl},
          {"over-long", Pad(kAdip, 300), dl},
          {"empty (refused)", {}, {}},
          {"short: 10 bytes", Cut(kAdip, 10), tenBytes},
          {"header lies: 258 declared, 33 came", Cut(kAdip, 33), noTypeId},
          {"header short: 31 declared", Length2(kAdip, 31), noTypeId},
          {"header zero", Length2(kAdip, 0), {}},
          {"garbage under a 1-byte header", Length2(Bytes(260, 0xFF), 1), {}},
      },
      DecodeDvdAdip);
}

// Pre-recorded information of a DVD-R: field 1 (application code 0, physical code 25h, last
// recordable address 26053Fh), field 3 "MCC 03", field 4 "RG20".
const Bytes kPreRecorded =
    Hex("00 2A 00 00  01 00 25 26  05 3F 00 00  02 00 00 00  00 00 00 00  03 4D 43 43  20 30 33 00"
        "04 52 47 32  30 00 00 00  05 00 00 00  00 00 00 00");

TEST(DvdPreRecordedDecoder, GivesTheFieldsThatArrivedUnderTheLengthHeader) {
  DvdPreRecorded whole;
  whole.discApplicationCode = 0;
  whole.discPhysicalCode = 0x25;
  whole.lastRecordableAddress = 0x26053F;
  whole.manufacturerId = std::string("MCC 03RG20\0\0", 12);
  DvdPreRecorded fieldOne = whole;
  fieldOne.manufacturerId.reset();
  Bytes noFieldIds = kPreRecorded;
  noFieldIds[4] = 0;
  noFieldIds[20] = 0;
  Bytes noField4 = kPreRecorded;
  noField4[28] = 0;
  Check<DvdPreRecorded>(
      {
          {"whole", kPreRecorded, whole},
          {"over-long", Pad(kPreRecorded, 100), whole},
          {"empty (refused)", {}, {}},
          {"header alone", Cut(kPreRecorded, 4), {}},
          {"short: 10 bytes", Cut(kPreRecorded, 10), fieldOne},
          {"header lies: 44 declared, 34 came (ID cut)", Cut(kPreRecorded, 34), fieldOne},
          {"header short: 30 declared", Length2(kPreRecorded, 30), fieldOne},
          {"no field IDs", noFieldIds, {}},
          {"field 4 missing", noField4, fieldOne},
          {"all 00h", Bytes(44, 0), {}},
      },
      DecodeDvdPreRecorded);
}

// The first disc information unit of a BD-R (BDR, one layer), VERBAT IMe revision 0.
Bytes BdDi(const std::string& type, std::uint8_t layersByte) {
  Bytes b(4 + 112, 0);
  b[1] = 0x72;  // 114 bytes follow
  b[4] = 'D';
  b[5] = 'I';
  b[6] = 0x01;
  b[7] = 0x08;
  for (std::size_t i = 0; i < 3; ++i) b[12 + i] = static_cast<std::uint8_t>(type[i]);
  b[16] = layersByte;
  const std::string ids = "VERBATIMe";
  for (std::size_t i = 0; i < ids.size(); ++i) b[104 + i] = static_cast<std::uint8_t>(ids[i]);
  b[115] = 0;
  return b;
}

TEST(BdDiscInformationDecoder, UsesTheUnitOnlyWhenItsDiscTypeMatches) {
  BdDiscInformation bdr;
  bdr.discTypeIdentifier = "BDR";
  bdr.layers = 1;
  bdr.manufacturerId = "VERBAT";
  bdr.mediaTypeId = "IMe";
  bdr.productRevision = 0;
  BdDiscInformation bdreDl = bdr;
  bdreDl.discTypeIdentifier = "BDW";
  bdreDl.layers = 2;
  BdDiscInformation rom;
  rom.discTypeIdentifier = "BDO";
  rom.layers = 1;
  BdDiscInformation upToLayers;  // 40 bytes: no IDs
  upToLayers.discTypeIdentifier = "BDR";
  upToLayers.layers = 1;
  BdDiscInformation noRevision = bdr;
  noRevision.productRevision.reset();
  Bytes noDi = BdDi("BDR", 0x10);
  noDi[4] = 'X';
  Check<BdDiscInformation>(
      {
          {"BD-R", BdDi("BDR", 0x10), bdr},
          {"BD-RE DL", BdDi("BDW", 0x20), bdreDl},
          {"BD-ROM: no media IDs", BdDi("BDO", 0x10), rom},
          {"over-long", Pad(BdDi("BDR", 0x10), 500), bdr},
          {"empty (refused)", {}, {}},
          {"short: 10 bytes", Cut(BdDi("BDR", 0x10), 10), {}},
          {"short: 14 bytes, type cut", Cut(BdDi("BDR", 0x10), 14), {}},
          {"40 bytes", Cut(BdDi("BDR", 0x10), 40), upToLayers},
          {"header lies: 116 declared, 115 came", Cut(BdDi("BDR", 0x10), 115), noRevision},
          {"header short: 60 declared", Length2(BdDi("BDR", 0x10), 60), upToLayers},
          {"no DI", noDi, {}},
          {"unknown disc type", BdDi("XYZ", 0x10), {}},
          {"DVD answer to the BD request", kPhysicalPlusR, {}},
      },
      DecodeBdDiscInformation);
}

// READ FORMAT CAPACITIES of a formatted DVD+RW: current 2295104 blocks formatted (2048 bytes),
// one formattable descriptor, type 26h (2295104 blocks).
const Bytes kFormats = Hex("00 00 00 10  00 23 05 40  02 00 08 00  00 23 05 40  98 00 00 00");

TEST(FormatCapacitiesDecoder, GivesWholeDescriptorsUnderTheListLength) {
  FormatCapacities whole;
  whole.current = {2295104, 2, 2048};
  whole.formattable = {{2295104, 0x26, 0}};
  FormatCapacities currentOnly = whole;
  currentOnly.formattable.clear();
  Bytes unformatted = kFormats;
  unformatted[8] = 0x01;
  FormatCapacities unformattedCaps = whole;
  unformattedCaps.current.descriptorType = 1;
  Bytes listNotOfEights = kFormats;
  listNotOfEights[3] = 0x0C;
  const std::vector<Case<std::optional<FormatCapacities>>> cases = {
      {"whole", kFormats, whole},
      {"over-long", Pad(kFormats, 64), whole},
      {"empty (refused)", {}, std::nullopt},
      {"header alone", Cut(kFormats, 4), std::nullopt},
      {"current descriptor cut", Cut(kFormats, 11), std::nullopt},
      {"header lies: 16 declared, 19 came", Cut(kFormats, 19), currentOnly},
      {"list length 8",
       [] {
         Bytes b = kFormats;
         b[3] = 8;
         return b;
       }(),
       currentOnly},
      {"list length not a multiple of 8", listNotOfEights, std::nullopt},
      {"unformatted", unformatted, unformattedCaps},
      {"all FFh: list length 255", Bytes(20, 0xFF), std::nullopt},
  };
  Check(cases, DecodeFormatCapacities);
  EXPECT_EQ(FormattedCapacity(DecodeFormatCapacities(kFormats)), 2295104u);
  EXPECT_EQ(FormattedCapacity(DecodeFormatCapacities(unformatted)), std::nullopt);
  EXPECT_EQ(FormattedCapacity(DecodeFormatCapacities({})), std::nullopt);
}

// READ TRACK INFORMATION of the invisible track of a DVD+R with 1,000,000 blocks written.
const Bytes kTrack =
    Hex("00 2E 02 01  00 05 61 01  00 0F 42 40  00 0F 42 40  00 13 C3 00  00 00 00 00  00 13 C3 00"
        "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00");

TEST(TrackInformationDecoder, GivesTheFieldsThatArrivedUnderTheLengthHeader) {
  TrackInformation whole;
  whole.trackNumber = 2;
  whole.blank = true;
  whole.trackStart = 1000000;
  whole.nextWritableValid = true;
  whole.nextWritableAddress = 1000000;
  whole.freeBlocks = 1295104;
  whole.trackSize = 1295104;
  // How it was recorded: session 1, track mode 5, a packet track of data mode 1, not fixed.
  whole.sessionNumber = 1;
  whole.damage = false;
  whole.copy = false;
  whole.trackMode = 5;
  whole.reservedTrack = false;
  whole.packet = true;
  whole.fixedPacket = false;
  whole.dataMode = 1;
  whole.fixedPacketSize = 0;
  TrackInformation noNwa = whole;
  Bytes nwaInvalid = kTrack;
  nwaInvalid[7] = 0;
  noNwa.nextWritableValid = false;
  noNwa.nextWritableAddress.reset();
  TrackInformation upToFree = whole;  // 24 bytes: no track size, the number's low byte only
  upToFree.trackSize.reset();
  TrackInformation numberOnly;
  numberOnly.trackNumber = 0xFF;
  TrackInformation upToStart;
  upToStart.trackNumber = 2;
  upToStart.blank = true;
  upToStart.nextWritableValid = true;
  upToStart.trackStart = 1000000;
  upToStart.sessionNumber = 1;
  upToStart.damage = false;
  upToStart.copy = false;
  upToStart.trackMode = 5;
  upToStart.reservedTrack = false;
  upToStart.packet = true;
  upToStart.fixedPacket = false;
  upToStart.dataMode = 1;
  Check<TrackInformation>(
      {
          {"whole", kTrack, whole},
          {"over-long", Pad(kTrack, 20), whole},
          {"empty (refused)", {}, {}},
          {"NWA not valid", nwaInvalid, noNwa},
          {"header lies: 48 declared, 24 came", Cut(kTrack, 24), upToFree},
          {"header short: 10 declared", Length2(kTrack, 10), upToStart},
          {"header zero", Length2(kTrack, 0), {}},
          {"garbage under a 1-byte header: byte 2 alone", Length2(Bytes(48, 0xFF), 1), numberOnly},
      },
      DecodeTrackInformation);
}

// Write speed descriptors: 16x (WRC 0, exact), 0 kB/s (dropped), 8x with RDD and MRW.
const Bytes kSpeeds =
    Hex("00 00 00 34  00 00 00 00"
        "02 00 00 00  00 23 05 3F  00 00 56 90  00 00 56 90"
        "00 00 00 00  00 23 05 3F  00 00 56 90  00 00 00 00"
        "0D 00 00 00  00 23 05 3F  00 00 56 90  00 00 2B 48");

// A GET PERFORMANCE answer whose header says `dataLength`, with a descriptor per write speed
// (read speed 22160 kB/s, end 2295103).
Bytes Performance(std::uint32_t dataLength, const std::vector<std::uint32_t>& writes) {
  Bytes b = {std::uint8_t(dataLength >> 24),
             std::uint8_t(dataLength >> 16),
             std::uint8_t(dataLength >> 8),
             std::uint8_t(dataLength),
             0,
             0,
             0,
             0};
  for (std::uint32_t w : writes) {
    const Bytes d = {0,
                     0,
                     0,
                     0,
                     0,
                     0x23,
                     0x05,
                     0x3F,
                     0,
                     0,
                     0x56,
                     0x90,
                     std::uint8_t(w >> 24),
                     std::uint8_t(w >> 16),
                     std::uint8_t(w >> 8),
                     std::uint8_t(w)};
    b.insert(b.end(), d.begin(), d.end());
  }
  return b;
}

TEST(WriteSpeedDecoder, CountsDescriptorsByTheHeaderAndTheBytesReceived) {
  const WriteSpeedDescriptor sixteen{0, false, true, false, 0x23053F, 22160, 22160};
  const WriteSpeedDescriptor eight{1, true, false, true, 0x23053F, 22160, 11080};
  const WriteSpeedDescriptor dvd16{0, false, false, false, 2295103, 22160, 22160};
  const WriteSpeedDescriptor dvd12{0, false, false, false, 2295103, 22160, 16620};
  using Speeds = std::optional<std::vector<WriteSpeedDescriptor>>;
  Bytes lengthOff = kSpeeds;
  lengthOff[3] = 0x35;  // 53: not 4 + 16n
  Bytes lengthTwo = kSpeeds;
  lengthTwo[3] = 0x24;  // 36: two descriptors declared, three came
  Bytes lengthHuge = kSpeeds;
  lengthHuge[0] = 0x10;
  lengthHuge[3] = 0x04;  // 10000004h: fits the rule, far more than came
  const std::vector<Case<Speeds>> cases = {
      {"whole", kSpeeds, Speeds{{sixteen, eight}}},
      {"over-long", Pad(kSpeeds, 15), Speeds{{sixteen, eight}}},
      {"empty (refused)", {}, std::nullopt},
      {"header cut", Cut(kSpeeds, 7), std::nullopt},
      {"header alone (declares 3)", Cut(kSpeeds, 8), Speeds(std::vector<WriteSpeedDescriptor>{})},
      {"header lies: 3 declared, 1.5 came", Cut(kSpeeds, 8 + 24), Speeds{{sixteen}}},
      {"header lies: huge length", lengthHuge, Speeds{{sixteen, eight}}},
      {"length not 4 + 16n", lengthOff, std::nullopt},
      {"length below 4", Hex("00 00 00 02  00 00 00 00"), std::nullopt},
      {"length 4: none", Hex("00 00 00 04  00 00 00 00"),
       Speeds(std::vector<WriteSpeedDescriptor>{})},
      {"fewer declared than came", lengthTwo, Speeds{{sixteen}}},
      {"all 00h", Bytes(56, 0), std::nullopt},
      // Two announced, two sent; fewer announced than sent; more announced than sent; a header
      // alone; a length of 0; a length that is not 4 + 16n; nothing.
      {"two of two", Performance(4 + 32, {22160, 16620}), Speeds{{dvd16, dvd12}}},
      {"one announced, two sent", Performance(4 + 16, {22160, 16620}), Speeds{{dvd16}}},
      {"ten announced, two sent", Performance(4 + 160, {22160, 16620}), Speeds{{dvd16, dvd12}}},
      {"header alone, length 4", Performance(4, {}), Speeds(std::vector<WriteSpeedDescriptor>{})},
      {"length 0", Performance(0, {22160}), std::nullopt},
      {"length 4 + 20", Performance(4 + 20, {22160, 16620}), std::nullopt},
      {"no bytes", Bytes{}, std::nullopt},
  };
  Check(cases, DecodeWriteSpeedDescriptors);
}

}  // namespace

namespace {

// The sample profiles' DVD/BD drives, read through the decoders as the inspection will send the
// commands: the answer of the longest key the CDB starts with, cut to the data-in length.
class SampleProfile {
 public:
  explicit SampleProfile(const std::string& name)
      : bus_(aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + name)) {}

  // The data `cdb` would move into a data area of `room` bytes; empty when refused.
  Bytes Answer(Bytes cdb, std::size_t room) const {
    const auto* command = aspi::FindCommand(*bus_.adapters.at(0).targets.at(0), cdb);
    if (command == nullptr || command->second[0].status != SS_COMP) return {};
    const Bytes& data = command->second[0].data;
    return Bytes(data.begin(), data.begin() + std::min(room, data.size()));
  }
  std::uint32_t LastBlock() const {
    const Bytes a = Answer({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    return static_cast<std::uint32_t>(a.at(0)) << 24 | a.at(1) << 16 | a.at(2) << 8 | a.at(3);
  }
  std::uint16_t Profile() const {
    const Bytes a = Answer({0x46, 0x01, 0, 0, 0, 0, 0, 0, 0x08, 0}, 8);
    return static_cast<std::uint16_t>(a.at(6) << 8 | a.at(7));
  }
  DiscInformation Disc() const {
    return DecodeDiscInformation(Answer({0x51, 0, 0, 0, 0, 0, 0, 0, 0x42, 0}, 66));
  }
  DvdAdip Adip() const {
    return DecodeDvdAdip(Answer({0xAD, 0, 0, 0, 0, 0, 0, 0x11, 0x01, 0x04, 0, 0}, 260));
  }
  DvdPhysicalFormat Physical(bool plus) const {
    return DecodeDvdPhysicalFormat(Answer({0xAD, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x24, 0, 0}, 36),
                                   plus);
  }
  BdDiscInformation Bd() const {
    return DecodeBdDiscInformation(
        Answer({0xAD, 0x01, 0, 0, 0, 0, 0, 0x00, 0x00, 0x74, 0, 0}, 116));
  }
  std::optional<std::uint32_t> Formatted() const {
    return FormattedCapacity(
        DecodeFormatCapacities(Answer({0x23, 0, 0, 0, 0, 0, 0, 0x00, 0xFC, 0}, 252)));
  }
  std::optional<std::vector<WriteSpeedDescriptor>> Speeds() const {
    return DecodeWriteSpeedDescriptors(Answer({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x03, 0}, 264));
  }

 private:
  aspi::EmulatedBus bus_;
};

// What each DVD/BD sample is there to show, as the decoders read it.
TEST(SampleProfiles, AnswerWhatTheirDescriptionsSay) {
  const SampleProfile plusR("dvd+r-partial.json");
  EXPECT_EQ(plusR.Profile(), 0x1B);
  EXPECT_EQ(plusR.LastBlock() + 1, 1000000u);
  EXPECT_EQ(AsBlockAddress(plusR.Disc().lastPossibleLeadOut), 2295104u);  // 43% used
  EXPECT_EQ(plusR.Adip().manufacturerId, std::string("MCC\0\0\0\0\0", 8));
  EXPECT_EQ(plusR.Physical(true).mediaTypeId, "004");
  ASSERT_TRUE(plusR.Speeds());
  EXPECT_EQ(plusR.Speeds()->size(), 4u);

  const SampleProfile dl("dvd-r-dl.json");
  EXPECT_EQ(dl.Profile(), 0x15);
  EXPECT_EQ(dl.Physical(false).layers, 2);
  EXPECT_EQ(AsBlockAddress(dl.Disc().lastPossibleLeadOut), 4173824u);

  const SampleProfile plusRw("dvd+rw-formatted.json");
  EXPECT_EQ(AsBlockAddress(plusRw.Disc().lastPossibleLeadOut), 0u);
  EXPECT_EQ(plusRw.Formatted(), 2295104u);
  EXPECT_TRUE(plusRw.Answer({0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0}, 28).empty());

  const SampleProfile ram("dvd-ram.json");
  EXPECT_EQ(ram.Profile(), 0x12);
  EXPECT_EQ(ram.Formatted(), 2236704u);
  EXPECT_EQ(ram.Disc().lastPossibleLeadOut, std::nullopt);

  const SampleProfile bdr("bd-r-partial.json");
  EXPECT_EQ(bdr.LastBlock() + 1, 1000000u);
  EXPECT_EQ(AsBlockAddress(bdr.Disc().lastPossibleLeadOut), 12219392u);  // 8% used
  EXPECT_EQ(bdr.Bd().manufacturerId, "CMCMAG");

  const SampleProfile bdre("bd-re.json");
  EXPECT_EQ(bdre.Bd().discTypeIdentifier, "BDW");
  EXPECT_EQ(bdre.Formatted(), 11826176u);

  const SampleProfile bdrDl("bd-r-dl.json");
  EXPECT_GT(bdrDl.LastBlock(), 0xFFFFFFu);  // READ CAPACITY needs all 32 bits
  EXPECT_EQ(bdrDl.Bd().layers, 2);

  EXPECT_EQ(SampleProfile("hd-dvd-r.json").Profile(), 0x51);
  const SampleProfile unknown("unknown-profile.json");
  EXPECT_EQ(unknown.Profile(), 0xF001);
  EXPECT_TRUE(unknown.Answer({0x43, 0, 0x04, 0, 0, 0, 0, 0, 0x1C, 0}, 28).empty());

  // Format 11h refused: the IDs are in format 00h, whose book type says DVD-ROM.
  const SampleProfile benq("report-benq-dvd+rw.json");
  EXPECT_EQ(benq.Adip(), DvdAdip{});
  EXPECT_EQ(benq.Physical(true).bookType, 0);
  EXPECT_EQ(benq.Physical(true).mediaTypeId, "A02");
  EXPECT_EQ(benq.Formatted(), 264672u);
}

}  // namespace
