// How the program presents itself to the desktop and keeps Qt's notes on the environment out of
// the report mode's output.
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

class QImage;
class QRect;
class QStyle;

// The application's names, icon and style. The task bar and the desktop's launchers know the
// program by its window class "Orvanta" and its desktop file orvanta.desktop, whose entry gives
// the title and the icon; the window's caption stays its own. The style is the classic Windows
// one, unless QT_STYLE_OVERRIDE chose one that keeps the classic look (KeepsTheClassicLook).
void SetUpApplication();

// Whether `style`, given the window's classic palette and fonts, draws the drive list and the
// INFO button legibly and whole: each text at a contrast of 4.5:1 or more against the background
// it is drawn on, and each text field wide and high enough for the longest text it shows. Styles
// that paint their own (dark) controls whatever the palette fail it, as do styles whose wider
// frames and paddings cut the drive entry.
bool KeepsTheClassicLook(QStyle* style);

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white), from their
// relative luminance as the Web Content Accessibility Guidelines define it.
double ContrastRatio(const QColor& a, const QColor& b);

// The contrast of the text drawn in `area` of `image`: that of the colour farthest from the
// area's most frequent colour (its background) against it.
double TextContrast(const QImage& image, const QRect& area);

// Whether `message` is one of Qt's notes about the environment that say nothing about the
// inspection: no XDG_RUNTIME_DIR (as for root in a console), a font setup without fonts.
bool IsEnvironmentNote(const QString& message);

// For the report mode, before the QApplication is made: Qt's messages go on to stderr as before,
// except the environment notes.
void FilterEnvironmentNotes();

// For the window mode, around the making of the QApplication. Qt ends a program whose display it
// cannot open with a fatal message and abort(). While a guard lives, that fatal message prints
// NoDisplayLine() on stderr instead and ends the program with exit status 2; Qt's other messages
// meanwhile (its warnings on the way to the fatal one) are held back and, when the display was
// opened, passed on as the guard ends.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;

 private:
  QtMessageHandler previous_;
};

// The one line the window mode prints when it cannot open the display, naming the display asked
// for (or saying that none is set).
std::string NoDisplayLine();
