#include "app/window/DriveReports.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/CapabilitiesMode.h"
#include "app/LayoutMode.h"
#include "app/window/ScanWindow.h"
#include "base/Escape.h"
#include "disc/Layout.h"
#include "disc/LayoutText.h"
#include "drive/Capabilities.h"
#include "drive/CapabilitiesJson.h"

ReportOutput ReadCapabilitiesReport(const DriveAddress& drive) {
  const Capabilities caps = ReadCapabilities(drive.haId, drive.targetId);
  return {CapabilitiesSectionLines(caps), CapabilitiesDocument(caps), std::nullopt};
}

namespace {

std::string Number(std::optional<std::int32_t> value) {
  return value ? std::to_string(*value) : "-";
}
std::string Number(std::optional<std::uint32_t> value) {
  return value ? std::to_string(*value) : "-";
}

// A row's text for the window: UTF-8 of the disc as the text report makes it safe.
void Append(std::vector<std::string>& to, const std::string& line) {
  to.push_back(base::EscapeForTerminal(line));
}

}  // namespace

ReportTable LayoutTable(const Layout& layout) {
  ReportTable table;
  if (layout.inUse || layout.noMedium) {
    for (const std::string& note : layout.notes) Append(table.lines, note);
    return table;
  }
  const auto size = [&layout](std::uint32_t blocks) {
    return layout.cd ? CdTime(blocks) : Megabytes(blocks);
  };
  table.columns = {{"Track", true},
                   {"Session", true},
                   {"Type", false},
                   {"Start", true},
                   {"End", true},
                   {"Blocks", true},
                   {layout.cd ? "Time" : "MB", true},
                   {"Readable", true},
                   {"State", false},
                   {"Written", false},
                   {"Next writable", true},
                   {"Free", true},
                   {"Remarks", false}};
  for (const std::string& line : LayoutHeadLines(layout)) Append(table.lines, line);
  Append(table.lines, "Sessions: " + std::to_string(layout.sessions.size()) +
                          ", tracks: " + std::to_string(layout.TrackCount()));
  for (const LayoutSession& session : layout.sessions) {
    ReportGroup group;
    const std::string name =
        session.number ? "Session " + std::to_string(session.number) : "Session not known";
    std::vector<std::string> about;
    if (session.leadOut) about.push_back("lead-out " + std::to_string(*session.leadOut));
    if (session.overheadBefore)
      about.push_back(std::to_string(*session.overheadBefore) + " blocks of overhead before it");
    group.title = name;
    for (std::size_t i = 0; i < about.size(); ++i) group.title += (i ? ", " : ": ") + about[i];
    group.title = base::EscapeForTerminal(group.title);
    for (const LayoutTrack& track : session.tracks) {
      ReportRow row;
      std::string state = track.state.value_or("?");
      if (track.reserved && track.state != "reserved") state += ", reserved";
      std::string written = track.written.value_or("-");
      if (track.fixedPacketSize)
        written += " (" + std::to_string(*track.fixedPacketSize) + " blocks)";
      std::string free = Number(track.freeBlocks);
      if (track.freeBlocks) free += " (" + size(*track.freeBlocks) + ")";
      std::vector<std::string> remarks;
      if (track.PmaOnly()) remarks.push_back("in the PMA only, not in a TOC yet");
      if (track.runOutBlocks)
        remarks.push_back(std::to_string(track.runOutBlocks) + " TAO run-out blocks, not readable");
      if (track.lastRecorded)
        remarks.push_back("last recorded address " + std::to_string(*track.lastRecorded));
      if (track.isrc) remarks.push_back("ISRC " + *track.isrc);
      std::string remark;
      for (std::size_t i = 0; i < remarks.size(); ++i) remark += (i ? "; " : "") + remarks[i];
      row.cells = {std::to_string(track.number),
                   track.session ? std::to_string(*track.session) : "-",
                   track.kind.value_or("-"),
                   Number(track.start),
                   Number(track.End()),
                   Number(track.size),
                   track.size ? size(*track.size) : "-",
                   Number(track.readableSize),
                   state,
                   written,
                   Number(track.nextWritable),
                   free,
                   remark};
      for (std::string& cell : row.cells) cell = base::EscapeForTerminal(cell);
      row.marked = track.PmaOnly() || track.runOutBlocks != 0;
      group.rows.push_back(std::move(row));
    }
    if (session.volume)
      for (const std::string& line : LayoutVolumeLines(*session.volume))
        Append(table.lines, name + ": " + line);
    table.groups.push_back(std::move(group));
  }
  table.lines.emplace_back();
  for (const std::string& line : LayoutDiscLines(layout)) Append(table.lines, line);
  return table;
}

