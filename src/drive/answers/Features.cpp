#include "drive/answers/Features.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "base/Text.h"
#include "media/answers/Configuration.h"

FeatureList DecodeFeatureList(Answer area, std::size_t arrived) {
  const Answer bytes = ArrivedBytes(area, arrived);
  FeatureList out;
  // The header is INFO's: one decoder for it.
  const Configuration header = DecodeConfiguration(area, arrived);
  if (!header.currentProfile) {
    out.problems.push_back("The feature header did not arrive whole (" +
                           std::to_string(bytes.size()) + " of 8 bytes).");
    return out;
  }
  out.dataLength = header.dataLength;
  out.currentProfile = header.currentProfile;
  const std::uint64_t declared = 4ull + *out.dataLength;
  std::size_t end = bytes.size();
  if (declared > bytes.size()) {
    out.problems.push_back("The length header announces " + std::to_string(declared) + " bytes; " +
                           std::to_string(bytes.size()) + " arrived.");
  } else {
    end = static_cast<std::size_t>(declared);
  }
  std::size_t at = 8;
  while (at + 4 <= end) {
    Feature f;
    f.code = be::Read16(bytes, at);
    f.version = static_cast<std::uint8_t>(Bits(bytes[at + 2], 5, 2));
    f.persistent = (bytes[at + 2] & 0x02) != 0;
    f.current = (bytes[at + 2] & 0x01) != 0;
    f.additionalLength = bytes[at + 3];
    const std::size_t want = at + 4 + f.additionalLength;
    const std::size_t take = std::min(want, end);
    f.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                  bytes.begin() + static_cast<std::ptrdiff_t>(take));
    if (want > end) {
      f.cut = true;
      char code[8];
      std::snprintf(code, sizeof code, "%04Xh", f.code);
      out.problems.push_back("Feature " + std::string(code) + " announces " +
                             std::to_string(f.additionalLength) + " bytes after its header; " +
                             std::to_string(take - (at + 4)) + " are within the list.");
    }
    out.features.push_back(std::move(f));
    at = want;
  }
  if (at < end) {
    out.problems.push_back("The list ends with " + std::to_string(end - at) +
                           " bytes too few for a feature header.");
  }
  return out;
}

const Feature* FeatureList::Find(std::uint16_t code) const {
  for (const Feature& f : features)
    if (f.code == code) return &f;
  return nullptr;
}

std::vector<ProfileEntry> DecodeProfileList(const Feature& feature) {
  std::vector<ProfileEntry> out;
  if (feature.code != 0x0000) return out;
  for (std::size_t at = 0; at + 4 <= feature.data.size(); at += 4)
    out.push_back({be::Read16(feature.data, at), (feature.data[at + 2] & 0x01) != 0});
  return out;
}

std::string FeatureName(std::uint16_t code) {
  static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
      {0x0000, "Profile List"},
      {0x0001, "Core"},
      {0x0002, "Morphing"},
      {0x0003, "Removable Medium"},
      {0x0004, "Write Protect"},
      {0x0010, "Random Readable"},
      {0x001D, "Multi-Read"},
      {0x001E, "CD Read"},
      {0x001F, "DVD Read"},
      {0x0020, "Random Writable"},
      {0x0021, "Incremental Streaming Writable"},
      {0x0022, "Sector Erasable"},
      {0x0023, "Formattable"},
      {0x0024, "Hardware Defect Management"},
      {0x0025, "Write Once"},
      {0x0026, "Restricted Overwrite"},
      {0x0027, "CD-RW CAV Write"},
      {0x0028, "MRW"},
      {0x0029, "Enhanced Defect Reporting"},
      {0x002A, "DVD+RW"},
      {0x002B, "DVD+R"},
      {0x002C, "Rigid Restricted Overwrite"},
      {0x002D, "CD Track at Once"},
      {0x002E, "CD Mastering"},
      {0x002F, "DVD-R/-RW Write"},
      {0x0030, "DDCD Read"},
      {0x0031, "DDCD-R Write"},
      {0x0032, "DDCD-RW Write"},
      {0x0033, "Layer Jump Recording"},
      {0x0034, "LJ Rigid Restricted Overwrite"},
      {0x0035, "Stop Long Operation"},
      {0x0037, "CD-RW Media Write Support"},
      {0x0038, "BD-R POW"},
      {0x003A, "DVD+RW Dual Layer"},
      {0x003B, "DVD+R Dual Layer"},
      {0x0040, "BD Read"},
      {0x0041, "BD Write"},
      {0x0042, "TSR"},
      {0x0050, "HD DVD Read"},
      {0x0051, "HD DVD Write"},
      {0x0052, "HD DVD-RW Fragment Recording"},
      {0x0080, "Hybrid Disc"},
      {0x0100, "Power Management"},
      {0x0101, "S.M.A.R.T."},
      {0x0102, "Embedded Changer"},
      {0x0103, "CD Audio External Play"},
      {0x0104, "Microcode Upgrade"},
      {0x0105, "Time-Out"},
      {0x0106, "DVD CSS"},
      {0x0107, "Real Time Streaming"},
      {0x0108, "Drive Serial Number"},
      {0x0109, "Media Serial Number"},
      {0x010A, "Disc Control Blocks"},
      {0x010B, "DVD CPRM"},
      {0x010C, "Firmware Information"},
      {0x010D, "AACS"},
      {0x010E, "DVD CSS Managed Recording"},
      {0x0110, "VCPS"},
      {0x0113, "SecurDisc"},
      {0x0142, "OSSC"},
  };
  const auto* it = std::lower_bound(std::begin(kNames), std::end(kNames), code,
                                    [](const auto& row, std::uint16_t c) { return row.first < c; });
  return it != std::end(kNames) && it->first == code ? it->second : "";
}

