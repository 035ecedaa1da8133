/*
 * Turns a Qt activation reason into a TrayMouseAction, then sends an action to the matching member
 * of TrayHooks. A caller maps the reason first and then passes the action and the icon's
 * identifier to CallTrayHook.
 */
#include "NI_Public/NI_Public.h"

namespace zk::qt {

TrayMouseAction TrayMouseActionOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return TrayMouseAction::kLeftDown;
    case QSystemTrayIcon::DoubleClick:
      return TrayMouseAction::kLeftDoubleClick;
    case QSystemTrayIcon::Context:
      return TrayMouseAction::kRightDown;
    case QSystemTrayIcon::MiddleClick:
    // MiddleClick and Unknown fall through to kNone, and CallTrayHook calls nothing for kNone.
    case QSystemTrayIcon::Unknown:
      break;
  }
  return TrayMouseAction::kNone;
}

void CallTrayHook(const TrayHooks& hooks, TrayMouseAction action, int id) {
  const std::function<void(int)>* hook = nullptr;
  switch (action) {
    case TrayMouseAction::kLeftDown:
      hook = &hooks.TrayLeftDown;
      break;
    case TrayMouseAction::kLeftDoubleClick:
      hook = &hooks.TrayLeftDoubleClick;
      break;
    case TrayMouseAction::kRightDown:
      hook = &hooks.TrayRightDown;
      break;
    case TrayMouseAction::kRightDoubleClick:
      hook = &hooks.TrayRightDoubleClick;
      break;
    case TrayMouseAction::kNone:
      break;
  }
  // The pointer stays null for kNone. An empty std::function is skipped too, so an unfilled hook
  // does nothing instead of throwing bad_function_call.
  if (hook && *hook) (*hook)(id);
}

}  // namespace zk::qt
