// Telvira's window on Qt's offscreen platform: the real form, bindings, message boxes, status
// bar, tick timer and session end around the real logic; the network, the settings store and
// the desktop are fakes, so every click can be followed to where it lands.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PublisherFakes.h"
#include "Telvira.h"
#include "ThreadFtpWorker.h"
#include "front/TestHooks.h"
#include "front/WindowFront.h"
#include "platform/QtEventPump.h"
#include "platform/QtStatusBar.h"
#include "platform/SessionEnd.h"
#include "ui_Main.h"

namespace telvira::ui {
namespace {

using test::FakeAddressSource;
using test::FakeFtpClient;
using test::FakeInetTransfer;
using SB = QMessageBox::StandardButton;

constexpr int kPatienceMs = 30000;  // only a broken behaviour ever gets near it

bool RunUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(kPatienceMs);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return done();
}

// A message box as it was seen while it was open.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  std::vector<int> buttons;
  bool leftOpen = false;  // nothing answered it: the answerer closed it after a long wait
};

// Answers the application-modal message boxes as they open, one planned action per box,
// from a timer inside the box's own event loop as a user's click would come. An action may
// also do something else than clicking (raise a signal) and leave the box open; a box that
// then stays open for long is closed without a button and marked, so that the test fails
// instead of waiting for ever.
class BoxAnswerer {
 public:
  using Action = std::function<void(QMessageBox*)>;
  std::vector<SeenBox> seen;
  std::deque<Action> plan;

  static Action Click(SB button) {
    return [button](QMessageBox* box) { box->button(button)->click(); };
  }

  BoxAnswerer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (box == current_) {
      if (openFor_.hasExpired(kPatienceMs / 3)) {
        seen.back().leftOpen = true;
        box->reject();
      }
      return;
    }
    current_ = box;
    openFor_.start();
    SeenBox s{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton* b : box->buttons()) s.buttons.push_back(box->standardButton(b));
    seen.push_back(s);
    if (plan.empty()) {
      box->reject();  // unplanned: closed without a button, the test sees it in seen
      return;
    }
    Action action = std::move(plan.front());
    plan.pop_front();
    action(box);
  }

  QTimer timer_;
  QPointer<QMessageBox> current_;
  QElapsedTimer openFor_;
};

// Telvira in the window front, with the parts the tests look at.
struct TelviraWindow {
  TelviraWindow(NetworkPorts network, zk::qt::WindowFrontOptions options)
      : program(network), front(program, std::move(options)) {}
  void Load() { front.Load(); }
  bool EndedAtOnce() const { return front.EndedAtOnce(); }
  Main& logic() { return MainOf(front.logic()); }
  zk::qt::FormWindow& window() { return front.window(); }
  const Ui::Main& form() { return WidgetsOf(front.form()); }
  zk::qt::QtStatusBar& statusBar() { return front.statusBar(); }
  zk::RoutedMessageBox& messages() { return front.messages(); }
  zk::qt::SessionEnd* sessionEnd() { return front.sessionEnd(); }
  QTimer& tickTimer() { return front.tickTimer(); }

  TelviraProgram program;
  zk::qt::WindowFront front;
};

// The window on fakes; the program file lies in a temporary folder (documents go there).
class WindowTest : public ::testing::Test {
 public:
  test::TempDir dir;
  zk::fake::Application app;
  std::optional<zk::fake::ScopedApp> scopedApp;
  zk::qt::QtEventPump eventPump;
  zk::fake::Beeper beep;
  zk::fake::Clock clock;
  zk::fake::SettingsStore settings;
  zk::fake::Random random;
  FakeInetTransfer inet;
  FakeFtpClient ftp;
  test::FakeFtpWorker ftpWorker{ftp};
  FakeAddressSource addresses;
  zk::fake::Desktop* desktop = nullptr;  // owned by the window
  std::function<void()> trayShow;        // what the window gave the desktop for its tray
  std::unique_ptr<TelviraWindow> window;

  void SetUp() override {
    app.exePath = dir / "telvira";
    scopedApp.emplace(app);
  }
  void TearDown() override {
    window.reset();
    scopedApp.reset();
  }

