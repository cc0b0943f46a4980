#include "app/window/Unit1.h"

#include <QIcon>
#include <QPalette>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/drives/InspectionSlot.h"
#include "app/window/DriveReports.h"
#include "aspi/Aspi.h"
#include "base/SysUtils.h"
#include "media/DriveEntry.h"
#include "media/Inspection.h"
#include "media/Routines.h"
#include "media/WindowModel.h"
#include "scsi/RequestLayer.h"

TForm1* Form1 = nullptr;

namespace {

// The gauge's colour words, set at creation.
constexpr vcl::TColor kGaugeBackColor = 0xE0F0F0;  // red F0, green F0, blue E0
constexpr vcl::TColor kGaugeForeColor = 0x606040;  // red 40, green 60, blue 60

// The scan log goes straight into a memo's lines.
class MemoLog : public LineSink {
 public:
  explicit MemoLog(vcl::TStrings& lines) : lines_(lines) {}
  void Add(const std::string& line) override { lines_.Add(line); }

 private:
  vcl::TStrings& lines_;
};

template <class T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

// While a request of the inspection is pending, a visible window goes on drawing itself and takes
// no input (a hidden one, as in the report mode, has nothing to draw).
class DrawWhileWaiting {
 public:
  explicit DrawWhileWaiting(bool visible) : visible_(visible) {
    if (visible) hook_.emplace([this] { busy_.Wait(); });
  }

  // Holds the drive's slot. While another run holds it (a report window reading the drive on
  // its worker), a visible window draws meanwhile, as during a request.
  InspectionSlot Hold(const DriveAddress& drive) {
    if (!visible_) return InspectionSlot::Wait(drive);
    for (;;) {
      if (std::optional<InspectionSlot> slot = InspectionSlot::Try(drive)) return std::move(*slot);
      busy_.Wait();
    }
  }

