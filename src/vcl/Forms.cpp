#include "vcl/Forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>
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

void TForm::Show() {
  if (!placed_ && position_ == TPosition::poScreenCenter) {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                      screen->availableGeometry()));
    }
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

int TApplication::Run() {
  TForm* main = MainForm();
  if (!main) return 0;
  main->Show();
  return QApplication::exec();
}

// --- TBusyScope -------------------------------------------------------------------------------

TBusyScope::~TBusyScope() {
  if (!waiting_) return;
  QCoreApplication::instance()->removeEventFilter(this);
  QGuiApplication::restoreOverrideCursor();
  for (const QPointer<QWidget>& window : closing_) {
    if (window) QTimer::singleShot(0, window, [window] { window->close(); });
  }
}

void TBusyScope::Wait() {
  if (!waiting_) {
    waiting_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::instance()->installEventFilter(this);
  }
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool TBusyScope::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      if (auto* window = qobject_cast<QWidget*>(watched); window && window->isWindow()) {
        if (std::find(closing_.begin(), closing_.end(), window) == closing_.end())
          closing_.emplace_back(window);
        event->ignore();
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
