#include "app/window/ScanWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <utility>

#include "app/ScanSession.h"
#include "scan/ScanRun.h"

namespace {

std::mutex g_mutex;
ScanWindowSettings g_settings;
std::optional<std::uint64_t> g_cancelAfter;

ScanWindowSettings Settings() {
  const std::lock_guard lock(g_mutex);
  return g_settings;
}

// The live view is brought up to date at most this often.
constexpr auto kViewPeriod = std::chrono::milliseconds(100);

struct WindowScan {
  scan::Scan scan;
  ReportOutput output;
};

// A scan of `drive` on the settings' clock, kept in the history as the command line keeps it
// (a line on stderr when it can't be), with its report's lines and document.
WindowScan RunWindowScan(const DriveAddress& drive, const std::string& name,
                         const std::atomic<bool>* cancel, decltype(scan::ScanRequest::live) live) {
  const ScanWindowSettings settings = Settings();
  scan::ScanRequest request;
  request.haId = static_cast<std::uint8_t>(drive.haId);
  request.targetId = static_cast<std::uint8_t>(drive.targetId);
  request.clock = settings.clock;
  request.cancel = cancel;
  request.live = std::move(live);
  WindowScan out;
  out.scan = scan::RunScan(request);
  std::optional<HistoryView> kept;
  if (settings.keepHistory) kept = KeepInHistory(out.scan, name, std::cerr);
  out.output.lines = ReadabilityLines(out.scan, kept);
  out.output.json = ReadabilityDocument(out.scan, kept).dump(2) + '\n';
  return out;
}

std::string VerdictLineText(const scan::Scan& s) {
  std::string text = std::string("Verdict: ") + scan::VerdictText(s.verdict) +
                     (s.tryAnotherDrive ? "; try another drive" : "");
  if (!s.complete && s.stopped == "cancelled")
    text = "Cancelled after the command in progress; the drive is released.\n" + text;
  else if (!s.complete && !s.stopped.empty())
    text = "Stopped: " + s.stopped + "\n" + text;
  for (const std::string& reason : s.reasons) text += "\n  " + reason;
  return text;
}

}  // namespace

void SetScanWindowSettings(ScanWindowSettings settings) {
  const std::lock_guard lock(g_mutex);
  g_settings = std::move(settings);
}

void ScanWindow::CancelAfterProgressCalls(std::optional<std::uint64_t> calls) {
  const std::lock_guard lock(g_mutex);
  g_cancelAfter = calls;
}

ReportOutput ReadScanReport(const DriveAddress& drive) {
  const std::string name =
      "drive " + std::to_string(drive.haId) + ":" + std::to_string(drive.targetId);
  return RunWindowScan(drive, name, nullptr, nullptr).output;
}

ReportWindow* ScanWindow::Make(QWidget* owner, const ReportEntry& entry, ListedDrive drive) {
  return new ScanWindow(owner, entry, std::move(drive));
}

ScanWindow::ScanWindow(QWidget* owner, const ReportEntry& entry, ListedDrive drive)
    : ReportWindow(owner, entry, std::move(drive)) {
  Plot = new ScanPlotView(this);
  Plot->Show(scan::Scan{}, PlotHeading{ScanDriveName(Drive()), true});
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  Progress->setRange(0, 1);
  Progress->setValue(0);
  Progress->setTextVisible(true);
  Progress->setFormat(QStringLiteral("Starting\u2026"));
  VerdictLine = new QLabel(this);
  VerdictLine->setObjectName(QStringLiteral("Verdict"));
  VerdictLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
  VerdictLine->setWordWrap(true);
  QFont bold = VerdictLine->font();
  bold.setBold(true);
  VerdictLine->setFont(bold);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("Cancel"));
  CancelButton->setAutoDefault(false);
  CancelButton->setToolTip(QStringLiteral("Stop the scan after the command in progress"));
  connect(CancelButton, &QPushButton::clicked, this, [this] { Cancel(); });

  auto* column = static_cast<QVBoxLayout*>(layout());
  column->insertWidget(0, Plot, 3);
  column->insertWidget(1, Progress);
  column->insertWidget(2, VerdictLine);
  column->setStretchFactor(View, 2);
  Buttons()->insertWidget(1, CancelButton);

  QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QSize room = screen->availableGeometry().size() - QSize(16, 48);
    resize(QSize(kPlotWidth + 24, kPlotHeight + 320).boundedTo(room).expandedTo(minimumSizeHint()));
  }
  connect(this, &ReportWindow::ReadEnded, this, [this] { ShowEnd(); });
}

ScanWindow::~ScanWindow() {
  cancel_ = true;
  WaitForWorker();
}

