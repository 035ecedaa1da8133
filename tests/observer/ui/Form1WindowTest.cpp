// The window `Form1` on Qt's offscreen platform: its widgets show the logic's controls, the
// user's clicks reach the logic, and the log box shows every line in its colour.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Form1.h"
#include "Form1Window.h"
#include "Hostorix.h"
#include "LogView.h"
#include "StatisticsChart.h"
#include "front/WindowFront.h"
#include "platform/QtStatusBar.h"
// Qt's "emit" keyword would break the reader, which uses the word as a name.
#pragma push_macro("emit")
#undef emit
#include "RtfReader.h"
#pragma pop_macro("emit")
#include "ZKSAMMLUNG/Identity.h"
#include "ZKSAMMLUNG/Profile.h"
#include "fakes/Fakes.h"
#include "platform/bindings/ClickableLabel.h"

namespace hostorix::test {
namespace {

// Records Close and Connect and never connects by itself; a test raises onConnect itself and sets
// connectMs to the time ConnectMs then reports.
class IdleSocket : public ProbeSocketPort {
 public:
  std::vector<std::string> calls;
  void Close() override { calls.push_back("Close"); }
  void ResetLocalPort() override {}
  void Connect(const std::string& host, int port) override {
    calls.push_back("Connect(" + host + "," + std::to_string(port) + ")");
  }
  std::int64_t ConnectMs() const override { return connectMs; }
  // -1 stands for no measured set-up time.
  std::int64_t connectMs = -1;
};

// One line of the log box: its text and the colour it is drawn in.
struct ShownLine {
  QString text;
  // ShownLines puts one colour per line here; the comparison loop checks every entry.
  std::vector<QColor> colours;
};

// Reads the lines from the widget, not from the logic's TB, so what the box shows is under test.
std::vector<ShownLine> ShownLines(const LogView* box) {
  std::vector<ShownLine> lines;
  for (std::size_t i = 0; i < box->LineCount(); ++i) {
    lines.push_back(ShownLine{box->LineText(i), {box->LineColour(i)}});
  }
  return lines;
}

// A user's click on a check box: on its box, which is left of its caption (a check box in a layout
// may be much wider than its box and caption).
void ClickCheckBox(QCheckBox* box) {
  // x 8 lies on the box itself; a click on the far right of a wide check box could miss it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// The stamp is 20 characters, "yyyy.mm.dd hh:mm:ss" and a blank, which is why lines are compared
// from mid(20).
const QRegularExpression kStamp(QStringLiteral(R"(^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d )"));

class Form1WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    oldCwd_ = QDir::currentPath();
    // The saved log is written into the working directory, so it must be the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));  // the saved log lands here
    zk::ResetCurrentIniFile();
  }
  void TearDown() override {
    // The window and program go first, while the working directory is still the temporary one.
    Close();
    QDir::setCurrent(oldCwd_);
    zk::ResetCurrentIniFile();
  }
  void Close() {
    // The front is built on *program_, so it is destroyed first; desktop_ pointed into the front
    // and is cleared with it.
    front_.reset();
    program_.reset();
    desktop_ = nullptr;
  }
  // The window with its logic in the window front, loaded and shown as the program does it.
  // The tick is off: the test drives everything itself.
  void Open(const std::function<void(Form1Options&)>& adjust = {}) {
    // Open may be called again in a test, as the per-case loops do; the previous window is torn
    // down first.
    Close();
    zk::ResetCurrentIniFile();
    HostorixParts parts;
    parts.socket = &socket_;
    // Every window uses a settings file in the temporary folder, no log fallback and no banner
    // choice; adjust runs last so a test can override these, as the banner test does.
    parts.adjustOptions = [this, adjust](Form1Options& options) {
      options.settingsFile = dir_.filePath(QStringLiteral("Hostorix.ini")).toStdString();
      options.logFallbackFolder.clear();
      options.chooseBannerByAge = nullptr;
      if (adjust) adjust(options);
    };
    program_ = std::make_unique<HostorixProgram>(parts);
    zk::qt::WindowFrontOptions options;
    options.messages = &messageBox_;
    options.services.clock = &clock_;
    // The front owns the desktop; only a raw pointer is kept to read its calls.
    options.makeDesktop = [this](zk::qt::FormWindow&, zk::MessageBoxPort&, std::function<void()>) {
      auto desktop = std::make_unique<zk::fake::Desktop>();
      desktop_ = desktop.get();
      return desktop;
    };
    front_ = std::make_unique<zk::qt::WindowFront>(*program_, std::move(options));
    // The tick is switched off before Load, so no timer starts a probe behind the test's back.
    form().Tick.SetEnabled(false);
    front_->Load();
  }
  Form1& form() { return Form1Of(front_->logic()); }
  zk::qt::FormWindow& window() { return front_->window(); }
  template <class W>
  W* Find(const char* name) {
    W* w = window().findChild<W*>(QLatin1String(name));
    // EXPECT rather than ASSERT lets Find return nullptr; callers that need the widget assert on
    // it.
    EXPECT_NE(w, nullptr) << "no " << name;
    return w;
  }
  LogView* Log() { return Find<LogView>("TB"); }
  QString StatusPanel(const char* name) {
    auto* label = Find<QStatusBar>("StatusBar1")->findChild<QLabel*>(QLatin1String(name));
    // A missing panel gives "<no panel>", which no expected text matches.
    return label ? label->text() : QStringLiteral("<no panel>");
  }

