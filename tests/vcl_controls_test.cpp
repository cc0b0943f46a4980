// The window toolkit: gauge arithmetic and drawing, line lists, the application's error boundary
// and window creation.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/DeviceFrame.h"
#include "vcl/Forms.h"
#include "vcl/Gauge.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace {

// --- Gauge --------------------------------------------------------------------------------------

struct GaugeCase {
  std::int32_t max;
  std::int32_t progress;
  int percent;
  std::int32_t keptProgress;
};

void PrintTo(const GaugeCase& c, std::ostream* out) {
  *out << "max " << c.max << ", progress " << c.progress;
}

class Set : public ::testing::TestWithParam<GaugeCase> {};

// Maximum first, then progress, as the window's SetGauge does.
TEST_P(Set, PercentAndClamping) {
  const GaugeCase& c = GetParam();
  vcl::TGauge gauge;
  gauge.SetMaxValue(c.max);
  gauge.SetProgress(c.progress);
  EXPECT_EQ(gauge.PercentDone(), c.percent);
  EXPECT_EQ(gauge.Progress(), c.keptProgress);
  EXPECT_EQ(gauge.MaxValue(), c.max);
  EXPECT_EQ(gauge.MinValue(), 0);
}

INSTANTIATE_TEST_SUITE_P(VclGauge, Set,
                         ::testing::Values(GaugeCase{100, 100, 100, 100},
                                           GaugeCase{1000, 250, 25, 250},
                                           GaugeCase{1000, 2000, 100, 1000},
                                           GaugeCase{1000, 999, 99, 999},
                                           GaugeCase{0, 5, 0, 0},      // max == min
                                           GaugeCase{1000, -7, 0, 0},  // below the minimum
                                           GaugeCase{3, 1, 33, 1},     // fraction dropped
                                           // progress * 100 does not fit 32 bits
                                           GaugeCase{2147483647, 2147483646, 99, 2147483646}));

TEST(VclGauge, StartsEmptyOfHundred) {
  vcl::TGauge gauge;
  EXPECT_EQ(gauge.MinValue(), 0);
  EXPECT_EQ(gauge.MaxValue(), 100);
  EXPECT_EQ(gauge.Progress(), 0);
  EXPECT_EQ(gauge.PercentDone(), 0);
}

TEST(VclGauge, LowerMaximumPullsProgressDown) {
  vcl::TGauge gauge;
  gauge.SetProgress(80);
  gauge.SetMaxValue(50);
  EXPECT_EQ(gauge.Progress(), 50);
  EXPECT_EQ(gauge.PercentDone(), 100);
  gauge.SetMaxValue(200);  // raising it again leaves the progress where it is
  EXPECT_EQ(gauge.Progress(), 50);
  EXPECT_EQ(gauge.PercentDone(), 25);
}

TEST(VclGauge, RefusesMaximumBelowMinimumAndChangesNothing) {
  vcl::TGauge gauge;
  gauge.SetMaxValue(1000);
  gauge.SetProgress(250);
  for (const std::int32_t bad : {-1, -2147483647 - 1}) {
    try {
      gauge.SetMaxValue(bad);
      FAIL() << "maximum " << bad << " was accepted";
    } catch (const base::EInvalidOperation& error) {
      EXPECT_STREQ(error.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 1000);
    EXPECT_EQ(gauge.Progress(), 250);
  }
}

// The colour words hold red in the low byte; the bar shows the fill share in ForeColor.
TEST(VclGauge, DrawsFillBackgroundAndBorderInItsColours) {
  vcl::TGauge gauge;
  gauge.resize(102, 16);  // a bar of 100 pixels inside the border
  gauge.SetBackColor(0xE0F0F0);
  gauge.SetForeColor(0x606040);
  gauge.SetMaxValue(1000);
  gauge.SetProgress(250);
  const QImage image = gauge.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black)) << "border";
  EXPECT_EQ(QColor(image.pixel(101, 15)), QColor(Qt::black)) << "border";
  EXPECT_EQ(QColor(image.pixel(2, 2)), QColor(64, 96, 96)) << "fill";
  EXPECT_EQ(QColor(image.pixel(25, 2)), QColor(64, 96, 96)) << "last filled column";
  EXPECT_EQ(QColor(image.pixel(26, 2)), QColor(240, 240, 224)) << "background";
  EXPECT_EQ(QColor(image.pixel(100, 14)), QColor(240, 240, 224)) << "background";
}

