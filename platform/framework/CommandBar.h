// CCommandBar: the frame's soft-key menu bar as a framework object. Create
// makes an empty bar owned by the parent; InsertMenuBar puts the bar of a
// menu resource (through the resource handle) in its place. The bar goes
// with the object. UI thread only.
#pragma once
#include "platform/framework/Wnd.h"

namespace plat {

inline constexpr UINT AFX_IDW_MENUBAR = 0xE800;

class CCommandBar : public CWnd {
  DECLARE_DYNAMIC(CCommandBar)
 public:
  CCommandBar() = default;
  ~CCommandBar() override;

  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_MENUBAR);
  // FALSE (the empty bar kept) when the resource cannot be loaded.
  BOOL InsertMenuBar(UINT menuBarId);
  // Create and InsertMenuBar in one, without making the empty bar first;
  // FALSE and no bar when the resource cannot be loaded.
  BOOL CreateWithMenuBar(CWnd* parent, UINT menuBarId, UINT id = AFX_IDW_MENUBAR);
  // The bar's menu: its keys, and the popups of popup keys.
  HMENU GetMenu() const;
  // Framework bar style bits, kept for the program.
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style; }

 private:
  BOOL Make(DWORD flags, UINT menuBarId);
  CWnd* m_pOwner = nullptr;
  UINT m_nID = AFX_IDW_MENUBAR;
  DWORD m_dwStyle = 0;
};

}  // namespace plat