  QTemporaryDir dir_;
  QString oldCwd_;
  zk::fake::Clock clock_;
  zk::fake::Desktop* desktop_ = nullptr;  // owned by the front
  zk::fake::MessageBox messageBox_;
  IdleSocket socket_;
  std::unique_ptr<HostorixProgram> program_;
  std::unique_ptr<zk::qt::WindowFront> front_;
};

// The tooltip is empty before any probe, shows the connect time after a success, and is cleared by
// a failure.
TEST_F(Form1WindowTest, TheStatusBarsToolTipTellsTheLastConnectTime) {
  Open();
  auto* bar = Find<QStatusBar>("StatusBar1");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->toolTip(), QString());
  form().StartProbe();
  socket_.connectMs = 37;
  // A raised onConnect after StartProbe stands for a made connection, and the logic reads
  // connectMs from the socket.
  socket_.onConnect.Raise();
  EXPECT_EQ(bar->toolTip(), QStringLiteral("Verbindungsaufbau: 37 ms"));
  EXPECT_EQ(StatusPanel(zk::qt::QtStatusBar::kTextName),
            QStringLiteral("OK: www.ihr-server.example ist online."));
  form().StartProbe();
  form().ReportProbeResult(false);
  EXPECT_EQ(bar->toolTip(), QString());
}

