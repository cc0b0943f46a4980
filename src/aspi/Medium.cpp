#include "aspi/Medium.h"

#include <algorithm>
#include <cmath>

#include "base/BigEndian.h"

namespace aspi {
namespace {

constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kRead12 = 0xA8;
constexpr std::uint8_t kReadCd = 0xBE;
constexpr std::uint8_t kGetPerformance = 0xAC;
constexpr std::uint8_t kReadCapacity = 0x25;
constexpr std::uint8_t kReadToc = 0x43;
constexpr std::uint8_t kReadDiscInfo = 0x51;
constexpr std::uint8_t kReadTrackInfo = 0x52;
constexpr std::uint8_t kSetCdSpeed = 0xBB;
constexpr std::uint8_t kSetStreaming = 0xB6;

constexpr std::size_t kC2Bytes = 294;
constexpr std::size_t kRawSector = 2352;

std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                     std::optional<std::uint32_t> information = std::nullopt) {
  std::vector<std::uint8_t> s = {0x70, 0, key, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
  if (information) {
    s[0] |= 0x80;  // VALID: the information field holds the failing block
    be::Write32(s, 3, *information);
  }
  return s;
}

MediumAnswer Failure(std::vector<std::uint8_t> sense, std::chrono::microseconds time = {}) {
  MediumAnswer a;
  a.outcome.status = SS_ERR;
  a.outcome.targetStatus = STATUS_CHKCOND;
  a.outcome.sense = std::move(sense);
  a.time = time;
  return a;
}

MediumAnswer InvalidField() {
  return Failure(FixedSense(0x05, 0x24, 0x00));
}

// Copies `bytes` to the data area, as much as it holds.
MediumAnswer Data(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> area) {
  MediumAnswer a;
  const std::size_t n = std::min(bytes.size(), area.size());
  std::copy_n(bytes.begin(), n, area.begin());
  a.outcome.bytesMoved = static_cast<std::uint32_t>(n);
  return a;
}

const MediumRange* RangeOf(const Medium& m, std::uint32_t block,
                           bool (*wanted)(const MediumRange&)) {
  for (const MediumRange& r : m.ranges)
    if (block >= r.from && block <= r.to && wanted(r)) return &r;
  return nullptr;
}

bool HasSense(const MediumRange& r) {
  return r.sense.has_value();
}
bool HasC2(const MediumRange& r) {
  return r.c2Bits > 0;
}

double SpeedAt(const Medium& m, const MediumState& state, std::uint32_t block) {
  const double x = ModelSpeedX(m, block);
  return state.capX ? std::min(x, *state.capX) : x;
}

// One read of `count` blocks from `first`: `perBlock` bytes a block, filled by `fill`.
template <typename Fill>
MediumAnswer Read(const Medium& m, MediumState& state, std::uint32_t first, std::uint32_t count,
                  std::size_t perBlock, std::span<std::uint8_t> area, Fill fill) {
  std::chrono::microseconds time{0};
  if (state.nextBlock != first) time += m.seek;
  state.nextBlock = first + count;
  if (count == 0) return MediumAnswer{{}, time};
  const std::uint64_t end = std::uint64_t{first} + count;  // past the last block asked for
  // The delay of every range the read touches, once each; the longest counts.
  std::chrono::milliseconds delay{0};
  for (const MediumRange& r : m.ranges)
    if (r.from < end && r.to >= first) delay = std::max(delay, r.delay);
  time += delay;
  const double x = SpeedAt(m, state, std::min<std::uint64_t>(first, m.blocks ? m.blocks - 1 : 0));
  time += std::chrono::microseconds(
      std::llround(1e6 * count / (BlocksPerSecondAtX1(m.family, m.blockSize) * x)));
  if (end > m.blocks)
    return Failure(FixedSense(0x05, 0x21, 0x00, std::max<std::uint32_t>(first, m.blocks)), time);
  // The first failing block: the lowest start of a failing range within the read (whatever the
  // read's length), with the sense of the first range listed there.
  std::optional<std::uint32_t> failing;
  for (const MediumRange& r : m.ranges)
    if (r.sense && r.from < end && r.to >= first) {
      const std::uint32_t b = std::max(r.from, first);
      if (!failing || b < *failing) failing = b;
    }
  if (failing) {
    const MediumRange* r = RangeOf(m, *failing, HasSense);
    return Failure(FixedSense((*r->sense)[0], (*r->sense)[1], (*r->sense)[2], *failing), time);
  }
  MediumAnswer a;
  a.time = time;
  const std::size_t room = area.size() / perBlock;
  for (std::uint32_t i = 0; i < count && i < room; ++i)
    fill(static_cast<std::uint32_t>(first + i), area.subspan(i * perBlock, perBlock));
  a.outcome.bytesMoved =
      static_cast<std::uint32_t>(std::min<std::size_t>(area.size(), std::size_t{count} * perBlock));
  return a;
}

void UserData(const Medium& m, std::uint32_t block, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  if (const auto it = m.data.find(block); it != m.data.end()) {
    std::copy_n(it->second.begin(), std::min(it->second.size(), out.size()), out.begin());
    return;
  }
  if (out.size() >= 4) be::Write32(out, 0, block);
}

// A data sector as READ CD gives it raw: sync, header (the address in minutes, seconds and
// frames, mode 1), user data; EDC and ECC left zero.
void RawSector(const Medium& m, std::uint32_t block, std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), 0);
  std::fill(out.begin() + 1, out.begin() + 11, 0xFF);
  const std::uint32_t f = block + 150;
  auto bcd = [](std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
  out[12] = bcd(f / 75 / 60);
  out[13] = bcd(f / 75 % 60);
  out[14] = bcd(f % 75);
  out[15] = 1;
  UserData(m, block, out.subspan(16, std::min<std::size_t>(out.size() - 16, 2048)));
}

// The C2 error pointers of `block`: its range's bits set from the first byte on.
void C2Pointers(const Medium& m, std::uint32_t block, std::span<std::uint8_t> out,
                bool blockErrorByte) {
  std::fill(out.begin(), out.end(), 0);
  const MediumRange* r = RangeOf(m, block, HasC2);
  const unsigned bits = r ? std::min<unsigned>(r->c2Bits, kC2Bytes * 8) : 0;
  for (unsigned i = 0; i < bits; ++i) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  if (blockErrorByte) {
    std::uint8_t any = 0;
    for (std::size_t i = 0; i < kC2Bytes; ++i) any |= out[i];
    out[kC2Bytes] = any;
  }
}

MediumAnswer ReadCd(const Medium& m, MediumState& state, std::span<const std::uint8_t> cdb,
                    std::span<std::uint8_t> area) {
  if (cdb.size() < 12 || m.family != MediumFamily::kCd) return InvalidField();
  const std::uint32_t first = be::Read32(cdb, 2);
  const std::uint32_t count = be::Read24(cdb, 6);
  const std::uint8_t fields = cdb[9] & 0xF8;
  const unsigned errorField = (cdb[9] >> 1) & 0x03;
  std::size_t main;
  if (fields == 0x10)
    main = m.blockSize;
  else if (fields == 0xF8)
    main = kRawSector;
  else
    return InvalidField();
  std::size_t c2 = 0;
  if (errorField == 1)
    c2 = kC2Bytes;
  else if (errorField == 2)
    c2 = kC2Bytes + 2;
  else if (errorField == 3)
    return InvalidField();
  if (c2 != 0 && std::find(m.c2Layouts.begin(), m.c2Layouts.end(), c2) == m.c2Layouts.end())
    return InvalidField();
  return Read(m, state, first, count, main + c2, area,
              [&](std::uint32_t block, std::span<std::uint8_t> out) {
                if (main == kRawSector)
                  RawSector(m, block, out.first(main));
                else
                  UserData(m, block, out.first(main));
                if (c2 != 0) C2Pointers(m, block, out.subspan(main), c2 != kC2Bytes);
              });
}

// GET PERFORMANCE type 00h, read, nominal: the model's curve in kB/s.
MediumAnswer Performance(const Medium& m, const MediumState& state, std::span<std::uint8_t> area) {
  struct Point {
    std::uint32_t block;
    double x;
  };
  const std::uint32_t last = m.blocks ? m.blocks - 1 : 0;
  std::vector<std::pair<Point, Point>> pieces;
  auto at = [&](std::uint32_t b) { return Point{b, SpeedAt(m, state, b)}; };
  if (m.speed.model == SpeedModel::kPcav) {
    const auto knee = static_cast<std::uint32_t>(std::clamp(m.speed.knee, 0.0, 1.0) * last);
    pieces.push_back({at(0), at(knee)});
    if (knee < last) pieces.push_back({at(knee + 1), at(last)});
  } else {
    pieces.push_back({at(0), at(last)});
  }
  std::vector<std::uint8_t> answer(8 + 16 * pieces.size(), 0);
  be::Write32(answer, 0, static_cast<std::uint32_t>(answer.size() - 4));
  std::size_t at16 = 8;
  for (const auto& [a, b] : pieces) {
    be::Write32(answer, at16, a.block);
    be::Write32(answer, at16 + 4, static_cast<std::uint32_t>(std::lround(a.x * KbPerX(m.family))));
    be::Write32(answer, at16 + 8, b.block);
    be::Write32(answer, at16 + 12, static_cast<std::uint32_t>(std::lround(b.x * KbPerX(m.family))));
    at16 += 16;
  }
  return Data(answer, area);
}

std::uint32_t TracksEnd(const Medium& m) {
  std::uint32_t end = 0;
  for (const MediumTrack& t : m.tracks) end = std::max(end, t.start + t.size);
  return end;
}

std::uint32_t ToAddress(std::uint32_t block, bool msf) {
  if (!msf) return block;
  const std::uint32_t f = block + 150;
  return ((f / 75 / 60) << 16) | (((f / 75) % 60) << 8) | (f % 75);
}

std::optional<MediumAnswer> Toc(const Medium& m, std::span<const std::uint8_t> cdb,
                                std::span<std::uint8_t> area) {
  const bool msf = cdb.size() > 1 && (cdb[1] & 0x02) != 0;
  const std::uint8_t format = cdb.size() > 2 ? (cdb[2] & 0x0F) : 0;
  const auto count = static_cast<std::uint8_t>(m.tracks.size());
  if (format == 0) {
    // From the starting track asked for (0 counts as 1; AAh: the lead-out alone), as a drive
    // answers the kernel's request for one entry.
    const std::uint8_t from = cdb.size() > 6 ? cdb[6] : 0;
    if (from > count && from != 0xAA) return InvalidField();
    std::vector<std::uint8_t> toc(4, 0);
    toc[2] = 1;
    toc[3] = count;
    auto entry = [&](std::uint8_t number, std::uint32_t block) {
      const std::size_t at = toc.size();
      toc.resize(at + 8, 0);
      toc[at + 1] = 0x14;  // ADR 1, data track
      toc[at + 2] = number;
      be::Write32(toc, at + 4, ToAddress(block, msf));
    };
    for (std::size_t i = 0; i < m.tracks.size(); ++i)
      if (i + 1 >= from) entry(static_cast<std::uint8_t>(i + 1), m.tracks[i].start);
    entry(0xAA, TracksEnd(m));
    be::Write16(toc, 0, static_cast<std::uint16_t>(toc.size() - 2));
    return Data(toc, area);
  }
  if (format == 1) {
    const std::uint8_t lastSession = m.tracks.back().session;
    std::size_t firstOfLast = 0;
    for (std::size_t i = 0; i < m.tracks.size(); ++i)
      if (m.tracks[i].session == lastSession) {
        firstOfLast = i;
        break;
      }
    std::vector<std::uint8_t> info = {
        0, 0x0A, 1, lastSession, 0, 0x14, static_cast<std::uint8_t>(firstOfLast + 1),
        0, 0,    0, 0,           0};
    be::Write32(info, 8, ToAddress(m.tracks[firstOfLast].start, msf));
    return Data(info, area);
  }
  if (format == 2 && m.family == MediumFamily::kCd) {
    // The full TOC: per session its first and last track (A0h, A1h), its lead-out (A2h) and
    // its tracks, addresses always as MSF.
    std::vector<std::uint8_t> toc(4, 0);
    toc[2] = m.tracks.front().session;
    toc[3] = m.tracks.back().session;
    auto descriptor = [&](std::uint8_t session, std::uint8_t point, std::uint32_t p) {
      const std::size_t at = toc.size();
      toc.resize(at + 11, 0);
      toc[at] = session;
      toc[at + 1] = 0x14;  // ADR 1, data track
      toc[at + 3] = point;
      toc[at + 8] = static_cast<std::uint8_t>(p >> 16);
      toc[at + 9] = static_cast<std::uint8_t>(p >> 8);
      toc[at + 10] = static_cast<std::uint8_t>(p);
    };
    for (std::size_t first = 0; first < m.tracks.size();) {
      const std::uint8_t session = m.tracks[first].session;
      std::size_t last = first;
      while (last + 1 < m.tracks.size() && m.tracks[last + 1].session == session) ++last;
      descriptor(session, 0xA0, static_cast<std::uint32_t>(first + 1) << 16);  // disc type 00h
      descriptor(session, 0xA1, static_cast<std::uint32_t>(last + 1) << 16);
      descriptor(session, 0xA2, ToAddress(m.tracks[last].start + m.tracks[last].size, true));
      for (std::size_t i = first; i <= last; ++i)
        descriptor(session, static_cast<std::uint8_t>(i + 1), ToAddress(m.tracks[i].start, true));
      first = last + 1;
    }
    be::Write16(toc, 0, static_cast<std::uint16_t>(toc.size() - 2));
    return Data(toc, area);
  }
  return std::nullopt;  // the ATIP, PMA, ...: the profile's
}

MediumAnswer TrackInfo(const Medium& m, std::span<const std::uint8_t> cdb,
                       std::span<std::uint8_t> area) {
  if (cdb.size() < 10) return InvalidField();
  const unsigned type = cdb[1] & 0x03;
  const std::uint32_t value = be::Read32(cdb, 2);
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < m.tracks.size(); ++i) {
    const MediumTrack& t = m.tracks[i];
    if ((type == 1 && value == i + 1) ||
        (type == 0 && value >= t.start && value < t.start + t.size))
      index = i;
  }
  if (type == 2 || !index) return InvalidField();
  const MediumTrack& t = m.tracks[*index];
  std::vector<std::uint8_t> info(36, 0);
  be::Write16(info, 0, 34);
  info[2] = static_cast<std::uint8_t>(*index + 1);
  info[3] = t.session;
  info[5] = 0x04;  // data track, recorded uninterrupted
  info[6] = 0x01;  // data mode 1
  be::Write32(info, 8, t.start);
  be::Write32(info, 24, t.size);
  be::Write32(info, 28, t.size ? t.start + t.size - 1 : t.start);
  return Data(info, area);
}

