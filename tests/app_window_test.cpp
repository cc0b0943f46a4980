// The window: its controls as made, FormCreate on emulated buses, INFO, and the report mode.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QRect>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestBus.h"
#include "WindowChecks.h"
#include "app/Options.h"
#include "app/ReportMode.h"
#include "app/drives/DriveWatcher.h"
#include "app/window/Desktop.h"
#include "app/window/Unit1.h"
#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "aspi/Recording.h"
#include "aspi/Wnaspi32.h"
#include "media/Routines.h"
#include "scsi/BusScan.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace {

// --- Buses --------------------------------------------------------------------------------------

// A device that answers INQUIRY only: vendor, product and revision padded with zero bytes.
aspi::EmulatedDevice Device(std::uint8_t peripheral, const std::string& vendor,
                            const std::string& product, const std::string& revision) {
  std::vector<std::uint8_t> answer(36, 0);
  answer[0] = peripheral;
  answer[4] = 31;
  std::copy(vendor.begin(), vendor.end(), answer.begin() + 8);
  std::copy(product.begin(), product.end(), answer.begin() + 16);
  std::copy(revision.begin(), revision.end(), answer.begin() + 32);
  aspi::EmulatedDevice device;
  device.commands[0x12].resize(1);
  device.commands[0x12][0].data = answer;
  return device;
}

struct Placed {
  unsigned adapter;
  unsigned target;
  aspi::EmulatedDevice device;
};

aspi::EmulatedBus Bus(unsigned adapters, const std::vector<Placed>& devices) {
  aspi::EmulatedBus bus;
  bus.adapters.resize(adapters);
  for (auto& adapter : bus.adapters) adapter.identifier = "virtual";
  for (const Placed& p : devices) bus.adapters.at(p.adapter).targets.at(p.target) = p.device;
  return bus;
}

aspi::EmulatedBus Profile(const char* name) {
  return aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + name);
}

// A bus whose device type requests fail with an error of the toolkit, part-way through the scan.
class FailingBackend : public aspi::EmulatedBackend {
 public:
  using EmulatedBackend::EmulatedBackend;
  aspi::DeviceTypeOutcome GetDeviceType(const aspi::Request& /*request*/) override {
    throw base::ERangeError();
  }
};

// --- The window on a bus ------------------------------------------------------------------------

class AppWindow : public ::testing::Test {
 protected:
  void TearDown() override { application_.reset(); }

  // Installs `backend` as the manager and makes the window as the program does.
  void Open(std::shared_ptr<aspi::Backend> backend) {
    bus_.reset();
    bus_.emplace(std::move(backend));
    errors_.messages.clear();
    application_ = std::make_unique<vcl::TApplication>();
    application_->Title = "Orvanta";
    application_->SetErrorBox(errors_.Box());
    application_->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
  }
  std::shared_ptr<aspi::EmulatedBackend> OpenOn(aspi::EmulatedBus bus) {
    auto backend = std::make_shared<aspi::EmulatedBackend>(std::move(bus));
    Open(backend);
    return backend;
  }

  static std::vector<std::string> Lines(const vcl::TStrings& lines) {
    std::vector<std::string> all;
    for (int i = 0; i < lines.Count(); ++i) all.push_back(lines[i]);
    return all;
  }

  // The execute requests that reached the bus, after the scan.
  static std::vector<aspi::Request> Executed(const aspi::EmulatedBackend& backend,
                                             std::size_t from) {
    std::vector<aspi::Request> executed;
    const auto received = backend.Received();
    for (std::size_t i = from; i < received.size(); ++i) executed.push_back(received[i].request);
    return executed;
  }

  std::optional<testbus::ScopedBus> bus_;  // declared first: outlives the window
  ErrorBoxCapture errors_;
  std::unique_ptr<vcl::TApplication> application_;
};

// --- The controls as made -----------------------------------------------------------------------

struct ControlCase {
  const char* name;
  const char* kind;
  const char* parent;
  QRect place;
};

