/*
 * Runs the compose functions against a real store below a test device root and checks both the
 * records they fill and the files they write. The fixture makes an account with a known sender,
 * and a test stores a raw mail with StoreRaw, loads it or builds an answer from it, and reads the
 * files back by the paths in the record. The temporary folder suffix is state shared by the whole
 * program: it decides where parts go and which folder TempFolder names, so tests that look at the
 * view switch it first. Error boxes are collected by TakeBoxes, and folder changes arrive as
 * window messages in the fixture's list.
 */
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Email.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXStorage.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using I = NXMessageInterface;

// The running fixture's list of changed folder ids. It is null outside SetUp and TearDown, and
// MainProc then drops the notice instead of writing into a fixture that is gone.
std::vector<uint32_t>* g_changes = nullptr;

// A window procedure is a plain function without access to the fixture, so the folder ids reach it
// through g_changes. The folder id travels in wParam.
plat::LRESULT MainProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  if (msg == WM_NX_FOLDERCHANGED) {
    if (g_changes) g_changes->push_back(static_cast<uint32_t>(wParam));
    return 0;
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The same address that SetUp gives the account as its sender. The two have to agree, since
// replies compare a mail's From with the account's address to tell its own mail from that of
// others.
constexpr char kOwnAddress[] = "me@example.jp";

// Two attachments, then an HTML body with a picture it refers to. The second
// attachment's file name (Content-Disposition) differs from the name its
// Content-Type gives: the file name is the one it is saved under.
const std::string kPartsMail =
    "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: parts\r\n"
    "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n"
    "--MIX\r\nContent-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
    "--REL\r\nContent-Type: text/html; charset=\"us-ascii\"\r\n\r\n"
    "<html><body><img src=\"cid:Pic1@X\"></body></html>\r\n"
    "--REL\r\nContent-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-ID: <Pic1@X>\r\n\r\n"
    "iVBORw0KGgo=\r\n"
    "--REL--\r\n"
    "--MIX\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\nAAECAwQF\r\n"
    "--MIX\r\nContent-Type: text/plain; name=\"old-b.txt\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"b.txt\"\r\n\r\naGVsbG8=\r\n"
    "--MIX--\r\n";
// What the picture part of kPartsMail has to hold once its base64 text is decoded.
const std::string kPngBytes = "\x89PNG\r\n\x1a\n";
// The length is given because the first byte is zero: a string made from the literal alone would
// stop there and be empty.
const std::string kBinBytes = std::string("\x00\x01\x02\x03\x04\x05", 6);

// A file that cannot be opened gives a text of its own, so that a failed comparison tells a
// missing file from an empty one. Binary mode keeps the bytes as they are.
std::string ReadDeviceFile(const std::u16string& path) {
  std::ifstream in(plat::HostPath(path), std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the bytes are in the file before the caller's next step reads
// it.
void WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
  std::ofstream out(plat::HostPath(path), std::ios::binary);
  out << bytes;
}

class ComposeTest : public quillo_test::QuilloTest {
 protected:
  // The order counts: the main window is registered before any store work, so that folder changes
  // have a receiver, and the sender's address and name are written before the account is selected.
  void SetUp() override {
    QuilloTest::SetUp();
    g_changes = &changes_;
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"ComposeMain";
    plat::RegisterClassW(&wc);
    main_ = plat::CreateWindowExW(0, u"ComposeMain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    RegisterMainWindow(main_);
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"me@example.jp";
    settings.senderName = u"自分";
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
    // Parts go to the compose window's folder unless a test switches to the view's.
    SetTempFolderSuffix(kTempSuffixEdit);
    // Changes posted while the account was made are delivered first and then thrown away, so that
    // a test finds in the list only what it caused itself.
    driver_->PumpUntilIdle();
    changes_.clear();
  }
  // Runs after a failed ASSERT too, so it undoes whatever a test may have left: a simulated full
  // disk, a switched suffix. The window goes before g_changes is cleared, and both go before the
  // fixture's list ends.
  void TearDown() override {
    plat::test::ResetFileFaults();
    SetTempFolderSuffix(nullptr);
    ShutdownDataLayer();
    plat::DestroyWindow(main_);
    g_changes = nullptr;
    QuilloTest::TearDown();
  }
  // Stores a raw mail as a received one and returns its id, or kNoMessage when the store refused
  // it. The sender given here goes only into the store's attributes; the raw text keeps its own
  // From, so a test of the account's own mail has to set both. A failure is noted with EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  uint32_t StoreRaw(uint32_t folderId, const std::string& raw, const std::string& from = "a@example.jp") {
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    uint32_t id = kNoMessage;
    EXPECT_TRUE(folder && folder->StoreMessage(MailAttributes(I::kOriginReceived, true, from, kOwnAddress, "s"),
                                               raw, &id));
    return id;
  }
  // Follows the suffix in force at the time of the call, so the same call names another folder
  // after SetTempFolderSuffix.
  std::u16string TempFolder() {
    std::u16string folder;
    GetTempFilesFolder(&folder);
    return folder;
  }
  // Turns the file list into plain paths, which can be compared with an expected vector in one
  // step.
  std::vector<std::u16string> Paths(const NXHtmlFileList& list) {
    std::vector<std::u16string> out;
    for (const NXHtmlFile& f : list) out.push_back(f.GetPath());
    return out;
  }

  plat::HWND main_ = nullptr;
  std::vector<uint32_t> changes_;
  uint32_t inbox_ = 0, drafts_ = 0;
};

// The last folder of the data path is replaced by the temporary one: "\a\b\c\" with the view's
// suffix gives "\a\b\_TempFiles_V", and a missing last backslash makes no difference. Without the
// fixture, no account is made here.
TEST(ComposeTempFolder, LiesBesideTheDataFolder) {
  plat::test::TestDeviceRoot root;
  struct Case {
    const char16_t* dataPath;  // null: no value
    const char16_t* suffix;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"\\a\\b\\c\\", kTempSuffixView, u"\\a\\b\\_TempFiles_V"},
      {u"\\a\\b\\c", kTempSuffixEdit, u"\\a\\b\\_TempFiles_E"},
      {u"\\data\\", kTempSuffixTemplate, u"\\_TempFiles_T"},
      {nullptr, kTempSuffixView, u"\\Application Data\\Pelagon\\_TempFiles_V"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"DataPath", c.dataPath ? c.dataPath : u""));
    std::u16string folder;
    ASSERT_TRUE(GetTempFilesFolder(&folder, c.suffix));
    EXPECT_EQ(folder, c.expected);
  }
  // Called without a suffix, GetTempFilesFolder takes the one set for the program. The data path
  // is still that of the last case, hence the default folder in the expected text. The suffix is
  // taken back at the end, as no TearDown does it here.
  SetTempFolderSuffix(kTempSuffixView);
  std::u16string folder;
  GetTempFilesFolder(&folder);
  EXPECT_EQ(folder, u"\\Application Data\\Pelagon\\_TempFiles_V");
  SetTempFolderSuffix(nullptr);
}

