#include "app/window/ScanPlot.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/OutputFile.h"

namespace {

using namespace scan;

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A round step that cuts `span` into about `parts` pieces: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int parts) {
  if (span <= 0) return 1;
  const double rough = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double m : {1.0, 2.0, 5.0})
    if (m * power >= rough) return m * power;
  return 10 * power;
}

std::string Number(double v) {
  char b[32];
  if (v >= 1e6 && std::fmod(v, 1e6) == 0)
    std::snprintf(b, sizeof b, "%.0fM", v / 1e6);
  else if (v >= 1e4 && std::fmod(v, 1e3) == 0)
    std::snprintf(b, sizeof b, "%.0fk", v / 1e3);
  else if (v == std::floor(v))
    std::snprintf(b, sizeof b, "%.0f", v);
  else
    std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

QFont PlotFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Where blocks and speeds go in the plot's frame.
struct Frame {
  QRectF plot;
  double first = 0, end = 1;  // blocks: the first, and one past the last
  double top = 1;             // the speed at the frame's top

  double X(double block) const {
    return plot.left() + (block - first) / (end - first) * plot.width();
  }
  double Y(double x) const { return plot.bottom() - x / top * plot.height(); }
  // A range of blocks, both included, as a span across the frame: at least 2 units wide so that
  // a single block is seen.
  std::pair<double, double> Span(std::uint32_t a, std::uint32_t b) const {
    double left = X(a), right = X(static_cast<double>(b) + 1);
    if (right - left < 2) {
      const double middle = (left + right) / 2;
      left = middle - 1;
      right = middle + 1;
    }
    return {left, right};
  }
};

std::string Title(const Scan& s, const PlotHeading& h) {
  std::string title = h.drive.empty() ? std::string("Drive ") + std::to_string(s.haId) + ":" +
                                            std::to_string(s.targetId)
                                      : h.drive;
  char profile[16];
  std::snprintf(profile, sizeof profile, "%04Xh", s.profile);
  title += std::string(": ") + FamilyName(s.family) + (s.recordable ? " recordable" : "");
  if (s.profile != 0) title += std::string(", profile ") + profile;
  if (s.lastBlock > s.firstBlock)
    title += ", blocks " + std::to_string(s.firstBlock) + "-" + std::to_string(s.lastBlock);
  return title;
}

std::string Subtitle(const Scan& s, const PlotHeading& h) {
  if (h.running) return "Scanning\u2026";
  std::string line = std::string("Verdict: ") + VerdictText(s.verdict) +
                     (s.tryAnotherDrive ? "; try another drive" : "");
  if (!s.complete && !s.stopped.empty()) line += " (stopped: " + s.stopped + ")";
  return line;
}

void DrawMeasured(QPainter& p, const Frame& f, const Scan& s) {
  // Samples further apart than two of the engine's buckets, or than a bucket and a read (a read
  // longer than a bucket leaves the buckets it covers but did not start in empty), have unread
  // blocks between them (a gap between sessions, an isolated read): the line breaks there.
  const double span = static_cast<double>(s.lastBlock) - s.firstBlock + 1;
  const double bucket = std::ceil(span / static_cast<double>(kMaxCurveSamples));
  const double apart = std::max(2 * bucket, bucket + s.commandBlocks);
  QPen pen(plot_colours::kMeasured, 2);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPolygonF line;
  auto flush = [&] {
    if (line.size() >= 2)
      p.drawPolyline(line);
    else if (line.size() == 1)
      p.drawPoint(line.front());
    line.clear();
  };
  for (std::size_t i = 0; i < s.measured.size(); ++i) {
    if (i > 0 && s.measured[i].block - s.measured[i - 1].block > apart) flush();
    line << QPointF(f.X(s.measured[i].block + bucket / 2), f.Y(s.measured[i].x));
  }
  flush();
}

void DrawNominal(QPainter& p, const Frame& f, const Scan& s) {
  if (s.nominal.empty()) return;
  QPen pen(plot_colours::kNominal, 1.5, Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPolygonF line;
  const int steps = std::max(2, static_cast<int>(f.plot.width() / 4));
  for (int i = 0; i <= steps; ++i) {
    const double block = f.first + (f.end - 1 - f.first) * i / steps;
    line << QPointF(f.X(block), f.Y(NominalAt(s, static_cast<std::uint32_t>(block))));
  }
  p.drawPolyline(line);
}

struct LegendItem {
  const char* text;
  QColor colour;
  enum { kLine, kDash, kBox } look;
};

}  // namespace

std::optional<PlotFormat> PlotFormatOf(std::string_view path) {
  if (EndsWithNoCase(path, ".png")) return PlotFormat::kPng;
  if (EndsWithNoCase(path, ".svg")) return PlotFormat::kSvg;
  return std::nullopt;
}

void PaintScanPlot(QPainter& p, const QRect& area, const Scan& s, const PlotHeading& heading) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(area, Qt::white);

  const QFont titleFont = PlotFont(15, true);
  const QFont textFont = PlotFont(11);
  const QFontMetrics textMetrics(textFont);
  const int line = textMetrics.height();
  const int labelWidth = textMetrics.horizontalAdvance(QStringLiteral("unreadable")) + 12;
  const int left = area.left() + std::max(labelWidth, 56);
  const int right = area.right() - 16;
  // The title, the verdict, and the speed axis's name above the frame.
  const int titleBottom = area.top() + 8 + QFontMetrics(titleFont).height() + 2 * line + 8;
  // Below the frame: the block numbers, the error map's three lanes, the legend.
  constexpr int kLane = 12;
  const int legendTop = area.bottom() - line - 6;
  const int mapTop = legendTop - 8 - 3 * (kLane + 3);
  const int frameBottom = mapTop - 2 * line - 6;

  Frame f;
  f.plot = QRectF(left, titleBottom + 4, std::max(right - left, 10),
                  std::max(frameBottom - titleBottom - 4, 10));
  f.first = s.firstBlock;
  f.end = std::max<double>(static_cast<double>(s.lastBlock) + 1, f.first + 1);
  double top = 0;
  for (const CurvePoint& c : s.measured) top = std::max(top, c.x);
  for (const CurvePoint& c : s.nominal) top = std::max(top, c.x);
  if (s.requestedX) top = std::max(top, *s.requestedX);
  const double yStep = NiceStep(top > 0 ? top : 1, 5);
  f.top = std::max(yStep, std::ceil(top * 1.05 / yStep) * yStep);

  // Title and verdict.
  p.setPen(Qt::black);
  p.setFont(titleFont);
  p.drawText(QRectF(area.left() + 8, area.top() + 6, area.width() - 16, line * 2),
             Qt::AlignLeft | Qt::AlignTop, Q(Title(s, heading)));
  p.setFont(PlotFont(12, true));
  p.setPen(heading.running                    ? QColor(Qt::black)
           : s.verdict == Verdict::kGood      ? QColor(0x2c, 0xa0, 0x2c)
           : s.verdict == Verdict::kDataLost  ? plot_colours::kUnreadable
           : s.verdict == Verdict::kDegrading ? QColor(0xc0, 0x5a, 0x00)
                                              : QColor(Qt::black));
  p.drawText(QRectF(area.left() + 8, area.top() + 10 + QFontMetrics(titleFont).height(),
                    area.width() - 16, line + 4),
             Qt::AlignLeft | Qt::AlignTop, Q(Subtitle(s, heading)));

  // By-design ranges, shaded under everything.
  p.setPen(Qt::NoPen);
  p.setBrush(plot_colours::kByDesign);
  for (const ByDesignRange& r : s.byDesign) {
    const auto [a, b] = f.Span(r.first, r.last);
    p.drawRect(QRectF(a, f.plot.top(), b - a, f.plot.height()));
  }
  // Unreadable ranges across the frame too, so that the curve's hole shows why.
  QColor hole = plot_colours::kUnreadable;
  hole.setAlpha(60);
  p.setBrush(hole);
  for (const UnreadableRange& r : s.unreadable) {
    const auto [a, b] = f.Span(r.first, r.last);
    p.drawRect(QRectF(a, f.plot.top(), b - a, f.plot.height()));
  }

  // Grid and axes.
  p.setFont(textFont);
  QPen grid(QColor(0xe8, 0xe8, 0xe8), 1);
  for (double y = 0; y <= f.top + 1e-9; y += yStep) {
    p.setPen(grid);
    p.drawLine(QPointF(f.plot.left(), f.Y(y)), QPointF(f.plot.right(), f.Y(y)));
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), f.Y(y) - line / 2.0, left - area.left() - 6, line),
               Qt::AlignRight | Qt::AlignVCenter, Q(Number(y) + "x"));
  }
  const double xStep = NiceStep(f.end - f.first, 6);
  for (double b = std::ceil(f.first / xStep) * xStep; b <= f.end; b += xStep) {
    p.setPen(grid);
    p.drawLine(QPointF(f.X(b), f.plot.top()), QPointF(f.X(b), f.plot.bottom()));
    p.setPen(Qt::black);
    p.drawLine(QPointF(f.X(b), f.plot.bottom()), QPointF(f.X(b), f.plot.bottom() + 4));
    p.drawText(QRectF(f.X(b) - 40, f.plot.bottom() + 5, 80, line), Qt::AlignCenter, Q(Number(b)));
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(f.plot);
  p.drawText(QRectF(f.plot.left(), f.plot.bottom() + 5 + line, f.plot.width(), line),
             Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("block"));
  p.drawText(QRectF(area.left() + 4, f.plot.top() - line - 4, left * 2, line),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("speed (x)"));

  // The curves, clipped to the frame.
  p.save();
  p.setClipRect(f.plot);
  DrawNominal(p, f, s);
  DrawMeasured(p, f, s);
  p.restore();

  // The error map: a lane a kind.
  const struct {
    const char* name;
    QColor colour;
  } lanes[] = {{"unreadable", plot_colours::kUnreadable},
               {"C2", plot_colours::kC2},
               {"slow", plot_colours::kSlow}};
  for (int i = 0; i < 3; ++i) {
    const double y = mapTop + i * (kLane + 3);
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), y, left - area.left() - 6, kLane),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(lanes[i].name));
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1));
    p.setBrush(QColor(0xf6, 0xf6, 0xf6));
    p.drawRect(QRectF(f.plot.left(), y, f.plot.width(), kLane));
    p.setPen(Qt::NoPen);
    p.setBrush(plot_colours::kByDesign);
    for (const ByDesignRange& r : s.byDesign) {
      const auto [a, b] = f.Span(r.first, r.last);
      p.drawRect(QRectF(a, y, b - a, kLane));
    }
    p.setBrush(lanes[i].colour);
    const auto mark = [&](std::uint32_t first, std::uint32_t last) {
      const auto [a, b] = f.Span(first, last);
      p.drawRect(QRectF(a, y + 1, b - a, kLane - 2));
    };
    if (i == 0)
      for (const UnreadableRange& r : s.unreadable) mark(r.first, r.last);
    if (i == 1)
      for (const C2Range& r : s.c2) mark(r.first, r.last);
    if (i == 2)
      for (const SlowRange& r : s.slow) mark(r.first, r.last);
  }

  // The legend, in a row.
  const LegendItem legend[] = {
      {"measured", plot_colours::kMeasured, LegendItem::kLine},
      {"nominal (GET PERFORMANCE)", plot_colours::kNominal, LegendItem::kDash},
      {"by design", plot_colours::kByDesign, LegendItem::kBox},
      {"unreadable", plot_colours::kUnreadable, LegendItem::kBox},
      {"C2 errors", plot_colours::kC2, LegendItem::kBox},
      {"slow zone", plot_colours::kSlow, LegendItem::kBox}};
  double x = f.plot.left();
  const double mid = legendTop + line / 2.0;
  for (const LegendItem& item : legend) {
    switch (item.look) {
      case LegendItem::kLine:
      case LegendItem::kDash:
        p.setPen(
            QPen(item.colour, 2, item.look == LegendItem::kDash ? Qt::DashLine : Qt::SolidLine));
        p.drawLine(QPointF(x, mid), QPointF(x + 22, mid));
        break;
      case LegendItem::kBox:
        p.setPen(Qt::NoPen);
        p.setBrush(item.colour);
        p.drawRect(QRectF(x + 4, mid - 5, 14, 10));
        break;
    }
    p.setPen(Qt::black);
    const QString text = QString::fromLatin1(item.text);
    p.drawText(QRectF(x + 28, legendTop, textMetrics.horizontalAdvance(text) + 4, line),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    x += 28 + textMetrics.horizontalAdvance(text) + 18;
  }
  p.restore();
}

