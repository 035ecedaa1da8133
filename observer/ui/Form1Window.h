#pragma once
// The observer's window `Form1` on Qt: the Designer form Form1.ui in a FormWindow, its
// three-panel status bar `StatusBar1`, the pictures and icons, and the one-second QTimer.
//
// Form1Window is made first, because the logic's ports (window, status bar) are parts of it;
// then the logic's Form1 on those ports; then a Form1View, which binds every control model of
// the Form1 to its widget, shows the log's lines in `TB` and sends the window's events to the
// Form1. Destroy them in the opposite order.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "Form1.h"
#include "ResultLog.h"
#include "platform/FormWindow.h"
#include "platform/QtStatusBar.h"
#include "platform/bindings/Bindings.h"

class QIcon;
class QPlainTextEdit;
class QTimer;

namespace Ui {
class Form1;
}

namespace hostorix {

class Form1Window {
 public:
  // clock: where the status bar takes its time and date from (not owned, must outlive this).
  explicit Form1Window(const zk::ClockPort& clock);
  ~Form1Window();
  Form1Window(const Form1Window&) = delete;
  Form1Window& operator=(const Form1Window&) = delete;

  zk::qt::FormWindow& Window() { return *window_; }
  // The widgets of the form, by the names of the controls.
  const Ui::Form1& Widgets() const { return *ui_; }
  // Panel 3 of `StatusBar1`.
  zk::StatusBarPort& StatusBar() { return *statusBar_; }
  // Drives the logic's `Tick`.
  QTimer* TickTimer() const { return tick_; }

 private:
  friend class Form1View;
  class Events;  // hands the window's events on to the Form1 of the current view

  std::unique_ptr<Events> events_;
  std::unique_ptr<zk::qt::FormWindow> window_;
  std::unique_ptr<Ui::Form1> ui_;
  std::unique_ptr<zk::qt::QtStatusBar> statusBar_;
  QTimer* tick_ = nullptr;  // owned by the window
};

class Form1View {
 public:
  // Binds form to window. Both must outlive this object.
  Form1View(Form1Window& window, Form1& form);
  ~Form1View();
  Form1View(const Form1View&) = delete;
  Form1View& operator=(const Form1View&) = delete;

 private:
  Form1Window& window_;
  Form1& form_;
  std::vector<zk::qt::Binding> bindings_;
};

// A colour of the log (0x00BBGGRR) as a QColor.
QColor ColourOf(std::uint32_t bgr);
// Appends one log line to the box as a paragraph of its own in the line's colour, and puts the
// caret after it so that the box shows the newest line. Costs the same for the first line as for
// the hundred-thousandth: the box's document is only added to, never rebuilt.
void AppendLogLine(QPlainTextEdit* box, const LogLine& line);

// The pictures of the window, from the program's folder ("banner_maker.png",
// "banner_partner.png", "hostorix.png"); drawn by the program where a file is missing.
QPixmap MakerBanner();    // `Image1`
QPixmap PartnerBanner();  // `Image2`
QIcon ProgramIcon();      // window and tray icon

}  // namespace hostorix
