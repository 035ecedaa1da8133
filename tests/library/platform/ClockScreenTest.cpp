#include <gtest/gtest.h>
#include <time.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "TestSupport.h"
#include "platform/QtClock.h"
#include "platform/QtEventPump.h"
#include "platform/QtScreen.h"

namespace zk::qt {
namespace {

TEST(QtClockTest, TimeTextFollowsTheLocalesFormatWithoutTimeZone) {
  struct Case {
    const char* locale;
    DateTime time;
    std::string text;
  } cases[] = {
      {"de_DE", {2026, 12, 12, 21, 9, 49}, "21:09:49"},
      {"de_DE", {2026, 1, 1, 0, 0, 0}, "00:00:00"},
      {"en_US", {2026, 12, 12, 21, 9, 49}, "9:09:49 PM"},
      {"en_US", {2026, 12, 12, 0, 5, 7}, "12:05:07 AM"},
      {"en_GB", {2026, 12, 12, 7, 8, 9}, "07:08:09"},
      {"C", {2026, 12, 12, 23, 59, 59}, "23:59:59"},
      {"zh_CN", {2026, 12, 12, 8, 30, 0}, "08:30:00"},  // zone name in front
  };
  for (const Case& c : cases) {
    QtClock clock{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(clock.SystemTimeText(c.time), c.text) << c.locale;
  }
}

TEST(QtClockTest, TimeFormatOfEveryLocaleKeepsItsFieldsAndLosesTheZone) {
  // Every locale's format keeps its hour, minute and second fields and loses the zone.
  for (const char* name : {"de_DE", "en_US", "fr_FR", "ja_JP", "ko_KR", "ar_EG", "C"}) {
    const QString format = TimeFormatWithoutZone(QLocale(QString::fromLatin1(name)));
    EXPECT_FALSE(format.contains(QLatin1Char('t'))) << name << " " << format.toStdString();
    EXPECT_TRUE(format.contains(QLatin1Char('m'))) << name;
    EXPECT_TRUE(format.contains(QLatin1Char('s'))) << name;
  }
}

TEST(QtClockTest, DateTextHasTheShortFormatWithAFourDigitYear) {
  struct Case {
    const char* locale;
    std::string text;
  } cases[] = {
      {"de_DE", "07.03.2026"},
      {"en_US", "3/7/2026"},
      {"fr_FR", "07/03/2026"},
  };
  for (const Case& c : cases) {
    QtClock clock{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(clock.SystemDateText({2026, 3, 7, 12, 0, 0}), c.text) << c.locale;
  }
}

TEST(QtClockTest, NowIsTheLocalTime) {
  QtClock clock;
  const QDateTime before = QDateTime::currentDateTime();
  const DateTime now = clock.Now();
  const QDateTime after = QDateTime::currentDateTime();
  const QDateTime seen(QDate(now.year, now.month, now.day),
                       QTime(now.hour, now.minute, now.second));
  // Whole seconds: between the second before and the second after.
  EXPECT_GE(seen, before.addMSecs(-before.time().msec()));
  EXPECT_LE(seen, after);
}

TEST(QtScreenTest, TwipsPerPixelIsRounded1440PerDpi) {
  struct Case {
    double dpi;
    int tpp;
  } cases[] = {{96, 15}, {120, 12}, {144, 10}, {72, 20}, {192, 8}, {100, 14}, {0, 15}, {-5, 15}};
  for (const Case& c : cases) EXPECT_EQ(TwipsPerPixelAt(c.dpi), c.tpp) << c.dpi;
}

TEST(QtScreenTest, PrimaryScreenInTwips) {
  // Offscreen screens of known size and density, each in its own process.
  struct Case {
    int dpi;
    bool scaling;  // the desktop scales by the density (Qt's default)
    QString expected;
  } cases[] = {
      {96, false, "24000 13500 15 15"},
      {120, false, "19200 10800 12 12"},
      {144, false, "16000 9000 10 10"},
      {72, false, "32000 18000 20 20"},
      // Scaled, the program sees 1280 x 720 pixels of 96 dpi.
      {120, true, "19200 10800 15 15"},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    const QString config = dir.path() + QStringLiteral("/screen%1.json").arg(c.dpi);
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"screens\":[{\"name\":\"S\",\"x\":0,\"y\":0,\"width\":1600,"
                              "\"height\":900,\"logicalDpi\":%1,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                   .arg(c.dpi)
                   .toUtf8());
    file.close();
    QStringList env = {"ZK_PLATFORM_HELPER=screen",
                       "QT_QPA_PLATFORM=offscreen:configfile=" + config,
                       "XDG_RUNTIME_DIR=" + dir.path()};
    env << (c.scaling ? "QT_ENABLE_HIGHDPI_SCALING=1" : "QT_ENABLE_HIGHDPI_SCALING=0");
    const auto result = test::RunHelper({}, env);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.trimmed(), c.expected);
  }
}

TEST(QtEventPumpTest, DoEventsRunsWhatIsWaitingBeforeItReturns) {
  int posted = 0;
  int timers = 0;
  QMetaObject::invokeMethod(
      qApp, [&posted] { ++posted; }, Qt::QueuedConnection);
  QTimer::singleShot(0, [&timers] { ++timers; });
  ASSERT_EQ(posted + timers, 0);
  QtEventPump pump;
  pump.DoEvents();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(timers, 1);
}

// The processor time the calling thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Counts how often the event loop of this thread is about to block, waiting for events.
class BlockCounter {
 public:
  BlockCounter() {
    connection_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                   &QAbstractEventDispatcher::aboutToBlock, [this] {
                                     ++blocks_;
                                     if (onBlock_) onBlock_();
                                   });
  }
  ~BlockCounter() { QObject::disconnect(connection_); }
  int blocks() const { return blocks_; }
  void OnBlock(std::function<void()> f) { onBlock_ = std::move(f); }