TEST_F(AppWindow, ControlsHaveTheirKindParentAndPlace) {
  Open(nullptr);
  const ControlCase cases[] = {
      {"ComboBox1", "vcl::TComboBox", "Form1", {8, 6, 226, 21}},
      {"Button1", "vcl::TButton", "Form1", {248, 8, 110, 21}},
      {"Memo1", "vcl::TMemo", "Form1", {8, 36, 358, 255}},
      {"GroupBox2", "vcl::TGroupBox", "Form1", {7, 298, 358, 43}},
      {"CheckBox1", "vcl::TCheckBox", "GroupBox2", {8, 20, 93, 17}},
      {"Bevel1", "vcl::TBevel", "GroupBox2", {102, 18, 249, 19}},
      {"Label1", "vcl::TLabel", "GroupBox2", {106, 20, 241, 13}},
      {"GroupBox1", "vcl::TGroupBox", "Form1", {8, 344, 358, 43}},
      {"Gauge1", "vcl::TGauge", "GroupBox1", {8, 20, 344, 16}},
      {"Memo", "vcl::TMemo", "Form1", {8, 394, 358, 46}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* control = Form1->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(control, nullptr);
    EXPECT_STREQ(control->metaObject()->className(), c.kind);
    EXPECT_EQ(control->parentWidget()->objectName(), QString::fromLatin1(c.parent));
    EXPECT_EQ(control->geometry(), c.place);
  }
  // The fields are the controls that findChild finds.
  EXPECT_EQ(Form1->findChild<vcl::TGauge*>("Gauge1"), Form1->Gauge1);
  EXPECT_EQ(Form1->findChild<vcl::TMemo*>("Memo"), Form1->Memo);
  // Label1 lies on Bevel1 and is drawn after it, without a background of its own.
  const QObjectList& inGroup = Form1->GroupBox2->children();
  EXPECT_LT(inGroup.indexOf(Form1->Bevel1), inGroup.indexOf(Form1->Label1));
  EXPECT_TRUE(Form1->Bevel1->geometry().contains(Form1->Label1->geometry(), true));
  EXPECT_FALSE(Form1->Label1->autoFillBackground());
  EXPECT_EQ(Form1->Bevel1->Style(), vcl::TBevelStyle::bsLowered);
}

TEST_F(AppWindow, ControlsStartWithTheirTextsAndSettings) {
  Open(nullptr);
  TForm1& f = *Form1;
  EXPECT_EQ(f.Button1->Caption(), "INFO");
  EXPECT_FALSE(f.Button1->isDefault());
  EXPECT_FALSE(f.Button1->autoDefault());
  EXPECT_TRUE(f.Memo1->Lines.Count() == 0);
  EXPECT_FALSE(f.Memo1->isReadOnly());
  EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(f.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(f.Memo1->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_FALSE(f.Memo1->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_TRUE(f.Memo->isReadOnly());
  EXPECT_EQ(f.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.Memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(f.Memo->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_FALSE(f.ComboBox1->isEditable());
  EXPECT_EQ(f.ComboBox1->ItemHeight(), 13);
  EXPECT_EQ(f.GroupBox2->Caption(), "Optimum Power Calibration");
  EXPECT_EQ(f.CheckBox1->Caption(), "OPC Enable");
  EXPECT_FALSE(f.CheckBox1->Checked());
  EXPECT_EQ(f.Label1->Caption(), "Reporting Maximum Possible Write Speed - ");
  EXPECT_FALSE(f.Label1->Enabled());
  EXPECT_EQ(f.GroupBox1->Caption(), " Space Used ");
  EXPECT_EQ(f.Gauge1->MinValue(), 0);
  EXPECT_EQ(f.Gauge1->MaxValue(), 100);
  EXPECT_EQ(f.Gauge1->Progress(), 0);
  EXPECT_EQ(f.Gauge1->BackColor(), 0xE0F0F0u);
  EXPECT_EQ(f.Gauge1->ForeColor(), 0x606040u);
}

TEST_F(AppWindow, WindowIsFixedCentredWithoutMaximizeBox) {
  Open(nullptr);
  EXPECT_EQ(Form1->Caption(), " Orvanta v1.45");
  EXPECT_EQ(Form1->size(), QSize(373, 447));
  EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
  EXPECT_EQ(Form1->BorderIcons(), vcl::biSystemMenu | vcl::biMinimize);
  EXPECT_FALSE(Form1->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(Form1->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(Form1->Position(), vcl::TPosition::poScreenCenter);
  EXPECT_FALSE(Form1->windowIcon().isNull());
  EXPECT_EQ(application_->MainForm(), Form1);
}

TEST_F(AppWindow, TabOrderAndFocus) {
  Open(nullptr);
  const QStringList controls = {"Memo",   "ComboBox1", "Button1", "Memo1",  "GroupBox1",
                                "Gauge1", "GroupBox2", "Bevel1",  "Label1", "CheckBox1"};
  QStringList order;
  QWidget* w = Form1->Memo;
  do {
    if (controls.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus) &&
        !order.contains(w->objectName()))
      order << w->objectName();
    w = w->nextInFocusChain();
  } while (w != Form1->Memo);
  EXPECT_EQ(order, (QStringList{"Memo", "ComboBox1", "Button1", "Memo1", "CheckBox1"}));
  EXPECT_TRUE(Form1->Memo1->tabChangesFocus());
}

TEST_F(AppWindow, FontsAreElevenPixelsHigh) {
  Open(nullptr);
  EXPECT_EQ(Form1->font().pixelSize(), 11);
  EXPECT_EQ(Form1->Memo->font().pixelSize(), 11);
  EXPECT_EQ(Form1->Gauge1->font().pixelSize(), 11);
  EXPECT_EQ(Form1->Button1->font().pixelSize(), 11);
  EXPECT_TRUE(Form1->Button1->font().bold());
  EXPECT_FALSE(Form1->Label1->font().bold());
  EXPECT_EQ(Form1->Memo->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(Form1->Button1->palette().color(QPalette::ButtonText), QColor(Qt::black));
  if (vcl::InstallFonts()) {
    EXPECT_EQ(QFontInfo(Form1->Memo1->font()).family(), "Tahoma");
    EXPECT_EQ(QFontInfo(Form1->GroupBox1->font()).family(), "Tahoma");
  }
}

// The lines a memo shows whole: those whose 13 pixels end inside its text area.
int FullLinesShown(vcl::TMemo& memo) {
  for (int i = 0; i < 40; ++i) memo.Lines.Add("line");
  int whole = 0;
  for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
    const QRectF r = memo.document()->documentLayout()->blockBoundingRect(b);
    if (r.top() + vcl::kLineHeight <= memo.viewport()->height()) ++whole;
  }
  return whole;
}

TEST_F(AppWindow, ReportShowsNineteenWholeLinesAndScanLogThree) {
  Open(nullptr);
  Form1->Show();  // lays the text out in the memos' widths
  EXPECT_EQ(FullLinesShown(*Form1->Memo1), 19);
  EXPECT_EQ(FullLinesShown(*Form1->Memo), 3);
}

// Texts the window shows, with their widths in Tahoma 8 point (measured with Wine's Tahoma at 11
// pixels, kerning included, to 0.01 pixel): no font the window uses may make them wider.
struct TextCase {
  const char* control;
  const char* text;
  double tahomaWidth;
};

const TextCase kTexts[] = {
    {"Label1", "Reporting Maximum Possible Write Speed - 52X", 230.41},
    {"GroupBox2", "Optimum Power Calibration", 132.45},
    {"GroupBox1", " Space Used ", 63.03},
    {"GroupBox1", " Space Used of 79m 59s 74f", 136.36},
    {"CheckBox1", "OPC Enable", 56.28},
    {"ComboBox1", " [0:0]  LITE-ON  LTR-52246S       6S0F", 187.89},
    {"ComboBox1", " [0:0]  PLEXTOR  CD-R   PX-W4012A 1.07", 202.41},
    {"ComboBox1", " [11:3]  HL-DT-ST CD-RW GCE-8525B  1.03", 210.27},
};

TEST_F(AppWindow, TextsAreNoWiderThanInTahoma) {
  Open(nullptr);
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromLatin1(c.text);
    const QFont used = Form1->findChild<QWidget*>(QString::fromLatin1(c.control))->font();
    const double width = QFontMetricsF(used).horizontalAdvance(text);
    if (QFontInfo(used).family() == "Tahoma") {
      EXPECT_NEAR(width, c.tahomaWidth, 0.01);
    }
    EXPECT_LE(width, c.tahomaWidth + 0.01);
    EXPECT_LE(QFontMetricsF(vcl::TahomaStandIn()).horizontalAdvance(text), c.tahomaWidth + 0.01);
  }
}

TEST_F(AppWindow, KeepsTheClassicColoursOnADarkTheme) {
  const QPalette desktop = QApplication::palette();
  QApplication::setPalette(DarkPalette());
  OpenOn(Profile("cdr-blank.json"));
  Form1->Show();
  Form1->Button1->click();
  const QPalette classic = vcl::ClassicPalette();
  EXPECT_EQ(classic.color(QPalette::Button), QColor(0xD4, 0xD0, 0xC8));  // the button face
  // Every control, the drive list's drop-down included: dark text on light backgrounds.
  QList<QWidget*> controls = Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  controls << Form1 << Form1->Gauge1 << Form1->Label1 << Form1->CheckBox1 << Form1->Bevel1
           << Form1->ComboBox1->view();
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    const QPalette& p = control->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
      EXPECT_EQ(p.color(role), classic.color(role)) << role;
      EXPECT_GT(p.color(role).lightness(), 190) << role;
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      EXPECT_LT(p.color(role).lightness(), 60) << role;
  }
  // As drawn: the window's face, and the scan log's white background behind its black text.
  const QImage window = Form1->grab().toImage();
  EXPECT_EQ(QColor(window.pixel(2, 2)), QColor(0xD4, 0xD0, 0xC8));
  const QImage scanLog = Form1->Memo->viewport()->grab().toImage();
  int dark = 0, light = 0;
  for (int y = 0; y < scanLog.height(); ++y) {
    for (int x = 0; x < scanLog.width(); ++x) {
      const int gray = qGray(scanLog.pixel(x, y));
      dark += gray < 80;
      light += gray > 240;
    }
  }
  EXPECT_GT(dark, 50);
  EXPECT_GT(light, dark * 5);
  application_.reset();
  QApplication::setPalette(desktop);
}

// --- Other styles, the screen, the wheel, the focus
// -----------------------------------------------

// The contrast of the text drawn in `area`: that of the colour farthest from the area's most
// frequent colour (its background) against it.
double TextContrastIn(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  QRgb background = 0;
  int most = 0;
  for (const auto& [colour, count] : counts)
    if (count > most) background = colour, most = count;
  double best = 1;
  for (const auto& [colour, count] : counts)
    best = std::max(best, ContrastRatio(QColor(colour), QColor(background)));
  return best;
}

// The rectangles, in the window's coordinates, in which the style draws the texts of the drive
// list, INFO, the check box and the group boxes' captions, with the width each text needs.
struct TextPlace {
  const char* what;
  QRect area;
  int needed;
};

std::vector<TextPlace> TextPlaces(TForm1& f) {
  QStyle* style = f.style();
  const auto inWindow = [&f](QWidget* control, const QRect& r) {
    return QRect(control->mapTo(&f, r.topLeft()), r.size());
  };
  std::vector<TextPlace> places;
  QStyleOptionComboBox list;
  list.initFrom(f.ComboBox1);
  list.editable = false;
  list.frame = true;
  list.currentText = f.ComboBox1->currentText();
  places.push_back(
      {"drive entry",
       inWindow(f.ComboBox1, style->subControlRect(QStyle::CC_ComboBox, &list,
                                                   QStyle::SC_ComboBoxEditField, f.ComboBox1)),
       f.ComboBox1->fontMetrics().horizontalAdvance(list.currentText)});
  QStyleOptionButton button;
  button.initFrom(f.Button1);
  button.text = f.Button1->text();
  places.push_back({"INFO",
                    inWindow(f.Button1, style->subElementRect(QStyle::SE_PushButtonContents,
                                                              &button, f.Button1)),
                    f.Button1->fontMetrics().horizontalAdvance(button.text)});
  QStyleOptionButton check;
  check.initFrom(f.CheckBox1);
  check.text = f.CheckBox1->text();
  places.push_back({"OPC Enable",
                    inWindow(f.CheckBox1, style->subElementRect(QStyle::SE_CheckBoxContents, &check,
                                                                f.CheckBox1)),
                    f.CheckBox1->fontMetrics().horizontalAdvance(check.text)});
  for (vcl::TGroupBox* group : {f.GroupBox1, f.GroupBox2}) {
    QStyleOptionGroupBox box;
    box.initFrom(group);
    box.text = group->title();
    box.textAlignment = group->alignment();
    box.lineWidth = 1;
    box.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    places.push_back({group == f.GroupBox1 ? "Space Used" : "Optimum Power Calibration",
                      inWindow(group, style->subControlRect(QStyle::CC_GroupBox, &box,
                                                            QStyle::SC_GroupBoxLabel, group)),
                      group->fontMetrics().horizontalAdvance(box.text)});
  }
  return places;
}

class AppWindowStyles : public AppWindow {
 protected:
  void ExpectLegibleAndWholeUnder(const QString& name) {
    SCOPED_TRACE("style " + name.toStdString());
    const QString before = QApplication::style()->name();
    const QPalette desktop = QApplication::palette();
    qputenv("QT_STYLE_OVERRIDE", name.toLatin1());
    QApplication::setStyle(name);
    QApplication::setPalette(DarkPalette());
    SetUpApplication();
    OpenOn(Profile("cdrw-high-speed.json"));
    ASSERT_EQ(Form1->ComboBox1->Text(), " [0:0]  PLEXTOR  CD-R   PX-W4012A 1.07");
    Form1->Show();
    Form1->Button1->click();
    const QImage window = Form1->grab().toImage();
    for (const TextPlace& place : TextPlaces(*Form1)) {
      SCOPED_TRACE(place.what);
      EXPECT_GE(TextContrastIn(window, place.area), 4.5);
      EXPECT_GE(place.area.width(), place.needed);
      EXPECT_GE(place.area.height(), vcl::kFontPixelSize);
    }
    application_.reset();
    qunsetenv("QT_STYLE_OVERRIDE");
    QApplication::setPalette(desktop);
    QApplication::setStyle(before);
  }
};

std::string StyleTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class AppWindowStyle : public AppWindowStyles, public ::testing::WithParamInterface<const char*> {};

TEST_P(AppWindowStyle, TextsStayLegibleAndWholeWithADarkPalette) {
  const QString name = QString::fromLatin1(GetParam());
  if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive))
    GTEST_SKIP() << "the style " << GetParam()
                 << " is not installed (Adwaita and Adwaita-Dark come with Debian's adwaita-qt6)";
  ExpectLegibleAndWholeUnder(name);
}

INSTANTIATE_TEST_SUITE_P(Named, AppWindowStyle,
                         ::testing::Values("Windows", "Fusion", "Adwaita", "Adwaita-Dark",
                                           "Adwaita-HighContrast", "Adwaita-HighContrastInverse"),
                         StyleTestName);

TEST_F(AppWindowStyles, EveryInstalledStyleKeepsTextsLegibleAndWhole) {
  for (const QString& name : QStyleFactory::keys()) ExpectLegibleAndWholeUnder(name);
}

TEST(AppDesktop, ContrastRatioMatchesKnownPairs) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 0.01);
  EXPECT_NEAR(ContrastRatio(QColor(0x38, 0x38, 0x38), Qt::black), 1.8, 0.05);  // black on #383838
  EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
  EXPECT_NEAR(ContrastRatio(QColor(0xD4, 0xD0, 0xC8), QColor(0xD4, 0xD0, 0xC8)), 1.0, 1e-9);
}

TEST(AppWindowPlace, CentredOrWithTheTopLeftCornerOnTheScreen) {
  struct PlaceCase {
    const char* name;
    QSize frame;
    QRect available;
    QPoint place;
  };
  const PlaceCase cases[] = {
      {"fits: centred", {383, 477}, {0, 0, 1024, 768}, {321, 146}},
      {"fits beside a panel", {383, 477}, {0, 28, 1024, 740}, {321, 160}},
      {"scale 2 on 1024x768: too high", {383, 477}, {0, 0, 512, 384}, {65, 0}},
      {"too high below a top panel", {383, 477}, {0, 14, 512, 370}, {65, 14}},
      {"too wide and too high", {383, 477}, {0, 0, 320, 240}, {0, 0}},
      {"second screen, too high", {383, 477}, {1024, 0, 640, 400}, {1153, 0}},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vcl::CentredPlace(c.frame, c.available), c.place);
  }
}

