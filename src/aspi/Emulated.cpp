#include "aspi/Emulated.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "vcl/SysUtils.h"

namespace aspi {
namespace {

using nlohmann::json;

// Fixed-format sense of ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE.
constexpr std::uint8_t kInvalidOpcodeSense[] = {0x70, 0, 0x05, 0, 0, 0,    0,
                                                0x0A, 0, 0,    0, 0, 0x20, 0};
constexpr std::size_t kMaxAdapters = 255;
constexpr char kHexDigits[] = "0123456789ABCDEF";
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
    std::vector<std::uint8_t> bytes;
    std::istringstream words(value.get<std::string>());
    std::string word;
    while (words >> word) {
      if (word.size() % 2 != 0) Fail(where, "bad hexadecimal \"" + word + "\" (odd digit count)");
      for (std::size_t i = 0; i < word.size(); i += 2) {
        const int hi = Digit(word[i]);
        const int lo = Digit(word[i + 1]);
        if (hi < 0 || lo < 0) Fail(where, "bad hexadecimal \"" + word + "\"");
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      }
    }
    return bytes;
  }

  // A JSON (UTF-8) string whose characters are all in ISO-8859-1, as one byte each.
  std::string Latin1(const json& value, const std::string& where, std::size_t maxBytes) const {
    if (!value.is_string()) Fail(where, "must be a string");
    const auto& utf8 = value.get_ref<const std::string&>();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      if (c < 0x80) {
        out += static_cast<char>(c);
        i += 1;
      } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                 (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
        out +=
            static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        i += 2;
      } else {
        Fail(where, "has a character outside ISO-8859-1");
      }
    }
    if (out.size() > maxBytes)
      Fail(where, "is " + std::to_string(out.size()) + " characters long, at most " +
                      std::to_string(maxBytes) + " allowed");
    return out;
  }

 private:
  static int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string source_;
};

EmulatedResponse ParseResponse(const Parser& p, const json& value, const std::string& where) {
  p.Object(value, where);
  p.OnlyKeys(value, where, {"status", "data", "sense", "delay_ms", "complete"});
  EmulatedResponse r;
  if (value.contains("status")) r.status = p.Status(value["status"], where + ".status");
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
      if (key.size() != 2 || !std::isxdigit(static_cast<unsigned char>(key[0])) ||
          !std::isxdigit(static_cast<unsigned char>(key[1])))
        p.Fail(rw, "a command key is an operation code of two hexadecimal digits");
      const auto opcode = static_cast<std::uint8_t>(std::stoul(key, nullptr, 16));
      if (d.commands.contains(opcode)) p.Fail(rw, "operation code given twice");
      d.commands.emplace(opcode, ParseResponse(p, response, rw));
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

std::string HexText(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += (i % 16 == 0) ? "  " : " ";
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Moves a response into the request's buffer and sense area and publishes its status.
void Complete(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer, const std::uint8_t* data,
              std::size_t dataLen, const std::uint8_t* sense, std::size_t senseLen,
              std::uint8_t status) {
  if (const std::size_t n = std::min(dataLen, buffer.size()); n > 0)
    std::memcpy(buffer.data(), data, n);
  const std::size_t room =
      std::min<std::size_t>(srb[SRB_ExecSCSICmd::SRB_SenseLen], SRB_ExecSCSICmd::kSenseMax);
  if (const std::size_t n = std::min(senseLen, room); n > 0)
    std::memcpy(srb.data() + SRB_ExecSCSICmd::SenseArea, sense, n);
  srb::StoreStatus(srb.data(), status);
}

}  // namespace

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
    adapter["identifier"] = vcl::Latin1ToUtf8(a.identifier);
    adapter["scsi_id"] = a.scsiId;
    adapter["status"] = a.status;
    ojson targets = ojson::object();
    for (std::size_t t = 0; t < a.targets.size(); ++t) {
      if (!a.targets[t]) continue;
      const EmulatedDevice& d = *a.targets[t];
      ojson device;
      device["gdt_status"] = d.gdtStatus;
      ojson commands = ojson::object();
      for (const auto& [opcode, r] : d.commands) {
        ojson response;
        response["status"] = r.status;
        if (!r.data.empty()) response["data"] = HexText(r.data);
        if (!r.sense.empty()) response["sense"] = HexText(r.sense);
        if (r.delay.count() != 0) response["delay_ms"] = r.delay.count();
        if (r.completeLater) response["complete"] = "later";
        commands[std::string{kHexDigits[opcode >> 4], kHexDigits[opcode & 0x0F]}] = response;
      }
      device["commands"] = commands;
      targets[std::to_string(t)] = device;
    }
    adapter["targets"] = targets;
    root["adapters"].push_back(adapter);
  }
  return root.dump(2) + "\n";
}

EmulatedBackend::EmulatedBackend(EmulatedBus bus) : bus_(std::move(bus)) {}

