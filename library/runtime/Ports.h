#pragma once
// What the programs' logic needs of the window runtime and the desktop. The logic calls only
// these interfaces; the Qt realisations live in library/platform, the fakes for the logic
// tests in tests/fakes.
#include <string>

#include "DateTime.h"

namespace zk {

// Message box styles (the numbers are part of every message's definition).
enum MessageStyle : int {
  kMsgOk = 0,                 // OK only, no icon
  kMsgOkStop = 16,            // OK, stop icon
  kMsgOkCancelStop = 17,      // OK and Cancel, stop icon
  kMsgOkExclamation = 48,     // OK, exclamation icon
  kMsgOkInformation = 64,     // OK, information icon
  kMsgYesNoQuestionNo = 292,  // Yes and No, question icon, No is the default
};

// Buttons a message box returns.
enum MessageAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// Reasons of a close request.
enum UnloadMode : int {
  kUnloadCloseBox = 0,    // the user closed the window with its close box or system menu
  kUnloadCode = 1,        // the program unloads its own window
  kUnloadSessionEnd = 2,  // the session ends: logout, SIGTERM, SIGHUP, SIGINT
};

// Modal message box with the program's name as title; the tick keeps running while it is
// open. Returns the button pressed.
class MessageBoxPort {
 public:
  virtual ~MessageBoxPort() = default;
  virtual int Show(const std::string& text, int style) = 0;
};

// The status text of a main window: the publisher's single text, the observer's third panel.
class StatusBarPort {
 public:
  virtual ~StatusBarPort() = default;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;
};

// A top-level window. Unload() raises the close request with kUnloadCode and, unless it is
// cancelled, the unload event; the window is then gone.
class WindowPort {
 public:
  virtual ~WindowPort() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void Unload() = 0;
};

// The events a window raises into its logic.
class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Form_Load() = 0;
  virtual void Form_QueryUnload(bool& cancel, int unloadMode) = 0;
  virtual void Form_Unload() = 0;
};

// Hands a window's events on to the logic, which is built after the window; while no target
// is set (before the logic exists, after it is gone) they are dropped.
class ForwardedFormEvents : public FormEvents {
 public:
  FormEvents* target = nullptr;
  void Form_Load() override {
    if (target) target->Form_Load();
  }
  void Form_QueryUnload(bool& cancel, int unloadMode) override {
    if (target) target->Form_QueryUnload(cancel, unloadMode);
  }
  void Form_Unload() override {
    if (target) target->Form_Unload();
  }
};

// Lets pending events (timer ticks, clicks, network events) run before it returns.
class EventPumpPort {
 public:
  virtual ~EventPumpPort() = default;
  virtual void DoEvents() = 0;
  // Runs the pending events; where none is pending, waits for the next one (at most about
  // 100 ms) and runs it. For a loop that waits for something done elsewhere without using up
  // the processor.
  virtual void WaitForEvents() = 0;
};

class BeepPort {
 public:
  virtual ~BeepPort() = default;
  virtual void Beep() = 0;
};

// The local date and time, and the time of day in the desktop's own time format.
class ClockPort {
 public:
  virtual ~ClockPort() = default;
  virtual DateTime Now() const = 0;
  virtual std::string SystemTimeText(const DateTime& dt) const = 0;
};

// The screen in twips (1/1440 inch) and the twips per pixel in each direction.
class ScreenPort {
 public:
  virtual ~ScreenPort() = default;
  virtual int WidthTwips() const = 0;
  virtual int HeightTwips() const = 0;
  virtual int TwipsPerPixelX() const = 0;
  virtual int TwipsPerPixelY() const = 0;
};

// The per-user settings store: application, section and key to a text.
class SettingsStorePort {
 public:
  virtual ~SettingsStorePort() = default;
  virtual std::string GetSetting(const std::string& app, const std::string& section,
                                 const std::string& key, const std::string& defaultValue) = 0;
  virtual void SaveSetting(const std::string& app, const std::string& section,
                           const std::string& key, const std::string& value) = 0;
};

// Random numbers: Randomize seeds from the clock, Rnd draws a fraction in [0, 1).
class RandomPort {
 public:
  virtual ~RandomPort() = default;
  virtual void Randomize() = 0;
  virtual double Rnd() = 0;
};

}  // namespace zk
