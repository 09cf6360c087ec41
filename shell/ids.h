// Resource, command, control and window ids of the shell. Shared by the resource
// script (so: preprocessor definitions only) and the code.
#pragma once

// Dialog templates
#define IDD_ABOUTBOX 100
#define IDD_VIEW1 101
#define IDD_MAIN 102
#define IDD_VIEW2 103
#define IDD_VIEW34 105
#define IDD_APP_SETTING 136
#define IDD_EDITOR_VIEW 137
#define IDD_CONSOLE_VIEW 138
#define IDD_SPY 169

// Menu, strings
#define IDR_MAINMENU 135
#define IDR_MAINTOOLBAR 129
#define IDS_ABOUTBOX 101
#define IDS_SOCKETS_INIT_FAILED 103

// Icons: the application, the toolbar's normal and disabled images, the tabs
#define IDI_MAIN 128
#define IDI_TB_NEW 141
#define IDI_TB_OPEN 142
#define IDI_TB_STOP 143
#define IDI_TB_PAUSE 145
#define IDI_TB_RUN 146
#define IDI_TB_SAVE 149
#define IDI_TB_SAVEAS 150
#define IDI_TB_SETTING 151
#define IDI_TB_SETTING_OFF 152
#define IDI_TB_STOP_OFF 153
#define IDI_TB_NEW_OFF 154
#define IDI_TB_OPEN_OFF 155
#define IDI_TB_PAUSE_OFF 156
#define IDI_TB_RESUME_OFF 157
#define IDI_TB_RUN_OFF 158
#define IDI_TB_SAVE_OFF 159
#define IDI_TB_SAVEAS_OFF 160
#define IDI_TB_RESUME 161
#define IDI_TAB_EDITOR 162
#define IDI_TAB_VIEWS 163
#define IDI_TB_FLAG 164
#define IDI_TB_FLAG_SET 165
#define IDI_TB_FLAG_SET_OFF 166
#define IDI_TB_FLAG_OFF 167

// Toolbar commands
#define ID_TB_NEW 32771
#define ID_TB_OPEN 32772
#define ID_TB_SAVE 32775
#define ID_TB_SAVEAS 32776
#define ID_TB_RUN 32777
#define ID_TB_PAUSE 32781
#define ID_TB_STOP 32783
#define ID_TB_SETTING 32784
#define ID_TB_RESUME 32785
#define ID_TB_USERFLAG 32786

// Menu commands
#define ID_FILE_SAVE 57603
#define ID_FILE_EXIT 32787
#define ID_HELP_ABOUT 32788
#define ID_TOOLS_SPY 32789
#define ID_HELP 57670

// System menu item and hot keys
#define IDM_SYS_ABOUT 16
#define ID_HOTKEY_MAIN 1983
#define ID_HOTKEY_RUN 1984

// Controls
#define IDC_MAIN_TAB 1001
#define IDC_BUTTON1 1010
#define IDC_STATUS 1011
#define IDC_SPY_HWND 1012
#define IDC_SPY_CAPTION 1013
#define IDC_SPY_CLASS 1014
#define IDC_SPY_STYLE 1015
#define IDC_SPY_RECT 1016
#define IDC_SPY_COLOR 1017
#define IDC_CONSOLE 1122
#define IDC_EDITOR 1123
// The application-slot settings dialog
#define IDC_SETTING_EXE_PATH 1002
#define IDC_SETTING_CONFIG_PATH 1003
#define IDC_SETTING_ENABLE 1004
#define IDC_SETTING_BROWSE_EXE 1005
#define IDC_SETTING_BROWSE_CONFIG 1006

// Control bars
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_REBAR 0xE804
