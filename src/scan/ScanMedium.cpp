#include "scan/ScanMedium.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scan {
namespace {

std::optional<std::array<std::uint8_t, 3>> SenseBytes(const std::string& code) {
  unsigned key = 0, asc = 0, ascq = 0;
  if (std::sscanf(code.c_str(), "%x/%x/%x", &key, &asc, &ascq) != 3 || key > 0x0F || asc > 0xFF ||
      ascq > 0xFF)
    return std::nullopt;
  return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(key),
                                     static_cast<std::uint8_t>(asc),
                                     static_cast<std::uint8_t>(ascq)};
}

void AddC2(aspi::Medium& m, std::uint32_t first, std::uint32_t last, std::uint64_t bits) {
  const std::uint64_t blocks = std::uint64_t{last} - first + 1;
  const std::uint64_t each = bits / blocks, extra = bits % blocks;
  auto add = [&](std::uint32_t from, std::uint32_t to, std::uint64_t per) {
    if (per == 0 || from > to) return;
    aspi::MediumRange r;
    r.from = from;
    r.to = to;
    r.c2Bits = static_cast<std::uint16_t>(std::min<std::uint64_t>(per, 294 * 8));
    m.ranges.push_back(r);
  };
  add(first, static_cast<std::uint32_t>(first + extra - 1), each + 1);
  add(static_cast<std::uint32_t>(first + extra), last, each);
}

double Clamp(double x) {
  return std::clamp(x, 0.1, 100.0);
}

// Least squares of x^2 = a + b * f over the points; {a, b}.
std::pair<double, double> FitSquares(const std::vector<std::pair<double, double>>& fx) {
  double n = 0, sf = 0, sy = 0, sff = 0, sfy = 0;
  for (const auto& [f, x] : fx) {
    const double y = x * x;
    n += 1;
    sf += f;
    sy += y;
    sff += f * f;
    sfy += f * y;
  }
  const double d = n * sff - sf * sf;
  if (n == 0) return {1, 0};
  if (std::abs(d) < 1e-12) return {sy / n, 0};
  const double b = (n * sfy - sf * sy) / d;
  return {(sy - b * sf) / n, b};
}

void SpeedModel(const Scan& s, aspi::Medium& m) {
  std::vector<CurvePoint> points;
  for (const CurvePoint& p : s.measured) {
    const bool slow = std::any_of(s.slow.begin(), s.slow.end(), [&](const SlowRange& r) {
      return p.block >= r.first && p.block <= r.last;
    });
    if (!slow) points.push_back(p);
  }
  if (points.empty()) points = s.measured;
  if (points.empty()) {
    // Nothing measured: the nominal curve's start, else 1x.
    m.speed.startX = m.speed.endX = Clamp(s.nominal.empty() ? 1.0 : s.nominal.front().x);
    return;
  }
  const double last = m.blocks > 1 ? m.blocks - 1 : 1;
  auto fraction = [&](const CurvePoint& p) { return p.block / last; };
  if (s.curveShape == "CAV" || s.curveShape == "P-CAV") {
    std::size_t upTo = points.size();
    double end = 0;
    if (s.curveShape == "P-CAV") {
      const std::size_t tenth = std::max<std::size_t>(points.size() / 10, 1);
      for (std::size_t i = points.size() - tenth; i < points.size(); ++i) end += points[i].x;
      end /= static_cast<double>(tenth);
      upTo = static_cast<std::size_t>(
          std::find_if(points.begin(), points.end(),
                       [&](const CurvePoint& p) { return p.x >= end * 0.97; }) -
          points.begin());
      m.speed.knee = std::clamp(upTo < points.size() ? fraction(points[upTo]) : 1.0, 0.01, 1.0);
    }
    // Before the knee x^2 = start^2 + (end^2 - start^2) * f / knee: a line in f, whose value
    // reaches end^2 at the knee.
    std::vector<std::pair<double, double>> fx;
    for (std::size_t i = 0; i < upTo; ++i) fx.emplace_back(fraction(points[i]), points[i].x);
    if (fx.size() < 2) {
      fx.clear();
      for (const CurvePoint& p : points) fx.emplace_back(fraction(p), p.x);
    }
    const auto [a, b] = FitSquares(fx);
    m.speed.model = s.curveShape == "CAV" ? aspi::SpeedModel::kCav : aspi::SpeedModel::kPcav;
    m.speed.startX = Clamp(std::sqrt(std::max(a, 0.01)));
    if (s.curveShape == "CAV") {
      m.speed.endX = Clamp(std::sqrt(std::max(a + b, 0.01)));
    } else {
      m.speed.endX = Clamp(end);
      if (b > 0) m.speed.knee = std::clamp((end * end - a) / b, 0.01, 1.0);
    }
    return;
  }
  std::vector<double> xs;
  for (const CurvePoint& p : points) xs.push_back(p.x);
  std::nth_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(xs.size() / 2), xs.end());
  m.speed.model = aspi::SpeedModel::kClv;
  m.speed.startX = m.speed.endX = Clamp(xs[xs.size() / 2]);
}

}  // namespace