std::string InterfaceName(std::uint32_t standard) {
  switch (standard) {
    case 0:
      return "unspecified";
    case 1:
      return "SCSI";
    case 2:
      return "ATAPI";
    case 3:
      return "IEEE 1394-1995";
    case 4:
      return "IEEE 1394A";
    case 5:
      return "Fibre Channel";
    case 6:
      return "IEEE 1394B";
    case 7:
      return "Serial ATAPI";
    case 8:
      return "USB";
    case 0xFFFF:
      return "vendor unique";
    default:
      return "";
  }
}

std::string LoaderName(unsigned type) {
  switch (type) {
    case 0:
      return "caddy or slot";
    case 1:
      return "tray";
    case 2:
      return "pop-up";
    case 4:
      return "changer, individual discs";
    case 5:
      return "changer, magazine";
    default:
      return "reserved (" + std::to_string(type) + ")";
  }
}

namespace {

std::string Hex4(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(v));
  return text;
}

class FieldWriter {
 public:
  explicit FieldWriter(const Feature& f)
      : f_(f.data, std::min<std::size_t>(f.data.size(), f.additionalLength)) {}
  const Fields& f() const { return f_; }
  void Flag(const char* key, std::size_t i, unsigned bit) {
    if (auto b = f_.Bit(i, bit)) out.push_back({key, *b ? "yes" : "no"});
  }
  void Number(const char* key, std::size_t i, std::size_t count) {
    if (auto n = f_.Number(i, count)) out.push_back({key, std::to_string(*n)});
  }
  void Bitmap(const char* key, std::size_t i, std::size_t count) {
    if (auto n = f_.Number(i, count)) out.push_back({key, Hex4(*n)});
  }
  void LinkSizes(std::size_t countAt) {
    const auto n = f_.Byte(countAt);
    if (!n) return;
    std::string sizes;
    for (std::size_t k = 0; k < *n; ++k) {
      const auto size = f_.Byte(countAt + 1 + k);
      if (!size) break;
      sizes += (sizes.empty() ? "" : " ") + std::to_string(*size);
    }
    out.push_back({"link_sizes", sizes});
  }
  std::vector<FeatureField> out;

 private:
  Fields f_;
};

std::string Printable(const std::vector<std::uint8_t>& bytes) {
  std::string latin1(bytes.begin(), bytes.end());
  return base::Latin1ToUtf8(latin1);
}

}  // namespace

