// How the program presents itself to the desktop and keeps Qt's notes on the environment out of
// the report mode's output.
#pragma once

#include <QString>

// The application's names, icon and style. The task bar and the desktop's launchers know the
// program by its window class "Orvanta" and its desktop file orvanta.desktop, whose entry gives
// the title and the icon; the window's caption stays its own.
void SetUpApplication();

// Whether `message` is one of Qt's notes about the environment that say nothing about the
// inspection: no XDG_RUNTIME_DIR (as for root in a console), a font setup without fonts.
bool IsEnvironmentNote(const QString& message);

// For the report mode, before the QApplication is made: Qt's messages go on to stderr as before,
// except the environment notes.
void FilterEnvironmentNotes();
