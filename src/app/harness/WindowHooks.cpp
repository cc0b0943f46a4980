// orvanta-harness: the program with hooks for tools that drive its window, from the environment.
// Not installed; the product (orvanta) has none of this.
//   ORVANTA_AUTOCLICK=NAMES  once the window is first shown, click the buttons named (object
//                            names, comma-separated, in order), e.g. "CheckBox1,Button1";
//   ORVANTA_REPORT=KEY[:N]   then select drive list entry N (if given) and open report KEY of
//                            the drive list's context menu ("capabilities", "layout", "scan")
//                            in its window;
//   ORVANTA_SCAN_CANCEL_AFTER=K  a scan window's scan cancels itself on the engine's K-th
//                            progress call, as its Cancel button would (the test that Cancel
//                            stops after the command in progress);
//   ORVANTA_REPORT_SAVE=FILE when that report has been read, save it as its window's Save does
//                            (JSON for a name ending in .json, else the window's text) and quit,
//                            unless a picture is still to be taken (the VM tests compare it);
//   ORVANTA_SCREENSHOT=FILE  then save a PNG of the window's client area (with ORVANTA_REPORT,
//                            of the report's window once read) and quit (scripts/screenshot);
//   ORVANTA_DRIVE_LOG=FILE   at start and whenever the drive list changed, append the scan log
//                            and the drive list to FILE, and a line "[info begin] ENTRY" and
//                            "[info end]" around each inspection of INFO (the VM tests).
#include "app/WindowHooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <functional>
#include <string>

#include "app/window/DriveReports.h"
#include "app/window/ReportWindow.h"
#include "app/window/ScanWindow.h"
#include "app/window/Unit1.h"

namespace {

// Runs `then` once `window` is on the screen (or after 5 s without).
void WhenExposed(QWidget& window, std::function<void()> then) {
  auto* poll = new QTimer(&window);
  poll->setInterval(50);
  QObject::connect(poll, &QTimer::timeout, &window,
                   [&window, poll, then = std::move(then), waited = 0]() mutable {
                     const bool exposed =
                         window.windowHandle() && window.windowHandle()->isExposed();
                     if (!exposed && ++waited < 100) return;
                     poll->stop();
                     poll->deleteLater();
                     then();
                   });
  poll->start();
}

// Saves a picture of `window`'s client area, drawn by the window itself, and quits.
void TakePicture(QWidget& window, const QString& shot) {
  QApplication::processEvents();
  const bool saved = window.grab().save(shot, "PNG");
  if (!saved) std::fprintf(stderr, "orvanta: cannot write %s\n", qPrintable(shot));
  QApplication::exit(saved ? 0 : 1);
}

// Opens the report that ORVANTA_REPORT names ("KEY" or "KEY:N") as the drive list's menu does,
// then saves it and/or takes its window's picture once it has been read.
void OpenReport(TForm1& form, const QString& report, const QString& save, const QString& shot) {
  const QString key = report.section(QLatin1Char(':'), 0, 0);
  if (report.contains(QLatin1Char(':'))) {
    bool number = false;
    const int entry = report.section(QLatin1Char(':'), 1).toInt(&number);
    if (!number || entry < 0 || entry >= form.ComboBox1->Items.Count()) {
      std::fprintf(stderr, "orvanta: no drive list entry for %s\n", qPrintable(report));
      QApplication::exit(1);
      return;
    }
    form.ComboBox1->SetItemIndex(entry);
  }
  ReportWindow* window = form.Reports->Open(key.toStdString());
  if (!window) {
    std::fprintf(stderr, "orvanta: no report %s of a selected drive to open\n", qPrintable(report));
    QApplication::exit(1);
    return;
  }
  QObject::connect(window, &ReportWindow::ReadEnded, window, [window, save, shot] {
    int status = window->Output() ? 0 : 1;
    if (!save.isEmpty()) {
      const std::string file = save.toStdString();
      if (window->SaveTo(file, FormatOfFileName(file)) != 0) {
        std::fprintf(stderr, "orvanta: cannot write %s\n", qPrintable(save));
        status = 1;
      }
    }
    if (shot.isEmpty()) {
      if (!save.isEmpty()) QApplication::exit(status);
      return;
    }
    WhenExposed(*window, [window, shot] { TakePicture(*window, shot); });
  });
}

// Clicks buttons, opens a report and/or saves a picture once the window is on the screen, as
// the environment asks.
void ArrangeAutomation(TForm1& form) {
  const QStringList clicks =
      qEnvironmentVariable("ORVANTA_AUTOCLICK").split(QLatin1Char(','), Qt::SkipEmptyParts);
  const QString report = qEnvironmentVariable("ORVANTA_REPORT");
  const QString save = qEnvironmentVariable("ORVANTA_REPORT_SAVE");
  const QString shot = qEnvironmentVariable("ORVANTA_SCREENSHOT");
  const QString cancelAfter = qEnvironmentVariable("ORVANTA_SCAN_CANCEL_AFTER");
  if (!cancelAfter.isEmpty()) {
    bool number = false;
    const qulonglong calls = cancelAfter.toULongLong(&number);
    if (number)
      ScanWindow::CancelAfterProgressCalls(calls);
    else
      std::fprintf(stderr, "orvanta: ORVANTA_SCAN_CANCEL_AFTER is no number\n");
  }
  if (clicks.isEmpty() && report.isEmpty() && shot.isEmpty()) return;

  WhenExposed(form, [&form, clicks, report, save, shot] {
    for (const QString& name : clicks) {
      if (auto* button = form.findChild<QAbstractButton*>(name.trimmed())) {
        button->click();
      } else {
        std::fprintf(stderr, "orvanta: no button %s to click\n", qPrintable(name));
      }
    }
    if (!report.isEmpty()) {
      OpenReport(form, report, save, shot);
    } else if (!shot.isEmpty()) {
      TakePicture(form, shot);
    }
  });
}

// Appends to the file ORVANTA_DRIVE_LOG names: the scan log and the drive list now and after
// each change of the drive list, and a line at the start and end of each inspection.
void ArrangeDriveLog(TForm1& form) {
  const QString file = qEnvironmentVariable("ORVANTA_DRIVE_LOG");
  if (file.isEmpty()) return;
  const auto append = [file](const std::string& text) {
    std::FILE* out = std::fopen(qPrintable(file), "a");
    if (!out) return;
    std::fputs(text.c_str(), out);
    std::fclose(out);
  };
  const auto dump = [&form, append] {
    std::string text = "[scan]\n";
    for (int i = 0; i < form.Memo->Lines.Count(); ++i) text += form.Memo->Lines[i] + '\n';
    text += "[drives]\n";
    for (int i = 0; i < form.ComboBox1->Items.Count(); ++i) text += form.ComboBox1->Items[i] + '\n';
    append(text);
  };
  dump();
  QObject::connect(&form, &TForm1::DrivesChanged, &form, dump);
  QObject::connect(&form, &TForm1::InspectionStarted, &form,
                   [&form, append] { append("[info begin] " + form.ComboBox1->Text() + '\n'); });
  QObject::connect(&form, &TForm1::InspectionEnded, &form, [append] { append("[info end]\n"); });
}

}  // namespace

void ArrangeWindowHooks(TForm1& form) {
  ArrangeAutomation(form);
  ArrangeDriveLog(form);
}
