// One write of an inspection routine into the window's controls, as a value. The decoders return
// the writes of a report in the order the routine must perform them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/InspectionView.h"

struct ViewWrite {
  enum class Kind {
    AddReportLine,        // text
    SetGauge,             // maximum, progress
    SetLabel1Enabled,     // flag
    SetLabel1Caption,     // text
    SetCheckBox1Checked,  // flag
    SetGroupBox1Caption,  // text
  };

  Kind kind = Kind::AddReportLine;
  std::string text;
  std::int32_t maximum = 0;
  std::int32_t progress = 0;
  bool flag = false;

  static ViewWrite Line(std::string text) { return {Kind::AddReportLine, std::move(text)}; }
  static ViewWrite Gauge(std::int32_t maximum, std::int32_t progress) {
    return {Kind::SetGauge, {}, maximum, progress};
  }
  static ViewWrite Label1Enabled(bool enabled) {
    return {Kind::SetLabel1Enabled, {}, 0, 0, enabled};
  }
  static ViewWrite Label1Caption(std::string text) {
    return {Kind::SetLabel1Caption, std::move(text)};
  }
  static ViewWrite CheckBox1Checked(bool checked) {
    return {Kind::SetCheckBox1Checked, {}, 0, 0, checked};
  }
  static ViewWrite GroupBox1Caption(std::string text) {
    return {Kind::SetGroupBox1Caption, std::move(text)};
  }

  bool operator==(const ViewWrite&) const = default;
};

using ViewWrites = std::vector<ViewWrite>;

// Performs `writes` on `view` one after the other. An exception of the view (the gauge refusing
// its maximum) ends the sequence there: the writes after it are not made.
void ApplyWrites(const ViewWrites& writes, InspectionView& view);
