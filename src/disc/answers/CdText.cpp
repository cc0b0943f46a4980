#include "disc/answers/CdText.h"

#include <iconv.h>

#include <algorithm>
#include <cstdio>

#include "base/BigEndian.h"
#include "base/Text.h"

namespace {

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v & 0xFFu);
  return text;
}

// Text types: their payload is character strings.
bool IsTextType(std::uint8_t type) {
  return (type >= 0x80 && type <= 0x87) || type == 0x8D || type == 0x8E;
}

// The bytes of one string in the block's character code, as UTF-8. Shift-JIS through iconv;
// codes without a converter here keep their bytes as \xNN.
std::string ToUtf8(const std::string& bytes, std::uint8_t code) {
  auto escaped = [&] {
    std::string out;
    for (unsigned char c : bytes) {
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", c);
        out += text;
      }
    }
    return out;
  };
  switch (code) {
    case 0x00:
      return base::Latin1ToUtf8(bytes);
    case 0x01:
      return escaped();
    case 0x80: {
      iconv_t cd = iconv_open("UTF-8", "CP932");
      if (cd == reinterpret_cast<iconv_t>(-1)) return escaped();
      std::string in = bytes;
      std::string out(in.size() * 4 + 4, '\0');
      char* inPtr = in.data();
      std::size_t inLeft = in.size();
      char* outPtr = out.data();
      std::size_t outLeft = out.size();
      const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      iconv_close(cd);
      if (r == static_cast<std::size_t>(-1) || inLeft != 0) return escaped();
      out.resize(out.size() - outLeft);
      return out;
    }
    default:
      return escaped();
  }
}

// Joins the packs of one type of one block into strings per track.
struct Joiner {
  std::uint8_t type;
  bool doubleByte;
  std::map<std::uint8_t, std::string> raw;  // per track, the string's bytes
  std::vector<std::uint8_t> partial;        // tracks whose string was cut by a missing pack
  int track = -1;                           // the string being read; -1 none
  bool valid = false;                       // whether its start arrived
  std::string current;
  int lastSequence = -1;

  void Lost() {
    if (track >= 0 && track < 256) partial.push_back(static_cast<std::uint8_t>(track));
    track = -1;
    valid = false;
    current.clear();
  }
  void Add(const CdTextPack& p) {
    if (!p.crcOk) {
      Lost();
      lastSequence = -1;
      return;
    }
    const bool follows = lastSequence >= 0 && p.sequence == lastSequence + 1 && track >= 0;
    lastSequence = p.sequence;
    if (!follows) {
      if (track >= 0 && !current.empty()) Lost();
      track = p.track;
      current.clear();
      valid = p.position == 0;
      if (!valid) partial.push_back(p.track);
    }
    std::size_t i = 0;
    std::size_t from = 0;
    // The genre's packs begin with a two-byte code, read apart.
    if (type == 0x87 && p.track == 0 && p.position == 0 && !follows) from = 2;
    for (i = from; i < p.payload.size(); i += doubleByte ? 2 : 1) {
      const std::uint8_t c = p.payload[i];
      const std::uint8_t c2 = doubleByte && i + 1 < p.payload.size() ? p.payload[i + 1] : 0;
      const bool end = doubleByte ? (c == 0 && c2 == 0) : c == 0;
      if (end) {
        if (valid && track >= 0 && track < 256) raw[static_cast<std::uint8_t>(track)] = current;
        current.clear();
        valid = true;
        ++track;
        continue;
      }
      current += static_cast<char>(c);
      if (doubleByte) current += static_cast<char>(c2);
    }
  }
};

}  // namespace

std::uint16_t CdTextCrc(const std::uint8_t* bytes, std::size_t count) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<std::uint16_t>(bytes[i] << 8);
    for (int b = 0; b < 8; ++b)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return static_cast<std::uint16_t>(~crc);
}

unsigned CdText::BadCrcCount() const {
  return static_cast<unsigned>(
      std::count_if(packs.begin(), packs.end(), [](const CdTextPack& p) { return !p.crcOk; }));
}

