/*
 * Paints the result log's lines straight from the ResultLog and keeps a whole-line selection over
 * them. SetLog listens to the log's onLineAppended, so each new line refreshes count_, the widest
 * width and the scroll ranges, and the view keeps following the end while the scroll bar sat at
 * its maximum. The vertical scroll bar's value is the index of the top line, and FirstShownLine,
 * LineRect, LineAtY and EnsureVisible convert between pixels and lines with lineHeight_ and
 * kMargin. The mouse and key handlers change the selection through anchor_, current_ and base_,
 * and SelectionChanged then refreshes the copy action and repaints.
 */
#include "LogView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "platform/QtText.h"

namespace hostorix {
namespace {

constexpr int kMargin = 4;  // around the lines, as a text box's document margin

// Qt's scroll bars take int, so sizes are clamped at INT_MAX instead of wrapping to a negative
// value.
int ToInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }

}  // namespace

// Bytes are read from low to high as red, green, blue: 0x00FF8000 gives red 0x00, green 0x80, blue
// 0xFF; the top byte is ignored.
QColor ColourOf(std::uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                static_cast<int>((bgr >> 16) & 0xFF));
}

// --- LineRanges ---

bool LineRanges::Contains(std::size_t line) const {
  auto it = ranges_.upper_bound(line);
  if (it == ranges_.begin()) return false;
  return std::prev(it)->second >= line;
}

void LineRanges::Add(std::size_t first, std::size_t last) {
  if (first > last) std::swap(first, last);
  auto it = ranges_.upper_bound(first);
  // Stepping back to the range that ends at first - 1 or later lets touching ranges merge: with
  // {3→5}, Add(6, 8) starts at 3→5 and leaves the single range 3→8.
  if (it != ranges_.begin() && std::prev(it)->second + 1 >= first) --it;
  // Swallow every range that overlaps or touches first..last.
  while (it != ranges_.end() && it->first <= last + 1) {
    first = std::min(first, it->first);
    last = std::max(last, it->second);
    it = ranges_.erase(it);
  }
  ranges_.emplace(first, last);
}

void LineRanges::Remove(std::size_t line) {
  auto it = ranges_.upper_bound(line);
  if (it == ranges_.begin()) return;
  --it;
  const auto [first, last] = *it;
  if (last < line) return;
  ranges_.erase(it);
  // Taking a line out of a range splits it: removing 5 from 3→8 leaves 3→4 and 6→8, removing an
  // end leaves one piece, and a one-line range disappears.
  if (first < line) ranges_.emplace(first, line - 1);
  if (line < last) ranges_.emplace(line + 1, last);
}

void LineRanges::Toggle(std::size_t line) {
  if (Contains(line)) {
    Remove(line);
  } else {
    Add(line, line);
  }
}

// --- LogView ---

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  verticalScrollBar()->setSingleStep(1);
  menu_ = new QMenu(this);
  copyAction_ = menu_->addAction(QStringLiteral("Kopieren"), this, &LogView::copy);
  copyAction_->setShortcut(QKeySequence::Copy);
  copyAction_->setShortcutContext(Qt::WidgetShortcut);
  QAction* all = menu_->addAction(QStringLiteral("Alles markieren"), this, &LogView::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setShortcutContext(Qt::WidgetShortcut);
  UpdateMetrics();
  SelectionChanged();
}

LogView::~LogView() = default;

void LogView::SetLog(ResultLog* log) {
  appended_.Disconnect();
  log_ = log;
  count_ = log_ != nullptr ? log_->LineCount() : 0;
  selection_.Clear();
  base_.Clear();
  // Line numbers of the earlier log mean nothing in the new one, so the selection, anchor and
  // current line start over.
  anchor_ = current_ = 0;
  dragging_ = false;
  widest_ = 0;  // the lines in sight are measured when painted
  if (log_ != nullptr) {
    appended_ = log->onLineAppended.Connect([this](const LogLine& line) { LineAppended(line); });
  }
  UpdateScrollBars();
  // Starting at the maximum makes AtEnd true, so the view follows new lines from the start.
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  SelectionChanged();
}

