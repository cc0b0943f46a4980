#include "media/Inspection.h"

MediaFamily Inspection::family() const {
  return currentProfile ? FamilyOf(*currentProfile) : MediaFamily::CD;
}

std::optional<CapacityValues> Inspection::capacity() const {
  if (!lastBlockAddress || !discInformation) return std::nullopt;
  return CapacityOf(*lastBlockAddress, *discInformation, family());
}
