#include "app/Report.h"

#include <ostream>
#include <string>
#include <string_view>

#include "base/Text.h"

namespace {

// A line for a terminal: the bytes below 20h and 7Fh, which a drive may put into its INQUIRY
// strings or media IDs, written as \xNN, so that no control sequence reaches the screen.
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

void PrintLines(std::ostream& out, const char* section, const vcl::TStrings& lines) {
  out << section << '\n';
  for (int i = 0; i < lines.Count(); ++i) out << Printable(lines[i]) << '\n';
}

void PrintErrors(std::ostream& out, const std::vector<std::string>& messages, std::size_t from) {
  if (from >= messages.size()) return;
  out << "[error]\n";
  for (std::size_t i = from; i < messages.size(); ++i) out << Printable(messages[i]) << '\n';
}

}  // namespace

ReportRun RunReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    std::ostream& err) {
  ReportRun run;
  if (!errors.messages.empty()) {
    run.stage = ReportRun::Stage::FormCreateFailed;
    run.status = 1;
    return run;
  }
  const int entries = form.ComboBox1->Items.Count();
  if (options.drive >= entries) {
    err << "orvanta: there is no drive list entry " << options.drive << " (the list has " << entries
        << (entries == 1 ? " entry)" : " entries)") << '\n';
    run.stage = ReportRun::Stage::NoEntry;
    run.status = 3;
    return run;
  }

  form.ComboBox1->SetItemIndex(options.drive);
  if (options.opc) form.CheckBox1->SetChecked(true);
  run.errorsFrom = errors.messages.size();
  form.Button1->click();  // the click handler, inside the application's error boundary

  run.stage = ReportRun::Stage::Inspected;
  const bool reachedAtip =
      errors.messages.size() == run.errorsFrom && form.LastInspectionReachedAtip().value_or(false);
  run.status = reachedAtip ? 0 : 1;
  return run;
}

int PrintReport(TForm1& form, const Options& options, ErrorBoxCapture& errors, std::ostream& out,
                std::ostream& err) {
  PrintLines(out, "[scan]", form.Memo->Lines);
  PrintLines(out, "[drives]", form.ComboBox1->Items);
  const ReportRun run = RunReport(form, options, errors, err);
  if (run.stage == ReportRun::Stage::FormCreateFailed) PrintErrors(out, errors.messages, 0);
  if (run.stage != ReportRun::Stage::Inspected) return run.status;

  PrintLines(out, "[report]", form.Memo1->Lines);
  PrintErrors(out, errors.messages, run.errorsFrom);
  const vcl::TGauge& gauge = *form.Gauge1;
  out << "[window]\n"
      << "Label1: " << Printable(form.Label1->Caption())
      << (form.Label1->Enabled() ? " (enabled)" : " (disabled)") << '\n'
      << "GroupBox1: " << Printable(form.GroupBox1->Caption()) << '\n'
      << "Gauge1: " << gauge.PercentDone() << "% (max " << gauge.MaxValue() << ", progress "
      << gauge.Progress() << ")\n"
      << "CheckBox1: " << (form.CheckBox1->Checked() ? "ticked" : "unticked") << '\n';
  return run.status;
}
