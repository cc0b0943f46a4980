// The program's one window: the drive list, the INFO button, the report, the OPC and space-used
// groups and the scan log.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "app/drives/DiscEvents.h"
#include "app/drives/DriveRuns.h"
#include "app/drives/DriveWatcher.h"
#include "media/Inspection.h"
#include "media/InspectionView.h"
#include "scsi/BusScan.h"
#include "vcl/Forms.h"
#include "vcl/Gauge.h"
#include "vcl/StdCtrls.h"

class DriveReports;

class TForm1 : public vcl::TForm, public InspectionView {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // The controls, owned by the window (Qt object names are these names).
  vcl::TMemo* Memo;           // the scan log
  vcl::TComboBox* ComboBox1;  // the drive list
  vcl::TButton* Button1;      // INFO
  vcl::TMemo* Memo1;          // the report
  vcl::TGroupBox* GroupBox1;  // " Space Used "
  vcl::TGauge* Gauge1;        // the space-used bar
  vcl::TGroupBox* GroupBox2;  // "Optimum Power Calibration"
  vcl::TBevel* Bevel1;        // the box around Label1
  vcl::TCheckBox* CheckBox1;  // "OPC Enable"
  vcl::TLabel* Label1;        // the write-speed line

  // The drive list's context menu and the report windows it opens (no control of the window's
  // own: the layout stays as described above).
  DriveReports* Reports;

  // The creation handler: resets the controls, scans the bus into Memo and fills the drive list.
  void FormCreate(vcl::TObject* Sender);
  // INFO: resets the report area and runs the inspection of the selected drive.
  void Button1Click(vcl::TObject* Sender);

  // What the last scan found (FormCreate).
  const BusScanResult& LastScan() const { return scan_; }
  // The drive list's entries with their drives' addresses, in list order.
  const std::vector<ListedDrive>& ListedDrives() const { return drives_; }
  // The selected entry with its drive's address, if any.
  std::optional<ListedDrive> SelectedListedDrive() const;
  // The last press of INFO's inspection; empty before the first press and when the press ended
  // before the inspection ran.
  const std::optional<Inspection>& LastInspection() const { return lastInspection_; }
  // Whether the last press of INFO reached ReadAtip without an error box; empty as above.
  std::optional<bool> LastInspectionReachedAtip() const {
    if (!lastInspection_) return std::nullopt;
    return lastInspection_->reachedAtip();
  }
  // With an empty drive list, adds the manager's hint on why (aspi::NoDriveHint) to the scan log,
  // after the scan's own lines; nothing when there is none. For the window (the report mode
  // prints the hint on stderr instead).
  void AddNoDriveHint();
  // Whether INFO also asks the drive's write speeds (the machine-readable report does).
  void SetInspectWriteSpeeds(bool ask) { inspectWriteSpeeds_ = ask; }

  // Stop is requested when the window is closed (or destroyed by the window system) while INFO's
  // inspection waits for the drive: the inspection then ends after its current command.
  std::stop_token InspectionStopToken() const { return inspectionStop_.get_token(); }

  // Follows the drives that come and go as `watcher` tells (the drive list and the scan log);
  // with `watch`, a disc going into the selected drive also runs INFO as if pressed, as the disc
  // events' policy (DiscEvents) decides, drives the kernel does not poll asked every 2 s.
  void FollowDrives(std::shared_ptr<DriveWatcher> watcher, bool watch);
  // With --watch: the disc of `drive` changed (a media event). When it is the selected drive and
  // the policy says a disc went in, INFO runs once, outside this call, as a press would come.
  void DiscChanged(const DriveAddress& drive);
  // Scans the bus again after drives came or went: the drive list gets the drives now there, the
  // selection stays on its drive while that is still there, and the scan log gets one line per
  // drive that came or went. Returns whether the list changed.
  bool RefreshDrives();

 signals:
  // The drive list changed after drives came or went.
  void DrivesChanged();
  // INFO's inspection of the selected drive starts, and has ended.
  void InspectionStarted();
  void InspectionEnded();

 public:
  // InspectionView: the routines' writes into the window.
  void AddReportLine(const std::string& line) override;
  void SetGauge(std::int32_t maximum, std::int32_t progress) override;
  void SetLabel1Enabled(bool enabled) override;
  void SetLabel1Caption(const std::string& text) override;
  void SetCheckBox1Checked(bool checked) override;
  void SetGroupBox1Caption(const std::string& text) override;

 protected:
  void DoCreate() override { FormCreate(this); }
  // A close during a command: the caption says so at once, and the inspection is asked to stop.
  void DoCloseWhileBusy() override;

 private:
  // Reads the waiting device events; with `rescan` the backend rescans in any case.
  void ReadDriveEvents(bool rescan);
  // With --watch: asks the selected drive, when the kernel does not poll it, whether a disc went
  // in.
  void PollSelectedDrive(bool first);
  // The selected entry's drive, if any.
  std::optional<DriveAddress> SelectedDrive() const;
  // Lists the drives DeviceList holds now.
  void ListDrives();

  BusScanResult scan_;
  std::vector<ListedDrive> drives_;
  std::optional<Inspection> lastInspection_;
  bool inspectWriteSpeeds_ = false;
  std::stop_source inspectionStop_;
  std::shared_ptr<DriveWatcher> watcher_;
  bool watch_ = false;
  bool inspecting_ = false;  // INFO's inspection runs (the window draws meanwhile)
  DiscEvents discEvents_;    // with --watch: which disc events run INFO
};

// The window, set by the application when it makes it, before FormCreate runs.
extern TForm1* Form1;

// What Memo1 says when INFO is pressed with an empty drive list.
inline constexpr const char* kNoDriveLine = "No CD-ROM drive to inspect.";

// What the caption adds when the window is closed while the drive has not answered yet; short, so
// that a window manager's title bar shows it whole in the window's width.
inline constexpr const char* kClosingNote = " - closing";
// What Memo1 says when INFO is pressed on a drive that was unplugged since it was selected.
inline constexpr const char* kDriveVanishedLine = "The selected drive is no longer there.";
// The scan log's lines for a drive that came or went, followed by its drive list entry.
inline constexpr const char* kDriveAddedPrefix = "Drive plugged in:";
inline constexpr const char* kDriveRemovedPrefix = "Drive unplugged:";