// Turns the mouse wheel one notch down over `control`.
void TurnWheel(QWidget* control) {
  const QPointF inside(10, 10);
  QWheelEvent wheel(inside, control->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(control, &wheel);
}

TEST_F(AppWindow, TheWheelChangesTheDriveListOnlyWhenItHasTheFocus) {
  OpenOn(Profile("multi-adapter.json"));
  ASSERT_GE(Form1->ComboBox1->Items.Count(), 2);
  Form1->Show();
  QApplication::setActiveWindow(Form1);
  Form1->Button1->setFocus();
  ASSERT_TRUE(Form1->Button1->hasFocus());
  TurnWheel(Form1->ComboBox1);
  EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
  EXPECT_TRUE(Form1->Button1->hasFocus());  // the wheel does not take the focus to the list

  Form1->ComboBox1->setFocus();
  TurnWheel(Form1->ComboBox1);
  EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 1);
}

TEST_F(AppWindow, TheFocusStartsOnTheScanLogWhichShowsItsCaret) {
  OpenOn(Profile("cdr-blank.json"));
  const int flash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);  // a caret that does not blink
  Form1->Show();
  QApplication::setActiveWindow(Form1);
  QApplication::processEvents();
  // The first control of the tab order.
  EXPECT_EQ(QApplication::focusWidget(), Form1->Memo);
  EXPECT_TRUE(Form1->Memo->isReadOnly());
  EXPECT_TRUE(Form1->Memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // The caret is drawn while the scan log has the focus, and only then: the pixels that differ
  // form a line the height of a text line, where the caret stands.
  const QImage focused = Form1->Memo->viewport()->grab().toImage();
  Form1->Button1->setFocus();
  const QImage unfocused = Form1->Memo->viewport()->grab().toImage();
  const QRect caret = Form1->Memo->cursorRect().adjusted(-1, -1, 1, 1);
  int inCaret = 0, elsewhere = 0;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      if (focused.pixel(x, y) == unfocused.pixel(x, y)) continue;
      ++(caret.contains(x, y) ? inCaret : elsewhere);
    }
  }
  EXPECT_GE(inCaret, vcl::kFontPixelSize);
  EXPECT_EQ(elsewhere, 0);
  QApplication::setCursorFlashTime(flash);
}

