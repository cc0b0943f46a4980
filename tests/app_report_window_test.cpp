// The drive list's context menu and the report windows it opens: how the menu opens, the
// capabilities and layout windows' text and JSON against the command line's, the layout's table
// of sessions, a held drive, saving, closing, and the windows' colours and place under dark
// styles and on a small screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestBus.h"
#include "WindowChecks.h"
#include "app/CapabilitiesMode.h"
#include "app/LayoutMode.h"
#include "app/Options.h"
#include "app/ReportMode.h"
#include "app/drives/InspectionSlot.h"
#include "app/window/Desktop.h"
#include "app/window/DriveReports.h"
#include "app/window/ReportWindow.h"
#include "app/window/ScanWindow.h"
#include "app/window/Unit1.h"
#include "aspi/Emulated.h"
#include "base/Clock.h"
#include "scan/Scan.h"
#include "vcl/Forms.h"

namespace {

aspi::EmulatedBus Profile(const std::string& name) {
  return aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + name + ".json");
}
// One of the layout tests' small discs (tests/data/layout).
aspi::EmulatedBus LayoutDisc(const std::string& name) {
  return aspi::LoadProfile(std::string(ORV_TEST_DATA_DIR) + "/layout/" + name + ".json");
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Expected(const std::string& profile, const char* suffix) {
  return Contents(std::string(ORV_TEST_DATA_DIR) + "/capabilities/" + profile + suffix);
}

// The report's lines in a sample's expected text (which goes on with the commands sent).
std::string ExpectedText(const std::string& profile) {
  const std::string transcript = Expected(profile, ".txt");
  return transcript.substr(0, transcript.find("\nCommands:\n"));
}

// What `orvanta --capabilities` prints in its [capabilities] section for the window's drive list
// entry 0.
std::string CommandLineSection(TForm1& form) {
  Options options;
  options.drive = 0;
  std::ostringstream out, err;
  RunCapabilitiesMode(form, options, out, err);
  const std::string all = out.str();
  const std::string header = "[capabilities]\n";
  const std::size_t at = all.find(header);
  return at == std::string::npos ? std::string() : all.substr(at + header.size());
}

// What `orvanta --layout [--json]` prints for the window's drive list entry 0: with `json` the
// document, else its [layout] section.
std::string LayoutCommandLine(TForm1& form, bool json) {
  Options options;
  options.drive = 0;
  options.json = json;
  std::ostringstream out, err;
  RunLayoutMode(form, options, out, err);
  const std::string all = out.str();
  if (json) return all;
  const std::string header = "[layout]\n";
  const std::size_t at = all.find(header);
  return at == std::string::npos ? std::string() : all.substr(at + header.size());
}

// A drive another program holds.
class HeldBackend : public aspi::EmulatedBackend {
 public:
  using aspi::EmulatedBackend::EmulatedBackend;
  aspi::ClaimOutcome ClaimDevice(std::uint8_t, std::uint8_t) override {
    return aspi::ClaimOutcome::kInUse;
  }
};

class ReportWindows : public ::testing::Test {
 protected:
  void TearDown() override { application_.reset(); }

  void Open(std::shared_ptr<aspi::Backend> backend) {
    application_.reset();
    bus_.reset();
    bus_.emplace(std::move(backend));
    errors_.messages.clear();
    application_ = std::make_unique<vcl::TApplication>();
    application_->Title = "Orvanta";
    application_->SetErrorBox(errors_.Box());
    application_->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
  }
  void OpenOn(aspi::EmulatedBus bus) {
    Open(std::make_shared<aspi::EmulatedBackend>(std::move(bus)));
  }
  // The main window shown, its drive list focused.
  void ShowWithTheListFocused() {
    Form1->Show();
    QApplication::setActiveWindow(Form1);
    Form1->ComboBox1->setFocus();
    QApplication::processEvents();
  }

  // Handles events until `done`; fails after a minute (a read that never ends).
  static bool Until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Opens the drive list's menu and chooses Capabilities; the window it opened.
  ReportWindow* ChooseCapabilities() { return Choose("capabilities"); }
  // Opens the drive list's menu and chooses the entry `key`; the window it opened.
  ReportWindow* Choose(const char* key) {
    QMenu* menu = Form1->Reports->Menu();
    menu->popup(Form1->ComboBox1->mapToGlobal(QPoint(0, 0)));
    QAction* action = menu->findChild<QAction*>(QString::fromLatin1(key));
    if (!action) return nullptr;
    action->trigger();
    menu->hide();
    const std::vector<ReportWindow*> open = Form1->Reports->Windows();
    return open.empty() ? nullptr : open.back();
  }
  static void WaitForRead(ReportWindow& window) {
    ASSERT_TRUE(Until([&window] { return !window.Reading(); }));
  }

  std::optional<testbus::ScopedBus> bus_;  // declared first: outlives the windows
  ErrorBoxCapture errors_;
  std::unique_ptr<vcl::TApplication> application_;
};

// --- The menu ------------------------------------------------------------------------------------

// A right click on the list, as the window system delivers it: to the window, which turns it into
// a context menu request for the control under the pointer.
void RightClick(QWidget* control) {
  QWindow* window = control->window()->windowHandle();
  const QPoint local = control->mapTo(control->window(), control->rect().center());
  const QPoint global = control->mapToGlobal(control->rect().center());
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::RightButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &release);
}

