#include "scan/ScanRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>

#include "aspi/Aspi.h"
#include "base/BigEndian.h"
#include "base/MediaFamily.h"
#include "base/Sha256.h"
#include "disc/IsoFiles.h"
#include "disc/answers/Volume.h"
#include "drive/answers/Performance.h"
#include "media/Identification.h"
#include "media/answers/Atip.h"
#include "scan/Sense.h"
#include "scsi/RequestLayer.h"

namespace scan {
namespace {

constexpr std::size_t kC2Bytes = 294;
constexpr std::uint32_t kUserData = 2048;

double KbPerX(Family f) {
  switch (f) {
    case Family::kDvd:
      return 1385.0;
    case Family::kBd:
      return 4495.5;
    case Family::kCd:
      break;
  }
  return 176.4;
}

// User data blocks a second at 1x.
double BlocksPerSecondAtX1(Family f) {
  return f == Family::kCd ? 75.0 : KbPerX(f) * 1000.0 / kUserData;
}

// The blocks the medium's error correction reads as one: a read starts on their boundary.
std::uint32_t EccBlocks(Family f) {
  switch (f) {
    case Family::kDvd:
      return 16;  // an ECC block
    case Family::kBd:
      return 32;  // a cluster
    case Family::kCd:
      break;
  }
  return 1;
}

// The data area a read asks for at most: the kernel's read-ahead asks a drive for 128 KiB a
// command, so the scan sends no more commands than a copy of the disc does.
constexpr std::uint32_t kReadBytes = 0x20000;

// Blocks a read command, `stride` bytes each, within `maxTransfer` bytes: whole ECC units (DVD,
// BD), or blocks (CD); where not even one unit fits, the largest power of two of blocks that does,
// so reads still start on unit boundaries.
std::uint32_t CommandBlocks(Family f, std::uint32_t stride, std::uint32_t maxTransfer) {
  const std::uint32_t fit = std::max<std::uint32_t>(std::min(maxTransfer, kReadBytes) / stride, 1);
  const std::uint32_t ecc = EccBlocks(f);
  if (fit >= ecc) return fit / ecc * ecc;
  return std::bit_floor(fit);
}

// The blocks read, session by session, into a hash and against an image file. Blocks come in
// rising order (units, then a failed unit's blocks one by one), so each session's hash streams.
class ContentChecker {
 public:
  ContentChecker(const ScanRequest& request, Scan& scan) : s_(scan) {
    ContentCheck check;
    check.sha256 = request.sha256;
    check.image = request.image;
    if (s_.tracks && !s_.tracks->tracks.empty()) {
      for (const Track& t : s_.tracks->tracks) {
        if (t.size == 0) continue;
        if (check.sessions.empty() || check.sessions.back().session != t.session)
          check.sessions.push_back({t.session, t.start, t.End() - 1});
        else
          check.sessions.back().last = t.End() - 1;
      }
    }
    if (check.sessions.empty()) check.sessions.push_back({1, s_.firstBlock, s_.lastBlock});
    // Clipped to the scanned range; a session outside it is left out.
    std::erase_if(check.sessions, [&](SessionCheck& c) {
      c.first = std::max(c.first, s_.firstBlock);
      c.last = std::min(c.last, s_.lastBlock);
      return c.first > c.last;
    });
    hashes_.resize(check.sessions.size());
    if (check.image) {
      fd_ = ::open(check.image->c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        check.imageProblem = std::strerror(errno);
      } else if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        check.imageProblem = "not a regular file";
      } else {
        imageBytes_ = static_cast<std::uint64_t>(st.st_size);
        if (S_ISBLK(st.st_mode)) imageBytes_ = static_cast<std::uint64_t>(::lseek(fd_, 0, SEEK_END));
        check.imageBlocks = (imageBytes_ + kUserData - 1) / kUserData;
      }
      if (!check.imageProblem.empty() && fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
    s_.content = std::move(check);
  }
  ~ContentChecker() {
    if (fd_ >= 0) ::close(fd_);
  }
  ContentChecker(const ContentChecker&) = delete;
  ContentChecker& operator=(const ContentChecker&) = delete;

  // `count` blocks from `block`, each `stride` bytes apart in `bytes`, its user data first.
  void Read(std::uint32_t block, std::uint32_t count, std::span<const std::uint8_t> bytes,
            std::size_t stride) {
    auto& sessions = s_.content->sessions;
    if (fd_ >= 0) {
      image_.resize(std::size_t{count} * kUserData);
      const ssize_t got = ::pread(fd_, image_.data(), image_.size(),
                                  static_cast<off_t>(std::uint64_t{block} * kUserData));
      imageGot_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t b = block + i;
      while (at_ < sessions.size() && sessions[at_].last < b) ++at_;
      if (at_ == sessions.size() || sessions[at_].first > b) continue;
      if (std::size_t{i} * stride + kUserData > bytes.size()) break;
      const auto data = bytes.subspan(std::size_t{i} * stride, kUserData);
      SessionCheck& c = sessions[at_];
      ++c.blocksRead;
      if (s_.content->sha256) hashes_[at_].Update(data);
      if (fd_ < 0) continue;
      if ((std::size_t{i} + 1) * kUserData > imageGot_) {
        ++c.pastImage;
        continue;
      }
      ++c.compared;
      if (!c.firstDifference &&
          std::memcmp(data.data(), image_.data() + std::size_t{i} * kUserData, kUserData) != 0)
        c.firstDifference = b;
    }
  }

  void Finish() {
    auto& sessions = s_.content->sessions;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      SessionCheck& c = sessions[i];
      c.blocksNotRead = std::uint64_t{c.last} - c.first + 1 - c.blocksRead;
      std::uint64_t byDesign = 0;
      for (const ByDesignRange& r : s_.byDesign)
        if (r.unreadable && r.first <= c.last && r.last >= c.first)
          byDesign += std::uint64_t{std::min(r.last, c.last)} - std::max(r.first, c.first) + 1;
      if (s_.content->sha256 && c.blocksNotRead == byDesign) c.sha256 = hashes_[i].FinalHex();
    }
  }

