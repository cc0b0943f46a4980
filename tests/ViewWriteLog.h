// A test's InspectionView: keeps every write of the routines in order, and its gauge follows the
// window's gauge's rule (base::GaugeRange).
#pragma once

#include <string>
#include <vector>

#include "base/GaugeRange.h"
#include "base/SysUtils.h"
#include "media/ViewWrite.h"

// A readable form of one write, for test output: the line text, or e.g.
// "SetGauge(359775, 102543)".
inline std::string Describe(const ViewWrite& w) {
  const std::string flag = w.flag ? "true" : "false";
  switch (w.kind) {
    case ViewWrite::Kind::AddReportLine:
      return "Line(\"" + w.text + "\")";
    case ViewWrite::Kind::SetGauge:
      return "SetGauge(" + base::IntToStr(w.maximum) + ", " + base::IntToStr(w.progress) + ")";
    case ViewWrite::Kind::SetLabel1Enabled:
      return "SetLabel1Enabled(" + flag + ")";
    case ViewWrite::Kind::SetLabel1Caption:
      return "SetLabel1Caption(\"" + w.text + "\")";
    case ViewWrite::Kind::SetCheckBox1Checked:
      return "SetCheckBox1Checked(" + flag + ")";
    case ViewWrite::Kind::SetGroupBox1Caption:
      return "SetGroupBox1Caption(\"" + w.text + "\")";
  }
  return "?";
}

class ViewWriteLog : public InspectionView {
 public:
  void AddReportLine(const std::string& line) override { writes_.push_back(ViewWrite::Line(line)); }
  void SetGauge(std::int32_t maximum, std::int32_t progress) override {
    gauge_.SetMaxValue(maximum);  // the window's gauge's rule: may refuse, changing nothing
    gauge_.SetProgress(progress);
    writes_.push_back(ViewWrite::Gauge(maximum, progress));
  }
  void SetLabel1Enabled(bool enabled) override {
    writes_.push_back(ViewWrite::Label1Enabled(enabled));
  }
  void SetLabel1Caption(const std::string& text) override {
    writes_.push_back(ViewWrite::Label1Caption(text));
  }
  void SetCheckBox1Checked(bool checked) override {
    writes_.push_back(ViewWrite::CheckBox1Checked(checked));
  }
  void SetGroupBox1Caption(const std::string& text) override {
    writes_.push_back(ViewWrite::GroupBox1Caption(text));
  }

  const ViewWrites& writes() const { return writes_; }
  // The report lines alone, in order.
  std::vector<std::string> ReportLines() const {
    std::vector<std::string> lines;
    for (const ViewWrite& w : writes_)
      if (w.kind == ViewWrite::Kind::AddReportLine) lines.push_back(w.text);
    return lines;
  }
  void Clear() { writes_.clear(); }

 private:
  base::GaugeRange gauge_;
  ViewWrites writes_;
};