 private:
  QMetaObject::Connection connection_;
  int blocks_ = 0;
  std::function<void()> onBlock_;
};

TEST(QtEventPumpTest, WaitForEventsRunsAWaitingEventAndReturns) {
  int posted = 0;
  QMetaObject::invokeMethod(
      qApp, [&posted] { ++posted; }, Qt::QueuedConnection);
  QtEventPump pump;
  pump.WaitForEvents();
  EXPECT_EQ(posted, 1);
}

// The pump waits for the next event, and an event that another thread posts while it waits
// wakes it: that very call runs it and returns.
TEST(QtEventPumpTest, WaitForEventsReturnsWithAnEventThatComesInWhileItWaits) {
  QtEventPump pump;
  pump.DoEvents();  // nothing left over from earlier tests
  // The wait is bounded (100 ms): on a machine so busy that the posting thread misses it, the
  // call ends without the event and the round is tried again.
  bool handledInTheSameCall = false;
  for (int round = 0; round < 20 && !handledInTheSameCall; ++round) {
    std::atomic<bool> blocked{false};
    std::atomic<bool> over{false};
    std::atomic<bool> ran{false};
    BlockCounter counter;
    counter.OnBlock([&] { blocked = true; });
    std::thread poster([&] {
      while (!blocked && !over) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!blocked) return;
      QMetaObject::invokeMethod(
          qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    });
    pump.WaitForEvents();
    handledInTheSameCall = ran;
    over = true;
    poster.join();
    // The event of a missed round runs before the next round begins.
    for (int i = 0; i < 100 && blocked && !ran; ++i) pump.WaitForEvents();
    ASSERT_GE(counter.blocks(), 1) << "the pump waits for events";
  }
  EXPECT_TRUE(handledInTheSameCall);
}

// Without events the pump blocks and returns after its bound; waiting costs the thread (almost)
// no processor time, where a busy loop would spend all of it.
TEST(QtEventPumpTest, WaitForEventsWithoutEventsBlocksAndReturnsAfterItsBound) {
  QtEventPump pump;
  pump.DoEvents();
  // Only a pump that waits for ever needs this: after 5 s a stream of events ends every wait.
  QTimer stream;
  stream.setInterval(1);
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, &stream, qOverload<>(&QTimer::start));
  rescue.start(5000);
  BlockCounter counter;
  const auto wallStart = std::chrono::steady_clock::now();
  const auto cpuStart = ThreadCpuTime();
  constexpr int kCalls = 10;
  for (int i = 0; i < kCalls; ++i) pump.WaitForEvents();
  const auto cpu = ThreadCpuTime() - cpuStart;
  const auto wall = std::chrono::steady_clock::now() - wallStart;
  EXPECT_FALSE(stream.isActive()) << "every call returned on its own";
  EXPECT_GE(counter.blocks(), kCalls) << "each call blocks, waiting for events";
  EXPECT_LT(wall, std::chrono::seconds(5)) << "each call ends after about 100 ms";
  EXPECT_LT(cpu * 4, wall) << "cpu " << cpu.count() << " ns in " << wall.count() << " ns";
}

}  // namespace
}  // namespace zk::qt
