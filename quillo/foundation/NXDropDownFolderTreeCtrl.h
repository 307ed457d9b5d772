// The folder tree that drops down under the target folder page's combo box
// like its list: it remembers the folder last taken, so that a tree closed
// without taking goes back to it, keeps the arrow keys inside its items and
// hands taps and Enter back to its page (WM_NX_CLOSEDROPDOWN, take = 1).
// UI thread only.
#pragma once
#include <cstdint>

#include "quillo/foundation/NXFolderTreeCtrl.h"

class NXDropDownFolderTreeCtrl : public NXFolderTreeCtrl {
 public:
  NXDropDownFolderTreeCtrl() = default;

  // The base's selection; the id is remembered when it succeeded.
  bool SelectFolder(uint32_t folderId) override;
  // Selects the remembered folder again when the selection moved away.
  void RestoreSelection();
  uint32_t rememberedFolder() const { return m_lastFolderId; }
  // The window that took the focus when the tree last lost it.
  plat::HWND focusTaker() const { return m_focusTaker; }

  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

 protected:
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnKillFocus(plat::CWnd* newWnd);
  void OnReturn(plat::NMHDR* header, plat::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  uint32_t m_lastFolderId = 0;
  plat::HWND m_focusTaker = nullptr;
};
