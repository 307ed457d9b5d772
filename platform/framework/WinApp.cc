// The application object: start, the single-instance step, the message loop
// with its idle work, and the resource handle.
#include "platform/framework/WinApp.h"

#include "platform/framework/GdiObjects.h"
#include "platform/framework/Menu.h"
#include "platform/sync/NamedMutex.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"

namespace plat {

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

// Set by the CWinApp constructor, so a global application object is registered before AfxWinMain
// looks for it.
CWinApp* g_app = nullptr;
HINSTANCE g_instance = nullptr;
HINSTANCE g_resources = nullptr;

// Searches and the pause between them while another instance starts.
constexpr int kInstanceSearches = 40;
constexpr uint32_t kInstanceSearchPauseMs = 250;

// Folds only the ASCII letters A to Z; other characters must match exactly when two module paths
// are compared.
std::u16string Folded(std::u16string s) {
  for (auto& ch : s)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  return s;
}

struct InstanceSearch {
  std::u16string path;  // folded
  DWORD self;
  HWND found = nullptr;
};

// EnumWindows callback: FALSE ends the enumeration at the first match, TRUE goes on to the next
// window. lParam carries the InstanceSearch that receives the handle.
BOOL FindInstanceWindow(HWND hwnd, LPARAM lParam) {
  auto* search = reinterpret_cast<InstanceSearch*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  std::u16string path;
  // Untitled windows (a menu bar, a tracked menu) stand in front of the
  // program's own windows and are never what the user brings forward.
  if (process != search->self && GetWindowTextLengthW(hwnd) > 0 && GetWindowModuleFileName(hwnd, &path) &&
      Folded(path) == search->path) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

CWinApp::CWinApp(const char16_t* appName) {
  g_app = this;
  if (appName) m_pszAppName = appName;
}

CWinApp::~CWinApp() {
  // An object that a later one has replaced must not clear the newer registration.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return m_msgCur_exitCode; }

BOOL CWinApp::CheckSingleInstance() {
  char16_t module[260 + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, module, 261);
  std::u16string name(module, length);
  for (auto& ch : name)
    if (ch == u'\\') ch = u'/';
  // The mutex lives in a member, so it is held as long as the application object and later starts
  // find it. Only the slashes of the name change; its letter case stays.
  m_instanceMutex = std::make_unique<NamedMutex>(name);
  if (!m_instanceMutex->AlreadyExisted()) return TRUE;
  InstanceSearch search{Folded(std::u16string(module, length)), GetCurrentProcessId()};
  for (int attempt = 0; attempt < kInstanceSearches; ++attempt) {
    EnumWindows(&FindInstanceWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      // Bit 0 brings the running instance's modal dialog forward with it.
      SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(search.found) | 1));
      return FALSE;
    }
    Sleep(kInstanceSearchPauseMs);
  }
  // After 40 pauses of 250 ms, 10 seconds in all, no window has turned up and this instance starts
  // normally.
  return TRUE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
  return CWnd::WalkPreTranslateTree(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, msg);
}

BOOL CWinApp::PumpMessage() {
  MSG msg{};
  if (!GetMessageW(&msg, nullptr, 0, 0)) {
    // wParam of WM_QUIT is the value given to PostQuitMessage; ExitInstance returns it later.
    m_msgCur_exitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  // A message taken during pre-translation is neither translated nor dispatched, so its window
  // does not see it.
  if (!PreTranslateMessage(&msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return TRUE;
}

BOOL CWinApp::OnIdle(LONG count) {
  if (count == 0) {
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    if (main && IsWindow(main)) SendMessageW(main, WM_IDLEUPDATECMDUI, TRUE, 0);
    HWND active = GetActiveWindow();
    // The main window was updated just above, so it is left out here; a window without a permanent
    // object is skipped too.
    if (active && active != main && CWnd::FromHandlePermanent(active))
      SendMessageW(active, WM_IDLEUPDATECMDUI, TRUE, 0);
    return TRUE;
  }
  // Wrappers that FromHandle made for unknown handles end here, so a pointer to one must not be
  // kept across messages.
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  AfxDeleteTempGdiObjects();
  return FALSE;
}

int CWinApp::Run() {
  for (;;) {
    MSG peek{};
    // The count starts at 0 again whenever the queue has run dry. With the default OnIdle, count 0
    // updates the keys, count 1 deletes the temporaries and returns FALSE, which ends the idle
    // work.
    for (LONG count = 0; !PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);) {
      if (!OnIdle(count++)) break;
    }
    // PM_NOREMOVE left the message in the queue for PumpMessage. When idle work is over and
    // nothing waits, PumpMessage blocks in GetMessageW.
    do {
      if (!PumpMessage()) return ExitInstance();
    } while (PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE));
  }
}

void CWinApp::SetRegistryKey(const char16_t* key) { m_strRegistryKey = key ? key : u""; }

int AfxWinMain(HINSTANCE instance, HINSTANCE, const char16_t* cmdLine, int cmdShow) {
  CWinApp* app = g_app;
  if (!app) return -1;
  g_instance = instance;
  app->m_hInstance = instance;
  app->m_lpCmdLine = cmdLine ? cmdLine : u"";
  app->m_nCmdShow = cmdShow;
  // A title given to the constructor wins; the string resource is read only when there is none.
  if (app->m_pszAppName.IsEmpty()) app->m_pszAppName.LoadString(AFX_IDS_APP_TITLE);
  if (!app->InitApplication()) return -1;
  // Ends with 0 and without ExitInstance, since InitInstance has not run.
  if (!app->CheckSingleInstance()) return 0;
  if (!app->InitInstance()) {
    // InitInstance may fail after it has made the main window, so that window is destroyed before
    // ExitInstance.
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_instance; }
HINSTANCE AfxGetResourceHandle() { return g_resources; }
void AfxSetResourceHandle(HINSTANCE resources) { g_resources = resources; }
HINSTANCE AfxResourceHandleOf(HMODULE module) { return reinterpret_cast<HINSTANCE>(module); }
BOOL AfxSocketInit(void*) { return TRUE; }

int CWinApp::DoMessageBox(const char16_t* prompt, UINT type, UINT) {
  HWND owner = GetActiveWindow();
  if (!owner && m_pMainWnd) owner = m_pMainWnd->m_hWnd;
  return MessageBoxW(owner, prompt ? prompt : u"", m_pszAppName.GetString(), type);
}

int AfxMessageBox(const char16_t* text, UINT type, UINT helpId) {
  // Goes through the virtual DoMessageBox, so a program can replace the box; without an
  // application object the caption is empty.
  if (g_app) return g_app->DoMessageBox(text, type, helpId);
  return MessageBoxW(GetActiveWindow(), text ? text : u"", u"", type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  CString text;
  text.LoadString(textId);
  return AfxMessageBox(text.GetString(), type, helpId);
}

}  // namespace plat