// A key pressed while the list has the focus, as the window system delivers it.
void PressKey(QWidget* control, int key, Qt::KeyboardModifiers modifiers) {
  QWindow* window = control->window()->windowHandle();
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(window, &release);
}

TEST_F(ReportWindows, TheDriveListsMenuOpensByRightClickMenuKeyAndShiftF10) {
  struct WayCase {
    const char* name;
    std::function<void(QWidget*)> open;
    bool belowTheList;  // where the keyboard opens it
  };
  const WayCase cases[] = {
      {"right click", RightClick, false},
      {"Menu key", [](QWidget* w) { PressKey(w, Qt::Key_Menu, Qt::NoModifier); }, true},
      {"Shift+F10", [](QWidget* w) { PressKey(w, Qt::Key_F10, Qt::ShiftModifier); }, true},
  };
  for (const WayCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOn(Profile("caps-hp-dvd-ram-gh80n"));
    ShowWithTheListFocused();
    ASSERT_EQ(QApplication::focusWidget(), Form1->ComboBox1);
    c.open(Form1->ComboBox1);
    QApplication::processEvents();
    QMenu* menu = Form1->Reports->Menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    QStringList entries;
    for (QAction* action : menu->actions()) {
      entries << action->text();
      EXPECT_TRUE(action->isEnabled());
    }
    EXPECT_EQ(entries,
              (QStringList{QString::fromUtf8("Capabilities\u2026"),
                           QString::fromUtf8("Layout\u2026"), QString::fromUtf8("Scan\u2026")}));
    if (c.belowTheList) {
      EXPECT_EQ(menu->pos(), Form1->ComboBox1->mapToGlobal(QPoint(0, Form1->ComboBox1->height())));
    }
    // Nothing else happened: the drop-down list stayed shut, no report window opened.
    EXPECT_FALSE(Form1->ComboBox1->view()->isVisible());
    EXPECT_TRUE(Form1->Reports->Windows().empty());
    menu->hide();
    // F10 alone, and the keys while another control has the focus, open nothing.
    PressKey(Form1->ComboBox1, Qt::Key_F10, Qt::NoModifier);
    Form1->Button1->setFocus();
    PressKey(Form1->Button1, Qt::Key_Menu, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
    application_.reset();
  }
}

TEST_F(ReportWindows, WithoutADriveTheMenusEntriesAreDisabled) {
  OpenOn(aspi::EmulatedBus{});
  ShowWithTheListFocused();
  PressKey(Form1->ComboBox1, Qt::Key_Menu, Qt::NoModifier);
  QApplication::processEvents();
  QMenu* menu = Form1->Reports->Menu();
  ASSERT_TRUE(menu->isVisible());
  for (QAction* action : menu->actions()) EXPECT_FALSE(action->isEnabled());
  menu->hide();
  EXPECT_EQ(Form1->Reports->Open("capabilities"), nullptr);
  EXPECT_EQ(Form1->Reports->Open("layout"), nullptr);
  EXPECT_TRUE(Form1->Reports->Windows().empty());
}

TEST(DriveReportsTable, EveryEntryHasAKeyACaptionATitleAndAReader) {
  ASSERT_FALSE(ReportEntries().empty());
  for (const ReportEntry& entry : ReportEntries()) {
    SCOPED_TRACE(entry.key);
    EXPECT_EQ(FindReportEntry(entry.key), &entry);
    EXPECT_TRUE(QString::fromUtf8(entry.caption).endsWith(QChar(0x2026)));  // opens a window
    EXPECT_NE(std::string(entry.title), "");
    EXPECT_NE(entry.read, nullptr);
  }
  EXPECT_EQ(FindReportEntry("no such report"), nullptr);
}

// --- The capabilities window ---------------------------------------------------------------------

class CapabilitiesWindow : public ReportWindows,
                           public ::testing::WithParamInterface<const char*> {};

// The window shows what `orvanta --capabilities --emulate PROFILE` prints in its [capabilities]
// section, and saves what --json prints, for every sample drive (the one that refuses GET
// CONFIGURATION among them).
TEST_P(CapabilitiesWindow, ShowsAndSavesWhatTheCommandLinePrints) {
  const std::string profile = GetParam();
  OpenOn(Profile(profile));
  ShowWithTheListFocused();
  const std::size_t scanned = bus_->Opcodes().size();
  ReportWindow* window = ChooseCapabilities();
  ASSERT_NE(window, nullptr);
  // A window of its own beside the main window, not modal, titled with the drive.
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowModality(), Qt::NonModal);
  EXPECT_EQ(window->parentWidget(), Form1);
  EXPECT_EQ(window->Caption(), "Capabilities -" + Form1->ComboBox1->Text());
  WaitForRead(*window);
  ASSERT_TRUE(window->Output());
  EXPECT_GT(bus_->Opcodes().size(), scanned);
  const std::string shown = window->Text().toStdString() + "\n";
  EXPECT_EQ(shown, ExpectedText(profile));
  EXPECT_EQ(shown, CommandLineSection(*Form1));
  EXPECT_TRUE(errors_.messages.empty());

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-report-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = (dir / "caps.txt").string(), json = (dir / "caps.JSON").string();
  EXPECT_EQ(window->SaveTo(text, FormatOfFileName(text)), 0);
  EXPECT_EQ(Contents(text), ExpectedText(profile));
  EXPECT_EQ(window->SaveTo(json, FormatOfFileName(json)), 0);
  EXPECT_EQ(nlohmann::json::parse(Contents(json)),
            nlohmann::json::parse(Expected(profile, ".json")));
  std::filesystem::remove_all(dir);

  window->Copy();
  EXPECT_EQ(QApplication::clipboard()->text(), window->Text());
}