MediumAnswer DiscInfo(const Medium& m, std::span<std::uint8_t> area) {
  std::vector<std::uint8_t> info(34, 0);
  be::Write16(info, 0, 32);
  info[2] = 0x0E;  // disc complete, last session complete
  info[3] = 1;
  info[4] = m.tracks.back().session;
  std::size_t firstOfLast = m.tracks.size() - 1;
  while (firstOfLast > 0 && m.tracks[firstOfLast - 1].session == m.tracks.back().session)
    --firstOfLast;
  info[5] = static_cast<std::uint8_t>(firstOfLast + 1);
  info[6] = static_cast<std::uint8_t>(m.tracks.size());
  std::fill(info.begin() + 16, info.begin() + 24, 0xFF);
  return Data(info, area);
}

}  // namespace

double KbPerX(MediumFamily family) {
  switch (family) {
    case MediumFamily::kDvd:
      return 1385.0;
    case MediumFamily::kBd:
      return 4495.5;
    case MediumFamily::kCd:
      break;
  }
  return 176.4;
}

double BlocksPerSecondAtX1(MediumFamily family, std::uint32_t blockSize) {
  if (family == MediumFamily::kCd) return 75.0;
  return KbPerX(family) * 1000.0 / std::max<std::uint32_t>(blockSize, 1);
}

