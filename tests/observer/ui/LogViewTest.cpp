// The log box over a result log on Qt's offscreen platform: what it draws, in which colours, where
// it stands as lines come in, and what it copies.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <string>

#include "Common.h"
#include "LogView.h"
#include "ResultLog.h"

namespace hostorix::test {
namespace {

const zk::DateTime kTime{2026, 12, 12, 21, 9, 49};

class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.resize(420, 200);
    view_.SetLog(&log_);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  void TearDown() override { view_.SetLog(nullptr); }

  // Appends the lines "<first>" .. "<first + n - 1>", black, blue and red in turn.
  void AppendNumbered(int first, int n) {
    static constexpr std::uint32_t kColours[] = {kColourBlack, kColourBlue, kColourRed};
    for (int i = first; i < first + n; ++i) log_.Append(kTime, std::to_string(i), kColours[i % 3]);
  }
  QString Expected(int i) const { return QStringLiteral("2026.12.12 21:09:49 %1").arg(i); }
  // The text the clipboard holds; ClearClipboard puts a mark there first.
  static QString Clipboard() { return QApplication::clipboard()->text(); }
  static void ClearClipboard() { QApplication::clipboard()->setText(QStringLiteral("-")); }
  void Click(std::size_t line, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view_.viewport(), Qt::LeftButton, modifiers, view_.LineRect(line).center());
  }
  void CopyKey() { QTest::keyClick(&view_, Qt::Key_C, Qt::ControlModifier); }
  QString Lines(std::initializer_list<int> numbers) const {
    QStringList lines;
    for (int i : numbers) lines << Expected(i);
    return lines.join(QLatin1Char('\n'));
  }

  ResultLog log_;
  LogView view_;
};

// Every line in sight is drawn in its own colour only: each pixel of its band that is not the
// background is the colour or a blend of it with the background (the edges of the glyphs).
TEST_F(LogViewTest, DrawsTheLinesOfTheLogInTheirColours) {
  log_.Append(kTime, "Hostorix (V1.0.11) gestartet.", kColourBlack);
  log_.Append(kTime, "OK: www.ihr-server.example ist online.", kColourBlue);
  log_.Append(kTime, "ERROR: www.ihr-server.example ist nicht erreichbar!", kColourRed);
  ASSERT_EQ(view_.LineCount(), 3u);
  ASSERT_EQ(view_.ShownLineCount(), 3u);
  EXPECT_EQ(view_.LineText(1),
            QStringLiteral("2026.12.12 21:09:49 OK: www.ihr-server.example ist online."));

  const QImage image = view_.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb background = view_.viewport()->palette().color(QPalette::Base).rgb();
  ASSERT_EQ(background, qRgb(255, 255, 255));
  struct Case {
    const char* what;
    bool (*ofColour)(QRgb);  // a pixel of the colour, or of it blended with white
  } cases[] = {
      {"black", [](QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p); }},
      {"blue", [](QRgb p) { return qBlue(p) == 255 && qRed(p) == qGreen(p) && qRed(p) < 255; }},
      {"red", [](QRgb p) { return qRed(p) == 255 && qGreen(p) == qBlue(p) && qGreen(p) < 255; }},
  };
  for (std::size_t line = 0; line < 3; ++line) {
    SCOPED_TRACE(cases[line].what);
    EXPECT_EQ(view_.LineColour(line), ColourOf(log_.Line(line).colour));
    const QRect band = view_.LineRect(line).intersected(image.rect());
    int drawn = 0, foreign = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = band.left(); x <= band.right(); ++x) {
        const QRgb p = image.pixel(x, y) & 0xFFFFFF;
        if (p == (background & 0xFFFFFF)) continue;
        ++drawn;
        if (!cases[line].ofColour(p)) ++foreign;
      }
    }
    EXPECT_GT(drawn, 100);  // the text is there
    EXPECT_EQ(foreign, 0);
  }
}

TEST_F(LogViewTest, FollowsTheNewestLineOnlyWhileTheLastLineIsInSight) {
  AppendNumbered(0, 3);  // fewer lines than fit: they stand at the top
  EXPECT_EQ(view_.FirstShownLine(), 0u);
  EXPECT_EQ(view_.ShownLineCount(), 3u);

  AppendNumbered(3, 200);
  ASSERT_TRUE(view_.AtEnd());
  EXPECT_GT(view_.FirstShownLine(), 0u);
  EXPECT_EQ(view_.FirstShownLine() + view_.ShownLineCount(), 203u);

  // The user scrolls up a page: new lines no longer move the view.
  view_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  const std::size_t first = view_.FirstShownLine();
  ASSERT_FALSE(view_.AtEnd());
  AppendNumbered(203, 50);
  EXPECT_EQ(view_.FirstShownLine(), first);
  EXPECT_FALSE(view_.AtEnd());

  // Back at the end, the view follows again.
  QTest::keyClick(&view_, Qt::Key_End);
  ASSERT_TRUE(view_.AtEnd());
  AppendNumbered(253, 20);
  EXPECT_TRUE(view_.AtEnd());
  EXPECT_EQ(view_.FirstShownLine() + view_.ShownLineCount(), 273u);
}

TEST_F(LogViewTest, CopiesTheSelectedLinesOnePerLine) {
  AppendNumbered(0, 8);
  ClearClipboard();
  CopyKey();  // nothing selected: nothing copied
  EXPECT_EQ(Clipboard(), QStringLiteral("-"));

  Click(2);
  Click(4, Qt::ShiftModifier);
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({2, 3, 4}));

  Click(3, Qt::ControlModifier);  // takes one out
  Click(7, Qt::ControlModifier);  // adds a line
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({2, 4, 7}));

  // Shift with the arrow keys extends from the last line clicked; with Ctrl too, the lines
  // selected before stay.
  const auto ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
  QTest::keyClick(&view_, Qt::Key_Up, ctrlShift);
  QTest::keyClick(&view_, Qt::Key_Up, ctrlShift);
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({2, 4, 5, 6, 7}));
  QTest::keyClick(&view_, Qt::Key_Up, Qt::ShiftModifier);
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({4, 5, 6, 7}));

  // Dragging with the mouse selects the lines passed.
  QTest::mousePress(view_.viewport(), Qt::LeftButton, {}, view_.LineRect(5).center());
  QMouseEvent move(QEvent::MouseMove, QPointF(view_.LineRect(1).center()),
                   view_.viewport()->mapToGlobal(QPointF(view_.LineRect(1).center())), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view_.viewport(), &move);
  QTest::mouseRelease(view_.viewport(), Qt::LeftButton, {}, view_.LineRect(1).center());
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({1, 2, 3, 4, 5}));

  // The context menu's "Kopieren" copies the same.
  ClearClipboard();
  QAction* copy = nullptr;
  for (QAction* a : view_.findChild<QMenu*>()->actions()) {
    if (a->text() == QStringLiteral("Kopieren")) copy = a;
  }
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->isEnabled());
  copy->trigger();
  EXPECT_EQ(Clipboard(), Lines({1, 2, 3, 4, 5}));

  // Ctrl+A takes every line.
  QTest::keyClick(&view_, Qt::Key_A, Qt::ControlModifier);
  CopyKey();
  EXPECT_EQ(Clipboard(), Lines({0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace hostorix::test
