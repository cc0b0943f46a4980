#include "drive/CapabilitiesText.h"

#include <cstdio>

#include "base/Escape.h"
#include "base/Text.h"
#include "media/MediaTable.h"
#include "scsi/RequestLayer.h"

namespace {

std::string Hex4(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(v));
  return text;
}

// "16620 kB/s (CD  94x, DVD 12x, BD  3x)", with `after` before the parenthesis.
std::string Speed(std::uint32_t kBps, const std::string& after = "") {
  char text[64];
  std::snprintf(text, sizeof text, "(CD %3ux, DVD %2ux, BD %2ux)", TimesSpeed(kBps, 176),
                TimesSpeed(kBps, 1385), TimesSpeed(kBps, 4496));
  char number[16];
  std::snprintf(number, sizeof number, "%5u", static_cast<unsigned>(kBps));
  return std::string(number) + " kB/s " + (after.empty() ? "" : after + " ") + text;
}

std::string Rotation(unsigned r) {
  switch (r) {
    case 0:
      return "CLV/PCAV";
    case 1:
      return "CAV";
    default:
      return "reserved (" + std::to_string(r) + ")";
  }
}

std::string ProfileName(std::uint16_t profile) {
  if (const MediumKind* k = FindMedium(profile)) return std::string(k->name);
  switch (profile) {
    case 0x0001:
      return "non-removable disk";
    case 0x0002:
      return "removable disk";
    case 0x0003:
      return "MO erasable";
    case 0x0004:
      return "optical write once";
    case 0x0005:
      return "AS-MO";
    case 0xFFFF:
      return "not conforming to a profile";
    default:
      return "unknown profile";
  }
}

void Item(std::vector<std::string>& out, const char* label, const std::optional<Sourced>& v) {
  if (v)
    out.push_back(std::string("  ") + label + ": '" + base::EscapeForTerminal(v->value) + "' (" +
                  v->source + ")");
}

}  // namespace

