// Draws the program's icon, 32 x 32 pixels: a recordable disc above a space-used gauge.
// Built and run by scripts/make-icon; writes the PNG named by its argument.
#include <QConicalGradient>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icon OUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  const QPointF centre(16, 13);
  // The disc's surface: a silvery sweep with the violet of a dye layer.
  QConicalGradient surface(centre, 45);
  surface.setColorAt(0.00, QColor(0xF4, 0xF7, 0xFA));
  surface.setColorAt(0.15, QColor(0xB8, 0xC8, 0xDA));
  surface.setColorAt(0.35, QColor(0xC6, 0xB2, 0xE0));
  surface.setColorAt(0.50, QColor(0xF4, 0xF7, 0xFA));
  surface.setColorAt(0.65, QColor(0xB8, 0xC8, 0xDA));
  surface.setColorAt(0.85, QColor(0xC6, 0xB2, 0xE0));
  surface.setColorAt(1.00, QColor(0xF4, 0xF7, 0xFA));
  p.setPen(QPen(QColor(0x34, 0x40, 0x4C), 1.0));
  p.setBrush(surface);
  p.drawEllipse(centre, 12, 12);
  // The clamping area and the hole.
  p.setPen(QPen(QColor(0x7A, 0x87, 0x94), 0.8));
  p.setBrush(QColor(0xEC, 0xEF, 0xF3));
  p.drawEllipse(centre, 4.5, 4.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x40, 0x48, 0x50));
  p.drawEllipse(centre, 1.8, 1.8);

  // The gauge: background and fill in the window's gauge colours, 60 % done.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  p.setBrush(QColor(240, 240, 224));
  p.drawRect(1, 25, 29, 5);
  p.fillRect(2, 26, 17, 4, QColor(64, 96, 96));
  p.end();

  // One picture in at most 256 colours.
  const QImage indexed = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  return indexed.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