TEST_F(AppWindow, TheDriveListsFieldIsTheWindowColourAndItsArrowTheButtonFace) {
  const QString before = QApplication::style()->name();
  SetUpApplication();  // the program's style
  OpenOn(Profile("cdr-blank.json"));
  Form1->Show();
  const QImage list = Form1->ComboBox1->grab().toImage();
  const QPalette classic = vcl::ClassicPalette();
  // Right of the entry's text, left of the arrow button; and the middle of the arrow button's face.
  EXPECT_EQ(QColor(list.pixel(200, 10)), classic.color(QPalette::Base));
  EXPECT_EQ(QColor(list.pixel(4, 4)), classic.color(QPalette::Base));
  EXPECT_EQ(classic.color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(QColor(list.pixel(list.width() - 5, 4)), classic.color(QPalette::Button));
  application_.reset();
  QApplication::setStyle(before);
}

// Every frame keeps both its rings at the scale asked, on whole device pixels: the memos' sunken
// panels (dark, shadow / window colour, light, the text's white inside) and the group boxes'
// etched lines (dark, then light, nothing between). Run at 1 and again at QT_SCALE_FACTOR=1.25,
// where a style's one-pixel lines fall across device rows (AppWindow.ScaleFactor1.25).
TEST_F(AppWindow, EveryFrameKeepsItsEdgesAtTheScaleAsked) {
  const QString before = QApplication::style()->name();
  SetUpApplication();  // the program's style
  OpenOn(Profile("cdr-blank.json"));
  Form1->Show();
  const QImage window = Form1->grab().toImage();
  const qreal ratio = window.devicePixelRatio();
  const QPalette classic = vcl::ClassicPalette();
  auto at = [&](int x, int y) { return QColor(window.pixel(x, y)); };
  auto device = [&](int logical) { return qRound(logical * ratio); };
  for (vcl::TMemo* memo : {Form1->Memo1, Form1->Memo}) {
    SCOPED_TRACE(memo->objectName().toStdString());
    const QRect g = memo->geometry();
    const int x = device(g.x() + g.width() / 3), top = device(g.y());
    const int bottom = device(g.y() + g.height()) - 1;
    EXPECT_EQ(at(x, top), classic.color(QPalette::Dark));
    EXPECT_EQ(at(x, top + 1), classic.color(QPalette::Shadow));
    EXPECT_EQ(at(x, bottom - 2), classic.color(QPalette::Base));
    EXPECT_EQ(at(x, bottom - 1), classic.color(QPalette::Window));
    EXPECT_EQ(at(x, bottom), classic.color(QPalette::Light));
    EXPECT_EQ(at(x, bottom + 1), classic.color(QPalette::Window));
    const int y = device(g.y() + g.height() / 2), right = device(g.x() + g.width()) - 1;
    EXPECT_EQ(at(device(g.x()), y), classic.color(QPalette::Dark));
    EXPECT_EQ(at(right, y), classic.color(QPalette::Light));
  }
  for (vcl::TGroupBox* box : {Form1->GroupBox1, Form1->GroupBox2}) {
    SCOPED_TRACE(box->objectName().toStdString());
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect frame =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, box)
            .translated(box->pos());
    const int y = device(frame.y() + frame.height() / 2), left = device(frame.x());
    EXPECT_EQ(at(left - 1, y), classic.color(QPalette::Window));
    EXPECT_EQ(at(left, y), classic.color(QPalette::Dark));
    EXPECT_EQ(at(left + 1, y), classic.color(QPalette::Light));
    EXPECT_EQ(at(left + 2, y), classic.color(QPalette::Window));
    const int x = device(frame.x() + frame.width() / 2), bottom = device(frame.bottom() + 1) - 1;
    EXPECT_EQ(at(x, bottom - 1), classic.color(QPalette::Dark));
    EXPECT_EQ(at(x, bottom), classic.color(QPalette::Light));
  }
  application_.reset();
  QApplication::setStyle(before);
}

// The focused drive list draws its entry in the classic highlight, white on navy, far above the
// 4.5:1 that text needs (Qt's own blue gives 3.7:1).
TEST_F(AppWindow, TheFocusedDriveListDrawsItsEntryWhiteOnNavy) {
  const QString before = QApplication::style()->name();
  SetUpApplication();  // the program's style
  OpenOn(Profile("cdrw-high-speed.json"));
  Form1->Show();
  QApplication::setActiveWindow(Form1);
  Form1->ComboBox1->setFocus();
  ASSERT_TRUE(Form1->ComboBox1->hasFocus());
  const QPalette& p = Form1->ComboBox1->palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    EXPECT_EQ(p.color(group, QPalette::Highlight), QColor(0x00, 0x00, 0x80)) << group;
    EXPECT_EQ(p.color(group, QPalette::HighlightedText), QColor(Qt::white)) << group;
  }
  const QImage window = Form1->grab().toImage();
  const std::vector<TextPlace> places = TextPlaces(*Form1);
  ASSERT_STREQ(places.front().what, "drive entry");
  const QRect field = places.front().area;
  std::map<QRgb, int> colours;
  for (int y = field.top(); y <= field.bottom(); ++y)
    for (int x = field.left(); x <= field.right(); ++x) ++colours[window.pixel(x, y) | 0xFF000000];
  EXPECT_GT(colours[QColor(0x00, 0x00, 0x80).rgb()], field.width());  // the highlight is drawn
  EXPECT_GE(TextContrastIn(window, field), 4.5);
  application_.reset();
  QApplication::setStyle(before);
}

// The check box takes a click anywhere in its 93 pixels, beyond the end of its text too.
TEST_F(AppWindow, TheWholeOpcEnableBoxTakesClicks) {
  Open(nullptr);
  Form1->Show();
  vcl::TCheckBox* box = Form1->CheckBox1;
  ASSERT_EQ(box->width(), 93);
  std::vector<int> missed;
  for (int x = 0; x < box->width(); ++x) {
    const bool before = box->Checked();
    const QPoint at(x, box->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, box->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, box->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
    if (box->Checked() == before) missed.push_back(x);
  }
  EXPECT_EQ(missed, std::vector<int>{});
}

// A copy of the report as HTML gives its line height in pixels: a bare number is read by other
// programs as a multiple of the font's height.
TEST_F(AppWindow, ReportCopiedAsHtmlHasItsLineHeightInPixels) {
  OpenOn(Profile("cdr-blank.json"));
  Form1->Show();
  Form1->Button1->click();
  Form1->Memo1->selectAll();
  Form1->Memo1->copy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text().toStdString().substr(0, 17), "Disc Information:");
  ASSERT_TRUE(data->hasHtml());
  const QString html = data->html();
  EXPECT_TRUE(html.contains(QStringLiteral("line-height:13px;"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("line-height:\\s*[0-9.]+\\s*;"))))
      << html.toStdString();
}

// With no drive in the list, the manager's hint on why follows the scan log's lines in the window,
// and goes to stderr in the report mode, whose sections stay as they are.
class HintingBackend : public aspi::EmulatedBackend {
 public:
  using EmulatedBackend::EmulatedBackend;
  std::string NoDriveHint() override { return "is the sg driver loaded?"; }
};

TEST_F(AppWindow, AnEmptyDriveListGetsTheManagersHint) {
  aspi::EmulatedBus notReady;
  notReady.manager = 232;
  const std::string notAvailable = "SCSI-Manager not available (perhaps not installed?)";
  Open(std::make_shared<HintingBackend>(notReady));
  Form1->AddNoDriveHint();
  EXPECT_EQ(Lines(Form1->Memo->Lines),
            (std::vector<std::string>{notAvailable, "Hint: is the sg driver loaded?"}));

  Open(std::make_shared<HintingBackend>(notReady));
  std::ostringstream out, err;
  EXPECT_EQ(RunReportMode(*Form1, Options{}, errors_, out, err), 3);
  EXPECT_EQ(out.str(), "[scan]\n" + notAvailable + "\n[drives]\n");
  EXPECT_EQ(err.str(),
            "orvanta: there is no drive list entry 0 (the list has 0 entries)\n"
            "orvanta: hint: is the sg driver loaded?\n");

  // A listed drive needs no hint; nor does an entry beyond a list that has drives.
  Open(std::make_shared<HintingBackend>(Profile("cdr-blank.json")));
  const auto log = Lines(Form1->Memo->Lines);
  Form1->AddNoDriveHint();
  EXPECT_EQ(Lines(Form1->Memo->Lines), log);
  std::ostringstream err2;
  Options second;
  second.drive = 1;
  EXPECT_EQ(RunReportMode(*Form1, second, errors_, out, err2), 3);
  EXPECT_EQ(err2.str(), "orvanta: there is no drive list entry 1 (the list has 1 entry)\n");

  // The emulated bus has no hint.
  Open(std::make_shared<aspi::EmulatedBackend>(notReady));
  Form1->AddNoDriveHint();
  EXPECT_EQ(Lines(Form1->Memo->Lines), std::vector<std::string>{notAvailable});
}

