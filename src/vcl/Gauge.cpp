#include "vcl/Gauge.h"

#include "vcl/DeviceFrame.h"

#include <QPainter>

namespace vcl {

TGauge::TGauge(QWidget* parent) : QWidget(parent) {
  // Only face and size matter: the text takes the bar's colours.
  setFont(TahomaFont());
  setAccessibleDescription(QStringLiteral("0%"));
}

void TGauge::SetMaxValue(std::int32_t value) {
  const base::GaugeRange before = range_;
  range_.SetMaxValue(value);
  if (range_ != before) Changed();
}

void TGauge::SetProgress(std::int32_t value) {
  const base::GaugeRange before = range_;
  range_.SetProgress(value);
  if (range_ != before) Changed();
}

void TGauge::SetBackColor(TColor color) {
  backColor_ = color;
  update();
}

void TGauge::SetForeColor(TColor color) {
  foreColor_ = color;
  update();
}

void TGauge::Changed() {
  // Screen readers read the percentage as the bar's description.
  setAccessibleDescription(QString::number(PercentDone()) + QLatin1Char('%'));
  repaint();
}

void TGauge::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QColor back = ColorToQColor(backColor_);
  const QColor fore = ColorToQColor(foreColor_);

  // Single border, then the bar inside it; at a fractional scale on whole device pixels, the
  // background filling everything inside the border (vcl/DeviceFrame.h).
  const QColor border = palette().color(QPalette::WindowText);
  if (FractionalRatio(*this)) {
    DeviceFrame frame(painter, rect());
    frame.FillInside(1, back);
    frame.Ring(0, border, border);
  } else {
    painter.setPen(border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  const QRect bar = rect().adjusted(1, 1, -1, -1);
  if (bar.isEmpty()) return;

  const std::int64_t range = std::int64_t{MaxValue()} - MinValue();
  const int filled =
      range == 0 ? 0
                 : static_cast<int>(bar.width() * (std::int64_t{Progress()} - MinValue()) / range);
  const QRect done(bar.left(), bar.top(), filled, bar.height());
  const QRect rest(bar.left() + filled, bar.top(), bar.width() - filled, bar.height());
  painter.fillRect(done, fore);
  painter.fillRect(rest, back);

  // The percentage in the fill colour over the background, and the other way round, so that it
  // reads wherever the edge of the fill runs through it.
  const QString text = QString::number(PercentDone()) + QLatin1Char('%');
  painter.setFont(font());
  painter.setClipRect(rest);
  painter.setPen(fore);
  painter.drawText(bar, Qt::AlignCenter, text);
  painter.setClipRect(done);
  painter.setPen(back);
  painter.drawText(bar, Qt::AlignCenter, text);
}

}  // namespace vcl