QString LogView::LineText(std::size_t line) const {
  return zk::qt::ToQString(log_->Line(line).Text());
}

QColor LogView::LineColour(std::size_t line) const { return ColourOf(log_->Line(line).colour); }

std::size_t LogView::FirstShownLine() const {
  return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

std::size_t LogView::ShownLineCount() const {
  const std::size_t first = FirstShownLine();
  if (first >= count_) return 0;
  const int room = std::max(0, viewport()->height() - kMargin);
  // Rounds up so a partly visible bottom line counts: 100 pixels of room at 16 pixels a line give
  // 7 rows, then cut to the lines left after the first shown.
  const auto rows = static_cast<std::size_t>((room + lineHeight_ - 1) / lineHeight_);
  return std::min(rows, count_ - first);
}

QRect LogView::LineRect(std::size_t line) const {
  // The signed difference gives a negative y for lines above the top, and clamping to half the int
  // range keeps QRect's sums from overflowing for lines far out of sight.
  const auto offset = static_cast<long long>(line) - static_cast<long long>(FirstShownLine());
  const long long y = kMargin + offset * lineHeight_;
  return QRect(0, static_cast<int>(std::clamp<long long>(y, INT_MIN / 2, INT_MAX / 2)),
               viewport()->width(), lineHeight_);
}

bool LogView::AtEnd() const {
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

QString LogView::SelectedText() const {
  QString text;
  if (log_ == nullptr) return text;
  for (const auto& [first, last] : selection_.Ranges()) {
    for (std::size_t i = first; i <= last && i < count_; ++i) {
      if (!text.isEmpty()) text += QLatin1Char('\n');
      text += LineText(i);
    }
  }
  return text;
}

void LogView::copy() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void LogView::selectAll() {
  if (count_ == 0) return;
  selection_.Clear();
  selection_.Add(0, count_ - 1);
  base_.Clear();
  anchor_ = 0;
  SelectionChanged();
}

void LogView::LineAppended(const LogLine& line) {
  count_ = log_->LineCount();
  // widest_ only grows, here and while painting; only UpdateMetrics sets it back to 0.
  widest_ = std::max(widest_, LineWidth(line));
  // Repaints only when the new line lands among or just below the rows in sight: at the top of a
  // 10-row view, a sixth line gives 5 < 0 + 6 + 1 and repaints, while a hundredth line gives 99 <
  // 11, false.
  const bool wasShown = count_ - 1 < FirstShownLine() + ShownLineCount() + 1;
  UpdateScrollBars();
  // Following the newest line scrolls (and repaints); otherwise only a line in sight needs paint.
  if (wasShown) viewport()->update();
}

void LogView::UpdateMetrics() {
  const QFontMetrics metrics(font());
  lineHeight_ = std::max(1, metrics.lineSpacing());
  ascent_ = metrics.ascent();
  // Building the stamp from the widest digit makes stampWidth_ an upper bound for any date and
  // time in a proportional font.
  QChar widestDigit = QLatin1Char('0');
  for (char c = '0'; c <= '9'; ++c) {
    if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widestDigit)) {
      widestDigit = QLatin1Char(c);
    }
  }
  QString stamp = QStringLiteral("0000.00.00 00:00:00 ");
  stamp.replace(QLatin1Char('0'), widestDigit);
  stampWidth_ = metrics.horizontalAdvance(stamp);
  // Measured widths depend on the font, so the cache and the widest width start over.
  textWidths_.fill(TextWidth{});
  widest_ = 0;
  horizontalScrollBar()->setSingleStep(std::max(1, metrics.averageCharWidth()));
}