std::vector<FeatureField> DecodeFeatureFields(const Feature& feature) {
  FieldWriter w(feature);
  const Fields& f = w.f();
  switch (feature.code) {
    case 0x0000: {
      std::string list;
      for (const ProfileEntry& p : DecodeProfileList(feature))
        list += (list.empty() ? "" : " ") + Hex4(p.profile) + (p.current ? "*" : "");
      if (!list.empty()) w.out.push_back({"profiles", list});
      break;
    }
    case 0x0001:
      if (auto n = f.Number(0, 4)) {
        const std::string name = InterfaceName(*n);
        w.out.push_back({"physical_interface", name.empty() ? Hex4(*n) : name});
      }
      if (feature.version >= 1) w.Flag("device_busy_event", 4, 0);
      if (feature.version >= 2) w.Flag("inquiry2", 4, 1);
      break;
    case 0x0002:
      w.Flag("asynchronous", 0, 0);
      w.Flag("operational_change_request", 0, 1);
      break;
    case 0x0003:
      if (auto b = f.BitsOf(0, 7, 5)) w.out.push_back({"loader", LoaderName(*b)});
      w.Flag("eject", 0, 3);
      w.Flag("prevent_jumper", 0, 2);
      w.Flag("lock", 0, 0);
      if (feature.version >= 2) w.Flag("load", 0, 4);
      break;
    case 0x001E:
      w.Flag("dap", 0, 7);
      w.Flag("c2_pointers", 0, 1);
      w.Flag("cd_text", 0, 0);
      break;
    case 0x001F:
      w.Flag("multi110", 0, 0);
      w.Flag("dual_layer_dvd_r", 2, 0);
      w.Flag("dual_layer_dvd_rw", 2, 1);
      break;
    case 0x0021:
      w.Bitmap("data_block_types", 0, 2);
      w.Flag("trio", 2, 2);
      w.Flag("arsv", 2, 1);
      w.Flag("buf", 2, 0);
      w.LinkSizes(3);
      break;
    case 0x002D:
      w.Flag("buf", 0, 6);
      w.Flag("rw_raw", 0, 4);
      w.Flag("rw_pack", 0, 3);
      w.Flag("test_write", 0, 2);
      w.Flag("cd_rw", 0, 1);
      w.Flag("rw_subcode", 0, 0);
      w.Bitmap("data_types", 2, 2);
      break;
    case 0x002E:
      w.Flag("buf", 0, 6);
      w.Flag("sao", 0, 5);
      w.Flag("raw_multisession", 0, 4);
      w.Flag("raw", 0, 3);
      w.Flag("test_write", 0, 2);
      w.Flag("cd_rw", 0, 1);
      w.Flag("rw_subcode", 0, 0);
      w.Number("max_cue_sheet_length", 1, 3);
      break;
    case 0x002F:
      w.Flag("buf", 0, 6);
      w.Flag("rdl", 0, 3);
      w.Flag("test_write", 0, 2);
      w.Flag("dvd_rw_sl", 0, 1);
      break;
    case 0x0033:
      w.LinkSizes(3);
      break;
    case 0x0037:
      w.Bitmap("cd_rw_subtypes", 1, 1);
      break;
    case 0x0040:
      w.Bitmap("bd_re_class0", 4, 2);
      w.Bitmap("bd_r_class0", 20, 2);
      w.Bitmap("bd_rom_class0", 36, 2);
      break;
    case 0x0041:
      w.Flag("svnr", 0, 0);
      w.Bitmap("bd_re_class0", 4, 2);
      w.Bitmap("bd_r_class0", 20, 2);
      break;
    case 0x0050:
    case 0x0051:
      w.Flag("hd_dvd_r", 0, 0);
      w.Flag("hd_dvd_ram", 2, 0);
      break;
    case 0x0105:
      w.Flag("group3", 0, 0);
      w.Number("unit_length", 2, 2);
      break;
    case 0x0106:
      w.Number("css_version", 3, 1);
      break;
    case 0x0107:
      w.Flag("read_buffer_capacity_block", 0, 4);
      w.Flag("set_cd_speed", 0, 3);
      w.Flag("mode_page_2a_write_speeds", 0, 2);
      w.Flag("write_speed_performance", 0, 1);
      w.Flag("stream_writing", 0, 0);
      break;
    case 0x0108:
      if (!feature.data.empty()) w.out.push_back({"serial", Printable(feature.data)});
      break;
    case 0x010A: {
      std::string ids;
      for (std::size_t at = 0; f.Has(at, 4); at += 4) {
        char id[16];
        std::snprintf(id, sizeof id, "%08Xh", static_cast<unsigned>(*f.Number(at, 4)));
        ids += (ids.empty() ? "" : " ") + std::string(id);
      }
      if (!ids.empty()) w.out.push_back({"dcb_identifiers", ids});
      break;
    }
    case 0x010C:
      if (auto t = f.Text(0, 14)) {
        const std::string& s = *t;
        w.out.push_back(
            {"firmware_date",
             base::Latin1ToUtf8(s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " +
                                s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2))});
      }
      break;
    default:
      break;
  }
  return w.out;
}

std::optional<std::string> FieldValue(const std::vector<FeatureField>& fields,
                                      const std::string& key) {
  for (const FeatureField& field : fields)
    if (field.key == key) return field.value;
  return std::nullopt;
}
