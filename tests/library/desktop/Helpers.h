#pragma once
// Helper processes of the notification-area tests, run by this same program with
// ZK_DESKTOP_HELPER set:
//  - "watcher": a StatusNotifierWatcher on the session bus of DBUS_SESSION_BUS_ADDRESS, as a
//    desktop's panel runs it. Prints "ready", then "item <service> <path>" for every icon that
//    registers.
//  - "program": a main window of the program named by ZK_DESKTOP_PROGRAM ("Telvira" or
//    "Hostorix") with its desktop, on the display of the environment: shows the window, hooks
//    it, adds the tray icon with the program's tooltip and hides the window, as an automatic
//    start does; prints "ready tray=<0|1> visible=<0|1> minimised=<0|1>". Then for every
//    activation of the icon, after the program's hooks ran: "<reason> visible=<0|1>", and the
//    window is hidden again. Ends when its standard input closes.
//  - "open": hands ZK_DESKTOP_URL to the launcher (QtLauncher) with show command 3 and prints
//    "returned" when the call has returned.
namespace zk::qt::test {

int RunHelper(int argc, char** argv);

}  // namespace zk::qt::test
