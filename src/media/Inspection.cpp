#include "media/Inspection.h"

#include "aspi/Aspi.h"
#include "media/Routines.h"

MediaFamily Inspection::family() const {
  return currentProfile ? FamilyOf(*currentProfile) : MediaFamily::CD;
}

std::optional<CapacityValues> Inspection::capacity() const {
  if (!lastBlockAddress || !discInformation) return std::nullopt;
  return CapacityOf(*lastBlockAddress, *discInformation, family());
}

namespace {

// The routines in their order, up to the first that fails.
Inspection RunRoutines(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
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
    if (!go() || !ReadDiscInfo(view, run, haId, targetId)) return run;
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

}  // namespace

Inspection RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                         const InspectionOptions& options) {
  Inspection run = RunRoutines(view, haId, targetId, options);
  const bool failed = run.end == InspectionEnd::CommandFailed ||
                      run.end == InspectionEnd::NotReady || run.end == InspectionEnd::NewDisc ||
                      (run.end == InspectionEnd::Completed && !run.requests.empty() &&
                       run.requests.back().status != SS_COMP);
  if (failed && !run.requests.empty() && aspi::DeviceGone(haId, targetId)) {
    run.end = InspectionEnd::DriveGone;
    try {
      view.AddReportLine(kDriveGoneLine);
    } catch (const std::exception&) {  // a view that refuses a line changes nothing here
    }
  }
  return run;
}
