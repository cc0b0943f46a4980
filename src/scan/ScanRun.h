// Running a scan: the commands, in order, on one drive through the request layer, timed on an
// injectable monotonic clock, stoppable between any two commands.
//
//  1. GET CONFIGURATION (the medium's family), READ CAPACITY, the track table (TrackTableSource),
//     GET PERFORMANCE type 00h for reading (the nominal curve).
//  2. With a chosen speed: SET CD SPEED (CD) or SET STREAMING (DVD, BD), which need write access
//     on Linux; a read-only device gets a plain line and the drive's default speed.
//  3. CD: one READ CD of the first block asks for C2 error pointers in 294 bytes, then 296, and
//     the scan reads with the first layout the drive gives, or without.
//  4. The tracks' blocks, in units: READ CD of 27 blocks on CD, READ(12) of 16-block ECC units
//     on DVD and 32-block clusters on BD. The gaps between sessions are not read. A failing
//     unit is read again block by block, past the drive's cache: READ(12) with FUA on DVD and
//     BD, single-block READ CDs (ranges the failing read did not ask for) on CD.
//  5. Each command's time on the clock: the histogram, the measured curve and the slow zones
//     (below kSlowFraction of the nominal curve at the command's first block, or without one of
//     the fastest speed measured so far).
//  6. Before the reads: the disc's identity (READ TOC format 4, the ATIP, on CD-R/RW; the disc
//     structure with the media ID on DVD and BD; the first data session's primary volume
//     descriptor with READ(10)). After them, with unreadable blocks: the ISO 9660 directory,
//     walked with READ(10) to name the files on them. READ(10) is the scan's command for the
//     file system alone, so the reads of the disc's contents stay apart from the scan's own.
//  7. With sha256 or an image: each block read goes, in order, into its session's hash and is
//     compared with the image; nothing is kept per block. The first read after a seek or a pause (a block
//     isolation, a skipped gap, the start) is neither slow nor in the curve: it holds the seek.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Clock.h"
#include "scan/Scan.h"
#include "scan/TrackTable.h"

namespace scan {

struct ScanRequest {
  std::uint8_t haId = 0, targetId = 0;
  std::optional<std::uint32_t> first, last;   // a range of blocks; the whole disc without
  std::optional<double> speedX;               // a chosen speed, in x of the medium's family
  std::shared_ptr<base::Clock> clock;         // the machine's clock when null
  TrackTableSource* tracks = nullptr;         // MmcTrackTable when null
  const std::atomic<bool>* cancel = nullptr;  // checked between commands
  bool sha256 = false;                        // hash each session's blocks as read
  std::optional<std::string> image;           // compare the blocks read with this image file
  // Called after each command with the blocks done and to do.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress;
  // Called after `progress`, for a view that shows the scan while it runs: `sofar()` makes a
  // copy of the scan as it stands, its measured curve included. The copy costs as much as the
  // scan value is large: a view calls it now and then, not after every command.
  std::function<void(std::uint64_t done, std::uint64_t total, const std::function<Scan()>& sofar)>
      live;
};

// Holds the drive (DriveHold) for the scan and lets it go on return, cancelled or not.
Scan RunScan(const ScanRequest& request);

}  // namespace scan