  void Store(const std::string& key, const std::string& value) {
    settings.values[{"Telvira", "Common", key}] = value;
  }
  std::string Stored(const std::string& key) {
    return settings.GetSetting("Telvira", "Common", key, "<none>");
  }
  void StoreLogin(const std::string& server, const std::string& dirName, const std::string& user,
                  const std::string& password) {
    zk::StdRandom r;
    Store("FTP", zk::ScrambleUnscrambleString(
                     server + "\t" + dirName + "\t" + user + "\t" + password + "\t", true, r));
  }

  void Build(int tickMs = 1000) {
    zk::qt::WindowFrontOptions options;
    options.hooks.tickMs = tickMs;
    options.makeDesktop = [this](zk::qt::FormWindow&, zk::MessageBoxPort&,
                                 std::function<void()> show) {
      auto d = std::make_unique<zk::fake::Desktop>();
      desktop = d.get();
      trayShow = std::move(show);
      return d;
    };
    options.services = {&eventPump, &beep, &clock, &settings, &random};
    window = std::make_unique<TelviraWindow>(NetworkPorts{&inet, &ftpWorker, &addresses},
                                             std::move(options));
  }
  void BuildAndLoad(int tickMs = 1000) {
    Build(tickMs);
    window->Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
  }

  template <class W>
  W* Find(const char* name) {
    W* w = window->window().findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString StatusShown() {
    auto* label = window->form().SBar->findChild<QLabel*>(zk::qt::QtStatusBar::kTextName);
    return label ? label->text() : QStringLiteral("<no status label>");
  }
  // A click where a user would click: on the indicator of a check box or option button (their
  // widgets may be wider than what reacts to a click), in the middle of anything else.
  static void Click(QWidget* w) {
    QPoint at = w->rect().center();
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) at.setX(8);
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
  }
};

TEST_F(WindowTest, ShowsEveryCaptionLabelAndToolTip) {
  BuildAndLoad();
  EXPECT_EQ(window->window().windowTitle(), "Telvira (V2 Beta 1)");

  struct Text {
    const char* name;
    const char* text;
  };
  const Text frames[] = {{"ConfigFrame", "Konfiguration"}, {"ControlFrame", "Steuerung"}};
  for (const auto& t : frames) EXPECT_EQ(Find<QGroupBox>(t.name)->title(), t.text) << t.name;

  const Text labels[] = {
      {"UpdateTypLbl", "IP-Update-Intervalle: "},
      {"AccessTypLbl", "Internetzugang: "},
      {"LinkTypLbl", "Einbindung in Web-Seite: "},
      {"FtpLbl_0", "Name des FTP-Servers: "},
      {"FtpLbl_1", "FTP-Verzeichnis (opt.): "},
      {"FtpLbl_2", "FTP-Benutzername: "},
      {"FtpLbl_3", "FTP-Passwort: "},
  };
  for (const auto& t : labels) {
    EXPECT_EQ(Find<QLabel>(t.name)->text(), QString::fromUtf8(t.text)) << t.name;
    EXPECT_TRUE(Find<QLabel>(t.name)->isVisible()) << t.name;
  }

  const Text buttons[] = {
      {"UpdateTypOpt_0", "A&utomatisch"},
      {"UpdateTypOpt_1", "Fest über Timer"},
      {"AccessTypOpt_0", "Normale Einwahl"},
      {"AccessTypOpt_1", "(DSL) Router"},
      {"LinkTypOpt_0", "Link auf .&CNF-Datei"},
      {"LinkTypOpt_1", "SSI auf .&TXT-Datei"},
      {"Command1_0", "&Ausblenden"},
      {"Command1_1", "&Ende"},
      {"Command1_2", "&Info"},
      {"Command1_3", "&Hilfe"},
      {"Command1_4", "Man. Update"},
      {"AutoStartChk", "&AutoStart"},
  };
  for (const auto& t : buttons) {
    auto* b = Find<QAbstractButton>(t.name);
    EXPECT_EQ(b->text(), QString::fromUtf8(t.text)) << t.name;
    EXPECT_TRUE(b->isVisible()) << t.name;
  }

  for (const char* name : {"FtpTB_0", "FtpTB_1", "FtpTB_2"}) {
    EXPECT_EQ(Find<QLineEdit>(name)->echoMode(), QLineEdit::Normal) << name;
  }
  EXPECT_EQ(Find<QLineEdit>("FtpTB_3")->echoMode(), QLineEdit::Password);

  auto* image1 = Find<zk::qt::ClickableLabel>("Image1");
  EXPECT_EQ(image1->toolTip(),
            "Klicken Sie hier, um noch mehr interessante Brisolde-Programme kennenzulernen ...");
  EXPECT_TRUE(image1->isVisible());
  EXPECT_TRUE(Find<zk::qt::ClickableLabel>("Image2")->isHidden()) << "the partner banner";
  // The status bar holds one text and nothing else.
  EXPECT_EQ(window->form().SBar->findChildren<QLabel*>().size(), 1);
}