EmulatedBackend::~EmulatedBackend() {
  for (std::thread& t : workers_) t.join();
}

std::uint32_t EmulatedBackend::SupportInfo() {
  return (static_cast<std::uint32_t>(bus_.manager) << 8) |
         static_cast<std::uint32_t>(bus_.adapters.size());
}

void EmulatedBackend::Log(std::uint8_t kind, const std::uint8_t* block, std::size_t size) {
  std::lock_guard lock(mutex_);
  if (keepLog_) received_.push_back({kind, std::vector<std::uint8_t>(block, block + size)});
}

void EmulatedBackend::KeepLog(bool keep) {
  std::lock_guard lock(mutex_);
  keepLog_ = keep;
  if (!keep) received_.clear();
}

std::vector<ReceivedRequest> EmulatedBackend::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void EmulatedBackend::HostAdapterInquiry(SRB_HAInquiry& srb) {
  Log(SC_HA_INQUIRY, srb.data(), srb.kSize);
  const std::uint8_t ha = srb[SRB_HAInquiry::SRB_HaId];
  if (ha >= bus_.adapters.size()) {
    srb::StoreStatus(srb.data(), SS_INVALID_HA);
    return;
  }
  const EmulatedAdapter& a = bus_.adapters[ha];
  srb[SRB_HAInquiry::HA_Count] = static_cast<std::uint8_t>(bus_.adapters.size());
  srb[SRB_HAInquiry::HA_SCSI_ID] = a.scsiId;
  std::memset(srb.data() + SRB_HAInquiry::HA_Identifier, 0, SRB_HAInquiry::kIdentifierLen);
  std::memcpy(srb.data() + SRB_HAInquiry::HA_Identifier, a.identifier.data(),
              std::min(a.identifier.size(), SRB_HAInquiry::kIdentifierLen));
  srb::StoreStatus(srb.data(), a.status);
}

const EmulatedDevice* EmulatedBackend::Find(std::uint8_t ha, std::uint8_t target,
                                            std::uint8_t lun) const {
  if (ha >= bus_.adapters.size() || lun != 0) return nullptr;
  const auto& targets = bus_.adapters[ha].targets;
  return target < targets.size() && targets[target] ? &*targets[target] : nullptr;
}

void EmulatedBackend::GetDeviceType(SRB_GDEVBlock& srb) {
  Log(SC_GET_DEV_TYPE, srb.data(), srb.kSize);
  const std::uint8_t ha = srb[SRB_GDEVBlock::SRB_HaId];
  const EmulatedDevice* d = Find(ha, srb[SRB_GDEVBlock::SRB_Target], srb[SRB_GDEVBlock::SRB_Lun]);
  if (d == nullptr) {
    srb::StoreStatus(srb.data(), ha >= bus_.adapters.size() ? SS_INVALID_HA : SS_NO_DEVICE);
    return;
  }
  if (auto it = d->commands.find(0x12); it != d->commands.end() && !it->second.data.empty())
    srb[SRB_GDEVBlock::SRB_DeviceType] = it->second.data[0] & 0x1F;
  srb::StoreStatus(srb.data(), d->gdtStatus);
}

void EmulatedBackend::ExecScsiCommand(SRB_ExecSCSICmd& srb, std::span<std::uint8_t> buffer) {
  Log(SC_EXEC_SCSI_CMD, srb.data(), srb.kSize);
  {
    // At most one request is in flight: an earlier worker has published its status already.
    std::lock_guard lock(mutex_);
    for (std::thread& t : workers_) t.join();
    workers_.clear();
  }
  const std::uint8_t ha = srb[SRB_ExecSCSICmd::SRB_HaId];
  const EmulatedDevice* d =
      Find(ha, srb[SRB_ExecSCSICmd::SRB_Target], srb[SRB_ExecSCSICmd::SRB_Lun]);
  if (d == nullptr) {
    srb::StoreStatus(srb.data(), ha >= bus_.adapters.size() ? SS_INVALID_HA : SS_ERR);
    return;
  }
  const auto it = d->commands.find(srb[SRB_ExecSCSICmd::CDBByte]);
  if (it == d->commands.end()) {
    Complete(srb, buffer, nullptr, 0, kInvalidOpcodeSense, sizeof kInvalidOpcodeSense, SS_ERR);
    return;
  }
  const EmulatedResponse& r = it->second;
  auto run = [&srb, buffer, &r] {
    if (r.delay.count() > 0) std::this_thread::sleep_for(r.delay);
    Complete(srb, buffer, r.data.data(), r.data.size(), r.sense.data(), r.sense.size(), r.status);
  };
  if (!r.completeLater) {
    run();
    return;
  }
  std::lock_guard lock(mutex_);
  workers_.emplace_back(run);
}

}  // namespace aspi