// The statistics below the log follow each probe, and the chart paints the outages red and the
// rest not: six probes with an outage in their middle third, then one more failure at the end.
TEST_F(Form1WindowTest, TheStatisticsAndTheChartFollowTheProbes) {
  Open();
  // The window size gives the chart enough width for the pixel checks; the processEvents below
  // lets the layout take it.
  window().resize(900, 700);
  QCoreApplication::processEvents();
  auto* chart = Find<StatisticsChart>("StatsChart");
  ASSERT_NE(chart, nullptr);
  const auto texts = [this] {
    QStringList t;
    for (const char* name : {"StatAvailability", "StatOutages", "StatState", "StatConnect"}) {
      auto* label = Find<QLabel>(name);
      t << (label ? label->text() : QStringLiteral("<none>"));
    }
    return t;
  };
  EXPECT_EQ(texts(),
            QStringList({QStringLiteral("Verf\u00FCgbarkeit: \u2013"),
                         QStringLiteral("Ausf\u00E4lle: 0"), QStringLiteral("Zustand: \u2013"),
                         QStringLiteral("Verbindungsaufbau: \u2013")}));
  const zk::DateTime start = clock_.now;  // 21:09:49
  // start + seconds (within the hour).
  const auto after = [start](int seconds) {
    zk::DateTime t = start;
    const int s = t.minute * 60 + t.second + seconds;
    t.minute = s / 60;
    t.second = s % 60;
    return t;
  };
  // Starts a probe at start+at and reports it at start+reportAt, as a connection for up and a
  // failure otherwise.
  const auto probe = [&](int at, bool up, std::int64_t ms, int reportAt) {
    clock_.now = after(at);
    form().StartProbe();
    clock_.now = after(reportAt);
    if (up) {
      socket_.connectMs = ms;
      socket_.onConnect.Raise();
    } else {
      form().ReportProbeResult(false);
    }
  };
  // Four of six probes up: 66,6 % (cut, not rounded); one outage from +20 to the success at +40,
  // 20 s; online since +40, 21:10:29; connect times 3, 5, 12 and 4 give median 4 and 95 % 12.
  probe(0, true, 3, 0);
  probe(10, true, 5, 10);
  probe(20, false, -1, 25);
  probe(30, false, -1, 35);
  probe(40, true, 12, 40);
  probe(50, true, 4, 50);
  EXPECT_EQ(texts(), QStringList({QStringLiteral("Verf\u00FCgbarkeit: 66,6 %"),
                                  QStringLiteral("Ausf\u00E4lle: 1 (l\u00E4ngster 20 s)"),
                                  QStringLiteral("Zustand: online seit 21:10:29"),
                                  QStringLiteral("Verbindungsaufbau: Median 4 ms, 95 % 12 ms")}));

  // A column counts as red if any of its pixels has the outage colour.
  const auto redColumns = [&](const QImage& image) {
    std::vector<bool> red(static_cast<std::size_t>(image.width()));
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == StatisticsChart::OutageColour()) red[x] = true;
      }
    }
    return red;
  };
  QImage image = chart->grab().toImage();
  ASSERT_GE(image.width(), 60);
  int w = image.width();
  std::vector<bool> red = redColumns(image);
  // Records 2 and 3 of 6 fill the middle third; the first and last thirds stay free of red.
  for (int x = 3; x < w / 3 - 3; ++x) EXPECT_FALSE(red[x]) << "x=" << x << " of " << w;
  for (int x = w / 3 + 3; x < 2 * w / 3 - 3; ++x) EXPECT_TRUE(red[x]) << "x=" << x << " of " << w;
  for (int x = 2 * w / 3 + 3; x < w - 3; ++x) EXPECT_FALSE(red[x]) << "x=" << x << " of " << w;
  // The middle of the band is red from top to bottom.
  EXPECT_EQ(image.pixelColor(w / 2, 2), StatisticsChart::OutageColour());
  EXPECT_EQ(image.pixelColor(w / 2, image.height() - 3), StatisticsChart::OutageColour());

  // A failure still going at the end: counted, timed to now, and red at the right end.
  probe(60, false, -1, 90);
  EXPECT_EQ(texts(), QStringList({QStringLiteral("Verf\u00FCgbarkeit: 57,1 %"),
                                  QStringLiteral("Ausf\u00E4lle: 2 (l\u00E4ngster 30 s)"),
                                  QStringLiteral("Zustand: nicht erreichbar seit 21:10:49"),
                                  QStringLiteral("Verbindungsaufbau: Median 4 ms, 95 % 12 ms")}));
  image = chart->grab().toImage();
  w = image.width();
  red = redColumns(image);
  EXPECT_TRUE(red[w - 3]);
  // w/14 lies in the middle of the first of seven records, which was up.
  EXPECT_FALSE(red[w / 14]);
  // Records 2, 3 and 6 of 7: three sevenths of the inner width, give or take the edges.
  const auto redCount = std::count(red.begin(), red.end(), true);
  // Inner width is w less the two border pixels; three of seven records are red, give or take
  // three pixels.
  EXPECT_NEAR(static_cast<double>(redCount), 3.0 * (w - 2) / 7.0, 3.0);
}