double ModelSpeedX(const Medium& m, std::uint32_t block) {
  const MediumSpeed& s = m.speed;
  const double last = m.blocks > 1 ? m.blocks - 1 : 1;
  const double where = std::clamp(block / last, 0.0, 1.0);
  auto cav = [&](double fraction) {
    return std::sqrt(s.startX * s.startX + (s.endX * s.endX - s.startX * s.startX) * fraction);
  };
  switch (s.model) {
    case SpeedModel::kClv:
      return s.startX;
    case SpeedModel::kCav:
      return cav(where);
    case SpeedModel::kPcav:
      return s.knee <= 0 || where >= s.knee ? s.endX : cav(where / s.knee);
  }
  return s.startX;
}

std::optional<MediumAnswer> ServeMedium(const Medium& m, MediumState& state,
                                        std::span<const std::uint8_t> cdb,
                                        std::span<std::uint8_t> data, bool hasKey) {
  if (cdb.empty()) return std::nullopt;
  switch (cdb[0]) {
    case kRead10:
      if (cdb.size() < 10) return InvalidField();
      return Read(m, state, be::Read32(cdb, 2), be::Read16(cdb, 7), m.blockSize, data,
                  [&](std::uint32_t b, std::span<std::uint8_t> out) { UserData(m, b, out); });
    case kRead12:
      if (cdb.size() < 12) return InvalidField();
      return Read(m, state, be::Read32(cdb, 2), be::Read32(cdb, 6), m.blockSize, data,
                  [&](std::uint32_t b, std::span<std::uint8_t> out) { UserData(m, b, out); });
    case kReadCd:
      return ReadCd(m, state, cdb, data);
    default:
      break;
  }
  if (hasKey) return std::nullopt;
  switch (cdb[0]) {
    case kGetPerformance:
      // Type 00h, nominal performance, read (the write bit, byte 1 bit 2, clear).
      if (cdb.size() < 12 || cdb[10] != 0x00 || (cdb[1] & 0x1F) != 0) return std::nullopt;
      return Performance(m, state, data);
    case kReadCapacity: {
      std::vector<std::uint8_t> capacity(8, 0);
      be::Write32(capacity, 0, m.blocks ? m.blocks - 1 : 0);
      be::Write32(capacity, 4, m.blockSize);
      return Data(capacity, data);
    }
    case kSetCdSpeed: {
      const std::uint16_t kbps = cdb.size() > 3 ? be::Read16(cdb, 2) : 0xFFFF;
      if (kbps == 0xFFFF)
        state.capX.reset();
      else
        state.capX = std::max(kbps / KbPerX(m.family), 0.1);
      return MediumAnswer{};
    }
    case kSetStreaming: {
      // The performance descriptor: read size (kB) in bytes 12-15, read time (ms) in 16-19.
      if (data.size() < 28) return InvalidField();
      const std::uint32_t size = be::Read32(data, 12), ms = be::Read32(data, 16);
      if (ms == 0) return InvalidField();
      state.capX = std::max(size * 1000.0 / ms / KbPerX(m.family), 0.1);
      return MediumAnswer{};
    }
    default:
      break;
  }
  if (m.tracks.empty()) return std::nullopt;
  switch (cdb[0]) {
    case kReadToc:
      return Toc(m, cdb, data);
    case kReadTrackInfo:
      return TrackInfo(m, cdb, data);
    case kReadDiscInfo:
      return DiscInfo(m, data);
    default:
      return std::nullopt;
  }
}

}  // namespace aspi
