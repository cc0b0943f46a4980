#include "app/CapabilitiesMode.h"

#include "app/DriveReportMode.h"
#include "drive/CapabilitiesJson.h"
#include "drive/CapabilitiesText.h"

std::vector<std::string> CapabilitiesSectionLines(const Capabilities& caps) {
  return TerminalLines(CapabilitiesText(caps));
}

std::string CapabilitiesDocument(const Capabilities& caps) {
  return JsonDocument(CapabilitiesJson(caps));
}

int RunCapabilitiesMode(TForm1& form, const Options& options, std::ostream& out,
                        std::ostream& err) {
  const DriveReportKind<Capabilities> kind{
      "capabilities",
      [](const DriveAddress& d) { return ReadCapabilities(d.haId, d.targetId); },
      CapabilitiesSectionLines,
      [](const Capabilities& caps) { return CapabilitiesJson(caps); },
      [](const Capabilities& caps) { return caps.inUse; },
  };
  return RunDriveReportMode(kind, form, options, out, err);
}