 private:
  Scan& s_;
  std::vector<base::Sha256> hashes_;
  std::size_t at_ = 0;  // the session of the last block
  int fd_ = -1;
  std::uint64_t imageBytes_ = 0;
  std::vector<std::uint8_t> image_;  // one unit's blocks of the image
  std::size_t imageGot_ = 0;
};

// The bits set in C2 error pointers, eight bytes at a time: nearly every block has none.
std::uint64_t CountBits(std::span<const std::uint8_t> bytes) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    bits += static_cast<std::uint64_t>(std::popcount(word));
  }
  for (; i < bytes.size(); ++i) bits += static_cast<std::uint64_t>(std::popcount(bytes[i]));
  return bits;
}

class Engine {
 public:
  Engine(const ScanRequest& request, Scan& scan)
      : req_(request), s_(scan), clock_(request.clock ? *request.clock : *base::MachineClock()) {}

  void Run();

 private:
  struct Extent {
    std::uint32_t first, last;
  };
  // A command's outcome with its time.
  struct Timed {
    LongResult result;
    std::uint64_t us = 0;
  };

  bool Cancelled() const { return req_.cancel != nullptr && req_.cancel->load(); }
  // A read, timed, in the data area of an earlier one (Recycle).
  Timed Send(const ScsiCommand& command);
  void Recycle(Timed& t) { spare_ = std::move(t.result.data); }
  // One command, counted; `area` is a data area to reuse (Recycle), or none.
  LongResult Ask(const ScsiCommand& command, std::vector<std::uint8_t> area = {}) {
    ++s_.commands;
    return ExecLongScsiCommand(s_.haId, s_.targetId, command, std::move(area));
  }
  bool Gone(const LongResult& r) const;

  void Identify();
  void ReadIdentity();
  void FindLostFiles();
  std::optional<std::vector<std::uint8_t>> ReadFileSystem(std::uint32_t first, std::uint32_t count);
  void ReadNominal();
  void SetSpeed();
  void ProbeC2();
  std::vector<Extent> Plan();
  ScsiCommand ReadCommand(std::uint32_t block, std::uint32_t count, bool pastCache) const;
  std::uint32_t StrideOf() const { return kUserData + static_cast<std::uint32_t>(c2Bytes_); }

