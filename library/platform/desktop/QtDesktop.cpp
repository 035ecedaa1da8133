#include "platform/desktop/QtDesktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>

#include "platform/FormWindow.h"
#include "platform/QtText.h"
#include "runtime/Maker.h"

namespace zk::qt {

struct QtDesktop::Impl {
  FormWindow& window;
  MessageBoxPort& messages;
  DesktopConfig config;
  QPointer<QSystemTrayIcon> tray;
  QPointer<QMessageBox> about;
};

QtDesktop::QtDesktop(FormWindow& mainWindow, MessageBoxPort& messages, DesktopConfig config)
    : impl_(new Impl{mainWindow, messages, std::move(config), {}, {}}) {}

QtDesktop::~QtDesktop() {
  delete impl_->tray;
  delete impl_->about;
}

// First wiring: the autostart entry is not written yet; the box is only marked initialised.
void QtDesktop::InitAutostartCheckBox(CheckBox& box) { box.tag = "OK"; }

void QtDesktop::AutostartCheckBoxClicked(CheckBox&) {}

void QtDesktop::ShowHelp(const std::string& path, bool) { ShellOpen(path, 0); }

void QtDesktop::OpenMakerWebSite() { ShellOpen(zk::maker::kWebSite, 3); }

void QtDesktop::OpenPartnerWebSite() { ShellOpen(zk::maker::kPartnerWebSite, 0); }

void QtDesktop::ShellOpen(const std::string& target, int) {
  QDesktopServices::openUrl(QUrl::fromUserInput(ToQString(target)));
}

void QtDesktop::ShowInfoDialog() {
  if (!impl_->about) {
    impl_->about = new QMessageBox(QMessageBox::Information,
                                   ToQString("Info über " + impl_->config.productName),
                                   ToQString(impl_->config.description));
    impl_->about->setAttribute(Qt::WA_DeleteOnClose);
    impl_->about->setModal(false);
  }
  impl_->about->show();
  impl_->about->raise();
}

void QtDesktop::NotifyIconHook() {}

void QtDesktop::NotifyIconAdd(int, const std::string& toolTip) {
  if (!impl_->tray) {
    impl_->tray = new QSystemTrayIcon(impl_->config.icon);
    QObject::connect(impl_->tray, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       const DesktopConfig& c = impl_->config;
                       const std::function<void()>* hook = nullptr;
                       switch (reason) {
                         case QSystemTrayIcon::Trigger: hook = &c.trayLeftDown; break;
                         case QSystemTrayIcon::DoubleClick: hook = &c.trayLeftDoubleClick; break;
                         case QSystemTrayIcon::Context: hook = &c.trayRightDown; break;
                         default: break;
                       }
                       if (hook && *hook) (*hook)();
                     });
  }
  impl_->tray->setToolTip(ToQString(toolTip).left(63));
  impl_->tray->show();
}

void QtDesktop::NotifyIconDelete(int) {
  if (impl_->tray) impl_->tray->hide();
}

void QtDesktop::NotifyIconUnhook() {}

std::string QtDesktop::WindowsVersionText() { return "0.0.0"; }

bool QtDesktop::HasNotificationArea() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace zk::qt
