// The rule of the space-used gauge's numbers, once for the window's gauge (vcl::TGauge), the
// window model that inspections off the window's thread write into, and the tests' view: minimum
// 0 for the gauge's whole life, maximum 100 until set, a maximum below the minimum refused and the
// progress kept within the range.
#pragma once

#include <cstdint>

namespace base {

class GaugeRange {
 public:
  static constexpr std::int32_t kMinValue = 0;

  std::int32_t MinValue() const { return kMinValue; }
  std::int32_t MaxValue() const { return max_; }
  std::int32_t Progress() const { return progress_; }

  // Throws EInvalidOperation("Value must be between 1 and 2147483647"), changing nothing, when
  // `value` is below the minimum. A maximum below the progress lowers the progress to it.
  void SetMaxValue(std::int32_t value);
  // Keeps the progress within minimum and maximum.
  void SetProgress(std::int32_t value);
  // (progress - minimum) * 100 / (maximum - minimum), the fraction dropped; 0 when maximum and
  // minimum are equal.
  int PercentDone() const;

  bool operator==(const GaugeRange&) const = default;

 private:
  std::int32_t max_ = 100;
  std::int32_t progress_ = 0;
};

}  // namespace base
