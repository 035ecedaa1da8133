/*
 * Checks that the runtime controls' events fire only when a value actually changes and that
 * out-of-range selections are ignored. Each connection is held in a named const so it lives until
 * the test ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Controls.h"

namespace zk {
namespace {

// SetValue(0) on a new box raises nothing, so the box starts at 0. The values 1, 1 and 2 then give
// two clicks because the repeat is no change, and onViewChanged counts the same.
TEST(CheckBox, SettingByCodeRaisesClickOnlyOnChange) {
  CheckBox box("&Autostart");
  int clicks = 0, views = 0;
  const zk::Connection boxClick = box.onClick.Connect([&] { ++clicks; });
  const zk::Connection boxViewChanged = box.onViewChanged.Connect([&] { ++views; });
  box.SetValue(0);
  EXPECT_EQ(clicks, 0);
  box.SetValue(1);
  box.SetValue(1);
  box.SetValue(2);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(views, 2);
  box.tag = "OK";  // a tag raises nothing
  EXPECT_EQ(clicks, 2);
}

// A handler that sets 0 raises a nested click that already sees 0, and the outer SetValue does not
// put 1 back.
TEST(CheckBox, NestedClickSeesTheNewValue) {
  CheckBox box;
  std::vector<int> seen;
  const zk::Connection boxClick = box.onClick.Connect([&] {
    seen.push_back(box.Value());
    if (box.Value() == 1) box.SetValue(0);  // a handler that flips the box back
  });
  box.SetValue(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 0}));
  EXPECT_EQ(box.Value(), 0);
}

// Select(0) raises nothing, so option 0 starts selected; Select(1) raises click with 1, and
// Select(5) is ignored.
TEST(OptionGroup, SelectRaisesClickOfTheNewOption) {
  OptionGroup group({"A&utomatisch", "Fest über Timer"});
  std::vector<int> clicked;
  const zk::Connection groupClick = group.onClick.Connect([&](int i) { clicked.push_back(i); });
  group.Select(0);
  group.Select(1);
  group.Select(5);  // no such option
  EXPECT_EQ(clicked, std::vector<int>{1});
  EXPECT_TRUE(group.Value(1));
  EXPECT_FALSE(group.Value(0));
}

// Setting the same text twice raises onChange once.
TEST(TextBox, ChangeOnEveryChangeOfText) {
  TextBox tb;
  std::vector<std::string> seen;
  const zk::Connection tbChange = tb.onChange.Connect([&] { seen.push_back(tb.Text()); });
  tb.SetText("(kein)");
  tb.SetText("(kein)");
  tb.SetText("www.example.org");
  EXPECT_EQ(seen, (std::vector<std::string>{"(kein)", "www.example.org"}));
}

// Index 1 set twice gives one click, and index 2 with two items is ignored; Clear then resets the
// index to -1 and empties the list.
TEST(ListBox, SelectionRaisesClickAndClearResets) {
  ListBox list;
  int clicks = 0;
  const zk::Connection listClick = list.onClick.Connect([&] { ++clicks; });
  list.AddItem("0:10");
  list.AddItem("0:15");
  list.SetListIndex(1);
  list.SetListIndex(1);
  list.SetListIndex(2);  // out of range: ignored
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(list.ListIndex(), 1);
  list.Clear();
  EXPECT_EQ(list.ListIndex(), -1);
  EXPECT_EQ(list.ListCount(), 0);
}

// A new Timer is enabled, so the first Fire ticks and the one after SetEnabled(false) does not.
TEST(Timer, FiresOnlyWhenEnabled) {
  Timer t;
  int ticks = 0;
  const zk::Connection tTick = t.onTick.Connect([&] { ++ticks; });
  t.Fire();
  t.SetEnabled(false);
  t.Fire();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace zk
