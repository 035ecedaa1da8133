/*
 * Builds the window front in the order its parts need: the message destination, the form and its
 * status bar (wrapped for tracing when the hook is on), the desktop, and then the logic, which
 * receives all of these as its ports. Load raises the load event and, only when the logic still
 * runs afterwards, calls Started, binds the tick and arms the session-end watcher. Run hands the
 * event loop to ProgramLifetime. The logic ends the program early through EndAtOnce. The
 * destructor tears down the watchers and bindings before the logic, so that nothing reaches the
 * logic while it is destroyed.
 */
#include "WindowFront.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

#include "platform/ProgramLifetime.h"
#include "platform/ProgramPictures.h"
#include "platform/QtScreen.h"
#include "platform/QtStatusBar.h"
#include "platform/SessionEnd.h"

namespace zk::qt {
// A single left press on the tray icon always shows the window; the double clicks and the right
// button show it only when the program's settings ask for every action.
DesktopConfig DesktopConfigOf(const Program& program, const std::function<void()>& showWindow,
                              const QIcon& icon) {
  const DesktopSettings settings = program.Desktop();
  DesktopConfig config;
  config.productName = program.Spec().title;
  config.description = settings.description;
  config.icon = icon;
  config.trayLeftDown = showWindow;
  if (settings.trayShows == TrayShows::kEveryAction) {
    config.trayLeftDoubleClick = showWindow;
    config.trayRightDown = showWindow;
    config.trayRightDoubleClick = showWindow;
  }
  return config;
}

// messages_ refers to messageLog_ and box_, so both must be declared before it; their declaration
// order in the class is what makes this initialisation valid.
WindowFront::WindowFront(Program& program, WindowFrontOptions options)
    : program_(program),
      options_(std::move(options)),
      services_(options_.services, FrontKind::kWindow),
      screen_(std::make_unique<QtScreen>()),
      window_(events_),
      box_(&window_),
      messageLog_(options_.hooks.messageLog.empty()
                      ? nullptr
                      : std::make_unique<MessageLog>(options_.hooks.messageLog)),
      messages_(options_.messages ? *options_.messages
                : messageLog_     ? static_cast<MessageBoxPort&>(*messageLog_)
                                  : static_cast<MessageBoxPort&>(box_)) {
  // The form comes first because the status bar is built on the form's widget and takes its panel
  // mode from it.
  form_ = program_.MakeForm(window_);
  statusBar_ = std::make_unique<QtStatusBar>(
      form_->StatusBarWidget(),
      form_->ThreePanelStatusBar() ? QtStatusBar::Mode::kThreePanels : QtStatusBar::Mode::kOneText,
      &services_.Clock());
  StatusBarPort* status = statusBar_.get();
  // Only the logic receives the traced wrapper; statusBar() still returns the untraced bar.
  if (options_.hooks.trace) {
    tracedStatus_ = std::make_unique<TracedStatusBar>(*statusBar_, trace_);
    status = tracedStatus_.get();
  }

  const QIcon icon = ProgramIcon(program_.Desktop().iconFile);
  window_.setWindowIcon(icon);
  auto showWindow = [this] { window_.Show(); };
  if (options_.makeDesktop) {
    desktop_ = options_.makeDesktop(window_, messages_, showWindow);
  } else {
    desktop_ =
        std::make_unique<QtDesktop>(window_, messages_, DesktopConfigOf(program_, showWindow, icon),
                                    DesktopPorts{nullptr, screen_.get(), &services_.Clock()});
  }

  // The logic gets the trace only when the hook is on, and gets EndAtOnce as its way to stop the
  // program at once.
  logic_ = program_.MakeLogic(
      FrontPorts{FrontKind::kWindow, window_, messages_, *status, *desktop_, services_.Clock(),
                 services_.EventPump(), services_.Beep(), services_.Settings(), services_.Random(),
                 [this] { EndAtOnce(); }, nullptr, options_.hooks.trace ? &trace_ : nullptr});
  // The window was built with events_ before the logic existed; here they are pointed at the
  // logic, before Load raises any form event.
  events_.target = &logic_->Events();
  // A tickMs of 0 keeps the logic's own interval.
  if (options_.hooks.tickMs > 0) logic_->Tick().SetInterval(options_.hooks.tickMs);
  trace_.SetTick(&logic_->Tick());
  form_->Bind(*logic_);

  // The timer is parented to the window, which deletes it, so the destructor only stops it; it
  // starts ticking only once Load binds it.
  tick_ = new QTimer(&window_);
  tick_->setObjectName(QStringLiteral("Tick"));
  window_.Sequence().SetMessages(&messages_);
  listeners_ += messages_.onUnattended.Connect([this] { AnswerOpenBox(); });
  lifetime_ = std::make_unique<ProgramLifetime>(window_);
  // The end of the session is caught from now on and taken up once the program has started.
  sessionEnd_ = std::make_unique<SessionEnd>(window_);
  // The watcher exists from here on, but stays disarmed until Load arms it after Started.
  sessionEnd_->SetArmed(false);
}

WindowFront::~WindowFront() {
  // The watchers, the tick and the bindings go first: nothing may reach the logic while it goes.
  sessionEnd_.reset();
  lifetime_.reset();
  tick_->stop();
  tickBinding_.Reset();
  listeners_.Clear();
  form_.reset();
  events_.target = nullptr;
  logic_.reset();
  desktop_.reset();
}

void WindowFront::Load() {
  window_.Load();
  // When the load ended the program, started_ stays false, so Run returns 0 at once and
  // sessionEnd() returns null.
  if (endedAtOnce_ || !logic_->Running()) return;
  started_ = true;
  logic_->Started();
  // Started itself may end the program or unload the window; then the tick is never bound and the
  // session end is never armed.
  if (endedAtOnce_ || window_.IsUnloaded()) return;
  tickBinding_ = Bind(logic_->Tick(), tick_);
  sessionEnd_->SetArmed(true);
}

int WindowFront::Run() {
  if (endedAtOnce_ || !started_) return 0;
  const int code = lifetime_->Run();
  // After an end at once the window is only hidden, not unloaded, so Unloaded is not raised.
  if (window_.IsUnloaded()) logic_->Unloaded();
  return code;
}

void WindowFront::EndAtOnce() {
  endedAtOnce_ = true;
  // The tick stops first, so no tick reaches the logic after it has asked to end.
  tick_->stop();
  window_.Hide();
  // Leaves every running event loop (also that of an open message box); before the program's
  // loop runs, Run sees EndedAtOnce instead.
  LeaveRunningLoops();
}

void WindowFront::AnswerOpenBox() {
  // The box on top (only that one waits for an answer now; those below it are answered when
  // their turn comes, or closed with the program).
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return;
  // Tries Yes, then Cancel, then Ok; a box that has none of these buttons stays open.
  QAbstractButton* button = box->button(QMessageBox::Yes);
  if (!button) button = box->button(QMessageBox::Cancel);
  if (!button) button = box->button(QMessageBox::Ok);
  if (button) button->click();
}

}  // namespace zk::qt
