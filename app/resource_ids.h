// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers of the window program's resources, controls and commands; read by
// the resource compiler and by the program, so plain macros.
#pragma once

#define IDD_MAIN 101
#define IDI_PROGRAM 114
#define IDR_DONE_SOUND 115
#define IDR_TASK_MENU 116
#define IDB_THUMB_16 118
#define IDB_THUMB_20 119
#define IDB_THUMB_24 120

#define IDC_LIST 1001
#define IDC_ADD_VIDEO 1002
#define IDC_AFTER_COMBO 1003
#define IDC_AFTER_LABEL 1004
#define IDC_PRESETS_GROUP 1005
#define IDC_PAUSE 1006
#define IDC_FIRST_PRESET 1007

#define IDM_PLAY_SOURCE 40001
#define IDM_PLAY_RESULT 40002
#define IDM_OPEN_FOLDER 40003
#define IDM_RETRY 40004
#define IDM_REMOVE 40005
#define IDM_REMOVE_FINISHED 40006
#define IDM_REMOVE_SUBSEQUENT 40007
#define IDM_REMOVE_ALL 40008

#define IDM_STAY_ON_TOP 40101
#define IDM_ABOUT 40102
