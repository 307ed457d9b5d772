// The main window's menu commands: when each one is enabled, which text and
// check mark it shows, as one table over what the window shows (focused
// pane, kind of the folder on show, chosen messages, marks). The handlers
// themselves are NXMainFrame's (MainCommands.cc). UI thread only.
#pragma once
#include <cstdint>

#include "platform/windows/WinTypes.h"
#include "quillo/core/WindowMessages.h"

// Commands only the main window has (the shared ones are ID_NX_*).
inline constexpr plat::UINT kCmdImport = 40105;
inline constexpr plat::UINT kCmdReceive = 40117;
inline constexpr plat::UINT kCmdSendAndReceive = 40126;
inline constexpr plat::UINT kCmdRoundReceive = 40122;
inline constexpr plat::UINT kCmdClearServer = 40137;
inline constexpr plat::UINT kCmdVersion = 40150;
inline constexpr plat::UINT kCmdNewFolder = 40111;
inline constexpr plat::UINT kCmdRenameFolder = 40082;
inline constexpr plat::UINT kCmdClassifyAgain = 40084;
inline constexpr plat::UINT kCmdMove = 40109;
inline constexpr plat::UINT kCmdExport = 40103;
inline constexpr plat::UINT kCmdUnprotect = 40139;
inline constexpr plat::UINT kCmdMarkUnread = 40140;
inline constexpr plat::UINT kCmdMarkRead = 40141;
inline constexpr plat::UINT kCmdMarkAllRead = 40142;
inline constexpr plat::UINT kCmdDeleteAll = 40155;
inline constexpr plat::UINT kCmdToggleMarks = 40123;
inline constexpr plat::UINT kCmdMarkAll = 40068;
inline constexpr plat::UINT kCmdUnmarkAll = 40069;
inline constexpr plat::UINT kCmdSortByDate = 40131;
inline constexpr plat::UINT kCmdSortByColumn0 = 40132;
inline constexpr plat::UINT kCmdSortBySubject = 40133;
inline constexpr plat::UINT kCmdPreview = 40151;

// User folders under the inbox and the sent folder together.
inline constexpr int kMaxUserFolders = 20;

// What the window shows when a menu opens.
struct MainCommandContext {
  int focusPane = -1;        // 0 selector, 1 folder tree, 2 message list, -1 other
  uint32_t kind = 0;         // kind of the folder on show (NXFolderKind)
  int chosen = 0;            // 0 nothing, 1 one, 2 several (marks count first)
  bool marked = false;       // at least one list item is marked
  bool listEmpty = true;
  int userFolders = 0;       // read only for the new-folder command
  uint32_t sortState = 0;    // the list's sort state (1-6)
  bool previewShown = true;
};

struct MainCommandState {
  bool enabled = false;
  uint32_t textId = 0;  // 0: the menu's own text stays
  int check = -1;       // -1: not a check item
};

// The state of one of the window's commands; false for a command the table
// does not hold (its handler, if any, keeps it enabled).
bool GetMainCommandState(plat::UINT command, const MainCommandContext& context, MainCommandState* state);
