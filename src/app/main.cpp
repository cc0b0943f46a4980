// orvanta: start-up. Reads the command line, chooses the ASPI backend, makes the application
// object and the window (FormCreate, with the bus scan, runs within its creation), then runs the
// message loop, or in report mode prints the outcome of one inspection instead.
//
// Tools that drive the window (orvanta-harness) hook in through ArrangeWindowHooks.
#include <unistd.h>

#include <QApplication>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Backends.h"
#include "app/CapabilitiesMode.h"
#include "app/LayoutMode.h"
#include "app/Options.h"
#include "app/ReportMode.h"
#include "app/ScanMode.h"
#include "app/WatchMode.h"
#include "app/WindowHooks.h"
#include "app/drives/DriveWatcher.h"
#include "app/window/Desktop.h"
#include "app/window/ScanWindow.h"
#include "app/window/Unit1.h"
#include "aspi/Aspi.h"
#include "base/StdStreams.h"
#include "scsi/Trace.h"
#include "vcl/Forms.h"

namespace {

int Run(int argc, char** argv) {
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.ok()) {
    std::cerr << UsageErrorText(parsed.error);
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

  if (options.mode == Options::Mode::History) return RunHistoryMode(options, std::cout, std::cerr);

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

  const bool capabilities = options.mode == Options::Mode::Capabilities;
  const bool layout = options.mode == Options::Mode::Layout;
  const bool scanMode = options.mode == Options::Mode::Scan;
  const bool report = options.mode == Options::Mode::Report || capabilities || layout || scanMode;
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
    if (capabilities) {
      status = RunCapabilitiesMode(*Form1, options, std::cout, std::cerr);
    } else if (layout) {
      status = RunLayoutMode(*Form1, options, std::cout, std::cerr);
    } else if (scanMode) {
      status = RunScanMode(*Form1, options, bus.clock, std::cout, std::cerr,
                           ::isatty(STDERR_FILENO) == 1, bus.recorder.get());
    } else if (options.watch) {
      DriveWatcher watcher(bus.drives);
      status = RunWatch(*Form1, watcher, options, std::cout, std::cerr);
    } else {
      status = RunReportMode(*Form1, options, errors, std::cout, std::cerr);
    }
    std::cout.flush();
    return SaveRecording(options, bus.recorder.get(), std::cerr) ? status : 2;
  }

  application.CreateForm(Form1);
  Form1->AddNoDriveHint();
  // An emulated bus never changes: the window's watch would wait for nothing, so say so once.
  if (options.watch && options.emulateProfile)
    std::cerr << "orvanta: an emulated bus has no disc events: the window runs INFO only when it "
                 "is pressed\n"
              << std::flush;
  // The drive list follows drives that come and go (the drives of this machine only).
  if (bus.drives) Form1->FollowDrives(std::make_shared<DriveWatcher>(bus.drives), options.watch);
  SetScanWindowSettings({bus.clock, !options.noHistory});
  ArrangeWindowHooks(*Form1);
  const int status = application.Run();
  return SaveRecording(options, bus.recorder.get(), std::cerr) ? status : 2;
}

}  // namespace

// Every mode's output is checked: what could not be written ends the run with its own status.
int main(int argc, char** argv) {
  base::CheckedStdStreams streams;
  const int status = Run(argc, argv);
  return streams.Finish(status, "orvanta");
}
