// CFrameWnd: the program's main window. LoadFrame makes it from a resource
// id (title from the string of that id, else the application title; icon of
// that id), with the class PreCreateWindow names; a top-level frame has no
// caption or sizing border (the shell's title bar shows its title). A class
// the program made as a copy of the framework's frame class is used under a
// "WCE_" copy of its name, which is how other processes find the window. The frame deletes
// itself after its window is gone; the main window's end ends the program.
// Commands go to the frame's maps, then to the application object.
// UI thread only.
#pragma once
#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"

namespace plat {

inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

// The framework's frame window class, registered on first use; programs copy
// it (GetClassInfoW) to make a class of their own.
const char16_t* AfxRegisterFrameClass();

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd() = default;

  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, void* context = nullptr);
  BOOL Create(const char16_t* className, const char16_t* title, DWORD style = WS_OVERLAPPEDWINDOW,
              const RECT& rect = RECT{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0}, CWnd* parent = nullptr,
              const char16_t* menuName = nullptr, DWORD exStyle = 0, void* context = nullptr);

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void PostNcDestroy() override;

  const CString& GetTitle() const { return m_strTitle; }
  void SetTitle(const char16_t* title) { m_strTitle = title ? title : u""; }

 protected:
  CString m_strTitle;
  UINT m_nIDHelp = 0;
};

}  // namespace plat
