#include "media/Inspection.h"

MediaFamily Inspection::family() const {
  // Profile 0 names no medium: the report is a CD's, as without an answer.
  return currentProfile && *currentProfile != 0 ? FamilyOf(*currentProfile) : MediaFamily::CD;
}

std::optional<CapacityValues> Inspection::capacity() const {
  if (!lastBlockAddress || !discInformation) return std::nullopt;
  return CapacityOf(*lastBlockAddress, *discInformation, family());
}

std::optional<BlockSpace> Inspection::blockSpace() const {
  if (!discInformation || !blockMedium()) return std::nullopt;
  return BlockSpaceOf(lastBlockAddress, *discInformation,
                      openTrack ? openTrack->freeBlocks : std::nullopt);
}
