#pragma once
// NI_Public: the four hooks through which the mouse actions on the tray icon reach the program.
// Each program fills them with its own reaction (Telvira shows its window on every action,
// Hostorix on the left press only); a hook left empty does nothing. Each hook receives the
// icon's identifier.
#include <QSystemTrayIcon>
#include <functional>

namespace zk::qt {

enum class TrayMouseAction { kNone, kLeftDown, kLeftDoubleClick, kRightDown, kRightDoubleClick };

struct TrayHooks {
  std::function<void(int id)> TrayLeftDown;
  std::function<void(int id)> TrayLeftDoubleClick;
  std::function<void(int id)> TrayRightDown;
  std::function<void(int id)> TrayRightDoubleClick;
};

// The mouse action behind an activation of a QSystemTrayIcon:
//  - Trigger (the left button) is the left press. A double click arrives as Trigger followed
//    by DoubleClick, just as the press followed by the double-click message;
//  - DoubleClick is the left double click;
//  - Context (the right button, or the desktop's request for the icon's menu) is the right press;
//  - Qt reports no right double click, so TrayRightDoubleClick is never reached;
//  - MiddleClick, and anything else, has no hook.
TrayMouseAction TrayMouseActionOf(QSystemTrayIcon::ActivationReason reason);

// Calls the hook of the action with the icon's identifier, when that hook is filled.
void CallTrayHook(const TrayHooks& hooks, TrayMouseAction action, int id);

}  // namespace zk::qt
