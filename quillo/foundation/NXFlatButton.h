// Flat, owner-drawn labels left of the message pages' fields: the To, Cc and
// Bcc labels (NXAddressButton) and the attachment label
// (NXAttachedFileButton). Arrow keys move from a label to its field, Enter
// or a tap asks the page to pick an address or a file, and typing on an
// address label starts the address in its field. UI thread only.
#pragma once
#include <cstdint>
#include <map>

#include "platform/framework/ButtonCtrls.h"

class NXFlatButton : public plat::CButton {
 public:
  NXFlatButton() = default;

  // The window that takes the focus on a key; a key keeps its first window.
  void SetArrowKeyTarget(uint32_t vk, plat::HWND wnd);
  plat::HWND FindArrowKeyTarget(uint32_t vk) const;
  // A click asks the page for a context menu at the last tap point (the
  // client origin until a tap).
  void SetMenuOnClick(bool on);
  // While positive, the focus rectangle is only the bottom `pixels` of the
  // button; back to 0 when the focus leaves.
  void SetFocusRectHeight(int pixels) { m_focusRectHeight = pixels; }
  // In screen coordinates.
  void GetFocusRect(plat::RECT* rect) const;

  void DrawItem(plat::DRAWITEMSTRUCT* dis) override;

 protected:
  plat::UINT OnGetDlgCode();
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnReflectClicked();
  void OnKillFocus(plat::CWnd* newWnd);
  // Posts the command to the parent, when there is one.
  void PostToParent(plat::UINT command) const;
  DECLARE_MESSAGE_MAP()

 private:
  std::map<uint32_t, plat::HWND> m_keyTargets;
  bool m_menuOnClick = false;
  plat::POINT m_tapPoint{0, 0};
  int m_focusRectHeight = 0;
};

class NXAddressButton : public NXFlatButton {
 protected:
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnReflectClicked();
  // A typed character goes on to the field at the right, in direct input.
  void OnChar(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
  DECLARE_MESSAGE_MAP()
};

class NXAttachedFileButton : public NXFlatButton {
 protected:
  // Right into an empty attachment list picks a file instead.
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  void OnReflectClicked();
  DECLARE_MESSAGE_MAP()
};