INSTANTIATE_TEST_SUITE_P(Samples, CapabilitiesWindow,
                         ::testing::Values("caps-hp-dvd-ram-gh80n", "caps-matshita-bd-cmb-uj-120",
                                           "caps-plextor-px-40tsi", "caps-unnamed-dvd-burner"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// --- The layout window ---------------------------------------------------------------------------

class LayoutWindow : public ReportWindows, public ::testing::WithParamInterface<const char*> {};

// The table's column titled `title`, or -1.
int Column(const QTreeWidget& table, const char* title) {
  for (int c = 0; c < table.columnCount(); ++c)
    if (table.headerItem()->text(c) == QLatin1String(title)) return c;
  return -1;
}

// The window's text page shows what `orvanta --layout --emulate PROFILE` prints in its [layout]
// section, Copy and Save give that and what --json prints, byte for byte; its table page holds a
// group per session with a row per track, as the JSON has them.
TEST_P(LayoutWindow, ShowsAndSavesWhatTheCommandLinePrintsWithATablePerSession) {
  const std::string profile = GetParam();
  OpenOn(Profile(profile));
  ShowWithTheListFocused();
  ReportWindow* window = Choose("layout");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->parentWidget(), Form1);
  EXPECT_EQ(window->Caption(), "Layout -" + Form1->ComboBox1->Text());
  WaitForRead(*window);
  ASSERT_TRUE(window->Output());
  EXPECT_TRUE(errors_.messages.empty());

  const std::string text = LayoutCommandLine(*Form1, false);
  const std::string json = LayoutCommandLine(*Form1, true);
  ASSERT_NE(text, "");
  EXPECT_EQ(window->Text().toStdString() + "\n", text);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orv-layout-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string textFile = (dir / "layout.txt").string();
  const std::string jsonFile = (dir / "layout.json").string();
  EXPECT_EQ(window->SaveTo(textFile, FormatOfFileName(textFile)), 0);
  EXPECT_EQ(Contents(textFile), text);
  EXPECT_EQ(window->SaveTo(jsonFile, FormatOfFileName(jsonFile)), 0);
  EXPECT_EQ(Contents(jsonFile), json);
  std::filesystem::remove_all(dir);
  window->Copy();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString() + "\n", text);

  // The table page comes first, the text page after it.
  ASSERT_NE(window->Pages, nullptr);
  ASSERT_EQ(window->Pages->count(), 2);
  EXPECT_EQ(window->Pages->currentIndex(), 0);
  EXPECT_EQ(window->Pages->tabText(0), QStringLiteral("Sessions"));
  EXPECT_EQ(window->Pages->tabText(1), QStringLiteral("Text"));
  EXPECT_EQ(window->Pages->widget(1), window->View);

  const nlohmann::json doc = nlohmann::json::parse(json);
  const QTreeWidget& table = *window->Table;
  const nlohmann::json& sessions = doc.at("sessions");
  ASSERT_EQ(table.topLevelItemCount(), static_cast<int>(sessions.size()));
  const int number = Column(table, "Track"), session = Column(table, "Session"),
            start = Column(table, "Start"), readable = Column(table, "Readable"),
            nwa = Column(table, "Next writable"), remarks = Column(table, "Remarks");
  for (int c : {number, session, start, readable, nwa, remarks}) ASSERT_GE(c, 0);
  const auto text_of = [](const nlohmann::json& value) {
    return value.is_null() ? QStringLiteral("-") : QString::number(value.get<long long>());
  };
  for (int g = 0; g < table.topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = table.topLevelItem(g);
    const nlohmann::json& s = sessions.at(static_cast<std::size_t>(g));
    SCOPED_TRACE("session " + std::to_string(g + 1));
    EXPECT_TRUE(group->text(0).startsWith("Session " + QString::number(s.at("number").get<int>())));
    EXPECT_TRUE(group->isExpanded());
    ASSERT_EQ(group->childCount(), static_cast<int>(s.at("tracks").size()));
    for (int r = 0; r < group->childCount(); ++r) {
      const QTreeWidgetItem* row = group->child(r);
      const nlohmann::json& t = s.at("tracks").at(static_cast<std::size_t>(r));
      SCOPED_TRACE("track " + std::to_string(t.at("number").get<int>()));
      EXPECT_EQ(row->text(number), text_of(t.at("number")));
      EXPECT_EQ(row->text(session), text_of(t.at("session")));
      EXPECT_EQ(row->text(start), text_of(t.at("start")));
      EXPECT_EQ(row->text(readable), text_of(t.at("readable_blocks")));
      EXPECT_EQ(row->text(nwa), text_of(t.at("next_writable_address")));
      const bool pmaOnly = t.at("pma_only").get<bool>();
      const int runOut = t.at("run_out_blocks").get<int>();
      EXPECT_EQ(row->text(remarks).contains(QStringLiteral("in the PMA only")), pmaOnly);
      EXPECT_EQ(row->text(remarks).contains(QStringLiteral("TAO run-out blocks, not readable")),
                runOut > 0);
      // A marked row stands apart from the others.
      EXPECT_EQ(row->font(number).italic(), pmaOnly || runOut > 0);
    }
  }
  // The disc's lines below the table, as the text page has them.
  const QString lines = window->Lines->toPlainText();
  for (const char* line : {"Used:", "Free:", "Total:"})
    EXPECT_EQ(lines.contains(QLatin1String(line)), window->Text().contains(QLatin1String(line)))
        << line;
  if (!doc.at("disc_ids").is_null()) {
    EXPECT_TRUE(
        lines.contains(QString::fromStdString(doc.at("disc_ids").at("freedb").get<std::string>())));
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, LayoutWindow,
                         ::testing::Values("layout-bd-r-2session", "layout-blank-dvd+r",
                                           "layout-cd-extra", "layout-cdr-3session-tao-open",
                                           "layout-cdr-sao-cdtext", "layout-dvd+r-4session",
                                           "layout-dvd-rw-restricted-overwrite"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-' || c == '+') c = c == '+' ? 'p' : '_';
                           return name;
                         });

// The discs' own shapes: an open CD-R written TAO (the small test disc and the sample of three
// sessions) shows its PMA-only track and its tracks' run-out blocks as such, the DVD+R its four
// sessions.
TEST_F(ReportWindows, TheLayoutTableMarksPmaOnlyTracksAndRunOutAndGroupsEverySession) {
  struct ShapeCase {
    const char* name;
    std::function<aspi::EmulatedBus()> disc;
    int sessions;
    bool pmaOnlyRow, runOutRow;
  };
  const ShapeCase cases[] = {
      {"TAO, open", [] { return LayoutDisc("tao-open-cdr"); }, 3, true, true},
      {"TAO sample, open", [] { return Profile("layout-cdr-3session-tao-open"); }, 3, true, true},
      {"DVD+R", [] { return Profile("layout-dvd+r-4session"); }, 4, false, false},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOn(c.disc());
    ShowWithTheListFocused();
    ReportWindow* window = Choose("layout");
    ASSERT_NE(window, nullptr);
    WaitForRead(*window);
    const QTreeWidget& table = *window->Table;
    EXPECT_EQ(table.topLevelItemCount(), c.sessions);
    const int remarks = Column(table, "Remarks"), readable = Column(table, "Readable"),
              blocks = Column(table, "Blocks");
    bool pmaOnly = false, runOut = false;
    for (int g = 0; g < table.topLevelItemCount(); ++g) {
      for (int r = 0; r < table.topLevelItem(g)->childCount(); ++r) {
        const QTreeWidgetItem* row = table.topLevelItem(g)->child(r);
        if (row->text(remarks).contains(QStringLiteral("in the PMA only"))) pmaOnly = true;
        if (row->text(remarks).contains(QStringLiteral("2 TAO run-out blocks"))) {
          runOut = true;
          EXPECT_EQ(row->text(readable).toInt(), row->text(blocks).toInt() - 2);
        }
      }
    }
    EXPECT_EQ(pmaOnly, c.pmaOnlyRow);
    EXPECT_EQ(runOut, c.runOutRow);
    application_.reset();
  }
}

TEST_F(ReportWindows, ADriveAnotherProgramHoldsShowsTheBusyLineAndGetsNothing) {
  Open(std::make_shared<HeldBackend>(Profile("caps-hp-dvd-ram-gh80n")));
  ShowWithTheListFocused();
  const std::size_t scanned = bus_->Opcodes().size();
  ReportWindow* window = ChooseCapabilities();
  ASSERT_NE(window, nullptr);
  WaitForRead(*window);
  EXPECT_EQ(window->Text(), QStringLiteral("Drive 0:0\nDrive in use by another program"));
  EXPECT_EQ(bus_->Opcodes().size(), scanned);
  ASSERT_TRUE(window->Output());
  EXPECT_TRUE(nlohmann::json::parse(window->Output()->json).at("in_use").get<bool>());

  // The layout window the same, its table page saying it too.
  ReportWindow* layout = Choose("layout");
  ASSERT_NE(layout, nullptr);
  WaitForRead(*layout);
  EXPECT_EQ(layout->Text().toStdString() + "\n", LayoutCommandLine(*Form1, false));
  EXPECT_TRUE(layout->Text().contains(QStringLiteral("in use by another program")));
  EXPECT_EQ(layout->Lines->toPlainText(), layout->Text());
  EXPECT_EQ(layout->Table->topLevelItemCount(), 0);
  EXPECT_EQ(bus_->Opcodes().size(), scanned);
  ASSERT_TRUE(layout->Output());
  EXPECT_TRUE(nlohmann::json::parse(layout->Output()->json).at("in_use").get<bool>());
}

// While INFO's inspection holds the drive, the window says it waits, and reads once the drive is
// free; while the window reads, INFO waits for it in turn.
TEST_F(ReportWindows, TheDriveIsHeldAsAnInspectionHoldsIt) {
  OpenOn(Profile("caps-hp-dvd-ram-gh80n"));
  ShowWithTheListFocused();
  const DriveAddress drive = Form1->ListedDrives().front().drive;
  std::optional<InspectionSlot> inspection = InspectionSlot::Wait(drive);
  const std::size_t scanned = bus_->Opcodes().size();
  ReportWindow* window = ChooseCapabilities();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(
      Until([window] { return window->Text() == QString::fromLatin1(kWaitingForInfoLine); }));
  EXPECT_TRUE(window->Reading());
  EXPECT_EQ(bus_->Opcodes().size(), scanned);
  inspection.reset();
  WaitForRead(*window);
  EXPECT_EQ(window->Text().toStdString() + "\n", ExpectedText("caps-hp-dvd-ram-gh80n"));

  // While a report window's worker holds the drive, INFO waits for it, the window drawing and
  // handling events meanwhile, and then runs.
  std::optional<InspectionSlot> report = InspectionSlot::Wait(drive);
  bool pressed = false, waitedInsideThePress = false;
  QTimer::singleShot(0, Form1, [&] {
    Form1->Button1->click();
    pressed = true;
  });
  QTimer::singleShot(0, Form1, [&] {
    waitedInsideThePress = !pressed && !Form1->LastInspection();
    report.reset();
  });
  ASSERT_TRUE(Until([&] { return pressed; }));
  EXPECT_TRUE(waitedInsideThePress);
  EXPECT_TRUE(Form1->LastInspection().has_value());
}

TEST_F(ReportWindows, ChoosingTheReportAgainReadsAgainInTheSameWindow) {
  OpenOn(Profile("caps-hp-dvd-ram-gh80n"));
  ShowWithTheListFocused();
  ReportWindow* first = ChooseCapabilities();
  ASSERT_NE(first, nullptr);
  WaitForRead(*first);
  const std::size_t before = bus_->Opcodes().size();
  ReportWindow* second = ChooseCapabilities();
  EXPECT_EQ(second, first);
  EXPECT_EQ(Form1->Reports->Windows().size(), 1u);
  WaitForRead(*first);
  EXPECT_GT(bus_->Opcodes().size(), before);
  EXPECT_EQ(first->Text().toStdString() + "\n", ExpectedText("caps-hp-dvd-ram-gh80n"));
}

TEST_F(ReportWindows, EscapeAndCloseCloseTheWindow) {
  struct CloseCase {
    const char* name;
    std::function<void(ReportWindow&)> close;
  };
  const CloseCase cases[] = {
      {"Escape in the view",
       [](ReportWindow& w) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(w.View, &press);
       }},
      {"Escape on a button",
       [](ReportWindow& w) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(w.CopyButton, &press);
       }},
      {"Close", [](ReportWindow& w) { w.CloseButton->click(); }},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenOn(Profile("caps-hp-dvd-ram-gh80n"));
    ShowWithTheListFocused();
    QPointer<ReportWindow> window = ChooseCapabilities();
    ASSERT_FALSE(window.isNull());
    WaitForRead(*window);
    c.close(*window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(Form1->isVisible());
    application_.reset();
  }
}

