// The text mode's sections: a line "[name]" and the section's lines, in UTF-8 for a terminal.
// The single report, --drive all and --watch all print through these, so that what a drive
// wrote into its INQUIRY strings or media IDs reaches the screen the same, harmless way.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/report/RunValue.h"
#include "media/WindowModel.h"

// An ISO-8859-1 line for a terminal, in UTF-8: the bytes below 20h and 7Fh, which a drive may put
// into its INQUIRY strings or media IDs, written as \xNN, so that no control sequence reaches the
// screen.
std::string Printable(std::string_view latin1);

// "[scan]" with the scan log's lines from `from` on, then "[drives]" with the drive list.
void PrintScanSections(std::ostream& out, const ScanValue& scan, std::size_t from);

// "[name]" and `lines`.
void PrintSection(std::ostream& out, const char* name, const std::vector<std::string>& lines);

// "[error]" with the messages from `from` on; nothing when there are none.
void PrintErrors(std::ostream& out, const std::vector<std::string>& messages, std::size_t from = 0);

// What the [window] section tells of the controls an inspection writes to.
struct WindowSection {
  std::string label1;  // ISO-8859-1
  bool label1Enabled = false;
  std::string groupBox1;  // ISO-8859-1
  int gaugePercent = 0;
  std::int32_t gaugeMax = 0;
  std::int32_t gaugeProgress = 0;
  bool checkBox1 = false;
};
WindowSection WindowSectionOf(const WindowModel& window);
void PrintWindowSection(std::ostream& out, const WindowSection& window);
