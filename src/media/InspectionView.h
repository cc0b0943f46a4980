// The controls the inspection routines write to: the window's, or a test's recording fake.
// Each call is one write, performed in the order the routine makes it; the gauge may refuse a
// value part-way through a report, so nothing is batched.
#pragma once

#include <cstdint>
#include <string>

class InspectionView {
 public:
  virtual ~InspectionView() = default;

  // Appends one line (ISO-8859-1) to the report memo Memo1.
  virtual void AddReportLine(const std::string& line) = 0;
  // Sets Gauge1's maximum and then its progress. Throws base::EInvalidOperation, changing
  // nothing, when the maximum is below the gauge's minimum 0.
  virtual void SetGauge(std::int32_t maximum, std::int32_t progress) = 0;
  virtual void SetLabel1Enabled(bool enabled) = 0;
  virtual void SetLabel1Caption(const std::string& text) = 0;
  virtual void SetCheckBox1Checked(bool checked) = 0;
  virtual void SetGroupBox1Caption(const std::string& text) = 0;
};
