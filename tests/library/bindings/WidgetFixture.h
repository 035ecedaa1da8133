#pragma once
// A shown top-level window whose child widgets the tests bind and drive with real mouse and
// key events.
#include <gtest/gtest.h>

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <memory>
#include <utility>

namespace zk::qt::test {

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
  }
  void TearDown() override { window_.reset(); }

  // A child of the window at the given height, sized to its contents.
  template <class W, class... Args>
  W* Add(int y, Args&&... args) {
    auto* widget = new W(std::forward<Args>(args)..., window_.get());
    widget->move(10, y);
    widget->adjustSize();
    return widget;
  }
  void Show() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  static void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(widget, button, {}, widget->rect().center());
  }

  std::unique_ptr<QWidget> window_;
};

}  // namespace zk::qt::test
