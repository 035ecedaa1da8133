#pragma once
// What the desktop shows of Telvira besides its window, the same in the Linux and the Windows
// program: the about dialog's line, the icon, and that any mouse action on the tray icon brings
// the window back.
#include "front/Program.h"

namespace telvira {

zk::DesktopSettings TelviraDesktopSettings();

}  // namespace telvira
