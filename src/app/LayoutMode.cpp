#include "app/LayoutMode.h"

#include "app/DriveReportMode.h"
#include "disc/LayoutJson.h"
#include "disc/LayoutText.h"

std::vector<std::string> LayoutSectionLines(const Layout& layout) {
  return TerminalLines(LayoutText(layout));
}

std::string LayoutDocument(const Layout& layout) {
  return JsonDocument(LayoutJson(layout));
}

int RunLayoutMode(TForm1& form, const Options& options, std::ostream& out, std::ostream& err) {
  const DriveReportKind<Layout> kind{
      "layout",
      [](const DriveAddress& d) { return ReadLayout(d.haId, d.targetId); },
      LayoutSectionLines,
      [](const Layout& layout) { return LayoutJson(layout); },
      [](const Layout& layout) { return layout.inUse || layout.noMedium; },
  };
  return RunDriveReportMode(kind, form, options, out, err);
}