// Closed while it reads, the window goes at once from the screen, and for good once the read has
// ended; the main window stays.
TEST_F(ReportWindows, ClosedWhileReadingItGoesWhenTheReadHasEnded) {
  OpenOn(Profile("caps-hp-dvd-ram-gh80n"));
  ShowWithTheListFocused();
  const DriveAddress drive = Form1->ListedDrives().front().drive;
  std::optional<InspectionSlot> inspection = InspectionSlot::Wait(drive);
  QPointer<ReportWindow> window = ChooseCapabilities();
  ASSERT_FALSE(window.isNull());
  ASSERT_TRUE(window->Reading());
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(Form1->Reports->Windows().empty());
  inspection.reset();
  ASSERT_TRUE(Until([&window] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }));
  EXPECT_TRUE(errors_.messages.empty());
}

// --- The scan window -----------------------------------------------------------------------------

// The [readability] section of a sample's expected `orvanta --scan --no-history` text.
std::string ExpectedReadability(const std::string& profile) {
  const std::string text = Contents(std::string(ORV_TEST_DATA_DIR) + "/scan/" + profile + ".txt");
  const std::string head = "[readability]\n";
  const std::size_t at = text.find(head);
  return at == std::string::npos ? std::string() : text.substr(at + head.size());
}

std::size_t Reads(const std::vector<std::uint8_t>& opcodes, std::size_t from) {
  return static_cast<std::size_t>(
      std::count_if(opcodes.begin() + static_cast<std::ptrdiff_t>(from), opcodes.end(),
                    [](std::uint8_t op) { return op == 0xBE || op == 0xA8 || op == 0x28; }));
}

