#include "disc/DiscId.h"

#include <cstdio>

namespace {

std::uint32_t Rotl(std::uint32_t v, int n) {
  return v << n | v >> (32 - n);
}

bool Sane(const DiscIdToc& toc) {
  if (toc.firstTrack < 1 || toc.lastTrack > 99 || toc.firstTrack > toc.lastTrack) return false;
  if (toc.starts.size() != static_cast<std::size_t>(toc.lastTrack - toc.firstTrack + 1))
    return false;
  std::int32_t previous = -1;
  for (std::int32_t s : toc.starts) {
    if (s < 0 || s <= previous || s + 150 > 450000 * 75) return false;
    previous = s;
  }
  return toc.leadOut > previous && toc.leadOut + 150 <= 450000 * 75;
}

}  // namespace

std::array<std::uint8_t, 20> Sha1(const std::string& data) {
  std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string m = data;
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  m += static_cast<char>(0x80);
  while (m.size() % 64 != 56) m += '\0';
  for (int i = 7; i >= 0; --i) m += static_cast<char>(bits >> (i * 8));
  for (std::size_t chunk = 0; chunk < m.size(); chunk += 64) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = static_cast<std::uint32_t>(static_cast<std::uint8_t>(m[chunk + i * 4])) << 24 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(m[chunk + i * 4 + 1])) << 16 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(m[chunk + i * 4 + 2])) << 8 |
             static_cast<std::uint32_t>(static_cast<std::uint8_t>(m[chunk + i * 4 + 3]));
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::array<std::uint8_t, 20> out{};
  for (int i = 0; i < 20; ++i) out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  return out;
}

std::optional<std::string> MusicBrainzDiscId(const DiscIdToc& toc) {
  if (!Sane(toc)) return std::nullopt;
  std::string text;
  char field[16];
  std::snprintf(field, sizeof field, "%02X", toc.firstTrack);
  text += field;
  std::snprintf(field, sizeof field, "%02X", toc.lastTrack);
  text += field;
  std::snprintf(field, sizeof field, "%08X", static_cast<unsigned>(toc.leadOut + 150));
  text += field;
  for (int i = 1; i <= 99; ++i) {
    unsigned offset = 0;
    if (i >= toc.firstTrack && i <= toc.lastTrack)
      offset = static_cast<unsigned>(toc.starts[static_cast<std::size_t>(i - toc.firstTrack)] + 150);
    std::snprintf(field, sizeof field, "%08X", offset);
    text += field;
  }
  const auto digest = Sha1(text);
  static const char* alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
  std::string out;
  for (std::size_t i = 0; i < digest.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(digest[i]) << 16 |
                            (i + 1 < digest.size() ? digest[i + 1] << 8 : 0) |
                            (i + 2 < digest.size() ? digest[i + 2] : 0);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += i + 1 < digest.size() ? alphabet[n >> 6 & 63] : '-';
    out += i + 2 < digest.size() ? alphabet[n & 63] : '-';
  }
  return out;
}

std::optional<std::string> FreedbDiscId(const DiscIdToc& toc) {
  if (!Sane(toc)) return std::nullopt;
  auto digits = [](std::int32_t n) {
    int sum = 0;
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
  };
  int n = 0;
  for (std::int32_t s : toc.starts) n += digits((s + 150) / 75);
  const std::int32_t t = (toc.leadOut + 150) / 75 - (toc.starts.front() + 150) / 75;
  const std::uint32_t id = static_cast<std::uint32_t>(n % 0xFF) << 24 |
                           static_cast<std::uint32_t>(t) << 8 |
                           static_cast<std::uint32_t>(toc.starts.size());
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return std::string(text);
}

DiscIdToc MusicBrainzTable(const DiscIdToc& toc, const std::vector<bool>& audio) {
  DiscIdToc out = toc;
  std::size_t last = toc.starts.size();
  while (last > 1 && last - 1 < audio.size() && !audio[last - 1]) --last;
  if (last < toc.starts.size() && last >= 1) {
    out.starts.resize(last);
    out.lastTrack = static_cast<std::uint8_t>(toc.firstTrack + last - 1);
    out.leadOut = toc.starts[last] - 11400;
  }
  return out;
}
