// A report of one drive in a window of its own, beside the main window: the drive is read on a
// worker thread, held as INFO's inspection holds it, and the report is shown as the text report
// prints it, with Copy, Save (text or JSON) and Close. The reports the drive list's context menu
// offers are listed in DriveReports.h.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/drives/DriveRuns.h"
#include "vcl/Forms.h"

class QCloseEvent;
class QKeyEvent;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QTreeWidget;

// A report's table, beside its text: rows in groups (a disc's sessions), the disc's own lines
// below. Rendered from the report's one value, as its text is.
struct ReportRow {
  std::vector<std::string> cells;  // one per column, UTF-8
  // Set for a row that is not what it seems at first sight (a track only the PMA lists, one
  // with run-out blocks): the view sets it apart; the reason is in its cells.
  bool marked = false;
};
struct ReportGroup {
  std::string title;  // "Session 1 (lead-out 12345)"
  std::vector<ReportRow> rows;
};
struct ReportColumn {
  std::string title;
  bool number = false;  // set on the right, as the text report sets numbers
};
struct ReportTable {
  std::vector<ReportColumn> columns;
  std::vector<ReportGroup> groups;
  std::vector<std::string> lines;  // what is not in a group: the disc's totals and names
};

// A report as the window shows and saves it, rendered from the report's one value.
struct ReportOutput {
  std::vector<std::string> lines;    // UTF-8, as the text report prints them
  std::string json;                  // the JSON document, as --json prints it
  std::optional<ReportTable> table;  // for an entry with a table page
};

// Reads the report of a drive, on the window's worker thread, the drive's InspectionSlot already
// held for it (one run per drive in the program); the reader's routine holds the drive against
// other programs (DriveHold) as ReadCapabilities does. May throw; the error goes to the error
// box.
using ReportReader = ReportOutput (*)(const DriveAddress& drive);

class ReportWindow;
class QHBoxLayout;

// One report the drive list's context menu offers.
struct ReportEntry {
  const char* key;      // "capabilities": object names, the harness's ORVANTA_REPORT
  const char* caption;  // the menu's entry, UTF-8: "Capabilities…"
  const char* title;    // the window's caption before the drive list entry: "Capabilities"
  ReportReader read;
  // The caption of the table page that comes before the text page ("Sessions"), for a report
  // whose reader gives a table; null for a report shown as text alone.
  const char* tablePage;
  // Makes the report's window, for a report with a window of its own kind (the scan's live
  // view); null for a ReportWindow.
  ReportWindow* (*makeWindow)(QWidget* owner, const ReportEntry& entry, ListedDrive drive);
};

// What a saved report holds.
enum class ReportFormat { Text, Json };

// The format a file name asks for: JSON for a name ending in ".json" (any case), else text.
ReportFormat FormatOfFileName(const std::string& path);

class ReportWindow : public vcl::TForm {
  Q_OBJECT

 public:
  // The report `entry` of `drive`, a window of `owner`'s (it goes when the owner goes, and
  // keeps the owner's classic colours). Reading starts with Read().
  ReportWindow(QWidget* owner, const ReportEntry& entry, ListedDrive drive);
  // Waits for a read under way to end.
  ~ReportWindow() override;

  const ReportEntry& Entry() const { return entry_; }
  const ListedDrive& Drive() const { return drive_; }

  // Reads the drive (again) on the worker; nothing while a read is under way. Until it ends the
  // view says what the window waits for, and Copy and Save are disabled.
  virtual void Read();
  bool Reading() const { return reading_; }
  // The last read's report; empty before the first read has ended and after a failed one.
  const std::optional<ReportOutput>& Output() const { return output_; }

  // The view's whole text, lines separated by line breaks.
  QString Text() const;
  // Puts the report's text on the clipboard.
  void Copy();
  // Writes the last read's report to `path` (over a regular file in place, base::OverwriteFile):
  // its text lines, each ending in a line break, or the JSON document. Returns 0 or an errno
  // (ENODATA, writing nothing, before a read has ended well).
  int SaveTo(const std::string& path, ReportFormat format) const;
  // Asks for a file name (text or JSON) and saves; a failure goes to the error box.
  void SaveAs();

  // The controls (object names "View", "Copy", "Save", "Close"). View shows the report's text.
  QTextEdit* View;
  // For an entry with a table page: the pages ("Pages": the table page, then the text page with
  // View), the table ("Table": a group per top-level item, its rows below it, expanded) and the
  // lines under it ("Lines"); null otherwise.
  QTabWidget* Pages = nullptr;
  QTreeWidget* Table = nullptr;
  QTextEdit* Lines = nullptr;
  QPushButton* CopyButton;
  QPushButton* SaveButton;
  QPushButton* CloseButton;

  // The size the window asks for: the report's usual width and height in the view's font, within
  // `available` (a screen's available area) less room for a window manager's frame.
  QSize PreferredSize(const QRect& available) const;

 signals:
  // A read ended (its report shown, or its error passed to the error box).
  void ReadEnded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // The read itself, on the worker thread, the drive's InspectionSlot held: the entry's reader.
  virtual ReportOutput ReadOnWorker(const DriveAddress& drive);
  // Waits for the worker of a read under way to end (a derived window's destructor, whose
  // ReadOnWorker the worker runs, calls it first).
  void WaitForWorker() {
    if (worker_.joinable()) worker_.join();
  }
  // The row of buttons, Copy, Save and Close at its right.
  QHBoxLayout* Buttons() const { return buttons_; }

 private:
  struct Result {
    std::optional<ReportOutput> output;
    std::exception_ptr error;
  };
  // On the window's thread: the worker's news, and its end.
  void ShowWaiting(const std::string& line);
  // The worker's result is handed over under handedMutex_, never inside the posted call: the
  // sanitizer cannot see Qt's event queue order the two threads' accesses.
  void Ended();
  void ShowLines(const std::vector<std::string>& lines);
  void ShowTable(const ReportTable* table, const std::vector<std::string>& lines);

  const ReportEntry& entry_;
  ListedDrive drive_;
  std::optional<ReportOutput> output_;
  bool reading_ = false;
  bool closed_ = false;  // closed while reading: goes when the read has ended
  QHBoxLayout* buttons_ = nullptr;
  std::mutex handedMutex_;
  std::optional<Result> handed_;
  std::jthread worker_;
};

// The line the view shows while the drive is read, and while INFO's inspection of it runs.
inline constexpr const char* kReadingLine = "Reading the drive...";
inline constexpr const char* kWaitingForInfoLine =
    "Waiting for the drive: INFO's inspection of it is under way.";
// What the view shows after a read that ended in the error box.
inline constexpr const char* kReadFailedLine = "The drive could not be read.";
