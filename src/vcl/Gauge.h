// TGauge: a horizontal bar that shows where its progress stands between minimum and maximum, as a
// filled share and as a whole percentage written on the bar (and given as its accessible
// description).
#pragma once

#include <QWidget>
#include <cstdint>

#include "base/GaugeRange.h"
#include "vcl/Graphics.h"

namespace vcl {

class TGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TGauge(QWidget* parent = nullptr);

  // The numbers follow base::GaugeRange: the minimum is 0 for the gauge's whole life.
  std::int32_t MinValue() const { return range_.MinValue(); }
  std::int32_t MaxValue() const { return range_.MaxValue(); }
  std::int32_t Progress() const { return range_.Progress(); }

  // Throws EInvalidOperation("Value must be between 1 and 2147483647"), changing nothing, when
  // `value` is below the minimum. A maximum below the progress lowers the progress to it. A
  // change is painted at once, not when the event loop comes round.
  void SetMaxValue(std::int32_t value);
  // Keeps the progress within minimum and maximum. A change is painted at once.
  void SetProgress(std::int32_t value);

  TColor BackColor() const { return backColor_; }
  TColor ForeColor() const { return foreColor_; }
  void SetBackColor(TColor color);
  void SetForeColor(TColor color);

  // (progress - minimum) * 100 / (maximum - minimum), the fraction dropped; 0 when maximum and
  // minimum are equal.
  int PercentDone() const { return range_.PercentDone(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Changed();

  base::GaugeRange range_;
  TColor backColor_ = clWhite;
  TColor foreColor_ = clBlack;
};

}  // namespace vcl
