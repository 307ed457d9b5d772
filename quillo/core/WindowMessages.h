// The program's private window messages and the command ids that more than
// one window sends or handles: one number, one meaning, program-wide. Unless
// a comment says "sent", a message is posted; parameters not named are 0.
// Messages that carry a pointer are always sent, never posted.
#pragma once
#include "platform/windows/WinTypes.h"

// ---- Private messages, WM_USER + 100 to WM_USER + 140 ----
inline constexpr plat::UINT WM_NX_SPLITMOVED = 0x464;           // sent
inline constexpr plat::UINT WM_NX_COMPOSEFROMCMDLINE = 0x465;   // wParam handwritten flag; result 0 or -1 (no account)
inline constexpr plat::UINT WM_NX_FOLDERCHANGED = 0x466;        // wParam folder id
inline constexpr plat::UINT WM_NX_MAILTOTOOLONG = 0x467;        // a command line's "mailto:" text was too long
inline constexpr plat::UINT WM_NX_RECEIVECARRIERMAIL = 0x468;
inline constexpr plat::UINT WM_NX_NOACCOUNTNOTICE = 0x469;
inline constexpr plat::UINT WM_NX_SETWINDOWFLAGS = 0x46A;       // sent; wParam bits to set
inline constexpr plat::UINT WM_NX_CLEARWINDOWFLAGS = 0x46B;     // sent; wParam bits to clear
inline constexpr plat::UINT WM_NX_TESTWINDOWFLAGS = 0x46C;      // sent; wParam bits; result 1 when any is set
inline constexpr plat::UINT WM_NX_GETWINDOWFLAGS = 0x46D;       // sent; result the flag word
inline constexpr plat::UINT WM_NX_GETACTIVEWINDOW = 0x46E;      // sent; result the UI thread's active window
inline constexpr plat::UINT WM_NX_SELECTLASTACCOUNT = 0x46F;
inline constexpr plat::UINT WM_NX_REFRESHLIST = 0x470;
inline constexpr plat::UINT WM_NX_CHGTITLE = 0x471;             // wParam 0 connecting, 1 title, 2 finishing, 3 blank
inline constexpr plat::UINT WM_NX_PROGRESS = 0x472;             // wParam done, lParam total
inline constexpr plat::UINT WM_NX_SUBPROGRESS = 0x473;          // wParam done, lParam total
inline constexpr plat::UINT WM_NX_HANDOVERWARNING = 0x474;      // wParam the message id of a command line's warning
inline constexpr plat::UINT WM_NX_CENTERNAMENOTICE = 0x475;
inline constexpr plat::UINT WM_NX_PREVMESSAGE = 0x477;          // sent; wParam id, lParam uint32_t* answer or 0
inline constexpr plat::UINT WM_NX_NEXTMESSAGE = 0x478;          // sent; as WM_NX_PREVMESSAGE
inline constexpr plat::UINT WM_NX_SHOWNEIGHBOURMESSAGE = 0x479; // wParam 1 previous, 0 next
inline constexpr plat::UINT WM_NX_GETFOLDERKIND = 0x47A;        // sent; result the kind 0-6
inline constexpr plat::UINT WM_NX_GETFOLDERID = 0x47B;          // sent; result the folder id
inline constexpr plat::UINT WM_NX_AREASELECT = 0x47C;           // wParam 1 begins, 2 marking, 0 ends; lParam the edit
inline constexpr plat::UINT WM_NX_FIELDWARNING = 0x47D;         // lParam the field
inline constexpr plat::UINT WM_NX_PADINPUT = 0x47E;             // sent; wParam 1 pictogram code, 2 text pointer
inline constexpr plat::UINT WM_NX_ENTERUNATTENDED = 0x47F;
inline constexpr plat::UINT WM_NX_FIELDEDGE = 0x480;            // sent; wParam 1-4, lParam the next focus
inline constexpr plat::UINT WM_NX_FOCUSNEIGHBOUR = 0x481;       // sent; wParam 1 previous, 2 next
inline constexpr plat::UINT WM_NX_COMPOSEFORACCOUNT = 0x482;    // wParam handwritten flag
inline constexpr plat::UINT WM_NX_CMDLINERECEIVED = 0x483;
inline constexpr plat::UINT WM_NX_DETAILPOPUPMOVED = 0x484;     // sent
inline constexpr plat::UINT WM_NX_OPENDROPDOWN = 0x485;
inline constexpr plat::UINT WM_NX_CLOSEDROPDOWN = 0x486;        // wParam 1 take the folder, 0 drop it
inline constexpr plat::UINT WM_NX_SETADDRESS = 0x487;           // sent; wParam the address text
inline constexpr plat::UINT WM_NX_RELAYOUT = 0x488;
inline constexpr plat::UINT WM_NX_SHOWDETAILPOPUP = 0x489;      // sent; wParam 1 show, 0 hide
inline constexpr plat::UINT WM_NX_FOCUSTABS = 0x48A;            // sent
inline constexpr plat::UINT WM_NX_UPDATEDECORATIONBAR = 0x48B;  // sent
inline constexpr plat::UINT WM_NX_FOCUSDECORATIONBAR = 0x48C;   // sent

