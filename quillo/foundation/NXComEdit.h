// A single-line field of the settings pages with the Copy, Cut and Paste
// commands and the edit menu on tap-and-hold. UI thread only.
#pragma once
#include "platform/framework/EditCtrls.h"

class NXComEdit : public plat::CEdit {
 public:
  NXComEdit() = default;

 protected:
  void OnEditCopy();
  void OnEditCut();
  void OnEditPaste();
  // Copy and Cut need a selection, Paste text on the clipboard.
  void OnUpdateNeedsSelection(plat::CCmdUI* ui);
  void OnUpdatePaste(plat::CCmdUI* ui);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  DECLARE_MESSAGE_MAP()
};
