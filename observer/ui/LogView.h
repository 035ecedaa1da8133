#pragma once
// The log box `TB`: a read-only view straight over the result log. It holds no copy of the lines;
// it paints only the lines in sight, each built from the log when painted (time stamp and text in
// the line's colour), so a line costs the view nothing, and one more line costs the same at the
// millionth line as at the first. All lines have the height of the font's line spacing; the
// vertical scroll bar counts lines.
//
// While the last line is in sight the view follows the newest line; once the user has scrolled
// up it stays where it is. Whole lines are selected with the mouse (click, drag, Shift and Ctrl)
// and the keys (arrows, pages, Home/End, with Shift; Ctrl+A), and copied as plain text, one line
// each, with Ctrl+C or the context menu.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "ResultLog.h"
#include "runtime/Event.h"

class QAction;
class QMenu;

namespace hostorix {

// A colour of the log (0x00BBGGRR) as a QColor.
QColor ColourOf(std::uint32_t bgr);

// A set of line numbers kept as disjoint, non-adjacent ranges (first, last), so that selecting a
// million lines costs one entry.
class LineRanges {
 public:
  bool Empty() const { return ranges_.empty(); }
  void Clear() { ranges_.clear(); }
  bool Contains(std::size_t line) const;
  // Adds the lines first..last (in either order).
  void Add(std::size_t first, std::size_t last);
  // Adds the line when it is not in the set, else takes it out.
  void Toggle(std::size_t line);
  // The ranges in ascending order: first -> last.
  const std::map<std::size_t, std::size_t>& Ranges() const { return ranges_; }

 private:
  void Remove(std::size_t line);
  std::map<std::size_t, std::size_t> ranges_;
};

class LogView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;
  LogView(const LogView&) = delete;
  LogView& operator=(const LogView&) = delete;

  // Shows this log (nullptr: none) from its last line on, and every line appended to it. The log
  // must outlive the view or be unset first; the view only reads it and listens to it.
  void SetLog(ResultLog* log);

  std::size_t LineCount() const { return count_; }
  // A line as the view draws it: "yyyy.mm.dd hh:mm:ss text", in its colour.
  QString LineText(std::size_t line) const;
  QColor LineColour(std::size_t line) const;
  // The first line at the top of the view and the number of lines (at least partly) in sight.
  std::size_t FirstShownLine() const;
  std::size_t ShownLineCount() const;
  // The rectangle of a line in viewport coordinates (it may be out of sight).
  QRect LineRect(std::size_t line) const;
  // Whether the view shows the last line and so follows new ones.
  bool AtEnd() const;

  bool IsSelected(std::size_t line) const { return selection_.Contains(line); }
  // The selected lines, one per line, joined by line feeds.
  QString SelectedText() const;

 public slots:
  void copy() const;
  void selectAll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void LineAppended(const LogLine& line);
  void UpdateScrollBars();
  void UpdateMetrics();
  // Enables the copy action as the selection asks and repaints.
  void SelectionChanged();
  // The width of a line when drawn, as an upper bound; cheap for texts seen lately.
  int LineWidth(const LogLine& line);
  // The line at a viewport height, clamped to the lines there are.
  std::size_t LineAtY(int y) const;
  // Selects from the anchor to the line (the selection held when the anchor was set stays).
  void ExtendTo(std::size_t line);
  // Moves the current line by key and selects as the modifiers ask.
  void MoveCurrent(std::size_t line, Qt::KeyboardModifiers modifiers);
  void EnsureVisible(std::size_t line);

  const ResultLog* log_ = nullptr;
  zk::Connection appended_;
  std::size_t count_ = 0;
  int lineHeight_ = 1;
  int ascent_ = 0;
  int stampWidth_ = 0;  // the widest a time stamp can be
  int widest_ = 0;      // the widest line seen so far
  struct TextWidth {
    const char* data = nullptr;
    std::size_t size = 0;
    int width = 0;
  };
  std::array<TextWidth, 16> textWidths_{};  // widths of recent texts, by where they are stored
  std::size_t nextTextWidth_ = 0;

  LineRanges selection_;
  LineRanges base_;  // the selection the anchor range is added to
  std::size_t anchor_ = 0;
  std::size_t current_ = 0;
  bool dragging_ = false;
  QMenu* menu_ = nullptr;  // the context menu
  QAction* copyAction_ = nullptr;
};

}  // namespace hostorix