TEST_F(Form1WindowTest, ShowsTheCaptionsTooltipsAndPanelsOfTheLogic) {
  Open();
  EXPECT_EQ(window().windowTitle(), QStringLiteral("Hostorix"));
  EXPECT_EQ(window().objectName(), QStringLiteral("Form1"));

  struct Case {
    const char* name;
    const char* text;     // caption or title; nullptr: none to check
    const char* toolTip;  // nullptr: none to check
  } cases[] = {
      {"DoPinkChk", "&Start / Stopp", nullptr},
      {"AutoStartChk", "&Autostart", nullptr},
      {"Frame4", "Aktuelle Statistik", nullptr},
      {"NoteAllChk", "Alle &Testergebnisse protokollieren",
       "Jedes Einzelergebnis notieren - oder nur den jeweiligen Statuswechsel"},
      {"CsvLogChk", "&CSV-Protokoll",
       "Jeden Test zusätzlich als Zeile einer CSV-Datei für die Tabellenkalkulation schreiben"},
      {"NotifyChk", "Be&nachrichtigen",
       "Bei jedem Wechsel zwischen online und nicht erreichbar eine Desktop-Benachrichtigung "
       "zeigen"},
      {"Text1_0", "Timing:", nullptr},
      {"Text1_1", "min:sek", nullptr},
      {"Text1_2", "Host:", nullptr},
      {"Btn_0", "", "Beenden"},
      {"Btn_3", "", "Fenster schließen"},
      {"Btn_5", "", "Info"},
      {"Btn_10", "", "Hilfe"},
      {"Image1", nullptr,
       "Klicken Sie hier, um noch mehr interessante Brisolde-Programme kennenzulernen ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* w = Find<QWidget>(c.name);
    ASSERT_NE(w, nullptr);
    // The caption is read by widget kind: button text, group box title or label text.
    if (c.text != nullptr) {
      QString text;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    if (c.toolTip != nullptr) {
      EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.toolTip));
    }
  }
  // These buttons have no caption, so each must show an icon.
  for (const char* name : {"Btn_0", "Btn_3", "Btn_5", "Btn_10"}) {
    EXPECT_FALSE(Find<QToolButton>(name)->icon().isNull()) << name;
  }
  // No two controls share an accelerator.
  std::map<QChar, QString> accelerators;
  for (QAbstractButton* b : window().findChildren<QAbstractButton*>()) {
    const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
    // Buttons without '&', or with '&' as the last character, have no accelerator.
    if (amp < 0 || amp + 1 >= b->text().size()) continue;
    // Lower case, so "S" and "s" count as the same key.
    const QChar key = b->text().at(amp + 1).toLower();
    EXPECT_FALSE(accelerators.count(key))
        << b->text().toStdString() << " and " << accelerators[key].toStdString();
    accelerators[key] = b->text();
  }
  // Five captions carry '&': Start, Autostart, Testergebnisse, CSV and Benachrichtigen.
  EXPECT_EQ(accelerators.size(), 5u);
  EXPECT_EQ(Find<QWidget>("Image2")->toolTip(), QString::fromStdString(form().Image2.ToolTip()));
  EXPECT_FALSE(form().Image2.ToolTip().empty());

  // The interval list as the settings fill it (no settings file: 1:00), the placeholder host.
  auto* list = Find<QComboBox>("IntervalList");
  ASSERT_EQ(list->count(), 14);
  EXPECT_EQ(list->itemText(0), QStringLiteral("0:10"));
  EXPECT_EQ(list->itemText(5), QStringLiteral("1:30"));
  EXPECT_EQ(list->itemText(13), QStringLiteral("60:00"));
  // Without a settings file the list stands at position 4, "1:00".
  EXPECT_EQ(list->currentText(), QStringLiteral("1:00"));
  EXPECT_EQ(Find<QLineEdit>("ServerNameTB")->text(), QStringLiteral("www.ihr-server.example"));

  // Three panels: time and date of the clock, then the status text.
  const QList<QLabel*> panels =
      Find<QStatusBar>("StatusBar1")->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  EXPECT_EQ(panels.size(), 3);
  EXPECT_EQ(StatusPanel(zk::qt::QtStatusBar::kTimeName), QStringLiteral("21:09:49"));
  EXPECT_TRUE(StatusPanel(zk::qt::QtStatusBar::kDateName).contains(QStringLiteral("2026")));
  form().SetStatusText("Rufe example.org 21:09:49");
  EXPECT_EQ(StatusPanel(zk::qt::QtStatusBar::kTextName),
            QStringLiteral("Rufe example.org 21:09:49"));

  // The log box: read-only, starting with the program's start line.
  LogView* log = Log();
  // Typing, deleting and Return into the box must change nothing: it keeps its single start line.
  log->setFocus();
  QTest::keyClicks(log, QStringLiteral("abc"));
  QTest::keyClick(log, Qt::Key_Backspace);
  QTest::keyClick(log, Qt::Key_Delete);
  QTest::keyClick(log, Qt::Key_Return);
  EXPECT_EQ(form().TB.LineCount(), 1u);
  const auto lines = ShownLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, QStringLiteral("2026.12.12 21:09:49 Hostorix (V1.0.11) gestartet."));
}