std::string PlotFile(const Scan& s, const PlotHeading& heading, PlotFormat format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QRect area(0, 0, kPlotWidth, kPlotHeight);
  if (format == PlotFormat::kPng) {
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      PaintScanPlot(painter, area, s, heading);
    }
    image.save(&buffer, "PNG");
  } else {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(area.size());
    svg.setViewBox(area);
    svg.setTitle(Q(Title(s, heading)));
    svg.setDescription(Q(Subtitle(s, heading)));
    QPainter painter(&svg);
    PaintScanPlot(painter, area, s, heading);
    painter.end();
  }
  return bytes.toStdString();
}

std::string WritePlot(const std::string& path, const Scan& s, const PlotHeading& heading) {
  const std::optional<PlotFormat> format = PlotFormatOf(path);
  if (!format) return "not a .png or .svg file name";
  if (std::string what = base::NotARegularFile(path); !what.empty()) return what;
  const int error = base::OverwriteFile(path, PlotFile(s, heading, *format));
  return error == 0 ? std::string() : std::string(std::strerror(error));
}

ScanPlotView::ScanPlotView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Plot"));
  setAccessibleName(QStringLiteral("Speed curve and error map"));
}

void ScanPlotView::Show(Scan scan, PlotHeading heading) {
  scan_ = std::move(scan);
  heading_ = std::move(heading);
  update();
}

QSize ScanPlotView::sizeHint() const {
  return {kPlotWidth, kPlotHeight};
}

QSize ScanPlotView::minimumSizeHint() const {
  return {320, 180};
}

void ScanPlotView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  PaintScanPlot(painter, rect(), scan_, heading_);
}
