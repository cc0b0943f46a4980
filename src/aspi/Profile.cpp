#include "aspi/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "base/Escape.h"
#include "base/Text.h"

namespace aspi {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxAdapters = 255;
constexpr std::int64_t kMaxDelayMs = 24LL * 3600 * 1000;

class Parser {
 public:
  explicit Parser(std::string source) : source_(std::move(source)) {}

  [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
    throw ProfileError(
        base::EscapeForTerminal(source_ + ": " + (where.empty() ? "" : where + ": ") + problem));
  }

  void OnlyKeys(const json& object, const std::string& where,
                std::initializer_list<const char*> allowed) const {
    for (const auto& item : object.items()) {
      const std::string& key = item.key();
      const bool known =
          std::any_of(allowed.begin(), allowed.end(), [&](const char* k) { return key == k; });
      if (!known) Fail(where, "unknown key \"" + key + "\"");
    }
  }

  const json& Object(const json& value, const std::string& where) const {
    if (!value.is_object()) Fail(where, "must be an object");
    return value;
  }

  std::int64_t Integer(const json& value, const std::string& where, std::int64_t lo,
                       std::int64_t hi) const {
    if (!value.is_number_integer()) Fail(where, "must be an integer");
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
      Fail(where, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    const auto v = value.get<std::int64_t>();
    if (v < lo || v > hi)
      Fail(where, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }

  // A final status: 1 to 255 (0 means pending, which no request ends with).
  std::uint8_t Status(const json& value, const std::string& where) const {
    return static_cast<std::uint8_t>(Integer(value, where, 1, 255));
  }

  std::vector<std::uint8_t> Hex(const json& value, const std::string& where) const {
    if (!value.is_string()) Fail(where, "must be a string of hexadecimal bytes");
    std::string bad;
    auto bytes = base::ParseHexBytes(value.get_ref<const std::string&>(), &bad);
    if (!bytes)
      Fail(where,
           "bad hexadecimal \"" + bad + "\"" + (bad.size() % 2 != 0 ? " (odd digit count)" : ""));
    return std::move(*bytes);
  }

  // A JSON (UTF-8) string whose characters are all in ISO-8859-1, as one byte each.
  std::string Latin1(const json& value, const std::string& where, std::size_t maxBytes) const {
    if (!value.is_string()) Fail(where, "must be a string");
    const auto latin1 = base::Utf8ToLatin1(value.get_ref<const std::string&>());
    if (!latin1) Fail(where, "has a character outside ISO-8859-1");
    const std::string& out = *latin1;
    if (out.size() > maxBytes)
      Fail(where, "is " + std::to_string(out.size()) + " characters long, at most " +
                      std::to_string(maxBytes) + " allowed");
    return out;
  }

 private:
  std::string source_;
};

// "AD" or "AD 00 00 00 00 00 00 11": two hexadecimal digits a byte, one blank between bytes.
std::optional<CommandKey> ParseKey(const std::string& key) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  if (key.size() % 3 != 2 || key.size() > 3 * SRB_ExecSCSICmd::kCdbMax - 1) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < key.size(); i += 3) {
    if (!hex(key[i]) || !hex(key[i + 1]) || (i + 2 < key.size() && key[i + 2] != ' '))
      return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(key.substr(i, 2), nullptr, 16)));
  }
  return CommandKey(std::move(bytes));
}

EmulatedResponse ParseResponse(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where,
             {"status", "data", "sense", "host_status", "target_status", "delay_ms", "complete"});
  EmulatedResponse r;
  if (value.contains("status")) r.status = p.Status(value["status"], where + ".status");
  if (value.contains("host_status"))
    r.hostStatus =
        static_cast<std::uint8_t>(p.Integer(value["host_status"], where + ".host_status", 0, 255));
  if (value.contains("target_status"))
    r.targetStatus = static_cast<std::uint8_t>(
        p.Integer(value["target_status"], where + ".target_status", 0, 255));
  if (value.contains("data")) {
    r.data = p.Hex(value["data"], where + ".data");
    if (r.data.size() > SRB_ExecSCSICmd::kBufLenMax)
      p.Fail(where + ".data", "is " + std::to_string(r.data.size()) + " bytes long, at most " +
                                  std::to_string(SRB_ExecSCSICmd::kBufLenMax) + " allowed");
  }
  if (value.contains("sense")) r.sense = p.Hex(value["sense"], where + ".sense");
  if (value.contains("delay_ms"))
    r.delay = std::chrono::milliseconds(
        p.Integer(value["delay_ms"], where + ".delay_ms", 0, kMaxDelayMs));
  if (value.contains("complete")) {
    const json& c = value["complete"];
    if (c == "now") {
      r.completeLater = false;
    } else if (c == "later") {
      r.completeLater = true;
    } else {
      p.Fail(where + ".complete", "must be \"now\" or \"later\"");
    }
  }
  return r;
}