TEST_F(WindowTest, StoredSettingsShowInTheWidgets) {
  StoreLogin("ftp.example.org", "htdocs", "hans", "geheim123");
  Store("LinkType", "3");  // lowest bit 1
  Store("AccessType", "1");
  Store("UpdateType", "2");  // lowest bit 0
  BuildAndLoad();

  const std::pair<const char*, const char*> fields[] = {{"FtpTB_0", "ftp.example.org"},
                                                        {"FtpTB_1", "htdocs"},
                                                        {"FtpTB_2", "hans"},
                                                        {"FtpTB_3", "geheim123"}};
  for (const auto& [name, text] : fields) EXPECT_EQ(Find<QLineEdit>(name)->text(), text) << name;
  const std::pair<const char*, bool> options[] = {
      {"UpdateTypOpt_0", true}, {"UpdateTypOpt_1", false}, {"AccessTypOpt_0", false},
      {"AccessTypOpt_1", true}, {"LinkTypOpt_0", false},   {"LinkTypOpt_1", true}};
  for (const auto& [name, checked] : options) {
    EXPECT_EQ(Find<QRadioButton>(name)->isChecked(), checked) << name;
  }
}

TEST_F(WindowTest, ClickingAnOptionSelectsItAndClearsTheStatusText) {
  struct Case {
    const char* button;
    std::function<int(Main&)> selected;
    int expectedIndex;
    bool changes;  // a click on the option that is already selected changes nothing
  };
  const Case cases[] = {
      {"UpdateTypOpt_1", [](Main& m) { return m.UpdateTypOpt.Selected(); }, 1, true},
      {"UpdateTypOpt_0", [](Main& m) { return m.UpdateTypOpt.Selected(); }, 0, true},
      {"UpdateTypOpt_0", [](Main& m) { return m.UpdateTypOpt.Selected(); }, 0, false},
      {"AccessTypOpt_1", [](Main& m) { return m.AccessTypOpt.Selected(); }, 1, true},
      {"AccessTypOpt_0", [](Main& m) { return m.AccessTypOpt.Selected(); }, 0, true},
      {"LinkTypOpt_1", [](Main& m) { return m.LinkTypOpt.Selected(); }, 1, true},
      {"LinkTypOpt_1", [](Main& m) { return m.LinkTypOpt.Selected(); }, 1, false},
      {"LinkTypOpt_0", [](Main& m) { return m.LinkTypOpt.Selected(); }, 0, true},
  };
  BuildAndLoad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    window->statusBar().SetStatusText("Offline");
    Click(Find<QRadioButton>(c.button));
    EXPECT_EQ(c.selected(window->logic()), c.expectedIndex);
    EXPECT_TRUE(Find<QRadioButton>(c.button)->isChecked());
    EXPECT_EQ(StatusShown(), c.changes ? "" : "Offline");
  }
  EXPECT_EQ(settings.writes, 0) << "a choice is stored only at the end";
}

