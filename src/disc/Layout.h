// The layout report: what is on the disc. Sessions and tracks with their states and how they
// were written, free space, the PMA of an open CD-R session, CD-Text, ISRCs and the MCN, the
// volume names of data sessions and, for CDs with audio, the disc IDs. One value, filled by
// ReadLayout; the text and JSON renderers (LayoutText.h, LayoutJson.h) read only this value.
//
// A folder of its own beside drive/: it uses media/'s decoders, field rule and media table and
// the request layer, and nothing of INFO's inspection. Nothing here writes to a disc.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "aspi/Record.h"
#include "disc/answers/CdText.h"

// The names a data session carries in its first blocks.
struct VolumeNames {
  // ISO 9660 primary volume descriptor (block 16 of the session).
  std::optional<std::string> volume, publisher, preparer, application, created;
  // UDF logical volume identifier, where the session carries UDF.
  std::optional<std::string> udfLogicalVolume;
  bool operator==(const VolumeNames&) const = default;
};

struct LayoutTrack {
  std::uint16_t number = 0;
  std::optional<std::uint16_t> session;
  // "audio", "audio (4 channels)", "data mode 1", "data mode 2", "data" (DVD, BD, HD DVD) or
  // absent when no answer tells.
  std::optional<std::string> kind;
  std::optional<std::uint8_t> control;  // a CD track's TOC control (or track mode)
  std::optional<std::int32_t> start;    // block address
  // Size as the drive reports it (READ TRACK INFORMATION, else the table of contents), and the
  // blocks that can be read: the same, but 2 less for a TAO track (its run-out blocks, not
  // readable by design).
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> readableSize;
  std::uint32_t runOutBlocks = 0;
  // "blank", "reserved", "incomplete", "complete" or "damaged".
  std::optional<std::string> state;
  bool reserved = false;  // RT: a reserved track, whatever its state
  // How it was written: "TAO", "SAO", "packet", "fixed packet", "DAO", "incremental",
  // "sequential", "restricted overwrite", "random", or absent when no answer tells.
  std::optional<std::string> written;
  std::optional<std::uint32_t> fixedPacketSize;
  std::optional<std::uint32_t> nextWritable, freeBlocks, lastRecorded;
  bool inToc = false;  // the CD's table of contents lists it
  bool inPma = false;  // the PMA lists it
  // Where the track's start and size came from: "READ TRACK INFORMATION", "TOC" or "PMA".
  std::string source;
  std::optional<std::string> isrc;
  std::optional<bool> isrcValidBit;  // TCVAL as the drive sent it

  // The last block: start + size - 1, when both are known and size > 0.
  std::optional<std::int32_t> End() const;
  // Written but not yet in a table of contents: only the PMA (or the drive's track list) has it.
  bool PmaOnly() const { return inPma && !inToc; }
  bool operator==(const LayoutTrack&) const = default;
};

struct LayoutSession {
  std::uint16_t number = 0;
  std::vector<LayoutTrack> tracks;
  std::optional<std::int32_t> leadOut;  // a CD session's lead-out (full TOC, A2h)
  // Blocks between the previous session's lead-out and this session's first track: the lead-out
  // and lead-in a CD's session closing spent (11400 after the first session, 6900 after later
  // ones, the run-out blocks of a TAO track aside).
  std::optional<std::uint32_t> overheadBefore;
  std::optional<VolumeNames> volume;
  bool operator==(const LayoutSession&) const = default;
};

struct DiscIds {
  std::optional<std::string> freedb, musicBrainz;
  // libdiscid's TOC string: first last lead-out offsets (LBA + 150).
  std::string tocString;
  bool operator==(const DiscIds&) const = default;
};

struct Layout {
  std::uint8_t haId = 0, targetId = 0;
  bool inUse = false;    // another program held the drive: nothing was sent
  bool noMedium = false;  // the drive said there is no disc

  std::optional<std::uint16_t> profile;  // GET CONFIGURATION's current profile
  std::optional<std::string> medium;     // the profile's name
  std::optional<std::string> discStatus;        // "empty", "appendable", "complete", "other"
  std::optional<std::string> lastSessionState;  // "empty", "incomplete", "damaged", "complete"
  std::optional<bool> erasable;
  std::optional<std::uint32_t> capacityLastBlock;  // READ CAPACITY

  std::vector<LayoutSession> sessions;
  // Disc totals in blocks: used and free add up to total.
  std::optional<std::uint32_t> usedBlocks, freeBlocks, totalBlocks;
  bool cd = false;  // sizes are shown as CD time

  std::optional<std::string> mcn;
  std::optional<bool> mcnValidBit;
  std::optional<CdText> cdText;
  std::optional<DiscIds> discIds;

  // Plain lines for what did not arrive or what an answer said wrong.
  std::vector<std::string> notes;
  std::vector<aspi::RequestRecord> requests;

  std::size_t TrackCount() const;
};

struct LayoutOptions {
  bool cdText = true;      // READ TOC format 5 on a CD with audio
  bool subChannel = true;  // MCN and ISRCs on a CD with audio
  bool volumes = true;     // the volume names of data sessions
};

// Holds LUN 0 of haId:targetId as an inspection does (DriveHold) and reads the disc's layout:
// READ DISC INFORMATION, READ CAPACITY, GET CONFIGURATION (current profile), READ TRACK
// INFORMATION per track; on a CD the full TOC (READ TOC format 2, two steps; format 0 where it
// is refused), the PMA of an open session (format 3, two steps), and with audio tracks CD-Text
// (format 5, two steps), the MCN and one ISRC per audio track (READ SUB-CHANNEL); per data
// session one READ(10) of the blocks from 16 up (ISO 9660, UDF's recognition sequence) and for
// UDF the anchor and the main volume descriptor sequence. No command that writes or changes the
// drive. A drive another program holds gets nothing, and the value says inUse. Throws
// base::ERangeError, before anything is sent, for numbers above 255.
Layout ReadLayout(std::uint32_t haId, std::uint32_t targetId, const LayoutOptions& options = {});

// The medium's name for the profile, as the layout report gives it: the media table's name, with
// the way of recording for a medium that has more than one profile (DVD-RW, DVD-R DL, BD-R), as
// the MMC names those profiles: a DVD-RW in restricted overwrite and one recorded sequentially
// are laid out differently. Absent for a profile the table does not know.
std::optional<std::string> LayoutMediumName(std::uint16_t profile);

// "mm:ss:ff" of a CD block count (75 blocks a second).
std::string CdTime(std::uint32_t blocks);
// Megabytes of 2048-byte blocks (10^6 bytes), one decimal.
std::string Megabytes(std::uint32_t blocks);
