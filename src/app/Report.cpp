#include "app/Report.h"

#include <ostream>

#include "base/Text.h"

namespace {

void PrintLines(std::ostream& out, const char* section, const vcl::TStrings& lines) {
  out << section << '\n';
  for (int i = 0; i < lines.Count(); ++i) out << base::Latin1ToUtf8(lines[i]) << '\n';
}

void PrintErrors(std::ostream& out, const std::vector<std::string>& messages, std::size_t from) {
  if (from >= messages.size()) return;
  out << "[error]\n";
  for (std::size_t i = from; i < messages.size(); ++i)
    out << base::Latin1ToUtf8(messages[i]) << '\n';
}

}  // namespace

int PrintReport(TForm1& form, const Options& options, ErrorBoxCapture& errors, std::ostream& out,
                std::ostream& err) {
  PrintLines(out, "[scan]", form.Memo->Lines);
  PrintLines(out, "[drives]", form.ComboBox1->Items);
  if (!errors.messages.empty()) {
    PrintErrors(out, errors.messages, 0);
    return 1;
  }
  const int entries = form.ComboBox1->Items.Count();
  if (options.drive >= entries) {
    err << "orvanta: there is no drive list entry " << options.drive << " (the list has " << entries
        << (entries == 1 ? " entry)" : " entries)") << '\n';
    return 3;
  }

  form.ComboBox1->SetItemIndex(options.drive);
  if (options.opc) form.CheckBox1->SetChecked(true);
  const std::size_t before = errors.messages.size();
  form.Button1->click();  // the click handler, inside the application's error boundary

  PrintLines(out, "[report]", form.Memo1->Lines);
  PrintErrors(out, errors.messages, before);
  const vcl::TGauge& gauge = *form.Gauge1;
  out << "[window]\n"
      << "Label1: " << base::Latin1ToUtf8(form.Label1->Caption())
      << (form.Label1->Enabled() ? " (enabled)" : " (disabled)") << '\n'
      << "GroupBox1: " << base::Latin1ToUtf8(form.GroupBox1->Caption()) << '\n'
      << "Gauge1: " << gauge.PercentDone() << "% (max " << gauge.MaxValue() << ", progress "
      << gauge.Progress() << ")\n"
      << "CheckBox1: " << (form.CheckBox1->Checked() ? "ticked" : "unticked") << '\n';

  const bool reachedAtip =
      errors.messages.size() == before && form.LastInspectionReachedAtip().value_or(false);
  return reachedAtip ? 0 : 1;
}
