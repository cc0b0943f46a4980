#include "app/window/Desktop.h"

#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace {

// The widest drive entry of a common drive, and INFO: the longest texts of the two controls.
constexpr const char* kWideEntry = " [0:0]  PLEXTOR  CD-R   PX-W4012A 1.07";

class ProbeList : public vcl::TComboBox {
 public:
  using vcl::TComboBox::initStyleOption;
};
class ProbeButton : public vcl::TButton {
 public:
  using vcl::TButton::initStyleOption;
};

double Luminance(const QColor& c) {
  const auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

QImage Render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(widget.palette().color(QPalette::Window));
  widget.render(&image);
  return image;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double TextContrast(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000];
  if (counts.isEmpty()) return 1;
  QRgb background = counts.begin().key();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > counts[background]) background = it.key();
  double best = 1;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    best = std::max(best, ContrastRatio(QColor(it.key()), QColor(background)));
  return best;
}

bool KeepsTheClassicLook(QStyle* style) {
  if (!style) return false;
  constexpr double kLegible = 4.5;
  ProbeList list;
  list.setStyle(style);
  list.setPalette(vcl::ClassicPalette());
  list.setFont(vcl::TahomaFont());
  list.resize(226, 21);
  list.Items.Add(kWideEntry);
  list.SetItemIndex(0);
  QStyleOptionComboBox listOption;
  list.initStyleOption(&listOption);
  const QRect field =
      style->subControlRect(QStyle::CC_ComboBox, &listOption, QStyle::SC_ComboBoxEditField, &list);
  const QFontMetrics listMetrics(list.font());
  if (field.width() < listMetrics.horizontalAdvance(QString::fromLatin1(kWideEntry)) ||
      field.height() < vcl::kLineHeight)
    return false;
  if (TextContrast(Render(list), field) < kLegible) return false;

  ProbeButton button;
  button.setStyle(style);
  button.setPalette(vcl::ClassicPalette());
  button.setFont(vcl::VerdanaBoldFont());
  button.resize(110, 21);
  button.SetCaption("INFO");
  QStyleOptionButton buttonOption;
  button.initStyleOption(&buttonOption);
  const QRect contents =
      style->subElementRect(QStyle::SE_PushButtonContents, &buttonOption, &button);
  if (contents.width() < QFontMetrics(button.font()).horizontalAdvance(button.text()) ||
      contents.height() < vcl::kLineHeight)
    return false;
  return TextContrast(Render(button), contents) >= kLegible;
}

void SetUpApplication() {
  QApplication::setApplicationName(QStringLiteral("Orvanta"));  // the window class on X11
  QGuiApplication::setDesktopFileName(QStringLiteral("orvanta"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvanta/orvanta.png")));
  // The classic look the window was laid out for: sunken 3D frames, captions set in the frames
  // of group boxes. QT_STYLE_OVERRIDE still chooses another.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") ||
      !KeepsTheClassicLook(QApplication::style()))
    QApplication::setStyle(QStringLiteral("Windows"));
}

bool IsEnvironmentNote(const QString& message) {
  static const QStringList kNotes = {
      QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"),
      QStringLiteral("QStandardPaths: wrong permissions on runtime directory"),
      QStringLiteral("QStandardPaths: runtime directory"),
      QStringLiteral("QFontDatabase: Cannot find font directory"),
      QStringLiteral("Note that Qt no longer ships fonts"),
  };
  for (const QString& note : kNotes) {
    if (message.startsWith(note)) return true;
  }
  return false;
}

namespace {

QtMessageHandler g_next = nullptr;

void WithoutEnvironmentNotes(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
  if (IsEnvironmentNote(message)) return;
  if (g_next) {
    g_next(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void FilterEnvironmentNotes() {
  g_next = qInstallMessageHandler(WithoutEnvironmentNotes);
}

namespace {

struct HeldMessage {
  QtMsgType type;
  QString category;
  QString message;
};
std::vector<HeldMessage> g_held;

void HoldUnlessFatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", NoDisplayLine().c_str());
    std::fflush(stderr);
    std::_Exit(2);
  }
  g_held.push_back({type, QString::fromLatin1(context.category ? context.category : ""), message});
}

}  // namespace

std::string NoDisplayLine() {
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  std::string where;
  if (!display.isEmpty()) {
    where = " " + display.toStdString();
  } else if (!wayland.isEmpty()) {
    where = " " + wayland.toStdString();
  } else {
    where = " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return "orvanta: cannot open the display" + where + "; use --report for a text report";
}

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(HoldUnlessFatal)) {}

DisplayGuard::~DisplayGuard() {
  qInstallMessageHandler(previous_);
  std::vector<HeldMessage> held;
  held.swap(g_held);
  for (const HeldMessage& m : held) {
    const QByteArray category = m.category.toLatin1();
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     category.isEmpty() ? nullptr : category.constData());
    qt_message_output(m.type, context, m.message);
  }
}
