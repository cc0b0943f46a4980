// Colours, fonts and text conversion between the toolkit's byte strings and Qt.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <string>

namespace vcl {

// A colour word: red in the lowest byte, then green, then blue (0x00BBGGRR).
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// The classic light system colours (button face, window, window text, 3D shades, highlight, in
// all three colour groups) that the toolkit's colour names stand for, whatever the desktop's
// theme: those of Qt's Windows style, with the classic highlight (white on navy, 000080h) in the
// active and inactive groups.
QPalette ClassicPalette();

// ISO-8859-1 byte strings to Qt's text and back (characters beyond U+00FF come back as '?').
QString ToQString(const std::string& latin1);
std::string FromQString(const QString& text);

// The window font: Tahoma, 8 point laid out at 96 dpi, so 11 pixels high whatever the screen.
// Tahoma comes from the fonts that Wine ships (a dependency of the package); where it is missing
// anyway, TahomaStandIn() takes its place.
QFont TahomaFont();
// The system's sans-serif at Tahoma's height, narrowed until no printable ASCII character is
// wider than in Tahoma, so that every text fits where Tahoma's does.
QFont TahomaStandIn();
// Tahoma's advance width of a printable ASCII character (' ' to '~') at `pixelSize`, in pixels.
double TahomaAdvance(char c, int pixelSize = 11);
// Verdana bold at the same size, or its nearest relative (DejaVu Sans descends from Vera, which
// shares Verdana's wide, open shapes).
QFont VerdanaBoldFont();

// The pixel height of an 8-point font's characters at 96 dpi.
inline constexpr int kFontPixelSize = 11;
// The text height of the window font, 11 pixels of characters and 2 of internal leading: lines
// of text stand this far apart.
inline constexpr int kLineHeight = 13;

// Registers the Tahoma faces with Qt once, when the files are present. Needs a QGuiApplication.
// Returns whether a face called Tahoma is available.
bool InstallFonts();

}  // namespace vcl