// Each widget is bound to its own model: a change of the model shows in that widget only.
TEST_F(Form1WindowTest, EachWidgetFollowsItsOwnModel) {
  Open();
  // A check box's state is compared as a number; 2 is Qt::Checked.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<QString()> shown;
    QString expected;
  } cases[] = {
      {"DoPinkChk caption", [&] { form().DoPinkChk.SetCaption("a"); },
       [&] { return Find<QCheckBox>("DoPinkChk")->text(); }, "a"},
      {"AutoStartChk caption", [&] { form().AutoStartChk.SetCaption("b"); },
       [&] { return Find<QCheckBox>("AutoStartChk")->text(); }, "b"},
      {"NoteAllChk value", [&] { form().NoteAllChk.SetValue(1); },
       [&] { return QString::number(Find<QCheckBox>("NoteAllChk")->checkState()); }, "2"},
      {"CsvLogChk value", [&] { form().CsvLogChk.SetValue(1); },
       [&] { return QString::number(Find<QCheckBox>("CsvLogChk")->checkState()); }, "2"},
      {"NotifyChk value", [&] { form().NotifyChk.SetValue(1); },
       [&] { return QString::number(Find<QCheckBox>("NotifyChk")->checkState()); }, "2"},
      {"Frame4", [&] { form().Frame4.SetCaption("c"); },
       [&] { return Find<QGroupBox>("Frame4")->title(); }, "c"},
      {"Text1(0)", [&] { form().Text1[0].SetCaption("d0"); },
       [&] { return Find<QLabel>("Text1_0")->text(); }, "d0"},
      {"Text1(1)", [&] { form().Text1[1].SetCaption("d1"); },
       [&] { return Find<QLabel>("Text1_1")->text(); }, "d1"},
      {"Text1(2)", [&] { form().Text1[2].SetCaption("d2"); },
       [&] { return Find<QLabel>("Text1_2")->text(); }, "d2"},
      {"IntervalList", [&] { form().IntervalList.SetListIndex(12); },
       [&] { return Find<QComboBox>("IntervalList")->currentText(); }, "30:00"},
      {"ServerNameTB", [&] { form().ServerNameTB.SetText("www.beispiel.example"); },
       [&] { return Find<QLineEdit>("ServerNameTB")->text(); }, "www.beispiel.example"},
      {"Image1", [&] { form().Image1.SetLeft(150); },
       [&] { return QString::number(Find<QWidget>("Image1")->x()); }, "10"},
      {"Image2", [&] { form().Image2.SetVisible(false); },
       [&] { return QString::number(Find<QWidget>("Image2")->isHidden()); }, "1"},
  };
  // The changes pile up without resetting the window; each case checks only its own widget.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(c.shown(), c.expected);
  }
}

TEST_F(Form1WindowTest, UsersEditsReachTheLogicAndItsSettings) {
  Open();
  auto* host = Find<QLineEdit>("ServerNameTB");
  // Selecting all first makes the typed text replace the placeholder host; its trailing blank is
  // trimmed away.
  host->selectAll();
  QTest::keyClicks(host, QStringLiteral("web.example "));
  EXPECT_EQ(form().common.ServerName, "web.example");
  auto* list = Find<QComboBox>("IntervalList");
  list->setFocus();
  // Position 4 to 5: 90 s in the state and "5" in the file, since the position is stored.
  QTest::keyClick(list, Qt::Key_Down);  // 1:00 -> 1:30
  EXPECT_EQ(form().common.IntervalSecs, 90);
  ClickCheckBox(Find<QCheckBox>("NoteAllChk"));
  EXPECT_EQ(form().NoteAllChk.Value(), 1);

  const std::string ini = dir_.filePath(QStringLiteral("Hostorix.ini")).toStdString();
  EXPECT_EQ(zk::ReadIniValue("Options", "Server", "?", ini), "web.example");
  EXPECT_EQ(zk::ReadIniValue("Options", "Interval", "?", ini), "5");
  EXPECT_EQ(zk::ReadIniValue("Options", "NoteAll", "?", ini), "1");
  ClickCheckBox(Find<QCheckBox>("CsvLogChk"));
  ClickCheckBox(Find<QCheckBox>("NotifyChk"));
  EXPECT_EQ(form().CsvLogChk.Value(), 1);
  EXPECT_EQ(form().NotifyChk.Value(), 1);
  EXPECT_EQ(zk::ReadIniValue("Options", "CsvLog", "?", ini), "1");
  EXPECT_EQ(zk::ReadIniValue("Options", "Notify", "?", ini), "1");
  // The second click turns the option off and writes "0" at once.
  ClickCheckBox(Find<QCheckBox>("NotifyChk"));
  EXPECT_EQ(zk::ReadIniValue("Options", "Notify", "?", ini), "0");
}

