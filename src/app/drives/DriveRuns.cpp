#include "app/drives/DriveRuns.h"

#include <exception>
#include <thread>
#include <utility>

#include "app/drives/InspectionSlot.h"
#include "media/Routines.h"

int RunStatus(const std::optional<Inspection>& inspection, const std::vector<std::string>& errors) {
  return errors.empty() && inspection && inspection->reachedAtip() ? 0 : 1;
}

DriveRun MakeDriveRun(int entry, std::string entryText, std::optional<Inspection> inspection,
                      std::vector<std::string> errors, bool opc) {
  DriveRun run;
  run.entry = entry;
  run.entryText = std::move(entryText);
  run.window = inspection ? ReplayWrites(inspection->writes, opc) : WindowModel(opc);
  run.inspection = std::move(inspection);
  run.errors = std::move(errors);
  run.status = RunStatus(run.inspection, run.errors);
  return run;
}

DriveRun InspectDrive(int entry, const ListedDrive& drive, bool opc, bool writeSpeeds,
                      std::stop_token stop) {
  std::optional<Inspection> inspection;
  std::vector<std::string> errors;
  try {
    const InspectionSlot slot = InspectionSlot::Wait(drive.drive);
    InspectionOptions options;
    options.opc = opc;
    options.writeSpeeds = writeSpeeds;
    options.stop = std::move(stop);
    inspection = RunInspection(drive.drive.haId, drive.drive.targetId, options);
    if (inspection->end == InspectionEnd::ErrorBox) errors.push_back(inspection->errorMessage);
  } catch (const std::exception& error) {
    errors.push_back(error.what());
  }
  return MakeDriveRun(entry, drive.entry, std::move(inspection), std::move(errors), opc);
}

std::vector<DriveRun> InspectDrives(const std::vector<ListedDrive>& drives, bool opc,
                                    bool writeSpeeds) {
  std::vector<DriveRun> runs(drives.size());
  {
    std::vector<std::jthread> workers;
    workers.reserve(drives.size());
    for (std::size_t i = 0; i < drives.size(); ++i)
      workers.emplace_back(
          [&, i] { runs[i] = InspectDrive(static_cast<int>(i), drives[i], opc, writeSpeeds); });
  }  // every worker joined
  return runs;
}
