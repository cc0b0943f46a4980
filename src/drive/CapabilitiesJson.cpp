#include "drive/CapabilitiesJson.h"

#include "base/Text.h"

namespace {

using nlohmann::json;

template <class T>
json Optional(const std::optional<T>& v) {
  return v ? json(*v) : json(nullptr);
}

json Item(const std::optional<Sourced>& v) {
  if (!v) return nullptr;
  return {{"value", v->value}, {"source", v->source}};
}

json Bytes(const std::vector<std::uint8_t>& bytes) {
  return base::HexText(bytes);
}

json Page(const CapabilitiesPage& page) {
  json bits = json::object();
  for (std::size_t i = 0; i < kPageBits.size(); ++i)
    if (page.bits[i]) bits[kPageBits[i].key] = *page.bits[i];
  json speeds = json::array();
  for (const PageWriteSpeed& s : page.writeSpeeds)
    speeds.push_back({{"kBps", s.speed}, {"rotation_control", s.rotation}});
  return {{"command", page.sixByteHeader ? "MODE SENSE(6)" : "MODE SENSE(10)"},
          {"page_length", Optional(page.pageLength)},
          {"abilities", bits},
          {"loader", page.loader ? json(LoaderName(*page.loader)) : json(nullptr)},
          {"max_read_kBps", Optional(page.maxReadSpeed)},
          {"current_read_kBps", Optional(page.currentReadSpeed)},
          {"max_write_kBps", Optional(page.maxWriteSpeed)},
          {"current_write_kBps", Optional(page.currentWriteSpeed)},
          {"obsolete_current_write_kBps", Optional(page.currentWriteSpeedObsolete)},
          {"volume_levels", Optional(page.volumeLevels)},
          {"buffer_KB", Optional(page.bufferSize)},
          {"copy_management_revision", Optional(page.copyManagementRevision)},
          {"rotation_control", Optional(page.rotationControl)},
          {"write_speed_count", Optional(page.writeSpeedCount)},
          {"write_speeds", speeds}};
}

json PerformanceJson(const std::optional<Performance>& p) {
  if (!p) return nullptr;
  json list = json::array();
  for (const PerformanceDescriptor& d : p->descriptors)
    list.push_back({{"start_lba", d.startLba},
                    {"start_kBps", d.startSpeed},
                    {"end_lba", d.endLba},
                    {"end_kBps", d.endSpeed}});
  return {{"descriptors", list}, {"cut", p->cut}};
}

}  // namespace

nlohmann::json CapabilitiesJson(const Capabilities& caps) {
  json doc;
  doc["version"] = kCapabilitiesJsonVersion;
  doc["drive"] = {{"ha", caps.haId}, {"target", caps.targetId}};
  doc["in_use"] = caps.inUse;
  doc["identity"] = {{"vendor", Item(caps.vendor)},
                     {"product", Item(caps.product)},
                     {"revision", Item(caps.revision)},
                     {"serial", Item(caps.serial)},
                     {"firmware_date", Item(caps.firmwareDate)},
                     {"interface", Item(caps.physicalInterface)}};
  doc["mechanism"] = {
      {"loader", Item(caps.loader)}, {"eject", Item(caps.eject)}, {"lock", Item(caps.lock)}};
  if (caps.features) {
    json profiles = json::array();
    for (const ProfileEntry& p : caps.profiles)
      profiles.push_back({{"profile", p.profile}, {"current", p.current}});
    json features = json::array();
    for (const Feature& f : caps.features->features) {
      json fields = json::object();
      for (const FeatureField& field : DecodeFeatureFields(f)) fields[field.key] = field.value;
      const std::string name = FeatureName(f.code);
      features.push_back({{"code", f.code},
                          {"name", name.empty() ? json(nullptr) : json(name)},
                          {"version", f.version},
                          {"current", f.current},
                          {"persistent", f.persistent},
                          {"bytes", Bytes(f.data)},
                          {"cut", f.cut},
                          {"fields", fields}});
    }
    doc["configuration"] = {{"current_profile", Optional(caps.currentProfile)},
                            {"whole", caps.features->Whole()},
                            {"profiles", profiles},
                            {"features", features}};
  } else {
    doc["configuration"] = nullptr;
  }
  doc["page_2a"] = caps.page ? Page(*caps.page) : json(nullptr);
  json speeds = nullptr;
  if (caps.writeSpeeds) {
    speeds = json::array();
    for (const WriteSpeedDescriptor& w : *caps.writeSpeeds)
      speeds.push_back({{"write_kBps", w.writeSpeed},
                        {"read_kBps", w.readSpeed},
                        {"end_lba", w.endLba},
                        {"wrc", w.wrc},
                        {"exact", w.exact}});
  }
  doc["performance"] = {{"read", PerformanceJson(caps.readPerformance)},
                        {"write", PerformanceJson(caps.writePerformance)},
                        {"write_speeds", speeds}};
  if (caps.region && caps.region->regionMask) {
    const RpcState& r = *caps.region;
    doc["region"] = {{"scheme", Optional(r.scheme)},
                     {"type_code", Optional(r.typeCode)},
                     {"region_mask", *r.regionMask},
                     {"playable", PlayableRegions(*r.regionMask)},
                     {"user_changes_left", Optional(r.userChanges)},
                     {"vendor_resets_left", Optional(r.vendorResets)}};
  } else {
    doc["region"] = nullptr;
  }
  json pairs = json::array();
  for (const AbilityPair& p : caps.pairs)
    pairs.push_back({{"ability", p.ability},
                     {"page_2a", Optional(p.page)},
                     {"feature", Optional(p.feature)},
                     {"feature_source", p.featureSource},
                     {"disagree", p.Disagree()}});
  doc["both_sources"] = pairs;
  json needs = json::array();
  for (const WriteAccessNeed& n : caps.writeAccessNeeds)
    needs.push_back({{"ability", n.ability}, {"commands", n.command}});
  const char* access = caps.writeAccess == aspi::WriteAccess::kGranted   ? "granted"
                       : caps.writeAccess == aspi::WriteAccess::kRefused ? "refused"
                                                                         : "unknown";
  doc["write_access"] = {{"needed_for", needs}, {"device", access}};
  doc["notes"] = caps.notes;
  json commands = json::array();
  for (const aspi::RequestRecord& r : caps.requests)
    commands.push_back({{"cdb", base::HexText(r.cdb)}, {"status", r.status}});
  doc["commands"] = commands;
  return doc;
}