// The logic's start and logging lines are black in the box, a success blue and a failure red.
TEST_F(Form1WindowTest, ClickingStartStopWritesTheLoggingLinesInBlackAndResultsInTheirColours) {
  Open();
  auto* box = Find<QCheckBox>("DoPinkChk");
  ClickCheckBox(box);
  EXPECT_TRUE(form().common.LoggingActive);
  EXPECT_TRUE(box->isChecked());
  form().ReportProbeResult(true);
  form().ReportProbeResult(false);
  ClickCheckBox(box);
  EXPECT_FALSE(form().common.LoggingActive);

  const QColor black(0, 0, 0), blue(0, 0, 255), red(255, 0, 0);
  const struct {
    const char* text;
    QColor colour;
  } expected[] = {
      {"Hostorix (V1.0.11) gestartet.", black},
      {"Protokollierung gestartet.", black},
      {"OK: www.ihr-server.example ist online.", blue},
      {"ERROR: www.ihr-server.example ist nicht erreichbar!", red},
      {"Protokollierung vom Anwender unterbrochen.", black},
  };
  const auto lines = ShownLines(Log());
  ASSERT_EQ(lines.size(), std::size(expected));
  ASSERT_EQ(form().TB.LineCount(), std::size(expected));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_TRUE(kStamp.match(lines[i].text).hasMatch()) << lines[i].text.toStdString();
    EXPECT_EQ(lines[i].text.mid(20), QString::fromUtf8(expected[i].text));
    // The box shows exactly the logic's text, stamp included.
    EXPECT_EQ(lines[i].text, QString::fromStdString(form().TB.Line(i).Text()));
    ASSERT_FALSE(lines[i].colours.empty());
    for (const QColor& c : lines[i].colours) EXPECT_EQ(c, expected[i].colour);
  }
  // The newest line is in view, and the box follows the newest line.
  EXPECT_TRUE(Log()->AtEnd());
  // The first shown line plus the shown count reaching the line count means the last line sits at
  // the bottom of the view.
  EXPECT_EQ(Log()->FirstShownLine() + Log()->ShownLineCount(), Log()->LineCount());
  EXPECT_EQ(StatusPanel(zk::qt::QtStatusBar::kTextName),
            QStringLiteral("ERROR: www.ihr-server.example ist nicht erreichbar!"));
}