// "3/11/05": sense key, ASC and ASCQ in hexadecimal.
std::array<std::uint8_t, 3> ParseSense(const Parser& p, const json& value,
                                       const std::string& where) {
  if (!value.is_string()) p.Fail(where, "must be a string \"KEY/ASC/ASCQ\" in hexadecimal");
  const std::string& text = value.get_ref<const std::string&>();
  std::array<std::uint8_t, 3> out{};
  std::size_t part = 0, at = 0;
  for (; part < 3; ++part) {
    const std::size_t slash = text.find('/', at);
    const std::string piece =
        text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    const bool hex =
        !piece.empty() && piece.size() <= 2 && std::all_of(piece.begin(), piece.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
    if (!hex || (part < 2) == (slash == std::string::npos))
      p.Fail(where, "must be \"KEY/ASC/ASCQ\" in hexadecimal, as \"3/11/05\"");
    out[part] = static_cast<std::uint8_t>(std::stoul(piece, nullptr, 16));
    at = slash + 1;
  }
  if (out[0] > 0x0F) p.Fail(where, "the sense key is 0 to F");
  return out;
}

double ParseSpeedX(const Parser& p, const json& value, const std::string& where) {
  if (!value.is_number() || value.get<double>() < 0.1 || value.get<double>() > 100)
    p.Fail(where, "must be a number of x from 0.1 to 100");
  return value.get<double>();
}

Medium ParseMedium(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where,
             {"family", "blocks", "block_size", "speed", "seek_ms", "c2_layouts", "ranges",
              "tracks", "data", "description"});
  Medium m;
  if (value.contains("family")) {
    const json& f = value["family"];
    if (f == "cd")
      m.family = MediumFamily::kCd;
    else if (f == "dvd")
      m.family = MediumFamily::kDvd;
    else if (f == "bd")
      m.family = MediumFamily::kBd;
    else
      p.Fail(where + ".family", "must be \"cd\", \"dvd\" or \"bd\"");
  }
  if (!value.contains("blocks")) p.Fail(where, "needs \"blocks\"");
  m.blocks =
      static_cast<std::uint32_t>(p.Integer(value["blocks"], where + ".blocks", 1, 0xFFFFFFFF));
  if (value.contains("block_size"))
    m.blockSize = static_cast<std::uint32_t>(
        p.Integer(value["block_size"], where + ".block_size", 512, 4096));
  if (value.contains("seek_ms"))
    m.seek = std::chrono::milliseconds(p.Integer(value["seek_ms"], where + ".seek_ms", 0, 60000));
  if (value.contains("speed")) {
    const std::string sw = where + ".speed";
    const json& s = p.Object(value["speed"], sw);
    p.OnlyKeys(s, sw, {"model", "start_x", "end_x", "knee"});
    if (s.contains("model")) {
      const json& model = s["model"];
      if (model == "CLV")
        m.speed.model = SpeedModel::kClv;
      else if (model == "CAV")
        m.speed.model = SpeedModel::kCav;
      else if (model == "P-CAV")
        m.speed.model = SpeedModel::kPcav;
      else
        p.Fail(sw + ".model", "must be \"CLV\", \"CAV\" or \"P-CAV\"");
    }
    if (s.contains("start_x")) m.speed.startX = ParseSpeedX(p, s["start_x"], sw + ".start_x");
    m.speed.endX = m.speed.startX;
    if (s.contains("end_x")) m.speed.endX = ParseSpeedX(p, s["end_x"], sw + ".end_x");
    if (s.contains("knee")) {
      if (!s["knee"].is_number() || s["knee"].get<double>() <= 0 || s["knee"].get<double>() > 1)
        p.Fail(sw + ".knee", "must be a number above 0, at most 1");
      m.speed.knee = s["knee"].get<double>();
    }
  }
  if (value.contains("c2_layouts")) {
    const json& layouts = value["c2_layouts"];
    if (!layouts.is_array()) p.Fail(where + ".c2_layouts", "must be a list of 294 and 296");
    m.c2Layouts.clear();
    for (const json& l : layouts) {
      if (l != 294 && l != 296) p.Fail(where + ".c2_layouts", "must be a list of 294 and 296");
      m.c2Layouts.push_back(l.get<std::uint16_t>());
    }
  }
  if (value.contains("ranges")) {
    const json& ranges = value["ranges"];
    if (!ranges.is_array()) p.Fail(where + ".ranges", "must be a list");
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      const std::string rw = where + ".ranges[" + std::to_string(i) + "]";
      const json& r = p.Object(ranges[i], rw);
      p.OnlyKeys(r, rw, {"from", "to", "sense", "c2", "delay_ms", "description"});
      if (!r.contains("from") || !r.contains("to")) p.Fail(rw, "needs \"from\" and \"to\"");
      MediumRange range;
      range.from = static_cast<std::uint32_t>(p.Integer(r["from"], rw + ".from", 0, m.blocks - 1));
      range.to =
          static_cast<std::uint32_t>(p.Integer(r["to"], rw + ".to", range.from, m.blocks - 1));
      if (r.contains("sense")) range.sense = ParseSense(p, r["sense"], rw + ".sense");
      if (r.contains("c2"))
        range.c2Bits = static_cast<std::uint16_t>(p.Integer(r["c2"], rw + ".c2", 0, 294 * 8));
      if (r.contains("delay_ms"))
        range.delay =
            std::chrono::milliseconds(p.Integer(r["delay_ms"], rw + ".delay_ms", 0, 600000));
      m.ranges.push_back(range);
    }
  }
  if (value.contains("data")) {
    const json& data = value["data"];
    if (!data.is_array()) p.Fail(where + ".data", "must be a list");
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::string dw = where + ".data[" + std::to_string(i) + "]";
      const json& d = p.Object(data[i], dw);
      p.OnlyKeys(d, dw, {"block", "at", "hex", "text"});
      if (!d.contains("block") || d.contains("hex") == d.contains("text"))
        p.Fail(dw, "needs \"block\" and one of \"hex\" and \"text\"");
      const auto block =
          static_cast<std::uint32_t>(p.Integer(d["block"], dw + ".block", 0, m.blocks - 1));
      const auto at = static_cast<std::size_t>(
          d.contains("at") ? p.Integer(d["at"], dw + ".at", 0, m.blockSize - 1) : 0);
      std::vector<std::uint8_t> bytes;
      if (d.contains("hex")) {
        bytes = p.Hex(d["hex"], dw + ".hex");
      } else {
        if (!d["text"].is_string()) p.Fail(dw + ".text", "must be a string");
        const auto& text = d["text"].get_ref<const std::string&>();
        bytes.assign(text.begin(), text.end());
      }
      if (at + bytes.size() > m.blockSize) p.Fail(dw, "runs past the block's end");
      auto& into = m.data[block];
      if (into.size() < at + bytes.size()) into.resize(at + bytes.size(), 0);
      std::copy(bytes.begin(), bytes.end(), into.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Trailing zeros say nothing (the rest of a block is zero): kept without them, so that a
    // model reads back equal to itself.
    for (auto& [block, bytes] : m.data)
      while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  }
  if (value.contains("tracks")) {
    const json& tracks = value["tracks"];
    if (!tracks.is_array() || tracks.empty() || tracks.size() > 99)
      p.Fail(where + ".tracks", "must be a list of 1 to 99 tracks");
    std::uint64_t end = 0;
    std::uint8_t session = 1;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const std::string tw = where + ".tracks[" + std::to_string(i) + "]";
      const json& t = p.Object(tracks[i], tw);
      p.OnlyKeys(t, tw, {"start", "size", "session"});
      if (!t.contains("start") || !t.contains("size")) p.Fail(tw, "needs \"start\" and \"size\"");
      MediumTrack track;
      track.start = static_cast<std::uint32_t>(
          p.Integer(t["start"], tw + ".start", static_cast<std::int64_t>(end), m.blocks - 1));
      track.size =
          static_cast<std::uint32_t>(p.Integer(t["size"], tw + ".size", 1, m.blocks - track.start));
      if (t.contains("session"))
        track.session =
            static_cast<std::uint8_t>(p.Integer(t["session"], tw + ".session", session, 99));
      if (track.session > session + 1) p.Fail(tw + ".session", "skips a session");
      session = track.session;
      end = std::uint64_t{track.start} + track.size;
      m.tracks.push_back(track);
    }
  }
  return m;
}