class ScanWindows : public ReportWindows {
 protected:
  void TearDown() override {
    ScanWindow::CancelAfterProgressCalls(std::nullopt);
    SetScanWindowSettings({});
    ReportWindows::TearDown();
  }
  // The sample on virtual time, as the command line scans an emulated bus; no history kept.
  void OpenSample(const std::string& profile) {
    auto clock = std::make_shared<base::VirtualClock>();
    SetScanWindowSettings({clock, false});
    Open(std::make_shared<aspi::EmulatedBackend>(Profile(profile), clock));
    ShowWithTheListFocused();
  }
  ScanWindow* ChooseScan() { return qobject_cast<ScanWindow*>(Choose("scan")); }
};

TEST_F(ScanWindows, TheWindowsTextIsTheCommandLinesAndItsViewShowsTheEnd) {
  const struct {
    const char* profile;
    const char* verdict;
  } cases[] = {{"scan-damaged-cdr", "Verdict: data lost; try another drive"},
               {"scan-clean-tao-cdr", "Verdict: good"},
               {"scan-degrading-dvd", "Verdict: degrading, copy it now; try another drive"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    OpenSample(c.profile);
    ScanWindow* window = ChooseScan();
    ASSERT_NE(window, nullptr);
    WaitForRead(*window);
    EXPECT_EQ(window->Text().toStdString() + "\n", ExpectedReadability(c.profile));
    ASSERT_TRUE(window->Result().has_value());
    const scan::Scan& result = *window->Result();
    // The view shows the scan that ended.
    EXPECT_EQ(window->Plot->Shown().measured, result.measured);
    EXPECT_EQ(window->Plot->Shown().unreadable, result.unreadable);
    EXPECT_EQ(window->Plot->Shown().verdict, result.verdict);
    EXPECT_FALSE(result.measured.empty());
    EXPECT_TRUE(window->VerdictLine->text().startsWith(QString::fromLatin1(c.verdict)))
        << window->VerdictLine->text().toStdString();
    for (const std::string& reason : result.reasons)
      EXPECT_TRUE(window->VerdictLine->text().contains(QString::fromStdString(reason)));
    EXPECT_FALSE(window->CancelButton->isEnabled());
    EXPECT_TRUE(window->CopyButton->isEnabled());
    EXPECT_TRUE(errors_.messages.empty());
    application_.reset();
  }
}

// Cancelled on the K-th progress call (right after a command), the scan sends no further read;
// K more calls mean K more reads. The drive is free at once: INFO runs on it.
TEST_F(ScanWindows, CancelStopsAfterTheCommandInProgressAndReleasesTheDrive) {
  std::optional<std::size_t> readsAfterOne;
  for (const std::uint64_t k : {1, 6}) {
    SCOPED_TRACE(k);
    OpenSample("scan-damaged-cdr");
    ScanWindow::CancelAfterProgressCalls(k);
    const std::size_t before = bus_->Opcodes().size();
    ScanWindow* window = ChooseScan();
    ASSERT_NE(window, nullptr);
    WaitForRead(*window);
    ASSERT_TRUE(window->Result().has_value());
    const scan::Scan& result = *window->Result();
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.stopped, "cancelled");
    EXPECT_EQ(result.verdict, scan::Verdict::kIncomplete);
    EXPECT_EQ(result.blocksRead, k * result.commandBlocks);
    const std::vector<std::uint8_t> opcodes = bus_->Opcodes();
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(opcodes.back(), 0xBE);  // the last command the drive got: the K-th unit's read
    const std::size_t reads = Reads(opcodes, before);
    if (readsAfterOne) {
      EXPECT_EQ(reads, *readsAfterOne + (k - 1));
    }
    if (k == 1) readsAfterOne = reads;
    EXPECT_TRUE(window->Text().contains(QStringLiteral("Verdict: incomplete")));
    EXPECT_TRUE(window->VerdictLine->text().contains(QStringLiteral("the drive is released")));
    EXPECT_EQ(window->Plot->Shown().measured, result.measured);
    EXPECT_EQ(window->Plot->Shown().complete, false);

    const DriveAddress drive = Form1->ListedDrives().front().drive;
    EXPECT_TRUE(InspectionSlot::Try(drive).has_value());
    Form1->Button1->click();
    EXPECT_TRUE(Form1->LastInspection().has_value());
    application_.reset();
  }
}

