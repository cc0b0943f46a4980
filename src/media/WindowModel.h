// The window's controls that an inspection writes to, as plain values: what a press of INFO
// leaves in the report, the write-speed label, the space-used group and gauge, and the OPC box.
// It is the replay of an inspection's writes (Inspection::writes) on a window just reset by INFO,
// so that every report mode prints what the window would show, whichever thread inspected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/GaugeRange.h"
#include "media/InspectionView.h"
#include "media/ViewWrite.h"

// The texts INFO resets the label and the space-used group to.
inline constexpr const char* kLabel1Text = "Reporting Maximum Possible Write Speed - ";
inline constexpr const char* kSpaceUsedCaption = " Space Used ";

// The space-used gauge's numbers, by the rule the window's gauge follows.
using GaugeModel = base::GaugeRange;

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

// The window after INFO reset it (with "OPC Enable" as given) and `writes` were made on it.
// Writes that a window refuses are never recorded, so the replay takes all of them.
WindowModel ReplayWrites(const ViewWrites& writes, bool opcTicked);
