#include "vcl/Graphics.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace vcl {

QColor ColorToQColor(TColor color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color) {
  return static_cast<TColor>(color.red()) | static_cast<TColor>(color.green()) << 8 |
         static_cast<TColor>(color.blue()) << 16;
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

}  // namespace

QFont TahomaFont() {
  return PixelFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, QFont::Normal);
}

QFont VerdanaBoldFont() {
  return PixelFont(
      {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")},
      QFont::Bold);
}

}  // namespace vcl