const char* CdTextTypeName(std::uint8_t type) {
  switch (type) {
    case 0x80: return "title";
    case 0x81: return "performer";
    case 0x82: return "songwriter";
    case 0x83: return "composer";
    case 0x84: return "arranger";
    case 0x85: return "message";
    case 0x86: return "disc_id";
    case 0x87: return "genre";
    case 0x88: return "toc";
    case 0x89: return "toc2";
    case 0x8A: return "reserved_8a";
    case 0x8B: return "reserved_8b";
    case 0x8C: return "reserved_8c";
    case 0x8D: return "closed";
    case 0x8E: return "upc_isrc";
    case 0x8F: return "size_info";
    default: return "";
  }
}

std::string CdTextCharacterCodeName(std::uint8_t code) {
  switch (code) {
    case 0x00: return "ISO 8859-1";
    case 0x01: return "ASCII";
    case 0x80: return "MS-JIS";
    case 0x81: return "Korean";
    case 0x82: return "Mandarin";
    default: return "unknown (" + Hex2(code) + ")";
  }
}

CdText DecodeCdText(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  CdText t;
  if (got.size() < 2) {
    t.problems.push_back("CD-Text: the answer's length did not arrive.");
    return t;
  }
  t.length = Be16(got, 0);
  const std::size_t declared = 2u + *t.length;
  const std::size_t covered = std::min(declared, got.size());
  if (declared >= 4 && (declared - 4) % 18 != 0)
    t.problems.push_back("CD-Text: the length (" + std::to_string(*t.length) + ") leaves " +
                         std::to_string((declared - 4) % 18) +
                         " bytes that make no whole pack; they are left out.");
  const std::size_t announced = declared >= 4 ? (declared - 4) / 18 : 0;
  const std::size_t whole = covered >= 4 ? (covered - 4) / 18 : 0;
  if (whole < announced)
    t.problems.push_back("CD-Text: the length announces " + std::to_string(announced) +
                         " packs, " + std::to_string(whole) + " arrived whole.");
  for (std::size_t i = 0; i < whole; ++i) {
    const std::uint8_t* b = got.data() + 4 + i * 18;
    CdTextPack p;
    p.type = b[0];
    p.track = static_cast<std::uint8_t>(b[1] & 0x7F);
    p.extension = (b[1] & 0x80) != 0;
    p.sequence = b[2];
    p.doubleByte = (b[3] & 0x80) != 0;
    p.block = static_cast<std::uint8_t>(Bits(b[3], 6, 4));
    p.position = static_cast<std::uint8_t>(Bits(b[3], 3, 0));
    std::copy(b + 4, b + 16, p.payload.begin());
    p.crc = be::Read16(std::span<const std::uint8_t>(b, 18), 16);
    p.crcOk = CdTextCrc(b, 16) == p.crc;
    if (!p.crcOk)
      t.problems.push_back("CD-Text: pack " + std::to_string(i) + " (type " + Hex2(p.type) +
                           ", block " + std::to_string(p.block) + ", sequence " +
                           std::to_string(p.sequence) + ") has a wrong CRC; its text is left out.");
    if (p.type < 0x80 || p.type > 0x8F)
      t.problems.push_back("CD-Text: pack " + std::to_string(i) + " has type " + Hex2(p.type) +
                           ", which is no CD-Text pack type.");
    t.packs.push_back(p);
  }

  // Blocks in the order of their first pack.
  std::vector<std::uint8_t> order;
  for (const CdTextPack& p : t.packs)
    if (p.type >= 0x80 && p.type <= 0x8F &&
        std::find(order.begin(), order.end(), p.block) == order.end())
      order.push_back(p.block);
  for (std::uint8_t number : order) {
    CdTextBlock block;
    block.number = number;
    // Size information: three packs, sequence order, good CRCs.
    std::vector<const CdTextPack*> size;
    bool sizeGood = true;
    for (const CdTextPack& p : t.packs) {
      if (p.block != number || p.type < 0x80 || p.type > 0x8F) continue;
      ++block.packsOfType[p.type];
      if (p.doubleByte) block.doubleByte = true;
      if (p.type == 0x8F) {
        size.push_back(&p);
        if (!p.crcOk) sizeGood = false;
      }
    }
    if (size.size() == 3 && sizeGood) {
      std::array<std::uint8_t, 36> s{};
      for (std::size_t k = 0; k < 3; ++k)
        std::copy(size[k]->payload.begin(), size[k]->payload.end(), s.begin() + k * 12);
      CdTextSizeInfo info;
      info.characterCode = s[0];
      info.firstTrack = s[1];
      info.lastTrack = s[2];
      info.copyright = s[3];
      std::copy(s.begin() + 4, s.begin() + 20, info.packCounts.begin());
      std::copy(s.begin() + 20, s.begin() + 28, info.lastSequence.begin());
      std::copy(s.begin() + 28, s.begin() + 36, info.languages.begin());
      block.sizeInfo = info;
    } else {
      t.problems.push_back("CD-Text block " + std::to_string(number) +
                           ": no whole size information (8Fh); its character code is taken "
                           "as ISO 8859-1.");
    }
    const std::uint8_t code = block.sizeInfo ? block.sizeInfo->characterCode : 0;
    if (block.sizeInfo && block.doubleByte != (code >= 0x80))
      t.problems.push_back("CD-Text block " + std::to_string(number) +
                           ": the packs' double-byte flag disagrees with character code " +
                           Hex2(code) + ".");
    if (code == 0x81 || code == 0x82)
      t.problems.push_back("CD-Text block " + std::to_string(number) + ": character code " +
                           CdTextCharacterCodeName(code) + " is shown as \\xNN bytes.");
    // The size information's counts against the packs that came.
    if (block.sizeInfo) {
      for (std::uint8_t type = 0x80; type <= 0x8F; ++type) {
        const unsigned said = block.sizeInfo->packCounts[type - 0x80];
        const unsigned came = block.packsOfType.count(type) ? block.packsOfType.at(type) : 0;
        if (said != came)
          t.problems.push_back("CD-Text block " + std::to_string(number) +
                               ": the size information counts " + std::to_string(said) +
                               " packs of type " + Hex2(type) + ", " + std::to_string(came) +
                               " came.");
      }
      if (block.sizeInfo->firstTrack > block.sizeInfo->lastTrack)
        t.problems.push_back("CD-Text block " + std::to_string(number) +
                             ": the size information's first track " +
                             std::to_string(block.sizeInfo->firstTrack) + " follows its last " +
                             std::to_string(block.sizeInfo->lastTrack) + ".");
    }
    // The texts.
    for (std::uint8_t type = 0x80; type <= 0x8F; ++type) {
      if (!IsTextType(type)) continue;
      Joiner j{type, block.doubleByte, {}, {}, -1, false, {}, -1};
      bool any = false;
      for (const CdTextPack& p : t.packs) {
        if (p.block != number || p.type != type) continue;
        if (type == 0x87 && p.crcOk && p.track == 0 && p.position == 0 && !block.genreCode)
          block.genreCode = be::Read16(p.payload, 0);
        j.Add(p);
        any = true;
      }
      if (!any) continue;
      if (j.track >= 0 && !j.current.empty()) j.Lost();
      std::map<std::uint8_t, std::string> out;
      const std::string tab = block.doubleByte ? std::string("\t\t") : std::string("\t");
      std::string previous;
      bool havePrevious = false;
      for (auto& [track, bytes] : j.raw) {
        std::string value = bytes;
        if (value == tab) {
          if (!havePrevious || !j.raw.count(static_cast<std::uint8_t>(track - 1))) {
            t.problems.push_back("CD-Text block " + std::to_string(number) + ", " +
                                 CdTextTypeName(type) + " of track " + std::to_string(track) +
                                 ": \"same as previous\" without a previous string.");
            continue;
          }
          value = previous;
        }
        previous = value;
        havePrevious = true;
        out[track] = value;
      }
      // The last pack of a type is filled up with NULs: the empty strings they make after the
      // last track (or, without size information, at the end) are no strings.
      if (block.sizeInfo) {
        std::erase_if(out, [&](const auto& kv) { return kv.first > block.sizeInfo->lastTrack; });
      } else {
        while (!out.empty() && out.rbegin()->second.empty() && out.size() > 1)
          out.erase(std::prev(out.end()));
      }
      for (auto& [track, bytes] : out) block.texts[type][track] = ToUtf8(bytes, code);
      std::sort(j.partial.begin(), j.partial.end());
      j.partial.erase(std::unique(j.partial.begin(), j.partial.end()), j.partial.end());
      for (std::uint8_t track : j.partial)
        if (!block.texts[type].count(track))
          t.problems.push_back("CD-Text block " + std::to_string(number) + ": the " +
                               CdTextTypeName(type) + " of track " + std::to_string(track) +
                               " did not arrive whole; it is left out.");
    }
    t.blocks.push_back(std::move(block));
  }
  return t;
}
