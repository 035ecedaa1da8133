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

#include "ZKSAMMLUNG/Shell.h"
#include "runtime/Ports.h"

class QCloseEvent;
class QKeyEvent;
namespace Ui {
class InfoFormFreeware;
}

namespace zk::qt {

// Place and size in twips of the dialog's client area and of its controls.
struct TwipsRect {
  int left, top, width, height;
};
inline constexpr int kInfoFormClientWidth = 9390;
inline constexpr int kInfoFormClientHeight = 6360;
inline constexpr TwipsRect kInfoFormImage1{90, 120, 915, 6135};
inline constexpr TwipsRect kInfoFormLabel0{1140, 120, 8115, 5415};
// Line1 runs from (1140, 5580) to (9300, 5580).
inline constexpr TwipsRect kInfoFormLine1{1140, 5580, 8160, 0};
inline constexpr TwipsRect kInfoFormBtn[4] = {{1140, 5700, 1275, 555},
                                              {2490, 5700, 1575, 555},
                                              {4140, 5700, 1695, 555},
                                              {8190, 5700, 1125, 555}};
inline constexpr double kInfoFormLabelPointSize = 9.75;

// The program that the dialog is about.
struct InfoProduct {
  std::string name;         // "Telvira", "Hostorix"
  std::string description;  // its one-line description; may be empty
};

// The text of Label(0), lines separated by CR (13), an empty line being two CRs in a row:
// product + versionText + " –" (+ " " + description when there is one); the maker's credit line
// with the year; the terms of use; the invitation to send suggestions with the maker's web site.
std::string InfoFormText(const InfoProduct& product, const std::string& versionText, int year);
// The mail button's link: "mailto:" + support address + "?subject=" + product + versionText +
// " unter Windows " + windowsVersion, the subject as it is (not percent-encoded).
std::string InfoFormMailLink(const InfoProduct& product, const std::string& versionText,
                             const std::string& windowsVersion);
// True when the dialog opens at the screen's top left corner: a screen of 480 pixels height or
// less, or of 640 pixels width or less. Otherwise the dialog is centred.
bool InfoFormAtTopLeft(const ScreenPort& screen);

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