TEST_F(WindowTest, ManualUpdateWithoutServerShowsTheIncompleteLoginMessage) {
  BuildAndLoad();
  BoxAnswerer boxes;
  boxes.plan.push_back(BoxAnswerer::Click(SB::Ok));
  Click(Find<QPushButton>("Command1_4"));

  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title, "Telvira");
  EXPECT_EQ(boxes.seen[0].text,
            "Die Angaben über den Server, Ihre Kennung und das Passwort sind nicht vollständig - "
            "bitte überprüfen.");
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.seen[0].buttons, std::vector<int>{SB::Ok});
  EXPECT_EQ(StatusShown(), "Bitte Login-Angaben prüfen!");
  EXPECT_TRUE(ftp.calls.empty());
  EXPECT_TRUE(addresses.calls.empty()) << "no address is looked up";
}

TEST_F(WindowTest, TypedLoginReachesTheUploadAndTheStatusShowsItsSuccess) {
  addresses.addresses = {"127.0.0.1", "192.168.1.10", "80.1.2.3"};
  BuildAndLoad();
  const std::pair<const char*, const char*> typed[] = {{"FtpTB_0", "ftp.example.org"},
                                                       {"FtpTB_1", "htdocs"},
                                                       {"FtpTB_2", "hans"},
                                                       {"FtpTB_3", "geheim 123"}};
  for (const auto& [name, text] : typed) QTest::keyClicks(Find<QLineEdit>(name), text);
  EXPECT_EQ(window->logic().FtpTB[3].Text(), "geheim 123");

  BoxAnswerer boxes;
  Click(Find<QPushButton>("Command1_4"));

  EXPECT_TRUE(boxes.seen.empty());
  EXPECT_EQ(
      ftp.calls,
      (std::vector<std::string>{
          "Open(ZKFTPSingleFileUpload)", "Connect(ftp.example.org,0,hans,geheim 123,passive=0)",
          "SetCurrentDirectory(htdocs)", "PutFile(.netmeeting.cnf.part,binary=1)",
          "RenameFile(.netmeeting.cnf.part,netmeeting.cnf)", "CloseConnection", "CloseInternet"}));
  ASSERT_EQ(ftp.uploads.size(), 1u);
  EXPECT_NE(ftp.uploads[0].bytes.find("\r\nConfName = 80.1.2.3\r\n"), std::string::npos);
  EXPECT_EQ(StatusShown(), "Die aktuelle IP lautet 80.1.2.3, IP-Daten hochgeladen [21:09:49]");
}

TEST_F(WindowTest, TheTransportIsChosenBesideTheServerNameAndKeptInTheLogin) {
  StoreLogin("sftp://ssh.example.org:2222", "htdocs", "hans", "geheim");
  addresses.addresses = {"80.1.2.3"};
  BuildAndLoad();
  auto* transport = Find<QComboBox>("FtpTransportLst");
  auto* server = Find<QLineEdit>("FtpTB_0");
  ASSERT_EQ(transport->count(), 3);
  EXPECT_EQ(transport->itemText(0), "FTP");
  EXPECT_EQ(transport->itemText(1), "FTPS (FTP mit TLS)");
  EXPECT_EQ(transport->itemText(2), "SFTP (SSH)");
  EXPECT_EQ(transport->currentIndex(), 2);
  EXPECT_EQ(server->text(), "ssh.example.org:2222");
  // A password beyond Windows-1252, pasted.
  QApplication::clipboard()->setText(QString::fromUtf8("hasło-пароль"));
  Find<QLineEdit>("FtpTB_3")->selectAll();
  Find<QLineEdit>("FtpTB_3")->paste();
  // It sits in the same row as the server name.
  EXPECT_EQ(transport->geometry().center().y() / 4, server->geometry().center().y() / 4);

  // Chosen with the keyboard: the upload goes over FTPS.
  transport->setFocus();
  QTest::keyClick(transport, Qt::Key_Up);
  EXPECT_EQ(window->logic().SelectedTransport(), FtpTransport::kFtps);
  Click(Find<QPushButton>("Command1_4"));
  EXPECT_EQ(ftp.lastLogin.transport, FtpTransport::kFtps);
  EXPECT_EQ(ftp.lastLogin.host, "ssh.example.org");
  EXPECT_EQ(ftp.lastLogin.port, 2222);
  EXPECT_EQ(ftp.lastLogin.password, "hasło-пароль");

  // A scheme pasted before the name moves into the drop-down.
  server->selectAll();
  QApplication::clipboard()->setText("SFTP://other.example.org");
  server->paste();
  EXPECT_EQ(transport->currentIndex(), 2);
  EXPECT_EQ(server->text(), "other.example.org");
  // So does a TAB, which never enters a field.
  QApplication::clipboard()->setText("web\tspace");
  Find<QLineEdit>("FtpTB_1")->selectAll();
  Find<QLineEdit>("FtpTB_1")->paste();
  EXPECT_EQ(Find<QLineEdit>("FtpTB_1")->text(), "webspace");
  EXPECT_EQ(StatusShown(),
            "Tabulatorzeichen sind in den FTP-Angaben nicht erlaubt und wurden entfernt.");
}