TEST(VclColour, WordToRgb) {
  EXPECT_EQ(vcl::ColorToQColor(0xE0F0F0), QColor(240, 240, 224));
  EXPECT_EQ(vcl::ColorToQColor(0x606040), QColor(64, 96, 96));
  EXPECT_EQ(vcl::QColorToColor(QColor(0x12, 0x34, 0x56)), 0x563412u);
}

// --- Line lists ---------------------------------------------------------------------------------

std::vector<std::string> All(const vcl::TStrings& lines) {
  std::vector<std::string> all;
  for (int i = 0; i < lines.Count(); ++i) all.push_back(lines[i]);
  return all;
}

TEST(VclMemoLines, EmptyTextIsALineOfItsOwn) {
  vcl::TMemo memo;
  EXPECT_EQ(memo.Lines.Count(), 0);
  EXPECT_EQ(memo.Lines.Add(""), 0);
  EXPECT_EQ(memo.Lines.Count(), 1);
  EXPECT_EQ(memo.Lines.Add("Disc Information:"), 1);
  memo.Lines.Add("");
  memo.Lines.Add("");
  memo.Lines.Add("  two blanks before, one after ");
  EXPECT_EQ(All(memo.Lines), (std::vector<std::string>{"", "Disc Information:", "", "",
                                                       "  two blanks before, one after "}));
  memo.Lines.Clear();
  EXPECT_EQ(memo.Lines.Count(), 0);
  EXPECT_TRUE(memo.toPlainText().isEmpty());
}

TEST(VclMemoLines, KeepsIso8859Bytes) {
  vcl::TMemo memo;
  const std::string line = "Caf\xE9\xA0\xFF \xB5s";  // é, no-break space, ÿ, µ
  memo.Lines.Add(line);
  EXPECT_EQ(memo.Lines[0], line);
  // Shown as the same characters.
  EXPECT_EQ(memo.document()->firstBlock().text(), QStringLiteral(u"Caf\u00E9\u00A0\u00FF \u00B5s"));
}

TEST(VclMemoLines, LineTypedWithoutBreakStaysALine) {
  vcl::TMemo memo;
  memo.setPlainText(QStringLiteral("typed"));
  EXPECT_EQ(memo.Lines.Count(), 1);
  memo.Lines.Add("added");
  EXPECT_EQ(All(memo.Lines), (std::vector<std::string>{"typed", "added"}));
}

// The top of each line of text in the memo's document, wrapped lines included.
std::vector<int> LineTops(const vcl::TMemo& memo) {
  std::vector<int> tops;
  for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
    const int blockTop =
        static_cast<int>(memo.document()->documentLayout()->blockBoundingRect(block).top());
    for (int i = 0; i < block.layout()->lineCount(); ++i)
      tops.push_back(blockTop + static_cast<int>(block.layout()->lineAt(i).y()));
  }
  return tops;
}

