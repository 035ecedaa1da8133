#pragma once
// The ids of Telvira's resources (telvira.rc): the dialog Main and its controls, which carry the
// names of the logic's control models (telvira::Main). The icon and the banners are the front's
// ids (win/WinResources.h).

#define IDD_MAIN 100

#define IDC_CONFIGFRAME 1001
#define IDC_UPDATETYPLBL 1002
#define IDC_UPDATETYPOPT_0 1003
#define IDC_UPDATETYPOPT_1 1004
#define IDC_ACCESSTYPLBL 1005
#define IDC_ACCESSTYPOPT_0 1006
#define IDC_ACCESSTYPOPT_1 1007
#define IDC_LINKTYPLBL 1008
#define IDC_LINKTYPOPT_0 1009
#define IDC_LINKTYPOPT_1 1010
#define IDC_CONFIGLINE 1011
#define IDC_FTPLBL_0 1020
#define IDC_FTPLBL_1 1021
#define IDC_FTPLBL_2 1022
#define IDC_FTPLBL_3 1023
#define IDC_FTPTB_0 1030
#define IDC_FTPTB_1 1031
#define IDC_FTPTB_2 1032
#define IDC_FTPTB_3 1033
#define IDC_FTPTRANSPORTLST 1040
#define IDC_CONTROLFRAME 1050
#define IDC_COMMAND1_0 1060
#define IDC_COMMAND1_1 1061
#define IDC_COMMAND1_2 1062
#define IDC_COMMAND1_3 1063
#define IDC_COMMAND1_4 1064
#define IDC_AUTOSTARTCHK 1070
#define IDC_IMAGE1 1080
#define IDC_IMAGE2 1081