  // One unit read: true to go on, false when the scan must stop.
  bool ReadUnit(std::uint32_t block, std::uint32_t count);
  bool Isolate(std::uint32_t block, std::uint32_t count);
  void Account(std::uint32_t block, std::uint32_t count, std::uint64_t us, bool afterSeek,
               const LongResult& r);
  void AddUnreadable(std::uint32_t block, const LongResult& r);
  void AddC2(std::uint32_t block, std::uint64_t bits);
  void AddByDesign(ByDesign kind, std::uint32_t block, bool unreadable, std::uint64_t bits,
                   const std::string& sense = {});
  void AddSlow(std::uint32_t first, std::uint32_t last, double x, double ref);
  // The last slow zone, when it can grow no more and is too short to be one (kMinSlowZoneBlocks,
  // kMinSlowZoneCommands).
  void DropShortSlowZone();
  const Track* TrackOf(std::uint32_t block) const;
  // The measured curve from the buckets filled so far.
  std::vector<CurvePoint> Curve() const;
  void Finish();

  const ScanRequest& req_;
  Scan& s_;
  base::Clock& clock_;
  std::size_t c2Bytes_ = 0;  // 0, 294 or 296
  std::uint64_t total_ = 0, done_ = 0;
  std::optional<std::uint32_t> next_;  // where the last read ended
  double fastest_ = 0;                 // the fastest speed measured, for a disc without nominal
  std::uint32_t slowCommands_ = 0;     // the commands of the last slow zone
  std::vector<std::uint8_t> spare_;    // the last read's data area, for the next
  // The curve: fixed buckets of blocks, each with the first block measured in it, its blocks
  // and their time.
  struct Bucket {
    std::uint32_t first = 0;
    std::uint64_t blocks = 0, us = 0;
  };
  std::uint32_t bucketBlocks_ = 1;
  std::vector<Bucket> buckets_;
  std::optional<ContentChecker> checker_;
  std::optional<DirectoryRecord> root_;  // the first data session's ISO 9660 root directory
};

Engine::Timed Engine::Send(const ScsiCommand& command) {
  const auto before = clock_.Now();
  Timed t{Ask(command, std::move(spare_)), 0};
  const auto after = clock_.Now();
  t.us = after > before ? static_cast<std::uint64_t>((after - before).count()) : 0;
  const double ms = t.us / 1000.0;
  std::size_t bin = 0;
  while (bin < kHistogramLimitsMs.size() && ms >= kHistogramLimitsMs[bin]) ++bin;
  ++s_.histogram[bin];
  return t;
}

bool Engine::Gone(const LongResult& r) const {
  if (r.ok()) return false;
  // No device answered the selection, or the backend saw the device go; any other failure (a
  // command timeout on a disc the drive retries on) is the disc's, isolated as unreadable.
  return r.record.hostStatus == HASTAT_SEL_TO || aspi::DeviceGone(s_.haId, s_.targetId);
}

void Engine::Identify() {
  const LongResult config = Ask(commands::GetConfiguration);
  if (config.ok() && config.Received().size() >= 8) {
    s_.profile = be::Read16(config.Received(), 6);
    switch (FamilyOfProfile(s_.profile)) {
      case MediaFamily::DVD:
      case MediaFamily::HdDvd:
        s_.family = Family::kDvd;
        break;
      case MediaFamily::BD:
        s_.family = Family::kBd;
        break;
      default:
        s_.family = Family::kCd;
        break;
    }
    s_.recordable = s_.profile == 0x09 || s_.profile == 0x0A;
  } else {
    s_.notes.push_back("GET CONFIGURATION refused: the disc is read as a CD");
  }
  s_.readCommand = s_.family == Family::kCd ? "READ CD" : "READ(12)";
}

std::optional<std::vector<std::uint8_t>> Engine::ReadFileSystem(std::uint32_t first,
                                                                 std::uint32_t count) {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t{count} * kUserData);
  constexpr std::uint32_t kMost = 32;  // 64 KiB a command
  for (std::uint32_t done = 0; done < count;) {
    if (Cancelled()) return std::nullopt;
    const std::uint32_t n = std::min(kMost, count - done);
    ScsiCommand read{"READ(10)", 10, {0x28, 0}, n * kUserData};
    be::Write32(read.cdb, 2, first + done);
    read.cdb[7] = static_cast<std::uint8_t>(n >> 8);
    read.cdb[8] = static_cast<std::uint8_t>(n);
    const LongResult r = Ask(read);
    if (!r.ok() || r.Received().size() < std::size_t{n} * kUserData) return std::nullopt;
    out.insert(out.end(), r.Received().begin(), r.Received().begin() + n * kUserData);
    done += n;
  }
  return out;
}

