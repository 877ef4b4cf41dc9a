#pragma once
// Numbers of the dialog templates, controls, system commands, texts and icon.
// IDOK, IDCANCEL and SC_CLOSE are the system's own.
#include "platform/WindowsNames.h"

// Dialog templates
constexpr int IDD_QUORVEL_DIALOG = 102;
constexpr int IDD_QUEUE_DIALOG = 130;

// Icon
constexpr int IDR_MAINFRAME = 128;

// Main window controls (template 102)
constexpr int IDC_DIAGNOSE = 1000;
constexpr int IDC_QUEUE_NAME = 1001;
constexpr int IDC_STATUS = 1002;
constexpr int IDC_CHOOSE_QUEUE = 1003;
constexpr int IDC_TRANSFER_AREAS_A_TO_P = 1004;
constexpr int IDC_SIGN_FIX_TO_NORV = 1005;
constexpr int IDC_TRANSFER_GOING = 1006;
constexpr int IDC_SIGN_NORV_TO_FIX = 1007;
constexpr int IDC_USE_PRIORITY = 1008;
constexpr int IDC_TXT_COMMING = 1009;
constexpr int IDC_TXT_GOING = 1010;
constexpr int IDC_ADD_NODE = 1011;
constexpr int IDC_ADD_TAG = 1012;
constexpr int IDC_ADD_USER_TEXT1 = 1013;
constexpr int IDC_ADD_USER_TEXT2 = 1014;
constexpr int IDC_CONDITION_TYPE = 1015;
constexpr int IDC_CONDITION_TEXT = 1016;
constexpr int IDC_SIGN_MODE_ACK = 1017;
constexpr int IDC_SIGN_MODE_DELETE = 1018;
constexpr int IDC_TXT_LOLO = 1019;
constexpr int IDC_TXT_LO = 1020;
constexpr int IDC_TXT_HI = 1022;
constexpr int IDC_TXT_HIHI = 1023;

// Queue dialog controls (template 130): OK (1), Abbrechen (2) and the combo box
constexpr int IDC_QUEUE_COMBO = 1001;

// System menu commands (low four bits are the system's own)
constexpr unsigned IDM_ABOUTBOX = 16;
constexpr unsigned IDM_QUIT = 32;
constexpr unsigned IDM_DLL_VERSIONS = 48;

// String table
constexpr unsigned IDS_ABOUTBOX = 101;        // "&Info über Quorvel..."
constexpr unsigned IDS_FIX_NOT_FOUND = 102;   // "iFIX nicht gefunden."
constexpr unsigned IDS_QUIT = 103;            // "&Quorvel beenden"
constexpr unsigned IDS_DLL_VERSIONS = 104;    // "&FIX DLL Versionen..."
constexpr unsigned IDS_NOT_INSTALLED = 105;   // "<nicht installiert>"
constexpr unsigned IDS_SERVER_NOT_FOUND = 106;// "Norvicaster nicht gefunden"
constexpr unsigned IDS_START_COUNTDOWN = 107; // "Start in %d Sekunde(n)"
