#include "aspi/Profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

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
    throw ProfileError(source_ + ": " + (where.empty() ? "" : where + ": ") + problem);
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
  if (value.contains("data")) r.data = p.Hex(value["data"], where + ".data");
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

EmulatedDevice ParseDevice(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where, {"gdt_status", "commands", "description"});
  EmulatedDevice d;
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
  p.OnlyKeys(value, where, {"identifier", "scsi_id", "status", "targets", "description"});
  EmulatedAdapter a;
  if (value.contains("identifier"))
    a.identifier =
        p.Latin1(value["identifier"], where + ".identifier", SRB_HAInquiry::kIdentifierLen);
  if (value.contains("scsi_id"))
    a.scsiId = static_cast<std::uint8_t>(p.Integer(value["scsi_id"], where + ".scsi_id", 0, 255));
  if (value.contains("status")) a.status = p.Status(value["status"], where + ".status");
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
  // A folder opens like a file on Linux and then reads as nothing.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw ProfileError(path + ": is a folder, not a profile file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProfileError(path + ": cannot read the file (" + std::strerror(errno) + ")");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw ProfileError(path + ": cannot read the file");
  return ParseProfile(text.str(), path);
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
      targets[std::to_string(t)] = device;
    }
    adapter["targets"] = targets;
    root["adapters"].push_back(adapter);
  }
  return root.dump(2) + "\n";
}

}  // namespace aspi
