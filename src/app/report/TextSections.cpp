#include "app/report/TextSections.h"

#include <ostream>

#include "base/Text.h"

std::string Printable(std::string_view latin1) {
  std::string text;
  text.reserve(latin1.size());
  for (const char c : latin1) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      text += "\\x";
      text += kHex[b >> 4];
      text += kHex[b & 0xF];
    } else {
      text += c;
    }
  }
  return base::Latin1ToUtf8(text);
}

void PrintScanSections(std::ostream& out, const ScanValue& scan, std::size_t from) {
  out << "[scan]\n";
  for (std::size_t i = from; i < scan.log.size(); ++i) out << Printable(scan.log[i]) << '\n';
  PrintSection(out, "[drives]", scan.drives);
}

void PrintSection(std::ostream& out, const char* name, const std::vector<std::string>& lines) {
  out << name << '\n';
  for (const std::string& line : lines) out << Printable(line) << '\n';
}

void PrintErrors(std::ostream& out, const std::vector<std::string>& messages, std::size_t from) {
  if (from >= messages.size()) return;
  out << "[error]\n";
  for (std::size_t i = from; i < messages.size(); ++i) out << Printable(messages[i]) << '\n';
}

WindowSection WindowSectionOf(const WindowModel& window) {
  return {window.label1,
          window.label1Enabled,
          window.groupBox1,
          window.gauge1.PercentDone(),
          window.gauge1.MaxValue(),
          window.gauge1.Progress(),
          window.checkBox1};
}

void PrintWindowSection(std::ostream& out, const WindowSection& window) {
  out << "[window]\n"
      << "Label1: " << Printable(window.label1)
      << (window.label1Enabled ? " (enabled)" : " (disabled)") << '\n'
      << "GroupBox1: " << Printable(window.groupBox1) << '\n'
      << "Gauge1: " << window.gaugePercent << "% (max " << window.gaugeMax << ", progress "
      << window.gaugeProgress << ")\n"
      << "CheckBox1: " << (window.checkBox1 ? "ticked" : "unticked") << '\n';
}