void Engine::ReadIdentity() {
  DiscIdentity& id = s_.identity;
  if (s_.family == Family::kCd && s_.recordable) {
    const LongResult r = Ask(commands::ReadTocPmaAtip);
    if (r.ok()) {
      const Atip atip = DecodeAtip(r.Received());
      if (atip.leadIn && atip.indexed.valid) {
        char text[96];
        std::snprintf(text, sizeof text, "ATIP lead-in %02u:%02u:%02u, last lead-out %02u:%02u:%02u, %s",
                      atip.leadIn->minute, atip.leadIn->second, atip.leadIn->frame,
                      atip.indexed.lastPossibleLeadOut.minute,
                      atip.indexed.lastPossibleLeadOut.second,
                      atip.indexed.lastPossibleLeadOut.frame,
                      atip.indexed.rewritable ? "CD-RW" : "CD-R");
        id.mediumId = text;
      }
    }
  } else if (s_.family != Family::kCd) {
    std::optional<MediaIdentification> found;
    switch (MediaIdSourceOf(s_.profile)) {
      case MediaIdSource::DvdPreRecorded:
        if (const LongResult r = Ask(commands::ReadDvdPreRecorded); r.ok())
          found = IdentificationOf(s_.profile, DecodeDvdPreRecorded(r.Received()));
        break;
      case MediaIdSource::DvdAdip:
        if (const LongResult r = Ask(commands::ReadDvdAdip); r.ok())
          found = IdentificationOf(s_.profile, DecodeDvdAdip(r.Received()));
        break;
      case MediaIdSource::BdDiscInformation:
        if (const LongResult r = Ask(commands::ReadBdDiscInfo); r.ok())
          found = IdentificationOf(s_.profile, DecodeBdDiscInformation(r.Received()));
        break;
      default:
        break;
    }
    if (found && found->manufacturerId)
      id.mediumId = *found->manufacturerId +
                    (found->mediaTypeId ? "/" + *found->mediaTypeId : std::string());
  }
  // The primary volume descriptor: block 16 of the first session whose first track has one.
  std::vector<std::uint32_t> starts;
  if (s_.tracks) {
    for (std::size_t i = 0; i < s_.tracks->tracks.size() && starts.size() < 3; ++i)
      if (i == 0 || s_.tracks->tracks[i].session != s_.tracks->tracks[i - 1].session)
        starts.push_back(s_.tracks->tracks[i].start);
  } else {
    starts.push_back(0);
  }
  for (const std::uint32_t start : starts) {
    if (std::uint64_t{start} + 16 > s_.discLastBlock) continue;
    const auto block = ReadFileSystem(start + 16, 1);
    if (!block) continue;
    const PrimaryVolume pvd = DecodePrimaryVolume(*block);
    if (pvd.notPvd) continue;
    id.volume = pvd.volume;
    id.created = pvd.created;
    root_ = DecodeRootRecord(*block);
    return;
  }
}

void Engine::FindLostFiles() {
  if (s_.unreadable.empty() || !root_ || Cancelled()) return;
  std::vector<BlockSpan> damaged;
  for (const UnreadableRange& r : s_.unreadable) damaged.push_back({r.first, r.last});
  const AffectedFiles found = FilesOnBlocks(
      [&](std::uint32_t first, std::uint32_t count) { return ReadFileSystem(first, count); },
      *root_, s_.discLastBlock + 1, damaged, IsoWalkLimits{.listed = kLostFilesListed});
  s_.lostFiles.walked = true;
  s_.lostFiles.files = found.files;
  s_.lostFiles.more = found.more;
  s_.lostFiles.notes = found.notes;
}

void Engine::ReadNominal() {
  const LongResult perf = Ask(commands::GetPerformanceRead);
  if (!perf.ok()) {
    s_.notes.push_back(
        "GET PERFORMANCE refused: no nominal curve; slow zones are measured "
        "against the fastest speed read so far");
    return;
  }
  const auto decoded = DecodePerformance(perf.Received());
  if (!decoded) return;
  for (const PerformanceDescriptor& d : decoded->descriptors) {
    s_.nominal.push_back({d.startLba, d.startSpeed / KbPerX(s_.family)});
    s_.nominal.push_back({d.endLba, d.endSpeed / KbPerX(s_.family)});
  }
}

