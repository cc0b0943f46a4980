#include "app/window/ReportWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "app/drives/InspectionSlot.h"
#include "base/OutputFile.h"
#include "base/SysUtils.h"
#include "vcl/Graphics.h"

namespace {

// The report's usual size in characters of the view's font: the text report's lines, most of
// them well under 100 characters, and a screenful of them.
constexpr int kColumns = 100;
// A report with a table asks for more: the table's columns side by side, where the screen has
// the room.
constexpr int kTableColumns = 128;
constexpr int kRows = 40;
// Room left on the screen's available area for a window manager's frame (title bar and borders),
// so that the whole frame fits where the window asks for the largest size.
constexpr QSize kFrameRoom(16, 48);
// A wrapped line goes on this many characters further in than its start.
constexpr int kWrapIndent = 4;

QFont ReportFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(12);
  return font;
}

// A read-only text view in the report's font whose long lines wrap, their continuation set in.
QTextEdit* MakeTextView(QWidget* parent, const char* name, const QString& accessibleName) {
  auto* view = new QTextEdit(parent);
  view->setObjectName(QString::fromLatin1(name));
  view->setReadOnly(true);
  // Read-only, the caret still shows and moves with the keys, so the focus can be seen.
  view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view->setFont(ReportFont());
  view->setLineWrapMode(QTextEdit::WidgetWidth);
  view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view->setTabChangesFocus(true);
  view->setUndoRedoEnabled(false);
  view->setAccessibleName(accessibleName);
  return view;
}

// Shows `lines` in `view`, a line too long for it wrapped with its continuation set in, so that
// the report's columns and indented groups still stand out and no text is cut at the view's edge.
void SetLines(QTextEdit* view, const std::vector<std::string>& lines) {
  QTextDocument* document = view->document();
  document->clear();
  const qreal indent =
      QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char(' ')) * kWrapIndent;
  QTextBlockFormat format;
  format.setLeftMargin(indent);
  format.setTextIndent(-indent);
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) cursor.insertBlock();
    cursor.setBlockFormat(format);
    cursor.insertText(QString::fromStdString(lines[i]));
  }
  cursor.endEditBlock();
  view->moveCursor(QTextCursor::Start);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

ReportFormat FormatOfFileName(const std::string& path) {
  return QString::fromStdString(path).endsWith(QStringLiteral(".json"), Qt::CaseInsensitive)
             ? ReportFormat::Json
             : ReportFormat::Text;
}

ReportWindow::ReportWindow(QWidget* owner, const ReportEntry& entry, ListedDrive drive)
    : vcl::TForm(owner), entry_(entry), drive_(std::move(drive)) {
  setObjectName(QString::fromLatin1(entry_.key));
  SetCaption(std::string(entry_.title) + " -" + drive_.entry);
  SetPosition(vcl::TPosition::poScreenCenter);
  setFont(vcl::TahomaFont());

  View = MakeTextView(this, "View", QString::fromLatin1(entry_.title));
  if (entry_.tablePage) {
    // The table page: the groups' rows in columns as wide as their widest text (the table
    // scrolls sideways rather than cut a cell), the report's other lines below.
    Table = new QTreeWidget(this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setFont(ReportFont());
    Table->setRootIsDecorated(false);
    Table->setIndentation(0);  // a group's rows start where its line starts
    Table->setItemsExpandable(false);
    Table->setUniformRowHeights(true);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setTextElideMode(Qt::ElideNone);
    Table->setWordWrap(false);
    Table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->header()->setStretchLastSection(false);
    Table->header()->setTextElideMode(Qt::ElideNone);
    Table->setAccessibleName(QString::fromUtf8(entry_.tablePage));
    Lines = MakeTextView(this, "Lines", QString::fromLatin1(entry_.title));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("Split"));
    split->setChildrenCollapsible(false);
    split->addWidget(Table);
    split->addWidget(Lines);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(split, QString::fromUtf8(entry_.tablePage));
    Pages->addTab(View, QStringLiteral("Text"));
  }

  CopyButton = MakeButton(this, "Copy", QStringLiteral("Copy"));
  SaveButton = MakeButton(this, "Save", QStringLiteral("Save\u2026"));
  CloseButton = MakeButton(this, "Close", QStringLiteral("Close"));
  CopyButton->setToolTip(QStringLiteral("Copy the report's text"));
  SaveButton->setToolTip(QStringLiteral("Save the report as text or JSON"));
  connect(CopyButton, &QPushButton::clicked, this,
          [this] { vcl::HandleEvent([this] { Copy(); }); });
  connect(SaveButton, &QPushButton::clicked, this,
          [this] { vcl::HandleEvent([this] { SaveAs(); }); });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

  buttons_ = new QHBoxLayout;
  buttons_->addStretch();
  buttons_->addWidget(CopyButton);
  buttons_->addWidget(SaveButton);
  buttons_->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pages ? static_cast<QWidget*>(Pages) : View);
  layout->addLayout(buttons_);

  QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) resize(PreferredSize(screen->availableGeometry()));
  ShowLines({kReadingLine});
  CopyButton->setEnabled(false);
  SaveButton->setEnabled(false);
}

