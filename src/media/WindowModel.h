// The window's controls that an inspection writes to, as plain values: what a press of INFO
// leaves in the report, the write-speed label, the space-used group and gauge, and the OPC box.
// An InspectionView without Qt, so that inspections of several drives can run on their own
// threads (--drive all, --watch) and be printed afterwards as the window would show them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/InspectionView.h"

// The texts INFO resets the label and the space-used group to.
inline constexpr const char* kLabel1Text = "Reporting Maximum Possible Write Speed - ";
inline constexpr const char* kSpaceUsedCaption = " Space Used ";

// The space-used gauge's numbers: minimum 0, maximum 100 until set. It refuses a maximum below
// its minimum and keeps the progress within its range, as the window's gauge does.
class GaugeModel {
 public:
  std::int32_t MaxValue() const { return max_; }
  std::int32_t Progress() const { return progress_; }
  // Throws base::EInvalidOperation("Value must be between 1 and 2147483647"), changing nothing,
  // for a value below 0. A maximum below the progress lowers the progress to it.
  void SetMaxValue(std::int32_t value);
  void SetProgress(std::int32_t value);
  // progress * 100 / maximum, the fraction dropped; 0 when the maximum is 0.
  int PercentDone() const;

 private:
  std::int32_t max_ = 100;
  std::int32_t progress_ = 0;
};

class WindowModel : public InspectionView {
 public:
  // The state right after a press of INFO reset the window, with "OPC Enable" as given.
  explicit WindowModel(bool opcTicked = false) : checkBox1(opcTicked) {}

  std::vector<std::string> report;  // Memo1's lines (ISO-8859-1)
  std::string label1 = kLabel1Text;
  bool label1Enabled = false;
  std::string groupBox1 = kSpaceUsedCaption;
  GaugeModel gauge1;
  bool checkBox1 = false;

  void AddReportLine(const std::string& line) override { report.push_back(line); }
  void SetGauge(std::int32_t maximum, std::int32_t progress) override {
    gauge1.SetMaxValue(maximum);
    gauge1.SetProgress(progress);
  }
  void SetLabel1Enabled(bool enabled) override { label1Enabled = enabled; }
  void SetLabel1Caption(const std::string& text) override { label1 = text; }
  void SetCheckBox1Checked(bool checked) override { checkBox1 = checked; }
  void SetGroupBox1Caption(const std::string& text) override { groupBox1 = text; }
};
