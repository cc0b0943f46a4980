#include "scan/Scan.h"

namespace scan {

const char* FamilyName(Family f) {
  switch (f) {
    case Family::kDvd:
      return "DVD";
    case Family::kBd:
      return "BD";
    case Family::kCd:
      break;
  }
  return "CD";
}

const char* ByDesignName(ByDesign kind) {
  switch (kind) {
    case ByDesign::kTaoRunOut:
      return "TAO run-out";
    case ByDesign::kSessionGap:
      return "gap between sessions";
    case ByDesign::kTrackEndC2:
      return "C2 at a CD-R track's end";
  }
  return "?";
}

double NominalAt(const Scan& scan, std::uint32_t block) {
  const auto& n = scan.nominal;
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
    const CurvePoint &a = n[i], &b = n[i + 1];
    if (block >= a.block && block <= b.block)
      return b.block == a.block
                 ? a.x
                 : a.x + (b.x - a.x) * (static_cast<double>(block) - a.block) / (b.block - a.block);
  }
  return n.empty() ? 0 : n.back().x;
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kGood:
      return "good";
    case Verdict::kDegrading:
      return "degrading, copy it now";
    case Verdict::kDataLost:
      return "data lost";
    case Verdict::kIncomplete:
      break;
  }
  return "incomplete";
}

bool Matches(const ContentCheck& check, const SessionCheck& session) {
  return check.image && check.imageProblem.empty() && session.compared > 0 &&
         !session.firstDifference && session.pastImage == 0;
}

void Judge(Scan& scan, unsigned drivesUsed) {
  scan.reasons.clear();
  auto blocks = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " block" : " blocks"); };
  if (scan.blocksUnreadable > 0) {
    scan.verdict = Verdict::kDataLost;
    scan.reasons.push_back(blocks(scan.blocksUnreadable) +
                           " unreadable outside every by-design "
                           "range, in " +
                           std::to_string(scan.unreadable.size()) +
                           (scan.unreadable.size() == 1 ? " range" : " ranges"));
    const LostFiles& lost = scan.lostFiles;
    const std::uint64_t files = lost.files.size() + lost.more;
    if (!lost.walked)
      scan.reasons.push_back("no ISO 9660 directory could be read: the ranges say what is lost");
    else
      scan.reasons.push_back(std::to_string(files) + (files == 1 ? " file lies" : " files lie") +
                             " on them" +
                             (lost.notes.empty() ? "" : ", as far as the directory could be read"));
  } else if (scan.c2Bits > 0 || !scan.slow.empty()) {
    scan.verdict = Verdict::kDegrading;
    if (scan.c2Bits > 0)
      scan.reasons.push_back(std::to_string(scan.c2Bits) +
                             " C2 error bits outside every "
                             "by-design range, in " +
                             std::to_string(scan.c2.size()) +
                             (scan.c2.size() == 1 ? " range" : " ranges"));
    if (!scan.slow.empty())
      scan.reasons.push_back(std::to_string(scan.slow.size()) +
                             (scan.slow.size() == 1 ? " slow zone" : " slow zones") +
                             " below the reference curve");
  } else if (scan.complete) {
    scan.verdict = Verdict::kGood;
    scan.reasons.push_back(
        "every block read, no C2 error and no slow zone outside by-design "
        "ranges");
  } else {
    scan.verdict = Verdict::kIncomplete;
    scan.reasons.push_back("the scan stopped early (" +
                           (scan.stopped.empty() ? std::string("no reason given") : scan.stopped) +
                           ") and found nothing wrong in what it read");
  }
  if (!scan.complete && scan.verdict != Verdict::kIncomplete)
    scan.reasons.push_back("the scan stopped early (" + scan.stopped + "): more may be wrong");
  scan.tryAnotherDrive = drivesUsed <= 1 && (scan.verdict == Verdict::kDataLost ||
                                             scan.verdict == Verdict::kDegrading);
}

}  // namespace scan