ReportWindow::~ReportWindow() {
  // The worker posts to this window: it ends first.
  if (worker_.joinable()) worker_.join();
}

QSize ReportWindow::PreferredSize(const QRect& available) const {
  const QFontMetrics metrics(View->font());
  const int frame = 2 * View->frameWidth();
  const int margins = 2 * static_cast<int>(View->document()->documentMargin());
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, View);
  const QMargins outer = layout()->contentsMargins();
  int below = layout()->spacing() + CloseButton->sizeHint().height();
  if (Pages) below += Pages->tabBar()->sizeHint().height() + 2 * Pages->contentsMargins().top();
  QSize wanted(
      metrics.horizontalAdvance(QString(Pages ? kTableColumns : kColumns, QLatin1Char('0'))) +
          frame + margins + scrollBar + outer.left() + outer.right(),
      kRows * metrics.lineSpacing() + frame + margins + below + outer.top() + outer.bottom());
  const QSize room = (available.size() - kFrameRoom).expandedTo(minimumSizeHint());
  return wanted.boundedTo(room);
}

void ReportWindow::Read() {
  if (reading_) return;
  reading_ = true;
  output_.reset();
  CopyButton->setEnabled(false);
  SaveButton->setEnabled(false);
  ShowLines({kReadingLine});
  if (worker_.joinable()) worker_.join();  // the last read's worker, ended
  worker_ = std::jthread([this, drive = drive_.drive] {
    Result result;
    try {
      // The drive is held as INFO's inspection holds it: one run per drive at a time.
      std::optional<InspectionSlot> slot = InspectionSlot::Try(drive);
      if (!slot) {
        QMetaObject::invokeMethod(
            this, [this] { ShowWaiting(kWaitingForInfoLine); }, Qt::QueuedConnection);
        slot.emplace(InspectionSlot::Wait(drive));
        QMetaObject::invokeMethod(
            this, [this] { ShowWaiting(kReadingLine); }, Qt::QueuedConnection);
      }
      result.output = ReadOnWorker(drive);
    } catch (...) {
      result.error = std::current_exception();
    }
    {
      const std::lock_guard lock(handedMutex_);
      handed_ = std::move(result);
    }
    QMetaObject::invokeMethod(this, [this] { Ended(); }, Qt::QueuedConnection);
  });
}

ReportOutput ReportWindow::ReadOnWorker(const DriveAddress& drive) {
  return entry_.read(drive);
}

void ReportWindow::ShowWaiting(const std::string& line) {
  if (reading_) ShowLines({line});
}

void ReportWindow::Ended() {
  Result result;
  {
    const std::lock_guard lock(handedMutex_);
    result = std::move(handed_.value());
    handed_.reset();
  }
  reading_ = false;
  if (closed_) {
    deleteLater();
    return;
  }
  if (result.error) {
    ShowLines({kReadFailedLine});
    emit ReadEnded();
    vcl::HandleEvent([&result] { std::rethrow_exception(result.error); });
    return;
  }
  output_ = std::move(result.output);
  ShowLines(output_->lines);
  CopyButton->setEnabled(true);
  SaveButton->setEnabled(true);
  emit ReadEnded();
}