// On the machine's clock the scan takes its time: Cancel, Close and Escape while it runs stop it
// after the command in progress. Cancel leaves the window with what was measured; Close and
// Escape close it once the scan has stopped.
TEST_F(ScanWindows, CancelCloseAndEscapeWhileScanningStopTheScan) {
  const struct {
    const char* name;
    std::function<void(ScanWindow&)> act;
    bool stays;
  } cases[] = {
      {"Cancel", [](ScanWindow& w) { w.CancelButton->click(); }, true},
      {"Close", [](ScanWindow& w) { w.CloseButton->click(); }, false},
      {"Escape",
       [](ScanWindow& w) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(w.View, &press);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetScanWindowSettings({nullptr, false});
    OpenOn(Profile("scan-damaged-cdr"));
    ShowWithTheListFocused();
    const std::size_t before = bus_->Opcodes().size();
    QPointer<ScanWindow> window = ChooseScan();
    ASSERT_FALSE(window.isNull());
    std::uint64_t shownDone = 0, shownTotal = 0;
    QObject::connect(window, &ScanWindow::Progressed, window,
                     [&](std::uint64_t done, std::uint64_t total) {
                       shownDone = done;
                       shownTotal = total;
                     });
    ASSERT_TRUE(Until([&] { return shownDone > 0; }));
    EXPECT_EQ(shownTotal, 20000u);
    EXPECT_TRUE(window->Reading());
    EXPECT_TRUE(window->Progress->text().contains(QStringLiteral("of 20000 blocks")));
    c.act(*window);
    const DriveAddress drive = Form1->ListedDrives().front().drive;
    if (c.stays) {
      WaitForRead(*window);
      ASSERT_TRUE(window->Result().has_value());
      EXPECT_EQ(window->Result()->stopped, "cancelled");
      EXPECT_FALSE(window->Result()->measured.empty());
      EXPECT_TRUE(window->Progress->text().contains(QStringLiteral("incomplete")));
    } else {
      EXPECT_FALSE(window->isVisible());
      ASSERT_TRUE(Until([&window] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
      }));
    }
    // Stopped long before the disc's 741 units were read.
    EXPECT_LT(Reads(bus_->Opcodes(), before), 741u / 2);
    EXPECT_TRUE(InspectionSlot::Try(drive).has_value());
    EXPECT_TRUE(errors_.messages.empty());
    application_.reset();
  }
}