void Engine::SetSpeed() {
  if (!req_.speedX) return;
  s_.requestedX = req_.speedX;
  const char* command = s_.family == Family::kCd ? "SET CD SPEED" : "SET STREAMING";
  if (aspi::DeviceWriteAccess(s_.haId, s_.targetId) == aspi::WriteAccess::kRefused) {
    s_.speedNote = std::string("the drive reads at its default speed: setting one (") + command +
                   ") needs write access to the device, which opens for reading only here";
    return;
  }
  const auto kbps = static_cast<std::uint32_t>(std::lround(*req_.speedX * KbPerX(s_.family)));
  LongResult r;
  if (s_.family == Family::kCd) {
    ScsiCommand set{"SET CD SPEED", 12, {0xBB, 0, 0, 0, 0xFF, 0xFF}, 0};
    set.cdb[2] = static_cast<std::uint8_t>(std::min<std::uint32_t>(kbps, 0xFFFE) >> 8);
    set.cdb[3] = static_cast<std::uint8_t>(std::min<std::uint32_t>(kbps, 0xFFFE));
    r = Ask(set);
  } else {
    // One performance descriptor: the whole disc, read and write at kbps per second.
    std::vector<std::uint8_t> descriptor(28, 0);
    be::Write32(descriptor, 8, s_.lastBlock);
    be::Write32(descriptor, 12, kbps);
    be::Write32(descriptor, 16, 1000);
    be::Write32(descriptor, 20, kbps);
    be::Write32(descriptor, 24, 1000);
    const ScsiCommand set{"SET STREAMING", 12, {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, 0};
    ++s_.commands;
    r = ExecSendScsiCommand(s_.haId, s_.targetId, set, descriptor);
  }
  char x[32];
  std::snprintf(x, sizeof x, "%gx", *req_.speedX);
  if (r.ok())
    s_.speedNote = std::string("speed set to ") + x + " (" + command + ")";
  else
    s_.speedNote = std::string("the drive refused ") + command + " to " + x +
                   ": it reads at its default speed";
}

void Engine::ProbeC2() {
  if (s_.family != Family::kCd) return;
  for (const std::size_t layout : {kC2Bytes, kC2Bytes + 2}) {
    c2Bytes_ = layout;
    const LongResult r = Ask(ReadCommand(s_.firstBlock, 1, false));
    if (r.ok() && r.Received().size() >= kUserData + layout) {
      s_.c2Layout = std::to_string(layout);
      return;
    }
  }
  c2Bytes_ = 0;
  s_.c2Layout = "none";
  s_.notes.push_back("the drive gives no C2 error pointers: C2 errors are not counted");
}

ScsiCommand Engine::ReadCommand(std::uint32_t block, std::uint32_t count, bool pastCache) const {
  if (s_.family == Family::kCd) {
    // READ CD: any sector type, user data, and the C2 error field asked for.
    ScsiCommand c{"READ CD", 12, {0xBE, 0}, count * StrideOf()};
    be::Write32(c.cdb, 2, block);
    c.cdb[6] = static_cast<std::uint8_t>(count >> 16);
    c.cdb[7] = static_cast<std::uint8_t>(count >> 8);
    c.cdb[8] = static_cast<std::uint8_t>(count);
    c.cdb[9] = static_cast<std::uint8_t>(0x10 | (c2Bytes_ == kC2Bytes       ? 0x02
                                                 : c2Bytes_ == kC2Bytes + 2 ? 0x04
                                                                            : 0x00));
    return c;
  }
  ScsiCommand c{"READ(12)",
                12,
                {0xA8, static_cast<std::uint8_t>(pastCache ? 0x08 : 0x00)},
                count * kUserData};
  be::Write32(c.cdb, 2, block);
  be::Write32(c.cdb, 6, count);
  return c;
}

std::vector<Engine::Extent> Engine::Plan() {
  std::vector<Extent> extents;
  const std::uint32_t lo = s_.firstBlock, hi = s_.lastBlock;
  if (!s_.tracks) {
    extents.push_back({lo, hi});
  } else {
    const auto& tracks = s_.tracks->tracks;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const Track& t = tracks[i];
      if (t.size == 0) continue;
      const std::uint32_t first = std::max(t.start, lo), last = std::min(t.End() - 1, hi);
      if (first <= last) {
        if (!extents.empty() && extents.back().last + 1 == first)
          extents.back().last = last;
        else
          extents.push_back({first, last});
      }
      if (i + 1 < tracks.size() && tracks[i + 1].session != t.session &&
          tracks[i + 1].start > t.End()) {
        const std::uint32_t gapFirst = std::max(t.End(), lo);
        const std::uint32_t gapLast = std::min(tracks[i + 1].start - 1, hi);
        if (gapFirst <= gapLast)
          s_.byDesign.push_back({gapFirst, gapLast, ByDesign::kSessionGap, false, false, 0});
      }
    }
  }
  for (const Extent& e : extents) total_ += std::uint64_t{e.last} - e.first + 1;
  return extents;
}