TEST_F(WindowTest, ButtonsPicturesAndTheCheckBoxReachTheDesktop) {
  struct Case {
    const char* widget;
    const char* call;
  };
  const Case cases[] = {
      {"Command1_2", "ShowInfoDialog"},
      {"Command1_3", "ShowHelp(,0)"},
      {"Image1", "OpenMakerWebSite"},
      {"AutoStartChk", "AutostartCheckBoxClicked(1)"},
      {"AutoStartChk", "AutostartCheckBoxClicked(0)"},
  };
  BuildAndLoad();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    desktop->calls.clear();
    Click(Find<QWidget>(c.widget));
    EXPECT_EQ(desktop->calls, std::vector<std::string>{c.call});
  }
  EXPECT_FALSE(Find<QCheckBox>("AutoStartChk")->isChecked());
  EXPECT_TRUE(window->window().isVisible());
}

TEST_F(WindowTest, HideTheCloseBoxAndTheTrayIcon) {
  BuildAndLoad();
  Click(Find<QPushButton>("Command1_0"));  // "&Ausblenden"
  EXPECT_FALSE(window->window().isVisible());
  window->window().Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));
  window->window().close();  // the close box
  EXPECT_FALSE(window->window().isVisible());
  EXPECT_FALSE(window->window().IsUnloaded()) << "the close box only hides";

  // Every mouse action on the tray icon brings the window back.
  const zk::qt::DesktopConfig config = zk::qt::DesktopConfigOf(window->program, trayShow, QIcon());
  const std::function<void()>* hooks[] = {&config.trayLeftDown, &config.trayLeftDoubleClick,
                                          &config.trayRightDown, &config.trayRightDoubleClick};
  for (const auto* hook : hooks) {
    window->window().Hide();
    ASSERT_TRUE(*hook);
    (*hook)();
    EXPECT_TRUE(window->window().isVisible());
  }
  EXPECT_EQ(config.productName, "Telvira");
}

TEST_F(WindowTest, EndAsksAndOnYesStoresTheSettingsAndUnloads) {
  struct Case {
    SB answer;
    bool unloads;
  };
  for (const Case c : {Case{SB::No, false}, Case{SB::Yes, true}}) {
    SCOPED_TRACE(c.unloads ? "Yes" : "No");
    settings.values.clear();
    BuildAndLoad();
    QTest::keyClicks(Find<QLineEdit>("FtpTB_0"), " ftp.example.org ");
    BoxAnswerer boxes;
    boxes.plan.push_back(BoxAnswerer::Click(c.answer));
    boxes.plan.push_back(BoxAnswerer::Click(SB::Cancel));  // the beta report: no mail
    Click(Find<QPushButton>("Command1_1"));

    ASSERT_GE(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              "Wenn Sie Telvira jetzt beenden, können Ihre Internetverbindungen\nnicht mehr "
              "überwacht werden!\n\nSoll Telvira wirklich beendet werden?");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Question);
    EXPECT_EQ(window->window().IsUnloaded(), c.unloads);
    if (c.unloads) {
      ASSERT_EQ(boxes.seen.size(), 2u);
      EXPECT_TRUE(boxes.seen[1].text.startsWith("Bitte drücken Sie OK"))
          << boxes.seen[1].text.toStdString();
      EXPECT_FALSE(window->window().isVisible());
      zk::fake::Random r;
      EXPECT_EQ(zk::ScrambleUnscrambleString(Stored("FTP"), false, r), "ftp.example.org\t\t\t\t");
      EXPECT_EQ(desktop->calls.back(), "NotifyIconUnhook");
    } else {
      EXPECT_EQ(boxes.seen.size(), 1u);
      EXPECT_TRUE(window->window().isVisible());
      EXPECT_EQ(settings.writes, 0);
    }
    window.reset();
  }
}