aspi::Medium MediumOf(const Scan& s) {
  aspi::Medium m;
  m.family = s.family == Family::kDvd  ? aspi::MediumFamily::kDvd
             : s.family == Family::kBd ? aspi::MediumFamily::kBd
                                       : aspi::MediumFamily::kCd;
  m.blocks = s.discLastBlock + 1;
  if (s.family == Family::kCd) {
    if (s.c2Layout == "294")
      m.c2Layouts = {294};
    else if (s.c2Layout == "296")
      m.c2Layouts = {296};
    else
      m.c2Layouts.clear();
  }
  SpeedModel(s, m);

  // Failing blocks first: where ranges overlap, the first listed counts.
  for (const UnreadableRange& r : s.unreadable) {
    aspi::MediumRange range;
    range.from = r.first;
    range.to = r.last;
    // A failure without sense (an adapter's) is kept as a medium error.
    range.sense = SenseBytes(r.sense).value_or(std::array<std::uint8_t, 3>{3, 0x11, 0});
    m.ranges.push_back(range);
  }
  for (const ByDesignRange& r : s.byDesign)
    if (r.kind == ByDesign::kTaoRunOut && r.unreadable) {
      aspi::MediumRange range;
      range.from = r.first;
      range.to = r.last;
      range.sense = SenseBytes(r.sense).value_or(std::array<std::uint8_t, 3>{5, 0x64, 0});
      m.ranges.push_back(range);
    }
  for (const C2Range& r : s.c2) AddC2(m, r.first, r.last, r.bits);
  for (const ByDesignRange& r : s.byDesign)
    if (r.kind == ByDesign::kTrackEndC2 && r.c2Bits != 0) AddC2(m, r.first, r.last, r.c2Bits);
  // Slow zones: a read of the zone takes as long as its slowest command did.
  const double perSecond = aspi::BlocksPerSecondAtX1(m.family, m.blockSize);
  const double read = std::max<std::uint32_t>(s.commandBlocks, 1);
  for (const SlowRange& r : s.slow) {
    if (r.x <= 0) continue;
    const double modelX = aspi::ModelSpeedX(m, r.first);
    const double ms = 1000.0 * read / perSecond * (1.0 / r.x - 1.0 / modelX);
    aspi::MediumRange range;
    range.from = r.first;
    range.to = r.last;
    range.delay = std::chrono::milliseconds(std::max<long long>(std::llround(ms), 1));
    m.ranges.push_back(range);
  }
  std::erase_if(m.ranges, [&](const aspi::MediumRange& r) { return r.to >= m.blocks; });

  // The tracks, where they make a table a profile takes (rising, not empty, within the disc,
  // sessions that do not skip); the recorded answers of the track commands come first anyway.
  if (s.tracks) {
    std::uint64_t end = 0;
    std::uint8_t session = 1;
    bool good = !s.tracks->tracks.empty() && s.tracks->tracks.size() <= 99;
    for (const Track& t : s.tracks->tracks) {
      good = good && t.size != 0 && t.start >= end && std::uint64_t{t.start} + t.size <= m.blocks &&
             t.session >= session && t.session <= session + 1;
      end = std::uint64_t{t.start} + t.size;
      session = t.session;
      if (good) m.tracks.push_back({t.start, t.size, t.session});
    }
    if (!good) m.tracks.clear();
  }
  return m;
}

}  // namespace scan
