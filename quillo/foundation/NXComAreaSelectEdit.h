// An edit field with the area-selection mode and scroll bars that appear
// only while the text outgrows the field. UI thread only.
#pragma once
#include "platform/framework/EditCtrls.h"
#include "platform/framework/GdiObjects.h"
#include "quillo/foundation/NXAreaSelector.h"

class NXComAreaSelectEdit : public plat::CEdit, public NXAreaSelector {
 public:
  NXComAreaSelectEdit() = default;
  // The window goes first: a font still in use cannot be deleted.
  ~NXComAreaSelectEdit() override;

  // Shows or hides each scroll bar as the text's extent asks; runs on every
  // change.
  void UpdateScrollBars();

 protected:
  // The field's own 24-pixel font.
  void PreSubclassWindow() override;

  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnChar(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  plat::UINT OnGetDlgCode();
  plat::BOOL OnReflectKillFocus();
  void OnReflectChange();
  DECLARE_MESSAGE_MAP()

  plat::CFont m_font;
  bool m_hScrollShown = false;
  bool m_vScrollShown = false;
};
