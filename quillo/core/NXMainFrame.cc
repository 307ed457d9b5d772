#include "quillo/core/NXMainFrame.h"

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/Handover.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"

// The framework's message-map entries name TRUE unqualified.
using plat::TRUE;

namespace {

constexpr char16_t kOwnClass[] = u"QuilloMainFrame";
constexpr plat::UINT kProgramIcon = 147;

}  // namespace

BEGIN_MESSAGE_MAP(NXMainFrame, plat::CFrameWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_MESSAGE(WM_NX_HOOK, OnOrderlyClose)
END_MESSAGE_MAP()

plat::BOOL NXMainFrame::PreCreateWindow(plat::CREATESTRUCTW& cs) {
  if (!plat::CFrameWnd::PreCreateWindow(cs)) return plat::FALSE;
  plat::WNDCLASSW wc{};
  if (!plat::GetClassInfoW(plat::AfxGetInstanceHandle(), kOwnClass, &wc)) {
    if (!plat::GetClassInfoW(plat::AfxGetInstanceHandle(), plat::AfxRegisterFrameClass(), &wc)) return plat::FALSE;
    // The icon is the program's own, whatever the resource handle is.
    wc.hIcon = plat::LoadIconW(nullptr, plat::MAKEINTRESOURCEW(kProgramIcon));
    wc.lpszClassName = kOwnClass;
    if (!plat::RegisterClassW(&wc)) return plat::FALSE;
  }
  cs.lpszClass = kOwnClass;
  if (g_startForKmail || g_startUnattended) cs.style &= ~plat::WS_VISIBLE;
  return plat::TRUE;
}

int NXMainFrame::OnCreate(plat::CREATESTRUCTW* cs) {
  if (plat::CFrameWnd::OnCreate(cs) == -1) return -1;
  SetWindowText(kMainFrameTitle);
  RegisterMainWindow(GetSafeHwnd());
  return 0;
}

plat::LRESULT NXMainFrame::WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (IsCloseDialogsRequest(message)) {
    RunCloseDialogsRequest(GetSafeHwnd());
    return 0;
  }
  if (IsHandoverMessage(message)) return HandleHandoverMessage(GetSafeHwnd(), message, wParam, lParam);
  return plat::CFrameWnd::WindowProc(message, wParam, lParam);
}

void NXMainFrame::OnClose() { PostCloseDialogsRequest(); }

plat::LRESULT NXMainFrame::OnOrderlyClose(plat::WPARAM, plat::LPARAM) {
  g_closingDialogs = false;
  g_errorsMuted = false;
  DestroyWindow();
  return 0;
}

void NXMainFrame::OnDestroy() {
  ShutdownDataLayer();
  plat::CFrameWnd::OnDestroy();
}