TEST(ReportFormat, TheFileNamesSuffixChoosesJson) {
  EXPECT_EQ(FormatOfFileName("caps.json"), ReportFormat::Json);
  EXPECT_EQ(FormatOfFileName("/tmp/CAPS.Json"), ReportFormat::Json);
  EXPECT_EQ(FormatOfFileName("caps.txt"), ReportFormat::Text);
  EXPECT_EQ(FormatOfFileName("caps"), ReportFormat::Text);
  EXPECT_EQ(FormatOfFileName("json"), ReportFormat::Text);
  EXPECT_EQ(FormatOfFileName("caps.json.txt"), ReportFormat::Text);
}

// --- Styles and screens --------------------------------------------------------------------------

// The window under a style (dark desktop palette, the program's own style choice): inside the
// screen's available area, its text and its buttons' captions at 4.5:1 or more, the captions
// whole, and no report line cut at the view's edge. Run also at QT_SCALE_FACTOR=2 on a 1024x768
// screen (tests/CMakeLists.txt).
class ReportWindowLook : public ReportWindows {
 protected:
  // Every report's window in turn, on a sample with long lines.
  void ExpectLegibleAndOnTheScreenUnder(const QString& name) {
    ExpectLegibleAndOnTheScreenUnder(name, "capabilities", Profile("caps-hp-dvd-ram-gh80n"));
    // Marked rows, volume names and a long line under the table.
    ExpectLegibleAndOnTheScreenUnder(name, "layout", LayoutDisc("tao-open-cdr"));
  }