void ScanWindow::Read() {
  if (Reading()) return;
  cancel_ = false;
  result_.reset();
  CancelButton->setEnabled(true);
  VerdictLine->clear();
  Progress->setRange(0, 1);
  Progress->setValue(0);
  Progress->setFormat(QStringLiteral("Starting\u2026"));
  Plot->Show(scan::Scan{}, PlotHeading{ScanDriveName(Drive()), true});
  ReportWindow::Read();
}

void ScanWindow::Cancel() {
  if (!Reading()) return;
  cancel_ = true;
  CancelButton->setEnabled(false);
  Progress->setFormat(Progress->format() + QStringLiteral(", cancelling\u2026"));
}

ReportOutput ScanWindow::ReadOnWorker(const DriveAddress& drive) {
  std::optional<std::uint64_t> cancelAfter;
  {
    const std::lock_guard lock(g_mutex);
    cancelAfter = g_cancelAfter;
  }
  auto live = [this, cancelAfter, calls = std::uint64_t{0},
               shown = std::chrono::steady_clock::time_point{}](
                  std::uint64_t done, std::uint64_t total,
                  const std::function<scan::Scan()>& sofar) mutable {
    if (cancelAfter && ++calls >= *cancelAfter) cancel_ = true;
    const auto now = std::chrono::steady_clock::now();
    if (now - shown < kViewPeriod) return;
    shown = now;
    {
      const std::lock_guard lock(handedMutex_);
      handed_.sofar = sofar();
      handed_.done = done;
      handed_.total = total;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
          std::optional<scan::Scan> s;
          std::uint64_t done = 0, total = 0;
          {
            const std::lock_guard lock(handedMutex_);
            s = std::move(handed_.sofar);
            handed_.sofar.reset();
            done = handed_.done;
            total = handed_.total;
          }
          if (s) ShowProgress(std::move(*s), done, total);
        },
        Qt::QueuedConnection);
  };
  WindowScan scanned = RunWindowScan(drive, ScanDriveName(Drive()), &cancel_, std::move(live));
  {
    const std::lock_guard lock(handedMutex_);
    handed_.last = std::move(scanned.scan);
  }
  QMetaObject::invokeMethod(
      this,
      [this] {
        std::optional<scan::Scan> s;
        {
          const std::lock_guard lock(handedMutex_);
          s = std::move(handed_.last);
          handed_.last.reset();
        }
        if (!s) return;
        Plot->Show(*s, PlotHeading{ScanDriveName(Drive()), false});
        result_ = std::move(*s);
      },
      Qt::QueuedConnection);
  return std::move(scanned.output);
}

void ScanWindow::ShowProgress(scan::Scan sofar, std::uint64_t done, std::uint64_t total) {
  if (!Reading()) return;
  // A bar counts in int: large discs in thousands of blocks.
  const std::uint64_t scale = total > 0x7fffffffULL ? 1000 : 1;
  Progress->setRange(0, static_cast<int>(std::max<std::uint64_t>(total / scale, 1)));
  Progress->setValue(static_cast<int>(done / scale));
  Progress->setFormat(QString::number(done) + QStringLiteral(" of ") + QString::number(total) +
                      QStringLiteral(" blocks") +
                      (cancel_ ? QStringLiteral(", cancelling\u2026") : QString()));
  Plot->Show(std::move(sofar), PlotHeading{ScanDriveName(Drive()), true});
  emit Progressed(done, total);
}

void ScanWindow::ShowEnd() {
  CancelButton->setEnabled(false);
  if (!result_) {
    Progress->setFormat(QStringLiteral("Not scanned"));
    return;
  }
  const scan::Scan& s = *result_;
  const std::uint64_t total = std::uint64_t{s.lastBlock} - s.firstBlock + 1;
  // Blocks the scan went past: read, unreadable, or failing by design (the gaps between
  // sessions are passed over, not read).
  std::uint64_t done = s.blocksRead + s.blocksUnreadable;
  for (const scan::ByDesignRange& r : s.byDesign)
    if (r.read && r.unreadable) done += std::uint64_t{r.last} - r.first + 1;
  if (s.complete) done = total;
  Progress->setRange(0, 1);
  Progress->setValue(s.complete ? 1 : 0);
  Progress->setFormat(s.inUse ? QStringLiteral("Not scanned")
                              : QString::number(std::min(done, total)) + QStringLiteral(" of ") +
                                    QString::number(total) + QStringLiteral(" blocks read") +
                                    (s.complete ? QString() : QStringLiteral(", incomplete")));
  VerdictLine->setText(QString::fromStdString(VerdictLineText(s)));
}

void ScanWindow::closeEvent(QCloseEvent* event) {
  // A scan under way stops after the command in progress; the window goes once it has.
  Cancel();
  ReportWindow::closeEvent(event);
}
