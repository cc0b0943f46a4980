#include "vcl/StdCtrls.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QWheelEvent>

#include "vcl/DeviceFrame.h"
#include "vcl/Forms.h"

namespace vcl {

// --- TMemoLines -------------------------------------------------------------------------------

namespace {

QTextBlockFormat LineFormat() {
  QTextBlockFormat format;
  format.setLineHeight(kLineHeight, QTextBlockFormat::FixedHeight);
  return format;
}

// While one lives, changes to the document are not recorded for undo. Switching undo off empties
// the undo stack, as a write of the program's own ends what the user could take back before it.
class WithoutUndo {
 public:
  explicit WithoutUndo(QTextDocument* document)
      : document_(document), enabled_(document->isUndoRedoEnabled()) {
    document_->setUndoRedoEnabled(false);
  }
  ~WithoutUndo() { document_->setUndoRedoEnabled(enabled_); }
  WithoutUndo(const WithoutUndo&) = delete;
  WithoutUndo& operator=(const WithoutUndo&) = delete;

 private:
  QTextDocument* document_;
  bool enabled_;
};

}  // namespace

int TMemoLines::Add(const std::string& line) {
  // The user's cursor stays where it was, also when it stood at the end, so the view is not
  // scrolled by the added line.
  const int user = edit_.textCursor().position();
  const WithoutUndo notUndoable(edit_.document());
  // Text set as a whole (setPlainText) comes without the memo's line format.
  if (edit_.document()->firstBlock().blockFormat().lineHeightType() !=
      QTextBlockFormat::FixedHeight)
    edit_.ApplyLineFormat();
  QTextCursor cursor(edit_.document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  // A last line typed without a break gets its break first, so the new line stands on its own.
  if (!cursor.block().text().isEmpty()) cursor.insertBlock(LineFormat());
  cursor.setBlockFormat(LineFormat());
  cursor.insertText(ToQString(line));
  cursor.insertBlock(LineFormat());
  cursor.endEditBlock();
  if (edit_.textCursor().position() != user) {
    QTextCursor kept(edit_.document());
    kept.setPosition(user);
    edit_.setTextCursor(kept);
  }
  return Count() - 1;
}

void TMemoLines::Clear() {
  const WithoutUndo notUndoable(edit_.document());
  edit_.clear();
  edit_.ApplyLineFormat();
}

int TMemoLines::Count() const {
  const QTextDocument* doc = edit_.document();
  // Every line ends with a break, so the empty block after the last break is no line.
  return doc->lastBlock().text().isEmpty() ? doc->blockCount() - 1 : doc->blockCount();
}

std::string TMemoLines::Strings(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  // The block's own text: QTextDocument::toPlainText() would turn U+00A0 into a blank.
  return FromQString(edit_.document()->findBlockByNumber(index).text());
}

// --- TMemo ------------------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setTabChangesFocus(true);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  SetWordWrap(true);
  SetScrollBars(TScrollStyle::ssNone);
  ApplyLineFormat();
}

bool TMemo::event(QEvent* event) {
  if (event->type() == QEvent::Paint && UseDeviceFrames(*this) &&
      frameShape() == QFrame::StyledPanel && frameShadow() == QFrame::Sunken) {
    QPainter painter(this);
    const QBrush base = palette().brush(QPalette::Base);
    DrawSunkenPanel(painter, frameRect(), palette(), &base);
    return true;
  }
  return QTextEdit::event(event);
}

void TMemo::ApplyLineFormat() {
  const WithoutUndo notUndoable(document());
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  frame.setTopMargin(kTopMargin);
  document()->rootFrame()->setFrameFormat(frame);
  // Lines typed or pasted later take the format of the line they start from.
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(LineFormat());
}

void TMemo::SetScrollBars(TScrollStyle style) {
  const bool vertical = style == TScrollStyle::ssVertical || style == TScrollStyle::ssBoth;
  const bool horizontal = style == TScrollStyle::ssHorizontal || style == TScrollStyle::ssBoth;
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetReadOnly(bool readOnly) {
  setReadOnly(readOnly);
  if (readOnly) setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::SetWordWrap(bool wrap) {
  setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

QMimeData* TMemo::createMimeDataFromSelection() const {
  QMimeData* data = QTextEdit::createMimeDataFromSelection();
  if (data && data->hasHtml()) {
    static const QRegularExpression unitless(
        QStringLiteral("line-height:\\s*(\\d+(?:\\.\\d+)?)\\s*;"));
    QString html = data->html();
    html.replace(unitless, QStringLiteral("line-height:\\1px;"));
    data->setHtml(html);
  }
  return data;
}

void TMemo::Repaint() {
  repaint();
  viewport()->repaint();
}

// --- TComboBox --------------------------------------------------------------------------------

int TComboBoxItems::Add(const std::string& line) {
  const int selected = box_.currentIndex();
  // An entry wider than the list shows its whole text as a tooltip.
  box_.addItem(ToQString(line));
  box_.setItemData(box_.count() - 1, ToQString(line), Qt::ToolTipRole);
  // Qt selects the first entry of an empty list by itself; the toolkit's lists select nothing.
  if (box_.currentIndex() != selected) box_.setCurrentIndex(selected);
  return box_.count() - 1;
}

void TComboBoxItems::Clear() {
  box_.clear();
}

int TComboBoxItems::Count() const {
  return box_.count();
}

std::string TComboBoxItems::Strings(int index) const {
  if (index < 0 || index >= box_.count()) IndexError(index);
  return FromQString(box_.itemText(index));
}

namespace {

// Entries of a drop-down list drawn as usual, each of one fixed height.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  FixedHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

}  // namespace

TComboBox::TComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // Not Qt's WheelFocus: a turn of the wheel over the list must not give it the focus.
  setFocusPolicy(Qt::StrongFocus);
  SetItemHeight(16);
  connect(this, &QComboBox::currentIndexChanged, this,
          [this](int index) { setToolTip(index < 0 ? QString() : itemText(index)); });
}

void TComboBox::SetItemHeight(int height) {
  itemHeight_ = height;
  QAbstractItemDelegate* previous = itemDelegate();
  setItemDelegate(new FixedHeightDelegate(height, this));
  if (dynamic_cast<FixedHeightDelegate*>(previous)) delete previous;
}

void TComboBox::wheelEvent(QWheelEvent* event) {
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

void TComboBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Qt's Windows style fills a drop-down list's field with the button face; the classic field is
  // the window colour, around the highlighted text while the list has the focus.
  if (style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive) == 0) {
    const int frame = style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, this);
    QRegion field(rect().adjusted(frame, frame, -frame, -frame));
    field -= style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    if (option.state & QStyle::State_HasFocus)
      field -=
          style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    for (const QRect& r : field) painter.fillRect(r, palette().base());
  }
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TComboBox::Clear() {
  Items.Clear();
}

std::string TComboBox::Text() const {
  return currentIndex() < 0 ? std::string() : FromQString(currentText());
}

void TComboBox::SetItemIndex(int index) {
  if (index >= -1 && index < count()) setCurrentIndex(index);
}

// --- TButton, TGroupBox, TLabel, TCheckBox -----------------------------------------------------

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  connect(this, &QPushButton::clicked, this, [this] {
    if (OnClick) HandleEvent([this] { OnClick(this); });
  });
}

void TButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

std::string TButton::Caption() const {
  return FromQString(text());
}
void TButton::SetCaption(const std::string& text) {
  setText(ToQString(text));
}

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

void TGroupBox::paintEvent(QPaintEvent* event) {
  if (!UseDeviceFrames(*this)) {
    QGroupBox::paintEvent(event);
    return;
  }
  // As the style draws a group box: the frame clipped around the caption, then the caption.
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  const QRect frame =
      style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
  QRegion around(option.rect);
  if (!option.text.isEmpty())
    around -= style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
  painter.save();
  painter.setClipRegion(around);
  DrawEtchedFrame(painter, frame, palette());
  painter.restore();
  option.subControls &= ~QStyle::SC_GroupBoxFrame;
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}
std::string TGroupBox::Caption() const {
  return FromQString(title());
}
void TGroupBox::SetCaption(const std::string& text) {
  setTitle(ToQString(text));
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
}
std::string TLabel::Caption() const {
  return FromQString(text());
}
void TLabel::SetCaption(const std::string& text) {
  setText(ToQString(text));
}

TCheckBox::TCheckBox(QWidget* parent) : QCheckBox(parent) {}
bool TCheckBox::hitButton(const QPoint& pos) const {
  return rect().contains(pos);
}
std::string TCheckBox::Caption() const {
  return FromQString(text());
}
void TCheckBox::SetCaption(const std::string& text) {
  setText(ToQString(text));
}

// --- TBevel -----------------------------------------------------------------------------------

TBevel::TBevel(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::SetStyle(TBevelStyle style) {
  style_ = style;
  update();
}

void TBevel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor highlight = palette().color(QPalette::Light);
  const bool lowered = style_ == TBevelStyle::bsLowered;
  if (FractionalRatio(*this)) {
    DeviceFrame(painter, rect()).Ring(0, lowered ? shadow : highlight, lowered ? highlight : shadow);
    return;
  }
  const QRect r = rect();  // right() and bottom() are the last pixels inside
  painter.setPen(lowered ? shadow : highlight);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(lowered ? highlight : shadow);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace vcl
