// The view every inspection writes through: it keeps each write that was made, in order, after
// passing it on to the window (when there is one). What an inspection wrote is thus part of its
// value (Inspection::writes), and every other picture of the window (the window model of the
// report modes) is a replay of those writes.
#pragma once

#include <cstdint>
#include <string>

#include "base/GaugeRange.h"
#include "media/InspectionView.h"
#include "media/ViewWrite.h"

class RecordingView : public InspectionView {
 public:
  // Passes each write on to `window` first; without a window the writes are only kept. Either
  // way the gauge's rule (base::GaugeRange) holds: a refused maximum throws and is not kept.
  explicit RecordingView(InspectionView* window = nullptr) : window_(window) {}

  void AddReportLine(const std::string& line) override;
  void SetGauge(std::int32_t maximum, std::int32_t progress) override;
  void SetLabel1Enabled(bool enabled) override;
  void SetLabel1Caption(const std::string& text) override;
  void SetCheckBox1Checked(bool checked) override;
  void SetGroupBox1Caption(const std::string& text) override;

  const ViewWrites& writes() const { return writes_; }
  ViewWrites TakeWrites() { return std::move(writes_); }

 private:
  // Makes `write` on the window, then keeps it.
  void Make(ViewWrite write);

  InspectionView* window_;
  base::GaugeRange gauge_;
  ViewWrites writes_;
};
