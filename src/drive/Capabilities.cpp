#include "drive/Capabilities.h"

#include <cstdio>

#include "aspi/Aspi.h"
#include "base/SysUtils.h"
#include "base/Text.h"
#include "media/MediaTable.h"
#include "scsi/Commands.h"
#include "scsi/RequestLayer.h"
#include "scsi/WholeAnswer.h"

namespace {

constexpr std::uint32_t kTwoByteCap = 65535;

// "refused with sense 5/20/00", or "failed (status 04h)" when no sense data came: the sense area
// holds sense data only under a response code (70h-71h fixed, 72h-73h descriptor format); an
// adapter's failure (its host status said) leaves it empty or zero.
std::string Refusal(const aspi::RequestRecord& r) {
  char text[80];
  const std::vector<std::uint8_t>& s = r.sense;
  const unsigned code = s.empty() ? 0u : s[0] & 0x7Fu;
  const bool fixed = code == 0x70 || code == 0x71;
  const bool descriptor = code == 0x72 || code == 0x73;
  if (fixed && s.size() > 13) {
    std::snprintf(text, sizeof text, "refused with sense %X/%02X/%02X", s[2] & 0x0Fu,
                  static_cast<unsigned>(s[12]), static_cast<unsigned>(s[13]));
  } else if (descriptor && s.size() > 3) {
    std::snprintf(text, sizeof text, "refused with sense %X/%02X/%02X", s[1] & 0x0Fu,
                  static_cast<unsigned>(s[2]), static_cast<unsigned>(s[3]));
  } else if (fixed && s.size() > 2) {
    std::snprintf(text, sizeof text, "refused with sense key %X", s[2] & 0x0Fu);
  } else if (r.hostStatus != 0) {
    std::snprintf(text, sizeof text, "failed (status %02Xh, host adapter status %02Xh)",
                  static_cast<unsigned>(r.status), static_cast<unsigned>(r.hostStatus));
  } else {
    std::snprintf(text, sizeof text, "failed (status %02Xh)", static_cast<unsigned>(r.status));
  }
  return text;
}

std::string Trimmed(const std::string& latin1) {
  std::string s = base::Latin1ToUtf8(latin1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string YesNo(bool b) {
  return b ? "yes" : "no";
}

// The first of `codes` the list holds, with its decoded fields.
struct Found {
  const Feature* feature = nullptr;
  std::vector<FeatureField> fields;
};
Found FindFeature(const FeatureList& list, std::uint16_t code) {
  Found out;
  out.feature = list.Find(code);
  if (out.feature) out.fields = DecodeFeatureFields(*out.feature);
  return out;
}

}  // namespace

unsigned TimesSpeed(std::uint32_t kBps, std::uint32_t single) {
  return single == 0 ? 0 : kBps / single;
}

void DeriveCapabilities(Capabilities& caps) {
  caps.pairs.clear();
  const FeatureList* list = caps.features ? &*caps.features : nullptr;
  if (list) {
    if (auto f = FindFeature(*list, 0x0108); f.feature)
      if (auto v = FieldValue(f.fields, "serial")) caps.serial = Sourced{*v, "feature 0108h"};
    if (auto f = FindFeature(*list, 0x010C); f.feature)
      if (auto v = FieldValue(f.fields, "firmware_date")) caps.firmwareDate = {*v, "feature 010Ch"};
    if (auto f = FindFeature(*list, 0x0001); f.feature)
      if (auto v = FieldValue(f.fields, "physical_interface"))
        caps.physicalInterface = {*v, "feature 0001h"};
    if (const Feature* p = list->Find(0x0000)) caps.profiles = DecodeProfileList(*p);
  }
  // The mechanism: feature 0003h first, page 2Ah where the feature does not say.
  Found removable;
  if (list) removable = FindFeature(*list, 0x0003);
  auto mechanism = [&](std::optional<Sourced>& into, const char* fieldKey, const char* pageKey) {
    if (auto v = FieldValue(removable.fields, fieldKey)) {
      into = Sourced{*v, "feature 0003h"};
    } else if (caps.page) {
      if (std::string(pageKey) == "loader") {
        if (caps.page->loader) into = Sourced{LoaderName(*caps.page->loader), "page 2Ah"};
      } else if (auto b = caps.page->Bit(pageKey)) {
        into = Sourced{YesNo(*b), "page 2Ah"};
      }
    }
  };
  mechanism(caps.loader, "loader", "loader");
  mechanism(caps.eject, "eject", "eject");
  mechanism(caps.lock, "lock", "lock");

  // Both sources. The features' side: the bit of the first listed feature that has it, "no"
  // when none is listed and the list is whole, absent otherwise.
  auto featureBit = [&](std::initializer_list<std::uint16_t> codes,
                        const char* key) -> std::optional<std::string> {
    if (!list) return std::nullopt;
    bool listed = false, any = false;
    for (std::uint16_t code : codes) {
      const Found f = FindFeature(*list, code);
      if (!f.feature) continue;
      listed = true;
      if (key == nullptr) {
        any = true;
      } else if (auto v = FieldValue(f.fields, key)) {
        any = any || *v == "yes";
      } else if (!any) {
        return std::nullopt;  // listed, but its bytes did not arrive
      }
    }
    if (listed) return YesNo(any);
    if (list->Whole()) return std::string("no");
    return std::nullopt;
  };
  auto profileListed = [&](std::uint16_t profile) -> std::optional<std::string> {
    if (!list || (!list->Whole() && caps.profiles.empty())) return std::nullopt;
    for (const ProfileEntry& p : caps.profiles)
      if (p.profile == profile) return std::string("yes");
    return std::string("no");
  };
  auto pageBit = [&](const char* key) -> std::optional<std::string> {
    if (!caps.page) return std::nullopt;
    if (auto b = caps.page->Bit(key)) return YesNo(*b);
    return std::nullopt;
  };
  auto pair = [&](const char* ability, const char* key, std::optional<std::string> feature,
                  const char* source) {
    caps.pairs.push_back({ability, key, pageBit(key), std::move(feature), source});
  };
  pair("read CD-R", "read_cd_r", featureBit({0x001E}, nullptr), "feature 001Eh");
  pair("write CD-R", "write_cd_r", featureBit({0x002D, 0x002E}, nullptr), "feature 002Dh/002Eh");
  pair("write CD-RW", "write_cd_rw", featureBit({0x002D, 0x002E}, "cd_rw"), "feature 002Dh/002Eh");
  pair("read DVD-ROM", "read_dvd_rom", featureBit({0x001F}, nullptr), "feature 001Fh");
  pair("read DVD-R", "read_dvd_r", profileListed(0x0011), "profile 0011h");
  pair("write DVD-R", "write_dvd_r", featureBit({0x002F}, nullptr), "feature 002Fh");
  pair("read DVD-RAM", "read_dvd_ram", profileListed(0x0012), "profile 0012h");
  pair("write DVD-RAM", "write_dvd_ram", profileListed(0x0012), "profile 0012h");
  pair("test write", "test_write", featureBit({0x002D, 0x002E, 0x002F}, "test_write"),
       "feature 002Dh/002Eh/002Fh");
  pair("BURN-Free", "buf", featureBit({0x0021, 0x002D, 0x002E, 0x002F}, "buf"),
       "feature 0021h/002Dh/002Eh/002Fh");
  pair("C2 error pointers", "c2_pointers", featureBit({0x001E}, "c2_pointers"), "feature 001Eh");
  pair("eject", "eject", FieldValue(removable.fields, "eject"), "feature 0003h");
  pair("lock", "lock", FieldValue(removable.fields, "lock"), "feature 0003h");
  pair("prevent jumper", "prevent_jumper", FieldValue(removable.fields, "prevent_jumper"),
       "feature 0003h");
  {
    AbilityPair loader{"loader", "loader", std::nullopt, FieldValue(removable.fields, "loader"),
                       "feature 0003h"};
    if (caps.page && caps.page->loader) loader.page = LoaderName(*caps.page->loader);
    caps.pairs.push_back(loader);
  }

  caps.writeAccessNeeds = {
      {"choosing the read or write speed", "SET CD SPEED, SET STREAMING"},
      {"power calibration before writing", "SEND OPC INFORMATION"},
  };
}

Capabilities ReadCapabilities(std::uint32_t haId, std::uint32_t targetId,
                              const CapabilitiesOptions& options) {
  Capabilities caps;
  // Range errors before anything is sent (the request layer throws for these as well).
  if (haId > 255 || targetId > 255) throw base::ERangeError();
  caps.haId = static_cast<std::uint8_t>(haId);
  caps.targetId = static_cast<std::uint8_t>(targetId);
  caps.writeAccess = aspi::DeviceWriteAccess(caps.haId, caps.targetId);
  DriveHold hold(haId, targetId);
  if (hold.inUseByAnother()) {
    caps.inUse = true;
    caps.notes.push_back(kDriveInUseLine);
    return caps;
  }

  // INQUIRY.
  {
    ScsiResult r = ExecScsiCommand(haId, targetId, commands::Inquiry);
    caps.requests.push_back(r.record);
    if (r.ok()) {
      const InquiryIdentity id = DecodeInquiryIdentity(r.Received());
      if (id.vendor) caps.vendor = Sourced{Trimmed(*id.vendor), "INQUIRY"};
      if (id.product) caps.product = Sourced{Trimmed(*id.product), "INQUIRY"};
      if (id.revision) caps.revision = Sourced{Trimmed(*id.revision), "INQUIRY"};
      if (!id.vendor || !id.product || !id.revision)
        caps.notes.push_back("INQUIRY: the answer is too short for vendor, product and revision.");
    } else {
      caps.notes.push_back("INQUIRY " + Refusal(r.record) + ": no vendor, product or revision.");
    }
  }

  // GET CONFIGURATION: every feature, in two steps.
  {
    WholeAnswer whole = ReadWholeAnswer(haId, targetId, commands::GetConfigurationAll,
                                        lengths::GetConfiguration, kTwoByteCap);
    for (auto& r : whole.requests) caps.requests.push_back(r);
    if (whole.result.ok()) {
      caps.features = DecodeFeatureList(whole.result.Received());
      caps.currentProfile = caps.features->currentProfile;
      for (const std::string& line : caps.features->problems)
        caps.notes.push_back("GET CONFIGURATION: " + line);
      if (whole.Capped())
        caps.notes.push_back(
            "GET CONFIGURATION: the list is longer than 65535 bytes; the rest "
            "was not read.");
    } else {
      caps.notes.push_back("GET CONFIGURATION " + Refusal(whole.result.record) +
                           ": no feature list, no profiles, no current medium.");
    }
  }

  DeriveCapabilities(caps);  // the serial of feature 0108h, if any

  // The serial number: VPD page 80h only where feature 0108h does not give it.
  if (caps.features && caps.features->Find(0x0108) && !caps.serial) {
    caps.notes.push_back("No serial number: feature 0108h is listed without one.");
  } else if (!caps.features || !caps.features->Find(0x0108)) {
    ScsiResult r = ExecScsiCommand(haId, targetId, commands::InquirySerial);
    caps.requests.push_back(r.record);
    std::optional<std::string> serial;
    if (r.ok()) serial = DecodeUnitSerialNumber(r.Received());
    if (serial) {
      caps.serial = Sourced{base::Latin1ToUtf8(*serial), "VPD page 80h"};
    } else {
      caps.notes.push_back(std::string("No serial number: VPD page 80h ") +
                           (r.ok() ? "answered without one" : Refusal(r.record)) +
                           " and no feature 0108h.");
    }
  }

  // Page 2Ah.
  {
    WholeAnswer whole = ReadWholeAnswer(haId, targetId, commands::ModeSenseCapabilities,
                                        lengths::ModeSense10, kTwoByteCap);
    for (auto& r : whole.requests) caps.requests.push_back(r);
    if (whole.result.ok()) {
      caps.page = DecodeCapabilitiesPage(whole.result.Received());
    } else if (whole.result.record.senseKey() == kSenseIllegalRequest &&
               whole.result.record.sense.size() > 12 && whole.result.record.sense[12] == 0x20) {
      const std::string first = Refusal(whole.result.record);
      ScsiResult r = ExecScsiCommand(haId, targetId, commands::ModeSense6Capabilities);
      caps.requests.push_back(r.record);
      if (r.ok()) {
        caps.page = DecodeCapabilitiesPage(r.Received(), kWholeArea, true);
        caps.notes.push_back("MODE SENSE(10) " + first + "; page 2Ah came from MODE SENSE(6).");
      } else {
        caps.notes.push_back("No page 2Ah: MODE SENSE(10) " + first + ", MODE SENSE(6) " +
                             Refusal(r.record) + ".");
      }
    } else {
      caps.notes.push_back("No page 2Ah: MODE SENSE(10) " + Refusal(whole.result.record) + ".");
    }
    if (caps.page) {
      for (const std::string& line : caps.page->problems) caps.notes.push_back(line);
      if (!caps.page->pageLength) caps.page.reset();
    }
  }

  DeriveCapabilities(caps);

  // The loaded medium's speeds.
  if (options.performance) {
    if (caps.currentProfile && *caps.currentProfile != 0) {
      auto perf = [&](const ScsiCommand& command, std::optional<Performance>& into,
                      const char* what) {
        LongResult r = ExecLongScsiCommand(haId, targetId, command);
        caps.requests.push_back(r.record);
        if (r.ok()) into = DecodePerformance(r.Received());
        if (!into) {
          caps.notes.push_back(std::string("GET PERFORMANCE ") + what + " " +
                               (r.ok() ? "answered without its header" : Refusal(r.record)) + ".");
        } else if (into->cut) {
          caps.notes.push_back(std::string("GET PERFORMANCE ") + what +
                               ": the length announces more descriptors than arrived.");
        }
      };
      perf(commands::GetPerformanceRead, caps.readPerformance, "(read)");
      perf(commands::GetPerformanceWrite, caps.writePerformance, "(write)");
      LongResult r = ExecLongScsiCommand(haId, targetId, commands::GetPerformanceWriteSpeeds);
      caps.requests.push_back(r.record);
      if (r.ok()) caps.writeSpeeds = DecodeWriteSpeedDescriptors(r.Received());
      if (!caps.writeSpeeds)
        caps.notes.push_back(
            std::string("GET PERFORMANCE (write speeds) ") +
            (r.ok() ? "answered with a length that is no list" : Refusal(r.record)) + ".");
    } else if (caps.currentProfile) {
      caps.notes.push_back("No medium loaded: GET PERFORMANCE not asked.");
    } else {
      caps.notes.push_back("No current profile known: GET PERFORMANCE not asked.");
    }
  }

  // The region: for drives that read DVD.
  if (options.region) {
    bool dvd = false;
    if (caps.features && caps.features->Find(0x001F)) dvd = true;
    for (const ProfileEntry& p : caps.profiles)
      if (FamilyOf(p.profile) == MediaFamily::DVD) dvd = true;
    if (caps.page && caps.page->Bit("read_dvd_rom").value_or(false)) dvd = true;
    if (dvd) {
      ScsiResult r = ExecScsiCommand(haId, targetId, commands::ReportKeyRpcState);
      caps.requests.push_back(r.record);
      if (r.ok()) caps.region = DecodeRpcState(r.Received());
      if (!caps.region || !caps.region->regionMask)
        caps.notes.push_back("No region state: REPORT KEY " +
                             (r.ok() ? std::string("answered too short") : Refusal(r.record)) +
                             ".");
    }
  }
  return caps;
}
