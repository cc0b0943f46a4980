#include "app/Report.h"

#include <ostream>
#include <string>

#include "app/TextSections.h"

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
  PrintScanSections(out, form.Memo->Lines, 0, form.ComboBox1->Items);
  const ReportRun run = RunReport(form, options, errors, err);
  if (run.stage == ReportRun::Stage::FormCreateFailed) PrintErrors(out, errors.messages);
  if (run.stage != ReportRun::Stage::Inspected) return run.status;

  PrintSection(out, "[report]", form.Memo1->Lines);
  PrintErrors(out, errors.messages, run.errorsFrom);
  const vcl::TGauge& gauge = *form.Gauge1;
  PrintWindowSection(
      out, {form.Label1->Caption(), form.Label1->Enabled(), form.GroupBox1->Caption(),
            gauge.PercentDone(), gauge.MaxValue(), gauge.Progress(), form.CheckBox1->Checked()});
  return run.status;
}
