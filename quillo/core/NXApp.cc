/*
 * Starts the program in two stages and shuts it down again. InitApplication uses a named mutex to
 * learn whether another instance exists, and passes that instance's window, or null, to
 * HandleCommandLine, whose result decides whether start-up goes on. InitInstance then prepares
 * sockets, COM, resources and edit controls before it creates the main frame, since the frame is
 * loaded from those resources. The message boxes at the end serve the rest of the program.
 */
#include "quillo/core/NXApp.h"

#include <memory>

#include "platform/contacts/Pim.h"
#include "platform/files/Files.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/modules/Modules.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/shell/Shell.h"
#include "platform/sound/Sound.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/CaseFold.h"
#include "platform/time/Time.h"
#include "platform/windows/Session.h"
#include "platform/windows/Windows.h"
#include "quillo/core/CommandLine.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/LMessageBox.h"
#include "quillo/pads/NXPictureCharSet.h"
#include "quillo/foundation/MessageBoxes.h"

namespace {

constexpr plat::UINT kFrameResource = 147;
constexpr uint32_t kSocketFailureMessage = 20001;
constexpr uint32_t kLowStorageMessage = 20071;

std::u16string OwnModulePath() {
  char16_t path[261] = {};
  // The returned length bounds the string, so a failed call, which returns 0, gives an empty path.
  plat::DWORD n = plat::GetModuleFileNameW(nullptr, path, 261);
  return std::u16string(path, n);
}

struct SearchState {
  std::u16string modulePath;
  bool found = false;
};

// Called by EnumWindows for each top-level window; FALSE stops the enumeration at the first match,
// and the result travels back through the SearchState behind lParam.
plat::BOOL FindWindowOfModule(plat::HWND hwnd, plat::LPARAM lParam) {
  auto* state = reinterpret_cast<SearchState*>(lParam);
  std::u16string path;
  if (plat::GetWindowModuleFileName(hwnd, &path) && plat::EqualNoCase(path, state->modulePath)) {
    state->found = true;
    return plat::FALSE;
  }
  return plat::TRUE;
}

}  // namespace

void SetProgramModulePath() { plat::SetModuleFileName(kProgramModulePath); }

std::u16string InstanceMutexName() {
  std::u16string name = OwnModulePath();
  // A backslash has a meaning of its own in kernel object names, so a raw path would not do as
  // one: \Program Files\Quillo\Quillo.exe becomes /Program Files/Quillo/Quillo.exe.
  for (char16_t& c : name)
    if (c == u'\\') c = u'/';
  return name;
}

plat::HWND FindRunningInstance() {
  SearchState state{OwnModulePath()};
  // An instance may hold the mutex name before it has a window, hence the retries: 40 waits of 250
  // ms make about 10 seconds. Any top-level window of the module ends the wait; the main window is
  // then looked up by class and title.
  for (int attempt = 0; attempt < kInstanceSearchAttempts; ++attempt) {
    plat::EnumWindows(FindWindowOfModule, reinterpret_cast<plat::LPARAM>(&state));
    if (state.found) return plat::FindWindowW(kMainFrameClass, kMainFrameTitle);
    plat::Sleep(kInstanceSearchWaitMs);
  }
  return nullptr;
}

void CheckStorageSpace(plat::HWND owner) {
  uint64_t free = 0;
  // A failed query gives no warning. Exactly 1048576 free bytes give none either; one byte less
  // does.
  if (!plat::GetDiskFreeSpaceEx(u"\\", &free, nullptr, nullptr)) return;
  if (free < kLowStorageBytes) ShowWarningText(owner, StorageMessageText(kLowStorageMessage));
}

NXApp::NXApp() : plat::CWinApp(u"T-LUMA5メール") {}

plat::BOOL NXApp::InitApplication() {
  plat::BOOL base = plat::CWinApp::InitApplication();
  // This platform always counts as a Windows Mobile one.
  plat::NamedMutex mutex(InstanceMutexName());
  const bool existed = mutex.AlreadyExisted();
  // Serialises the start-up of instances: held only while handing over.
  if (!mutex.Lock()) return base;
  // The first instance skips the search, which would otherwise hold up its start for the full
  // wait.
  plat::HWND target = existed ? FindRunningInstance() : nullptr;
  plat::BOOL result = HandleCommandLine(target);
  mutex.Unlock();
  return result;
}

