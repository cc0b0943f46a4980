#include "media/Inspection.h"

#include "media/Routines.h"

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
  return BlockSpaceOf(lastBlockAddress, *discInformation);
}

Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options) {
  Inspection run;
  run.haId = haId;
  run.targetId = targetId;
  run.end = InspectionEnd::Stopped;
  run.requests.reserve(8);
  try {
    const DriveHold hold(haId, targetId);
    if (hold.inUseByAnother()) {
      view.AddReportLine(kDriveInUseLine);
      run.end = InspectionEnd::DriveInUse;
      return run;
    }
    const auto go = [&] { return !options.stop.stop_requested(); };
    if (!go() || !ReadCapacity(view, run, haId, targetId)) return run;
    if (options.opc) {
      run.opc.emplace();
      if (!go() || !SetMaxSpeed(view, run, haId, targetId)) return run;
      if (!go() || !PerformOpc(view, run, haId, targetId)) return run;
    }
    if (!go() || !FetchDiscInfo(view, run, haId, targetId)) return run;
    // A CD report whose gauge would refuse ends in the error box before the ATIP is asked for;
    // unless the profile names a block medium, whose report has no such gauge.
    if (CdGaugeRefuses(*run.discInformation)) {
      if (!go()) return run;
      AskProfile(run, haId, targetId);
      if (!run.blockMedium()) WriteDiscInfo(view, run);
    }
    if (!go()) return run;
    ReadAtip(view, run, haId, targetId);
    run.end = InspectionEnd::Completed;
    if (options.writeSpeeds && go()) ReadWriteSpeeds(run, haId, targetId);
  } catch (const std::exception& error) {
    run.end = InspectionEnd::ErrorBox;
    run.errorMessage = error.what();
    run.error = std::current_exception();
  }
  return run;
}
