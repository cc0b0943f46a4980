// READ TOC/PMA/ATIP format 0101b: the CD-Text of the lead-in, 18-byte packs after a 4-byte header.
// Each pack: type (80h-8Fh), track number (bit 7 the extension flag), sequence number, block
// number (bits 6-4 of byte 3, bit 7 double-byte characters, bits 3-0 the character position),
// 12 bytes of payload and a CRC-16 (CCITT polynomial, sent inverted) over bytes 0-15.
//
// Text packs are joined per block and type; the strings, each ended by NUL (two NULs in a
// double-byte block), belong to consecutive tracks from the pack's track number. A string of one
// TAB (two in a double-byte block) means "the same as the previous track". A pack whose CRC is
// wrong, or that did not arrive whole, adds nothing: the strings it touched are left out and
// named in `problems`. The size information (8Fh) gives each block's character code, language
// and pack counts; where its counts disagree with the packs that came, a problem says so.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/answers/Answer.h"

struct CdTextPack {
  std::uint8_t type = 0, track = 0, sequence = 0, block = 0, position = 0;
  bool extension = false, doubleByte = false;
  std::array<std::uint8_t, 12> payload{};
  std::uint16_t crc = 0;  // bytes 16-17 as they came
  bool crcOk = false;
  bool operator==(const CdTextPack&) const = default;
};

// CRC-16, polynomial 1021h, initial value 0, over `count` bytes, inverted as CD-Text stores it.
std::uint16_t CdTextCrc(const std::uint8_t* bytes, std::size_t count);

// The size information of one block (three packs of type 8Fh, 36 bytes).
struct CdTextSizeInfo {
  std::uint8_t characterCode = 0;  // 00h ISO 8859-1, 01h ISO 646 (ASCII), 80h MS-JIS, 81h Korean,
                                   // 82h Mandarin
  std::uint8_t firstTrack = 0, lastTrack = 0, copyright = 0;
  std::array<std::uint8_t, 16> packCounts{};  // packs of type 80h .. 8Fh
  std::array<std::uint8_t, 8> lastSequence{};  // last sequence number of blocks 0-7
  std::array<std::uint8_t, 8> languages{};     // language codes of blocks 0-7
  bool operator==(const CdTextSizeInfo&) const = default;
};

struct CdTextBlock {
  std::uint8_t number = 0;
  bool doubleByte = false;
  std::optional<CdTextSizeInfo> sizeInfo;  // when its three packs arrived with good CRCs
  // Per pack type (80h-86h, 8Dh, 8Eh text; 87h the genre's text), per track (0 the disc): UTF-8.
  std::map<std::uint8_t, std::map<std::uint8_t, std::string>> texts;
  std::optional<std::uint16_t> genreCode;  // first two bytes of the genre packs (87h)
  std::map<std::uint8_t, unsigned> packsOfType;  // packs that came, good CRC or not
  bool operator==(const CdTextBlock&) const = default;
};

struct CdText {
  std::optional<std::uint16_t> length;
  std::vector<CdTextPack> packs;  // every pack that arrived whole, in order
  std::vector<CdTextBlock> blocks;
  std::vector<std::string> problems;
  unsigned BadCrcCount() const;
  bool operator==(const CdText&) const = default;
};
CdText DecodeCdText(Answer area, std::size_t arrived = kWholeArea);

// "title", "performer", ... for types 80h-8Fh; "" for others.
const char* CdTextTypeName(std::uint8_t type);
// "ISO 8859-1", "ASCII", "MS-JIS", "Korean", "Mandarin", or "unknown (NNh)".
std::string CdTextCharacterCodeName(std::uint8_t code);