TEST_F(AppWindow, UndoTakesBackTheUsersTypingButNeverTheReportOrItsLineFormat) {
  OpenOn(Profile("cdr-blank.json"));
  Form1->Show();
  Form1->Button1->click();
  const auto report = Lines(Form1->Memo1->Lines);
  ASSERT_GT(report.size(), 5u);
  QTextCursor end = Form1->Memo1->textCursor();
  end.movePosition(QTextCursor::End);
  Form1->Memo1->setTextCursor(end);
  Form1->Memo1->insertPlainText(QStringLiteral("typed"));
  ASSERT_EQ(Form1->Memo1->Lines.Count(), static_cast<int>(report.size()) + 1);
  for (int i = 0; i < 20; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(Form1->Memo1, &press);
  }
  EXPECT_EQ(Lines(Form1->Memo1->Lines), report);
  for (QTextBlock b = Form1->Memo1->document()->begin(); b.isValid(); b = b.next()) {
    SCOPED_TRACE(b.text().toStdString());
    EXPECT_EQ(b.blockFormat().lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_EQ(b.blockFormat().lineHeight(), vcl::kLineHeight);
  }
}

TEST_F(AppWindow, ControlsHaveAccessibleNamesAndTheDriveListShowsWholeEntries) {
  OpenOn(Profile("cdrw-high-speed.json"));
  Form1->Show();
  for (const char* name : {"Memo", "ComboBox1", "Button1", "Memo1", "GroupBox1", "Gauge1",
                           "GroupBox2", "Bevel1", "CheckBox1", "Label1"}) {
    SCOPED_TRACE(name);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(
        Form1->findChild<QWidget*>(QString::fromLatin1(name)));
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
  }
  // The gauge gives its percentage, kept up to date.
  QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(Form1->Gauge1);
  EXPECT_EQ(gauge->text(QAccessible::Description), "0%");
  Form1->Button1->click();
  EXPECT_EQ(gauge->text(QAccessible::Description),
            QString::number(Form1->Gauge1->PercentDone()) + "%");
  EXPECT_NE(Form1->Gauge1->PercentDone(), 0);
  // The tooltip of the list and of each entry is the entry's whole text.
  const QString entry = QString::fromLatin1(Form1->ComboBox1->Text());
  EXPECT_EQ(Form1->ComboBox1->toolTip(), entry);
  EXPECT_EQ(Form1->ComboBox1->itemData(0, Qt::ToolTipRole).toString(), entry);
}

TEST(AppDesktop, NamesForTheTaskBar) {
  SetUpApplication();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "orvanta");
  EXPECT_EQ(QCoreApplication::applicationName(), "Orvanta");
  EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
  // Qt adds a display name to every caption; none is set.
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName());
}

TEST(AppDesktop, OnlyNotesOnTheEnvironmentAreFiltered) {
  struct NoteCase {
    const char* message;
    bool note;
  };
  const NoteCase cases[] = {
      {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
      {"QStandardPaths: wrong permissions on runtime directory /run/user/0, 0755 instead of 0700",
       true},
      {"QFontDatabase: Cannot find font directory /usr/lib/x86_64-linux-gnu/fonts.", true},
      {"Note that Qt no longer ships fonts. Deploy some (from https://dejavu-fonts.github.io/ for "
       "example) or switch to fontconfig.",
       true},
      {"QPainter::begin: Paint device returned engine == 0, type: 1", false},
      {"qt.qpa.xcb: could not connect to display", false},
      {"XDG_RUNTIME_DIR not set", false},
  };
  for (const NoteCase& c : cases)
    EXPECT_EQ(IsEnvironmentNote(QString::fromLatin1(c.message)), c.note) << c.message;
}

// --- FormCreate: the scan and the drive list ----------------------------------------------------

struct DriveListCase {
  const char* name;
  std::shared_ptr<aspi::Backend> (*backend)();
  std::vector<std::string> entries;
};

const DriveListCase kDriveLists[] = {
    {"no manager", [] { return std::shared_ptr<aspi::Backend>(); }, {}},
    {"manager not ready",
     [] {
       auto bus = Bus(1, {{0, 1, Device(5, "ACME", "CD", "1")}});
       bus.manager = SS_NO_ASPI;
       return std::shared_ptr<aspi::Backend>(std::make_shared<aspi::EmulatedBackend>(bus));
     },
     {}},
    {"no adapters",
     [] {
       return std::shared_ptr<aspi::Backend>(std::make_shared<aspi::EmulatedBackend>(Bus(0, {})));
     },
     {}},
    {"CD-ROM devices among others, in scan order",
     [] {
       return std::shared_ptr<aspi::Backend>(std::make_shared<aspi::EmulatedBackend>(
           Bus(2, {{1, 2, Device(6, "UMAX", "Astra", "V1")},
                   {1, 0, Device(5, "ACME", "Writer", "3.0")},
                   {0, 4, Device(0x25, "ACME", "Reader", "2.0")},  // qualifier 1, type 5
                   {0, 0, Device(0, "DISK", "Drive", "9")},
                   {0, 1, Device(5, "", "NoVendor", "")}})));
     },
     {" [0:1]   NoVendor ", " [0:4]  ACME Reader 2.0", " [1:0]  ACME Writer 3.0"}},
    {"two-digit adapter number",
     [] {
       return std::shared_ptr<aspi::Backend>(std::make_shared<aspi::EmulatedBackend>(
           Bus(13, {{12, 3, Device(5, "ACME", "Far", "1")}})));
     },
     {" [12:3]  ACME Far 1"}},
    {"name in ISO-8859-1",
     [] {
       return std::shared_ptr<aspi::Backend>(std::make_shared<aspi::EmulatedBackend>(
           Bus(1, {{0, 0, Device(5, "S\xE9ga", "Lecteur", "1")}})));
     },
     {" [0:0]  S\xE9ga Lecteur 1"}},
};

TEST_F(AppWindow, FormCreateFillsTheDriveListFromTheScan) {
  for (const DriveListCase& c : kDriveLists) {
    SCOPED_TRACE(c.name);
    Open(c.backend());
    ASSERT_TRUE(errors_.messages.empty());
    EXPECT_EQ(Lines(Form1->ComboBox1->Items), c.entries);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), c.entries.empty() ? -1 : 0);
    EXPECT_EQ(Form1->ComboBox1->Text(), c.entries.empty() ? "" : c.entries[0]);
    // Memo holds the scan's log, line for line (a second scan of the same bus logs the same).
    struct : LineSink {
      std::vector<std::string> lines;
      void Add(const std::string& line) override { lines.push_back(line); }
    } log;
    ScanBus(log);
    EXPECT_EQ(Lines(Form1->Memo->Lines), log.lines);
    EXPECT_EQ(Form1->Memo1->Lines.Count(), 0);
    application_.reset();
  }
}

TEST_F(AppWindow, ScanLogWithoutManagerIsOneLine) {
  Open(nullptr);
  EXPECT_EQ(Lines(Form1->Memo->Lines),
            std::vector<std::string>{"SCSI-Manager not available (perhaps not installed?)"});
}

TEST_F(AppWindow, ErrorInFormCreateIsShownAndWindowStillOpensWithStepsDone) {
  Open(std::make_shared<FailingBackend>(Bus(1, {{0, 0, Device(5, "ACME", "CD", "1")}})));
  ASSERT_EQ(errors_.messages, std::vector<std::string>{"Range check error"});
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(application_->MainForm(), Form1);
  // Steps 1 to 7 are done, the scan logged its first line, the drive list stays empty.
  EXPECT_EQ(Form1->Caption(), " Orvanta v1.45");
  EXPECT_EQ(Form1->BorderIcons(), 3u);
  EXPECT_EQ(Form1->Gauge1->BackColor(), 0xE0F0F0u);
  EXPECT_EQ(Form1->Gauge1->ForeColor(), 0x606040u);
  EXPECT_EQ(Lines(Form1->Memo->Lines),
            std::vector<std::string>{"Hostadapter virtual AspiNum: 0, SCSI-ID: 7"});
  EXPECT_EQ(Form1->ComboBox1->Items.Count(), 0);
  EXPECT_EQ(Form1->ComboBox1->Text(), "");
}

