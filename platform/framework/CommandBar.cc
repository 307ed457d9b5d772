/*
 * Makes a soft-key bar through the shell and ties its window to a framework object. The creating
 * methods record the owner, and they and InsertMenuBar go through Make, which swaps the new bar
 * in.
 */
#include "platform/framework/CommandBar.h"

#include "platform/framework/WinApp.h"
#include "platform/shell/MenuBar.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"

namespace plat {

IMPLEMENT_DYNAMIC(CCommandBar, CWnd)

CCommandBar::~CCommandBar() {
  if (m_hWnd) DestroyWindow();
}

BOOL CCommandBar::Make(DWORD flags, UINT menuBarId) {
  // InsertMenuBar has no owner to work with until a creating method has run.
  if (!m_pOwner) return FALSE;
  SHMENUBARINFO info{};
  info.cbSize = sizeof(info);
  info.hwndParent = m_pOwner->m_hWnd;
  info.dwFlags = flags;
  info.nToolBarId = menuBarId;
  info.hInstRes = AfxGetResourceHandle();
  // The new bar is made before the old one is touched, so a failure leaves the old bar in place.
  if (!SHCreateMenuBar(&info) || !info.hwndMB) return FALSE;
  // Subclassed, so the map forgets the bar when it goes with its owner.
  if (HWND old = UnsubclassWindow()) ::plat::DestroyWindow(old);
  return SubclassWindow(info.hwndMB);
}

BOOL CCommandBar::Create(CWnd* parent, DWORD, UINT id) {
  if (!parent || m_hWnd) return FALSE;
  m_pOwner = parent;
  m_nID = id;
  return Make(SHCMBF_EMPTYBAR, 0);
}

BOOL CCommandBar::InsertMenuBar(UINT menuBarId) { return Make(SHCMBF_HMENU, menuBarId); }

BOOL CCommandBar::CreateWithMenuBar(CWnd* parent, UINT menuBarId, UINT id) {
  if (!parent || m_hWnd) return FALSE;
  m_pOwner = parent;
  m_nID = id;
  return Make(SHCMBF_HMENU, menuBarId);
}

HMENU CCommandBar::GetMenu() const {
  return m_hWnd ? reinterpret_cast<HMENU>(SendMessageW(m_hWnd, SHCMBM_GETMENU, 0, 0)) : nullptr;
}

}  // namespace plat