std::vector<std::string> CapabilitiesText(const Capabilities& caps) {
  std::vector<std::string> out;
  out.push_back("Drive " + std::to_string(caps.haId) + ":" + std::to_string(caps.targetId));
  if (caps.inUse) {
    out.push_back(kDriveInUseLine);
    return out;
  }
  Item(out, "Vendor", caps.vendor);
  Item(out, "Product", caps.product);
  Item(out, "Revision", caps.revision);
  Item(out, "Serial number", caps.serial);
  Item(out, "Firmware date", caps.firmwareDate);
  Item(out, "Interface", caps.physicalInterface);
  Item(out, "Loader", caps.loader);
  Item(out, "Eject", caps.eject);
  Item(out, "Lock", caps.lock);

  if (caps.features) {
    out.push_back("");
    out.push_back("Profiles (feature 0000h):");
    if (caps.profiles.empty()) out.push_back("  none listed");
    for (const ProfileEntry& p : caps.profiles)
      out.push_back("  " + Hex4(p.profile) + " " + ProfileName(p.profile) +
                    (p.current ? " (current)" : ""));
    if (caps.currentProfile) {
      out.push_back(
          "  Current profile: " + Hex4(*caps.currentProfile) +
          (*caps.currentProfile == 0 ? " (no medium)" : " " + ProfileName(*caps.currentProfile)));
    }
  }

  if (caps.page) {
    const CapabilitiesPage& page = *caps.page;
    out.push_back("");
    out.push_back(std::string("Drive capabilities, page 2Ah (") +
                  (page.sixByteHeader ? "MODE SENSE(6)" : "MODE SENSE(10)") + ", " +
                  std::to_string(2u + *page.pageLength) + " bytes):");
    for (std::size_t i = 0; i < kPageBits.size(); ++i) {
      if (!page.bits[i]) continue;
      const std::string key = kPageBits[i].key;
      if (key == "lock_state") {
        out.push_back(std::string("  ") + (*page.bits[i] ? "Is" : "Is not") +
                      " currently in a media-locked state");
      } else if (key == "sss") {
        out.push_back(std::string("  ") + (*page.bits[i] ? "Does" : "Does not") +
                      " have load-empty-slot-in-changer feature");
      } else {
        out.push_back(std::string("  ") + (*page.bits[i] ? "Does " : "Does not ") +
                      kPageBits[i].does);
      }
    }
    if (page.loader) out.push_back("  Loading mechanism type: " + LoaderName(*page.loader));
    if (page.volumeLevels)
      out.push_back("  Number of volume control levels: " + std::to_string(*page.volumeLevels));
    if (page.maxReadSpeed) out.push_back("  Maximum read  speed: " + Speed(*page.maxReadSpeed));
    if (page.currentReadSpeed)
      out.push_back("  Current read  speed: " + Speed(*page.currentReadSpeed));
    if (page.maxWriteSpeed) out.push_back("  Maximum write speed: " + Speed(*page.maxWriteSpeed));
    if (page.currentWriteSpeed) {
      out.push_back("  Current write speed: " + Speed(*page.currentWriteSpeed));
    } else if (page.currentWriteSpeedObsolete) {
      out.push_back("  Current write speed: " + Speed(*page.currentWriteSpeedObsolete) +
                    " (bytes 20-21)");
    }
    if (page.rotationControl)
      out.push_back("  Rotational control selected: " + Rotation(*page.rotationControl));
    if (page.bufferSize) out.push_back("  Buffer size in KB: " + std::to_string(*page.bufferSize));
    if (page.copyManagementRevision)
      out.push_back("  Copy management revision supported: " +
                    std::to_string(*page.copyManagementRevision));
    if (page.writeSpeedCount)
      out.push_back("  Number of supported write speeds: " + std::to_string(*page.writeSpeedCount));
    for (std::size_t k = 0; k < page.writeSpeeds.size(); ++k) {
      char head[48];
      std::snprintf(head, sizeof head, "  Write speed #%2zu: ", k);
      out.push_back(head +
                    Speed(page.writeSpeeds[k].speed, Rotation(page.writeSpeeds[k].rotation)));
    }
  }

  if (caps.features) {
    out.push_back("");
    out.push_back("Features (GET CONFIGURATION):");
    for (const Feature& f : caps.features->features) {
      const std::string name = FeatureName(f.code);
      std::string line = "  " + Hex4(f.code) + " " + (name.empty() ? "(not named here)" : name) +
                         ", version " + std::to_string(f.version);
      if (f.current) line += ", current";
      if (f.persistent) line += ", persistent";
      out.push_back(line);
      const auto fields = DecodeFeatureFields(f);
      for (const FeatureField& field : fields)
        out.push_back("      " + field.key + ": " + base::EscapeForTerminal(field.value));
      if (fields.empty() && !f.data.empty()) out.push_back("      bytes: " + base::HexText(f.data));
      if (f.cut) out.push_back("      (cut off: the list ends inside this feature)");
    }
  }

  if (caps.readPerformance || caps.writePerformance || caps.writeSpeeds) {
    out.push_back("");
    out.push_back("Loaded medium (GET PERFORMANCE):");
    auto perf = [&](const char* what, const std::optional<Performance>& p) {
      if (!p) return;
      for (const PerformanceDescriptor& d : p->descriptors)
        out.push_back(std::string("  ") + what + " LBA " + std::to_string(d.startLba) + "-" +
                      std::to_string(d.endLba) + ": " + std::to_string(d.startSpeed) + " to " +
                      std::to_string(d.endSpeed) + " kB/s");
      if (p->descriptors.empty()) out.push_back(std::string("  ") + what + ": no descriptor");
    };
    perf("Read ", caps.readPerformance);
    perf("Write", caps.writePerformance);
    if (caps.writeSpeeds) {
      for (const WriteSpeedDescriptor& w : *caps.writeSpeeds)
        out.push_back("  Write speed: " + Speed(w.writeSpeed) + ", read " +
                      std::to_string(w.readSpeed) + " kB/s, to LBA " + std::to_string(w.endLba) +
                      ", WRC " + std::to_string(w.wrc) + (w.exact ? ", exact" : ""));
      if (caps.writeSpeeds->empty()) out.push_back("  Write speeds: none listed");
    }
  }

  if (caps.region && caps.region->regionMask) {
    const RpcState& r = *caps.region;
    out.push_back("");
    out.push_back("DVD region (REPORT KEY format 08h):");
    if (r.scheme)
      out.push_back(std::string("  Scheme: ") + (*r.scheme == 0   ? "no RPC Phase II"
                                                 : *r.scheme == 1 ? "RPC Phase II"
                                                                  : "reserved"));
    if (r.typeCode) out.push_back("  State: " + RegionTypeName(*r.typeCode));
    out.push_back("  Playable regions: " + PlayableRegions(*r.regionMask));
    if (r.userChanges) out.push_back("  User changes left: " + std::to_string(*r.userChanges));
    if (r.vendorResets) out.push_back("  Vendor resets left: " + std::to_string(*r.vendorResets));
  }

  bool anyPair = false;
  // Without a feature list, no feature declares anything.
  for (const AbilityPair& p : caps.pairs) anyPair = anyPair || (caps.features && p.page);
  if (anyPair) {
    out.push_back("");
    out.push_back("Both sources (page 2Ah / features):");
    for (const AbilityPair& p : caps.pairs) {
      if (!p.page && !p.feature) continue;
      out.push_back(std::string(p.Disagree() ? "! " : "  ") + p.ability + ": page 2Ah " +
                    p.page.value_or("not given") + ", " + p.featureSource + " " +
                    p.feature.value_or("not given") + (p.Disagree() ? " (they disagree)" : ""));
    }
  }

  out.push_back("");
  out.push_back("Needs write access to the device on Linux:");
  for (const WriteAccessNeed& n : caps.writeAccessNeeds)
    out.push_back("  " + n.ability + " (" + n.command + ")");
  switch (caps.writeAccess) {
    case aspi::WriteAccess::kGranted:
      out.push_back("  This user can open the drive for writing.");
      break;
    case aspi::WriteAccess::kRefused:
      out.push_back("  This user cannot open the drive for writing: these are refused.");
      break;
    case aspi::WriteAccess::kUnknown:
      out.push_back("  Whether this user can open the drive for writing is not known here.");
      break;
  }

  if (!caps.notes.empty()) {
    out.push_back("");
    out.push_back("Not in the report:");
    for (const std::string& n : caps.notes) out.push_back("  " + n);
  }
  return out;
}
