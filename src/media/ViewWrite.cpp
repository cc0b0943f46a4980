#include "media/ViewWrite.h"

#include "vcl/SysUtils.h"

void ApplyWrites(const ViewWrites& writes, InspectionView& view) {
  for (const ViewWrite& w : writes) {
    switch (w.kind) {
      case ViewWrite::Kind::AddReportLine:
        view.AddReportLine(w.text);
        break;
      case ViewWrite::Kind::SetGauge:
        view.SetGauge(w.maximum, w.progress);
        break;
      case ViewWrite::Kind::SetLabel1Enabled:
        view.SetLabel1Enabled(w.flag);
        break;
      case ViewWrite::Kind::SetLabel1Caption:
        view.SetLabel1Caption(w.text);
        break;
      case ViewWrite::Kind::SetCheckBox1Checked:
        view.SetCheckBox1Checked(w.flag);
        break;
      case ViewWrite::Kind::SetGroupBox1Caption:
        view.SetGroupBox1Caption(w.text);
        break;
    }
  }
}

std::string Describe(const ViewWrite& w) {
  const auto flag = [&] { return std::string(w.flag ? "true" : "false"); };
  switch (w.kind) {
    case ViewWrite::Kind::AddReportLine:
      return "Line(\"" + w.text + "\")";
    case ViewWrite::Kind::SetGauge:
      return "SetGauge(" + vcl::IntToStr(w.maximum) + ", " + vcl::IntToStr(w.progress) + ")";
    case ViewWrite::Kind::SetLabel1Enabled:
      return "SetLabel1Enabled(" + flag() + ")";
    case ViewWrite::Kind::SetLabel1Caption:
      return "SetLabel1Caption(\"" + w.text + "\")";
    case ViewWrite::Kind::SetCheckBox1Checked:
      return "SetCheckBox1Checked(" + flag() + ")";
    case ViewWrite::Kind::SetGroupBox1Caption:
      return "SetGroupBox1Caption(\"" + w.text + "\")";
  }
  return "?";
}

void RecordingView::AddReportLine(const std::string& line) {
  writes_.push_back(ViewWrite::Line(line));
}

void RecordingView::SetGauge(std::int32_t maximum, std::int32_t progress) {
  if (maximum < 0) throw vcl::EInvalidOperation("Value must be between 1 and 2147483647");
  writes_.push_back(ViewWrite::Gauge(maximum, progress));
}

void RecordingView::SetLabel1Enabled(bool enabled) {
  writes_.push_back(ViewWrite::Label1Enabled(enabled));
}

void RecordingView::SetLabel1Caption(const std::string& text) {
  writes_.push_back(ViewWrite::Label1Caption(text));
}

void RecordingView::SetCheckBox1Checked(bool checked) {
  writes_.push_back(ViewWrite::CheckBox1Checked(checked));
}

void RecordingView::SetGroupBox1Caption(const std::string& text) {
  writes_.push_back(ViewWrite::GroupBox1Caption(text));
}

std::vector<std::string> RecordingView::ReportLines() const {
  std::vector<std::string> lines;
  for (const ViewWrite& w : writes_)
    if (w.kind == ViewWrite::Kind::AddReportLine) lines.push_back(w.text);
  return lines;
}