nlohmann::ordered_json MediumJson(const Medium& m) {
  nlohmann::ordered_json out;
  out["family"] = m.family == MediumFamily::kCd    ? "cd"
                  : m.family == MediumFamily::kDvd ? "dvd"
                                                   : "bd";
  out["blocks"] = m.blocks;
  out["block_size"] = m.blockSize;
  out["speed"] = {{"model", m.speed.model == SpeedModel::kClv   ? "CLV"
                            : m.speed.model == SpeedModel::kCav ? "CAV"
                                                                : "P-CAV"},
                  {"start_x", m.speed.startX},
                  {"end_x", m.speed.endX}};
  if (m.speed.model == SpeedModel::kPcav) out["speed"]["knee"] = m.speed.knee;
  if (m.seek.count() != 0) out["seek_ms"] = m.seek.count();
  out["c2_layouts"] = m.c2Layouts;
  out["ranges"] = nlohmann::ordered_json::array();
  for (const MediumRange& r : m.ranges) {
    nlohmann::ordered_json range;
    range["from"] = r.from;
    range["to"] = r.to;
    if (r.sense) {
      char text[16];
      std::snprintf(text, sizeof text, "%X/%02X/%02X", (*r.sense)[0], (*r.sense)[1], (*r.sense)[2]);
      range["sense"] = text;
    }
    if (r.c2Bits != 0) range["c2"] = r.c2Bits;
    if (r.delay.count() != 0) range["delay_ms"] = r.delay.count();
    out["ranges"].push_back(range);
  }
  if (!m.data.empty()) {
    out["data"] = nlohmann::ordered_json::array();
    for (const auto& [block, bytes] : m.data) {
      std::size_t end = bytes.size();
      while (end > 0 && bytes[end - 1] == 0) --end;
      std::string hex;
      for (std::size_t i = 0; i < end; ++i) {
        char two[4];
        std::snprintf(two, sizeof two, i == 0 ? "%02X" : " %02X", bytes[i]);
        hex += two;
      }
      out["data"].push_back({{"block", block}, {"hex", hex}});
    }
  }
  if (!m.tracks.empty()) {
    out["tracks"] = nlohmann::ordered_json::array();
    for (const MediumTrack& t : m.tracks)
      out["tracks"].push_back({{"start", t.start}, {"size", t.size}, {"session", t.session}});
  }
  return out;
}