const Track* Engine::TrackOf(std::uint32_t block) const {
  if (!s_.tracks) return nullptr;
  const auto& tracks = s_.tracks->tracks;
  const auto it = std::upper_bound(tracks.begin(), tracks.end(), block,
                                   [](std::uint32_t b, const Track& t) { return b < t.start; });
  if (it == tracks.begin()) return nullptr;
  const Track& t = *std::prev(it);
  return block < t.End() ? &t : nullptr;
}

void Engine::AddByDesign(ByDesign kind, std::uint32_t block, bool unreadable, std::uint64_t bits,
                         const std::string& sense) {
  for (auto it = s_.byDesign.rbegin(); it != s_.byDesign.rend(); ++it)
    if (it->kind == kind && it->last + 1 == block) {
      it->last = block;
      it->unreadable = it->unreadable || unreadable;
      it->c2Bits += bits;
      if (it->sense.empty()) it->sense = sense;
      return;
    }
  s_.byDesign.push_back({block, block, kind, true, unreadable, bits, sense});
}

void Engine::AddUnreadable(std::uint32_t block, const LongResult& r) {
  const auto& sense = r.record.sense;
  const std::uint8_t key = sense.size() > 2 ? sense[2] & 0x0F : 0;
  const std::uint8_t asc = sense.size() > 12 ? sense[12] : 0;
  const std::uint8_t ascq = sense.size() > 13 ? sense[13] : 0;
  std::string code = sense.size() > 13 ? SenseCode(key, asc, ascq) : "";
  const Track* t = TrackOf(block);
  if (s_.recordable && t != nullptr && block + kTaoRunOutBlocks >= t->End()) {
    AddByDesign(ByDesign::kTaoRunOut, block, true, 0, code);
    return;
  }
  ++s_.blocksUnreadable;
  std::string words = sense.size() > 13          ? SenseWords(key, asc, ascq)
                      : r.record.hostStatus != 0 ? "the adapter failed (host status " +
                                                       std::to_string(r.record.hostStatus) + ")"
                                                 : "no sense";
  if (!s_.unreadable.empty() && s_.unreadable.back().last + 1 == block &&
      s_.unreadable.back().sense == code) {
    s_.unreadable.back().last = block;
    return;
  }
  s_.unreadable.push_back({block, block, std::move(code), std::move(words)});
}

void Engine::AddC2(std::uint32_t block, std::uint64_t bits) {
  if (bits == 0) return;
  const Track* t = TrackOf(block);
  if (s_.recordable && t != nullptr && block + kTrackEndC2Blocks >= t->End()) {
    AddByDesign(ByDesign::kTrackEndC2, block, false, bits);
    return;
  }
  s_.c2Bits += bits;
  if (!s_.c2.empty() && s_.c2.back().last + 1 == block) {
    s_.c2.back().last = block;
    s_.c2.back().bits += bits;
    return;
  }
  s_.c2.push_back({block, block, bits});
}

void Engine::DropShortSlowZone() {
  if (!s_.slow.empty() &&
      (s_.slow.back().last - s_.slow.back().first + 1 < kMinSlowZoneBlocks ||
       slowCommands_ < kMinSlowZoneCommands))
    s_.slow.pop_back();
}

