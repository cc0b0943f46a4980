// orvanta: start-up. Reads the command line, chooses the ASPI backend, makes the application
// object and the window (FormCreate, with the bus scan, runs within its creation), then runs the
// message loop, or in report mode prints the outcome of one inspection instead.
//
// Two environment variables serve screenshots of the window (scripts/screenshot):
//   ORVANTA_AUTOCLICK=NAMES  once the window is first shown, click the buttons named (object
//                            names, comma-separated, in order), e.g. "CheckBox1,Button1";
//   ORVANTA_SCREENSHOT=FILE  then save a PNG of the window's client area and quit.
// One serves tests of the window on a bus whose drives come and go:
//   ORVANTA_DRIVE_LOG=FILE   at start and whenever the drive list changed, append the scan log
//                            and the drive list to FILE.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "app/Desktop.h"
#include "app/DriveWatcher.h"
#include "app/Options.h"
#include "app/Report.h"
#include "app/ReportAll.h"
#include "app/ReportJson.h"
#include "app/Unit1.h"
#include "app/Watch.h"
#include "aspi/Aspi.h"
#include "scsi/Trace.h"
#include "vcl/Forms.h"

namespace {

// Clicks buttons and/or saves a picture of the window once it is on the screen, as the
// environment asks. The picture is the window's client area, drawn by the window itself.
void ArrangeAutomation(TForm1& form) {
  const QStringList clicks =
      qEnvironmentVariable("ORVANTA_AUTOCLICK").split(QLatin1Char(','), Qt::SkipEmptyParts);
  const QString shot = qEnvironmentVariable("ORVANTA_SCREENSHOT");
  if (clicks.isEmpty() && shot.isEmpty()) return;

  auto* poll = new QTimer(&form);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, &form,
                   [&form, poll, clicks, shot, waited = 0]() mutable {
                     const bool exposed = form.windowHandle() && form.windowHandle()->isExposed();
                     if (!exposed && ++waited < 100) return;  // give up waiting after 5 s
                     poll->stop();
                     poll->deleteLater();
                     for (const QString& name : clicks) {
                       if (auto* button = form.findChild<QAbstractButton*>(name.trimmed())) {
                         button->click();
                       } else {
                         std::fprintf(stderr, "orvanta: no button %s to click\n", qPrintable(name));
                       }
                     }
                     if (shot.isEmpty()) return;
                     QApplication::processEvents();
                     const bool saved = form.grab().save(shot, "PNG");
                     if (!saved)
                       std::fprintf(stderr, "orvanta: cannot write %s\n", qPrintable(shot));
                     QApplication::exit(saved ? 0 : 1);
                   });
  poll->start();
}

// Appends the scan log and the drive list to the file ORVANTA_DRIVE_LOG names, now and after each
// change of the drive list.
void ArrangeDriveLog(TForm1& form) {
  const QString file = qEnvironmentVariable("ORVANTA_DRIVE_LOG");
  if (file.isEmpty()) return;
  const auto dump = [&form, file] {
    std::FILE* out = std::fopen(qPrintable(file), "a");
    if (!out) return;
    std::fputs("[scan]\n", out);
    for (int i = 0; i < form.Memo->Lines.Count(); ++i)
      std::fprintf(out, "%s\n", form.Memo->Lines[i].c_str());
    std::fputs("[drives]\n", out);
    for (int i = 0; i < form.ComboBox1->Items.Count(); ++i)
      std::fprintf(out, "%s\n", form.ComboBox1->Items[i].c_str());
    std::fclose(out);
  };
  dump();
  QObject::connect(&form, &TForm1::DrivesChanged, &form, dump);
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << "orvanta: " << parsed.error << "\n\n" << UsageText();
    return 2;
  }
  const Options& options = parsed.options;
  if (options.mode == Options::Mode::Help) {
    std::cout << UsageText();
    return 0;
  }
  if (options.mode == Options::Mode::Version) {
    std::cout << VersionText() << '\n';
    return 0;
  }

  std::optional<TraceScope> trace;
  if (options.trace) trace.emplace([](const std::string& line) { std::cerr << line << '\n'; });
  BusChoice bus;
  try {
    bus = SelectBackend(options);
  } catch (const std::runtime_error& error) {  // aspi::ProfileError, aspi::ProfileWriteError
    std::cerr << "orvanta: " << error.what() << '\n';
    return 2;
  }
  aspi::InstallBackend(bus.backend);

  const bool report = options.mode == Options::Mode::Report;
  // The report mode shows no window and needs no display.
  if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  if (report) FilterEnvironmentNotes();

  // Qt sees no argument of ours. Without a display the window mode says so in one line.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  std::optional<DisplayGuard> displayGuard;
  if (!report) displayGuard.emplace();
  QApplication qtApplication(qtArgc, qtArgv);
  displayGuard.reset();
  QApplication::setApplicationVersion(QString::fromStdString(VersionText()).section(' ', 1));
  SetUpApplication();

  vcl::TApplication application;
  application.Title = "Orvanta";

  if (report) {
    ErrorBoxCapture errors;
    application.SetErrorBox(errors.Box());
    application.CreateForm(Form1);
    int status;
    if (options.watch) {
      DriveWatcher watcher(bus.drives);
      status = RunWatch(*Form1, watcher, options, std::cout, std::cerr);
    } else if (options.allDrives) {
      status = PrintAllReports(*Form1, options, errors, std::cout, std::cerr);
    } else {
      status = options.json ? PrintJsonReport(*Form1, options, errors, std::cout, std::cerr)
                            : PrintReport(*Form1, options, errors, std::cout, std::cerr);
    }
    std::cout.flush();
    return SaveRecording(options, bus.recorder.get(), std::cerr) ? status : 2;
  }

  application.CreateForm(Form1);
  // The drive list follows drives that come and go (the drives of this machine only).
  if (bus.drives) Form1->FollowDrives(std::make_shared<DriveWatcher>(bus.drives), options.watch);
  ArrangeAutomation(*Form1);
  ArrangeDriveLog(*Form1);
  const int status = application.Run();
  return SaveRecording(options, bus.recorder.get(), std::cerr) ? status : 2;
}