// A signal ends the session: the settings are stored, no question waits for an answer, and a
// question that is open at that moment is answered so that the program can end.
TEST_F(WindowTest, ASignalEndsTheProgramWithoutAskingAndStoresTheSettings) {
  struct Case {
    const char* name;
    int signo;
    // What runs before the signal; returns with the signal raised (from inside a box, for
    // those cases that need an open box).
    std::function<void(WindowTest&, BoxAnswerer&)> scene;
    std::vector<QString> boxesSeen;  // the boxes that opened (their first words)
  };
  const auto raiseNow = [](int signo) { return [signo](QMessageBox*) { ::raise(signo); }; };
  const Case cases[] = {
      {"Idle", SIGTERM, [](WindowTest&, BoxAnswerer&) { ::raise(SIGTERM); }, {}},
      {"IdleHangUp", SIGHUP, [](WindowTest&, BoxAnswerer&) { ::raise(SIGHUP); }, {}},
      {"IdleInterrupt", SIGINT, [](WindowTest&, BoxAnswerer&) { ::raise(SIGINT); }, {}},
      {"WhileANoticeIsOpen",
       SIGTERM,
       [raiseNow](WindowTest& t, BoxAnswerer& boxes) {
         t.addresses.addresses = {"80.1.2.3"};
         t.ftp.failAt = "Connect";
         boxes.plan.push_back(raiseNow(SIGTERM));
         Click(t.Find<QPushButton>("Command1_4"));  // the upload fails: a notice opens
       },
       {"Beim FTP-Upload"}},
      {"WhileTheEchoRequestRuns",
       SIGTERM,
       [](WindowTest& t, BoxAnswerer&) {
         Click(t.Find<QRadioButton>("AccessTypOpt_1"));
         Click(t.Find<QPushButton>("Command1_4"));  // starts the echo request
         ASSERT_TRUE(t.inet.executing);
         ::raise(SIGTERM);
       },
       {}},
      {"WhileTheBetaReportAsks",
       SIGTERM,
       [raiseNow](WindowTest& t, BoxAnswerer& boxes) {
         boxes.plan.push_back(BoxAnswerer::Click(SB::Yes));  // "&Ende": yes
         boxes.plan.push_back(raiseNow(SIGTERM));            // the beta report is open
         Click(t.Find<QPushButton>("Command1_1"));
       },
       {"Wenn Sie", "Bitte drücken"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.values.clear();
    StoreLogin("ftp.example.org", "", "hans", "geheim123");
    BuildAndLoad();
    ASSERT_NE(window->sessionEnd(), nullptr);
    ASSERT_TRUE(window->sessionEnd()->SignalsInstalled());
    Click(Find<QRadioButton>("LinkTypOpt_1"));
    BoxAnswerer boxes;
    c.scene(*this, boxes);
    EXPECT_TRUE(RunUntil([&] { return window->window().IsUnloaded(); }));

    std::vector<QString> seen;
    for (const SeenBox& b : boxes.seen) {
      seen.push_back(b.text.section(' ', 0, 1));
      EXPECT_FALSE(b.leftOpen) << b.text.toStdString();
    }
    EXPECT_EQ(seen, c.boxesSeen);
    EXPECT_TRUE(window->messages().Unattended());
    EXPECT_EQ(Stored("LinkType"), "1");
    zk::fake::Random r;
    EXPECT_EQ(zk::ScrambleUnscrambleString(Stored("FTP"), false, r),
              "ftp.example.org\t\thans\tgeheim123\t");
    EXPECT_EQ(desktop->calls.back(), "NotifyIconUnhook") << "no mail program was started";
    EXPECT_FALSE(inet.executing);
    window.reset();
    inet.executing = false;
    ftp.failAt.clear();
    addresses.addresses.clear();
  }
}

TEST_F(WindowTest, TheTickStartsAfterTheStartUpAndDrivesTheWatch) {
  StoreLogin("ftp.example.org", "", "hans", "geheim123");
  addresses.addresses = {"127.0.0.1", "80.1.2.3"};
  Build(10);
  EXPECT_FALSE(window->tickTimer().isActive());
  window->Load();
  EXPECT_TRUE(window->tickTimer().isActive());
  EXPECT_EQ(window->tickTimer().interval(), 10);

  // Automatic mode: the fifth tick's watch finds the address and publishes it.
  ASSERT_TRUE(RunUntil([&] { return !ftp.uploads.empty(); }));
  EXPECT_GE(window->logic().TickCount, 5);
  EXPECT_NE(ftp.uploads[0].bytes.find("Address = 80.1.2.3"), std::string::npos);
  EXPECT_EQ(window->logic().LastIp, "80.1.2.3");
}

TEST_F(WindowTest, ASecondInstanceSaysSoAndEndsAtOnceWithoutStoringAnything) {
  app.prevInstance = true;
  StoreLogin("ftp.example.org", "", "hans", "geheim123");
  Build(10);
  BoxAnswerer boxes;
  boxes.plan.push_back(BoxAnswerer::Click(SB::Ok));
  window->Load();

  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].text, "Telvira wird bereits ausgeführt.");
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(window->EndedAtOnce());
  EXPECT_FALSE(window->window().isVisible());
  EXPECT_FALSE(window->tickTimer().isActive());
  EXPECT_EQ(window->sessionEnd(), nullptr) << "a signal now must not store anything";
  EXPECT_EQ(settings.writes, 0);
  EXPECT_TRUE(desktop->calls.empty()) << "no tray icon, no autostart check";
}