int LogView::LineWidth(const LogLine& line) {
  for (const TextWidth& w : textWidths_) {
    // The cache is matched by where the text is stored and its length, not by its characters; its
    // 16 slots are reused in turn, so only recent texts are found.
    if (w.data == line.text.data() && w.size == line.text.size()) return stampWidth_ + w.width;
  }
  // The log stores a text that repeats once, so where it lies names it.
  TextWidth& slot = textWidths_[nextTextWidth_];
  nextTextWidth_ = (nextTextWidth_ + 1) % textWidths_.size();
  slot = TextWidth{line.text.data(), line.text.size(),
                   QFontMetrics(font()).horizontalAdvance(zk::qt::ToQString(line.text))};
  return stampWidth_ + slot.width;
}

void LogView::UpdateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  const bool atEnd = AtEnd();
  // Whole rows that fit between both margins, at least one; the maximum top line makes the last
  // page end at the last line: 100 lines in 10 rows give 90.
  const int rows = std::max(1, (viewport()->height() - 2 * kMargin) / lineHeight_);
  const std::size_t maximum = count_ > static_cast<std::size_t>(rows) ? count_ - rows : 0;
  v->setPageStep(rows);
  v->setRange(0, ToInt(maximum));
  // AtEnd was read before the range changed, so a view that showed the last line moves on to the
  // new last line.
  if (atEnd) v->setValue(v->maximum());
  QScrollBar* h = horizontalScrollBar();
  h->setPageStep(std::max(1, viewport()->width()));
  // The horizontal range is the widest line plus both margins minus the viewport's width, never
  // below 0.
  h->setRange(0, std::max(0, widest_ + 2 * kMargin - viewport()->width()));
}

std::size_t LogView::LineAtY(int y) const {
  if (count_ == 0) return 0;
  const std::size_t first = FirstShownLine();
  // Above the viewport the line just over the top is returned, so dragging upward reaches it and
  // scrolls one line at a time.
  if (y < 0) return first > 0 ? first - 1 : 0;
  const auto line = first + static_cast<std::size_t>(std::max(0, y - kMargin) / lineHeight_);
  return std::min(line, count_ - 1);
}

void LogView::SelectionChanged() {
  copyAction_->setEnabled(!selection_.Empty());
  viewport()->update();
}

void LogView::ExtendTo(std::size_t line) {
  // Rebuilding from base_ on every move lets a drag or Shift move also shrink the anchor's range
  // instead of only adding to it.
  selection_ = base_;
  selection_.Add(anchor_, line);
  current_ = line;
}

void LogView::MoveCurrent(std::size_t line, Qt::KeyboardModifiers modifiers) {
  if (count_ == 0) return;
  line = std::min(line, count_ - 1);
  if (modifiers & Qt::ShiftModifier) {
    // Shift alone drops the earlier selection; Shift with Ctrl keeps it as the base the new range
    // is added to.
    if (!(modifiers & Qt::ControlModifier)) base_.Clear();
    ExtendTo(line);
  } else if (modifiers & Qt::ControlModifier) {  // moves without selecting
    current_ = anchor_ = line;
    // A later Shift move adds its range to the selection as it stands now.
    base_ = selection_;
  } else {
    selection_.Clear();
    selection_.Add(line, line);
    base_.Clear();
    current_ = anchor_ = line;
  }
  EnsureVisible(line);
  SelectionChanged();
}

void LogView::EnsureVisible(std::size_t line) {
  QScrollBar* v = verticalScrollBar();
  const std::size_t first = FirstShownLine();
  const auto rows = static_cast<std::size_t>(std::max(1, v->pageStep()));
  if (line < first) {
    v->setValue(ToInt(line));
  } else if (line >= first + rows) {
    v->setValue(ToInt(line - rows + 1));
  }
}

