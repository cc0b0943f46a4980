#include "media/WindowModel.h"

#include <algorithm>
#include <limits>

#include "base/SysUtils.h"

void GaugeModel::SetMaxValue(std::int32_t value) {
  if (value < 0) {
    throw base::EInvalidOperation(base::Format("Value must be between %d and %d",
                                               {1, std::numeric_limits<std::int32_t>::max()}));
  }
  max_ = value;
  progress_ = std::min(progress_, value);
}

void GaugeModel::SetProgress(std::int32_t value) {
  progress_ = std::clamp(value, 0, max_);
}

int GaugeModel::PercentDone() const {
  if (max_ == 0) return 0;
  return static_cast<int>(std::int64_t{progress_} * 100 / max_);
}
