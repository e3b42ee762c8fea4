// Resource and control ids of the Win32 window's resource script
// (orlant.rc). Plain #defines, so the resource compiler reads this file as
// well as C++; win32_window.cpp checks that the control ids equal the ones
// the core uses (platform/ids.h).
#pragma once

// The program's icon, the first of each Windows program (written by the
// build from resources/windows/program.rc.in); the window can load it with
// LoadImage for its title bar and the task bar.
#define IDI_ORLANT 1

// Dialog templates.
#define IDD_MAIN 101           // the main window
#define IDD_PROGRAM_NAME 103   // one line: a program's name on the unit
#define IDD_SERVICE_PANEL 110  // the service panel, a child of the main window

// Controls of the main window.
#define IDC_COM1 1010
#define IDC_COM2 1011
#define IDC_COM3 1012
#define IDC_COM4 1013
#define IDC_NEXT 1016
#define IDC_BACK 1017
#define IDC_PROMPT 1026
#define IDC_HEADING 1027
#define IDC_TEXT2 1028
#define IDC_TEXT1 1029
#define IDC_CLOSE 1030

// The service panel's list and status line.
#define IDC_LOG_LIST 1002
#define IDC_STATUS_LINE 1008

// Controls of the program-name dialog.
#define IDC_PROGRAM_NAME 1000
#define IDC_PROGRAM_NAME_LABEL 1101

// The window's own controls, which the core never names.
#define IDC_SERVICE_TOGGLE 1100  // opens and closes the service panel
#define IDC_PANEL_RULE 1102      // the line between the guide and the panel
