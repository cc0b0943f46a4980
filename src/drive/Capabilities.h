// The capabilities report: what one drive can do, from its own two sources (MODE SENSE page 2Ah
// and the GET CONFIGURATION feature list) and from INQUIRY, VPD page 80h, GET PERFORMANCE and
// REPORT KEY. One value, filled by ReadCapabilities; the text and JSON renderers
// (CapabilitiesText.h, CapabilitiesJson.h) read only this value.
//
// A folder of its own between media/ and the window: it uses media/'s field rule and media table
// and the request layer, and nothing of INFO's inspection; the window and the command line will
// call ReadCapabilities and a renderer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aspi/Backend.h"
#include "aspi/Record.h"
#include "drive/answers/CapabilitiesPage.h"
#include "drive/answers/Features.h"
#include "drive/answers/Inquiry.h"
#include "drive/answers/Performance.h"
#include "drive/answers/RpcState.h"
#include "media/answers/WriteSpeeds.h"

// A value and where it came from: "INQUIRY", "VPD page 80h", "feature 0108h", "page 2Ah", ...
// The value is UTF-8 (the drive's ISO-8859-1 converted), as every text of the value is.
struct Sourced {
  std::string value;
  std::string source;
  bool operator==(const Sourced&) const = default;
};

// An ability both page 2Ah and the feature list declare, with both answers. An answer is absent
// where its source did not arrive (or, for the features, where the list is not whole).
struct AbilityPair {
  std::string ability;                 // "test write", "C2 error pointers", ...
  std::string pageKey;                 // kPageBits key, or "loader" for the loading mechanism
  std::optional<std::string> page;     // "yes", "no", or a loader name
  std::optional<std::string> feature;  // as `page`
  std::string featureSource;           // "feature 002Dh/002Eh/002Fh", "profile 0012h", ...
  bool Disagree() const { return page && feature && *page != *feature; }
  bool operator==(const AbilityPair&) const = default;
};

// A thing the report could do only with write access to the device on Linux.
struct WriteAccessNeed {
  std::string ability;
  std::string command;
  bool operator==(const WriteAccessNeed&) const = default;
};

struct Capabilities {
  std::uint8_t haId = 0, targetId = 0;
  bool inUse = false;  // another program held the drive: nothing was sent

  // Identity.
  std::optional<Sourced> vendor, product, revision;  // INQUIRY, blanks kept
  std::optional<Sourced> serial;                     // feature 0108h, else VPD page 80h
  std::optional<Sourced> firmwareDate;               // feature 010Ch
  std::optional<Sourced> physicalInterface;          // feature 0001h
  // Mechanism: feature 0003h where listed, else page 2Ah.
  std::optional<Sourced> loader, eject, lock;

  // The feature list; absent when GET CONFIGURATION was refused.
  std::optional<FeatureList> features;
  std::vector<ProfileEntry> profiles;           // feature 0000h
  std::optional<std::uint16_t> currentProfile;  // the feature header's, 0 without a medium
  // Page 2Ah; absent when neither MODE SENSE answered with it.
  std::optional<CapabilitiesPage> page;
  // For a loaded medium only.
  std::optional<Performance> readPerformance, writePerformance;  // GET PERFORMANCE type 00h
  std::optional<std::vector<WriteSpeedDescriptor>> writeSpeeds;  // GET PERFORMANCE type 03h
  // REPORT KEY format 08h, asked of drives that read DVD.
  std::optional<RpcState> region;

  std::vector<AbilityPair> pairs;
  std::vector<WriteAccessNeed> writeAccessNeeds;
  aspi::WriteAccess writeAccess = aspi::WriteAccess::kUnknown;

  // Plain lines for what did not arrive: refusals, cut answers, what was not asked and why.
  std::vector<std::string> notes;
  // Every request sent, in order.
  std::vector<aspi::RequestRecord> requests;
};

struct CapabilitiesOptions {
  // Whether to ask GET PERFORMANCE when a medium is loaded. On by default.
  bool performance = true;
  // Whether to ask REPORT KEY of a drive that reads DVD. On by default.
  bool region = true;
};

// Holds LUN 0 of haId:targetId as an inspection does (DriveHold) and reads its capabilities with
// the fewest commands: INQUIRY; GET CONFIGURATION (all features, two steps); INQUIRY VPD page 80h
// only without feature 0108h; MODE SENSE(10) page 2Ah (two steps), MODE SENSE(6) when the drive
// does not know MODE SENSE(10) (ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE); with a medium
// loaded (a current profile) GET PERFORMANCE type 00h read and write and type 03h; for a drive that
// reads DVD, REPORT KEY format 08h. Nothing that changes the drive is sent: no MODE SELECT, no
// write, no SET CD SPEED. A drive another program holds gets nothing, and the value says inUse.
// Whether the device opens for writing is asked of the backend before the hold. Throws
// base::ERangeError, before anything is sent, for numbers above 255.
Capabilities ReadCapabilities(std::uint32_t haId, std::uint32_t targetId,
                              const CapabilitiesOptions& options = {});

// Fills the derived parts of `caps` (identity from the features, mechanism, pairs, write-access
// needs) from what it holds, again after each answer. ReadCapabilities calls it; tests and the
// fuzz target may call it on a value they build.
void DeriveCapabilities(Capabilities& caps);

// "x" figures as wodim prints them: kB/s divided by the medium's single speed in whole kB/s (CD
// 176, DVD 1385, BD 4496), rounded down.
unsigned TimesSpeed(std::uint32_t kBps, std::uint32_t single);