EmulatedDevice ParseDevice(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where, {"gdt_status", "commands", "description", "medium"});
  EmulatedDevice d;
  if (value.contains("medium")) d.medium = ParseMedium(p, value["medium"], where + ".medium");
  if (value.contains("gdt_status"))
    d.gdtStatus = p.Status(value["gdt_status"], where + ".gdt_status");
  if (value.contains("description") && !value["description"].is_string())
    p.Fail(where + ".description", "must be a string");
  if (value.contains("commands")) {
    const std::string cw = where + ".commands";
    p.Object(value["commands"], cw);
    for (const auto& [key, response] : value["commands"].items()) {
      const std::string rw = cw + ".\"" + key + "\"";
      const std::optional<CommandKey> parsed = ParseKey(key);
      if (!parsed)
        p.Fail(rw,
               "a command key is an operation code or a CDB prefix: 1 to 16 bytes of two "
               "hexadecimal digits, separated by one blank");
      if (d.commands.contains(*parsed)) p.Fail(rw, "command key given twice");
      EmulatedAnswers answers;
      if (response.is_array()) {
        if (response.empty()) p.Fail(rw, "a list of answers must hold at least one");
        for (std::size_t i = 0; i < response.size(); ++i)
          answers.push_back(ParseResponse(p, response[i], rw + "[" + std::to_string(i) + "]"));
      } else {
        answers.push_back(ParseResponse(p, response, rw));
      }
      d.commands.emplace(*parsed, std::move(answers));
    }
  }
  return d;
}

