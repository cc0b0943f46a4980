#include "disc/Layout.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "base/SysUtils.h"
#include "disc/DiscId.h"
#include "disc/answers/SubChannel.h"
#include "disc/answers/Toc.h"
#include "disc/answers/Volume.h"
#include "media/MediaTable.h"
#include "media/answers/DiscInformation.h"
#include "media/answers/ReadCapacity.h"
#include "media/answers/TrackInformation.h"
#include "scsi/Commands.h"
#include "scsi/RequestLayer.h"
#include "scsi/WholeAnswer.h"

namespace {

constexpr std::uint32_t kTwoByteCap = 65535;
// The most tracks a disc has: 99 on a CD, 7927 on a BD-R in sequential recording.
constexpr std::uint32_t kMostCdTracks = 99;
constexpr std::uint32_t kMostTracks = 7927;
// Blocks read from a data session's block 16 on: the ISO 9660 descriptors and UDF's volume
// recognition sequence.
constexpr std::uint32_t kRecognitionBlocks = 16;
constexpr std::uint32_t kMostVdsBlocks = 16;

std::string Refusal(const aspi::RequestRecord& r) {
  char text[64];
  if (r.sense.size() > 13) {
    std::snprintf(text, sizeof text, "refused with sense %X/%02X/%02X", r.sense[2] & 0x0Fu,
                  static_cast<unsigned>(r.sense[12]), static_cast<unsigned>(r.sense[13]));
  } else if (r.sense.size() > 2) {
    std::snprintf(text, sizeof text, "refused with sense key %X", r.sense[2] & 0x0Fu);
  } else {
    std::snprintf(text, sizeof text, "failed (status %02Xh)", static_cast<unsigned>(r.status));
  }
  return text;
}

bool NoMedium(const aspi::RequestRecord& r) {
  return r.sense.size() > 12 && (r.sense[2] & 0x0F) == kSenseNotReady && r.sense[12] == 0x3A;
}

ScsiCommand TrackInformationCommand(std::uint32_t track) {
  return ScsiCommand{"READ TRACK INFORMATION",
                     10,
                     {0x52, 0x01, static_cast<std::uint8_t>(track >> 24),
                      static_cast<std::uint8_t>(track >> 16), static_cast<std::uint8_t>(track >> 8),
                      static_cast<std::uint8_t>(track), 0, 0, 48},
                     48};
}

ScsiCommand TocCommand(std::uint8_t format, bool msf, std::uint8_t number) {
  return ScsiCommand{"READ TOC/PMA/ATIP",
                     10,
                     {0x43, static_cast<std::uint8_t>(msf ? 0x02 : 0x00), format, 0, 0, 0, number,
                      0, 4},
                     4};
}

ScsiCommand SubChannelCommand(std::uint8_t format, std::uint8_t track) {
  return ScsiCommand{"READ SUB-CHANNEL", 10, {0x42, 0, 0x40, format, 0, 0, track, 0, 24}, 24};
}

ScsiCommand Read10(std::uint32_t lba, std::uint32_t blocks) {
  return ScsiCommand{"READ(10)",
                     10,
                     {0x28, 0, static_cast<std::uint8_t>(lba >> 24),
                      static_cast<std::uint8_t>(lba >> 16), static_cast<std::uint8_t>(lba >> 8),
                      static_cast<std::uint8_t>(lba), 0, static_cast<std::uint8_t>(blocks >> 8),
                      static_cast<std::uint8_t>(blocks)},
                     blocks * 2048};
}

const char* DiscStatusName(unsigned s) {
  static const char* names[] = {"empty", "appendable", "complete", "other"};
  return names[s & 3];
}
const char* SessionStateName(unsigned s) {
  static const char* names[] = {"empty", "incomplete", "damaged", "complete"};
  return names[s & 3];
}

// How a track on a medium of `profile` was written, from READ TRACK INFORMATION.
std::optional<std::string> WrittenOf(std::uint16_t profile, const TrackInformation& ti,
                                     std::optional<std::uint8_t> control, bool blank) {
  const MediaFamily family = FamilyOfProfile(profile);
  const bool packet = ti.packet.value_or(false);
  const bool fixed = ti.fixedPacket.value_or(false);
  if (family == MediaFamily::CD) {
    if (profile == 0x08) return std::nullopt;  // pressed
    if (packet) return std::string(fixed ? "fixed packet" : "packet");
    if (blank || !control) return std::nullopt;
    // A data track's control bit 0: recorded incrementally (1) or uninterrupted (0). An audio
    // track's bit 0 is its pre-emphasis and tells nothing of the writing.
    if (*control & 0x04) return std::string((*control & 0x01) ? "TAO" : "SAO");
    return std::nullopt;
  }
  switch (profile) {
    case 0x11:  // DVD-R sequential
    case 0x14:  // DVD-RW sequential
    case 0x15:  // DVD-R DL sequential
    case 0x16:  // DVD-R DL layer jump
      if (packet) return std::string("incremental");
      if (blank) return std::nullopt;
      return std::string("DAO");
    case 0x13:
      return std::string("restricted overwrite");
    case 0x1B:
    case 0x2B:
    case 0x41:
    case 0x51:
      return std::string("sequential");
    case 0x12:
    case 0x1A:
    case 0x2A:
    case 0x42:
    case 0x43:
    case 0x52:
    case 0x53:
      return std::string("random");
    default:
      return std::nullopt;
  }
}

std::string StateOf(const TrackInformation& a) {
  if (a.damage.value_or(false)) return "damaged";
  if (a.blank.value_or(false)) return a.reservedTrack.value_or(false) ? "reserved" : "blank";
  if (a.nextWritableValid.value_or(false)) return "incomplete";
  return "complete";
}

std::string KindOf(std::uint8_t control, std::optional<std::uint8_t> dataMode) {
  if (control & 0x04) {
    if (dataMode && *dataMode == 1) return "data mode 1";
    if (dataMode && *dataMode == 2) return "data mode 2";
    return "data";
  }
  return (control & 0x08) ? "audio (4 channels)" : "audio";
}

struct TocTrack {
  std::uint8_t session = 0, control = 0;
  std::int32_t start = 0;
};
struct TocSession {
  std::optional<std::int32_t> leadOut;
  std::optional<std::uint8_t> first, last;
};

// The full table (or the formatted one) as tracks and sessions, with a note for each fault.
struct TocView {
  bool read = false;
  std::map<std::uint8_t, TocTrack> tracks;
  std::map<std::uint8_t, TocSession> sessions;
  std::set<std::uint8_t> unsized;  // tracks whose size the table cannot give
  bool faulty = false;             // tracks repeated, out of order, or a lead-out too early
};

void AddTocTrack(TocView& v, std::uint8_t point, const TocTrack& t, std::vector<std::string>& notes,
                 const char* source) {
  if (point < 1 || point > 99) return;
  if (v.tracks.count(point)) {
    notes.push_back(std::string(source) + ": track " + std::to_string(point) +
                    " is listed twice; the first entry is kept.");
    v.faulty = true;
    return;
  }
  if (!v.tracks.empty() && point < v.tracks.rbegin()->first) {
    v.faulty = true;
    notes.push_back(std::string(source) + ": track " + std::to_string(point) +
                    " comes after track " + std::to_string(v.tracks.rbegin()->first) +
                    ", out of order.");
  }
  v.tracks[point] = t;
}

// Faults of the table as a whole: starts that do not rise, lead-outs before a track's start.
void CheckToc(TocView& v, std::vector<std::string>& notes, const char* source) {
  const TocTrack* previous = nullptr;
  std::uint8_t previousNumber = 0;
  for (auto& [number, t] : v.tracks) {
    if (previous && t.start <= previous->start) {
      notes.push_back(std::string(source) + ": track " + std::to_string(number) +
                      " starts at " + std::to_string(t.start) + ", not after track " +
                      std::to_string(previousNumber) + " (" + std::to_string(previous->start) +
                      "); neither size is taken from the table.");
      v.unsized.insert(number);
      v.unsized.insert(previousNumber);
      v.faulty = true;
    }
    const auto s = v.sessions.find(t.session);
    if (s != v.sessions.end() && s->second.leadOut && *s->second.leadOut <= t.start) {
      notes.push_back(std::string(source) + ": the lead-out of session " +
                      std::to_string(t.session) + " (" + std::to_string(*s->second.leadOut) +
                      ") lies before the start of track " + std::to_string(number) + " (" +
                      std::to_string(t.start) + "); its size is not taken from the table.");
      v.unsized.insert(number);
      v.faulty = true;
    }
    previous = &t;
    previousNumber = number;
  }
}

TocView FromFullToc(const FullToc& toc, std::vector<std::string>& notes) {
  TocView v;
  v.read = true;
  for (const FullTocEntry& e : toc.entries) {
    if (e.adr != 1) continue;
    TocSession& s = v.sessions[e.session];
    if (e.point == 0xA0) s.first = e.ptime.minute;
    else if (e.point == 0xA1) s.last = e.ptime.minute;
    else if (e.point == 0xA2) s.leadOut = MsfToLba(e.ptime);
    else AddTocTrack(v, e.point, TocTrack{e.session, e.control, MsfToLba(e.ptime)}, notes,
                     "READ TOC format 2");
  }
  CheckToc(v, notes, "READ TOC format 2");
  return v;
}

TocView FromToc(const Toc& toc, std::vector<std::string>& notes) {
  TocView v;
  v.read = true;
  for (const TocEntry& e : toc.entries) {
    const auto lba = static_cast<std::int32_t>(e.address);
    if (e.track == 0xAA) {
      v.sessions[1].leadOut = lba;
    } else {
      AddTocTrack(v, e.track, TocTrack{1, e.control, lba}, notes, "READ TOC format 0");
    }
  }
  CheckToc(v, notes, "READ TOC format 0");
  return v;
}

// The size of track `number` by the table: to the next track of its session, or its lead-out.
std::optional<std::uint32_t> TocSize(const TocView& v, std::uint8_t number) {
  if (v.unsized.count(number)) return std::nullopt;
  const auto it = v.tracks.find(number);
  if (it == v.tracks.end()) return std::nullopt;
  const auto next = std::next(it);
  if (next != v.tracks.end() && next->second.session == it->second.session)
    return next->second.start > it->second.start
               ? std::optional<std::uint32_t>(
                     static_cast<std::uint32_t>(next->second.start - it->second.start))
               : std::nullopt;
  const auto s = v.sessions.find(it->second.session);
  if (s != v.sessions.end() && s->second.leadOut && *s->second.leadOut > it->second.start)
    return static_cast<std::uint32_t>(*s->second.leadOut - it->second.start);
  return std::nullopt;
}

}  // namespace

