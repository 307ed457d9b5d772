// The application object and the framework's process-wide state.
//
// One CWinApp-derived object exists per program (a global); AfxWinMain runs
// it: InitApplication, the framework's single-instance step, InitInstance,
// Run (the message loop) and ExitInstance. The single-instance step holds a
// named mutex (the module path with '\' turned into '/') for the process's
// life; when another process held it, it looks for that process's top-level
// window (40 searches 250 ms apart at idle priority), brings it to the
// foreground with bit 0 of its handle set and ends without InitInstance.
//
// Resources: strings, menus, bitmaps and dialog templates load through the
// resource handle, the program's own resources (a null module) until the
// program sets a resource library. UI thread only.
#pragma once
#include <memory>

#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"
#include "platform/modules/Modules.h"
#include "platform/windows/WinTypes.h"

namespace plat {

class NamedMutex;

// The framework's application-title string.
inline constexpr UINT AFX_IDS_APP_TITLE = 0xE000;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(const char16_t* appName = nullptr);
  ~CWinApp() override;

  // ---- Start and end ----
  virtual BOOL InitApplication();
  virtual BOOL InitInstance();
  // The message loop until WM_QUIT; returns ExitInstance's answer.
  virtual int Run();
  virtual int ExitInstance();
  // Idle work: count 0 updates the soft keys of the main and the active
  // window; later counts delete temporary objects. TRUE asks for more.
  virtual BOOL OnIdle(LONG count);
  // Walks PreTranslateMessage from the message's window up to the main window.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // One message of the loop; FALSE at WM_QUIT.
  BOOL PumpMessage();
  // The box of AfxMessageBox (the framework's validation boxes among them):
  // by default the system's, owned by the active window (else the main
  // window) and captioned with the application title.
  virtual int DoMessageBox(const char16_t* prompt, UINT type, UINT helpId);

  // Framework switches the program turns on; they always succeed here.
  void SetRegistryKey(const char16_t* key);
  void EnableControlContainer() {}
  const CString& RegistryKey() const { return m_strRegistryKey; }

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  CString m_pszAppName;     // the application title (string 57344 when present)
  CString m_lpCmdLine;      // the process's command line without the program name
  int m_nCmdShow = SW_SHOW;
  int m_msgCur_exitCode = 0;

 private:
  friend int AfxWinMain(HINSTANCE, HINSTANCE, const char16_t*, int);
  // The single-instance step; FALSE when another instance was brought
  // forward and this one ends.
  BOOL CheckSingleInstance();
  CString m_strRegistryKey;
  std::unique_ptr<NamedMutex> m_instanceMutex;
};

// Runs the application object; the process's exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE prev, const char16_t* cmdLine, int cmdShow);

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
// A loaded module as a resource handle.
HINSTANCE AfxResourceHandleOf(HMODULE module);
// Socket layer start: always succeeds.
BOOL AfxSocketInit(void* data = nullptr);
// A message box with the application title as caption.
int AfxMessageBox(const char16_t* text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT textId, UINT type = MB_OK, UINT helpId = 0);

}  // namespace plat