TEST(VclMemo, LinesStandALineHeightApart) {
  vcl::TMemo memo;
  memo.setFont(vcl::TahomaFont());
  memo.resize(200, 200);
  memo.show();  // lays the text out in the memo's width
  struct Case {
    const char* name;
    void (*fill)(vcl::TMemo&);
  };
  const Case cases[] = {
      {"added lines, empty ones and one that wraps",
       [](vcl::TMemo& m) {
         m.Lines.Add("Disc Information:");
         m.Lines.Add("");
         m.Lines.Add("a line far too long for the width of this memo, so it wraps");
         m.Lines.Add("last");
       }},
      {"after Clear",
       [](vcl::TMemo& m) {
         m.Lines.Add("one");
         m.Lines.Add("two");
       }},
      {"after a typed line",
       [](vcl::TMemo& m) {
         m.setPlainText(QStringLiteral("typed"));
         m.Lines.Add("added");
         m.Lines.Add("again");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memo.Lines.Clear();
    c.fill(memo);
    const std::vector<int> tops = LineTops(memo);
    ASSERT_GE(tops.size(), 3u);
    const QTextDocument& doc = *memo.document();
    EXPECT_EQ(doc.documentLayout()->blockBoundingRect(doc.firstBlock()).top(),
              vcl::TMemo::kTopMargin);
    for (std::size_t i = 1; i < tops.size(); ++i)
      EXPECT_EQ(tops[i] - tops[i - 1], vcl::kLineHeight) << "line " << i;
  }
}

TEST(VclMemoLines, IndexOutsideThrows) {
  vcl::TMemo memo;
  memo.Lines.Add("one");
  EXPECT_THROW(memo.Lines[1], vcl::EStringListError);
  EXPECT_THROW(memo.Lines[-1], vcl::EStringListError);
}

TEST(VclComboBox, AddingSelectsNothingUntilAsked) {
  vcl::TComboBox box;
  box.Items.Add(" [0:1]  A");
  box.Items.Add(" [0:4]  B");
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Text(), "");
  box.SetItemIndex(1);
  EXPECT_EQ(box.Text(), " [0:4]  B");
  box.SetItemIndex(7);  // no such entry: ignored
  EXPECT_EQ(box.ItemIndex(), 1);
  box.Clear();
  EXPECT_EQ(box.Items.Count(), 0);
  EXPECT_EQ(box.ItemIndex(), -1);
  EXPECT_EQ(box.Text(), "");
  EXPECT_FALSE(box.isEditable());
}

TEST(VclComboBox, EntriesHaveTheSetHeight) {
  vcl::TComboBox box;
  box.Items.Add("one");
  box.SetItemHeight(13);
  EXPECT_EQ(box.view()->sizeHintForRow(0), 13);
}

// --- Application, forms, the error boundary -----------------------------------------------------

struct Shown {
  std::string title;
  std::string message;
  bool operator==(const Shown&) const = default;
};

class VclApplicationTest : public ::testing::Test {
 protected:
  VclApplicationTest() {
    application_.Title = "Orvanta";
    application_.SetErrorBox([this](const std::string& title, const std::string& message) {
      shown_.push_back({title, message});
    });
  }
  vcl::TApplication application_;
  std::vector<Shown> shown_;
};

TEST_F(VclApplicationTest, BoundaryShowsErrorTitledWithApplicationTitle) {
  EXPECT_TRUE(application_.Guard([] {}));
  EXPECT_FALSE(
      application_.Guard([] { throw base::EConvertError("':' is not a valid integer value"); }));
  EXPECT_FALSE(application_.Guard([] { throw std::runtime_error("other"); }));
  EXPECT_FALSE(application_.Guard([] { throw 42; }));
  EXPECT_EQ(shown_, (std::vector<Shown>{{"Orvanta", "':' is not a valid integer value"},
                                        {"Orvanta", "other"},
                                        {"Orvanta", "Unknown exception"}}));
}

TEST_F(VclApplicationTest, ButtonClickHandlerErrorStopsAtTheBoundary) {
  vcl::TButton button;
  int runs = 0;
  button.OnClick = [&](vcl::TObject* sender) {
    ++runs;
    EXPECT_EQ(sender, &button);
    throw base::ERangeError();
  };
  EXPECT_NO_THROW(button.click());
  EXPECT_NO_THROW(button.click());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(shown_, (std::vector<Shown>{{"Orvanta", "Range check error"},
                                        {"Orvanta", "Range check error"}}));
}

// A window that records what its creation handler saw, and may fail half-way.
class ProbeForm : public vcl::TForm {
 public:
  static inline ProbeForm* const* reference = nullptr;
  static inline bool fail = false;
  bool referenceWasSet = false;
  bool secondStepDone = false;

 protected:
  void DoCreate() override {
    referenceWasSet = reference && *reference == this;
    SetCaption("first step");
    if (fail) throw base::EInvalidOperation("creation failed");
    secondStepDone = true;
  }
};

TEST_F(VclApplicationTest, CreateFormSetsReferenceFirstAndKeepsWindowAfterFailure) {
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing creation" : "normal creation");
    shown_.clear();
    vcl::TApplication application;  // a fresh owner for each window
    application.SetErrorBox([this](const std::string& title, const std::string& message) {
      shown_.push_back({title, message});
    });
    application.Title = "Orvanta";
    ProbeForm* form = nullptr;
    ProbeForm::reference = &form;
    ProbeForm::fail = fail;
    application.CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->referenceWasSet);
    EXPECT_EQ(form->Caption(), "first step");
    EXPECT_EQ(form->secondStepDone, !fail);
    EXPECT_EQ(application.MainForm(), form);
    EXPECT_EQ(shown_.size(), fail ? 1u : 0u);
    if (fail) {
      EXPECT_EQ(shown_[0], (Shown{"Orvanta", "creation failed"}));
    }
  }
}

TEST(VclApplication, DestructionReleasesWindowsAndClearsReferences) {
  vcl::TForm* form = nullptr;
  {
    vcl::TApplication application;
    EXPECT_EQ(vcl::Application, &application);
    application.CreateForm(form);
    EXPECT_NE(form, nullptr);
  }
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(vcl::Application, nullptr);
}