void LogView::paintEvent(QPaintEvent* event) {
  if (log_ == nullptr) return;
  QPainter painter(viewport());
  const std::size_t first = FirstShownLine();
  const std::size_t shown = ShownLineCount();
  const int x = kMargin - horizontalScrollBar()->value();
  const int oldWidest = widest_;
  for (std::size_t i = first; i < first + shown; ++i) {
    const QRect rect = LineRect(i);
    // Only lines crossing the area to repaint are read from the log and measured.
    if (!event->rect().intersects(rect)) continue;
    const LogLine line = log_->Line(i);
    widest_ = std::max(widest_, LineWidth(line));
    QColor colour = ColourOf(line.colour);
    if (selection_.Contains(i)) {
      painter.fillRect(rect, palette().brush(QPalette::Highlight));
      colour = palette().color(QPalette::HighlightedText);
    }
    painter.setPen(colour);
    painter.drawText(x, rect.top() + ascent_, zk::qt::ToQString(line.Text()));
    if (i == current_ && hasFocus()) {
      QStyleOptionFocusRect option;
      option.initFrom(this);
      option.rect = rect;
      option.backgroundColor = palette().color(QPalette::Base);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
  }
  painter.end();
  // The scroll range changes only when this paint met a wider line, and after the painter has
  // ended.
  if (widest_ != oldWidest) UpdateScrollBars();
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UpdateMetrics();
    UpdateScrollBars();
    viewport()->update();
  }
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (count_ == 0) return;
  const std::size_t line = LineAtY(event->position().toPoint().y());
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (event->button() == Qt::RightButton) {
    // A right click outside the selection selects that line alone; inside the selection it keeps
    // it, so the context menu copies what was selected.
    if (!selection_.Contains(line)) MoveCurrent(line, {});
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  if (modifiers & Qt::ShiftModifier) {
    if (!(modifiers & Qt::ControlModifier)) base_.Clear();
    ExtendTo(line);
  } else if (modifiers & Qt::ControlModifier) {
    selection_.Toggle(line);
    base_ = selection_;
    current_ = anchor_ = line;
    dragging_ = selection_.Contains(line);  // dragging from a line taken out selects nothing
  } else {
    selection_.Clear();
    selection_.Add(line, line);
    base_.Clear();
    current_ = anchor_ = line;
  }
  SelectionChanged();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton) || count_ == 0) return;
  const int y = event->position().toPoint().y();
  std::size_t line = LineAtY(y);
  // Below the viewport the line just under the lines in sight is taken, so dragging downward
  // scrolls one line per move.
  if (y >= viewport()->height()) line = std::min(count_ - 1, FirstShownLine() + ShownLineCount());
  ExtendTo(line);
  EnsureVisible(line);
  SelectionChanged();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  // Only the left button's release ends a drag, as only it starts one.
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

void LogView::keyPressEvent(QKeyEvent* event) {
  // Copy and select-all are matched before the navigation keys, so their key sequences are never
  // read as movement.
  if (event == QKeySequence::Copy) {
    copy();
    return;
  }
  if (event == QKeySequence::SelectAll) {
    selectAll();
    return;
  }
  const std::size_t page = static_cast<std::size_t>(std::max(1, verticalScrollBar()->pageStep()));
  // With no lines last is 0, and MoveCurrent returns at once then.
  const std::size_t last = count_ > 0 ? count_ - 1 : 0;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Up:
      MoveCurrent(current_ > 0 ? current_ - 1 : 0, modifiers);
      return;
    case Qt::Key_Down:
      MoveCurrent(std::min(last, current_ + 1), modifiers);
      return;
    case Qt::Key_PageUp:
      MoveCurrent(current_ > page ? current_ - page : 0, modifiers);
      return;
    case Qt::Key_PageDown:
      MoveCurrent(std::min(last, current_ + page), modifiers);
      return;
    case Qt::Key_Home:
      MoveCurrent(0, modifiers);
      return;
    case Qt::Key_End:
      MoveCurrent(last, modifiers);
      return;
    case Qt::Key_Left:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return;
    case Qt::Key_Right:
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return;
    default:
      event->ignore();  // a read-only view takes no text
  }
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  // The copy action is set for the current selection before the menu opens.
  SelectionChanged();
  menu_->exec(event->globalPos());
}

// Every line is placed from the scroll bars' values when painted, so any scroll simply repaints
// the whole viewport and the offsets are not needed.
void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

}  // namespace hostorix
