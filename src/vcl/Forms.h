// The form (a top-level window) and the application object: title, error box, the boundary that
// keeps exceptions of event handlers out of Qt's event loop, creation of the windows and the
// message loop.
#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

// The buttons of a window's title bar, as a set of bits.
using TBorderIcons = unsigned;
inline constexpr TBorderIcons biSystemMenu = 1;
inline constexpr TBorderIcons biMinimize = 2;
inline constexpr TBorderIcons biMaximize = 4;
inline constexpr TBorderIcons biHelp = 8;

enum class TPosition { poDesigned, poScreenCenter };

// A top-level window. It and everything in it, drop-down lists and message boxes included, keep
// the classic light colours whatever palette the desktop's theme gives the application.
class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);

  std::string Caption() const;
  void SetCaption(const std::string& text);

  // System menu, minimize and maximize box unless told otherwise. Minimize, maximize and help
  // buttons need the system menu.
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);

  // A single, fixed border: the client area keeps this size and the user can't resize it.
  void SetClientSize(int width, int height);

  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }

  // Shows the window; the first time, with poScreenCenter, centred on its screen's available
  // area, and when it does not fit there, with its top-left corner (the title bar and what lies
  // below it) on that area.
  void Show();

 protected:
  // The creation event. TApplication::CreateForm runs it once, inside the error boundary, right
  // after the window and its controls are made and the program's reference to it is set.
  virtual void DoCreate() {}
  // Called at once when the window is asked to close, or its native window is destroyed by the
  // window system, while an event handler is busy (TBusyScope): the window closes when the
  // handler has ended. Called once per busy scope.
  virtual void DoCloseWhileBusy() {}

 private:
  friend class TApplication;
  friend class TBusyScope;

  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = TPosition::poDesigned;
  bool placed_ = false;
};

// Where a window whose frame (title bar and borders included) has `frame` size goes on a screen
// whose available area is `available`: the top-left corner of a centred frame, moved right and
// down as far as needed to keep it on the area when the frame does not fit.
QPoint CentredPlace(QSize frame, const QRect& available);

class TApplication {
 public:
  // Shows one error: the box's title and its message (ISO-8859-1 texts).
  using ErrorBox = std::function<void(const std::string& title, const std::string& message)>;

  // Needs the QApplication; becomes vcl::Application until destroyed.
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Shown by the task bar and as the title of the error box.
  std::string Title;

  // Replaces the error box (tests and the report mode record instead); an empty one restores the
  // standard box, a modal critical message box.
  void SetErrorBox(ErrorBox box);
  // Shows the exception's message in the error box, titled with Title.
  void ShowException(const std::exception& error);

  // The boundary around the creation handler and every event handler: runs `action`, and shows
  // any exception it raises in the error box instead of passing it on. Returns whether `action`
  // ended normally.
  bool Guard(const std::function<void()>& action) noexcept;

  // Makes a window of class T, which the application owns from then on: sets `reference` to it,
  // then runs its creation event inside the boundary. The window stays also when that event
  // fails. The first window made is the main window.
  template <class T>
  T* CreateForm(T*& reference) {
    auto form = std::make_unique<T>();
    T* made = form.get();
    forms_.push_back({std::move(form), [&reference] { reference = nullptr; }});
    reference = made;
    Guard([made] { static_cast<TForm*>(made)->DoCreate(); });
    return made;
  }

  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().form.get(); }

  // Shows the main window and runs the message loop until it is closed, or until the window
  // system destroys its native window (as a window manager may without asking); after an event
  // handler busy then has ended. Returns the loop's code.
  int Run();

 private:
  struct OwnedForm {
    std::unique_ptr<TForm> form;
    std::function<void()> forget;  // clears the program's reference to it
  };

  void ShowError(const std::string& message);

  ErrorBox errorBox_;
  std::vector<OwnedForm> forms_;
};

// While one lives, the application is busy with a long event handler. Wait(), called again and
// again by the handler while it waits, handles the pending events, so the windows draw
// themselves, and shows the busy cursor. Clicks, keys and the wheel meanwhile are dropped before
// they reach a widget, so none of them can start another handler inside this one, nor act
// after it (a press of INFO during a long calibration would otherwise run a second one). A
// request to close a window, from the program or the window manager, is taken at once (the
// window is told, see TForm::DoCloseWhileBusy) and carried out when the scope has ended. (Qt
// counts the window manager's close request as input: it must be handled, not held back, to be
// seen during the wait.)
class TBusyScope : public QObject {
 public:
  TBusyScope() = default;
  ~TBusyScope() override;
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

  // Handles the pending events (input being dropped), then sleeps a few milliseconds.
  void Wait();

  // The innermost busy scope that is waiting, or null.
  static TBusyScope* Current();
  // Tells `form` that it will close when the scope ends, once.
  void AcknowledgeClose(TForm* form);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool waiting_ = false;  // the busy cursor is shown and input is held back
  TBusyScope* outer_ = nullptr;
  std::vector<QPointer<QWidget>> closing_;
  std::vector<QPointer<QWidget>> acknowledged_;
};

// The one application object, or null when none exists.
extern TApplication* Application;

// Runs an event handler inside Application's boundary; with no application object, an exception
// is written to stderr instead. Never lets an exception out. Returns whether the handler ended
// normally.
bool HandleEvent(const std::function<void()>& handler) noexcept;

}  // namespace vcl
