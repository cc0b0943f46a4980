#include "disc/LayoutJson.h"

#include "base/Text.h"

namespace {

using nlohmann::json;

template <class T>
json Optional(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

json SizeJson(const Layout& l, const std::optional<std::uint32_t>& blocks) {
  if (!blocks) return nullptr;
  if (l.cd) return {{"blocks", *blocks}, {"time", CdTime(*blocks)}, {"mb", nullptr}};
  return {{"blocks", *blocks}, {"time", nullptr}, {"mb", static_cast<double>((std::uint64_t{*blocks} * 2048 + 50000) / 100000) / 10.0}};
}

json Track(const Layout& l, const LayoutTrack& t) {
  return {{"number", t.number},
          {"session", Optional(t.session)},
          {"kind", Optional(t.kind)},
          {"control", Optional(t.control)},
          {"start", Optional(t.start)},
          {"end", Optional(t.End())},
          {"size", SizeJson(l, t.size)},
          {"readable_blocks", Optional(t.readableSize)},
          {"run_out_blocks", t.runOutBlocks},
          {"state", Optional(t.state)},
          {"reserved", t.reserved},
          {"written", Optional(t.written)},
          {"fixed_packet_size", Optional(t.fixedPacketSize)},
          {"next_writable_address", Optional(t.nextWritable)},
          {"free", SizeJson(l, t.freeBlocks)},
          {"last_recorded_address", Optional(t.lastRecorded)},
          {"in_toc", t.inToc},
          {"in_pma", t.inPma},
          {"pma_only", t.PmaOnly()},
          {"source", t.source},
          {"isrc", Optional(t.isrc)},
          {"isrc_valid_bit", Optional(t.isrcValidBit)}};
}

json Volume(const std::optional<VolumeNames>& v) {
  if (!v) return nullptr;
  return {{"volume", Optional(v->volume)},
          {"publisher", Optional(v->publisher)},
          {"preparer", Optional(v->preparer)},
          {"application", Optional(v->application)},
          {"created", Optional(v->created)},
          {"udf_logical_volume", Optional(v->udfLogicalVolume)}};
}

json CdTextJson(const std::optional<CdText>& t) {
  if (!t) return nullptr;
  json blocks = json::array();
  for (const CdTextBlock& b : t->blocks) {
    json texts = json::object();
    for (const auto& [type, perTrack] : b.texts) {
      json list = json::object();
      for (const auto& [track, text] : perTrack) list[std::to_string(track)] = text;
      texts[CdTextTypeName(type)] = list;
    }
    json size = nullptr;
    if (b.sizeInfo) {
      json counts = json::array();
      for (auto c : b.sizeInfo->packCounts) counts.push_back(c);
      size = {{"character_code", b.sizeInfo->characterCode},
              {"character_code_name", CdTextCharacterCodeName(b.sizeInfo->characterCode)},
              {"first_track", b.sizeInfo->firstTrack},
              {"last_track", b.sizeInfo->lastTrack},
              {"language", b.sizeInfo->languages[b.number & 7]},
              {"pack_counts", counts}};
    }
    blocks.push_back({{"block", b.number},
                      {"double_byte", b.doubleByte},
                      {"size_information", size},
                      {"genre_code", Optional(b.genreCode)},
                      {"texts", texts}});
  }
  json packs = json::array();
  for (const CdTextPack& p : t->packs)
    packs.push_back({{"type", p.type},
                     {"track", p.track},
                     {"sequence", p.sequence},
                     {"block", p.block},
                     {"crc_ok", p.crcOk}});
  return {{"blocks", blocks}, {"packs", packs}};
}

}  // namespace

nlohmann::json LayoutJson(const Layout& l) {
  json doc;
  doc["version"] = kLayoutJsonVersion;
  doc["drive"] = {{"ha", l.haId}, {"target", l.targetId}};
  doc["in_use"] = l.inUse;
  doc["no_medium"] = l.noMedium;
  doc["medium"] = {{"profile", Optional(l.profile)},
                   {"name", Optional(l.medium)},
                   {"disc_status", Optional(l.discStatus)},
                   {"last_session_state", Optional(l.lastSessionState)},
                   {"erasable", Optional(l.erasable)},
                   {"capacity_last_block", Optional(l.capacityLastBlock)},
                   {"cd", l.cd}};
  json sessions = json::array();
  for (const LayoutSession& s : l.sessions) {
    json tracks = json::array();
    for (const LayoutTrack& t : s.tracks) tracks.push_back(Track(l, t));
    sessions.push_back({{"number", s.number},
                        {"lead_out", Optional(s.leadOut)},
                        {"overhead_before", Optional(s.overheadBefore)},
                        {"volume", Volume(s.volume)},
                        {"tracks", tracks}});
  }
  doc["sessions"] = sessions;
  doc["totals"] = {{"used", SizeJson(l, l.usedBlocks)},
                   {"free", SizeJson(l, l.freeBlocks)},
                   {"total", SizeJson(l, l.totalBlocks)}};
  doc["mcn"] = {{"code", Optional(l.mcn)}, {"valid_bit", Optional(l.mcnValidBit)}};
  doc["cd_text"] = CdTextJson(l.cdText);
  if (l.discIds)
    doc["disc_ids"] = {{"freedb", Optional(l.discIds->freedb)},
                       {"musicbrainz", Optional(l.discIds->musicBrainz)},
                       {"toc", l.discIds->tocString}};
  else
    doc["disc_ids"] = nullptr;
  doc["notes"] = l.notes;
  json requests = json::array();
  for (const aspi::RequestRecord& r : l.requests) {
    json cmd = {{"cdb", base::HexText(r.cdb)}, {"status", r.status}};
    if (!r.sense.empty()) cmd["sense"] = base::HexText(r.sense);
    requests.push_back(cmd);
  }
  doc["commands"] = requests;
  return doc;
}
