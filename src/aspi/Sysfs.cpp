#include "aspi/Sysfs.h"

#include "aspi/Wnaspi32.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace aspi {
namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute file, without its line end; nothing when unreadable.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (in.bad()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<int> ParseInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The class folder's entries whose names start with `prefix`, sorted by name.
std::vector<fs::path> ClassEntries(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) == 0) entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The device behind one class entry (sgN or srN), or nothing when it has gone or is no SCSI
// device.
std::optional<SysfsDevice> ReadDevice(const fs::path& entry) {
  std::error_code ec;
  const fs::path device = fs::canonical(entry / "device", ec);
  if (ec) return std::nullopt;
  auto address = ParseScsiAddress(device.filename().string());
  if (!address) return std::nullopt;
  SysfsDevice d;
  d.address = *address;
  d.node = entry.filename().string();
  if (auto type = ReadAttribute(device / "type")) d.type = ParseInt(*type).value_or(-1);
  d.vendor = ReadAttribute(device / "vendor").value_or("");
  d.model = ReadAttribute(device / "model").value_or("");
  d.revision = ReadAttribute(device / "rev").value_or("");
  for (const fs::path& block : ClassEntries(device / "block", "sr")) {
    d.blockNode = block.filename().string();
    d.blockDevice = ReadAttribute(block / "dev").value_or("");
    if (const auto kb = ReadAttribute(block / "queue" / "max_sectors_kb")) {
      std::uint32_t value = 0;
      const auto [end, ec] = std::from_chars(kb->data(), kb->data() + kb->size(), value);
      if (ec == std::errc{} && end == kb->data() + kb->size() && value > 0 && value <= 0x400000)
        d.maxTransfer = value * 1024;
    }
    break;
  }
  return d;
}

// The name of the driver bound to the parent of a host's device (the USB interface of a UAS
// bridge, the PCI function of a controller), or empty.
std::string ParentDriver(const fs::path& hostEntry) {
  std::error_code ec;
  const fs::path device = fs::canonical(hostEntry / "device", ec);
  if (ec) return {};
  const fs::path driver = fs::read_symlink(device.parent_path() / "driver", ec);
  if (ec) return {};
  return driver.filename().string();
}

}  // namespace

std::optional<ScsiAddress> ParseScsiAddress(const std::string& text) {
  unsigned parts[4];
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc() || next == p) return std::nullopt;
    p = next;
    if (i < 3) {
      if (p == end || *p != ':') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  return ScsiAddress{parts[0], parts[1], parts[2], parts[3]};
}

SysfsView ReadSysfs(const fs::path& root) {
  SysfsView view;
  for (const fs::path& entry : ClassEntries(root / "class" / "scsi_generic", "sg"))
    if (auto d = ReadDevice(entry)) view.devices.push_back(std::move(*d));
  view.generic = !view.devices.empty();
  if (!view.generic) {
    for (const fs::path& entry : ClassEntries(root / "class" / "block", "sr"))
      if (auto d = ReadDevice(entry)) view.devices.push_back(std::move(*d));
  }
  std::sort(view.devices.begin(), view.devices.end(),
            [](const SysfsDevice& a, const SysfsDevice& b) { return a.address < b.address; });

  for (const SysfsDevice& d : view.devices) {
    if (view.hosts.contains(d.address.host)) continue;
    const fs::path host = root / "class" / "scsi_host" / ("host" + std::to_string(d.address.host));
    SysfsHost h;
    h.procName = ReadAttribute(host / "proc_name").value_or("");
    if (h.procName.empty() || h.procName == "(null)") h.procName = ParentDriver(host);
    if (auto id = ReadAttribute(host / "this_id")) h.thisId = ParseInt(*id);
    view.hosts.emplace(d.address.host, std::move(h));
  }
  return view;
}

NoDriveCause DiagnoseNoDrive(const fs::path& root) {
  const SysfsView view = ReadSysfs(root);
  constexpr int kCdRom = 5;
  for (const SysfsDevice& d : view.devices)
    if (d.type == kCdRom) return NoDriveCause::kDriveNotOpened;
  std::error_code ec;
  const bool sgLoaded = fs::is_directory(root / "class" / "scsi_generic", ec) ||
                        fs::is_directory(root / "module" / "sg", ec);
  return sgLoaded ? NoDriveCause::kNoDrive : NoDriveCause::kNoSgDriver;
}

std::string NoDriveHintText(NoDriveCause cause) {
  switch (cause) {
    case NoDriveCause::kDriveNotOpened:
      return {};
    case NoDriveCause::kNoSgDriver:
      return "no /dev/sg* or /dev/sr* drive node; is the sg driver loaded? (sudo modprobe sg)";
    case NoDriveCause::kNoDrive:
      return "no CD/DVD drive among the SCSI devices (/dev/sg*, /dev/sr*); is one connected?";
  }
  return {};
}

std::uint32_t AdapterMaxTransfer(const AdapterEntry& adapter) {
  std::uint32_t most = 0;
  for (const SysfsDevice& d : adapter.devices)
    if (d.maxTransfer != 0) most = most == 0 ? d.maxTransfer : std::min(most, d.maxTransfer);
  if (most == 0) return 0x10000;
  return std::clamp(most, std::uint32_t{2048}, SRB_ExecSCSICmd::kBufLenMax);
}

std::vector<AdapterEntry> NumberAdapters(const SysfsView& view) {
  std::map<std::pair<unsigned, unsigned>, AdapterEntry> byChannel;
  for (const SysfsDevice& d : view.devices) {
    if (d.address.lun != 0 || d.address.target > 255) continue;
    AdapterEntry& a = byChannel[{d.address.host, d.address.channel}];
    a.host = d.address.host;
    a.channel = d.address.channel;
    a.devices.push_back(d);
  }
  std::vector<AdapterEntry> adapters;
  for (auto& [key, a] : byChannel) {
    if (adapters.size() == kMaxAspiAdapters) break;
    if (auto it = view.hosts.find(a.host); it != view.hosts.end()) {
      a.identifier = it->second.procName.substr(0, 16);
      if (it->second.thisId && *it->second.thisId >= 0 && *it->second.thisId <= 255)
        a.scsiId = static_cast<std::uint8_t>(*it->second.thisId);
    }
    std::sort(a.devices.begin(), a.devices.end(), [](const SysfsDevice& x, const SysfsDevice& y) {
      return x.address.target < y.address.target;
    });
    adapters.push_back(std::move(a));
  }
  return adapters;
}

}  // namespace aspi
