#pragma once
// InfoFormFreeware: the about dialog of both programs. It tells who made the program and which
// version runs, and leads to the maker: its buttons open the maker's pages or a mail to the
// maker's support address, a click on its banner opens the maker's web site.
//
// The dialog belongs to no window and is never modal: hiding or unloading the main window
// leaves it open, and the program ends only once it is closed as well (ProgramLifetime).
// Closing it unloads it (the widget is deleted); the next opening loads it again, with the
// placement, caption and text (and so the year) of that moment. InfoDialog keeps the one
// instance of a program.
#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>

#include "InfoFormFreeware/InfoFormText.h"
#include "ZKSAMMLUNG/Shell.h"
#include "runtime/Ports.h"

class QCloseEvent;
class QKeyEvent;
namespace Ui {
class InfoFormFreeware;
}

namespace zk::qt {

// The dialog's layout, text, mail link and placement rule (InfoFormText.h), shared with the
// Win32 dialog.
using zk::InfoFormAtTopLeft;
using zk::InfoFormMailLink;
using zk::InfoFormText;
using zk::InfoProduct;
using zk::kInfoFormBtn;
using zk::kInfoFormClientHeight;
using zk::kInfoFormClientWidth;
using zk::kInfoFormImage1;
using zk::kInfoFormLabel0;
using zk::kInfoFormLabelPointSize;
using zk::kInfoFormLine1;
using zk::TwipsRect;

class InfoFormFreeware : public QDialog {
  Q_OBJECT

 public:
  // Loads the dialog: places it, sets its caption and composes its text (the version from
  // App(), the year from clock). The ports must outlive the dialog.
  InfoFormFreeware(InfoProduct product, LauncherPort& launcher, const ScreenPort& screen,
                   const ClockPort& clock);
  ~InfoFormFreeware() override;

  // Label(0)'s text as composed, lines separated by CR (it shows as line breaks).
  const std::string& LabelText() const { return labelText_; }
  const std::string& MailLink() const { return mailLink_; }

  // One handler for the four buttons: 0 the maker's page about itself, 1 the mail to the maker,
  // 2 the maker's web site (maximised), 3 closes the dialog.
  void Btn_Click(int index);
  // The banner: the maker's web site.
  void Image1_Click();
  // True once the dialog has closed; its widget goes when the current event is through.
  bool Unloaded() const { return unloaded_; }

 protected:
  // The dialog has no cancel button: Escape does not close it.
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Form_Load();

  std::unique_ptr<Ui::InfoFormFreeware> ui_;
  InfoProduct product_;
  LauncherPort& launcher_;
  const ScreenPort& screen_;
  const ClockPort& clock_;
  std::string labelText_;
  std::string mailLink_;
  bool unloaded_ = false;
};

// The one about dialog of a program, behind the info command ShowInfoDialog.
class InfoDialog {
 public:
  InfoDialog(InfoProduct product, LauncherPort& launcher, const ScreenPort& screen,
             const ClockPort& clock);
  // Closes a dialog that is still open: it uses the ports that go with this object.
  ~InfoDialog();
  InfoDialog(const InfoDialog&) = delete;
  InfoDialog& operator=(const InfoDialog&) = delete;

  // Loads the dialog when it is not loaded, shows it (not modal) and brings it forward. Returns
  // at once; calling it again while the dialog is open shows the same dialog.
  void ShowInfoDialog();
  // The loaded dialog, nullptr when it is not loaded.
  InfoFormFreeware* Dialog() const { return dialog_.data(); }

 private:
  InfoProduct product_;
  LauncherPort& launcher_;
  const ScreenPort& screen_;
  const ClockPort& clock_;
  QPointer<InfoFormFreeware> dialog_;
};

}  // namespace zk::qt
