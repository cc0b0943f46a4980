// The drive list's context menu: the reports of the selected drive beyond INFO, each in a window
// of its own (ReportWindow), reached without a control of their own in the main window. The menu
// opens on a right click on the drive list, and with the Menu key or Shift+F10 while the list has
// the focus.
//
// A report is one entry of ReportEntries() (DriveReports.cpp): its key, menu caption, window
// title and reader. Adding a report to the menu is adding its entry there.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/drives/DriveRuns.h"
#include "app/window/ReportWindow.h"
#include "disc/Layout.h"

class QComboBox;
class QMenu;

// Every report the menu offers, in menu order.
std::span<const ReportEntry> ReportEntries();
// The entry with `key`, or null.
const ReportEntry* FindReportEntry(std::string_view key);

// The capabilities report (--capabilities) of `drive`, its lines as the [capabilities] section
// prints them.
ReportOutput ReadCapabilitiesReport(const DriveAddress& drive);

// The layout report (--layout) of `drive`: its lines as the [layout] section prints them, its
// JSON document as --json prints it, and its table (LayoutTable).
ReportOutput ReadLayoutReport(const DriveAddress& drive);
// The layout's sessions as a table, a group per session and a row per track (PMA-only tracks
// and tracks with run-out blocks marked, and said so in their remarks), with the medium, the
// sessions' volume names and the disc's lines (LayoutDiscLines) below; a drive that was not read
// gives only its lines.
ReportTable LayoutTable(const Layout& layout);

class DriveReports : public QObject {
  Q_OBJECT

 public:
  using SelectedDrive = std::function<std::optional<ListedDrive>()>;

  // The menu of `list`, whose selected entry's drive `selected` gives. The report windows belong
  // to the list's window.
  DriveReports(QComboBox* list, SelectedDrive selected);

  // The menu (its actions' object names are the entries' keys). Its entries are disabled while
  // no drive is selected.
  QMenu* Menu() const { return menu_; }
  // Opens the menu at `global`, a point on the screen.
  void OpenMenu(const QPoint& global);

  // Opens report `entry` of the selected drive in a window, which starts reading it. When that
  // report of that drive is open already, its window comes to the front and reads the drive
  // again. Null when no drive is selected.
  ReportWindow* Open(const ReportEntry& entry);
  // The same for the entry with `key`; null when there is none.
  ReportWindow* Open(std::string_view key);

  // The report windows open now.
  std::vector<ReportWindow*> Windows() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QComboBox* list_;
  SelectedDrive selected_;
  QMenu* menu_;
  std::vector<QPointer<ReportWindow>> windows_;
};