 private:
  bool visible_;
  vcl::TBusyScope busy_;
  std::optional<RequestWaitScope> hook_;
};

void SetTextColor(QWidget* control, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = control->palette();
  palette.setColor(role, color);
  control->setPalette(palette);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : vcl::TForm(parent) {
  setObjectName(QStringLiteral("Form1"));
  SetClientSize(373, 447);
  SetPosition(vcl::TPosition::poScreenCenter);
  setFont(vcl::TahomaFont());
  setWindowIcon(QIcon(QStringLiteral(":/orvanta/orvanta.png")));

  // Made in the order of the window's description: later controls lie above earlier ones.
  GroupBox1 = Make<vcl::TGroupBox>(this, "GroupBox1", 8, 344, 358, 43);
  GroupBox1->SetCaption(kSpaceUsedCaption);
  Gauge1 = Make<vcl::TGauge>(GroupBox1, "Gauge1", 8, 20, 344, 16);

  Memo = Make<vcl::TMemo>(this, "Memo", 8, 394, 358, 46);
  Memo->SetReadOnly(true);
  Memo->SetScrollBars(vcl::TScrollStyle::ssVertical);
  SetTextColor(Memo, QPalette::Text, Qt::black);

  ComboBox1 = Make<vcl::TComboBox>(this, "ComboBox1", 8, 6, 226, 21);
  ComboBox1->SetItemHeight(13);

  Button1 = Make<vcl::TButton>(this, "Button1", 248, 8, 110, 21);
  Button1->SetCaption("INFO");
  Button1->setFont(vcl::VerdanaBoldFont());
  SetTextColor(Button1, QPalette::ButtonText, Qt::black);
  Button1->OnClick = [this](vcl::TObject* sender) { Button1Click(sender); };

  Memo1 = Make<vcl::TMemo>(this, "Memo1", 8, 36, 358, 255);
  Memo1->SetScrollBars(vcl::TScrollStyle::ssNone);
  Memo1->setAttribute(Qt::WA_InputMethodEnabled, false);

  GroupBox2 = Make<vcl::TGroupBox>(this, "GroupBox2", 7, 298, 358, 43);
  GroupBox2->SetCaption("Optimum Power Calibration");
  Bevel1 = Make<vcl::TBevel>(GroupBox2, "Bevel1", 102, 18, 249, 19);
  Bevel1->SetStyle(vcl::TBevelStyle::bsLowered);
  Label1 = Make<vcl::TLabel>(GroupBox2, "Label1", 106, 20, 241, 13);
  Label1->SetCaption(kLabel1Text);
  Label1->SetEnabled(false);
  CheckBox1 = Make<vcl::TCheckBox>(GroupBox2, "CheckBox1", 8, 20, 93, 17);
  CheckBox1->SetCaption("OPC Enable");

  // Names for screen readers; group boxes, the label and the check box are named by their texts.
  Memo->setAccessibleName(QStringLiteral("Scan log"));
  ComboBox1->setAccessibleName(QStringLiteral("Drive"));
  Button1->setAccessibleName(QStringLiteral("INFO"));
  Memo1->setAccessibleName(QStringLiteral("Report"));
  Gauge1->setAccessibleName(QStringLiteral("Space used"));
  Bevel1->setAccessibleName(QStringLiteral("Write speed"));

  setTabOrder(Memo, ComboBox1);
  setTabOrder(ComboBox1, Button1);
  setTabOrder(Button1, Memo1);
  setTabOrder(Memo1, CheckBox1);

  Reports = new DriveReports(ComboBox1, [this] { return SelectedListedDrive(); });
}

void TForm1::FormCreate(vcl::TObject* /*Sender*/) {
  SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
  SetCaption(std::string(" Orvanta v") + ORV_VERSION);
  ComboBox1->Clear();
  Gauge1->SetBackColor(kGaugeBackColor);
  Gauge1->SetForeColor(kGaugeForeColor);
  Gauge1->SetProgress(0);
  CheckBox1->SetChecked(false);
  MemoLog log(Memo->Lines);
  scan_ = ScanBus(log, aspi::DeviceNote);
  for (const auto& device : DeviceList) ComboBox1->Items.Add(DriveListEntry(*device));
  if (ComboBox1->Items.Count() > 0) ComboBox1->SetItemIndex(0);
  ListDrives();
}

void TForm1::ListDrives() {
  drives_.clear();
  for (const auto& device : DeviceList)
    drives_.push_back({{device->HaId, device->TargetId}, DriveListEntry(*device)});
}

std::optional<DriveAddress> TForm1::SelectedDrive() const {
  const std::optional<ListedDrive> selected = SelectedListedDrive();
  if (!selected) return std::nullopt;
  return selected->drive;
}

std::optional<ListedDrive> TForm1::SelectedListedDrive() const {
  const int index = ComboBox1->ItemIndex();
  if (index < 0 || index >= static_cast<int>(drives_.size())) return std::nullopt;
  return drives_[static_cast<std::size_t>(index)];
}

void TForm1::AddNoDriveHint() {
  if (ComboBox1->Items.Count() > 0) return;
  if (const std::string hint = aspi::NoDriveHint(); !hint.empty()) Memo->Lines.Add("Hint: " + hint);
}

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
  // A press that comes while INFO's inspection waits for the drive (the window's wait lets queued
  // calls through) starts no second inspection.
  if (inspecting_) return;
  lastInspection_.reset();
  Memo1->Lines.Clear();
  Memo1->Repaint();
  Label1->SetCaption(kLabel1Text);
  Label1->SetEnabled(false);
  Label1->Repaint();
  GroupBox1->SetCaption(kSpaceUsedCaption);
  Gauge1->SetProgress(0);

  // Drives that went meanwhile are dropped first: a press never reaches a vanished drive.
  const std::string selected = ComboBox1->Text();
  if (watcher_) ReadDriveEvents(false);
  if (watcher_ && !selected.empty() && ComboBox1->Text() != selected) {
    Memo1->Lines.Add(kDriveVanishedLine);
    return;
  }
  if (ComboBox1->Items.Count() == 0) {
    // No drive was found: there is nothing to address.
    Memo1->Lines.Add(kNoDriveLine);
    return;
  }
  const DriveAddress drive = ParseDriveEntry(ComboBox1->Text());
  InspectionOptions options;
  options.opc = CheckBox1->Checked();
  options.writeSpeeds = inspectWriteSpeeds_;
  options.stop = inspectionStop_.get_token();
  {
    inspecting_ = true;
    DrawWhileWaiting drawing(isVisible());
    const InspectionSlot slot = drawing.Hold(drive);
    discEvents_.Started(drive);
    emit InspectionStarted();
    lastInspection_ = RunInspection(*this, drive.haId, drive.targetId, options);
    discEvents_.Ended(drive);
    inspecting_ = false;
  }
  if (lastInspection_->lastBlockAddress)  // on the window's thread only
    LastBlockAddress = LastBlockAddressOf(*lastInspection_->lastBlockAddress);
  emit InspectionEnded();
  // An unplugged drive leaves the list at once.
  if (watcher_ && lastInspection_->end == InspectionEnd::DriveGone) ReadDriveEvents(true);
  // An error that ended the inspection goes on to the application's error box.
  if (lastInspection_->error) std::rethrow_exception(lastInspection_->error);
}

void TForm1::DoCloseWhileBusy() {
  inspectionStop_.request_stop();
  SetCaption(Caption() + kClosingNote);
}

void TForm1::AddReportLine(const std::string& line) {
  Memo1->Lines.Add(line);
}

void TForm1::SetGauge(std::int32_t maximum, std::int32_t progress) {
  Gauge1->SetMaxValue(maximum);
  Gauge1->SetProgress(progress);
}

void TForm1::SetLabel1Enabled(bool enabled) {
  Label1->SetEnabled(enabled);
}

void TForm1::SetLabel1Caption(const std::string& text) {
  Label1->SetCaption(text);
}

void TForm1::SetCheckBox1Checked(bool checked) {
  CheckBox1->SetChecked(checked);
}

void TForm1::SetGroupBox1Caption(const std::string& text) {
  GroupBox1->SetCaption(text);
}

void TForm1::FollowDrives(std::shared_ptr<DriveWatcher> watcher, bool watch) {
  watcher_ = std::move(watcher);
  watch_ = watch;
  if (!watcher_) return;
  if (watch_) {
    watcher_->Arm();
    // Drives the kernel does not poll raise no media event: the selected one is asked instead.
    PollSelectedDrive(true);
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { PollSelectedDrive(false); });
    poll->start(kReadyPollMilliseconds);
  }
  if (!watcher_->Active()) return;
  auto* notifier = new QSocketNotifier(watcher_->Fd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] { ReadDriveEvents(false); });
}

