#include "app/DriveRuns.h"

#include <exception>
#include <ostream>
#include <thread>

#include "app/TextSections.h"
#include "media/DriveEntry.h"
#include "media/Routines.h"

DriveRun InspectEntry(int entry, const std::string& entryText, bool opc, bool writeSpeeds,
                      std::stop_token stop) {
  DriveRun run;
  run.entry = entry;
  run.entryText = entryText;
  run.window = WindowModel(opc);
  try {
    const DriveAddress drive = ParseDriveEntry(entryText);
    InspectionOptions options;
    options.opc = opc;
    options.writeSpeeds = writeSpeeds;
    options.stop = std::move(stop);
    run.inspection = RunInspection(run.window, drive.haId, drive.targetId, options);
    if (run.inspection->end == InspectionEnd::ErrorBox)
      run.errors.push_back(run.inspection->errorMessage);
  } catch (const std::exception& error) {
    run.errors.push_back(error.what());
  }
  run.status = run.errors.empty() && run.inspection && run.inspection->reachedAtip() ? 0 : 1;
  return run;
}

std::vector<DriveRun> InspectEntries(const std::vector<std::string>& entries, bool opc,
                                     bool writeSpeeds) {
  std::vector<DriveRun> runs(entries.size());
  {
    std::vector<std::jthread> workers;
    workers.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
      workers.emplace_back(
          [&, i] { runs[i] = InspectEntry(static_cast<int>(i), entries[i], opc, writeSpeeds); });
  }  // every worker joined
  return runs;
}

void PrintRunSections(std::ostream& out, const DriveRun& run) {
  PrintSection(out, "[report]", run.window.report);
  PrintErrors(out, run.errors);
  PrintWindowSection(out, WindowSectionOf(run.window));
}
