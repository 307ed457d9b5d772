// The class names and window procedures of the common controls, for the
// table of system classes (the controls' own headers hold the rest).
#pragma once
#include "platform/windows/WinTypes.h"

namespace plat {

inline constexpr char16_t kListViewClass[] = u"SysListView32";
inline constexpr char16_t kHeaderClass[] = u"SysHeader32";
inline constexpr char16_t kTreeViewClass[] = u"SysTreeView32";
inline constexpr char16_t kTabControlClass[] = u"SysTabControl32";

LRESULT ListViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT HeaderWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TreeViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT TabControlWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat
