#include "media/RecordingView.h"

#include <utility>

void RecordingView::Make(ViewWrite write) {
  if (window_) ApplyWrites({write}, *window_);
  writes_.push_back(std::move(write));
}

void RecordingView::AddReportLine(const std::string& line) {
  Make(ViewWrite::Line(line));
}

void RecordingView::SetGauge(std::int32_t maximum, std::int32_t progress) {
  gauge_.SetMaxValue(maximum);  // the rule's refusal, before the window is touched
  gauge_.SetProgress(progress);
  Make(ViewWrite::Gauge(maximum, progress));
}

void RecordingView::SetLabel1Enabled(bool enabled) {
  Make(ViewWrite::Label1Enabled(enabled));
}

void RecordingView::SetLabel1Caption(const std::string& text) {
  Make(ViewWrite::Label1Caption(text));
}

void RecordingView::SetCheckBox1Checked(bool checked) {
  Make(ViewWrite::CheckBox1Checked(checked));
}

void RecordingView::SetGroupBox1Caption(const std::string& text) {
  Make(ViewWrite::GroupBox1Caption(text));
}