// ---- Further private messages ----
inline constexpr plat::UINT WM_NX_CLOSEDIALOGS = 0x632;         // posted to the application's main window
inline constexpr plat::UINT WM_NX_MSGBOXSTATE = 0x8001;         // sent; wParam 1 a box opens, 0 it closed
inline constexpr plat::UINT WM_NX_GETSHEETMODE = 0x8002;        // sent; result the sheet's mode 0-5
inline constexpr plat::UINT WM_NX_HOOK = 0x8003;
inline constexpr plat::UINT WM_NX_ASKPASSWORD = 0x8004;  // sent to the progress dialog; lParam NXPasswordRequest*; result IDOK when typed
inline constexpr plat::UINT WM_NX_MESSAGECHANGED = 0x8005;  // to the main window; wParam the message id
inline constexpr plat::UINT WM_NX_TIMEDFAILURES = 0x8010;   // posted to the main window: tell what timed receives kept
inline constexpr plat::UINT WM_NX_OPENINGSIZECHECK = 0x8011;  // posted to an HTML compose page as it opens
// WM_NX_TIMEDFAILURES's wParam from a failing receive: only if the program is in front.
inline constexpr plat::WPARAM kTimedFailuresIfInFront = 1;

// To the carrier's short-message program (wParam 0x1402).
inline constexpr plat::UINT WM_BREVINOTE_ADDRESS = 0x1402;

// Open-window flags of WM_NX_SETWINDOWFLAGS and its kin.
inline constexpr plat::UINT kViewWindowOpen = 1;
inline constexpr plat::UINT kComposeWindowOpen = 2;

// ---- Command ids shared by several windows (WM_COMMAND, low word) ----
inline constexpr plat::UINT ID_NX_SELECTALL = 2502;
inline constexpr plat::UINT ID_NX_DELETE = 2528;
inline constexpr plat::UINT ID_NX_FORWARD = 2539;
inline constexpr plat::UINT ID_NX_REPLY = 2562;
inline constexpr plat::UINT ID_NX_LINKACTION1 = 40066;
inline constexpr plat::UINT ID_NX_ATTACH = 40070;
inline constexpr plat::UINT ID_NX_BACK = 40079;
inline constexpr plat::UINT ID_NX_ADDADDRESS = 40083;
inline constexpr plat::UINT ID_NX_RECEIVEREST = 40094;
inline constexpr plat::UINT ID_NX_EDITASNEW = 40098;
inline constexpr plat::UINT ID_NX_WORKFAILED = 40101;  // lParam the progress dialog's handle
inline constexpr plat::UINT ID_NX_WORKDONE = 40114;
inline constexpr plat::UINT ID_NX_PROTECT = 40115;
inline constexpr plat::UINT ID_NX_REPLYALL = 40121;
inline constexpr plat::UINT ID_NX_SEND = 40125;
inline constexpr plat::UINT ID_NX_ACCOUNTSETTINGS = 40127;
inline constexpr plat::UINT ID_NX_CLASSIFYFROMMAIL = 40128;
inline constexpr plat::UINT ID_NX_RECEIVESETTINGS = 40129;
inline constexpr plat::UINT ID_NX_LINKACTION2 = 40136;
inline constexpr plat::UINT ID_NX_PADSELECT = 40147;
inline constexpr plat::UINT ID_NX_REMOVEATTACHMENTS = 40154;
inline constexpr plat::UINT ID_NX_OPENINBROWSER = 40182;
inline constexpr plat::UINT ID_NX_NEWTEXT = 40187;
inline constexpr plat::UINT ID_NX_NEWHTML = 40188;
inline constexpr plat::UINT ID_NX_NEWHANDWRITTEN = 40189;
inline constexpr plat::UINT ID_NX_SAVEASTEMPLATE = 40198;

// Registers the messages whose parameter points to a text with the session,
// so that a send from another process carries a copy. Call once at start-up.
void RegisterTextMessages();
