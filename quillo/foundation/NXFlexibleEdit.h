// The multi-line field of the message and settings pages: it grows with its
// text (the page lays its fields out again on WM_SIZE), hands Up and Down at
// its first and last line to the neighbouring fields, pastes text without
// pictograms, can collapse to its first lines behind a "..." marker, and
// turns Enter and tap-and-hold into the page's context menu.
// UI thread only.
#pragma once
#include "platform/framework/GdiObjects.h"
#include "quillo/foundation/NXComAreaSelectEdit.h"
#include "quillo/foundation/NXEllipsisMarker.h"

class NXFlexibleEdit : public NXComAreaSelectEdit {
 public:
  NXFlexibleEdit() = default;

  void SetUpFocusWnd(plat::HWND wnd) { m_upFocus = wnd; }
  void SetDownFocusWnd(plat::HWND wnd) { m_downFocus = wnd; }
  void SetAutoGrow(bool on) { m_autoGrow = on; }
  void SetMenuOnTap(bool on) { m_menuOnTap = on; }
  plat::HWND GetUpFocusWnd() const { return m_upFocus; }
  plat::HWND GetDownFocusWnd() const { return m_downFocus; }
  bool GetMenuOnTap() const { return m_menuOnTap; }
  bool IsReadOnly() const;
  bool IsCollapsed() const { return m_collapsed; }
  // Whether the last tap was a tap-and-hold.
  bool WasHeld() const { return m_held; }

  // Clears the collapsed state and hides the marker; the owner sets the
  // whole text again.
  void Expand();
  void CreateEllipsis();
  // Keeps lines 0..n-1 only and shows the marker. REQUIRES: n < line count.
  virtual void CollapseToLines(int lines);
  // The caret to the first line the page shows of a field seen in part.
  virtual void MoveCaretToFirstVisibleLine();
  // The caret before the last character, scrolled into view.
  virtual void MoveCaretToEnd();
  // The caret as a rectangle the size of "A", in screen coordinates, for the
  // page to scroll into view; false when the caret cannot be read.
  bool GetCaretScreenRect(plat::RECT* rect) const;
  // The text area the parent shows, in the field's client coordinates.
  void GetVisibleTextRect(plat::RECT* rect) const;
  // Keeps the top-left and takes the height the text wants.
  void ResizeToFit();

  bool Advance() override;
  void CalcWindowRect(plat::RECT* clientRect, plat::UINT adjustType = adjustBorder) override;

 protected:
  void PreSubclassWindow() override;

  void OnReflectUpdate();
  void OnReflectChange();
  void OnEditPaste();
  plat::LRESULT OnPaste(plat::WPARAM, plat::LPARAM);
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  plat::HBRUSH CtlColor(plat::CDC* dc, plat::UINT ctlColor);
  plat::UINT OnGetDlgCode();
  void OnSize(plat::UINT type, int cx, int cy);
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  DECLARE_MESSAGE_MAP()

 private:
  // Up or Down that leaves the field: to the neighbour, or the edit's own
  // handling when there is none; a blocked key does nothing.
  void LeaveBy(plat::HWND neighbour, int direction, bool blocked);

  plat::CBrush m_background;
  plat::HWND m_upFocus = nullptr;
  plat::HWND m_downFocus = nullptr;
  bool m_autoGrow = true;
  NXEllipsisMarker m_ellipsis;
  bool m_menuOnTap = false;
  bool m_collapsed = false;
  bool m_held = false;
};
