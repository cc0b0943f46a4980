// The baseline for the start-up figure: a minimal Qt Widgets program that creates its window and
// leaves through the event loop, as `orvanta --report` does.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(373, 447);
  QTimer::singleShot(0, &app, &QApplication::quit);
  return app.exec();
}