// Btn_3 only hides the window and makes no desktop call; Btn_0 unhooks the notify icon and unloads
// the window.
TEST_F(Form1WindowTest, ButtonsAndBannersDispatchByTheirIndex) {
  struct Case {
    const char* widget;
    const char* desktopCall;  // the last call the desktop saw; nullptr: none after loading
    bool visible;
    bool unloaded;
  } cases[] = {
      {"Btn_5", "ShowInfoDialog", true, false},
      {"Btn_10", "ShowHelp(,0)", true, false},
      {"Btn_3", nullptr, false, false},
      {"Btn_0", "NotifyIconUnhook", false, true},
      {"Image1", "OpenMakerWebSite", true, false},
      {"Image2", "OpenPartnerWebSite", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    // Each case opens a new window, since some buttons hide or unload it.
    Open();
    ASSERT_TRUE(window().isVisible());
    // Calls made while loading are the baseline; only calls after the click count.
    const std::size_t loadCalls = desktop_->calls.size();
    QTest::mouseClick(Find<QWidget>(c.widget), Qt::LeftButton);
    if (c.desktopCall == nullptr) {
      EXPECT_EQ(desktop_->calls.size(), loadCalls);
    } else {
      ASSERT_GT(desktop_->calls.size(), loadCalls);
      EXPECT_EQ(desktop_->calls.back(), c.desktopCall);
    }
    EXPECT_EQ(window().isVisible(), c.visible);
    EXPECT_EQ(window().IsUnloaded(), c.unloaded);
  }
}

TEST_F(Form1WindowTest, EndButtonWritesTheEndLineAndSavesTheLogWithoutAsking) {
  Open();
  ClickCheckBox(Find<QCheckBox>("DoPinkChk"));
  QTest::mouseClick(Find<QToolButton>("Btn_0"), Qt::LeftButton);
  ASSERT_TRUE(window().IsUnloaded());
  EXPECT_TRUE(messageBox_.shown.empty());
  const QStringList files =
      QDir(dir_.path()).entryList({QStringLiteral("Protokoll vom *.rtf")}, QDir::Files);
  ASSERT_EQ(files.size(), 1);
  // The file name carries the fake clock's date and time, and it lands in the temporary working
  // directory.
  EXPECT_EQ(files[0], QStringLiteral("Protokoll vom 12.12.2026 21-09-49.rtf"));
  QFile file(dir_.filePath(files[0]));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const RtfDocument doc = ReadRtf(file.readAll().toStdString());
  ASSERT_TRUE(doc.ok) << doc.error;
  // Start line, logging line and the end line that Btn_0 wrote before saving.
  ASSERT_EQ(doc.paragraphs.size(), 3u);
  EXPECT_EQ(doc.paragraphs[0].text, "2026.12.12 21:09:49 Hostorix (V1.0.11) gestartet.");
  EXPECT_EQ(doc.paragraphs[1].text, "2026.12.12 21:09:49 Protokollierung gestartet.");
  EXPECT_EQ(doc.paragraphs[2].text, "2026.12.12 21:09:49 Hostorix (V1.0.11) beendet.");
  // The box shows the end line too.
  EXPECT_EQ(ShownLines(Log()).back().text, QString::fromStdString(doc.paragraphs[2].text));
}

TEST_F(Form1WindowTest, TheCloseBoxOnlyHidesTheWindow) {
  Open();
  window().close();
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(window().IsUnloaded());
  // Still only the start line: hiding writes no end line and saves no log.
  EXPECT_EQ(form().TB.LineCount(), 1u);  // no end line
  EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*.rtf")}, QDir::Files).isEmpty());
}

// The program file's age picks the banner: the partner's in the maker's place for 60 days,
// then the maker's alone.
TEST_F(Form1WindowTest, TheBannerFollowsTheAgeOfTheProgramFile) {
  const QDate built =
      QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();  // local date
  for (const int age : {0, 60, 61}) {
    SCOPED_TRACE(age);
    const QDate today = built.addDays(age);
    clock_.now = zk::DateTime{today.year(), today.month(), today.day(), 12, 0, 0};
    // The default Open sets no banner chooser; this one chooses by age against the fake clock.
    Open([this](Form1Options& o) {
      o.chooseBannerByAge = [this](zk::Picture& a, zk::Picture& b) {
        zk::ChooseBannerByAge(a, b, clock_);
      };
    });
    QWidget* maker = Find<QWidget>("Image1");
    QWidget* partner = Find<QWidget>("Image2");
    const QRect bannerPlace(0, 0, 300, 60);  // the maker's banner's place in the form
    // Up to and including day 60 the partner's banner takes the maker's place; from day 61 the
    // maker's banner is shown there alone.
    if (age <= 60) {
      EXPECT_TRUE(maker->isHidden());
      EXPECT_FALSE(partner->isHidden());
      EXPECT_EQ(partner->geometry(), bannerPlace);
    } else {
      EXPECT_FALSE(maker->isHidden());
      EXPECT_EQ(maker->geometry(), bannerPlace);
      EXPECT_TRUE(partner->isHidden());
    }
  }
}

}  // namespace
}  // namespace hostorix::test
