// Resource identifiers of the launcher (shared by launcher.rc and the code).
#pragma once

#define IDD_LAUNCHER_DIALOG 102
#define IDR_MAINFRAME 128
#define IDB_BANNER 129
#define IDB_ARCADE_LOGO 131

#define IDC_SETUP 1000
#define IDC_PROFILER 1001
#define IDC_README 1003
#define IDC_WEBSITE 1004
#define IDC_UNINSTALL 1005
#define IDC_INSTALL_ARCADE 1006
#define IDC_EXIT 1008
#define IDC_PLAY 1009
#define IDC_LAUNCH_ARCADE 1010
