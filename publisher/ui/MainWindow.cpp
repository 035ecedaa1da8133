/*
 * Builds the Qt main window for the program's logic. The designer form is set up, the status bar,
 * message box and desktop adapters are made, and Main is created over them with the shared
 * services. Each logic control is then bound to its form widget, and Main's pictures take their
 * place from the laid-out form. Load starts the tick and the session-end watch only if the
 * start-up did not end the program. EndAtOnce and the destructor stop the tick and cut the path to
 * Main.
 */
#include "MainWindow.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QStyle>
#include <utility>

#include "Program.h"
#include "ZKSAMMLUNG2DIVFU/Paths.h"
#include "platform/QtText.h"
#include "platform/SessionEnd.h"
#include "runtime/Maker.h"
#include "ui_Main.h"

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace telvira::ui {
namespace {

constexpr char kIconFile[] = "telvira.png";
constexpr char kMakerBannerFile[] = "banner_maker.png";
constexpr char kPartnerBannerFile[] = "banner_partner.png";
constexpr char kDescription[] = "Internet-Anrufe per Netmeeting von Ihrer Homepage";

// The folder and the name are joined by plain string concatenation.
QString InProgramFolder(const char* name) { return zk::qt::ToQString(zk::AppFolder() + name); }

// A banner's picture from the program folder; where it is missing, the name it stands for.
void ShowBanner(QLabel* label, const char* file, const char* name) {
  // A missing or unreadable file gives a null pixmap, which falls back to the text.
  const QPixmap picture(InProgramFolder(file));
  if (!picture.isNull()) {
    label->setPixmap(picture);
  } else {
    // The name is HTML-escaped because the label is switched to rich text to show it in bold.
    label->setText(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(name).toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
  }
}

}  // namespace

QIcon ProgramIcon() {
  const QString path = InProgramFolder(kIconFile);
  // A missing file, or one that yields a null icon, falls back to the style's computer icon.
  if (QFileInfo::exists(path)) {
    QIcon icon(path);
    if (!icon.isNull()) return icon;
  }
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
}

zk::qt::DesktopConfig DesktopConfigFor(const std::function<void()>& showMainWindow,
                                       const QIcon& icon) {
  zk::qt::DesktopConfig config;
  config.productName = kProgramName;
  config.description = kDescription;
  config.icon = icon;
  // Any mouse action on the tray icon brings the window back.
  config.trayLeftDown = showMainWindow;
  config.trayLeftDoubleClick = showMainWindow;
  config.trayRightDown = showMainWindow;
  config.trayRightDoubleClick = showMainWindow;
  return config;
}

int TickIntervalFromEnvironment() {
  constexpr int kDefault = 1000;
  // TELVIRA_TICK_MS can only shorten the tick: the value must parse as an integer from 10 to 1000,
  // and anything else gives 1000. For example, "250" gives 250, while "5", "2000" or "x" give
  // 1000.
  const QByteArray value = qgetenv("TELVIRA_TICK_MS");
  if (value.isEmpty()) return kDefault;
  bool ok = false;
  const int ms = value.trimmed().toInt(&ok);
  return ok && ms >= 10 && ms <= kDefault ? ms : kDefault;
}

// messages_ is the injected message box when the options provide one, otherwise the window's own
// box_.
MainWindow::MainWindow(Services services, WindowOptions options)
    : options_(std::move(options)),
      window_(events_),
      form_(std::make_unique<Ui::Main>()),
      box_(&window_),
      messages_(options_.messages ? *options_.messages : box_) {
  // The form's widgets exist only after setupUi, so the status bar, banners and bindings all come
  // after it.
  form_->setupUi(&window_);
  statusBar_ =
      std::make_unique<zk::qt::QtStatusBar>(form_->SBar, zk::qt::QtStatusBar::Mode::kOneText);

  const QIcon icon = ProgramIcon();
  window_.setWindowIcon(icon);
  // main_ is checked because the desktop receives this callback before Main is created.
  auto showMainWindow = [this] {
    if (main_) main_->ShowMainWindow();
  };
  // A supplied makeDesktop replaces the tray desktop built from DesktopConfigFor.
  if (options_.makeDesktop) {
    desktop_ = options_.makeDesktop(window_, messages_, showMainWindow);
  } else {
    desktop_ = std::make_unique<zk::qt::QtDesktop>(window_, messages_,
                                                   DesktopConfigFor(showMainWindow, icon));
  }

  main_ = std::make_unique<Main>(
      MainPorts{window_, messages_, *statusBar_, services.eventPump, services.beep, services.clock,
                services.settings, services.random, *desktop_, services.inetCtrl, services.ftp,
                services.addresses, [this] { EndAtOnce(); }});
  events_.target = main_.get();
  // Only the interval is set here; Tick is bound to its timer in Load.
  main_->Tick.interval = options_.tickMs;

  // Banners come before bindings, after main_ exists, because TakePlace needs Main's picture
  // controls.
  ShowBanners();
  BindControls();
}

MainWindow::~MainWindow() {
  // The watcher and the bindings go first: nothing may reach the logic while it goes.
  sessionEnd_.reset();
  tick_.stop();
  bindings_.clear();
  // Cleared last, so no late form event reaches Main while main_ is destroyed.
  events_.target = nullptr;
}

void MainWindow::ShowBanners() {
  ShowBanner(form_->Image1, kMakerBannerFile, zk::maker::kName);
  ShowBanner(form_->Image2, kPartnerBannerFile, zk::maker::kPartnerWebSite);
  // The pictures sit in the window's layout: their first place is the layout's.
  window_.adjustSize();
  if (QLayout* layout = window_.layout()) layout->activate();
  // Main's Image1 and Image2 take over the place of the form's labels once the layout has run.
  zk::qt::TakePlace(main_->Image1, form_->Image1);
  zk::qt::TakePlace(main_->Image2, form_->Image2);
}

void MainWindow::BindControls() {
  Main& m = *main_;
  Ui::Main& f = *form_;
  // Every binding is kept in bindings_ and lasts until the destructor clears it.
  auto add = [this](zk::qt::Binding binding) { bindings_.push_back(std::move(binding)); };

  add(zk::qt::Bind(m.ConfigFrame, f.ConfigFrame));
  add(zk::qt::Bind(m.UpdateTypLbl, f.UpdateTypLbl));
  add(zk::qt::Bind(m.UpdateTypOpt, {f.UpdateTypOpt_0, f.UpdateTypOpt_1}));
  add(zk::qt::Bind(m.AccessTypLbl, f.AccessTypLbl));
  add(zk::qt::Bind(m.AccessTypOpt, {f.AccessTypOpt_0, f.AccessTypOpt_1}));
  add(zk::qt::Bind(m.LinkTypLbl, f.LinkTypLbl));
  add(zk::qt::Bind(m.LinkTypOpt, {f.LinkTypOpt_0, f.LinkTypOpt_1}));

  QLabel* const ftpLabels[] = {f.FtpLbl_0, f.FtpLbl_1, f.FtpLbl_2, f.FtpLbl_3};
  QLineEdit* const ftpFields[] = {f.FtpTB_0, f.FtpTB_1, f.FtpTB_2, f.FtpTB_3};
  // The loop runs over Main's array size, so the four widget pointers here must cover every index
  // of m.FtpTB and m.FtpLbl.
  for (std::size_t i = 0; i < m.FtpTB.size(); ++i) {
    add(zk::qt::Bind(m.FtpLbl[i], ftpLabels[i]));
    add(zk::qt::Bind(m.FtpTB[i], ftpFields[i]));
  }

  add(zk::qt::Bind(m.ControlFrame, f.ControlFrame));
  QPushButton* const buttons[] = {f.Command1_0, f.Command1_1, f.Command1_2, f.Command1_3,
                                  f.Command1_4};
  // Likewise, the five buttons must cover every index of m.Command1.
  for (std::size_t i = 0; i < m.Command1.size(); ++i) {
    add(zk::qt::Bind(m.Command1[i], buttons[i]));
  }
  add(zk::qt::Bind(m.AutoStartChk, f.AutoStartChk));
  add(zk::qt::Bind(m.Image1, f.Image1));
  add(zk::qt::Bind(m.Image2, f.Image2));
}

void MainWindow::Load() {
  window_.Load();
  // If the start-up ended the program, neither the tick nor the session watch is set up.
  if (endedAtOnce_ || main_->Ended()) return;
  // The tick binding joins the others, so the destructor's clear ends it too.
  bindings_.push_back(zk::qt::Bind(main_->Tick, &tick_));
  WatchSessionEnd();
}

void MainWindow::WatchSessionEnd() {
  // A logout through the session manager may ask the user; an end by a signal may not. The
  // session manager's request passes the first handler before SessionEnd sees it, the second
  // one after.
#ifndef QT_NO_SESSIONMANAGER
  QObject::connect(
      qApp, &QGuiApplication::commitDataRequest, &window_,
      [this](QSessionManager&) { loggingOut_ = true; }, Qt::DirectConnection);
#endif
  sessionEnd_ = std::make_unique<zk::qt::SessionEnd>(window_);
#ifndef QT_NO_SESSIONMANAGER
  QObject::connect(
      qApp, &QGuiApplication::commitDataRequest, &window_,
      [this](QSessionManager&) { loggingOut_ = false; }, Qt::DirectConnection);
#endif
  QObject::connect(sessionEnd_.get(), &zk::qt::SessionEnd::sessionEndRequested, &window_, [this] {
    // During a logout loggingOut_ is true, and the user may still be asked. A session end from a
    // signal leaves it false and switches the messages to unattended.
    if (!loggingOut_) messages_.GoUnattended();
  });
}

void MainWindow::EndAtOnce() {
  // Load checks this flag, so a call made during window_.Load() also keeps the tick from starting.
  endedAtOnce_ = true;
  tick_.stop();
  window_.Hide();
  // Leaves every running event loop (also that of an open message box); before the program's
  // loop runs, main() sees EndedAtOnce instead.
  QCoreApplication::exit(0);
}

}  // namespace telvira::ui