  void ExpectLegibleAndOnTheScreenUnder(const QString& name, const char* key,
                                        aspi::EmulatedBus bus) {
    SCOPED_TRACE("style " + name.toStdString() + ", report " + key);
    const QString before = QApplication::style()->name();
    const QPalette desktop = QApplication::palette();
    qputenv("QT_STYLE_OVERRIDE", name.toLatin1());
    QApplication::setStyle(name);
    QApplication::setPalette(DarkPalette());
    SetUpApplication();
    OpenOn(std::move(bus));
    ShowWithTheListFocused();
    ReportWindow* window = Choose(key);
    ASSERT_NE(window, nullptr);
    WaitForRead(*window);
    QApplication::processEvents();

    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
        << available.width() << "x" << available.height();

    const auto contrastOf = [window](QWidget* part) {
      const QImage image = window->grab().toImage();
      const qreal scale = image.devicePixelRatio();
      const QRect r(part->mapTo(window, QPoint(0, 0)), part->size());
      return TextContrast(image, QRect((QPointF(r.topLeft()) * scale).toPoint(),
                                       (QSizeF(r.size()) * scale).toSize()));
    };
    if (window->Pages) {
      // The table page: its cells and headers whole (the table scrolls sideways instead), its
      // text and the lines below it legible.
      ASSERT_EQ(window->Pages->currentIndex(), 0);
      QTreeWidget* table = window->Table;
      ASSERT_GT(table->topLevelItemCount(), 0);
      for (int c = 0; c < table->columnCount(); ++c) {
        SCOPED_TRACE("column " + table->headerItem()->text(c).toStdString());
        EXPECT_GE(table->columnWidth(c), table->header()->sectionSizeHint(c));
        for (int g = 0; g < table->topLevelItemCount(); ++g)
          for (int r = 0; r < table->topLevelItem(g)->childCount(); ++r) {
            const QTreeWidgetItem* row = table->topLevelItem(g)->child(r);
            EXPECT_GE(table->columnWidth(c),
                      QFontMetrics(row->font(c)).horizontalAdvance(row->text(c)));
          }
      }
      // A session's line spans the columns.
      int span = 0;
      for (int c = 0; c < table->columnCount(); ++c) span += table->columnWidth(c);
      for (int g = 0; g < table->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = table->topLevelItem(g);
        EXPECT_GE(span, QFontMetrics(group->font(0)).horizontalAdvance(group->text(0)));
      }
      EXPECT_GE(contrastOf(table->viewport()), 4.5) << "the table";
      EXPECT_GE(contrastOf(table->header()->viewport()), 4.5) << "the table's headers";
      EXPECT_GE(contrastOf(window->Lines->viewport()), 4.5) << "the lines below the table";
      EXPECT_EQ(window->Lines->horizontalScrollBar()->maximum(), 0);
      EXPECT_GE(contrastOf(window->Pages->tabBar()), 4.5) << "the page tabs";
      for (int i = 0; i < window->Pages->count(); ++i)
        EXPECT_GE(
            window->Pages->tabBar()->tabRect(i).width(),
            window->Pages->tabBar()->fontMetrics().horizontalAdvance(window->Pages->tabText(i)));
      window->Pages->setCurrentIndex(1);
      QApplication::processEvents();
    }
    // No line is cut: long lines wrap, nothing scrolls sideways.
    EXPECT_EQ(window->View->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(contrastOf(window->View->viewport()), 4.5) << "the report";

    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const auto pixels = [scale](const QRect& r) {
      return QRect((QPointF(r.topLeft()) * scale).toPoint(), (QSizeF(r.size()) * scale).toSize());
    };
    for (QPushButton* button : {window->CopyButton, window->SaveButton, window->CloseButton}) {
      SCOPED_TRACE(button->text().toStdString());
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect contents =
          window->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      EXPECT_GE(contents.width(), button->fontMetrics().horizontalAdvance(option.text));
      EXPECT_GE(contents.height(), button->fontMetrics().height());
      EXPECT_GE(TextContrast(image, pixels(QRect(button->mapTo(window, contents.topLeft()),
                                                 contents.size()))),
                4.5);
    }
    application_.reset();
    qunsetenv("QT_STYLE_OVERRIDE");
    QApplication::setPalette(desktop);
    QApplication::setStyle(before);
  }
};

class ReportWindowStyle : public ReportWindowLook,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ReportWindowStyle, StaysLegibleWholeAndOnTheScreenWithADarkPalette) {
  const QString name = QString::fromLatin1(GetParam());
  if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
    GTEST_SKIP() << "the style " << GetParam()
                 << " is not installed (Adwaita-Dark comes with Debian's adwaita-qt6)";
  ExpectLegibleAndOnTheScreenUnder(name);
}

INSTANTIATE_TEST_SUITE_P(Named, ReportWindowStyle,
                         ::testing::Values("Windows", "Fusion", "Adwaita-Dark"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Run at QT_SCALE_FACTOR=2 on the 1024x768 screen of tests/data/screen-1024x768.json: the screen
// the window has to fit is 512x384.
TEST_F(ReportWindowLook, FitsTheScreenAtTheScaleFactorAsked) {
  if (qgetenv("QT_SCALE_FACTOR") == "2") {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(512, 384));
  }
  ExpectLegibleAndOnTheScreenUnder(QStringLiteral("Windows"));
}

}  // namespace
