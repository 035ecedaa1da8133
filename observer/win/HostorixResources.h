#pragma once
// Resource identifiers of Hostorix's Windows program (hostorix.rc). The controls carry the
// names of the controls of the window form (observer/ui/Form1.ui).
#define IDD_FORM1 100
#define IDC_DOPINKCHK 101
#define IDC_AUTOSTARTCHK 102
#define IDC_FRAME4 103
#define IDC_TEXT1_0 104
#define IDC_INTERVALLIST 105
#define IDC_TEXT1_1 106
#define IDC_TEXT1_2 107
#define IDC_SERVERNAMETB 108
#define IDC_NOTEALLCHK 109
#define IDC_CSVLOGCHK 110
#define IDC_NOTIFYCHK 111
#define IDC_TB 112
#define IDC_STATAVAILABILITY 113
#define IDC_STATOUTAGES 114
#define IDC_STATSTATE 115
#define IDC_STATCONNECT 116
#define IDC_STATSCHART 117
#define IDC_BTN_5 118
#define IDC_BTN_10 119
#define IDC_BTN_3 120
#define IDC_BTN_0 121
#define IDC_IMAGE1 122
#define IDC_IMAGE2 123
