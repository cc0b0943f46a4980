// The readability scan: one value for a whole scan of a disc (or of a range of it), filled by
// RunScan (ScanRun.h) and read by the renderers. Its size does not grow with the disc: results are
// ranges, never an entry per block, and the measured curve is at most kMaxCurveSamples points.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/TrackTable.h"

namespace scan {

inline constexpr std::size_t kMaxCurveSamples = 1000;

enum class Family : std::uint8_t { kCd, kDvd, kBd };
const char* FamilyName(Family family);  // "CD", "DVD", "BD"

// The histogram of command times, in bins below 3, 10, 50, 150 and 500 ms and from 500 ms on.
inline constexpr std::array<int, 5> kHistogramLimitsMs = {3, 10, 50, 150, 500};

struct CurvePoint {
  std::uint32_t block = 0;  // where the sample's blocks start
  double x = 0;             // speed in x of the medium's family
  bool operator==(const CurvePoint&) const = default;
};

// Blocks a drive could not read, with the sense it gave.
struct UnreadableRange {
  std::uint32_t first = 0, last = 0;
  std::string sense;  // "3/11/05"
  std::string words;  // "L-EC uncorrectable error"
  bool operator==(const UnreadableRange&) const = default;
};

// Blocks read with C2 error pointers set, and how many bits.
struct C2Range {
  std::uint32_t first = 0, last = 0;
  std::uint64_t bits = 0;
  bool operator==(const C2Range&) const = default;
};

// Blocks read more slowly than the reference curve allows (kSlowFraction).
struct SlowRange {
  std::uint32_t first = 0, last = 0;
  double x = 0;     // the slowest command's speed in the range
  double refX = 0;  // the reference there
  bool operator==(const SlowRange&) const = default;
};

// Blocks unreadable, or with C2 errors, by the way the disc was written, never damage.
enum class ByDesign : std::uint8_t {
  kTaoRunOut,   // the last 2 blocks of a CD-R track written track at once
  kSessionGap,  // between two sessions: lead-out, lead-in and pre-gap; not read
  kTrackEndC2,  // C2 errors within the last kTrackEndC2Blocks of a CD-R track
};
const char* ByDesignName(ByDesign kind);  // "TAO run-out", "gap between sessions", ...

struct ByDesignRange {
  std::uint32_t first = 0, last = 0;
  ByDesign kind = ByDesign::kTaoRunOut;
  bool read = true;         // false: not read (a gap between sessions)
  bool unreadable = false;  // the drive failed on it
  std::uint64_t c2Bits = 0;
  std::string sense;        // the first failure's sense, "5/64/00" (an unreadable range)
  bool operator==(const ByDesignRange&) const = default;
};

inline constexpr std::uint32_t kTaoRunOutBlocks = 2;
inline constexpr std::uint32_t kTrackEndC2Blocks = 7;  // link, run-in and run-out of a track's end
// A command is slow below this share of the reference speed at its first block.
inline constexpr double kSlowFraction = 0.5;
// Contiguous slow commands make a slow zone once there are at least two of them and they cover at
// least 64 blocks (128 KiB). Fewer is a hiccup of the host, the bus or the drive between two
// commands (a process scheduled in, a cache refill), not a zone of the disc.
inline constexpr std::uint32_t kMinSlowZoneBlocks = 64;
inline constexpr std::uint32_t kMinSlowZoneCommands = 2;

// One session's blocks as the scan read them: hashed (SHA-256) and compared with an image file.
struct SessionCheck {
  std::uint8_t session = 1;
  std::uint32_t first = 0, last = 0;  // the session's blocks within the scanned range
  std::uint64_t blocksRead = 0;
  std::uint64_t blocksNotRead = 0;    // unreadable or not reached: neither hashed nor compared
  // Over the blocks read, in order: given when asked for and when the blocks not read are
  // by-design ones alone (a TAO run-out); nothing after damage or a stop.
  std::optional<std::string> sha256;
  // Against the image (block N at byte N * 2048): blocks compared, the first that differs, and
  // blocks read past the image's end.
  std::uint64_t compared = 0;
  std::optional<std::uint32_t> firstDifference;
  std::uint64_t pastImage = 0;
  bool operator==(const SessionCheck&) const = default;
};

struct ContentCheck {
  bool sha256 = false;              // hashes asked for
  std::optional<std::string> image; // the image file's name
  std::uint64_t imageBlocks = 0;    // its size in blocks (a last partial one counted)
  std::string imageProblem;         // why the image could not be read; empty when it could
  std::vector<SessionCheck> sessions;
  bool operator==(const ContentCheck&) const = default;
};
// Whether a session matches the image: blocks compared, none differs and none lies past the
// image's end (blocks not read are counted apart).
bool Matches(const ContentCheck& check, const SessionCheck& session);

// What tells this disc from another with the same tracks: the ATIP (CD-R/RW) or the media ID
// (DVD, BD), and the first data session's ISO 9660 volume name and creation date.
struct DiscIdentity {
  std::string mediumId;                // "ATIP 97:26:66, lead-out 79:59:74, CD-R", "MCC 03RG20"
  std::optional<std::string> volume;   // the primary volume descriptor's volume identifier
  std::optional<std::string> created;  // its creation date, as the layout report shows it
  bool operator==(const DiscIdentity&) const = default;
};

// The files that lie on unreadable blocks, from the ISO 9660 directory where it can be read.
struct LostFiles {
  bool walked = false;             // a directory tree was found and walked
  std::vector<std::string> files;  // the first kLostFilesListed
  std::uint64_t more = 0;          // affected files beyond them
  std::vector<std::string> notes;  // what of the tree could not be read
  bool operator==(const LostFiles&) const = default;
};
inline constexpr std::size_t kLostFilesListed = 20;

enum class Verdict : std::uint8_t { kGood, kDegrading, kDataLost, kIncomplete };
const char* VerdictText(Verdict verdict);  // "good", "degrading, copy it now", "data lost", ...

struct Scan {
  std::uint8_t haId = 0, targetId = 0;
  bool inUse = false;  // another program held the drive: nothing was read
  Family family = Family::kCd;
  std::uint16_t profile = 0;  // GET CONFIGURATION's current profile, 0 when refused
  bool recordable = false;    // CD-R/RW: its track ends may hold run-out and C2
  std::uint32_t firstBlock = 0, lastBlock = 0;  // the scanned range, both included
  std::uint32_t discLastBlock = 0;              // READ CAPACITY's last block
  // Blocks a read command: as many as fit 128 KiB or the adapter's smaller limit, whole ECC
  // units on DVD (16 blocks) and BD (32); 0 when nothing was read.
  std::uint32_t commandBlocks = 0;
  std::string readCommand;                      // "READ CD", "READ(12)"
  std::string c2Layout = "none";                // "294", "296" or "none" (CD), "none" otherwise
  std::optional<TrackTable> tracks;