std::optional<std::int32_t> LayoutTrack::End() const {
  if (!start || !size || *size == 0) return std::nullopt;
  return *start + static_cast<std::int32_t>(*size) - 1;
}

std::size_t Layout::TrackCount() const {
  std::size_t n = 0;
  for (const LayoutSession& s : sessions) n += s.tracks.size();
  return n;
}

std::optional<std::string> LayoutMediumName(std::uint16_t profile) {
  switch (profile) {
    case 0x13: return "DVD-RW restricted overwrite";
    case 0x14: return "DVD-RW sequential recording";
    case 0x15: return "DVD-R DL sequential recording";
    case 0x16: return "DVD-R DL layer jump recording";
    case 0x41: return "BD-R sequential recording";
    case 0x42: return "BD-R random recording";
    default: break;
  }
  if (const MediumKind* k = FindMedium(profile)) return std::string(k->name);
  return std::nullopt;
}

std::string CdTime(std::uint32_t blocks) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", blocks / (60 * 75), blocks / 75 % 60,
                blocks % 75);
  return text;
}

std::string Megabytes(std::uint32_t blocks) {
  // In tenths, rounded, without the locale's decimal point.
  const std::uint64_t tenths = (std::uint64_t{blocks} * 2048 + 50000) / 100000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

Layout ReadLayout(std::uint32_t haId, std::uint32_t targetId, const LayoutOptions& options) {
  Layout l;
  if (haId > 255 || targetId > 255) throw base::ERangeError();
  l.haId = static_cast<std::uint8_t>(haId);
  l.targetId = static_cast<std::uint8_t>(targetId);
  DriveHold hold(haId, targetId);
  if (hold.inUseByAnother()) {
    l.inUse = true;
    l.notes.push_back(kDriveInUseLine);
    return l;
  }
  auto send = [&](const ScsiCommand& command) {
    LongResult r = ExecLongScsiCommand(haId, targetId, command);
    l.requests.push_back(r.record);
    return r;
  };
  auto whole = [&](const ScsiCommand& command) {
    WholeAnswer w = ReadWholeAnswer(haId, targetId, command, lengths::ReadToc, kTwoByteCap);
    for (auto& r : w.requests) l.requests.push_back(r);
    return w;
  };

  // The disc as a whole.
  std::optional<std::uint16_t> firstTrack, lastTrack;
  std::optional<std::array<std::uint8_t, 4>> lastPossibleLeadOut;
  {
    const LongResult r = send(commands::ReadDiscInformation);
    if (r.ok()) {
      const DiscInformation d = DecodeDiscInformation(r.Received());
      if (d.discStatus) l.discStatus = DiscStatusName(*d.discStatus);
      if (d.lastSessionState) l.lastSessionState = SessionStateName(*d.lastSessionState);
      l.erasable = d.erasable;
      const Fields f = Fields::TwoByteLength(r.Received());
      if (auto b = f.Byte(3)) firstTrack = *b;
      lastTrack = d.lastTrackInLastSession;
      lastPossibleLeadOut = d.lastPossibleLeadOut;
      if (!firstTrack || !lastTrack)
        l.notes.push_back("READ DISC INFORMATION: the answer is too short for the track numbers.");
    } else if (NoMedium(r.record)) {
      l.noMedium = true;
      l.notes.push_back("No disc in the drive (READ DISC INFORMATION " + Refusal(r.record) + ").");
      return l;
    } else {
      l.notes.push_back("READ DISC INFORMATION " + Refusal(r.record) +
                        ": no disc status and no track numbers.");
    }
  }
  {
    const LongResult r = send(commands::ReadCapacity);
    if (r.ok()) l.capacityLastBlock = DecodeReadCapacity(r.Received()).lastBlockAddress;
    else l.notes.push_back("READ CAPACITY " + Refusal(r.record) + ".");
  }
  {
    const LongResult r = send(commands::GetConfiguration);
    const Fields f(r.Received(), 8);
    if (r.ok() && f.Has(6, 2)) {
      l.profile = static_cast<std::uint16_t>(*f.Number(6, 2));
      l.medium = LayoutMediumName(*l.profile);
    } else {
      l.notes.push_back("GET CONFIGURATION " +
                        (r.ok() ? std::string("answered too short") : Refusal(r.record)) +
                        ": the medium is not known by its profile.");
    }
  }
  const std::uint16_t profile = l.profile.value_or(0);
  // Without a profile, a drive is taken to know CDs only (as drives before MMC-2 do).
  l.cd = !l.profile || FamilyOfProfile(profile) == MediaFamily::CD;

  // Each track's information.
  std::map<std::uint16_t, TrackInformation> info;
  if (firstTrack && lastTrack) {
    std::uint32_t first = *firstTrack, last = *lastTrack;
    if (first > last) {
      l.notes.push_back("READ DISC INFORMATION: the first track (" + std::to_string(first) +
                        ") follows the last (" + std::to_string(last) + "); no track is asked for.");
    } else {
      const std::uint32_t most = l.cd ? kMostCdTracks : kMostTracks;
      if (last > most) {
        l.notes.push_back("READ DISC INFORMATION: last track " + std::to_string(last) +
                          " is more than such a disc has; tracks after " + std::to_string(most) +
                          " are not asked for.");
        last = most;
      }
      for (std::uint32_t t = first; t <= last; ++t) {
        const LongResult r = send(TrackInformationCommand(t));
        if (!r.ok()) {
          l.notes.push_back("READ TRACK INFORMATION for track " + std::to_string(t) + " " +
                            Refusal(r.record) + ".");
          continue;
        }
        const TrackInformation ti = DecodeTrackInformation(r.Received());
        if (!ti.trackNumber) {
          l.notes.push_back("READ TRACK INFORMATION for track " + std::to_string(t) +
                            ": the answer is too short for its track number.");
          continue;
        }
        if (*ti.trackNumber != t) {
          l.notes.push_back("READ TRACK INFORMATION for track " + std::to_string(t) +
                            " answered for track " + std::to_string(*ti.trackNumber) +
                            "; the answer is left out.");
          continue;
        }
        if (!ti.trackStart || !ti.trackSize)
          l.notes.push_back("READ TRACK INFORMATION for track " + std::to_string(t) +
                            ": the answer is too short for its start and size.");
        info[static_cast<std::uint16_t>(t)] = ti;
      }
    }
  }

  // A CD's table of contents and PMA.
  TocView toc;
  std::map<std::uint8_t, PmaEntry> pma;
  // An empty disc has no table of contents to read.
  if (l.cd && l.discStatus != "empty") {
    WholeAnswer w = whole(TocCommand(0x02, true, 0));
    if (w.result.ok()) {
      const FullToc full = DecodeFullToc(w.result.Received());
      for (const std::string& p : full.problems) l.notes.push_back(p);
      toc = FromFullToc(full, l.notes);
    } else {
      const std::string first = Refusal(w.result.record);
      WholeAnswer w0 = whole(TocCommand(0x00, false, 1));
      if (w0.result.ok()) {
        const Toc t0 = DecodeToc(w0.result.Received());
        for (const std::string& p : t0.problems) l.notes.push_back(p);
        toc = FromToc(t0, l.notes);
        l.notes.push_back("READ TOC format 2 " + first +
                          "; the tracks came from format 0, one session.");
      } else if (l.profile) {
        l.notes.push_back("No table of contents: READ TOC format 2 " + first + ", format 0 " +
                          Refusal(w0.result.record) + ".");
      }
      if (!l.profile && !w0.result.ok()) l.cd = false;
    }
    const bool recordable = profile == 0x09 || profile == 0x0A || !l.profile;
    const bool open = l.discStatus == "appendable" || l.discStatus == "empty" ||
                      (l.lastSessionState && l.lastSessionState != "complete");
    if (recordable && open && l.discStatus != "empty") {
      WholeAnswer p = whole(TocCommand(0x03, false, 0));
      if (p.result.ok()) {
        const Pma decoded = DecodePma(p.result.Received());
        for (const std::string& line : decoded.problems) l.notes.push_back(line);
        for (const PmaEntry& e : decoded.entries)
          if (e.adr == 1 && e.point >= 1 && e.point <= 99 && !pma.count(e.point))
            pma[e.point] = e;
      } else {
        l.notes.push_back("READ TOC format 3 (PMA) " + Refusal(p.result.record) + ".");
      }
    }
  }

  // The tracks, from every source.
  std::set<std::uint16_t> numbers;
  for (auto& [n, ti] : info) numbers.insert(n);
  for (auto& [n, t] : toc.tracks) numbers.insert(n);
  for (auto& [n, e] : pma) numbers.insert(n);
  std::map<std::uint16_t, LayoutSession> sessions;
  for (std::uint16_t n : numbers) {
    LayoutTrack tr;
    tr.number = n;
    const auto ti = info.find(n);
    const auto tt = toc.tracks.find(static_cast<std::uint8_t>(n));
    const auto pe = pma.find(static_cast<std::uint8_t>(n));
    tr.inToc = tt != toc.tracks.end();
    tr.inPma = pe != pma.end();
    bool blank = false;
    if (tt != toc.tracks.end()) {
      tr.control = tt->second.control;
      tr.session = tt->second.session;
    } else if (pe != pma.end()) {
      tr.control = pe->second.control;
    }
    if (ti != info.end()) {
      const TrackInformation& t = ti->second;
      tr.source = "READ TRACK INFORMATION";
      if (t.sessionNumber) tr.session = *t.sessionNumber;
      if (t.trackStart) tr.start = static_cast<std::int32_t>(*t.trackStart);
      tr.size = t.trackSize;
      tr.state = StateOf(ti->second);
      blank = tr.state == "blank" || tr.state == "reserved";
      // DVD+R sets RT on every closed track (its track states differ from DVD-R's, whose RT marks a
      // reserved track): a complete DVD+R track is not a reserved one.
      const bool plusR = profile == 0x1B || profile == 0x2B;
      tr.reserved = t.reservedTrack.value_or(false) && !(plusR && tr.state == "complete");
      if (l.cd && !tr.control && t.trackMode && !blank) tr.control = *t.trackMode;
      tr.fixedPacketSize =
          t.fixedPacket.value_or(false) ? t.fixedPacketSize : std::optional<std::uint32_t>{};
      tr.nextWritable = t.nextWritableAddress;
      if (t.nextWritableAddress) tr.freeBlocks = t.freeBlocks;
      tr.lastRecorded = t.lastRecordedAddress;
      if (l.profile) tr.written = WrittenOf(profile, t, tr.control, blank);
      if (tt != toc.tracks.end() && tr.start && *tr.start != tt->second.start)
        l.notes.push_back("Track " + std::to_string(n) + ": READ TRACK INFORMATION gives start " +
                          std::to_string(*tr.start) + ", the table of contents " +
                          std::to_string(tt->second.start) + "; the first is shown.");
      if (l.cd && !blank) tr.kind = tr.control ? KindOf(*tr.control, t.dataMode) : "data";
      if (!l.cd && !blank) tr.kind = "data";
    } else if (tt != toc.tracks.end()) {
      tr.source = "TOC";
      tr.start = tt->second.start;
      tr.size = TocSize(toc, static_cast<std::uint8_t>(n));
      tr.state = "complete";
      tr.kind = KindOf(tt->second.control, std::nullopt);
      if ((tt->second.control & 0x04) && l.profile && profile != 0x08)
        tr.written = std::string((tt->second.control & 0x01) ? "TAO" : "SAO");
    } else if (pe != pma.end()) {
      tr.source = "PMA";
      tr.start = MsfToLba(pe->second.ptime);
      const std::int32_t end = MsfToLba(pe->second.time);
      if (end >= *tr.start) tr.size = static_cast<std::uint32_t>(end - *tr.start + 1);
      else l.notes.push_back("PMA: track " + std::to_string(n) + " ends before it starts.");
      tr.state = "complete";
      tr.kind = KindOf(pe->second.control, std::nullopt);
    }
    // A track written at once ends with 2 run-out blocks that READ TRACK INFORMATION may leave
    // out of its size while the table of contents (its lead-out) or the PMA (its stop time)
    // counts them. That is how a TAO track shows; its CONTROL does not tell it, since bit 0 (data
    // recorded incrementally) is set for packet writing only and a TAO data track has CONTROL 4.
    std::optional<std::uint32_t> span;
    if (tt != toc.tracks.end()) {
      span = TocSize(toc, static_cast<std::uint8_t>(n));
    } else if (pe != pma.end()) {
      const std::int32_t from = MsfToLba(pe->second.ptime), to = MsfToLba(pe->second.time);
      if (to >= from) span = static_cast<std::uint32_t>(to - from + 1);
    }
    const bool packet = tr.written && tr.written->find("packet") != std::string::npos;
    if (l.cd && ti != info.end() && !blank && !packet && tr.state == "complete" && tr.size &&
        span && *span == *tr.size + 2 && profile != 0x08) {
      tr.written = std::string("TAO");
      tr.runOutBlocks = 2;
      tr.readableSize = tr.size;
      tr.size = span;
    } else if (tr.written == "TAO" && tr.state == "complete" && tr.size && *tr.size >= 2) {
      tr.runOutBlocks = 2;
      tr.readableSize = *tr.size - 2;
    } else if (tr.size && !blank) {
      tr.readableSize = tr.size;
    }
    if (!tr.session && l.cd && tr.PmaOnly() && !sessions.empty())
      tr.session = sessions.rbegin()->first;  // the open session the PMA speaks of
    if (!tr.session) {
      l.notes.push_back("Track " + std::to_string(n) + ": no answer names its session.");
    }
    const std::uint16_t s = tr.session.value_or(0);
    sessions[s].number = s;
    sessions[s].tracks.push_back(tr);
  }
  for (auto& [n, s] : sessions) {
    const auto ts = toc.sessions.find(static_cast<std::uint8_t>(n));
    if (ts != toc.sessions.end()) s.leadOut = ts->second.leadOut;
    l.sessions.push_back(s);
  }
  // The overhead a CD's sessions spent: from one session's lead-out to the next one's start.
  if (l.cd) {
    for (std::size_t i = 1; i < l.sessions.size(); ++i) {
      const LayoutSession& before = l.sessions[i - 1];
      LayoutSession& s = l.sessions[i];
      std::optional<std::int32_t> leadOut = before.leadOut;
      if (!leadOut && !before.tracks.empty() && before.tracks.back().start &&
          before.tracks.back().size)
        leadOut = *before.tracks.back().start + static_cast<std::int32_t>(*before.tracks.back().size);
      std::optional<std::int32_t> start;
      if (!s.tracks.empty()) start = s.tracks.front().start;
      if (leadOut && start && *start >= *leadOut && before.number != 0 && s.number != 0)
        s.overheadBefore = static_cast<std::uint32_t>(*start - *leadOut);
    }
  }

  // Disc totals.
  {
    std::uint64_t free = 0;
    std::optional<std::int64_t> end;
    bool open = false;
    for (const LayoutSession& s : l.sessions)
      for (const LayoutTrack& t : s.tracks) {
        if (t.nextWritable && t.freeBlocks) {
          free += *t.freeBlocks;
          open = true;
        }
        if (t.start && t.size && t.source == "READ TRACK INFORMATION")
          end = std::max<std::int64_t>(end.value_or(0), std::int64_t{*t.start} + *t.size);
      }
    // An empty disc without track information: all of it is free, up to the last possible
    // start of its lead-out. Its READ CAPACITY (0 on blank media) says nothing of its size.
    if (!end && l.discStatus == "empty") {
      std::optional<std::int64_t> leadOut;
      if (l.cd) {
        if (auto msf = AsMsf(lastPossibleLeadOut)) leadOut = MsfToLba(*msf);
      } else if (auto block = AsBlockAddress(lastPossibleLeadOut)) {
        leadOut = *block;
      }
      if (leadOut && *leadOut > 0) {
        end = leadOut;
        free = static_cast<std::uint64_t>(*leadOut);
        open = true;
      }
    }
    if (!end && l.capacityLastBlock && l.discStatus != "empty")
      end = std::int64_t{*l.capacityLastBlock} + 1;
    if (!end) {
      for (const LayoutSession& s : l.sessions)
        if (s.leadOut) end = std::max<std::int64_t>(end.value_or(0), *s.leadOut);
    }
    if (end && *end >= 0 && static_cast<std::uint64_t>(*end) >= free && *end <= 0xFFFFFFFFLL) {
      l.totalBlocks = static_cast<std::uint32_t>(*end);
      l.freeBlocks = static_cast<std::uint32_t>(free);
      l.usedBlocks = static_cast<std::uint32_t>(*end - static_cast<std::int64_t>(free));
      if (!open && l.discStatus == "empty") l.notes.push_back("No open track: free space unknown.");
    } else if (end) {
      l.notes.push_back("The free blocks of the open tracks exceed the disc's end: no totals.");
    }
  }

  // Audio: CD-Text, the MCN and each track's ISRC.
  std::vector<const LayoutTrack*> audio;
  for (const LayoutSession& s : l.sessions)
    for (const LayoutTrack& t : s.tracks)
      if (t.kind && t.kind->starts_with("audio") && t.inToc) audio.push_back(&t);
  if (l.cd && !audio.empty()) {
    if (options.cdText) {
      WholeAnswer w = whole(TocCommand(0x05, false, 0));
      if (!w.result.ok()) {
        l.notes.push_back("No CD-Text: READ TOC format 5 " + Refusal(w.result.record) + ".");
      } else {
        CdText text = DecodeCdText(w.result.Received());
        for (const std::string& p : text.problems) l.notes.push_back(p);
        if (!text.packs.empty()) l.cdText = std::move(text);
        else if (text.problems.empty()) l.notes.push_back("No CD-Text on the disc.");
      }
    }
    if (options.subChannel) {
      const LongResult r = send(SubChannelCommand(0x02, 0));
      if (r.ok()) {
        const SubChannelCode mcn = DecodeMcn(r.Received());
        l.mcnValidBit = mcn.valid;
        l.mcn = mcn.code;
        if (mcn.refused) l.notes.push_back("READ SUB-CHANNEL: " + *mcn.refused + ".");
      } else {
        l.notes.push_back("READ SUB-CHANNEL (MCN) " + Refusal(r.record) + ".");
      }
      for (LayoutSession& s : l.sessions)
        for (LayoutTrack& t : s.tracks) {
          if (!(t.kind && t.kind->starts_with("audio") && t.inToc)) continue;
          const LongResult ri = send(SubChannelCommand(0x03, static_cast<std::uint8_t>(t.number)));
          if (!ri.ok()) {
            l.notes.push_back("READ SUB-CHANNEL (ISRC) of track " + std::to_string(t.number) +
                              " " + Refusal(ri.record) + ".");
            continue;
          }
          const SubChannelCode isrc = DecodeIsrc(ri.Received());
          t.isrcValidBit = isrc.valid;
          t.isrc = isrc.code;
          if (isrc.refused)
            l.notes.push_back("Track " + std::to_string(t.number) + ": " + *isrc.refused + ".");
        }
    }
  }

  // The volume names of each data session.
  if (options.volumes) {
    for (LayoutSession& s : l.sessions) {
      const LayoutTrack* data = nullptr;
      for (const LayoutTrack& t : s.tracks)
        if (t.kind && !t.kind->starts_with("audio") && t.start && *t.start >= 0) {
          data = &t;
          break;
        }
      if (!data) continue;
      // Blocks that can be read: the readable size, or what an open track holds so far.
      std::uint32_t readable = data->readableSize.value_or(0);
      if (data->state == "incomplete" && data->nextWritable &&
          *data->nextWritable > static_cast<std::uint32_t>(*data->start))
        readable = *data->nextWritable - static_cast<std::uint32_t>(*data->start);
      if (data->state == "incomplete" && data->lastRecorded)
        readable = *data->lastRecorded - static_cast<std::uint32_t>(*data->start) + 1;
      const auto base = static_cast<std::uint32_t>(*data->start);
      const std::string which = "Session " + std::to_string(s.number);
      if (readable <= 16) {
        l.notes.push_back(which + ": " +
                          (data->size ? "too few readable blocks for a volume descriptor"
                                      : "the size of track " + std::to_string(data->number) +
                                            " is not known") +
                          "; no volume name is read.");
        continue;
      }
      const std::uint32_t count = std::min(kRecognitionBlocks, readable - 16);
      const LongResult r = send(Read10(base + 16, count));
      if (!r.ok()) {
        l.notes.push_back(which + ": READ(10) of block " + std::to_string(base + 16) + " " +
                          Refusal(r.record) + "; no volume name.");
        continue;
      }
      const Answer got = r.Received();
      VolumeNames names;
      bool any = false;
      const PrimaryVolume pvd = DecodePrimaryVolume(got.first(std::min<std::size_t>(2048, got.size())));
      if (!pvd.notPvd) {
        names.volume = pvd.volume;
        names.publisher = pvd.publisher;
        names.preparer = pvd.preparer;
        names.application = pvd.application;
        names.created = pvd.created;
        any = true;
      }
      bool nsr = false;
      for (std::size_t b = 0; b * 2048 + 6 <= got.size(); ++b) {
        const std::string id(reinterpret_cast<const char*>(got.data()) + b * 2048 + 1, 5);
        if (got[b * 2048] == 0 && (id == "NSR02" || id == "NSR03")) nsr = true;
      }
      if (nsr && readable > 256) {
        const LongResult a = send(Read10(base + 256, 1));
        const UdfAnchor anchor =
            a.ok() ? DecodeUdfAnchor(a.Received()) : UdfAnchor{{}, {}, "the read " + Refusal(a.record)};
        if (anchor.notAnchor || !anchor.mainLength || !anchor.mainLocation) {
          l.notes.push_back(which + ": UDF anchor at block " + std::to_string(base + 256) + ": " +
                            anchor.notAnchor.value_or("no extent") + ".");
        } else {
          const std::uint32_t blocks =
              std::clamp<std::uint32_t>(*anchor.mainLength / 2048, 1, kMostVdsBlocks);
          const LongResult v = send(Read10(*anchor.mainLocation, blocks));
          std::optional<std::string> lvid;
          if (v.ok()) {
            const Answer vds = v.Received();
            for (std::size_t b = 0; b * 2048 < vds.size() && !lvid; ++b) {
              const Answer block = vds.subspan(b * 2048, std::min<std::size_t>(2048, vds.size() - b * 2048));
              const auto tag = DecodeUdfTag(block);
              if (!tag || !tag->checksumOk || tag->identifier == 8) break;
              lvid = DecodeUdfLogicalVolumeId(block);
            }
          }
          if (lvid) {
            names.udfLogicalVolume = lvid;
            any = true;
          } else {
            l.notes.push_back(which + ": no UDF logical volume descriptor in the main volume "
                              "descriptor sequence" +
                              (v.ok() ? std::string() : " (the read " + Refusal(v.record) + ")") +
                              ".");
          }
        }
      }
      if (pvd.notPvd && !nsr)
        l.notes.push_back(which + ": block " + std::to_string(base + 16) + " is no primary volume "
                          "descriptor: " + *pvd.notPvd + ".");
      if (any) s.volume = names;
    }
  }

  // Disc IDs from the table of contents, for a CD with audio.
  if (l.cd && !audio.empty() && !toc.tracks.empty() && toc.faulty) {
    l.notes.push_back("Disc IDs: the table of contents has faults (above); none computed.");
  } else if (l.cd && !audio.empty() && !toc.tracks.empty()) {
    DiscIdToc t;
    t.firstTrack = toc.tracks.begin()->first;
    t.lastTrack = toc.tracks.rbegin()->first;
    std::vector<bool> isAudio;
    for (auto& [n, tt] : toc.tracks) {
      t.starts.push_back(tt.start);
      isAudio.push_back((tt.control & 0x04) == 0);
    }
    std::optional<std::int32_t> leadOut;
    for (auto& [n, s] : toc.sessions)
      if (s.leadOut) leadOut = s.leadOut;
    const bool contiguous =
        t.starts.size() == static_cast<std::size_t>(t.lastTrack - t.firstTrack + 1);
    if (leadOut && contiguous) {
      t.leadOut = *leadOut;
      DiscIds ids;
      ids.freedb = FreedbDiscId(t);
      const DiscIdToc mb = MusicBrainzTable(t, isAudio);
      ids.musicBrainz = MusicBrainzDiscId(mb);
      ids.tocString = std::to_string(mb.firstTrack) + " " + std::to_string(mb.lastTrack) + " " +
                      std::to_string(mb.leadOut + 150);
      for (std::int32_t s : mb.starts) ids.tocString += " " + std::to_string(s + 150);
      if (!ids.freedb || !ids.musicBrainz)
        l.notes.push_back("Disc IDs: the table of contents is not one they can be computed from.");
      l.discIds = ids;
    } else {
      l.notes.push_back(std::string("Disc IDs: ") +
                        (leadOut ? "the table of contents misses tracks"
                                 : "the table of contents gives no lead-out") +
                        "; none computed.");
    }
  }
  return l;
}
