#pragma once
// Resource identifiers of the Win32 front (library/win/zk_win.rc, linked into every program
// that uses the front). A program's own resources use identifiers below 30000; its icon is
// kProgramIconId.
#define ZK_PROGRAM_ICON 1

#define ZK_IDD_INFOFORM 30100
#define ZK_IDC_INFO_IMAGE1 30101
#define ZK_IDC_INFO_LABEL0 30102
#define ZK_IDC_INFO_LINE1 30103
#define ZK_IDC_INFO_BTN0 30110
#define ZK_IDC_INFO_BTN1 30111
#define ZK_IDC_INFO_BTN2 30112
#define ZK_IDC_INFO_BTN3 30113
#define ZK_IDB_ABOUT_BANNER 30120
#define ZK_IDC_MOUSE_POINTER 30121
#define ZK_IDB_BANNER_MAKER 30122
#define ZK_IDB_BANNER_PARTNER 30123
