#include "disc/IsoFiles.h"

#include <algorithm>
#include <set>

namespace {

bool Overlaps(const std::vector<BlockSpan>& spans, std::uint32_t first, std::uint32_t last) {
  // The first span that ends at or after `first`.
  const auto it = std::lower_bound(spans.begin(), spans.end(), first,
                                   [](const BlockSpan& s, std::uint32_t b) { return s.last < b; });
  return it != spans.end() && it->first <= last;
}

}  // namespace

AffectedFiles FilesOnBlocks(const IsoBlockReader& read, const DirectoryRecord& root,
                            std::uint32_t discBlocks, const std::vector<BlockSpan>& damaged,
                            const IsoWalkLimits& limits) {
  AffectedFiles out;
  struct Pending {
    std::uint32_t extent, blocks;
    std::string path;
    unsigned depth;
  };
  std::vector<Pending> stack{{root.extent, root.Blocks(), "", 0}};
  std::set<std::uint32_t> seen;  // directory extents read: a loop reads none twice
  std::size_t directories = 0, records = 0;
  auto note = [&](std::string line) {
    if (out.notes.size() < 10) out.notes.push_back(std::move(line));
  };
  while (!stack.empty()) {
    const Pending dir = std::move(stack.back());
    stack.pop_back();
    const std::string where = dir.path.empty() ? "/" : dir.path;
    if (!seen.insert(dir.extent).second) {
      note("the directory " + where + " is met twice (a loop): not read again");
      continue;
    }
    if (++directories > limits.directories) {
      note("more than " + std::to_string(limits.directories) + " directories: the walk stopped");
      break;
    }
    const std::uint32_t blocks = std::min(dir.blocks, limits.directoryBlocks);
    if (blocks < dir.blocks)
      note("the directory " + where + " spans " + std::to_string(dir.blocks) +
           " blocks: its first " + std::to_string(blocks) + " read");
    const auto bytes = read(dir.extent, blocks);
    if (!bytes) {
      note("the directory " + where + " (block " + std::to_string(dir.extent) +
           ") could not be read");
      continue;
    }
    const DirectoryListing listing =
        DecodeDirectory(*bytes, limits.records - std::min(records, limits.records));
    if (listing.problem) note("the directory " + where + ": " + *listing.problem);
    records += listing.records.size();
    // Pushed in reverse, so that the directories are walked in the order listed.
    std::vector<Pending> below;
    for (const DirectoryRecord& r : listing.records) {
      if (r.SelfOrParent()) continue;
      const std::string path = dir.path + "/" + r.name;
      const std::uint32_t n = r.Blocks();
      if (n != 0 && (r.extent >= discBlocks || discBlocks - r.extent < n)) {
        note(path + ": its extent " + std::to_string(r.extent) + " lies past the disc's end");
        continue;
      }
      if (r.Directory()) {
        if (dir.depth + 1 > limits.depth)
          note(path + ": deeper than " + std::to_string(limits.depth) + " levels, not read");
        else if (n != 0)
          below.push_back({r.extent, n, path, dir.depth + 1});
        continue;
      }
      if (n == 0 || !Overlaps(damaged, r.extent, r.extent + n - 1)) continue;
      // A file in several extents has a record for each: named once.
      if (!out.files.empty() && out.files.back() == path) continue;
      if (out.files.size() < limits.listed)
        out.files.push_back(path);
      else
        ++out.more;
    }
    stack.insert(stack.end(), below.rbegin(), below.rend());
  }
  return out;
}