  // Speed.
  std::optional<double> requestedX;          // --speed
  std::string speedNote;                     // a plain line on the chosen speed, or empty
  std::vector<CurvePoint> nominal;           // GET PERFORMANCE type 00h, in x; empty when refused
  std::vector<CurvePoint> measured;          // at most kMaxCurveSamples
  std::string curveShape;                    // "CLV", "CAV", "P-CAV", or "" when too short to tell
  std::array<std::uint64_t, 6> histogram{};  // commands by time (kHistogramLimitsMs)

  // Results.
  std::uint64_t commands = 0;
  std::uint64_t blocksRead = 0;        // read without failure
  std::uint64_t blocksUnreadable = 0;  // outside by-design ranges
  std::uint64_t c2Bits = 0;            // outside by-design ranges
  std::vector<UnreadableRange> unreadable;
  std::vector<C2Range> c2;
  std::vector<SlowRange> slow;
  std::vector<ByDesignRange> byDesign;

  DiscIdentity identity;
  std::optional<ContentCheck> content;  // with --sha256 or --image
  LostFiles lostFiles;                  // with unreadable blocks

  bool complete = false;
  std::string stopped;             // why it stopped early: "cancelled", "drive gone", ...
  std::vector<std::string> notes;  // plain lines: refusals, what was not asked and why
  std::uint64_t elapsedUs = 0;     // the scan's time on its clock

  Verdict verdict = Verdict::kIncomplete;
  bool tryAnotherDrive = false;      // a bad verdict from one drive alone
  std::vector<std::string> reasons;  // why the verdict is what it is, a line each
};

// The nominal speed at `block`: straight between the points of the scan's nominal curve (pairs
// of a descriptor's start and end), the last point's past them; 0 without a curve.
double NominalAt(const Scan& scan, std::uint32_t block);

// The verdict of a scan from its results, with its reasons (the README states these rules):
// - "data lost": a block outside every by-design range could not be read;
// - else "degrading, copy it now": C2 errors or slow zones outside by-design ranges;
// - else "good" for a whole scan, "incomplete" for one that stopped early;
// and "try another drive" with "data lost" and "degrading" while one drive alone has read the
// disc (`drivesUsed`).
void Judge(Scan& scan, unsigned drivesUsed = 1);

}  // namespace scan
