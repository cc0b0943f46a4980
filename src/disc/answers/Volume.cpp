#include "disc/answers/Volume.h"

#include <cstdio>

#include "base/Text.h"

namespace {

std::optional<std::string> Trimmed(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string v = base::Latin1ToUtf8(*s);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.pop_back();
  return v;
}

std::uint32_t Le32(Answer a, std::size_t i) {
  return static_cast<std::uint32_t>(AnswerByte(a, i)) |
         static_cast<std::uint32_t>(AnswerByte(a, i + 1)) << 8 |
         static_cast<std::uint32_t>(AnswerByte(a, i + 2)) << 16 |
         static_cast<std::uint32_t>(AnswerByte(a, i + 3)) << 24;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

PrimaryVolume DecodePrimaryVolume(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  const Fields f(got, 2048);
  PrimaryVolume v;
  const auto type = f.Byte(0);
  const auto magic = f.Text(1, 5);
  const auto version = f.Byte(6);
  if (!type || !magic || !version) {
    v.notPvd = "the block did not arrive";
    return v;
  }
  if (*magic != "CD001") {
    v.notPvd = "no ISO 9660 volume descriptor (no \"CD001\" in bytes 1-5)";
    return v;
  }
  if (*type != 1) {
    char text[80];
    std::snprintf(text, sizeof text, "volume descriptor type %u, not 1 (primary)",
                  static_cast<unsigned>(*type));
    v.notPvd = text;
    return v;
  }
  if (*version != 1) {
    v.notPvd = "volume descriptor version " + std::to_string(*version) + ", not 1";
    return v;
  }
  v.volume = Trimmed(f.Text(40, 32));
  v.publisher = Trimmed(f.Text(318, 128));
  v.preparer = Trimmed(f.Text(446, 128));
  v.application = Trimmed(f.Text(574, 128));
  if (const auto date = f.Text(813, 16); date) {
    const auto zone = f.Byte(829);
    bool digits = true;
    for (char c : *date) digits = digits && c >= '0' && c <= '9';
    // All zeros (or blanks) is "not specified".
    if (digits && *date != std::string(16, '0') && zone) {
      const int offset = static_cast<std::int8_t>(*zone) * 15;
      char text[64];
      std::snprintf(text, sizeof text, "%.4s-%.2s-%.2s %.2s:%.2s:%.2s.%.2s %c%02d:%02d",
                    date->c_str(), date->c_str() + 4, date->c_str() + 6, date->c_str() + 8,
                    date->c_str() + 10, date->c_str() + 12, date->c_str() + 14,
                    offset < 0 ? '-' : '+', (offset < 0 ? -offset : offset) / 60,
                    (offset < 0 ? -offset : offset) % 60);
      v.created = text;
    }
  }
  return v;
}

std::optional<UdfTag> DecodeUdfTag(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  if (got.size() < 16) return std::nullopt;
  UdfTag t;
  t.identifier = static_cast<std::uint16_t>(got[0] | got[1] << 8);
  unsigned sum = 0;
  for (std::size_t i = 0; i < 16; ++i)
    if (i != 4) sum += got[i];
  t.checksumOk = (sum & 0xFF) == got[4];
  t.location = Le32(got, 12);
  return t;
}

UdfAnchor DecodeUdfAnchor(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  UdfAnchor a;
  const auto tag = DecodeUdfTag(got);
  if (!tag || !tag->checksumOk || tag->identifier != 2 || got.size() < 24) {
    a.notAnchor = !tag || got.size() < 24 ? "the block did not arrive whole"
                  : !tag->checksumOk      ? "no UDF descriptor tag (wrong checksum)"
                                          : "descriptor tag " + std::to_string(tag->identifier) +
                                           ", not 2 (anchor)";
    return a;
  }
  a.mainLength = Le32(got, 16);
  a.mainLocation = Le32(got, 20);
  return a;
}

std::optional<std::string> DecodeUdfLogicalVolumeId(Answer area, std::size_t arrived) {
  const Answer got = ArrivedBytes(area, arrived);
  const auto tag = DecodeUdfTag(got);
  if (!tag || !tag->checksumOk || tag->identifier != 6 || got.size() < 212) return std::nullopt;
  return DecodeDstring(got.subspan(84, 128));
}

std::optional<std::string> DecodeDstring(Answer field) {
  if (field.size() < 2) return std::nullopt;
  const std::size_t length = std::min<std::size_t>(field.back(), field.size() - 1);
  if (length == 0) return std::string();
  const std::uint8_t id = field[0];
  std::string out;
  if (id == 8) {
    for (std::size_t i = 1; i < length; ++i) AppendUtf8(out, field[i]);
  } else if (id == 16) {
    for (std::size_t i = 1; i + 1 < length; i += 2) {
      const std::uint32_t unit = static_cast<std::uint32_t>(field[i] << 8 | field[i + 1]);
      // A lone surrogate half is no character: the replacement character stands for it.
      AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
  } else {
    return std::nullopt;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}