plat::BOOL NXApp::InitInstance() {
  if (screenStarter_) screenStarter_();
  plat::SHInitExtraControls();
  if (!plat::AfxSocketInit()) {
    ShowError(nullptr, kSocketFailureMessage);
    return plat::FALSE;
  }
  EnableControlContainer();
  plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
  SetRegistryKey(u"アプリケーション ウィザードで生成されたローカル アプリケーション");
  // Must come before LoadFrame, which takes its resource from this library. A failure is reported
  // but does not end start-up.
  if (plat::HMODULE resources = plat::LoadLibrary(kResourceLibrary)) {
    // Kept for the life of the process.
    plat::AfxSetResourceHandle(plat::AfxResourceHandleOf(resources));
  } else {
    plat::MessageBox(nullptr, u"Unable to load library(QuilloRes.dll)", u"", plat::MB_OK);
  }
  // Loading the library registers the rich edit window class; the handle is not needed afterwards.
  if (!plat::LoadLibrary(u"riched20.dll")) plat::MessageBox(nullptr, u"Unable to load library", u"", plat::MB_OK);
  InstallPictureCharSets();
  InitializeHtmlEditCtrl(m_hInstance, 0);

  auto* frame = new NXMainFrame;
  // Set before LoadFrame so that code run while the window is being created can reach it, and
  // cleared again if creation fails.
  m_pMainWnd = frame;
  // Either flag starts the program minimised, without the storage check and the posted message
  // below.
  const bool background = g_startForKmail || g_startUnattended;
  plat::DWORD style = plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE;
  if (background) style |= plat::WS_MINIMIZE;
  if (!frame->LoadFrame(kFrameResource, style, nullptr, nullptr)) {
    m_pMainWnd = nullptr;
    return plat::FALSE;
  }
  if (background) {
    frame->ShowWindow(plat::SW_MINIMIZE);
  } else {
    frame->ShowWindow(plat::SW_SHOW);
    frame->UpdateWindow();
    CheckStorageSpace(frame->GetSafeHwnd());
    // Posted, not sent: it waits in the queue until messages are next pumped.
    frame->PostMessage(WM_NX_TIMEDFAILURES, 0, 0);
  }
  SweepLeftoverTempFolders();
  frame->OpenAccountListWhenNone();
  // The command line is handled a second time, now with this instance's own window as target; the
  // result no longer matters.
  HandleCommandLine(frame->GetSafeHwnd());
  return plat::TRUE;
}

int NXApp::ExitInstance() {
  // Undone in reverse order: the edit control was initialised after COM, so it goes first.
  TerminateHtmlEditCtrl();
  plat::CoUninitialize();
  return plat::CWinApp::ExitInstance();
}

// The framework's boxes (a value out of range, a text too long) are captioned
// by their kind as the program's own boxes are, not with the program's name.
int NXApp::DoMessageBox(const char16_t* prompt, plat::UINT type, plat::UINT) {
  // The active window owns the box so that it opens over a dialog in use; the main window is the
  // fallback.
  plat::HWND owner = plat::GetActiveWindow();
  if (!owner && m_pMainWnd) owner = m_pMainWnd->GetSafeHwnd();
  return ShowMessageBox(owner, prompt ? prompt : u"", CaptionOfStyle(type), type);
}

int ShowChoiceBox(plat::HWND owner, const std::u16string& text, const std::u16string& caption, plat::UINT style,
                  const std::u16string& button1, const std::u16string& button2, const std::u16string& button3) {
  // SND_ASYNC returns at once, so the sound plays while the box is open.
  plat::PlaySoundW(u"\\Windows\\msgbox.wav", nullptr, plat::SND_ASYNC);
  auto box = std::make_unique<LMessageBox>(caption, text, style, 0, plat::CWnd::FromHandle(owner), button1, button2,
                                           button3);
  return static_cast<int>(box->DoModal());
}

bool StartWithoutLoop(NXApp* app, std::u16string_view commandLine) {
  app->m_lpCmdLine = plat::CString(commandLine);
  // The && keeps InitInstance from running when InitApplication returns false.
  return app->InitApplication() && app->InitInstance();
}