void ReportWindow::ShowLines(const std::vector<std::string>& lines) {
  SetLines(View, lines);
  if (Table) ShowTable(output_ && output_->table ? &*output_->table : nullptr, lines);
}

void ReportWindow::ShowTable(const ReportTable* table, const std::vector<std::string>& lines) {
  Table->clear();
  if (!table) {
    // Waiting, or a failed read: the lines say so on the table page too.
    Table->setHeaderHidden(true);
    SetLines(Lines, lines);
    return;
  }
  QStringList columns;
  for (const ReportColumn& column : table->columns) columns << QString::fromStdString(column.title);
  Table->setColumnCount(std::max<int>(1, static_cast<int>(columns.size())));
  Table->setHeaderLabels(columns);
  Table->setHeaderHidden(columns.isEmpty());
  const auto alignment = [table](int c) -> Qt::Alignment {
    return (table->columns[static_cast<std::size_t>(c)].number ? Qt::AlignRight : Qt::AlignLeft) |
           Qt::AlignVCenter;
  };
  for (int c = 0; c < columns.size(); ++c) Table->headerItem()->setTextAlignment(c, alignment(c));
  QFont marked = Table->font();
  marked.setItalic(true);
  marked.setBold(true);
  for (const ReportGroup& group : table->groups) {
    auto* head = new QTreeWidgetItem(Table, QStringList{QString::fromStdString(group.title)});
    QFont bold = Table->font();
    bold.setBold(true);
    head->setFont(0, bold);
    head->setFlags(Qt::ItemIsEnabled);
    head->setFirstColumnSpanned(true);
    for (const ReportRow& row : group.rows) {
      QStringList cells;
      for (const std::string& cell : row.cells) cells << QString::fromStdString(cell);
      auto* item = new QTreeWidgetItem(head, cells);
      for (int c = 0; c < cells.size() && c < columns.size(); ++c) {
        item->setTextAlignment(c, alignment(c));
        if (row.marked) item->setFont(c, marked);
      }
      if (row.marked) item->setToolTip(static_cast<int>(cells.size()) - 1, cells.back());
    }
    head->setExpanded(true);
  }
  SetLines(Lines, table->lines);
}

QString ReportWindow::Text() const {
  return View->toPlainText();
}

void ReportWindow::Copy() {
  if (output_) QApplication::clipboard()->setText(Text());
}

int ReportWindow::SaveTo(const std::string& path, ReportFormat format) const {
  if (!output_) return ENODATA;
  std::string text;
  if (format == ReportFormat::Json) {
    text = output_->json;
  } else {
    for (const std::string& line : output_->lines) text += line + '\n';
  }
  return base::OverwriteFile(path, text);
}

void ReportWindow::SaveAs() {
  if (!output_) return;
  const QString text = QStringLiteral("Text (*.txt)");
  const QString json = QStringLiteral("JSON (*.json)");
  QString filter = text;
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the report"),
                                              QString::fromLatin1(entry_.key) + ".txt",
                                              text + ";;" + json, &filter);
  if (path.isEmpty()) return;
  // A name without a suffix gets the chosen kind's.
  if (QFileInfo(path).suffix().isEmpty()) path += filter == json ? ".json" : ".txt";
  const std::string file = path.toStdString();
  if (const int error = SaveTo(file, FormatOfFileName(file)); error != 0)
    throw base::Exception("Cannot save the report to " + vcl::FromQString(path) + ": " +
                          std::strerror(error));
}

void ReportWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  vcl::TForm::keyPressEvent(event);
}

void ReportWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  // A read under way ends first (its worker posts to this window); the window goes then.
  if (reading_) {
    closed_ = true;
    return;
  }
  deleteLater();
}