void Engine::AddSlow(std::uint32_t first, std::uint32_t last, double x, double ref) {
  if (!s_.slow.empty() && s_.slow.back().last + 1 != first) DropShortSlowZone();
  if (!s_.slow.empty() && s_.slow.back().last + 1 == first) {
    SlowRange& r = s_.slow.back();
    r.last = last;
    ++slowCommands_;
    if (x < r.x) {
      r.x = x;
      r.refX = ref;
    }
    return;
  }
  s_.slow.push_back({first, last, x, ref});
  slowCommands_ = 1;
}

void Engine::Account(std::uint32_t block, std::uint32_t count, std::uint64_t us, bool afterSeek,
                     const LongResult& r) {
  s_.blocksRead += count;
  if (checker_) checker_->Read(block, count, r.Received(), StrideOf());
  if (c2Bytes_ != 0) {
    const auto bytes = r.Received();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = std::size_t{i} * StrideOf() + kUserData;
      if (at + kC2Bytes > bytes.size()) break;
      AddC2(block + i, CountBits(bytes.subspan(at, kC2Bytes)));
    }
  }
  if (afterSeek || us == 0) return;
  const double x = count / (us / 1e6) / BlocksPerSecondAtX1(s_.family);
  const std::size_t bucket = (block - s_.firstBlock) / bucketBlocks_;
  if (bucket < buckets_.size()) {
    Bucket& into = buckets_[bucket];
    if (into.blocks == 0) into.first = block;
    into.blocks += count;
    into.us += us;
  }
  const double ref = s_.nominal.empty() ? fastest_ : NominalAt(s_, block);
  if (ref > 0 && x < kSlowFraction * ref) AddSlow(block, block + count - 1, x, ref);
  fastest_ = std::max(fastest_, x);
}

bool Engine::ReadUnit(std::uint32_t block, std::uint32_t count) {
  const bool afterSeek = next_ != block;
  Timed t = Send(ReadCommand(block, count, false));
  next_ = block + count;
  if (t.result.ok()) {
    Account(block, count, t.us, afterSeek, t.result);
    Recycle(t);
    return true;
  }
  if (Gone(t.result)) return false;
  Recycle(t);
  // A read of several ECC units: each unit again, past the cache, and only a failing one block
  // by block.
  const std::uint32_t ecc = EccBlocks(s_.family);
  if (ecc == 1 || count <= ecc) return Isolate(block, count);
  for (std::uint32_t u = block; u < block + count;) {
    if (Cancelled()) return false;
    const std::uint32_t n = std::min(ecc - u % ecc, block + count - u);
    Timed again = Send(ReadCommand(u, n, true));
    if (again.result.ok()) {
      Account(u, n, again.us, true, again.result);
      Recycle(again);
    } else {
      if (Gone(again.result)) return false;
      Recycle(again);
      if (!Isolate(u, n)) return false;
    }
    u += n;
  }
  next_.reset();
  return true;
}

bool Engine::Isolate(std::uint32_t block, std::uint32_t count) {
  for (std::uint32_t b = block; b < block + count; ++b) {
    if (Cancelled()) return false;
    Timed t = Send(ReadCommand(b, 1, true));
    if (t.result.ok()) {
      Account(b, 1, t.us, true, t.result);
    } else {
      if (Gone(t.result)) return false;
      AddUnreadable(b, t.result);
    }
    Recycle(t);
  }
  next_.reset();  // the next unit comes after a pause
  return true;
}

std::vector<CurvePoint> Engine::Curve() const {
  std::vector<CurvePoint> curve;
  for (const Bucket& b : buckets_)
    if (b.blocks != 0 && b.us != 0)
      curve.push_back({b.first, b.blocks / (b.us / 1e6) / BlocksPerSecondAtX1(s_.family)});
  return curve;
}

