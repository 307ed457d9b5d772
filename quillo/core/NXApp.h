// The application object: one instance at a time (a second start hands its
// command line to the running instance and ends), start-up in a fixed order,
// the main window, the storage warning, and shut-down. UI thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/framework/WinApp.h"

// The program's device path: the single-instance mutex and the search for a
// running instance are made from it.
inline constexpr char16_t kProgramModulePath[] = u"\\Program Files\\Quillo\\Quillo.exe";
// The main window's class as other processes find it, and its exact title.
inline constexpr char16_t kMainFrameClass[] = u"WCE_QuilloMainFrame";
inline constexpr char16_t kMainFrameTitle[] = u"T-LUMA5メール ";
// The resource library, found by name.
inline constexpr char16_t kResourceLibrary[] = u"QuilloRes.dll";
// Attempts of the search for a running instance, and the wait after each.
inline constexpr int kInstanceSearchAttempts = 40;
inline constexpr unsigned kInstanceSearchWaitMs = 250;
inline constexpr uint64_t kLowStorageBytes = 1048576;

class NXApp : public plat::CWinApp {
 public:
  NXApp();
  plat::BOOL InitApplication() override;
  plat::BOOL InitInstance() override;
  int ExitInstance() override;
  int DoMessageBox(const char16_t* prompt, plat::UINT type, plat::UINT helpId) override;

  // Runs first in InitInstance: the phone's screen comes up only for an
  // instance that really starts, never for one that hands over and ends.
  void SetScreenStarter(std::function<void()> starter) { screenStarter_ = std::move(starter); }

 private:
  std::function<void()> screenStarter_;
};

// Reports the program's device path to the session; call before start-up.
void SetProgramModulePath();
// The single-instance mutex's name: the module path with '\' turned to '/'.
std::u16string InstanceMutexName();
// The running instance's main window, searched as a second start does;
// null when none appeared within the attempts.
plat::HWND FindRunningInstance();
// Warning 20071 over the main window when less than 1 MB is free.
void CheckStorageSpace(plat::HWND owner);

// The box with three buttons of the program's own captions (an empty
// caption keeps the default), after the message-box sound: IDYES (6) for
// the first button, IDNO (7) for the second, IDCANCEL for the third.
int ShowChoiceBox(plat::HWND owner, const std::u16string& text, const std::u16string& caption, plat::UINT style,
                  const std::u16string& button1, const std::u16string& button2, const std::u16string& button3);

// Start-up without the message loop, for a caller that pumps itself (the
// tests' driver): takes the command line, then InitApplication and
// InitInstance. False when the program would end there.
bool StartWithoutLoop(NXApp* app, std::u16string_view commandLine);
