/*
 * Gives each test a clean mail program on its own device root. Set-up clears state that outlives a
 * test and writes the data paths, then creates the driver that the box and program helpers use;
 * tear-down releases these again. The account helpers create an account and then write attributes
 * into its record. The mail helpers fill a folder by three routes: a direct store call, the
 * composer, or the importer. Real programs are spawned with a rebuilt environment and, when waited
 * for, watched while this thread keeps pumping messages.
 */
#include "quillo/testing/QuilloTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageImporter.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/files/Files.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/framework/WinApp.h"
#include "platform/modules/Modules.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "tests/servers/TestServers.h"

// Has to stay at global scope: declared inside the namespace it would name a different variable
// from the C library's.
extern char** environ;

namespace quillo_test {

void QuilloTest::SetUp() {
  corvane::test::TestServers::TrustCaWhileRunning(plat::test::SetExtraTrustedCaFile);
  // This state belongs to the process, so it is cleared before the new paths are written. The
  // contact session, the name caches and the error flags are reset only here, not in TearDown.
  NXAccountForgetNames();
  ShutdownDataLayer();
  CloseContactSession();
  ResetContactNameCaches();
  g_errorsMuted = false;
  g_errorOperationTextId = 0;
  plat::AfxSetResourceHandle(nullptr);
  // A failed ASSERT leaves SetUp at once with driver_ still null. GoogleTest then skips the test
  // body but still runs TearDown, which copes with a null driver.
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", u"\\Accounts\\"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Accounts"));
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"SystemInfoPath", u"\\System\\"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\System"));
  // Boxes go through the window layer's modal loop from the first window
  // on; make that so from the start, so the driver sees every box.
  plat::HWND w = plat::CreateWindowExW(0, u"Dialog", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (w) plat::DestroyWindow(w);
  driver_ = std::make_unique<plat::test::TestDriver>();
  // A program an earlier test started and ended leaves its WM_QUIT queued,
  // which would stop every later pump of this thread.
  plat::MSG quit;
  while (plat::PeekMessageW(&quit, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
  }
}

void QuilloTest::TearDown() {
  // Comes before the driver goes, so a box raised during the shutdown would still find it.
  ShutdownDataLayer();
  driver_.reset();
  // The temporary wrappers the application object deletes at idle time.
  plat::AfxDeleteTempGdiObjects();
  plat::CMenu::DeleteTempMap();
  plat::CWnd::DeleteTempMap();
  NXAccountForgetNames();
  plat::AfxSetResourceHandle(nullptr);
}

void QuilloTest::LoadResourceLibrary() {
  // Must precede the load. The value stays in this process's environment after the test, and
  // StartProgram replaces it for its children.
  setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR, 1);
  plat::HMODULE module = plat::LoadLibrary(u"QuilloRes.dll");
  ASSERT_NE(module, nullptr);
  plat::AfxSetResourceHandle(plat::AfxResourceHandleOf(module));
}

std::vector<SeenBox> QuilloTest::TakeBoxes() {
  std::vector<SeenBox> boxes;
  const auto& seen = driver_->ModalsSeen();
  // Starts at the first box not yet handed out: with three seen and one taken before, it returns
  // indexes 1 and 2, and the next call starts at 3.
  for (size_t i = boxesTaken_; i < seen.size(); ++i) boxes.push_back({seen[i].caption, seen[i].text});
  boxesTaken_ = seen.size();
  return boxes;
}

bool QuilloTest::CreateAccount(const std::u16string& name) {
  NXAccountCreator creator;
  return creator.CreateFolders(name);
}

bool QuilloTest::CreateLoopbackAccount(const std::u16string& name,
                                       const std::function<void(NXAccountInfoInterface::Attributes*)>& change) {
  if (!CreateAccount(name)) return false;
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  // Bits 1 to 5 and 7, together 0xBE. A `change` that fills a field outside this mask has to add
  // that field's bit too.
  a.mask0 = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7);
  a.strSenderAddress = u"testuser@localhost";
  a.strPopServerName = u"127.0.0.1";
  a.uiPopServerPort = 110;
  a.strPopUserName = u"testuser";
  a.strPopPasswd = u"testpass";
  a.bPopPasswdSavingEnabled = true;
  // Runs after the defaults, so it can override each of them; an empty function is skipped.
  if (change) change(&a);
  return account->SetAccountInfoAttributes(a);
}

bool QuilloTest::MakeCarrierAccount(const std::u16string& name) {
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(name, u""));
  if (!account) return false;
  NXAccountInfoInterface::Attributes a;
  a.mask1 = 1u << 1;  // the carrier flag alone
  a.bKaccount = true;
  if (!account->SetAccountInfoAttributes(a)) return false;
  std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
  return info && info->ChangeSystemIni(name);
}

std::string QuilloTest::MailText(const std::string& from, const std::string& to, const std::string& subject) {
  return "From: " + from + "\r\nTo: " + to + "\r\nSubject: " + subject +
         "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
}