// A failing server in timer mode: the first failure box stays open (nobody is there), and the
// window goes on trying every period meanwhile, without opening a second box of the same text.
TEST_F(WindowTest, TheScheduleGoesOnWhileTheFirstFailureBoxStaysOpen) {
  StoreLogin("ftp.example.org", "", "hans", "geheim123");
  Store("UpdateType", "1");  // every 30 ticks, 10 ms each
  addresses.addresses = {"80.1.2.3"};
  ftp.failAt = "Connect";
  const auto connects = [&] {
    return std::count_if(ftp.calls.begin(), ftp.calls.end(),
                         [](const std::string& c) { return c.rfind("Connect(", 0) == 0; });
  };
  // Looked at from inside the first box's own event loop, while it stays open.
  bool triedWhileOpen = false;
  std::size_t boxesWhileOpen = 0;
  QString statusWhileOpen;
  BoxAnswerer boxes;
  boxes.plan.push_back([&](QMessageBox* box) {
    auto* look = new QTimer(box);
    QObject::connect(look, &QTimer::timeout, box, [&, box] {
      if (connects() < 4) return;
      triedWhileOpen = true;
      boxesWhileOpen = boxes.seen.size();
      statusWhileOpen = StatusShown();
      box->button(QMessageBox::Ok)->click();
    });
    look->start(10);
  });
  BuildAndLoad(10);
  ASSERT_TRUE(RunUntil([&] { return triedWhileOpen; }));
  EXPECT_EQ(boxesWhileOpen, 1u) << "no second box of the same failure";
  EXPECT_TRUE(boxes.seen[0].text.startsWith("Beim FTP-Upload der IP-Daten"));
  EXPECT_FALSE(boxes.seen[0].leftOpen);
  EXPECT_TRUE(statusWhileOpen.startsWith("Beim FTP-Upload der IP-Daten kam es zu einem Problem"))
      << statusWhileOpen.toStdString();
  EXPECT_TRUE(statusWhileOpen.contains(" - nächster Versuch in ")) << "and when the next try is";
}

