// The set-up the program's window benchmarks share: a fresh temporary device
// root with the program's resource library loaded, the data layer's folders,
// and a pump for the queued messages.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/settings/AccountSettings.h"

namespace quillo_bench {

// `modulePath` is where loaded modules are looked for (QuilloRes.dll among them).
inline bool OpenDeviceRoot(const char* modulePath) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillo-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) return false;
  static std::string made;
  made = templ;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  plat::test::SetDeviceRoot(templ);
  setenv("CORVANE_MODULE_PATH", modulePath, 1);
  plat::HMODULE res = plat::LoadLibrary(u"QuilloRes.dll");
  if (!res) return false;
  plat::AfxSetResourceHandle(plat::AfxResourceHandleOf(res));
  return true;
}

// The account and system-settings folders the data layer reads its paths from.
inline bool MakeDataFolders() {
  using plat::CreateDirectory;
  return SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\") &&
         CreateDirectory(u"\\Accounts") &&
         SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\System\\") &&
         CreateDirectory(u"\\System");
}

// The settings of an account of 山田 太郎 (yamada@example.jp) on made-up
// servers, its POP password saved, with a first signature.
inline NXAccountSettings YamadaAccountSettings(const char16_t* name) {
  NXAccountSettings s;
  SetDefaultAccountSettings(&s, name);
  s.senderName = u"山田 太郎";
  s.senderAddress = u"yamada@example.jp";
  s.popServer = u"pop.example.jp";
  s.smtpServer = u"smtp.example.jp";
  s.popUser = u"yamada";
  s.popPassword = u"secret";
  s.savePopPassword = 1;
  s.signatures = {u"山田 太郎\r\nyamada@example.jp", u""};
  return s;
}

// The floor of a settings write: the library's durable write of one file
// (the account's settings with the `round`-th sender's name: written beside,
// synced, renamed over); its seconds.
inline double TimedOneFileWrite(NXAccountInfoInterface* account, int round) {
  NXAccountInfoInterface::Attributes a;
  a.mask0 = 1u;  // the sender's name
  a.strSenderName = u"山田 " + std::u16string(1, static_cast<char16_t>(u'a' + round % 26));
  const auto start = std::chrono::steady_clock::now();
  account->SetAccountInfoAttributes(a);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Stores a received mail from sato@example.jp to yamada@example.jp in the
// open folder, as the view benchmarks open it; its id in *id.
inline bool StoreReceivedMail(NXFolderInterface* folder, const std::string& raw, const char16_t* subject,
                              uint32_t* id) {
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.originKind = NXMessageInterface::kOriginReceived;
  a.date = plat::SYSTEMTIME{2026, 12, 2, 15, 0, 0, 0, 0};
  a.listDate = a.date;
  a.sender = u"sato@example.jp";
  a.recipient = u"yamada@example.jp";
  a.shortSubject = subject;
  return folder && folder->StoreMessage(a, raw, id);
}

// The i-th of many received mails from one sender, dated over a month (hours
// and minutes moving too) so that a sort by date has work to do.
inline NXMessageInterface::Attributes ManyMailsAttributes(int i, const std::u16string& subject) {
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.originKind = NXMessageInterface::kOriginReceived;
  a.date = plat::SYSTEMTIME{2026, 12, 2, static_cast<uint16_t>(1 + i % 28), static_cast<uint16_t>(i % 24),
                            static_cast<uint16_t>(i % 60), 0, 0};
  a.listDate = a.date;
  a.sender = u"yamada@example.jp";
  a.shortSender = u"山田 太郎";
  a.recipient = u"me@example.jp";
  a.shortSubject = subject;
  return a;
}

// A visible stand-in main window of this class and procedure.
inline plat::HWND MakeMainWindow(const char16_t* className, plat::WNDPROC proc, int width, int height) {
  plat::WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  plat::RegisterClassW(&wc);
  return plat::CreateWindowExW(0, className, u"main", plat::WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                               nullptr, nullptr);
}

// The account `name` (sender yamada@example.jp) written, made current, and
// its inbox's id in *inbox; the data folders must exist.
inline bool MakeReceivingAccount(const char16_t* name, uint32_t* inbox) {
  NXAccountSettings s;
  s.accountName = name;
  s.senderAddress = u"yamada@example.jp";
  return WriteAccountSettings(name, &s) && SelectAccount(name) && GetSpecialFolderId(kFolderInbox, inbox);
}

// A main window for the message window to report to and the account
// `name` (sender yamada@example.jp) made current; both live until the
// process ends (the window layer goes before static objects would).
inline bool MakeComposeAccount(const char16_t* name) {
  auto* app = new plat::CWinApp;
  auto* main = new plat::CWnd;
  main->CreateEx(0, plat::AfxRegisterWndClass(0), u"main", plat::WS_POPUP, 0, 0, 480, 640, nullptr, nullptr);
  app->m_pMainWnd = main;
  RegisterMainWindow(main->m_hWnd);
  NXAccountSettings s;
  SetDefaultAccountSettings(&s, name);
  s.senderAddress = u"yamada@example.jp";
  return NXAccountCreator().CreateFolders(name) && WriteAccountSettings(name, &s) && SelectAccount(name);
}

inline void Pump() {
  plat::MSG m;
  while (plat::PeekMessageW(&m, nullptr, 0, 0, plat::PM_REMOVE)) {
    plat::TranslateMessage(&m);
    plat::DispatchMessageW(&m);
  }
}

}  // namespace quillo_bench