EmulatedAdapter ParseAdapter(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where,
             {"identifier", "scsi_id", "status", "max_transfer", "targets", "description"});
  EmulatedAdapter a;
  if (value.contains("identifier"))
    a.identifier =
        p.Latin1(value["identifier"], where + ".identifier", SRB_HAInquiry::kIdentifierLen);
  if (value.contains("scsi_id"))
    a.scsiId = static_cast<std::uint8_t>(p.Integer(value["scsi_id"], where + ".scsi_id", 0, 255));
  if (value.contains("status")) a.status = p.Status(value["status"], where + ".status");
  if (value.contains("max_transfer"))
    a.maxTransfer = static_cast<std::uint32_t>(p.Integer(
        value["max_transfer"], where + ".max_transfer", 2048, SRB_ExecSCSICmd::kBufLenMax));
  if (value.contains("description") && !value["description"].is_string())
    p.Fail(where + ".description", "must be a string");
  if (value.contains("targets")) {
    const std::string tw = where + ".targets";
    p.Object(value["targets"], tw);
    for (const auto& [key, device] : value["targets"].items()) {
      if (key.size() != 1 || key[0] < '0' || key[0] > '7')
        p.Fail(tw + ".\"" + key + "\"", "target outside 0 to 7");
      a.targets[static_cast<std::size_t>(key[0] - '0')] =
          ParseDevice(p, device, tw + ".\"" + key + "\"");
    }
  }
  return a;
}

nlohmann::ordered_json ResponseJson(const EmulatedResponse& r) {
  nlohmann::ordered_json response;
  response["status"] = r.status;
  if (!r.data.empty()) response["data"] = base::HexText(r.data, 16);
  if (!r.sense.empty()) response["sense"] = base::HexText(r.sense, 16);
  if (r.hostStatus) response["host_status"] = *r.hostStatus;
  if (r.targetStatus) response["target_status"] = *r.targetStatus;
  if (r.delay.count() != 0) response["delay_ms"] = r.delay.count();
  if (r.completeLater) response["complete"] = "later";
  return response;
}

}  // namespace

bool CommandKey::Matches(std::span<const std::uint8_t> cdb) const {
  return prefix.size() <= cdb.size() && std::equal(prefix.begin(), prefix.end(), cdb.begin());
}

std::strong_ordering CommandKey::operator<=>(const CommandKey& other) const {
  // A loop rather than the vector's comparison, on which GCC 12 warns falsely (memcmp bounds).
  const std::size_t common = std::min(prefix.size(), other.prefix.size());
  for (std::size_t i = 0; i < common; ++i)
    if (prefix[i] != other.prefix[i]) return prefix[i] <=> other.prefix[i];
  return prefix.size() <=> other.prefix.size();
}

std::string CommandKey::Text() const {
  return base::HexText(prefix);
}

const std::pair<const CommandKey, EmulatedAnswers>* FindCommand(const EmulatedDevice& device,
                                                                std::span<const std::uint8_t> cdb) {
  const std::pair<const CommandKey, EmulatedAnswers>* best = nullptr;
  if (cdb.empty()) return best;
  // Keys sort byte by byte, so every key that can match starts the run of keys with the CDB's
  // operation code: the one-byte key, if any, comes first.
  auto it =
      std::partition_point(device.commands.begin(), device.commands.end(),
                           [op = cdb[0]](const auto& entry) { return entry.first.prefix[0] < op; });
  for (; it != device.commands.end() && it->first.prefix[0] == cdb[0]; ++it)
    if (it->first.Matches(cdb) && (!best || it->first.prefix.size() > best->first.prefix.size()))
      best = &*it;
  return best;
}