// For editing the parts are written during the load; for viewing on a
// worker, finished when the window asks for them.
TEST_F(ComposeTest, PartsGoToOneFolderEachAttachmentsFirst) {
  // The number in a folder's name counts the attachments first and then goes on through the inline
  // files: a.bin gets 0, b.txt 1 and pic.png 2, although the picture stands before both in the
  // mail.
  const uint32_t id = StoreRaw(inbox_, kPartsMail);
  for (bool later : {false, true}) {
    SCOPED_TRACE(later ? "written later" : "written at once");
    // A leftover of an earlier message goes.
    ASSERT_TRUE(plat::CreateDirectory(TempFolder()));
    WriteDeviceFile(TempFolder() + u"\\old.txt", "old");

    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(later ? LoadMessageForViewWritingLater(id, &record, inbox_) : LoadMessageForEdit(id, &record));
    // Needed only when the parts are written later, and harmless after a load that wrote them at
    // once: with nothing pending it returns true.
    ASSERT_TRUE(FinishMessageParts());
    EXPECT_TRUE(TakeBoxes().empty());

    char prefix[16];
    // The text is a backslash, eight hex digits and an underscore, ten characters in all, which is
    // why the string is built from prefix to prefix + 10. Id 7 would give "\00000007_".
    std::snprintf(prefix, sizeof prefix, "\\%08X_", id);
    const std::u16string base = TempFolder() + std::u16string(prefix, prefix + 10);
    ASSERT_EQ(record.attachments,
              (std::vector<std::u16string>{base + u"0\\a.bin", base + u"1\\b.txt"}));
    EXPECT_EQ(ReadDeviceFile(record.attachments[0]), kBinBytes);
    EXPECT_EQ(ReadDeviceFile(record.attachments[1]), "hello");
    ASSERT_EQ(Paths(record.inlineFiles), std::vector<std::u16string>{base + u"2\\pic.png"});
    // The list holds the content id in lower case and with its scheme, while the body keeps the
    // spelling of the mail, "cid:Pic1@X". A lookup from the body therefore has to ignore case.
    EXPECT_EQ(record.inlineFiles.begin()->GetCid(), u"cid:pic1@x");
    EXPECT_EQ(ReadDeviceFile(base + u"2\\pic.png"), kPngBytes);
    // The attachments once more, for the HTML body.
    EXPECT_EQ(Paths(record.attachmentFiles), record.attachments);
    EXPECT_EQ(plat::GetFileAttributes(TempFolder() + u"\\old.txt"), plat::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(record.messageId, id);
    EXPECT_EQ(record.subject, u"parts");
    EXPECT_NE(record.htmlBody.find(u"<img src=\"cid:Pic1@X\">"), std::u16string::npos);
    EXPECT_EQ(record.dateDisplay, u"2026/12/15 10:00");

    // The folder has to be gone before the second pass, which asserts that it can create it anew.
    EXPECT_TRUE(DeleteTempFilesFolder());
    EXPECT_EQ(plat::GetFileAttributes(TempFolder()), plat::INVALID_FILE_ATTRIBUTES);
  }
}

// The worker is started before the message is read: a load that fails
// leaves nothing for it to wait on, and the next load writes its parts.
TEST_F(ComposeTest, AFailedLoadWritingLaterStopsItsWorker) {
  // An id 100 past the only stored mail names no message, so the decode fails after the worker was
  // started and LoadStoredMessage has to call DropMessagePartsLater.
  const uint32_t id = StoreRaw(inbox_, kPartsMail);
  NXComposeData record;
  EXPECT_FALSE(LoadMessageForViewWritingLater(id + 100, &record, inbox_));
  TakeBoxes();
  // With the worker's job dropped there is nothing left to finish, so this returns true at once
  // instead of waiting for parts that never come.
  EXPECT_TRUE(FinishMessageParts());
  // A second failure in a row, before any good load, shows that the first one left no state behind
  // that the next start trips over.
  EXPECT_FALSE(LoadMessageForViewWritingLater(id + 100, &record, inbox_));
  TakeBoxes();
  ASSERT_TRUE(LoadMessageForViewWritingLater(id, &record, inbox_));
  ASSERT_TRUE(FinishMessageParts());
  EXPECT_EQ(ReadDeviceFile(record.attachments[1]), "hello");
  // The same failure after a load that was finished. The folder must still be removable
  // afterwards, so no file in it may be held by a worker.
  EXPECT_FALSE(LoadMessageForViewWritingLater(id + 100, &record, inbox_));
  TakeBoxes();
  EXPECT_TRUE(DeleteTempFilesFolder());
}

// The body asks for its pictures while the parts are being written: each
// comes as its bytes, whichever thread wrote it or whether written yet, so
// that none is read back. On one processor the UI thread writes them all.
TEST_F(ComposeTest, ThePicturesOfAMailViewedAreHandedAsWritten) {
  std::string raw =
      "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: pictures\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
      "--REL\r\nContent-Type: text/html; charset=\"us-ascii\"\r\n\r\n<html><body>pictures</body></html>\r\n";
  constexpr int kPictures = 12;
  for (int i = 0; i < kPictures; ++i)
    raw += "--REL\r\nContent-Type: image/png; name=\"p" + std::to_string(i) +
           ".png\"\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <p" + std::to_string(i) +
           "@x>\r\n\r\niVBORw0KGgo=\r\n";
  raw += "--REL--\r\n";
  const uint32_t id = StoreRaw(inbox_, raw);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // Puts the processors back when the test leaves by any way, a failed ASSERT included; otherwise
  // the tests after it would go on with one processor.
  struct Restore {
    cpu_set_t* set;
    ~Restore() { sched_setaffinity(0, sizeof *set, set); }
  } restore{&all};
  // The pass with all processors has to come first, as the narrowing to one is undone only at the
  // end of the test.
  for (bool oneProcessor : {false, true}) {
    SCOPED_TRACE(oneProcessor ? "one processor" : "all processors");
    if (oneProcessor) {
      // Takes the first processor this thread may use: with 2 and 3 allowed it becomes 2.
      // Processor 0 taken blindly might not be among the allowed ones, and the call would then
      // fail.
      cpu_set_t one;
      CPU_ZERO(&one);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
          CPU_SET(cpu, &one);
          break;
        }
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(LoadMessageForViewWritingLater(id, &record, inbox_));
    std::vector<std::u16string> paths = Paths(record.inlineFiles);
    ASSERT_EQ(paths.size(), static_cast<size_t>(kPictures));
    // The last first: the ones before it are mostly taken by this thread.
    std::rotate(paths.begin(), paths.end() - 1, paths.end());
    // After the rotation the order is p11, p0, p1 and so on to p10. The bytes are asked for before
    // FinishMessageParts, while files may still be unwritten.
    for (const std::u16string& path : paths) {
      std::vector<uint8_t> bytes;
      EXPECT_TRUE(WaitForMessagePart(path, &bytes)) << plat::HostPath(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kPngBytes);
    }
    ASSERT_TRUE(FinishMessageParts());
    // Handing the bytes over early does not replace the writing: after the finish each file holds
    // them as well.
    for (const std::u16string& path : paths) EXPECT_EQ(ReadDeviceFile(path), kPngBytes);
    EXPECT_TRUE(DeleteTempFilesFolder());
    for (const std::u16string& path : paths) EXPECT_EQ(plat::GetFileAttributes(path), plat::INVALID_FILE_ATTRIBUTES);
  }
}

// A picture whose file cannot be written still reaches the body, which
// never waits on a file; the failure comes once the parts are finished.
TEST_F(ComposeTest, APictureReachesTheBodyBeforeItsFileAndItsFailureComesAtTheFinish) {
  const uint32_t id = StoreRaw(inbox_,
                               "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: p\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: multipart/related; boundary=\"REL\"\r\n\r\n"
                               "--REL\r\nContent-Type: text/html; charset=\"us-ascii\"\r\n\r\n<html></html>\r\n"
                               "--REL\r\nContent-Type: image/png; name=\"p.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                               "Content-ID: <p@x>\r\n\r\niVBORw0KGgo=\r\n--REL--\r\n");
  SetTempFolderSuffix(kTempSuffixView);
  // No room on the disk: the part's file cannot be written.
  plat::test::SetFreeSpace(4);
  NXComposeData record;
  ClearComposeData(&record);
  // The load still succeeds, since the parts are written after it and the full disk has not been
  // reported yet.
  ASSERT_TRUE(LoadMessageForViewWritingLater(id, &record, inbox_));
  const std::vector<std::u16string> paths = Paths(record.inlineFiles);
  ASSERT_EQ(paths.size(), 1u);
  const std::u16string& path = paths[0];
  std::vector<uint8_t> bytes;
  // The bytes come from the decoded mail and not from the file, which cannot be written here. Only
  // the finish below returns false, with one box for the failure.
  EXPECT_TRUE(WaitForMessagePart(path, &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kPngBytes);
  EXPECT_FALSE(FinishMessageParts());
  EXPECT_EQ(TakeBoxes().size(), 1u);
  plat::test::ResetFileFaults();
  EXPECT_TRUE(DeleteTempFilesFolder());
  SetTempFolderSuffix(nullptr);
}

// What lies below a device folder, as paths relative to it; folders end in
// a slash, and are left out without `folders`.
std::vector<std::string> TreeBelow(const std::u16string& folder, bool folders = true) {
  // The error code form of the iterator is used so that a missing folder gives an empty list
  // instead of an exception.
  std::vector<std::string> out;
  const std::filesystem::path root = plat::HostPath(folder);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (folders || !it->is_directory())
      out.push_back(std::filesystem::relative(it->path(), root).generic_string() + (it->is_directory() ? "/" : ""));
  // The file system returns entries in no fixed order; sorting lets the callers compare with a
  // written list.
  std::sort(out.begin(), out.end());
  return out;
}

// The view's parts below its folder, without its spare files, which a
// closed view leaves blank.
std::vector<std::string> ViewPartsBelow(const std::u16string& folder, bool folders = true) {
  // A search backwards from position 0 matches only at the start, so this is a test for the
  // prefix. The spare folder's own entry ends in a slash and is left out with its files.
  std::vector<std::string> out;
  for (std::string& entry : TreeBelow(folder, folders))
    if (entry.rfind("_Spare/", 0) != 0) out.push_back(std::move(entry));
  return out;
}

// No spare file holds a byte of a part: each is empty or zeros.
bool SparesBlank(const std::u16string& folder) {
  // A folder without spare files counts as blank, while a spare file that cannot be opened does
  // not. An empty file or one of zeros passes; one that still starts with "hello" fails.
  for (const std::string& entry : TreeBelow(folder, false)) {
    if (entry.rfind("_Spare/", 0) != 0) continue;
    std::ifstream in(plat::HostPath(folder) + "/" + entry, std::ios::binary);
    if (!in) return false;
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.find_first_not_of('\0') != std::string::npos) return false;
  }
  return true;
}

// A closed view leaves its part folders empty for the next mail: no file is
// left behind, the next mail finds only its own parts, a folder gone
// meanwhile is made again, and the program's end removes the rest. The
// compose window's parts are never touched.
TEST_F(ComposeTest, AClosedViewLeavesNoFileAndTheNextMailOnlyItsOwn) {
  const uint32_t parts = StoreRaw(inbox_, kPartsMail);
  const uint32_t one = StoreRaw(inbox_,
                                "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: one\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: multipart/mixed; boundary=\"MIX\"\r\n\r\n"
                                "--MIX\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                                "--MIX\r\nContent-Type: text/plain; name=\"c.txt\"\r\n"
                                "Content-Disposition: attachment; filename=\"c.txt\"\r\n\r\nthird\r\n--MIX--\r\n");
  // A compose window's parts, open meanwhile.
  NXComposeData draft;
  ClearComposeData(&draft);
  // Written while the suffix is still the one from SetUp, so these parts lie in the compose
  // window's folder. They stay there, untouched by the opening and closing of views below, until
  // the checks at the end.
  ASSERT_TRUE(LoadMessageForEdit(parts, &draft));
  const std::u16string editFolder = TempFolder();

  SetTempFolderSuffix(kTempSuffixView);
  const std::u16string viewFolder = TempFolder();
  char name[16];
  std::snprintf(name, sizeof name, "%08X_", parts);
  const std::string p(name);
  std::snprintf(name, sizeof name, "%08X_", one);
  const std::string o(name);
  // A failed ASSERT in here leaves only the lambda: the failure is recorded, but the test goes on
  // with the record as it is.
  auto view = [&](uint32_t id, NXComposeData* record) {
    ClearComposeData(record);
    ASSERT_TRUE(LoadMessageForViewWritingLater(id, record, inbox_));
    ASSERT_TRUE(FinishMessageParts());
    EXPECT_TRUE(TakeBoxes().empty());
  };
  // The second round starts from what the first left behind, the other mail's empty folder and the
  // spare files, and has to give the same results as a start from nothing.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    NXComposeData record;
    view(parts, &record);
    EXPECT_EQ(ViewPartsBelow(viewFolder, false),
              (std::vector<std::string>{p + "0/a.bin", p + "1/b.txt", p + "2/pic.png"}));
    EXPECT_EQ(ReadDeviceFile(record.attachments[1]), "hello");
    EXPECT_TRUE(DeleteTempFilesFolder(kTempSuffixView));
    // After the close the three part folders are still there but hold no file: the entries end in
    // a slash and no name follows.
    EXPECT_EQ(ViewPartsBelow(viewFolder), (std::vector<std::string>{p + "0/", p + "1/", p + "2/"}));
    EXPECT_TRUE(SparesBlank(viewFolder));

    // The next mail, with a leftover beside the folders.
    WriteDeviceFile(viewFolder + u"\\old.txt", "old");
    view(one, &record);
    EXPECT_EQ(ReadDeviceFile(record.attachments[0]), "third");
    // Of the three folders of the mail before and the leftover file, nothing remains: the one part
    // of this mail is the only file found.
    EXPECT_EQ(ViewPartsBelow(viewFolder, false), std::vector<std::string>{o + "0/c.txt"});
    EXPECT_TRUE(DeleteTempFilesFolder(kTempSuffixView));
    EXPECT_EQ(ViewPartsBelow(viewFolder), std::vector<std::string>{o + "0/"});
    EXPECT_TRUE(SparesBlank(viewFolder));
  }
  // The same mail again, its kept folder gone meanwhile: made again.
  ASSERT_TRUE(std::filesystem::remove_all(plat::HostPath(viewFolder) + "/" + o + "0"));
  // The leftover is written again so that this load has something to clear away besides making the
  // lost folder anew.
  WriteDeviceFile(viewFolder + u"\\old.txt", "old");
  NXComposeData again;
  view(one, &again);
  EXPECT_EQ(ReadDeviceFile(again.attachments[0]), "third");
  EXPECT_TRUE(DeleteTempFilesFolder(kTempSuffixView));
  // A mail without parts leaves the folder empty.
  NXComposeData text;
  view(StoreRaw(inbox_, "From: a@example.jp\r\nSubject: text\r\n\r\nbody\r\n"), &text);
  EXPECT_TRUE(DeleteTempFilesFolder(kTempSuffixView));
  EXPECT_EQ(ViewPartsBelow(viewFolder), std::vector<std::string>{});
  EXPECT_TRUE(SparesBlank(viewFolder));
  // Closing a view empties its folder but leaves the folder itself in place; ShutdownDataLayer
  // then removes it. TearDown shuts the data layer down once more, so a second call must do no
  // harm.
  EXPECT_NE(plat::GetFileAttributes(viewFolder), plat::INVALID_FILE_ATTRIBUTES);
  ShutdownDataLayer();
  EXPECT_EQ(plat::GetFileAttributes(viewFolder), plat::INVALID_FILE_ATTRIBUTES);
  // The compose window's parts are all still there.
  EXPECT_EQ(ReadDeviceFile(draft.attachments[0]), kBinBytes);
  EXPECT_EQ(ReadDeviceFile(draft.attachments[1]), "hello");
  // Three folders with one file each make six entries: the two attachments and the picture of the
  // draft.
  EXPECT_EQ(TreeBelow(editFolder).size(), 6u);
  // Back to the compose window's suffix, so that the deletion below reaches the draft's folder and
  // not the view's.
  SetTempFolderSuffix(kTempSuffixEdit);
  EXPECT_TRUE(DeleteTempFilesFolder());
}

// A part someone still has open when the view closes keeps its bytes for
// them; the next mail's part of the same place is written all the same.
TEST_F(ComposeTest, APartStillOpenAtTheCloseKeepsItsBytes) {
  const uint32_t parts = StoreRaw(inbox_, kPartsMail);
  SetTempFolderSuffix(kTempSuffixView);
  // The second round writes the same mail to the same paths again, just after the first round took
  // the files away from there.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(LoadMessageForViewWritingLater(parts, &record, inbox_));
    ASSERT_TRUE(FinishMessageParts());
    // Opened before the close but read only after it, so the text compared below comes from the
    // file itself. Had the close blanked the file for reuse, zeros would come back instead of
    // "hello".
    std::ifstream reader(plat::HostPath(record.attachments[1]), std::ios::binary);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(DeleteTempFilesFolder(kTempSuffixView));
    EXPECT_EQ(plat::GetFileAttributes(record.attachments[1]), plat::INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "hello");
    EXPECT_TRUE(SparesBlank(TempFolder()));
  }
  SetTempFolderSuffix(nullptr);
}

