// What the window tests share: a dark desktop theme to draw the windows under.
#pragma once

#include <QColor>
#include <QPalette>

// A dark desktop theme's palette: light text on dark backgrounds.
inline QPalette DarkPalette() {
  QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::ButtonText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
  return dark;
}