// The upload runs off the window's thread: the window answers the user while the server takes
// its time, and the result arrives when the upload is done.
TEST_F(WindowTest, TheWindowAnswersWhileTheUploadRuns) {
  // A client whose store waits until the test lets it go.
  struct SlowClient : test::FakeFtpClient {
    std::atomic<bool>* storing;
    std::atomic<bool>* release;
    bool PutFile(const std::string& local, const std::string& remote, bool binary) override {
      storing->store(true);
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return FakeFtpClient::PutFile(local, remote, binary);
    }
  };
  std::atomic<bool> storing{false}, release{false};
  ThreadFtpWorker worker([&] {
    auto client = std::make_unique<SlowClient>();
    client->storing = &storing;
    client->release = &release;
    return client;
  });
  StoreLogin("ftp.example.org", "", "hans", "geheim123");
  addresses.addresses = {"80.1.2.3"};
  zk::qt::WindowFrontOptions options;
  options.makeDesktop = [this](zk::qt::FormWindow&, zk::MessageBoxPort&, std::function<void()>) {
    auto d = std::make_unique<zk::fake::Desktop>();
    desktop = d.get();
    return d;
  };
  options.services = {&eventPump, &beep, &clock, &settings, &random};
  window =
      std::make_unique<TelviraWindow>(NetworkPorts{&inet, &worker, &addresses}, std::move(options));
  window->Load();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->window()));

  // While the store waits for the server, the user hides the window; then the server answers.
  bool hiddenWhileUploading = false;
  QTimer user;
  user.setInterval(10);
  QObject::connect(&user, &QTimer::timeout, [&] {
    if (!storing.load() || release.load()) return;
    Click(Find<QPushButton>("Command1_0"));  // "&Ausblenden"
    hiddenWhileUploading = !window->window().isVisible() && window->logic().UploadBusy();
    release.store(true);
  });
  user.start();
  Click(Find<QPushButton>("Command1_4"));  // "Man. Update": returns when the upload is through

  EXPECT_TRUE(hiddenWhileUploading);
  EXPECT_FALSE(window->logic().UploadBusy());
  EXPECT_EQ(StatusShown(), "Die aktuelle IP lautet 80.1.2.3, IP-Daten hochgeladen [21:09:49]");
}

TEST(MessageLogTest, OneLinePerMessageWithItsStyleAndLineBreaksWrittenOut) {
  using zk::qt::MessageLog;
  struct Case {
    std::string text;
    int style;
    std::string record;
  };
  const Case cases[] = {
      {"Telvira wird bereits ausgeführt.", 48, "48\tTelvira wird bereits ausgeführt."},
      {"a\rb\r\nc\\d", 292, "292\ta\\rb\\r\\nc\\\\d"},
      {"", 0, "0\t"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageLog::Record(c.text, c.style), c.record);

  test::TempDir dir;
  MessageLog log(dir / "messages.log");
  EXPECT_EQ(log.Show("Frage?", 292), zk::kAnswerNo);
  EXPECT_EQ(log.Show("Beta", 17), zk::kAnswerCancel);
  EXPECT_EQ(log.Show("Zeile 1\rZeile 2", 16), zk::kAnswerOk);
  EXPECT_EQ(FakeFtpClient::ReadFile(dir / "messages.log"),
            "292\tFrage?\n17\tBeta\n16\tZeile 1\\rZeile 2\n");
}

TEST(TickIntervalTest, OnlyWholeMillisecondsFromTenToAThousandCount) {
  const std::pair<const char*, int> cases[] = {
      {nullptr, 1000}, {"", 1000},     {"20", 20},    {" 250 ", 250}, {"10", 10},   {"9", 1000},
      {"1000", 1000},  {"1001", 1000}, {"-50", 1000}, {"1e2", 1000},  {"abc", 1000}};
  for (const auto& [value, ms] : cases) {
    test::ScopedEnv env("TELVIRA_TICK_MS", value);
    TelviraProgram program;
    const int hook = zk::qt::ReadTestHooks(program.Spec().command, program.ShortestTickMs(),
                                           program.LongestTickMs())
                         .tickMs;
    EXPECT_EQ(hook > 0 ? hook : 1000, ms) << (value ? value : "(unset)");
  }
}

}  // namespace
}  // namespace telvira::ui
