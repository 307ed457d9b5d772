/*
 * Registers the framework's frame window class and builds a frame window from a resource id.
 * LoadFrame finds the title and goes through Create to CreateEx; PreCreateWindow supplies the
 * class when none was named. Commands that the frame's own maps leave unhandled go on to the
 * application object.
 */
#include "platform/framework/Frame.h"

#include "platform/drawing/SystemColors.h"
#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Windows.h"

namespace plat {

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const char16_t* AfxRegisterFrameClass() {
  static const char16_t kName[] = u"AfxFrameWnd";
  WNDCLASSW existing{};
  if (GetClassInfoW(AfxGetInstanceHandle(), kName, &existing)) return kName;
  WNDCLASSW wc{};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  // Windows takes a system colour index plus 1 in place of a brush; the 1 keeps colour 0 from
  // reading as no brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = kName;
  RegisterClassW(&wc);
  return kName;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterFrameClass();
  // On the phone a top-level frame fills the work area: its title is shown
  // in the shell's title bar, not in a caption (nor sizing border) of its own.
  if (!(cs.style & WS_CHILD)) cs.style &= ~(WS_CAPTION | WS_THICKFRAME);
  return TRUE;
}

BOOL CFrameWnd::Create(const char16_t* className, const char16_t* title, DWORD style, const RECT& rect,
                       CWnd* parent, const char16_t*, DWORD exStyle, void* context) {
  m_strTitle = title ? title : u"";
  // A default left makes the size default too: with LoadFrame's rectangle, 0 - CW_USEDEFAULT would
  // overflow.
  const bool useDefault = rect.left == CW_USEDEFAULT;
  return CreateEx(exStyle, className, title, style, rect.left, rect.top,
                  useDefault ? CW_USEDEFAULT : rect.right - rect.left,
                  useDefault ? CW_USEDEFAULT : rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr, nullptr,
                  context);
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void* context) {
  m_nIDHelp = resourceId;
  CString title;
  if (!title.LoadString(resourceId)) {
    const CWinApp* app = AfxGetApp();
    if (app) title = app->m_pszAppName;
  } else if (int end = title.Find(u'\n'); end >= 0) {
    title = title.Left(end);
  }
  // FWS_ADDTOTITLE is the framework's own flag, not a window style.
  if (!Create(nullptr, title.GetString(), style & ~FWS_ADDTOTITLE, RECT{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0},
              parent, nullptr, 0, context)) {
    return FALSE;
  }
  return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) return FALSE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// A frame must therefore be made with new, and nothing may touch it after this call.
void CFrameWnd::PostNcDestroy() { delete this; }

}  // namespace plat
