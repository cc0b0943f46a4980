#include "app/Desktop.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("Orvanta"));  // the window class on X11
  QGuiApplication::setDesktopFileName(QStringLiteral("orvanta"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvanta/orvanta.png")));
  // The classic look the window was laid out for: sunken 3D frames, captions set in the frames
  // of group boxes. QT_STYLE_OVERRIDE still chooses another.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
    QApplication::setStyle(QStringLiteral("Windows"));
}

bool IsEnvironmentNote(const QString& message) {
  static const QStringList kNotes = {
      QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
      QStringLiteral("QStandardPaths: wrong permissions on runtime directory"),
      QStringLiteral("QStandardPaths: runtime directory"),
      QStringLiteral("QFontDatabase: Cannot find font directory"),
      QStringLiteral("Note that Qt no longer ships fonts"),
  };
  for (const QString& note : kNotes) {
    if (message.startsWith(note)) return true;
  }
  return false;
}

namespace {

QtMessageHandler g_next = nullptr;

void WithoutEnvironmentNotes(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (IsEnvironmentNote(message)) return;
  if (g_next) {
    g_next(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void FilterEnvironmentNotes() {
  g_next = qInstallMessageHandler(WithoutEnvironmentNotes);
}