void TForm1::ReadDriveEvents(bool rescan) {
  DriveWatcher::Changes changes = watcher_->Read();
  if (rescan) changes.devices = watcher_->Rescan() || changes.devices;
  if (changes.devices) RefreshDrives();
  for (const DriveAddress& drive : changes.discs) DiscChanged(drive);
}

void TForm1::DiscChanged(const DriveAddress& drive) {
  if (!watch_) return;
  const std::optional<DriveAddress> selected = SelectedDrive();
  if (!selected || selected->haId != drive.haId || selected->targetId != drive.targetId) return;
  if (!discEvents_.MediaChanged(drive)) return;
  // Events until the press has run tell the same disc. The press comes outside the event that
  // told it, as a press would come.
  discEvents_.Started(drive);
  QTimer::singleShot(0, Button1, [this, drive] {
    Button1->click();
    discEvents_.Ended(drive);
  });
}

void TForm1::PollSelectedDrive(bool first) {
  if (inspecting_) return;
  const std::optional<DriveAddress> selected = SelectedDrive();
  if (!selected) return;
  const std::string node = watcher_->BlockNodeOf(*selected);
  const std::vector<std::string> unpolled = watcher_->UnpolledDrives();
  if (node.empty() || std::find(unpolled.begin(), unpolled.end(), node) == unpolled.end()) return;
  if (!discEvents_.Polled(*selected, first)) return;
  discEvents_.Started(*selected);
  QTimer::singleShot(0, Button1, [this, drive = *selected] {
    Button1->click();
    discEvents_.Ended(drive);
  });
}

bool TForm1::RefreshDrives() {
  std::vector<std::string> before;
  for (int i = 0; i < ComboBox1->Items.Count(); ++i) before.push_back(ComboBox1->Items[i]);
  const std::string selected = ComboBox1->Text();

  class Discard : public LineSink {
   public:
    void Add(const std::string&) override {}
  } discard;
  scan_ = ScanBus(discard, aspi::DeviceNote);
  std::vector<std::string> now;
  for (const auto& device : DeviceList) now.push_back(DriveListEntry(*device));
  if (now == before) return false;

  const auto has = [](const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
  };
  for (const std::string& entry : before)
    if (!has(now, entry)) Memo->Lines.Add(kDriveRemovedPrefix + entry);
  for (const std::string& entry : now)
    if (!has(before, entry)) Memo->Lines.Add(kDriveAddedPrefix + entry);

  ComboBox1->Clear();
  for (const std::string& entry : now) ComboBox1->Items.Add(entry);
  ListDrives();
  const auto kept = std::find(now.begin(), now.end(), selected);
  if (kept != now.end())
    ComboBox1->SetItemIndex(static_cast<int>(kept - now.begin()));
  else if (!now.empty())
    ComboBox1->SetItemIndex(0);
  emit DrivesChanged();
  return true;
}
