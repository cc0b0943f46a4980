#include "vcl/DeviceFrame.h"

#include <QBrush>
#include <QPalette>
#include <QPainter>
#include <QStyle>
#include <QTransform>
#include <QWidget>
#include <cmath>

namespace vcl {

bool FractionalRatio(const QWidget& widget) {
  const qreal ratio = widget.devicePixelRatioF();
  return std::abs(ratio - std::round(ratio)) > 1e-6;
}

bool UseDeviceFrames(const QWidget& widget) {
  return FractionalRatio(widget) &&
         widget.style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0;
}

DeviceFrame::DeviceFrame(QPainter& painter, const QRect& logical) : painter_(painter) {
  // A widget covers the device pixels from its edges rounded to the nearest pixel: a widget
  // from logical row 394 at 1.25 starts on device row 493 (492.5 rounded), as the backing store
  // clips it.
  const QTransform toDevice = painter.deviceTransform();
  const QPointF from = toDevice.map(QPointF(logical.left(), logical.top()));
  const QPointF to = toDevice.map(QPointF(logical.left() + logical.width(),
                                          logical.top() + logical.height()));
  device_ = QRect(QPoint(qRound(from.x()), qRound(from.y())),
                  QPoint(qRound(to.x()) - 1, qRound(to.y()) - 1));
}

void DeviceFrame::Fill(int x0, int y0, int x1, int y1, const QBrush& brush) {
  if (x1 <= x0 || y1 <= y0) return;
  // Back into the painter's coordinates: an aliased fill of a rectangle whose edges are whole
  // device pixels covers exactly the pixels between them.
  const QTransform toLogical = painter_.deviceTransform().inverted();
  painter_.fillRect(QRectF(toLogical.map(QPointF(x0, y0)), toLogical.map(QPointF(x1, y1))), brush);
}

void DeviceFrame::Ring(int inset, const QColor& topLeft, const QColor& bottomRight) {
  const int x0 = device_.left() + inset, y0 = device_.top() + inset;
  const int x1 = device_.right() + 1 - inset, y1 = device_.bottom() + 1 - inset;  // past the ring
  if (x1 - x0 < 1 || y1 - y0 < 1) return;
  const bool antialiased = painter_.testRenderHint(QPainter::Antialiasing);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  Fill(x0, y0, x1 - 1, y0 + 1, topLeft);      // top row, up to the far corner
  Fill(x0, y0 + 1, x0 + 1, y1 - 1, topLeft);  // left column, down to the far corner
  Fill(x0, y1 - 1, x1, y1, bottomRight);      // bottom row, whole
  Fill(x1 - 1, y0, x1, y1 - 1, bottomRight);  // right column, above the bottom row
  painter_.setRenderHint(QPainter::Antialiasing, antialiased);
}

void DeviceFrame::FillInside(int inset, const QBrush& brush) {
  const bool antialiased = painter_.testRenderHint(QPainter::Antialiasing);
  painter_.setRenderHint(QPainter::Antialiasing, false);
  Fill(device_.left() + inset, device_.top() + inset, device_.right() + 1 - inset,
       device_.bottom() + 1 - inset, brush);
  painter_.setRenderHint(QPainter::Antialiasing, antialiased);
}

void DrawSunkenPanel(QPainter& painter, const QRect& rect, const QPalette& palette,
                     const QBrush* fill) {
  DeviceFrame frame(painter, rect);
  if (fill) frame.FillInside(2, *fill);
  frame.Ring(0, palette.color(QPalette::Dark), palette.color(QPalette::Light));
  frame.Ring(1, palette.color(QPalette::Shadow), palette.color(QPalette::Window));
}

void DrawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette) {
  DeviceFrame frame(painter, rect);
  frame.Ring(0, palette.color(QPalette::Dark), palette.color(QPalette::Light));
  frame.Ring(1, palette.color(QPalette::Light), palette.color(QPalette::Dark));
}

}  // namespace vcl
