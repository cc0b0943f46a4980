// The scan window: the readability scan of one drive (the drive list's "Scan…"), in a report
// window with a live view. Above the report's text: the plot (ScanPlot.h) drawn from the scan as
// it stands, redrawn from the engine's progress at most ten times a second; a progress bar with
// the blocks done of the blocks to read, and a line with the verdict and its reasons once the scan
// has ended. Cancel (and Close or Esc while the scan runs) stops the scan after the command in
// progress; the drive is released then and the window shows what was measured, "incomplete".
// Copy and Save give the report as `orvanta --scan` prints its [readability] section (or its JSON
// document); the scan is kept in the history as the command line keeps it (ScanSession.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/window/ReportWindow.h"
#include "app/window/ScanPlot.h"
#include "base/Clock.h"
#include "scan/Scan.h"

class QLabel;
class QProgressBar;

// What every scan window's scan uses: the clock the bus's answers take time on (virtual on an
// emulated bus with a medium model; the machine's when null), and whether scans are kept in the
// history (--no-history).
struct ScanWindowSettings {
  std::shared_ptr<base::Clock> clock;
  bool keepHistory = true;
};
void SetScanWindowSettings(ScanWindowSettings settings);

// The scan entry's reader: a whole scan of `drive`, without a view of its progress; the
// history names the drive by its address.
ReportOutput ReadScanReport(const DriveAddress& drive);

class ScanWindow : public ReportWindow {
  Q_OBJECT

 public:
  ScanWindow(QWidget* owner, const ReportEntry& entry, ListedDrive drive);
  // Stops a scan under way and waits for it.
  ~ScanWindow() override;
  // The entry's makeWindow.
  static ReportWindow* Make(QWidget* owner, const ReportEntry& entry, ListedDrive drive);

  // Scans again, as Read() reads again; nothing while a scan runs.
  void Read() override;
  // Stops the scan after the command in progress; nothing when none runs.
  void Cancel();
  // The last scan, once it has ended; empty while one runs.
  const std::optional<scan::Scan>& Result() const { return result_; }

  // For tools that drive the window (orvanta-harness): every scan started from now on cancels
  // itself, as Cancel would, on the engine's `calls`-th progress call (made after a command), so
  // that a test knows which command was the last; nothing for no limit.
  static void CancelAfterProgressCalls(std::optional<std::uint64_t> calls);

  // The controls (object names "Plot", "Progress", "Verdict", "Cancel").
  ScanPlotView* Plot;
  QProgressBar* Progress;
  QLabel* VerdictLine;
  QPushButton* CancelButton;

 signals:
  // The view was brought up to date with the scan in progress.
  void Progressed(std::uint64_t done, std::uint64_t total);

 protected:
  ReportOutput ReadOnWorker(const DriveAddress& drive) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowProgress(scan::Scan sofar, std::uint64_t done, std::uint64_t total);
  void ShowEnd();

  std::atomic<bool> cancel_{false};
  std::optional<scan::Scan> result_;
  // What the worker hands to the window's thread: the calls it posts carry nothing but `this`,
  // and take the values from here under the lock.
  struct Handed {
    std::optional<scan::Scan> sofar;
    std::uint64_t done = 0, total = 0;
    std::optional<scan::Scan> last;
  };
  std::mutex handedMutex_;
  Handed handed_;
};
