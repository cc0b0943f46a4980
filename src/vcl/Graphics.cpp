#include "vcl/Graphics.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

namespace vcl {

QColor ColorToQColor(TColor color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
         static_cast<TColor>(color.blue()) << 16;
}

QPalette ClassicPalette() {
  static const QPalette classic = [] {
    const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    QPalette palette = windows ? windows->standardPalette() : QPalette(QColor(0xD4, 0xD0, 0xC8));
    // The classic highlight: white on navy (16:1), where Qt's own blue gives 3.7:1.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Highlight, QColor(0x00, 0x00, 0x80));
      palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return palette;
  }();
  return classic;
}

QString ToQString(const std::string& latin1) {
  return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

std::string FromQString(const QString& text) {
  return text.toLatin1().toStdString();
}

bool InstallFonts() {
  static const bool available = [] {
    // Wine's metric-compatible Tahoma faces (Debian's fonts-wine).
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
      if (QFile::exists(QString::fromLatin1(file)))
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
    return QFontDatabase::families().contains(QStringLiteral("Tahoma"));
  }();
  return available;
}

namespace {

QFont PixelFont(const QStringList& families, QFont::Weight weight) {
  InstallFonts();
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kFontPixelSize);
  font.setWeight(weight);
  return font;
}

// Tahoma's advance widths of ' ' to '~', in units of 1/2048 em (those of Wine's Tahoma, which
// keeps the widths of the original).
constexpr int kTahomaAdvances[95] = {
    637,  678,  820,  1489, 1117, 1999, 1379, 431,  783,  783,  1117, 1489, 620,  742,  620,  780,
    1117, 1117, 1117, 1117, 1117, 1117, 1117, 1117, 1117, 1117, 724,  724,  1489, 1489, 1489, 969,
    1862, 1228, 1204, 1231, 1388, 1146, 1065, 1364, 1382, 762,  852,  1201, 1018, 1577, 1364, 1449,
    1126, 1449, 1271, 1140, 1196, 1341, 1222, 1844, 1190, 1178, 1143, 783,  780,  783,  1489, 1117,
    1117, 1073, 1132, 943,  1132, 1076, 649,  1132, 1140, 468,  576,  1018, 468,  1719, 1140, 1111,
    1132, 1132, 736,  911,  684,  1140, 1018, 1519, 1012, 1018, 908,  980,  780,  980,  1489};

bool NoCharacterWiderThanTahoma(const QFont& font) {
  const QFontMetricsF metrics(font);
  for (char c = ' '; c <= '~'; ++c) {
    if (metrics.horizontalAdvance(QLatin1Char(c)) > TahomaAdvance(c, font.pixelSize()) + 0.01)
      return false;
  }
  return true;
}

}  // namespace

double TahomaAdvance(char c, int pixelSize) {
  if (c < ' ' || c > '~') return 0;
  return kTahomaAdvances[c - ' '] * pixelSize / 2048.0;
}

QFont TahomaStandIn() {
  QFont font = PixelFont({QStringLiteral("DejaVu Sans")}, QFont::Normal);
  // Narrowed in steps of one percent (a condensed face where the system has one), found once.
  static const int stretch = [font]() mutable {
    int percent = 100;
    for (; percent > 50 && !NoCharacterWiderThanTahoma(font); --percent)
      font.setStretch(percent - 1);
    return percent;
  }();
  font.setStretch(stretch);
  return font;
}

QFont TahomaFont() {
  if (!InstallFonts()) return TahomaStandIn();
  return PixelFont({QStringLiteral("Tahoma")}, QFont::Normal);
}

QFont VerdanaBoldFont() {
  return PixelFont(
      {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")},
      QFont::Bold);
}

}  // namespace vcl