TEST(VclForm, BorderIconsDecideTitleBarButtons) {
  vcl::TForm form;
  EXPECT_EQ(form.BorderIcons(), vcl::biSystemMenu | vcl::biMinimize | vcl::biMaximize);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  form.SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);
  EXPECT_EQ(form.BorderIcons(), 3u);
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
}

TEST(VclForm, ClientSizeIsFixed) {
  vcl::TForm form;
  form.SetClientSize(373, 447);
  EXPECT_EQ(form.size(), QSize(373, 447));
  EXPECT_EQ(form.minimumSize(), QSize(373, 447));
  EXPECT_EQ(form.maximumSize(), QSize(373, 447));
}

}  // namespace

// --- Frames on whole device pixels --------------------------------------------------------------

namespace frames {

// An image of `size` logical pixels at `ratio`, the button face all over.
QImage Face(QSize size, qreal ratio) {
  QImage image(size * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(vcl::ClassicPalette().color(QPalette::Button));
  return image;
}

// At a ratio of 1 the frames are the Windows style's own, pixel for pixel: the memo's sunken panel
// (PE_Frame, sunken, as QFrame draws it) and the group box's etched frame (PE_FrameGroupBox).
TEST(VclDeviceFrame, IsTheWindowsStylesOwnFrameAtRatioOne) {
  const std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
  ASSERT_TRUE(windows);
  const QPalette palette = vcl::ClassicPalette();
  for (const QSize size : {QSize(358, 46), QSize(5, 5), QSize(40, 7), QSize(3, 3)}) {
    for (const QStyle::PrimitiveElement element : {QStyle::PE_Frame, QStyle::PE_FrameGroupBox}) {
      if (element == QStyle::PE_FrameGroupBox && size.height() < 5) continue;  // none so small
      QStyleOptionFrame option;
      option.rect = QRect(QPoint(0, 0), size);
      option.palette = palette;
      option.state = QStyle::State_Sunken;
      option.lineWidth = element == QStyle::PE_Frame ? 2 : 1;
      option.frameShape = element == QStyle::PE_Frame ? QFrame::StyledPanel : QFrame::Box;
      QImage style = Face(size, 1), ours = Face(size, 1);
      {
        QPainter p(&style);
        windows->drawPrimitive(element, &option, &p);
      }
      {
        QPainter p(&ours);
        if (element == QStyle::PE_Frame)
          vcl::DrawSunkenPanel(p, option.rect, palette);
        else
          vcl::DrawEtchedFrame(p, option.rect, palette);
      }
      EXPECT_EQ(ours, style) << (element == QStyle::PE_Frame ? "panel " : "etched ")
                             << size.width() << "x" << size.height();
    }
  }
}

// At 1.25 each ring is one whole row and column of device pixels at the very edge of what the
// rectangle covers, the fill right inside: no face-coloured row between them, none lost.
TEST(VclDeviceFrame, RingsTakeWholeDevicePixelsAtAFractionalRatio) {
  const QPalette palette = vcl::ClassicPalette();
  const QBrush white(Qt::white);
  // The scan log's place in the window: from logical (8, 394), 358 by 46, covering device
  // columns 10 to 457 and rows 493 to 549 (the edges 492.5 and 550 rounded).
  QImage image = Face(QSize(373, 447), 1.25);
  {
    QPainter p(&image);
    vcl::DrawSunkenPanel(p, QRect(8, 394, 358, 46), palette, &white);
  }
  auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
  const QColor dark = palette.color(QPalette::Dark), light = palette.color(QPalette::Light),
               shadow = palette.color(QPalette::Shadow), window = palette.color(QPalette::Window),
               face = palette.color(QPalette::Button);
  const int x = 200;
  EXPECT_EQ(at(x, 492), face);
  EXPECT_EQ(at(x, 493), dark);
  EXPECT_EQ(at(x, 494), shadow);
  for (int y = 495; y <= 547; ++y) EXPECT_EQ(at(x, y), QColor(Qt::white)) << y;
  EXPECT_EQ(at(x, 548), window);
  EXPECT_EQ(at(x, 549), light);
  EXPECT_EQ(at(x, 550), face);
  const int y = 520;
  EXPECT_EQ(at(9, y), face);
  EXPECT_EQ(at(10, y), dark);
  EXPECT_EQ(at(11, y), shadow);
  EXPECT_EQ(at(12, y), QColor(Qt::white));
  EXPECT_EQ(at(455, y), QColor(Qt::white));
  EXPECT_EQ(at(456, y), window);
  EXPECT_EQ(at(457, y), light);
  EXPECT_EQ(at(458, y), face);
}

}  // namespace frames
