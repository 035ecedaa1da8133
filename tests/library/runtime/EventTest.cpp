// Events with several listeners and connection handles, and what a listener may do while the
// event is raised.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Event.h"

namespace zk {
namespace {

using Log = std::vector<std::string>;

TEST(EventTest, EveryListenerHearsEachRaiseInTheOrderOfConnection) {
  Event<int> event;
  Log log;
  Connection a = event.Connect([&](int v) { log.push_back("a" + std::to_string(v)); });
  Connection b = event.Connect([&](int v) { log.push_back("b" + std::to_string(v)); });
  event.Raise(1);
  event(2);
  EXPECT_EQ(log, (Log{"a1", "b1", "a2", "b2"}));
  EXPECT_EQ(event.ListenerCount(), 2u);
}

TEST(EventTest, AListenerEndsWithItsConnection) {
  Event<> event;
  int heard = 0;
  {
    const Connection scoped = event.Connect([&] { ++heard; });
    event.Raise();
    EXPECT_TRUE(scoped.Connected());
  }
  event.Raise();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(event.ListenerCount(), 0u);

  Connection explicitEnd = event.Connect([&] { ++heard; });
  explicitEnd.Disconnect();
  explicitEnd.Disconnect();  // twice is harmless
  EXPECT_FALSE(explicitEnd.Connected());
  event.Raise();
  EXPECT_EQ(heard, 1);
}

TEST(EventTest, AMovedConnectionKeepsTheListenerAndAnOverwrittenOneLetsItsOwnGo) {
  Event<> event;
  Log log;
  Connection first = event.Connect([&] { log.push_back("first"); });
  Connection moved = std::move(first);
  EXPECT_FALSE(first.Connected());  // NOLINT(bugprone-use-after-move): a moved-from handle is empty
  EXPECT_TRUE(moved.Connected());
  moved = event.Connect([&] { log.push_back("second"); });  // ends "first"
  event.Raise();
  EXPECT_EQ(log, Log{"second"});

  Connections group;
  group += event.Connect([&] { log.push_back("g1"); });
  group.Add(event.Connect([&] { log.push_back("g2"); }));
  event.Raise();
  group.Clear();
  event.Raise();
  EXPECT_EQ(log, (Log{"second", "second", "g1", "g2", "second"}));
}

TEST(EventTest, AnEmptyListenerIsNotConnected) {
  Event<> event;
  const Connection none = event.Connect(nullptr);
  EXPECT_FALSE(none.Connected());
  EXPECT_FALSE(event.HasListeners());
  event.Raise();
}

// What listeners do meanwhile, case by case; each case says what the two raises are heard as.
TEST(EventTest, ListenersMayChangeTheEventWhileItIsRaised) {
  struct Case {
    const char* name;
    Log expected;
  };
  // "self": a listener that ends its own connection; "other": one that ends a later listener;
  // "add": one that connects a new listener; "nested": one that raises the event again once.
  const Case cases[] = {
      {"self", {"self", "later", "later"}},
      {"other", {"other", "other"}},
      {"add", {"add", "later", "add", "later", "added"}},
      {"nested", {"nested", "nested", "later", "later", "nested", "later"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    Event<> event;
    Log log;
    Connection first, later;
    std::vector<Connection> added;
    bool nestedOnce = false;
    first = event.Connect([&] {
      log.push_back(name);
      if (name == "self") first.Disconnect();
      if (name == "other") later.Disconnect();
      if (name == "add" && added.empty()) {
        added.push_back(event.Connect([&] { log.push_back("added"); }));
      }
      if (name == "nested" && !nestedOnce) {
        nestedOnce = true;
        event.Raise();
      }
    });
    later = event.Connect([&] { log.push_back("later"); });
    event.Raise();
    event.Raise();
    EXPECT_EQ(log, c.expected);
  }
}

TEST(EventTest, AListenerMayDestroyTheEventsOwner) {
  struct Owner {
    Event<> event;
  };
  auto owner = std::make_unique<Owner>();
  Log log;
  Connection a = owner->event.Connect([&] {
    log.push_back("a");
    owner.reset();
  });
  Connection b = owner->event.Connect([&] { log.push_back("b"); });
  owner->event.Raise();
  EXPECT_EQ(log, Log{"a"}) << "the raise stops with the event";
  EXPECT_FALSE(a.Connected());
  a.Disconnect();  // the event is gone: harmless
}

TEST(EventTest, ConnectionsFollowAMovedEvent) {
  Event<> source;
  int heard = 0;
  const Connection listener = source.Connect([&] { ++heard; });
  Event<> target = std::move(source);
  target.Raise();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(listener.Connected());
}

}  // namespace
}  // namespace zk
