// Disc IDs computed from a CD's table of contents, without a network: the freedb/CDDB ID and the
// MusicBrainz disc ID.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The table the IDs are computed from: track numbers first..last, their starts and the lead-out
// as block addresses (LBA, without the 150 blocks of the first pre-gap).
struct DiscIdToc {
  std::uint8_t firstTrack = 0, lastTrack = 0;
  std::vector<std::int32_t> starts;  // one per track, first..last
  std::int32_t leadOut = 0;
};

// The 20 bytes of SHA-1 (FIPS 180-4) over `data`.
std::array<std::uint8_t, 20> Sha1(const std::string& data);

// MusicBrainz: SHA-1 over "%02X" first track, "%02X" last track, "%08X" lead-out offset, then
// 99 "%08X" track offsets (0 where no track), offsets being LBA + 150; the digest in base64 with
// '.', '_' and '-' for '+', '/' and '='. Nothing for a table it refuses: tracks outside 1-99,
// starts that do not rise, a lead-out not after the last start, offsets above 450000 * 75.
std::optional<std::string> MusicBrainzDiscId(const DiscIdToc& toc);
// freedb/CDDB: the digit sums of each track's start in seconds ((LBA + 150) / 75), modulo 255,
// in the top byte; the playing time from the first track's start to the lead-out in seconds in
// the middle two; the track count in the low byte. Eight lower-case hex digits.
std::optional<std::string> FreedbDiscId(const DiscIdToc& toc);

// The table libdiscid computes the MusicBrainz ID from: data tracks after the last audio track
// (an Enhanced CD's data session) are left out, and the lead-out is taken as the first of them
// minus 11400 blocks (the lead-out and lead-in between the sessions). `audio[i]` says whether
// track first + i is audio.
DiscIdToc MusicBrainzTable(const DiscIdToc& toc, const std::vector<bool>& audio);
