#include "scan/ScanText.h"

#include <algorithm>
#include <cstdio>

namespace {

using namespace scan;

std::string Fixed(double v, int digits = 1) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

std::string Blocks(std::uint32_t first, std::uint32_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

std::vector<std::string> ScanText(const Scan& s) {
  std::vector<std::string> out;
  out.push_back("Drive: " + std::to_string(s.haId) + ":" + std::to_string(s.targetId));
  if (s.inUse) {
    out.push_back("Stopped: " + s.stopped);
    return out;
  }
  char profile[16];
  std::snprintf(profile, sizeof profile, "%04Xh", s.profile);
  out.push_back(std::string("Medium: ") + FamilyName(s.family) +
                (s.profile != 0 ? std::string(", profile ") + profile : std::string()) +
                (s.recordable ? ", recordable" : ""));
  if (s.stopped.rfind("READ CAPACITY", 0) == 0) {
    out.push_back("Stopped: " + s.stopped);
    out.push_back(std::string("Verdict: ") + VerdictText(s.verdict));
    return out;
  }
  out.push_back("Blocks: " + Blocks(s.firstBlock, s.lastBlock));
  out.push_back("Read with: " + s.readCommand + ", " + std::to_string(s.commandBlocks) +
                " blocks a command");
  if (s.family == Family::kCd)
    out.push_back("C2 error pointers: " +
                  (s.c2Layout == "none" ? std::string("none") : s.c2Layout + " bytes a block"));
  if (s.tracks) {
    const std::size_t sessions = s.tracks->tracks.empty() ? 0 : s.tracks->tracks.back().session;
    out.push_back("Tracks: " + std::to_string(s.tracks->tracks.size()) + " in " +
                  std::to_string(sessions) + (sessions == 1 ? " session" : " sessions"));
  } else {
    out.push_back("Tracks: no track table, the blocks read as one range");
  }
  out.push_back("Medium ID: " +
                (s.identity.mediumId.empty() ? std::string("none given") : s.identity.mediumId));
  if (s.identity.volume)
    out.push_back("Volume: \"" + *s.identity.volume + "\"" +
                  (s.identity.created ? ", created " + *s.identity.created : std::string()));
  else
    out.push_back("Volume: no ISO 9660 volume found");
  out.push_back("Speed: " +
                (s.speedNote.empty() ? std::string("the drive's default") : s.speedNote));
  if (s.nominal.empty()) {
    out.push_back("Nominal curve: none");
  } else {
    out.push_back("Nominal curve: " + Fixed(s.nominal.front().x) + "x at " +
                  std::to_string(s.nominal.front().block) + " to " + Fixed(s.nominal.back().x) +
                  "x at " + std::to_string(s.nominal.back().block));
  }
  if (s.measured.empty()) {
    out.push_back("Measured curve: none");
  } else {
    const auto [lo, hi] =
        std::minmax_element(s.measured.begin(), s.measured.end(),
                            [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    out.push_back(
        "Measured curve: " + (s.curveShape.empty() ? std::string("shape not told") : s.curveShape) +
        ", " + Fixed(s.measured.front().x) + "x to " + Fixed(s.measured.back().x) + "x (" +
        Fixed(lo->x) + "x to " + Fixed(hi->x) + "x), " + std::to_string(s.measured.size()) +
        " samples");
  }
  std::string histogram = "Command times:";
  for (std::size_t i = 0; i < s.histogram.size(); ++i) {
    histogram += i < kHistogramLimitsMs.size()
                     ? " <" + std::to_string(kHistogramLimitsMs[i]) + " ms "
                     : " >=" + std::to_string(kHistogramLimitsMs.back()) + " ms ";
    histogram += std::to_string(s.histogram[i]) + (i + 1 < s.histogram.size() ? "," : "");
  }
  out.push_back(histogram);
  out.push_back("Commands: " + std::to_string(s.commands) + ", blocks read: " +
                std::to_string(s.blocksRead) + ", time: " + Fixed(s.elapsedUs / 1e6, 3) + " s");
  out.push_back("Unreadable: " + std::to_string(s.blocksUnreadable) +
                (s.blocksUnreadable == 1 ? " block" : " blocks"));
  for (const UnreadableRange& r : s.unreadable)
    out.push_back("  " + Blocks(r.first, r.last) + " " + r.sense + " " + r.words);
  if (!s.unreadable.empty()) {
    const LostFiles& lost = s.lostFiles;
    if (!lost.walked) {
      out.push_back("Files on unreadable blocks: not known, no ISO 9660 directory was read");
    } else {
      const std::uint64_t n = lost.files.size() + lost.more;
      out.push_back("Files on unreadable blocks: " + std::to_string(n));
      for (const std::string& f : lost.files) out.push_back("  " + f);
      if (lost.more != 0) out.push_back("  and " + std::to_string(lost.more) + " more");
      for (const std::string& note : lost.notes) out.push_back("  (" + note + ")");
    }
  }
  out.push_back("C2 errors: " + std::to_string(s.c2Bits) + " bits");
  for (const C2Range& r : s.c2)
    out.push_back("  " + Blocks(r.first, r.last) + " " + std::to_string(r.bits) + " bits");
  out.push_back("Slow zones: " + std::to_string(s.slow.size()));
  for (const SlowRange& r : s.slow)
    out.push_back("  " + Blocks(r.first, r.last) + " " + Fixed(r.x) + "x against " + Fixed(r.refX) +
                  "x");
  out.push_back("By design: " + std::to_string(s.byDesign.size()) +
                (s.byDesign.size() == 1 ? " range" : " ranges"));
  for (const ByDesignRange& r : s.byDesign) {
    std::string line = "  " + Blocks(r.first, r.last) + " " + ByDesignName(r.kind);
    if (!r.read)
      line += ", not read";
    else if (r.unreadable)
      line += ", unreadable";
    if (r.c2Bits != 0) line += ", " + std::to_string(r.c2Bits) + " C2 bits";
    out.push_back(line);
  }
  if (s.content) {
    const ContentCheck& c = *s.content;
    if (c.image)
      out.push_back("Image: " + *c.image + (c.imageProblem.empty()
                                                ? ", " + std::to_string(c.imageBlocks) + " blocks"
                                                : " can't be read: " + c.imageProblem));
    for (const SessionCheck& x : c.sessions) {
      out.push_back("Session " + std::to_string(x.session) + ": blocks " + Blocks(x.first, x.last) +
                    ", " + std::to_string(x.blocksRead) + " read, " +
                    std::to_string(x.blocksNotRead) + " not read");
      if (c.sha256)
        out.push_back("  SHA-256: " +
                      (x.sha256 ? *x.sha256
                                : std::string("none: blocks outside by-design ranges not read")));
      if (c.image && c.imageProblem.empty()) {
        std::string line = "  image: ";
        if (Matches(c, x))
          line += "matches, " + std::to_string(x.compared) + " blocks compared";
        else if (x.firstDifference)
          line += "differs, first at block " + std::to_string(*x.firstDifference);
        else if (x.pastImage != 0)
          line += std::to_string(x.pastImage) + " blocks read past its end";
        else
          line += "nothing compared";
        if (x.blocksNotRead != 0) line += "; " + std::to_string(x.blocksNotRead) + " not compared";
        out.push_back(line);
      }
    }
  }
  for (const std::string& note : s.notes) out.push_back("Note: " + note);
  if (!s.complete) out.push_back("Stopped: " + s.stopped);
  out.push_back(std::string("Verdict: ") + VerdictText(s.verdict) +
                (s.tryAnotherDrive ? "; try another drive" : ""));
  for (const std::string& reason : s.reasons) out.push_back("  " + reason);
  return out;
}

std::string ScanCsv(const Scan& s) {
  std::string out = "block,measured_x,nominal_x\n";
  for (const CurvePoint& p : s.measured) {
    out += std::to_string(p.block) + "," + Fixed(p.x, 3) + ",";
    if (!s.nominal.empty()) out += Fixed(NominalAt(s, p.block), 3);
    out += "\n";
  }
  return out;
}
