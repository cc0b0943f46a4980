// The scan's plot: the measured speed curve over the drive's nominal one, the ranges read by
// design shaded, and an error map of unreadable, C2 and slow ranges under it, with a legend and
// a title naming the drive, the medium and the verdict. One painter draws it for every use: a PNG
// (QImage), an SVG (QSvgGenerator) and the scan window's live view, from the Scan value alone.
#pragma once

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "scan/Scan.h"

class QPainter;

enum class PlotFormat { kPng, kSvg };

// The format a file name asks for by its suffix (".png" or ".svg", any case), or nothing.
std::optional<PlotFormat> PlotFormatOf(std::string_view path);

// The size of a written plot, in pixels (PNG) or user units (SVG).
inline constexpr int kPlotWidth = 960;
inline constexpr int kPlotHeight = 540;

// The marks' colours, the legend's too; the SVG's fills and strokes are these.
namespace plot_colours {
inline const QColor kMeasured(0x1f, 0x77, 0xb4);
inline const QColor kNominal(0x7f, 0x7f, 0x7f);
inline const QColor kByDesign(0xdd, 0xdd, 0xdd);
inline const QColor kUnreadable(0xd6, 0x27, 0x28);
inline const QColor kC2(0xff, 0x7f, 0x0e);
inline const QColor kSlow(0x94, 0x67, 0xbd);
}  // namespace plot_colours

// What the plot's title says beside the scan: the drive's name, and whether the scan still runs
// (no verdict yet).
struct PlotHeading {
  std::string drive;  // "ORVANTA SCAN CLV READER 1.00", UTF-8
  bool running = false;
};

// Draws the plot of `scan` into `area` of `painter`, on a white ground.
void PaintScanPlot(QPainter& painter, const QRect& area, const scan::Scan& scan,
                   const PlotHeading& heading);

// The plot as a file of `format`, kPlotWidth by kPlotHeight.
std::string PlotFile(const scan::Scan& scan, const PlotHeading& heading, PlotFormat format);

// Writes the plot to `path` in the format its suffix names (over a regular file in place, as the
// CSV is written). Returns an empty string, or why the file was not written.
std::string WritePlot(const std::string& path, const scan::Scan& scan, const PlotHeading& heading);

// The scan window's view of a scan, drawn by PaintScanPlot at the widget's size.
class ScanPlotView : public QWidget {
  Q_OBJECT

 public:
  explicit ScanPlotView(QWidget* parent);
  void Show(scan::Scan scan, PlotHeading heading);
  const scan::Scan& Shown() const { return scan_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  scan::Scan scan_;
  PlotHeading heading_;
};