ReportOutput ReadLayoutReport(const DriveAddress& drive) {
  const Layout layout = ReadLayout(drive.haId, drive.targetId);
  return {LayoutSectionLines(layout), LayoutDocument(layout), LayoutTable(layout)};
}

namespace {

// The reports of the drive list's context menu, one line each.
const ReportEntry kReportEntries[] = {
    {"capabilities", "Capabilities\u2026", "Capabilities", ReadCapabilitiesReport, nullptr,
     nullptr},
    {"layout", "Layout\u2026", "Layout", ReadLayoutReport, "Sessions", nullptr},
    {"scan", "Scan\u2026", "Scan", ReadScanReport, nullptr, ScanWindow::Make},
};

}  // namespace

std::span<const ReportEntry> ReportEntries() {
  return kReportEntries;
}

const ReportEntry* FindReportEntry(std::string_view key) {
  for (const ReportEntry& entry : kReportEntries)
    if (key == entry.key) return &entry;
  return nullptr;
}

DriveReports::DriveReports(QComboBox* list, SelectedDrive selected)
    : QObject(list), list_(list), selected_(std::move(selected)), menu_(new QMenu(list)) {
  setObjectName(QStringLiteral("DriveReports"));
  menu_->setObjectName(QStringLiteral("DriveMenu"));
  // A pop-up takes its colours and font from the list's window, as the drop-down list does.
  menu_->setPalette(list->window()->palette());
  menu_->setFont(list->window()->font());
  for (const ReportEntry& entry : kReportEntries) {
    QAction* action = menu_->addAction(QString::fromUtf8(entry.caption));
    action->setObjectName(QString::fromLatin1(entry.key));
    connect(action, &QAction::triggered, this, [this, &entry] { Open(entry); });
  }
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    const bool drive = selected_().has_value();
    for (QAction* action : menu_->actions()) action->setEnabled(drive);
  });
  list_->installEventFilter(this);
}

void DriveReports::OpenMenu(const QPoint& global) {
  if (menu_->isVisible()) return;
  menu_->popup(global);
}

bool DriveReports::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_) return false;
  // Keyboard requests open the menu below the list's field, a click where it was made.
  const QPoint below = list_->mapToGlobal(QPoint(0, list_->height()));
  switch (event->type()) {
    case QEvent::ContextMenu: {
      const auto* request = static_cast<QContextMenuEvent*>(event);
      OpenMenu(request->reason() == QContextMenuEvent::Mouse ? request->globalPos() : below);
      return true;
    }
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
          (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        OpenMenu(below);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

ReportWindow* DriveReports::Open(const ReportEntry& entry) {
  const std::optional<ListedDrive> drive = selected_();
  if (!drive) return nullptr;
  std::erase_if(windows_, [](const QPointer<ReportWindow>& w) { return w.isNull(); });
  for (const QPointer<ReportWindow>& open : windows_) {
    // A window closed while its read goes on is on its way out.
    if (!open->isVisible() || &open->Entry() != &entry) continue;
    const ListedDrive& shown = open->Drive();
    if (shown.drive.haId != drive->drive.haId || shown.drive.targetId != drive->drive.targetId ||
        shown.entry != drive->entry)
      continue;
    open->raise();
    open->activateWindow();
    open->Read();
    return open;
  }
  ReportWindow* window = entry.makeWindow ? entry.makeWindow(list_->window(), entry, *drive)
                                          : new ReportWindow(list_->window(), entry, *drive);
  windows_.emplace_back(window);
  window->Show();
  window->Read();
  return window;
}

ReportWindow* DriveReports::Open(std::string_view key) {
  const ReportEntry* entry = FindReportEntry(key);
  return entry ? Open(*entry) : nullptr;
}

std::vector<ReportWindow*> DriveReports::Windows() const {
  std::vector<ReportWindow*> open;
  for (const QPointer<ReportWindow>& w : windows_)
    if (w && w->isVisible()) open.push_back(w);
  return open;
}