TEST_F(AppWindow, ErrorBoxIsTitledWithTheApplicationTitle) {
  bus_.emplace(std::make_shared<FailingBackend>(Bus(1, {})));
  application_ = std::make_unique<vcl::TApplication>();
  application_->Title = "Orvanta";
  std::vector<std::string> titles;
  application_->SetErrorBox(
      [&](const std::string& title, const std::string& /*message*/) { titles.push_back(title); });
  application_->CreateForm(Form1);
  EXPECT_EQ(titles, std::vector<std::string>{"Orvanta"});
}

// --- INFO
// -----------------------------------------------------------------------------------------

TEST_F(AppWindow, InfoWithEmptyDriveListSaysSoAndSendsNothing) {
  auto backend = OpenOn(Bus(1, {}));
  const std::size_t scanned = backend->Received().size();
  Form1->Gauge1->SetProgress(40);
  Form1->Button1->click();
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(Lines(Form1->Memo1->Lines), std::vector<std::string>{kNoDriveLine});
  EXPECT_EQ(Form1->Gauge1->Progress(), 0);
  EXPECT_TRUE(Executed(*backend, scanned).empty());
  EXPECT_FALSE(Form1->LastInspectionReachedAtip().has_value());
}

TEST_F(AppWindow, InfoResetsTheReportAreaAndASecondPressStartsAfresh) {
  auto backend = OpenOn(Profile("cdr-blank.json"));
  Form1->Memo1->Lines.Add("left over");
  Form1->GroupBox1->SetCaption("old caption");
  Form1->Button1->click();
  ASSERT_TRUE(errors_.messages.empty());
  const auto first = Lines(Form1->Memo1->Lines);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "Disc Information:");
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), true);
  EXPECT_NE(Form1->GroupBox1->Caption(), "old caption");

  Form1->Button1->click();
  EXPECT_EQ(Lines(Form1->Memo1->Lines), first);
}

TEST_F(AppWindow, InfoStoppedByAFailingRoutineLeavesTheResets) {
  auto backend = OpenOn(Profile("disc-changed.json"));
  Form1->Label1->SetEnabled(true);
  Form1->Button1->click();
  EXPECT_TRUE(errors_.messages.empty());
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), false);
  EXPECT_EQ(Form1->Label1->Caption(), "Reporting Maximum Possible Write Speed - ");
  EXPECT_FALSE(Form1->Label1->Enabled());
  EXPECT_EQ(Form1->GroupBox1->Caption(), " Space Used ");
  EXPECT_EQ(Form1->Gauge1->PercentDone(), 0);
}

// LastBlockAddress belongs to the window's thread: a press copies its inspection's READ CAPACITY
// into it, and a press whose READ CAPACITY fails leaves it as it was.
TEST_F(AppWindow, InfoKeepsTheLastBlockAddressOfItsLastReadCapacity) {
  LastBlockAddress = 4242;
  OpenOn(Profile("worked-examples.json"));
  Form1->Button1->click();
  ASSERT_TRUE(errors_.messages.empty());
  EXPECT_EQ(LastBlockAddress, 102543);
  OpenOn(Bus(1, {{0, 4, Device(5, "ACME", "Near", "1")}}));  // knows no READ CAPACITY
  Form1->Button1->click();
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), false);
  EXPECT_EQ(LastBlockAddress, 102543);
}

TEST_F(AppWindow, InfoAddressesTheSelectedDriveWithBothNumbersInFull) {
  auto backend = OpenOn(
      Bus(13, {{1, 4, Device(5, "ACME", "Near", "1")}, {12, 3, Device(5, "ACME", "Far", "1")}}));
  const std::size_t scanned = backend->Received().size();
  Form1->ComboBox1->SetItemIndex(1);
  ASSERT_EQ(Form1->ComboBox1->Text(), " [12:3]  ACME Far 1");
  Form1->Button1->click();
  EXPECT_TRUE(errors_.messages.empty());
  // The device knows no READ CAPACITY: the first routine fails and the run stops there.
  const auto executed = Executed(*backend, scanned);
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0].haId, 12);
  EXPECT_EQ(executed[0].target, 3);
  EXPECT_EQ(executed[0].opcode(), 0x25);
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), false);
}

TEST_F(AppWindow, InfoWithOpcTickedCalibratesFirst) {
  auto backend = OpenOn(Profile("cdr-blank.json"));
  const std::size_t scanned = backend->Received().size();
  Form1->CheckBox1->SetChecked(true);
  Form1->Button1->click();
  std::vector<int> opcodes;
  for (const auto& r : Executed(*backend, scanned)) opcodes.push_back(r.opcode());
  EXPECT_EQ(opcodes, (std::vector<int>{0x25, 0xBB, 0x54, 0x51, 0x43}));
}

// Presses and releases `key` on `control`, as when it has the focus; what it ignores goes on to its
// parents.
void Type(QWidget* control, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(control, &press);
  QApplication::sendEvent(control, &release);
}

TEST_F(AppWindow, EnterAndSpaceClickTheFocusedInfoButtonOnly) {
  struct KeyCase {
    const char* control;
    int key;
    bool runs;
  };
  const KeyCase cases[] = {
      {"Button1", Qt::Key_Return, true},    {"Button1", Qt::Key_Enter, true},
      {"Button1", Qt::Key_Space, true},     {"ComboBox1", Qt::Key_Return, false},
      {"CheckBox1", Qt::Key_Return, false}, {"Memo", Qt::Key_Return, false},
      {"Button1", Qt::Key_Escape, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " key " + std::to_string(c.key));
    OpenOn(Profile("cdr-blank.json"));
    Form1->Show();
    Type(Form1->findChild<QWidget*>(QString::fromLatin1(c.control)), c.key);
    EXPECT_EQ(Form1->LastInspectionReachedAtip().has_value(), c.runs);
    EXPECT_EQ(Form1->Memo1->Lines.Count() > 0, c.runs);
    application_.reset();
  }
}

// Counts the paint events a widget receives, and calls `onPaint` at each.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget, std::function<void()> onPaint = {})
      : widget_(widget), onPaint_(std::move(onPaint)) {
    widget_->installEventFilter(this);
  }
  ~PaintCounter() override { widget_->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++count;
      if (onPaint_) onPaint_();
    }
    return false;
  }

 private:
  QWidget* widget_;
  std::function<void()> onPaint_;
};

TEST_F(AppWindow, GaugePaintsItsChangesAtOnce) {
  OpenOn(Profile("disc-changed.json"));  // READ CAPACITY fails: only INFO's reset sets the gauge
  Form1->Show();
  Form1->Gauge1->SetProgress(40);
  QApplication::processEvents();
  std::vector<int> painted;  // the percentage at each paint
  PaintCounter counter(Form1->Gauge1, [&] { painted.push_back(Form1->Gauge1->PercentDone()); });

  // Each change is painted before any event is handled: the new maximum, then the progress.
  Form1->SetGauge(1000, 250);
  EXPECT_EQ(painted, std::vector<int>({4, 25}));
  Form1->Button1->click();
  EXPECT_EQ(painted, std::vector<int>({4, 25, 0}));
  Form1->SetGauge(1000, 0);  // no change, nothing to paint
  EXPECT_EQ(painted.size(), 3u);
}

