#include "quillo/foundation/NXDropDownFolderTreeCtrl.h"

#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXDropDownFolderTreeCtrl, NXFolderTreeCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_KILLFOCUS()
  ON_NOTIFY_REFLECT(NM_RETURN, OnReturn)
END_MESSAGE_MAP()

bool NXDropDownFolderTreeCtrl::SelectFolder(uint32_t folderId) {
  if (!NXFolderTreeCtrl::SelectFolder(folderId)) return false;
  m_lastFolderId = folderId;
  return true;
}

void NXDropDownFolderTreeCtrl::RestoreSelection() {
  uint32_t selected = 0;
  if (GetSelectedFolderId(&selected) && selected != m_lastFolderId) SelectFolder(m_lastFolderId);
}

BOOL NXDropDownFolderTreeCtrl::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd) return NXFolderTreeCtrl::PreTranslateMessage(msg);
  HTREEITEM item = GetSelectedItem();
  if (!item) return NXFolderTreeCtrl::PreTranslateMessage(msg);
  const bool hasChildren = ItemHasChildren(item) != FALSE;
  const bool expanded = (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
  // Keys that would take the caret off the items are kept from the tree:
  // the dialog would move the focus out of the drop-down otherwise.
  switch (msg->wParam) {
    case VK_LEFT:
      if (hasChildren && !expanded) return TRUE;
      break;
    case VK_UP:
      if (!GetPrevVisibleItem(item)) return TRUE;
      break;
    case VK_RIGHT:
      if (!hasChildren) return TRUE;
      break;
    case VK_DOWN:
      if (!GetNextVisibleItem(item)) return TRUE;
      break;
    case VK_RETURN:
      // Straight to the tree (its NM_RETURN takes the folder), not to the
      // dialog's default button.
      ::plat::DispatchMessageW(msg);
      return TRUE;
    default: break;
  }
  return NXFolderTreeCtrl::PreTranslateMessage(msg);
}

void NXDropDownFolderTreeCtrl::OnLButtonDown(UINT, POINT pt) {
  UINT flags = 0;
  HTREEITEM item = HitTest(pt, &flags);
  if (!item || !(flags & TVHT_ONITEM)) return;
  SelectItem(item);
  ::plat::PostMessageW(::plat::GetParent(m_hWnd), WM_NX_CLOSEDROPDOWN, 1, 0);
}

void NXDropDownFolderTreeCtrl::OnKillFocus(CWnd* newWnd) {
  // The page's kill-focus handler asks where the focus went.
  m_focusTaker = newWnd ? newWnd->GetSafeHwnd() : nullptr;
  Default();
}

void NXDropDownFolderTreeCtrl::OnReturn(NMHDR*, LRESULT* result) {
  ::plat::PostMessageW(::plat::GetParent(m_hWnd), WM_NX_CLOSEDROPDOWN, 1, 0);
  *result = 0;
}