NXMessageInterface::Attributes QuilloTest::MailAttributes(uint32_t originKind, bool unread, const std::string& from,
                                                          const std::string& to, const std::string& subject) {
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  a.unread = unread ? 1 : 0;
  a.originKind = originKind;
  // The same moment as the Date header in MailText: 10:00 at +0900 is 01:00 UTC. The third value,
  // 2, is the weekday, Tuesday. Change both places together.
  a.date = plat::SYSTEMTIME{2026, 12, 2, 15, 1, 0, 0, 0};
  a.listDate = a.date;
  a.recipient = plat::Utf8ToWide(to);
  a.sender = plat::Utf8ToWide(from);
  a.shortSender = u"cached " + plat::Utf8ToWide(from);  // tells a cached row from a decoded one
  a.shortSubject = plat::Utf8ToWide(subject);
  return a;
}

uint32_t QuilloTest::StoreMail(uint32_t folderId, uint32_t originKind, bool unread, const std::string& from,
                               const std::string& to, const std::string& subject) {
  NXFolderInterface* folder = OpenStoreFolder(folderId);
  if (!folder) return kNoMessage;
  uint32_t id = 0;
  bool ok = folder->StoreMessage(MailAttributes(originKind, unread, from, to, subject), MailText(from, to, subject),
                                 &id);
  delete folder;
  // Success is judged by `ok`, not by the id, because 0 is a valid id.
  return ok ? id : kNoMessage;
}

bool QuilloTest::PutComposedMail(uint32_t folderId, const std::u16string& to, const std::u16string& subject,
                                 const std::u16string& body) {
  Email e;
  e.from = u"testuser@localhost";
  e.to = {to};
  e.subject = subject;
  e.textBody = body;
  std::string raw;
  // Encoding comes first because CreateMessage needs the final byte count.
  if (!EmlCompose().Encode(&e, &raw)) return false;
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
  uint32_t id = 0;
  if (!folder || !folder->CreateMessage(&id, static_cast<uint32_t>(raw.size()))) return false;
  std::unique_ptr<NXMessageInterface> m(folder->OpenMessage(id));
  return m && m->Write(raw);
}

bool QuilloTest::ImportMails(uint32_t folderId, const std::vector<std::string>& texts) {
  std::vector<std::u16string> paths;
  plat::CreateDirectory(u"\\Mail");
  for (size_t i = 0; i < texts.size(); ++i) {
    // Index 0 gives ma.eml and 1 gives mb.eml; letters last for 26 texts. A later call in the same
    // test overwrites these files.
    const std::u16string path = u"\\Mail\\m" + std::u16string(1, char16_t(u'a' + i)) + u".eml";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // importer reads it.
    std::ofstream(plat::HostPath(path), std::ios::binary) << texts[i];
    paths.push_back(path);
  }
  std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
  NXMessageImporter importer;
  // Stops at the first step that fails. The importer is declared after the folder, so it is
  // destroyed while the folder still exists.
  return folder && importer.SetSource(paths) && importer.SetDestination(folder.get()) && importer.Fire();
}

int QuilloTest::RunProgram(std::vector<std::string> words, const std::function<void(pid_t)>& ended) {
  const pid_t pid = StartProgram(std::move(words));
  if (pid <= 0) return -1000;
  siginfo_t info{};
  for (;;) {
    // With WNOHANG, waitid also returns 0 while the program is still running; only a non-zero
    // si_pid then tells that it ended, so the field is cleared each round.
    info.si_pid = 0;
    // WNOWAIT leaves the ended program unreaped, so `ended` can inspect it and waitpid below can
    // still collect its status.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0) break;
    driver_->PumpUntilIdle();
    plat::MsgWaitForMessages(0);
    std::this_thread::yield();
  }
  if (ended) ended(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  driver_->PumpUntilIdle();
  // An exit with 3 gives 3; death by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t QuilloTest::StartProgram(std::vector<std::string> words) {
  std::vector<std::string> env{"CORVANE_DEVICE_ROOT=" + root_.host(),
                               "CORVANE_MODULE_PATH=" QUILLO_RES_DIR ":" RICHED20_DIR};
  // The program finds its own display: none, as a second start has no screen.
  for (char** e = environ; *e; ++e) {
    const std::string v(*e);
    // Matches prefixes only. Inherited CORVANE_ entries are dropped so they cannot duplicate the
    // two set above.
    if (v.rfind("CORVANE_", 0) != 0 && v.rfind("DISPLAY=", 0) != 0 && v.rfind("WAYLAND_DISPLAY=", 0) != 0)
      env.push_back(v);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `env`, so it must not grow or go away before the
  // spawn.
  for (std::string& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = QUILLO_PROGRAM;
  std::vector<char*> argv{program.data()};
  for (std::string& word : words)
    if (!word.empty()) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno. The -1 becomes -1000 in
  // RunProgram; a direct caller has to reap the process itself.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

}  // namespace quillo_test