TEST_F(AppWindow, DuringASlowCommandTheWindowDrawsButTakesNoInput) {
  aspi::EmulatedBus bus = Profile("cdr-blank.json");
  auto& readCapacity = bus.adapters.at(0).targets.at(0)->commands.at(0x25).at(0);
  readCapacity.delay = std::chrono::milliseconds(200);
  readCapacity.completeLater = true;
  auto backend = OpenOn(std::move(bus));
  const std::size_t scanned = backend->Received().size();
  Form1->Show();
  QApplication::processEvents();
  PaintCounter scanLog(Form1->Memo->viewport());

  // Runs inside the wait for READ CAPACITY: what a user or the desktop does meanwhile.
  bool ranDuringTheCommand = false;
  Qt::CursorShape cursor = Qt::ArrowCursor;
  QTimer::singleShot(0, Form1, [&] {
    ranDuringTheCommand = Form1->Memo1->Lines.Count() == 0;
    if (const QCursor* shown = QGuiApplication::overrideCursor()) cursor = shown->shape();
    Form1->Memo->viewport()->update();  // as when the window is uncovered
    const QPointF inside(10, 10);
    QMouseEvent press(QEvent::MouseButtonPress, inside, Form1->Button1->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, Form1->Button1->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form1->Button1, &press);
    QApplication::sendEvent(Form1->Button1, &release);
    Type(Form1->Button1, Qt::Key_Return);
    Form1->close();
  });
  Form1->Button1->click();

  ASSERT_TRUE(ranDuringTheCommand);
  EXPECT_EQ(cursor, Qt::WaitCursor);
  EXPECT_GE(scanLog.count, 1);
  // One inspection, which the close asked for meanwhile stopped after its command; the window is
  // still open.
  int readCapacities = 0;
  for (const auto& r : Executed(*backend, scanned)) readCapacities += r.opcode() == 0x25;
  EXPECT_EQ(readCapacities, 1);
  ASSERT_TRUE(Form1->LastInspection().has_value());
  EXPECT_EQ(Form1->LastInspection()->end, InspectionEnd::Stopped);
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The close asked for meanwhile comes after the inspection.
  QApplication::processEvents();
  EXPECT_FALSE(Form1->isVisible());
}

TEST_F(AppWindow, ACloseDuringACommandIsAcknowledgedAtOnceAndEndsTheInspectionAfterIt) {
  // The drive of cdr-blank.json, whose READ CAPACITY takes 200 ms, as a drive's does (the request
  // completes on another thread while the window waits).
  std::ifstream file(std::string(ORV_PROFILES_DIR) + "/cdr-blank.json");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string capacity = R"("25": {"status": 1,)";
  ASSERT_NE(text.find(capacity), std::string::npos);
  text.replace(text.find(capacity), capacity.size(),
               R"("25": {"delay_ms": 200, "complete": "later", "status": 1,)");
  auto backend = OpenOn(aspi::ParseProfile(text, "slow"));
  const std::size_t scanned = backend->Received().size();
  Form1->Show();
  QApplication::processEvents();
  const std::string caption = Form1->Caption();
  EXPECT_FALSE(Form1->InspectionStopToken().stop_requested());

  std::string captionAfterClose;
  bool stopAfterClose = false;
  bool visibleAfterClose = false;
  QTimer::singleShot(0, Form1, [&] {
    Form1->close();
    captionAfterClose = Form1->Caption();
    stopAfterClose = Form1->InspectionStopToken().stop_requested();
    visibleAfterClose = Form1->isVisible();
  });
  Form1->Button1->click();

  // Acknowledged while READ CAPACITY was under way, before the window closed.
  EXPECT_EQ(captionAfterClose, caption + kClosingNote);
  EXPECT_EQ(captionAfterClose, " Orvanta v1.45 - closing");
  // Whole in a title bar across the window's width, beside an icon and two buttons, even in a
  // wide bold title font.
  QFont title = QApplication::font();
  title.setPixelSize(13);
  title.setBold(true);
  EXPECT_LE(QFontMetrics(title).horizontalAdvance(QString::fromStdString(captionAfterClose)),
            Form1->width() - 3 * 24);
  EXPECT_TRUE(stopAfterClose);
  EXPECT_TRUE(visibleAfterClose);
  // The command under way was the last: nothing more went to the drive.
  std::vector<int> opcodes;
  for (const auto& r : Executed(*backend, scanned)) opcodes.push_back(r.opcode());
  EXPECT_EQ(opcodes, std::vector<int>{0x25});
  ASSERT_TRUE(Form1->LastInspection().has_value());
  EXPECT_EQ(Form1->LastInspection()->end, InspectionEnd::Stopped);
  QApplication::processEvents();
  EXPECT_FALSE(Form1->isVisible());
}

// A last possible lead-out of 00:00 gives the gauge a negative maximum, which it refuses.
aspi::EmulatedBus LeadOutZero() {
  aspi::EmulatedBus bus = Profile("cdr-blank.json");
  auto& discInfo = bus.adapters.at(0).targets.at(0)->commands.at(0x51).at(0).data;
  discInfo.at(21) = 0;
  discInfo.at(22) = 0;
  return bus;
}

TEST_F(AppWindow, ErrorInARoutineEndsTheRunInTheErrorBox) {
  auto backend = OpenOn(LeadOutZero());
  const std::size_t scanned = backend->Received().size();
  Form1->Button1->click();
  EXPECT_EQ(errors_.messages, std::vector<std::string>{"Value must be between 1 and 2147483647"});
  EXPECT_EQ(Form1->Gauge1->MaxValue(), 100);
  EXPECT_EQ(Form1->Gauge1->Progress(), 0);
  // The inspection is kept, with how it ended.
  ASSERT_TRUE(Form1->LastInspection().has_value());
  EXPECT_EQ(Form1->LastInspection()->end, InspectionEnd::ErrorBox);
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), false);
  // READ TOC/PMA/ATIP is never sent; the disc information written so far stays.
  for (const auto& r : Executed(*backend, scanned)) EXPECT_NE(r.opcode(), 0x43);
  ASSERT_GT(Form1->Memo1->Lines.Count(), 0);
  EXPECT_EQ(Form1->Memo1->Lines[0], "Disc Information:");
}

// --- Report mode --------------------------------------------------------------------------------

struct ReportRun {
  int status;
  std::string out;
  std::string err;
};

class AppReport : public AppWindow {
 protected:
  ReportRun Report(aspi::EmulatedBus bus, int drive = 0, bool opc = false) {
    Options options;
    options.mode = Options::Mode::Report;
    options.drive = drive;
    options.opc = opc;
    OpenOn(std::move(bus));
    std::ostringstream out, err;
    const int status = RunReportMode(*Form1, options, errors_, out, err);
    return {status, out.str(), err.str()};
  }
};

