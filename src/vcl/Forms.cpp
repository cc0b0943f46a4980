#include "vcl/Forms.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "vcl/Graphics.h"

namespace vcl {

TApplication* Application = nullptr;

// --- TForm ------------------------------------------------------------------------------------

TForm::TForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setAttribute(Qt::WA_WindowPropagation);
  setPalette(ClassicPalette());
  SetBorderIcons(borderIcons_);
}

std::string TForm::Caption() const {
  return FromQString(windowTitle());
}

void TForm::SetCaption(const std::string& text) {
  setWindowTitle(ToQString(text));
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (icons & biSystemMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (icons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (icons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    if (icons & biHelp) flags |= Qt::WindowContextHelpButtonHint;
  }
  const bool visible = isVisible();
  setWindowFlags(flags);
  if (visible) show();  // changing the flags hides a window
}

void TForm::SetClientSize(int width, int height) {
  setFixedSize(width, height);
}

QPoint CentredPlace(QSize frame, const QRect& available) {
  const QRect centred = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frame, available);
  return {std::max(centred.left(), available.left()), std::max(centred.top(), available.top())};
}

void TForm::Show() {
  if (!placed_ && position_ == TPosition::poScreenCenter) {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // move() places the frame: the window manager puts the title bar's top-left corner there.
    // Before the first showing the frame's size is not known yet and the client area's stands in.
    if (screen) move(CentredPlace(frameGeometry().size(), screen->availableGeometry()));
  }
  placed_ = true;
  show();
}

// --- TApplication -----------------------------------------------------------------------------

TApplication::TApplication() {
  InstallFonts();
  Application = this;
}

TApplication::~TApplication() {
  // Windows go before the QApplication does; the program's references to them are cleared.
  while (!forms_.empty()) {
    OwnedForm owned = std::move(forms_.back());
    forms_.pop_back();
    owned.form.reset();
    owned.forget();
  }
  if (Application == this) Application = nullptr;
}

void TApplication::SetErrorBox(ErrorBox box) {
  errorBox_ = std::move(box);
}

void TApplication::ShowException(const std::exception& error) {
  ShowError(error.what());
}

void TApplication::ShowError(const std::string& message) {
  if (errorBox_) {
    errorBox_(Title, message);
    return;
  }
  TForm* main = MainForm();
  QMessageBox box(QMessageBox::Critical, ToQString(Title), ToQString(message), QMessageBox::Ok,
                  main && main->isVisible() ? main : nullptr);
  box.exec();
}

bool TApplication::Guard(const std::function<void()>& action) noexcept {
  try {
    try {
      action();
      return true;
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowError("Unknown exception");
    }
  } catch (...) {
    // The error box itself failed; the handler's error must still go no further.
    std::fputs("orvanta: an error could not be shown\n", stderr);
  }
  return false;
}

namespace {

// The X11 event that says a window was destroyed, as libxcb lays it out.
struct XcbDestroyNotify {
  std::uint8_t responseType;
  std::uint8_t pad;
  std::uint16_t sequence;
  std::uint32_t event;
  std::uint32_t window;
};
constexpr std::uint8_t kXcbDestroyNotify = 17;

// Ends the message loop when the window system destroys the main window's native window behind
// Qt's back (a window manager's "destroy" or xdotool windowclose): the program would otherwise
// live on without a window. A busy event handler is let finish first.
class NativeWindowWatch : public QAbstractNativeEventFilter {
 public:
  explicit NativeWindowWatch(TForm& form) : form_(&form) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t" || !form_) return false;
    const auto* event = static_cast<const XcbDestroyNotify*>(message);
    if ((event->responseType & 0x7F) != kXcbDestroyNotify) return false;
    const WId window = form_->internalWinId();
    if (window == 0 || event->window != window) return false;
    if (TBusyScope* busy = TBusyScope::Current()) busy->AcknowledgeClose(form_);
    QCoreApplication::exit(0);
    return false;
  }

 private:
  QPointer<TForm> form_;
};

}  // namespace

int TApplication::Run() {
  TForm* main = MainForm();
  if (!main) return 0;
  main->Show();
  NativeWindowWatch watch(*main);
  QCoreApplication::instance()->installNativeEventFilter(&watch);
  const int code = QApplication::exec();
  QCoreApplication::instance()->removeNativeEventFilter(&watch);
  return code;
}

// --- TBusyScope -------------------------------------------------------------------------------

namespace {
TBusyScope* g_busy = nullptr;  // the innermost waiting scope
}  // namespace

TBusyScope* TBusyScope::Current() {
  return g_busy;
}

void TBusyScope::AcknowledgeClose(TForm* form) {
  if (!form || std::find(acknowledged_.begin(), acknowledged_.end(), form) != acknowledged_.end())
    return;
  acknowledged_.emplace_back(form);
  form->DoCloseWhileBusy();
}

TBusyScope::~TBusyScope() {
  if (!waiting_) return;
  if (g_busy == this) g_busy = outer_;
  QCoreApplication::instance()->removeEventFilter(this);
  QGuiApplication::restoreOverrideCursor();
  for (const QPointer<QWidget>& window : closing_) {
    if (window) QTimer::singleShot(0, window, [window] { window->close(); });
  }
}

void TBusyScope::Wait() {
  if (!waiting_) {
    waiting_ = true;
    outer_ = g_busy;
    g_busy = this;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TBusyScope::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) {
        if (std::find(closing_.begin(), closing_.end(), window) == closing_.end())
          closing_.emplace_back(window);
        event->ignore();
        AcknowledgeClose(qobject_cast<TForm*>(window));
        return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
      return watched->isWidgetType();
    default:
      return false;
  }
}

bool HandleEvent(const std::function<void()>& handler) noexcept {
  if (Application) return Application->Guard(handler);
  try {
    handler();
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fputs("Unknown exception\n", stderr);
  }
  return false;
}

}  // namespace vcl
