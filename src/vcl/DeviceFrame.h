// Frames drawn on whole device pixels. At a fractional device pixel ratio (QT_SCALE_FACTOR=1.25,
// a 120 dpi screen) a one-pixel line of the style's lands on whichever device row its logical row
// starts in: two lines a logical pixel apart may fall two device rows apart, leaving a row of the
// button face between them, and a widget's last logical row may start in the device row beside
// the one its area ends on. A DeviceFrame draws each ring of a frame on one whole row and column
// of device pixels at the very edges of the device pixels the widget covers, so nothing shows
// between the rings, nor between them and what the widget draws inside. At a whole ratio the
// style's own frames are exact and are left to it: UseDeviceFrames() says when to draw one.
#pragma once

#include <QColor>
#include <QRect>

class QBrush;
class QPainter;
class QPalette;
class QWidget;

namespace vcl {

// True when `widget` is drawn at a device pixel ratio that is not a whole number.
bool FractionalRatio(const QWidget& widget);
// True when `widget` is drawn in the Windows style at such a ratio: its frames are then drawn here
// (another style draws its own).
bool UseDeviceFrames(const QWidget& widget);

class DeviceFrame {
 public:
  // The frame around `logical` (in the painter's coordinates): its edges are the device pixels
  // that `logical` covers through the painter's transform.
  DeviceFrame(QPainter& painter, const QRect& logical);

  // Ring `inset` (0 the outermost): its top row and left column in `topLeft`, its bottom row and
  // right column in `bottomRight`; the top row and left column end one pixel short of the ring's
  // far corner, which the bottom row and right column take (as Windows draws a 3D edge).
  void Ring(int inset, const QColor& topLeft, const QColor& bottomRight);
  // Everything inside ring `inset - 1`, that is from `inset` device pixels in.
  void FillInside(int inset, const QBrush& brush);

 private:
  // Fills device pixels [x0, x1) x [y0, y1).
  void Fill(int x0, int y0, int x1, int y1, const QBrush& brush);

  QPainter& painter_;
  QRect device_;  // the device pixels covered
};

// The frames of the classic style, on whole device pixels; at a ratio of 1 each is pixel for pixel
// what Qt's Windows style draws.
// A sunken 3D edge two pixels wide (a memo, a drop-down list): outside the dark and the light
// colour, inside the shadow and the window colour; `fill` goes inside it.
void DrawSunkenPanel(QPainter& painter, const QRect& rect, const QPalette& palette,
                     const QBrush* fill = nullptr);
// A group box's etched frame: a dark line with a light one inside it at the top and left, outside
// it at the bottom and right.
void DrawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette);

}  // namespace vcl