TEST_F(AppReport, InspectionThatReachesAtip) {
  const ReportRun run = Report(Profile("cdr-blank.json"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("[scan]\nHostadapter ATAPI AspiNum: 0, SCSI-ID: 7\n")) << run.out;
  EXPECT_NE(run.out.find("\n\n[drives]\n [0:0]  LITE-ON  LTR-52246S       6S0F\n[report]\n"
                         "Disc Information:\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("[error]"), std::string::npos);
  EXPECT_TRUE(
      run.out.ends_with("\n[window]\n"
                        "Label1: Reporting Maximum Possible Write Speed - 52X (enabled)\n"
                        "GroupBox1:  Space Used of 79m 59s 71f\n"
                        "Gauge1: 0% (max 359775, progress 0)\n"
                        "CheckBox1: unticked\n"))
      << run.out;
}

TEST_F(AppReport, StatusAndSectionsByOutcome) {
  {
    SCOPED_TRACE("a routine fails");
    const ReportRun run = Report(Profile("disc-changed.json"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("[report]\nNew Disk in Drive\n[window]\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Gauge1: 0% (max 100, progress 0)\nCheckBox1: unticked\n"),
              std::string::npos);
    application_.reset();
  }
  {
    SCOPED_TRACE("error box");
    const ReportRun run = Report(LeadOutZero());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\n[error]\nValue must be between 1 and 2147483647\n[window]\n"),
              std::string::npos)
        << run.out;
    application_.reset();
  }
  {
    SCOPED_TRACE("no such entry");
    const ReportRun run = Report(Profile("cdr-blank.json"), 1);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out,
              "[scan]\nHostadapter ATAPI AspiNum: 0, SCSI-ID: 7\n"
              "   Device ID 0 , Typ 5=CD-ROM Device\n"
              "   Devicename: LITE-ON  LTR-52246S       6S0F\n\n"
              "[drives]\n [0:0]  LITE-ON  LTR-52246S       6S0F\n");
    EXPECT_NE(run.err.find("no drive list entry 1"), std::string::npos) << run.err;
    application_.reset();
  }
  {
    SCOPED_TRACE("texts in UTF-8, OPC ticked and cleared by the run");
    aspi::EmulatedBus bus = Profile("cdr-blank.json");
    bus.adapters.at(0).identifier = "Contr\xF4leur";
    const ReportRun run = Report(std::move(bus), 0, true);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("[scan]\nHostadapter Contr\xC3\xB4leur AspiNum: 0")) << run.out;
    EXPECT_TRUE(run.out.ends_with("CheckBox1: unticked\n"));
  }
}

TEST_F(AppReport, ErrorDuringCreationEndsAfterTheDriveList) {
  Open(std::make_shared<FailingBackend>(Bus(1, {{0, 0, Device(5, "ACME", "CD", "1")}})));
  Options options;
  options.mode = Options::Mode::Report;
  std::ostringstream out, err;
  EXPECT_EQ(RunReportMode(*Form1, options, errors_, out, err), 1);
  EXPECT_EQ(out.str(),
            "[scan]\nHostadapter virtual AspiNum: 0, SCSI-ID: 7\n[drives]\n[error]\n"
            "Range check error\n");
}

// --- A drive whose answers change between presses ------------------------------------------------

// The drive of cdr-blank.json, except that its first READ CAPACITY reports UNIT ATTENTION (a disc
// was just inserted), as real drives do.
aspi::EmulatedBus JustInserted() {
  aspi::EmulatedBus bus = Profile("cdr-blank.json");
  aspi::EmulatedAnswers& capacity = bus.adapters.at(0).targets.at(0)->commands.at(0x25);
  aspi::EmulatedResponse unitAttention;
  unitAttention.status = SS_ERR;
  unitAttention.sense = {0x70, 0, 0x06, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x28, 0x00};
  capacity.insert(capacity.begin(), unitAttention);
  return bus;
}

TEST_F(AppWindow, AnswerSequenceGivesNewDiskFirstAndTheReportOnTheSecondPress) {
  OpenOn(JustInserted());
  Form1->Button1->click();
  EXPECT_EQ(Lines(Form1->Memo1->Lines), std::vector<std::string>{"New Disk in Drive"});
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), false);
  Form1->Button1->click();
  const auto second = Lines(Form1->Memo1->Lines);
  ASSERT_GT(second.size(), 5u);
  EXPECT_EQ(second[0], "Disc Information:");
  EXPECT_EQ(Form1->LastInspectionReachedAtip(), true);
}

TEST_F(AppWindow, ARecordedSessionReplaysIdentically) {
  const auto twoPresses = [&] {
    std::vector<std::vector<std::string>> reports;
    for (int i = 0; i < 2; ++i) {
      Form1->Button1->click();
      reports.push_back(Lines(Form1->Memo1->Lines));
    }
    return std::pair(Lines(Form1->Memo->Lines), reports);
  };
  auto recorder =
      std::make_shared<aspi::Recorder>(std::make_shared<aspi::EmulatedBackend>(JustInserted()));
  Open(recorder);
  const auto recorded = twoPresses();
  application_.reset();

  OpenOn(aspi::ParseProfile(aspi::ToProfileJson(recorder->Recorded()), "recorded"));
  const auto replayed = twoPresses();
  EXPECT_EQ(replayed, recorded);
  EXPECT_EQ(recorded.second.at(0), std::vector<std::string>{"New Disk in Drive"});
}

}  // namespace

namespace {

// The drive list after drives came and went: the scan log says which, the selection stays on its
// drive while that is there and goes to the first entry when it has gone.
TEST_F(AppWindow, RefreshFollowsDrivesThatComeAndGo) {
  const aspi::EmulatedBus start =
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/multi-adapter.json");
  OpenOn(start);
  const std::vector<std::string> before = Lines(Form1->ComboBox1->Items);
  ASSERT_EQ(before.size(), 2u);
  Form1->ComboBox1->SetItemIndex(1);
  const int logLines = Form1->Memo->Lines.Count();
  EXPECT_FALSE(Form1->RefreshDrives());  // nothing changed
  EXPECT_EQ(Form1->Memo->Lines.Count(), logLines);

  // The first drive is unplugged and a copy of the second is plugged in at 3:2.
  aspi::EmulatedBus changed = start;
  changed.adapters[3].targets[2] = changed.adapters[1].targets[4];
  changed.adapters[0].targets[0].reset();
  aspi::InstallBackend(std::make_shared<aspi::EmulatedBackend>(changed));
  int changes = 0;
  QObject::connect(Form1, &TForm1::DrivesChanged, [&] { ++changes; });
  EXPECT_TRUE(Form1->RefreshDrives());
  EXPECT_EQ(changes, 1);
  const std::string added = " [3:2]" + before[1].substr(before[1].find("]") + 1);
  EXPECT_EQ(Lines(Form1->ComboBox1->Items), (std::vector<std::string>{before[1], added}));
  EXPECT_EQ(Form1->ComboBox1->Text(), before[1]);
  std::vector<std::string> log = Lines(Form1->Memo->Lines);
  EXPECT_EQ(std::vector<std::string>(log.begin() + logLines, log.end()),
            (std::vector<std::string>{std::string(kDriveRemovedPrefix) + before[0],
                                      std::string(kDriveAddedPrefix) + added}));

  // The selected drive goes too: the first entry is selected.
  changed.adapters[1].targets[4].reset();
  aspi::InstallBackend(std::make_shared<aspi::EmulatedBackend>(changed));
  EXPECT_TRUE(Form1->RefreshDrives());
  EXPECT_EQ(Lines(Form1->ComboBox1->Items), (std::vector<std::string>{added}));
  EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
}

// --watch in the window: the events of one inserted disc (the kernel tells it more than once, and
// again while INFO runs) run INFO once, and no press while INFO runs starts a second inspection
// inside the first. A disc going into a drive that is not selected runs nothing.
TEST_F(AppWindow, WatchRunsInfoOncePerInsertedDisc) {
  aspi::EmulatedBus bus = Profile("multi-adapter.json");
  const std::vector<std::pair<unsigned, unsigned>> places = {{0, 0}, {1, 4}};
  for (const auto& [adapter, target] : places) {
    aspi::EmulatedDevice& device = *bus.adapters.at(adapter).targets.at(target);
    device.commands[0x00].resize(1);  // TEST UNIT READY: a disc is there
    device.commands.at(0x25).at(0).delay = std::chrono::milliseconds(100);
  }
  auto backend = OpenOn(std::move(bus));
  ASSERT_EQ(Form1->ListedDrives().size(), 2u);
  const DriveAddress selected = Form1->ListedDrives()[0].drive;
  const DriveAddress other = Form1->ListedDrives()[1].drive;
  Form1->FollowDrives(std::make_shared<DriveWatcher>(nullptr), true);
  Form1->Show();
  QApplication::processEvents();
  const std::size_t scanned = backend->Received().size();

  int started = 0, running = 0, deepest = 0;
  QObject::connect(Form1, &TForm1::InspectionStarted, Form1, [&] {
    ++started;
    deepest = std::max(deepest, ++running);
    // Told again while INFO runs, and a press queued meanwhile.
    Form1->DiscChanged(selected);
    QTimer::singleShot(0, Form1, [] { Form1->Button1->click(); });
  });
  QObject::connect(Form1, &TForm1::InspectionEnded, Form1, [&] { --running; });
  Form1->DiscChanged(selected);
  Form1->DiscChanged(selected);  // the same disc told twice
  Form1->DiscChanged(other);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until && (started == 0 || running > 0))
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  QApplication::processEvents();

  EXPECT_EQ(started, 1);
  EXPECT_EQ(deepest, 1);
  int readCapacities = 0;
  for (const auto& r : Executed(*backend, scanned)) {
    readCapacities += r.opcode() == 0x25;
    EXPECT_EQ(std::pair(std::uint32_t{r.haId}, std::uint32_t{r.target}),
              std::pair(selected.haId, selected.targetId));
  }
  EXPECT_EQ(readCapacities, 1);
  ASSERT_TRUE(Form1->LastInspection().has_value());
  EXPECT_TRUE(Form1->LastInspection()->reachedAtip());
}

}  // namespace
