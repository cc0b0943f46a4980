#include "base/GaugeRange.h"

#include <algorithm>
#include <limits>

#include "base/SysUtils.h"

namespace base {

void GaugeRange::SetMaxValue(std::int32_t value) {
  if (value < kMinValue) {
    throw EInvalidOperation(
        Format("Value must be between %d and %d", {1, std::numeric_limits<std::int32_t>::max()}));
  }
  max_ = value;
  progress_ = std::min(progress_, value);
}

void GaugeRange::SetProgress(std::int32_t value) {
  progress_ = std::clamp(value, kMinValue, max_);
}

int GaugeRange::PercentDone() const {
  const std::int64_t range = std::int64_t{max_} - kMinValue;
  if (range == 0) return 0;
  return static_cast<int>((std::int64_t{progress_} - kMinValue) * 100 / range);
}

}  // namespace base
