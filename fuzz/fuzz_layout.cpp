// The layout report's decoders (disc/answers/, disc/DiscId.h) on any bytes, and a value and its
// two renderers built from what they decode. The first byte picks the decoder (its value modulo
// 8) and, from 80h up, says that only the first half of the area arrived; the rest is the answer.
// With the primary volume descriptor, the bytes are also a disc of 2048-byte blocks whose ISO 9660
// directory tree is walked from the descriptor's root (or from block 0): every record stays
// within its block, and the walk ends within its bounds whatever the records say.
// Besides the sanitizers' checks: no descriptor or pack is read past the bytes that arrived, a
// valid code is of its alphabet, and every text is UTF-8 (the JSON dump throws otherwise).
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzedAnswer.h"

#include "disc/DiscId.h"
#include "disc/Layout.h"
#include "disc/LayoutJson.h"
#include "disc/IsoFiles.h"
#include "disc/LayoutText.h"
#include "disc/answers/CdText.h"
#include "disc/answers/IsoDirectory.h"
#include "disc/answers/SubChannel.h"
#include "disc/answers/Toc.h"
#include "disc/answers/Volume.h"
#include "media/answers/TrackInformation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const FuzzedAnswer input(data, size);
  const unsigned pick = input.selector % 8;
  const Answer area = input.area;
  const std::size_t arrived = input.arrived;
  const Answer got = input.got;
  Layout l;
  l.cd = true;
  LayoutSession session;
  session.number = 1;
  switch (pick) {
    case 0: {
      const FullToc t = DecodeFullToc(area, arrived);
      Check(4 + t.entries.size() * 11 <= std::max<std::size_t>(got.size(), 4));
      DiscIdToc ids;
      for (const FullTocEntry& e : t.entries) {
        if (e.point >= 1 && e.point <= 99) {
          LayoutTrack tr;
          tr.number = e.point;
          tr.start = MsfToLba(e.ptime);
          tr.control = e.control;
          session.tracks.push_back(tr);
          if (ids.starts.empty()) ids.firstTrack = e.point;
          ids.lastTrack = e.point;
          ids.starts.push_back(MsfToLba(e.ptime));
        } else if (e.point == 0xA2) {
          ids.leadOut = MsfToLba(e.ptime);
        }
      }
      // The IDs refuse what they cannot be computed from, and never overflow doing so.
      DiscIds d;
      d.freedb = FreedbDiscId(ids);
      d.musicBrainz = MusicBrainzDiscId(ids);
      if (d.musicBrainz) Check(d.musicBrainz->size() == 28);
      l.discIds = d;
      for (const std::string& p : t.problems) l.notes.push_back(p);
      break;
    }
    case 1: {
      const Toc t = DecodeToc(area, arrived);
      Check(4 + t.entries.size() * 8 <= std::max<std::size_t>(got.size(), 4));
      const TrackInformation r = DecodeTrackInformation(got);
      if (r.fixedPacketSize) Check(got.size() >= 24);
      for (const std::string& p : t.problems) l.notes.push_back(p);
      break;
    }
    case 2: {
      const Pma p = DecodePma(area, arrived);
      Check(4 + p.entries.size() * 11 <= std::max<std::size_t>(got.size(), 4));
      for (const PmaEntry& e : p.entries) {
        LayoutTrack tr;
        tr.number = e.point ? e.point : 1;
        tr.start = MsfToLba(e.ptime);
        tr.inPma = true;
        session.tracks.push_back(tr);
      }
      break;
    }
    case 3: {
      CdText t = DecodeCdText(area, arrived);
      Check(4 + t.packs.size() * 18 <= std::max<std::size_t>(got.size(), 4));
      for (const std::string& p : t.problems) l.notes.push_back(p);
      l.cdText = std::move(t);
      break;
    }
    case 4:
    case 5: {
      const SubChannelCode c = pick == 4 ? DecodeMcn(area, arrived) : DecodeIsrc(area, arrived);
      if (c.code) {
        Check(got.size() >= (pick == 4 ? 22u : 21u));
        Check(pick == 4 ? IsValidMcn(*c.code) : IsValidIsrc(*c.code));
      }
      if (pick == 4) l.mcn = c.code;
      LayoutTrack tr;
      tr.number = 1;
      tr.isrc = pick == 5 ? c.code : std::nullopt;
      session.tracks.push_back(tr);
      break;
    }
    case 6: {
      const PrimaryVolume v = DecodePrimaryVolume(area, arrived);
      if (!v.notPvd) Check(got.size() >= 7);
      if (v.application) Check(got.size() >= 702);
      session.volume = VolumeNames{v.volume, v.publisher, v.preparer, v.application, v.created, {}};
      const DirectoryListing listing = DecodeDirectory(got, 64);
      Check(listing.records.size() <= 64);
      for (const DirectoryRecord& r : listing.records) Check(!r.name.empty());
      const auto blocks = static_cast<std::uint32_t>((got.size() + kIsoBlock - 1) / kIsoBlock);
      std::size_t reads = 0;
      const IsoBlockReader read = [&](std::uint32_t first, std::uint32_t count)
          -> std::optional<std::vector<std::uint8_t>> {
        ++reads;
        Check(count <= 4);
        if (first >= blocks) return std::nullopt;
        std::vector<std::uint8_t> out(std::size_t{count} * kIsoBlock, 0);
        const std::size_t from = std::size_t{first} * kIsoBlock;
        std::copy_n(got.begin() + static_cast<std::ptrdiff_t>(from),
                    std::min(out.size(), got.size() - from), out.begin());
        return out;
      };
      DirectoryRecord root;
      root.size = static_cast<std::uint32_t>(got.size());
      root.flags = 0x02;
      if (const auto fromPvd = DecodeRootRecord(got)) root = *fromPvd;
      IsoWalkLimits limits;
      limits.directories = 16;
      limits.directoryBlocks = 4;
      limits.listed = 3;
      const AffectedFiles found =
          FilesOnBlocks(read, root, std::max<std::uint32_t>(blocks, 1), {{0, 0xFFFFFFFF}}, limits);
      Check(reads <= limits.directories && found.files.size() <= limits.listed);
      Check(found.notes.size() <= 10);
      break;
    }
    default: {
      const UdfAnchor a = DecodeUdfAnchor(area, arrived);
      if (a.mainLocation) Check(got.size() >= 24);
      VolumeNames names;
      names.udfLogicalVolume = DecodeUdfLogicalVolumeId(area, arrived);
      if (names.udfLogicalVolume) Check(got.size() >= 212);
      names.volume = DecodeDstring(got.first(std::min<std::size_t>(got.size(), 32)));
      session.volume = names;
      break;
    }
  }
  if (!session.tracks.empty() || session.volume) l.sessions.push_back(session);
  (void)LayoutText(l);
  (void)LayoutJson(l).dump();
  return 0;
}