TEST_F(ComposeTest, PartNamesStayInsideTheirFolders) {
  Email email;
  EmlCompose codec;
  // Decoded directly, without the store. The same raw text is passed again when the parts are
  // written, as the decoded parts are located in it.
  ASSERT_TRUE(codec.Decode(&email, &kPartsMail));
  ASSERT_EQ(email.attachments.size(), 2u);
  ASSERT_EQ(email.inlineFiles.size(), 1u);
  // File names as a hostile mail could give them.
  email.attachments[0].fileName = u"..\\..\\x.txt";
  // Everything up to the last slash is dropped and characters a file name cannot hold become
  // underscores: "a/b:c*?.txt" ends as "b_c__.txt". In the same way "..\..\x.txt" ends as "x.txt"
  // and cannot climb out of its folder.
  email.attachments[1].fileName = u"a/b:c*?.txt";
  // With both names gone the part still needs a file to be written to, and gets "noname".
  email.inlineFiles[0].name.clear();
  email.inlineFiles[0].fileName.clear();

  NXComposeData record;
  ASSERT_TRUE(WriteMessagePartsToTempFiles(&record, email, kPartsMail, 7, false));
  const std::u16string base = TempFolder() + u"\\00000007_";
  EXPECT_EQ(record.attachments, (std::vector<std::u16string>{base + u"0\\x.txt", base + u"1\\b_c__.txt"}));
  EXPECT_EQ(ReadDeviceFile(record.attachments[0]), kBinBytes);
  EXPECT_EQ(ReadDeviceFile(record.attachments[1]), "hello");
  EXPECT_EQ(Paths(record.inlineFiles), std::vector<std::u16string>{base + u"2\\noname"});
  EXPECT_EQ(ReadDeviceFile(base + u"2\\noname"), kPngBytes);
  EXPECT_EQ(plat::GetFileAttributes(u"\\x.txt"), plat::INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(TakeBoxes().empty());

  // A part that cannot be written is shown once and fails the whole.
  plat::test::SetFreeSpace(1);
  // Three parts meet a full disk, yet only one box may appear: the failure is reported once for
  // the message.
  EXPECT_FALSE(WriteMessagePartsToTempFiles(&record, email, kPartsMail, 7, false));
  plat::test::SetFreeSpace(std::nullopt);
  EXPECT_EQ(TakeBoxes().size(), 1u);

  // Folders that cannot be made (a file where the temporary folder goes)
  // fail it without a box.
  ASSERT_TRUE(DeleteTempFilesFolder());
  WriteDeviceFile(TempFolder(), "x");
  EXPECT_FALSE(WriteMessagePartsToTempFiles(&record, email, kPartsMail, 7, false));
  EXPECT_TRUE(TakeBoxes().empty());
  // The file standing in the folder's place is removed again, so that the teardown finds the usual
  // state.
  plat::DeleteFile(TempFolder());
}

TEST_F(ComposeTest, ATemplateUsesItsOwnFolderAndIdZero) {
  NXComposeData record;
  ClearComposeData(&record);
  record.htmlBody = u"<html><body><img src=\"cid:p@x\"></body></html>";
  record.subject = u"tmpl";
  WriteDeviceFile(u"\\pic.png", kPngBytes);
  // The content id is given without its scheme and comes back from the template as "cid:p@x", the
  // form in which the body refers to it.
  record.inlineFiles.push_back(u"p@x", u"", u"pic.png", u"\\pic.png");
  ASSERT_TRUE(SaveComposeAsHtmlTemplate(&record, u"\\t.ruz"));

  NXComposeData loaded;
  ClearComposeData(&loaded);
  // The suffix in force is the compose window's, yet the part lands in the template folder: the
  // last argument of WriteMessagePartsToTempFiles asks for that. A template is no stored message,
  // so its id is 0, and the only part has index 0: "00000000_0".
  ASSERT_TRUE(LoadHtmlTemplateIntoCompose(&loaded, u"\\t.ruz"));
  std::u16string folder;
  GetTempFilesFolder(&folder, kTempSuffixTemplate);
  ASSERT_EQ(Paths(loaded.inlineFiles), std::vector<std::u16string>{folder + u"\\00000000_0\\pic.png"});
  EXPECT_EQ(loaded.inlineFiles.begin()->GetCid(), u"cid:p@x");
  EXPECT_EQ(ReadDeviceFile(folder + u"\\00000000_0\\pic.png"), kPngBytes);
  EXPECT_NE(loaded.htmlBody.find(u"cid:p@x"), std::u16string::npos);

  // A missing template fails with one box and does not throw.
  EXPECT_FALSE(LoadHtmlTemplateIntoCompose(&loaded, u"\\missing.ruz"));
  EXPECT_EQ(TakeBoxes().size(), 1u);
}

TEST_F(ComposeTest, ComposedMessageComesBackFromTheStore) {
  WriteDeviceFile(u"\\canvas.jpg", "JPEGDATA");
  WriteDeviceFile(u"\\doc.bin", kBinBytes);
  NXComposeData record;
  ClearComposeData(&record);
  ASSERT_TRUE(InitComposeSender(&record));
  record.to = {u"b@example.jp", u"c@example.jp"};
  record.cc = {u"d@example.jp"};
  record.subject = u"件名です";
  record.textBody = u"本文\r\n二行目\r\n";
  record.pictureMail = 1;
  record.handwrittenImages = {u"\\canvas.jpg"};
  // The empty path is skipped when the email is built, so the picture and doc.bin give two
  // attachments and not three. The picture goes first, which is how loading finds it again.
  record.attachments = {u"", u"\\doc.bin"};
  record.kindFlag = 1;

  Email built;
  BuildEmailFromCompose(&record, &built);
  EXPECT_EQ(record.kindFlag, 0u);
  ASSERT_EQ(built.attachments.size(), 2u);
  // The folder keeps its last backslash: "\canvas.jpg" is split into "\" and "canvas.jpg".
  EXPECT_EQ(built.attachments[0].folder, u"\\");
  EXPECT_EQ(built.attachments[0].name, u"canvas.jpg");

  ASSERT_TRUE(SaveComposeToFolder(kFolderDrafts, &record));
  // The change is posted and not sent, so it reaches the window only when the queue is pumped.
  driver_->PumpUntilIdle();
  EXPECT_EQ(changes_, std::vector<uint32_t>{drafts_});

  NXComposeData loaded;
  ClearComposeData(&loaded);
  // SaveComposeToFolder put the new id into the record, which is what makes this load possible.
  ASSERT_TRUE(LoadMessageForEdit(record.messageId, &loaded));
  EXPECT_EQ(loaded.from, u"me@example.jp");
  EXPECT_EQ(loaded.to, record.to);
  EXPECT_EQ(loaded.cc, record.cc);
  EXPECT_EQ(loaded.subject, record.subject);
  EXPECT_EQ(loaded.textBody, record.textBody);
  EXPECT_EQ(loaded.pictureMail, 1u);
  // The picture comes back as the handwritten image, the rest as attachments.
  ASSERT_EQ(loaded.handwrittenImages.size(), 1u);
  EXPECT_EQ(ReadDeviceFile(loaded.handwrittenImages[0]), "JPEGDATA");
  ASSERT_EQ(loaded.attachments.size(), 1u);
  EXPECT_EQ(ReadDeviceFile(loaded.attachments[0]), kBinBytes);

  // Viewing moves the picture once too: the document stays an attachment.
  NXComposeData viewed;
  ClearComposeData(&viewed);
  SetTempFolderSuffix(kTempSuffixView);
  ASSERT_TRUE(LoadMessageForView(record.messageId, &viewed, drafts_));
  ASSERT_EQ(viewed.handwrittenImages.size(), 1u);
  EXPECT_EQ(ReadDeviceFile(viewed.handwrittenImages[0]), "JPEGDATA");
  ASSERT_EQ(viewed.attachments.size(), 1u);
  EXPECT_EQ(ReadDeviceFile(viewed.attachments[0]), kBinBytes);
  // For viewing, the display name is put before the address; the load for editing above gives the
  // bare address.
  EXPECT_EQ(viewed.from, u"自分<me@example.jp>");
}

// Writing the parts later, the flags are read on the worker while the
// message is decoded (a long one, so that it has the time); a message file
// of the older header format is still upgraded by the read with repair.
TEST_F(ComposeTest, ViewShowsTheSenderTheRemovedFlagAndWhetherUnread) {
  // Twenty thousand lines of 27 bytes make about 540 KB to decode.
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "a line of the body's text\r\n";
  const uint32_t id =
      StoreRaw(inbox_, "From: \"Taro\" <t@example.jp>\r\nTo: me@example.jp\r\nSubject: v\r\n\r\n" + body);
  SetTempFolderSuffix(kTempSuffixView);
  for (bool later : {false, true}) {
    SCOPED_TRACE(later ? "written later" : "written at once");
    auto load = [&](uint32_t messageId, NXComposeData* record, bool* unread) {
      if (!later) return LoadMessageForView(messageId, record, inbox_, unread);
      const bool ok = LoadMessageForViewWritingLater(messageId, record, inbox_, unread);
      // The finish is called first on purpose: written the other way round, a failed load would
      // skip it and leave the worker's job for the next load.
      return FinishMessageParts() && ok;
    };
    std::unique_ptr<NXMessageInterface> message(OpenStoreMessage(id));
    I::Attributes a;
    // The mask names the two attributes that are to change.
    a.mask = I::kAttachmentsRemoved | I::kUnread;
    a.attachmentsRemoved = 1;
    a.unread = 1;
    ASSERT_TRUE(message->SetAttributes(a));
    message.reset();
    NXComposeData record;
    ClearComposeData(&record);
    bool unread = false;
    ASSERT_TRUE(load(id, &record, &unread));
    EXPECT_EQ(record.from, u"Taro<t@example.jp>");
    // The state holds both the unread bit 1 and the removed bit 0x10. The record keeps only the
    // second, so 0x11 becomes 0x10, and the unread bit is handed over in its own parameter.
    EXPECT_EQ(record.kindFlag, 0x10u);
    EXPECT_TRUE(unread);
    // Marking the mail read changes the one bit and has to leave the removed mark alone.
    ASSERT_TRUE(SetMessageUnread(id, false, inbox_));
    ASSERT_TRUE(load(id, &record, &unread));
    EXPECT_FALSE(unread);
    EXPECT_EQ(record.kindFlag, 0x10u);

    const uint32_t old = StoreRaw(inbox_, "Subject: old\r\n\r\nx\r\n");
    const std::string path = plat::HostPath(GetCurrentStorage()->GetStorage()->messages().MessagePath(old));
    std::string file = plat::test::ReadHostFile(path);
    // Makes sure the file is long enough to have the bytes that are changed next.
    ASSERT_GT(file.size(), 256u);
    // The version is stored low byte first, so 0x01 here and 0x10 in the next byte read as 0x1001.
    // After the load the low byte is 0x02 again, which shows that the header was upgraded in the
    // file itself.
    file[12] = 0x01;  // version 0x1001
    file[13] = 0x10;
    plat::test::WriteHostFile(path, file);
    ASSERT_TRUE(load(old, &record, &unread));
    EXPECT_TRUE(unread);
    EXPECT_EQ(record.kindFlag, 0u);
    EXPECT_EQ(plat::test::ReadHostFile(path)[12], 0x02);
    EXPECT_TRUE(TakeBoxes().empty());
  }
}

TEST_F(ComposeTest, ReplyToOwnMailFollowsUp) {
  const std::string raw =
      "From: me@example.jp\r\nTo: b@example.jp\r\nCc: c@example.jp\r\nSubject: hi\r\n"
      "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nline1\r\nline2\r\n";
  const uint32_t own = StoreRaw(inbox_, raw, kOwnAddress);
  NXComposeData record;
  ClearComposeData(&record);
  // The mail's From equals the account's address, so the reply mode 1 becomes 4. The answer then
  // goes to those the mail was sent to, not back to the account, and the text is introduced as a
  // follow-up.
  ASSERT_TRUE(BuildReply(own, &record));
  EXPECT_EQ(record.subject, u"Re: hi");
  EXPECT_EQ(record.to, std::vector<std::u16string>{u"b@example.jp"});
  EXPECT_EQ(record.cc, std::vector<std::u16string>{u"c@example.jp"});
  EXPECT_NE(record.textBody.find(u"のフォローです。\r\n>line1\r\n>line2"), std::u16string::npos);
  EXPECT_EQ(record.from, u"me@example.jp");
  EXPECT_EQ(record.senderName, u"自分");

  // The comparison is exact: another case is someone else.
  std::string other = raw;
  // The first eight characters, "From: me", are replaced by "From: Me". The address now differs in
  // case only, the mode stays 1, and the answer goes to the mail's sender.
  other.replace(0, 8, "From: Me");
  const uint32_t foreign = StoreRaw(inbox_, other);
  ClearComposeData(&record);
  ASSERT_TRUE(BuildReply(foreign, &record));
  EXPECT_EQ(record.to, std::vector<std::u16string>{u"Me@example.jp"});
  EXPECT_NE(record.textBody.find(u"さんは書きました。\r\n>line1"), std::u16string::npos);
}

TEST_F(ComposeTest, AReplyToAllLeavesOutTheAccountAndRepeats) {
  const std::string raw =
      "From: a@example.jp\r\nTo: \"Me\" <ME@example.jp>, b@example.jp, Boss <b@Example.jp>\r\n"
      "Cc: c@example.jp, me@example.jp, a@example.jp\r\nSubject: hi\r\n"
      "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nline1\r\n";
  NXComposeData record;
  ClearComposeData(&record);
  ASSERT_TRUE(BuildReplyAll(StoreRaw(inbox_, raw), &record));
  EXPECT_EQ(record.to, std::vector<std::u16string>{u"a@example.jp"});
  EXPECT_EQ(record.cc, (std::vector<std::u16string>{u"b@example.jp", u"c@example.jp"}));
}

// A mail of many parts, answered, forwarded or opened again as a draft: only
// what the compose window holds is written out.
TEST_F(ComposeTest, AReplyForwardOrDraftWritesOutNoMorePartsThanTheWindowHolds) {
  std::string raw =
      "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
      "--M\r\nContent-Type: multipart/related; boundary=\"R\"\r\n\r\n"
      "--R\r\nContent-Type: text/html; charset=us-ascii\r\n\r\n<html><body>x</body></html>\r\n";
  for (int i = 0; i < 150; ++i)
    raw += "--R\r\nContent-Type: image/gif; name=\"p" + std::to_string(i) + ".gif\"\r\nContent-ID: <p" +
           std::to_string(i) + ">\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n";
  raw += "--R--\r\n";
  for (int i = 0; i < 150; ++i)
    raw += "--M\r\nContent-Type: application/octet-stream; name=\"a" + std::to_string(i) +
           ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n";
  raw += "--M--\r\n";
  const uint32_t id = StoreRaw(inbox_, raw);
  struct Case {
    bool (*build)(uint32_t, NXComposeData*);
    size_t attachments;
  };
  // Of 150 attachments a reply keeps none, while a forward and a reopened draft keep 64; the
  // inline pictures stop at 20 in each case.
  for (const Case& c : {Case{BuildReplyAll, 0}, Case{BuildForward, 64}, Case{LoadMessageForEdit, 64}}) {
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(c.build(id, &record));
    EXPECT_EQ(record.attachments.size(), c.attachments);
    EXPECT_EQ(record.inlineFiles.size(), 20u);
    EXPECT_EQ(ReadDeviceFile(record.inlineFiles.begin()->GetPath()), "GIF");
    size_t folders = 0;
    for (const auto& entry : std::filesystem::directory_iterator(plat::HostPath(TempFolder())))
      folders += entry.is_directory();
    // At most 64 + 20 + 1 = 85 folders, or 21 for the reply. The count also catches leftovers: the
    // forward writes its folders under id 0 and the draft under the message's id, so folders not
    // cleared in between would add up to far more than 85.
    EXPECT_LE(folders, c.attachments + 20 + 1) << "a spare folder at most besides the parts";
  }
}

// One attachment goes by the path the view shows it at; the other parts
// stay whole. The last one gone, the mail is marked as such.
TEST_F(ComposeTest, OneAttachmentIsRemovedByItsShownPath) {
  const uint32_t id = StoreRaw(inbox_, kPartsMail);
  SetTempFolderSuffix(kTempSuffixView);
  NXComposeData record;
  ClearComposeData(&record);
  ASSERT_TRUE(LoadMessageForView(id, &record, inbox_));
  ASSERT_EQ(record.attachments.size(), 2u);
  // The part is found by the number in the folder name the view wrote it to: a path ending in
  // "_0\a.bin" means the first attachment. The file name itself plays no part.
  ASSERT_TRUE(RemoveMessageAttachment(id, inbox_, record.attachments[0]));
  Email email;
  std::string raw;
  ASSERT_TRUE(DecodeStoredMessage(id, &email, &raw));
  ASSERT_EQ(email.attachments.size(), 1u) << raw;
  EXPECT_EQ(email.attachments[0].fileName, u"b.txt");
  EXPECT_EQ(email.inlineFiles.size(), 1u) << "the body's picture stays";
  EXPECT_NE(raw.find("<img src=\"cid:Pic1@X\">"), std::string::npos);

  ClearComposeData(&record);
  // The mail has to be loaded again before the next removal. With a.bin gone, b.txt moves from
  // index 1 to 0, and its old path would point past the end of the list.
  ASSERT_TRUE(LoadMessageForView(id, &record, inbox_));
  ASSERT_EQ(record.attachments.size(), 1u);
  EXPECT_EQ(ReadDeviceFile(record.attachments[0]), "hello");
  // A path that is no attachment's is refused, with a word.
  EXPECT_FALSE(RemoveMessageAttachment(id, inbox_, u"\\elsewhere\\b.txt"));
  // The refused path left the mail as it was. This removal takes the last attachment, so the write
  // also sets the attribute that the check of kindFlag below looks for.
  ASSERT_TRUE(RemoveMessageAttachment(id, inbox_, record.attachments[0]));
  ClearComposeData(&record);
  ASSERT_TRUE(LoadMessageForView(id, &record, inbox_));
  EXPECT_TRUE(record.attachments.empty());
  EXPECT_EQ(record.kindFlag, 0x10u) << "listed as a mail whose attachments were removed";
  SetTempFolderSuffix(kTempSuffixEdit);
}

// What a draft can hold as typed: an address, finished or not, alone or
// with a display name in the usual forms; not words around a bracketed one.
TEST_F(ComposeTest, TheStoreKeepsAnAddressAloneOrNamedButNotWordsAroundIt) {
  struct Case {
    const char16_t* entry;
    bool kept;
  };
  // Entries are compared with their blanks removed. The ninth still has a character behind the
  // closing bracket then, so it matches none of the usual forms and would lose text in the store.
  const Case cases[] = {{u"sato@", true},
                        {u"sato@example.jp", true},
                        {u"山田 太郎 <sato@example.jp>", true},
                        {u"\"Yamada, T\" <y@x.jp>", true},
                        {u"y@x.jp (Yamada)", true},
                        {u"<y@x.jp>", true},
                        {u"山田 <sato@", true},
                        {u"\"sato", true},
                        {u"山田 <sato@example.jp> 様", false},
                        {u"a<b>c", false}};
  for (const Case& c : cases) {
    NXComposeData record;
    ClearComposeData(&record);
    record.to = {u"a@example.jp"};
    record.bcc = {c.entry};
    // The result is the number of the first list with such an entry, counted To, Cc, Bcc from 1.
    // The entry stands in Bcc and the one in To is harmless, so a loss gives 3 and not 1.
    EXPECT_EQ(AddressListTheStoreLoses(record), c.kept ? 0 : 3) << plat::WideToUtf8(c.entry);
  }
}

TEST_F(ComposeTest, ASenderWithoutANameIsNamedByItsAddress) {
  const std::string raw =
      "From: sato@example.jp\r\nTo: me@example.jp\r\nSubject: hi\r\n"
      "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nline1\r\n";
  const uint32_t id = StoreRaw(inbox_, raw, "sato@example.jp");
  struct Case {
    bool (*build)(uint32_t, NXComposeData*);
    const char16_t* attribution;
  };
  const Case cases[] = {{BuildReply, u"sato@example.jpさんは書きました。\r\n>line1"},
                        {BuildForward, u"sato@example.jpさんが送信したメールを転送します。"}};
  for (const Case& c : cases) {
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(c.build(id, &record));
    EXPECT_NE(record.textBody.find(c.attribution), std::u16string::npos);
    // The account's address must not be named as the writer. The mail's own From is passed on as
    // the sender for the introduction, while the record's From is set to the account's afterwards.
    EXPECT_EQ(record.textBody.find(u"me@example.jpさん"), std::u16string::npos);
    EXPECT_EQ(record.from, u"me@example.jp");
  }
}

TEST_F(ComposeTest, PictureMailRepliesAndForwards) {
  const std::string raw =
      "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: pic\r\nX-Quillo_PictureMail: 1\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nlook\r\n"
      "--B\r\nContent-Type: image/jpeg; name=\"c.jpg\"\r\nContent-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"c.jpg\"\r\n\r\nSlBFRw==\r\n"
      "--B--\r\n";
  const uint32_t id = StoreRaw(inbox_, raw);
  struct Case {
    bool (*build)(uint32_t, NXComposeData*);
    bool quote;
    size_t images;
  };
  // A reply takes the picture along only when it quotes, while a forward takes it even with
  // quoting turned off.
  const Case cases[] = {{BuildReply, false, 0}, {BuildReply, true, 1}, {BuildReplyAll, false, 0},
                        {BuildForward, false, 1}};
  for (const Case& c : cases) {
    // The changed setting is written and the account selected anew, so that each case works with
    // its own value.
    NXAccountSettings settings = GetCurrentAccountSettings();
    settings.quoteWhenReplying = c.quote ? 1 : 0;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
    NXComposeData record;
    ClearComposeData(&record);
    // Set beforehand to show that building the message turns it off; a record cleared before would
    // have 0 in any case.
    record.handwrittenNotice = 1;
    ASSERT_TRUE(c.build(id, &record));
    // Holds for every case: the picture is either moved to the images or taken off the list, and
    // never stays as an ordinary attachment.
    EXPECT_TRUE(record.attachments.empty());
    ASSERT_EQ(record.handwrittenImages.size(), c.images);
    if (c.images) {
      EXPECT_EQ(ReadDeviceFile(record.handwrittenImages[0]), "JPEG");
    }
    EXPECT_EQ(record.handwrittenNotice, 0u);
  }
}

TEST_F(ComposeTest, AFailedWriteLeavesNoHalfMadeMessage) {
  std::vector<uint32_t> before;
  ASSERT_TRUE(GetMessageIdsWithRepair(drafts_, &before));
  NXComposeData record;
  ClearComposeData(&record);
  record.to = {u"b@example.jp"};
  record.subject = u"big";
  // Room for the new entry, not for the text.
  record.textBody.assign(100000, u'x');
  plat::test::SetFreeSpace(600000);
  EXPECT_FALSE(SaveComposeToFolder(kFolderDrafts, &record));
  plat::test::SetFreeSpace(std::nullopt);
  EXPECT_EQ(TakeBoxes().size(), 1u);
  // The id is put into the record only after the store succeeded, so a failed save leaves the
  // record as one not yet stored.
  EXPECT_EQ(record.messageId, 0u);
  std::vector<uint32_t> after;
  ASSERT_TRUE(GetMessageIdsWithRepair(drafts_, &after));
  EXPECT_EQ(after, before);

  // Only the outbox and the drafts folder can be saved to. The disk has room again here, so the
  // refusal comes from the kind of folder alone.
  EXPECT_FALSE(SaveComposeToFolder(kFolderInbox, &record));
}

// A new mail has no date of its own: its stored copy and list row carry the
// time it was saved, as the composer writes it into the mail.
TEST_F(ComposeTest, ASavedNewMailIsListedWithTheTimeItWasSaved) {
  // The third value is the day of the week, 4 for Thursday, and the day of the month follows it:
  // the time is 17 December 2026, 06:30:15.
  const plat::SYSTEMTIME utc{2026, 12, 4, 17, 6, 30, 15, 0};
  plat::FILETIME at;
  ASSERT_TRUE(plat::SystemTimeToFileTime(&utc, &at));
  plat::test::SetFixedSystemTime(at);
  NXComposeData record;
  ClearComposeData(&record);
  record.to = {u"b@example.jp"};
  record.subject = u"new";
  const bool saved = SaveComposeToFolder(kFolderDrafts, &record);
  // The clock is let go before the result is asserted, so that a failed save does not leave later
  // tests with a fixed time.
  plat::test::SetFixedSystemTime(std::nullopt);
  ASSERT_TRUE(saved);
  std::vector<NXListRow> rows;
  ASSERT_TRUE(LoadMessageListRows(drafts_, {record.messageId}, kFolderDrafts, &rows));
  ASSERT_EQ(rows.size(), 1u);
  const plat::SYSTEMTIME& d = rows[0].date;
  EXPECT_EQ(std::vector<int>({d.wYear, d.wMonth, d.wDay, d.wHour, d.wMinute, d.wSecond}),
            std::vector<int>({2026, 12, 17, 6, 30, 15}));
}

TEST_F(ComposeTest, UpdateRewritesAndDropsTheCachedRow) {
  NXComposeData record;
  ClearComposeData(&record);
  record.to = {u"b@example.jp"};
  record.subject = u"first";
  ASSERT_TRUE(SaveComposeToFolder(kFolderDrafts, &record));
  std::vector<NXListRow> rows;
  // Loading the list puts the row into the header cache, which gives the update something to drop.
  ASSERT_TRUE(LoadMessageListRows(drafts_, {record.messageId}, kFolderDrafts, &rows));
  const size_t cached = HeaderCacheSize();
  ASSERT_GT(cached, 0u);

  record.subject = u"second";
  ASSERT_TRUE(UpdateSavedMessage(&record));
  // Exactly one row goes, that of the rewritten mail; the others stay cached.
  EXPECT_EQ(HeaderCacheSize(), cached - 1);
  NXComposeData loaded;
  ClearComposeData(&loaded);
  ASSERT_TRUE(LoadMessageHeaderOnly(record.messageId, &loaded, -1));
  EXPECT_EQ(loaded.subject, u"second");

  // A message that is gone: shown, and the row goes all the same.
  ASSERT_TRUE(LoadMessageListRows(drafts_, {record.messageId}, kFolderDrafts, &rows));
  ASSERT_TRUE(DeleteMessage(record.messageId));
  // Taken after the deletion, which may already have dropped the row. The check below therefore
  // asks only that the cache has not grown.
  const size_t left = HeaderCacheSize();
  EXPECT_FALSE(UpdateSavedMessage(&record));
  EXPECT_LE(HeaderCacheSize(), left);
}

// A contact has two names here: the display name goes before an address, while the line that
// introduces a quotation uses the name made of family and given name.
TEST_F(ComposeTest, AddressesTakeContactNamesQuotedSafely) {
  plat::CoInitializeEx(nullptr, plat::COINIT_MULTITHREADED);
  plat::CreateDirectory(u"\\Application Data");
  plat::CreateDirectory(u"\\Application Data\\Contacts");
  WriteDeviceFile(plat::ContactStore::kPath,
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\nN:山田;太郎;;;\r\nFN:たろう\r\n"
                  "EMAIL:taro@example.jp\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:2\r\nN:Sm\"ith;Jo\\\\e;;;\r\n"
                  "EMAIL:quote@example.jp\r\nEND:VCARD\r\n");
  const uint32_t id = StoreRaw(inbox_,
                               "From: taro@example.jp\r\nTo: quote@example.jp, other@example.jp\r\n"
                               "Subject: c\r\nDate: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nbody\r\n",
                               "taro@example.jp");
  NXComposeData record;
  ClearComposeData(&record);
  ASSERT_TRUE(LoadMessageForEdit(id, &record));
  // The quote and the backslash in the contact's name each get a backslash in front, and the whole
  // name is set in quotes, so the entry can be split again into name and address. The second
  // recipient has no contact and stays a bare address.
  EXPECT_EQ(record.to, (std::vector<std::u16string>{u"\"Sm\\\"ithJo\\\\e\"<quote@example.jp>", u"other@example.jp"}));

  ClearComposeData(&record);
  ASSERT_TRUE(LoadMessageForView(id, &record, inbox_));
  EXPECT_EQ(record.from, u"\"たろう\"<taro@example.jp>");

  // The attribution takes the contact's own name, not the display one.
  ClearComposeData(&record);
  ASSERT_TRUE(BuildReply(id, &record));
  EXPECT_NE(record.textBody.find(u"山田太郎さんは書きました。"), std::u16string::npos);
  // The cached names are dropped before COM is closed, and with them what a later test could
  // otherwise find of these contacts.
  ResetContactNameCaches();
  plat::CoUninitialize();
}

TEST_F(ComposeTest, MailtoFillsTheRecord) {
  NXComposeData record;
  ClearComposeData(&record);
  ASSERT_TRUE(ParseMailtoIntoCompose(u"mailto:a%40example.jp?cc=b@example.jp&subject=Hello%20World&body=l1%0D%0Al2",
                                     &record));
  EXPECT_EQ(record.to, std::vector<std::u16string>{u"a@example.jp"});
  EXPECT_EQ(record.cc, std::vector<std::u16string>{u"b@example.jp"});
  EXPECT_EQ(record.subject, u"Hello World");
  EXPECT_EQ(record.textBody, u"l1\r\nl2");
  // The link names no sender; the address and name of the account are set after the parsed fields
  // were copied, which would otherwise leave them blank.
  EXPECT_EQ(record.from, u"me@example.jp");
  EXPECT_EQ(record.senderName, u"自分");
  // Another scheme is refused before anything is copied, so the record keeps what it had.
  EXPECT_FALSE(ParseMailtoIntoCompose(u"http://example.jp", &record));
}

// A link written with the characters themselves loses none of them to the
// code page; one escaped as UTF-8 reads the same.
TEST_F(ComposeTest, MailtoWithTheCharactersThemselves) {
  // Both spellings have to end in the same record. In the first, "é" becomes "%C3%A9" before the
  // parse, and the two halves of the surrogate pair are taken together to give "%F0%9F%98%80", as
  // the second has it written out.
  for (const char16_t* link : {u"mailto:a@example.jp?subject=Café 会議😀&body=한국어",
                               u"mailto:a@example.jp?subject=Caf%C3%A9%20%E4%BC%9A%E8%AD%B0%F0%9F%98%80"
                               u"&body=%ED%95%9C%EA%B5%AD%EC%96%B4"}) {
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(ParseMailtoIntoCompose(link, &record));
    EXPECT_EQ(record.subject, u"Café 会議😀");
    EXPECT_EQ(record.textBody, u"한국어");
    EXPECT_EQ(record.to, std::vector<std::u16string>{u"a@example.jp"});
  }
}

// The view's sender field shows the name as the list and a reply show it,
// separators, quotes and all (the field is one entry); comments are no part
// of the name or the address.
TEST_F(ComposeTest, ViewedSenderNameWithoutItsQuotes) {
  // The name is shown decoded and without its outer quotes, with the comma and the inner quotes
  // kept. In the last case the texts in parentheses are comments, one with an escaped parenthesis
  // inside, and none of them is shown.
  struct Case {
    const char* from;
    const char16_t* shown;
  } cases[] = {
      {"\"=?ISO-2022-JP?B?GyRCOzNFREJATzobKEI=?=\" <taro@example.jp>", u"山田太郎<taro@example.jp>"},
      {"\"Yamada, Taro\" <taro@example.jp>", u"Yamada, Taro<taro@example.jp>"},
      {"\"Taro \\\"T\\\", Sales\" <taro@example.jp>", u"Taro \"T\", Sales<taro@example.jp>"},
      {"Pete(A wonderful \\) chap) <pete(his account)@silly.test(his host)>", u"Pete<pete@silly.test>"},
  };
  for (const Case& c : cases) {
    const uint32_t id = StoreRaw(inbox_,
                                 std::string("From: ") + c.from +
                                     "\r\nTo: me@example.jp\r\nSubject: s\r\n"
                                     "Date: Tue, 15 Dec 2026 10:00:00 +0000\r\n\r\nbody\r\n",
                                 "taro@example.jp");
    NXComposeData record;
    ClearComposeData(&record);
    ASSERT_TRUE(LoadMessageForView(id, &record, inbox_));
    // Compared as UTF-8 so that a failure prints readable text, along with the From line that
    // caused it.
    EXPECT_EQ(plat::WideToUtf8(record.from), plat::WideToUtf8(c.shown)) << c.from;
  }
}

TEST_F(ComposeTest, ClearKeepsOnlyTheSecondFileList) {
  NXComposeData record;
  record.stored = record.messageId = 5;
  record.to = {u"a"};
  record.htmlBody = u"<p>";
  record.inlineFiles.push_back(u"cid:a", u"", u"a", u"\\a");
  // This list has to survive the clearing: ClearComposeData moves it out, resets the record and
  // puts it back, while inlineFiles goes with the rest.
  record.attachmentFiles.push_back(u"cid:b", u"", u"b", u"\\b");
  record.handwrittenImages = {u"\\c"};
  record.quotedText = u"q";
  record.signatureToHtml = record.sendAtOnce = record.pictureMail = 1;
  ClearComposeData(&record);
  EXPECT_EQ(record.stored + record.messageId + record.signatureToHtml + record.sendAtOnce + record.pictureMail, 0u);
  EXPECT_TRUE(record.to.empty() && record.htmlBody.empty() && record.handwrittenImages.empty() &&
              record.quotedText.empty());
  EXPECT_EQ(record.inlineFiles.size(), 0u);
  EXPECT_EQ(record.attachmentFiles.size(), 1u);

  // Two paths and three moves: the first two keep their order in the images, and the third finds
  // an empty list and does nothing.
  std::vector<std::u16string> attachments{u"\\p", u"\\q"}, images;
  MoveFirstPathToImages(&attachments, &images);
  MoveFirstPathToImages(&attachments, &images);
  MoveFirstPathToImages(&attachments, &images);
  EXPECT_TRUE(attachments.empty());
  EXPECT_EQ(images, (std::vector<std::u16string>{u"\\p", u"\\q"}));
}

}  // namespace