std::uint8_t EmulatedResponse::DefaultTargetStatus() const {
  return status != SS_COMP && !sense.empty() ? STATUS_CHKCOND : STATUS_GOOD;
}

ExecOutcome EmulatedResponse::Outcome(std::size_t room) const {
  ExecOutcome o;
  o.status = status;
  o.hostStatus = hostStatus.value_or(HASTAT_OK);
  o.targetStatus = targetStatus.value_or(DefaultTargetStatus());
  o.sense = sense;
  o.bytesMoved = static_cast<std::uint32_t>(std::min(data.size(), room));
  return o;
}

EmulatedBus ParseProfile(const std::string& text, const std::string& source) {
  const Parser p(source);
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {  // parse errors, and numbers too large for any type
    std::string what = e.what();
    if (const auto close = what.find("] ");
        what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
      what.erase(0, close + 2);
    p.Fail("", "invalid JSON: " + what);
  }
  p.Object(root, "the profile");
  p.OnlyKeys(root, "", {"manager", "adapters", "description"});
  EmulatedBus bus;
  if (root.contains("manager")) bus.manager = p.Status(root["manager"], "manager");
  if (root.contains("description") && !root["description"].is_string())
    p.Fail("description", "must be a string");
  if (root.contains("adapters")) {
    const json& adapters = root["adapters"];
    if (!adapters.is_array()) p.Fail("adapters", "must be an array");
    if (adapters.size() > kMaxAdapters)
      p.Fail("adapters",
             "has " + std::to_string(adapters.size()) + " entries, at most 255 allowed");
    for (std::size_t i = 0; i < adapters.size(); ++i)
      bus.adapters.push_back(ParseAdapter(p, adapters[i], "adapters[" + std::to_string(i) + "]"));
  }
  return bus;
}

EmulatedBus LoadProfile(const std::string& path) {
  const std::string shown = base::EscapeForTerminal(path);
  // A folder opens like a file on Linux and then reads as nothing.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw ProfileError(shown + ": is a folder, not a profile file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw ProfileError(shown + ": cannot read the file (" + std::strerror(errno) + ")");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const std::string tooLarge =
      shown + ": not a profile: larger than " + std::to_string(kMaxProfileBytes >> 20) + " MiB";
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) > kMaxProfileBytes)
    throw ProfileError(tooLarge);

  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ProfileError(shown + ": cannot read the file (" + std::strerror(errno) + ")");
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(chunk[i]);
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
        throw ProfileError(shown + ": not a profile: binary data at byte " +
                           std::to_string(text.size() + static_cast<std::size_t>(i)));
    }
    if (text.size() + static_cast<std::size_t>(n) > kMaxProfileBytes) throw ProfileError(tooLarge);
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return ParseProfile(text, path);
}

std::string ToProfileJson(const EmulatedBus& bus) {
  using ojson = nlohmann::ordered_json;
  ojson root;
  root["manager"] = bus.manager;
  root["adapters"] = ojson::array();
  for (const EmulatedAdapter& a : bus.adapters) {
    ojson adapter;
    adapter["identifier"] = base::Latin1ToUtf8(a.identifier);
    adapter["scsi_id"] = a.scsiId;
    adapter["status"] = a.status;
    if (a.maxTransfer < SRB_ExecSCSICmd::kBufLenMax) adapter["max_transfer"] = a.maxTransfer;
    ojson targets = ojson::object();
    for (std::size_t t = 0; t < a.targets.size(); ++t) {
      if (!a.targets[t]) continue;
      const EmulatedDevice& d = *a.targets[t];
      ojson device;
      device["gdt_status"] = d.gdtStatus;
      ojson commands = ojson::object();
      for (const auto& [key, answers] : d.commands) {
        ojson list = ojson::array();
        for (const EmulatedResponse& r : answers) list.push_back(ResponseJson(r));
        commands[key.Text()] = list.size() == 1 ? list[0] : list;
      }
      device["commands"] = commands;
      if (d.medium) device["medium"] = MediumJson(*d.medium);
      targets[std::to_string(t)] = device;
    }
    adapter["targets"] = targets;
    root["adapters"].push_back(adapter);
  }
  return root.dump(2) + "\n";
}

}  // namespace aspi
