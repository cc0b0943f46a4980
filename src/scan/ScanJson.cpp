#include "scan/ScanJson.h"

#include <cmath>

namespace {

using namespace scan;
using ojson = nlohmann::ordered_json;

// Speeds with three decimals: the document stays the same from run to run of a model.
double Round3(double x) {
  return std::round(x * 1000.0) / 1000.0;
}

ojson Curve(const std::vector<CurvePoint>& points) {
  ojson list = ojson::array();
  for (const CurvePoint& p : points) list.push_back({{"block", p.block}, {"x", Round3(p.x)}});
  return list;
}

const char* FamilyKey(Family f) {
  switch (f) {
    case Family::kDvd:
      return "dvd";
    case Family::kBd:
      return "bd";
    case Family::kCd:
      break;
  }
  return "cd";
}

const char* ByDesignKey(ByDesign kind) {
  switch (kind) {
    case ByDesign::kTaoRunOut:
      return "tao_run_out";
    case ByDesign::kSessionGap:
      return "session_gap";
    case ByDesign::kTrackEndC2:
      return "track_end_c2";
  }
  return "?";
}

}  // namespace

ojson ScanJson(const Scan& s) {
  ojson doc;
  doc["version"] = kScanJsonVersion;
  doc["drive"] = {{"adapter", s.haId}, {"target", s.targetId}};
  doc["in_use"] = s.inUse;
  doc["medium"] = {
      {"family", FamilyKey(s.family)}, {"profile", s.profile}, {"recordable", s.recordable}};
  doc["range"] = {{"first", s.firstBlock}, {"last", s.lastBlock}};
  doc["read"] = {
      {"command", s.readCommand}, {"unit_blocks", s.commandBlocks}, {"c2_layout", s.c2Layout}};
  ojson tracks = nullptr;
  if (s.tracks) {
    tracks = ojson::array();
    for (const Track& t : s.tracks->tracks)
      tracks.push_back(
          {{"number", t.number}, {"session", t.session}, {"start", t.start}, {"size", t.size}});
  }
  doc["tracks"] = tracks;
  doc["identity"] = {
      {"medium_id", s.identity.mediumId.empty() ? ojson(nullptr) : ojson(s.identity.mediumId)},
      {"volume", s.identity.volume ? ojson(*s.identity.volume) : ojson(nullptr)},
      {"created", s.identity.created ? ojson(*s.identity.created) : ojson(nullptr)}};
  doc["speed"] = {{"requested_x", s.requestedX ? ojson(*s.requestedX) : ojson(nullptr)},
                  {"note", s.speedNote.empty() ? ojson(nullptr) : ojson(s.speedNote)}};
  doc["nominal"] = Curve(s.nominal);
  doc["measured"] = Curve(s.measured);
  doc["curve_shape"] = s.curveShape.empty() ? ojson(nullptr) : ojson(s.curveShape);
  ojson histogram = ojson::array();
  for (std::size_t i = 0; i < s.histogram.size(); ++i) {
    ojson bin;
    bin["from_ms"] = i == 0 ? 0 : kHistogramLimitsMs[i - 1];
    bin["below_ms"] = i < kHistogramLimitsMs.size() ? ojson(kHistogramLimitsMs[i]) : ojson(nullptr);
    bin["commands"] = s.histogram[i];
    histogram.push_back(bin);
  }
  doc["histogram"] = histogram;
  doc["counts"] = {{"commands", s.commands},
                   {"blocks_read", s.blocksRead},
                   {"blocks_unreadable", s.blocksUnreadable},
                   {"c2_bits", s.c2Bits}};
  ojson unreadable = ojson::array();
  for (const UnreadableRange& r : s.unreadable)
    unreadable.push_back(
        {{"first", r.first}, {"last", r.last}, {"sense", r.sense}, {"words", r.words}});
  doc["unreadable"] = unreadable;
  ojson c2 = ojson::array();
  for (const C2Range& r : s.c2)
    c2.push_back({{"first", r.first}, {"last", r.last}, {"bits", r.bits}});
  doc["c2"] = c2;
  ojson slow = ojson::array();
  for (const SlowRange& r : s.slow)
    slow.push_back({{"first", r.first},
                    {"last", r.last},
                    {"x", Round3(r.x)},
                    {"reference_x", Round3(r.refX)}});
  doc["slow"] = slow;
  ojson byDesign = ojson::array();
  for (const ByDesignRange& r : s.byDesign)
    byDesign.push_back({{"first", r.first},
                        {"last", r.last},
                        {"kind", ByDesignKey(r.kind)},
                        {"read", r.read},
                        {"unreadable", r.unreadable},
                        {"c2_bits", r.c2Bits}});
  doc["by_design"] = byDesign;
  doc["lost_files"] = {{"walked", s.lostFiles.walked},
                       {"files", s.lostFiles.files},
                       {"more", s.lostFiles.more},
                       {"notes", s.lostFiles.notes}};
  ojson content = nullptr;
  if (s.content) {
    const ContentCheck& c = *s.content;
    content["sha256"] = c.sha256;
    content["image"] = c.image ? ojson{{"file", *c.image},
                                       {"blocks", c.imageBlocks},
                                       {"problem", c.imageProblem.empty()
                                                       ? ojson(nullptr)
                                                       : ojson(c.imageProblem)}}
                               : ojson(nullptr);
    ojson sessions = ojson::array();
    for (const SessionCheck& x : c.sessions) {
      ojson one;
      one["session"] = x.session;
      one["first"] = x.first;
      one["last"] = x.last;
      one["blocks_read"] = x.blocksRead;
      one["blocks_not_read"] = x.blocksNotRead;
      one["sha256"] = x.sha256 ? ojson(*x.sha256) : ojson(nullptr);
      one["image"] = c.image && c.imageProblem.empty()
                         ? ojson{{"matches", Matches(c, x)},
                                 {"compared", x.compared},
                                 {"first_difference", x.firstDifference
                                                          ? ojson(*x.firstDifference)
                                                          : ojson(nullptr)},
                                 {"past_image", x.pastImage}}
                         : ojson(nullptr);
      sessions.push_back(one);
    }
    content["sessions"] = sessions;
  }
  doc["content"] = content;
  doc["complete"] = s.complete;
  doc["stopped"] = s.stopped.empty() ? ojson(nullptr) : ojson(s.stopped);
  doc["elapsed_ms"] = Round3(s.elapsedUs / 1000.0);
  doc["notes"] = s.notes;
  doc["verdict"] = {{"text", VerdictText(s.verdict)},
                    {"try_another_drive", s.tryAnotherDrive},
                    {"reasons", s.reasons}};
  return doc;
}