void Engine::Finish() {
  DropShortSlowZone();
  s_.measured = Curve();
  // The curve's shape: flat (CLV), rising throughout (CAV), or rising then flat (P-CAV).
  const auto& m = s_.measured;
  if (m.size() >= 10) {
    const std::size_t tenth = m.size() / 10;
    auto mean = [&](std::size_t from, std::size_t to) {
      double sum = 0;
      for (std::size_t i = from; i < to; ++i) sum += m[i].x;
      return sum / static_cast<double>(to - from);
    };
    const double start = mean(0, tenth), end = mean(m.size() - tenth, m.size());
    // A CAV curve reaches its last speed only near the disc's end (x grows as the square root
    // of the block: 97% of it at 93% of the blocks from 20x to 48x); a P-CAV curve reaches it
    // earlier and holds it. Told by where, not by how many samples: a gap has none.
    const auto top =
        std::find_if(m.begin(), m.end(), [&](const CurvePoint& p) { return p.x >= end * 0.97; });
    const double span = std::max<double>(s_.lastBlock - s_.firstBlock, 1);
    const double where = (top->block - s_.firstBlock) / span;
    if (end < start * 1.15)
      s_.curveShape = "CLV";
    else if (where < 0.8)
      s_.curveShape = "P-CAV";
    else
      s_.curveShape = "CAV";
  }
  std::sort(s_.byDesign.begin(), s_.byDesign.end(),
            [](const ByDesignRange& a, const ByDesignRange& b) { return a.first < b.first; });
}

void Engine::Run() {
  Identify();
  const LongResult capacity = Ask(commands::ReadCapacity);
  if (!capacity.ok() || capacity.Received().size() < 4) {
    s_.stopped = "READ CAPACITY failed: no disc to read";
    return;
  }
  const std::uint32_t last = be::Read32(capacity.Received(), 0);
  s_.discLastBlock = last;
  s_.firstBlock = std::min(req_.first.value_or(0), last);
  s_.lastBlock = std::clamp(req_.last.value_or(last), s_.firstBlock, last);
  MmcTrackTable mmc;
  TrackTableSource& source = req_.tracks != nullptr ? *req_.tracks : mmc;
  s_.tracks = source.Read(s_.haId, s_.targetId);
  ReadIdentity();
  ReadNominal();
  SetSpeed();
  ProbeC2();
  s_.commandBlocks = CommandBlocks(s_.family, StrideOf(), AdapterMaxTransfer(s_.haId));

  const std::uint64_t span = std::uint64_t{s_.lastBlock} - s_.firstBlock + 1;
  bucketBlocks_ = static_cast<std::uint32_t>((span + kMaxCurveSamples - 1) / kMaxCurveSamples);
  buckets_.assign((span + bucketBlocks_ - 1) / bucketBlocks_, Bucket{});

  const auto startTime = clock_.Now();
  const std::vector<Extent> extents = Plan();
  if (req_.sha256 || req_.image) checker_.emplace(req_, s_);
  bool going = true;
  for (const Extent& e : extents) {
    std::uint32_t b = e.first;
    while (going && b <= e.last) {
      if (Cancelled()) {
        s_.stopped = "cancelled";
        going = false;
        break;
      }
      // DVD and BD reads start on multiples of their size, and so on ECC blocks and clusters;
      // CD reads follow the extent.
      std::uint32_t n =
          s_.family == Family::kCd ? s_.commandBlocks : s_.commandBlocks - b % s_.commandBlocks;
      n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::uint64_t{e.last} - b + 1));
      if (!ReadUnit(b, n)) {
        s_.stopped = Cancelled() ? "cancelled" : "drive gone";
        going = false;
        break;
      }
      done_ += n;
      if (req_.progress) req_.progress(done_, total_);
      if (req_.live)
        req_.live(done_, total_, [this] {
          Scan sofar = s_;
          sofar.measured = Curve();
          return sofar;
        });
      b += n;
      if (b == 0) break;  // wrapped past the last address
    }
    if (!going) break;
  }
  s_.complete = going;
  s_.elapsedUs = static_cast<std::uint64_t>((clock_.Now() - startTime).count());
  Finish();
  if (checker_) checker_->Finish();
  if (going) FindLostFiles();
}

}  // namespace

Scan RunScan(const ScanRequest& request) {
  Scan scan;
  scan.haId = request.haId;
  scan.targetId = request.targetId;
  {
    const DriveHold hold(request.haId, request.targetId);
    if (hold.inUseByAnother()) {
      scan.inUse = true;
      scan.stopped = kDriveInUseLine;
    } else {
      Engine(request, scan).Run();
    }
  }
  Judge(scan);
  return scan;
}

}  // namespace scan
