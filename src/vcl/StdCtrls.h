// The standard controls the window uses, on Qt widgets. Each keeps its texts as ISO-8859-1 byte
// strings. Places are set by the owner with setGeometry (pixels, relative to the parent).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* sender)>;

class TMemo;

// The lines of a memo: its text split at line breaks. Each added line ends with a break, so an
// added empty text is a line of its own; a last line the user typed without a break counts too.
class TMemoLines : public TStrings {
 public:
  explicit TMemoLines(TMemo& edit) : edit_(edit) {}
  int Add(const std::string& line) override;
  void Clear() override;
  int Count() const override;
  std::string Strings(int index) const override;

 private:
  TMemo& edit_;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line plain text whose lines stand kLineHeight pixels apart, the first one kTopMargin
// pixels below the top of the text area. Tab moves the focus on, as in a dialog. What the program
// writes through Lines cannot be undone: undo takes back the user's own typing only, so it never
// takes a line's format (or a line the program wrote) away.
class TMemo : public QTextEdit {
  Q_OBJECT

 public:
  explicit TMemo(QWidget* parent = nullptr);

  static constexpr int kTopMargin = 1;

  TMemoLines Lines{*this};

  void SetScrollBars(TScrollStyle style);
  void SetWordWrap(bool wrap);
  // A read-only memo takes no typing, but with the focus it still shows its caret, which the
  // arrow keys move, so that the focus can be seen.
  void SetReadOnly(bool readOnly);
  // Paints the memo now, not when the event loop comes round.
  void Repaint();

 protected:
  // A copy carries the plain text and HTML whose line height has its unit (13px): Qt writes
  // "line-height:13;", which other programs read as 13 times the font's height.
  QMimeData* createMimeDataFromSelection() const override;
  // The sunken frame on whole device pixels at a fractional scale (vcl/DeviceFrame.h).
  bool event(QEvent* event) override;

 private:
  friend class TMemoLines;
  // Puts the memo's margins and line height on the document and on each of its lines; an emptied
  // document has lost them.
  void ApplyLineFormat();
};

// The entries of a drop-down list. Adding an entry selects nothing.
class TComboBoxItems : public TStrings {
 public:
  explicit TComboBoxItems(QComboBox& box) : box_(box) {}
  int Add(const std::string& line) override;
  void Clear() override;
  int Count() const override;
  std::string Strings(int index) const override;

 private:
  QComboBox& box_;
};

// A drop-down list the user can only pick from (csDropDownList). The selected entry's whole text
// is the list's tooltip, and each entry's its own in the open list. Its field is drawn in the
// window colour (Base), its arrow button in the button face. The mouse wheel picks another entry
// only while the list has the focus; turned over an unfocused list, it changes nothing and does
// not give the list the focus.
class TComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TComboBox(QWidget* parent = nullptr);

  TComboBoxItems Items{*this};

  // Removes every entry; no entry is selected and the text is empty.
  void Clear();
  // The selected entry's text, empty when none is selected.
  std::string Text() const;
  int ItemIndex() const { return currentIndex(); }
  // -1 selects nothing; an index outside the entries is ignored.
  void SetItemIndex(int index);

  // The height of one entry of the open list, in pixels.
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int itemHeight_ = 0;
};

// A push button. Its click runs OnClick inside the application's error boundary. With the focus,
// it is clicked by Space (on release) and by Enter (on press); it is no default button, so Enter
// pressed on another control does not click it.
class TButton : public QPushButton {
  Q_OBJECT

 public:
  explicit TButton(QWidget* parent = nullptr);

  TNotifyEvent OnClick;

  std::string Caption() const;
  void SetCaption(const std::string& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TGroupBox(QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& text);

 protected:
  // The etched frame on whole device pixels at a fractional scale (vcl/DeviceFrame.h).
  void paintEvent(QPaintEvent* event) override;
};

// A one-line text of fixed size, drawn on its parent's background (over a bevel beneath it).
class TLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLabel(QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool enabled) { setEnabled(enabled); }
  void Repaint() { repaint(); }
};

// A check box that its whole width clicks, as the classic one, not just its box and text.
class TCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TCheckBox(QWidget* parent = nullptr);
  std::string Caption() const;
  void SetCaption(const std::string& text);
  bool Checked() const { return isChecked(); }
  void SetChecked(bool checked) { setChecked(checked); }

 protected:
  bool hitButton(const QPoint& pos) const override;
};

enum class TBevelStyle { bsLowered, bsRaised };

// A bevel box: a one-pixel frame in the 3D shadow and highlight colours, lowered (shadow above
// and to the left) or raised. It takes no input and no focus.
class TBevel : public QWidget {
  Q_OBJECT

 public:
  explicit TBevel(QWidget* parent = nullptr);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle style);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TBevelStyle style_ = TBevelStyle::bsLowered;
};

}  // namespace vcl
