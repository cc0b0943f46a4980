#include "disc/LayoutText.h"

#include <cstdio>
#include <utility>

namespace {

std::string Size(const Layout& l, std::uint32_t blocks) {
  return l.cd ? CdTime(blocks) : Megabytes(blocks) + " MB";
}

std::string Num(std::optional<std::int32_t> v) {
  return v ? std::to_string(*v) : "?";
}
std::string Num(std::optional<std::uint32_t> v) {
  return v ? std::to_string(*v) : "?";
}

std::string Pad(const std::string& s, std::size_t width, bool right = false) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", v & 0xFFu);
  return text;
}

}  // namespace

std::vector<std::string> LayoutHeadLines(const Layout& l) {
  std::vector<std::string> out;
  if (l.profile) {
    char text[16];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(*l.profile));
    out.push_back("Medium: " + l.medium.value_or("unknown profile") + " (profile " + text + ")");
  } else {
    out.push_back("Medium: not known");
  }
  std::string disc = "Disc: " + l.discStatus.value_or("status not known");
  if (l.lastSessionState) disc += ", last session " + *l.lastSessionState;
  if (l.erasable) disc += *l.erasable ? ", erasable" : ", not erasable";
  out.push_back(disc);
  return out;
}

std::vector<std::string> LayoutVolumeLines(const VolumeNames& v) {
  std::vector<std::string> out;
  if (v.volume) out.push_back("ISO 9660 volume: \"" + *v.volume + "\"");
  if (v.publisher && !v.publisher->empty()) out.push_back("Publisher: \"" + *v.publisher + "\"");
  if (v.preparer && !v.preparer->empty()) out.push_back("Preparer: \"" + *v.preparer + "\"");
  if (v.application && !v.application->empty())
    out.push_back("Application: \"" + *v.application + "\"");
  if (v.created) out.push_back("Created: " + *v.created);
  if (v.udfLogicalVolume) out.push_back("UDF logical volume: \"" + *v.udfLogicalVolume + "\"");
  return out;
}

std::vector<std::string> LayoutDiscLines(const Layout& l) {
  std::vector<std::string> out;
  if (l.totalBlocks) {
    out.push_back("Used:  " + Pad(std::to_string(*l.usedBlocks), 9, true) + " blocks  " +
                  Size(l, *l.usedBlocks));
    out.push_back("Free:  " + Pad(std::to_string(*l.freeBlocks), 9, true) + " blocks  " +
                  Size(l, *l.freeBlocks));
    out.push_back("Total: " + Pad(std::to_string(*l.totalBlocks), 9, true) + " blocks  " +
                  Size(l, *l.totalBlocks));
  }
  if (l.capacityLastBlock) out.push_back("READ CAPACITY: last block " + std::to_string(*l.capacityLastBlock));
  if (l.mcn) out.push_back("MCN: " + *l.mcn);
  if (l.cdText) {
    for (const CdTextBlock& b : l.cdText->blocks) {
      std::string head = "CD-Text block " + std::to_string(b.number);
      if (b.sizeInfo)
        head += ": language " + Hex2(b.sizeInfo->languages[b.number & 7]) + ", " +
                CdTextCharacterCodeName(b.sizeInfo->characterCode);
      if (b.doubleByte) head += ", double-byte";
      out.push_back(head);
      if (b.genreCode) out.push_back("  genre code " + std::to_string(*b.genreCode));
      for (const auto& [type, texts] : b.texts)
        for (const auto& [track, text] : texts)
          out.push_back("  " + std::string(CdTextTypeName(type)) + " " +
                        (track == 0 ? std::string("disc") : "track " + std::to_string(track)) +
                        ": \"" + text + "\"");
    }
    out.push_back("CD-Text packs: " + std::to_string(l.cdText->packs.size()) + ", " +
                  std::to_string(l.cdText->BadCrcCount()) + " with a wrong CRC");
  }
  if (l.discIds) {
    out.push_back("freedb disc ID: " + l.discIds->freedb.value_or("-"));
    out.push_back("MusicBrainz disc ID: " + l.discIds->musicBrainz.value_or("-"));
  }
  if (!l.notes.empty()) {
    out.push_back("Notes:");
    for (const std::string& n : l.notes) out.push_back("  " + n);
  }
  return out;
}

std::vector<std::string> LayoutText(const Layout& l) {
  std::vector<std::string> out;
  if (l.inUse || l.noMedium) {
    for (const std::string& n : l.notes) out.push_back(n);
    return out;
  }
  for (std::string& line : LayoutHeadLines(l)) out.push_back(std::move(line));
  out.push_back("Sessions: " + std::to_string(l.sessions.size()) +
                ", tracks: " + std::to_string(l.TrackCount()));
  for (const LayoutSession& s : l.sessions) {
    out.push_back("");
    std::string head = s.number ? "Session " + std::to_string(s.number) : "Session not known";
    if (s.overheadBefore)
      head += " (" + std::to_string(*s.overheadBefore) + " blocks of overhead before it)";
    out.push_back(head);
    out.push_back(std::string("  Track  Type                Start       End      Size  ") +
                  (l.cd ? "    Time" : "      MB") + "  State       Written");
    for (const LayoutTrack& t : s.tracks) {
      std::string line = "  " + Pad(std::to_string(t.number), 5, true) + "  " +
                         Pad(t.kind.value_or("-"), 18) + Pad(Num(t.start), 7, true) + "  " +
                         Pad(t.End() ? std::to_string(*t.End()) : "-", 8, true) + "  " +
                         Pad(Num(t.size), 8, true) + "  " +
                         Pad(t.size ? (l.cd ? CdTime(*t.size) : Megabytes(*t.size)) : "-", 8, true) +
                         "  " + Pad(t.state.value_or("?"), 10) + "  " + t.written.value_or("-");
      if (t.fixedPacketSize) line += " (" + std::to_string(*t.fixedPacketSize) + " blocks)";
      if (t.reserved && t.state != "reserved") line += ", reserved";
      out.push_back(line);
      if (t.PmaOnly()) out.push_back("         in the PMA only: written, not yet in a table of contents");
      if (t.runOutBlocks)
        out.push_back("         readable " + std::to_string(*t.readableSize) + " of " +
                      std::to_string(*t.size) + " blocks: " + std::to_string(t.runOutBlocks) +
                      " TAO run-out blocks, not readable by design");
      if (t.nextWritable)
        out.push_back("         next writable address " + std::to_string(*t.nextWritable) +
                      ", free " + Num(t.freeBlocks) + " blocks" +
                      (t.freeBlocks ? " (" + Size(l, *t.freeBlocks) + ")" : ""));
      if (t.lastRecorded)
        out.push_back("         last recorded address " + std::to_string(*t.lastRecorded));
      if (t.isrc) out.push_back("         ISRC " + *t.isrc);
    }
    if (s.leadOut) out.push_back("  Lead-out " + std::to_string(*s.leadOut));
    if (s.volume)
      for (std::string& line : LayoutVolumeLines(*s.volume)) out.push_back("  " + std::move(line));
  }
  out.push_back("");
  for (std::string& line : LayoutDiscLines(l)) out.push_back(std::move(line));
  return out;
}
