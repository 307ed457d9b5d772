// The program started as the live program starts it on a device whose
// stored files were damaged behind its back: what a person sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXAccountInfoSet.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/journeys/JourneySupport.h"
#include "quillo/testing/ProgramTestSupport.h"

namespace quillo_test {
namespace {

namespace fs = std::filesystem;

class DamagedStoreJourney : public LiveProgramTest {
 protected:
  // Host path of a file of folder `id` in the account "acct"'s folder tree.
  std::string FolderFile(uint32_t id, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "\\Accounts\\acct\\Storage\\TREE\\%02X\\%02X%s", id & 0xFF, (id >> 8) & 0xFF,
                  extension);
    return plat::HostPath(plat::Utf8ToWide(name));
  }
  // Host path of stored message `id`'s file.
  std::string MessageFile(uint32_t id) {
    char name[64];
    std::snprintf(name, sizeof name, "\\Accounts\\acct\\Storage\\DATA\\%02X\\%02X.eml", id & 0xFF, (id >> 8) & 0xFF);
    return plat::HostPath(plat::Utf8ToWide(name));
  }
  // Starts the program as it starts for a person and lets its first
  // notices come up; `boxes` gets the boxes shown meanwhile.
  NXMainFrame* StartSettled(std::vector<SeenBox>* boxes) {
    TakeBoxes();
    NXMainFrame* frame = Start();
    if (!frame) return nullptr;
    driver_->AdvanceClock(300);
    driver_->PumpUntilIdle();
    *boxes = TakeBoxes();
    return frame;
  }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder whose list file cannot be read is reported, and the person can
// still go through the other folders: the error box, which takes the
// activation from the main window, does not set off the count of unread
// mail again and again (each count's own box deactivating the window anew)
// until the stack runs out. A mail list that is gone is made again from the
// store's table of messages, with one box: the root's too, which every
// special folder is opened through (the program closed at every start).
TEST_F(DamagedStoreJourney, UnreadableFolderListIsReportedWithoutCrash) {
  uint32_t sent = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
  uint32_t work = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"仕事", &work));
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  ASSERT_NE(StoreMail(work, 1, true, "c@example.jp", "me@example.jp", "work"), kNoMessage);
  ASSERT_NE(StoreMail(sent, 3, false, "me@example.jp", "b@example.jp", "out"), kNoMessage);
  struct Damage {
    const char* what;
    uint32_t folder;
    const char* extension;
    bool asDirectory;
    std::u16string told;
    int inboxRows;  // -1: not checked
  };
  const std::u16string remade = u"フォルダのメール一覧が読み込めなかったため、作り直しました。";
  for (const Damage& d : {Damage{"list missing", inbox_, ".msg", false, remade, 1},
                          Damage{"root's list missing", 0, ".msg", false, remade, 1},
                          Damage{"index a directory", inbox_, ".fld", true, u"ファイルの読み書きに失敗しました", -1}}) {
    SCOPED_TRACE(d.what);
    // Nothing of the store stays open in the library to hide the damage.
    ASSERT_TRUE(SelectAccount(u"acct"));
    ShutdownDataLayer();
    const std::string path = FolderFile(d.folder, d.extension);
    const std::string kept = path + ".kept";
    fs::rename(path, kept);
    if (d.asDirectory) fs::create_directory(path);
    TakeBoxes();
    NXMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    const std::vector<SeenBox> boxes = TakeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text.find(d.told), 0u) << plat::WideToUtf8(boxes[0].text);
    if (d.told == remade) {
      EXPECT_EQ(boxes.size(), 1u);
    }
    // Every folder the tree shows is tapped in turn.
    NXMainFolderTreeCtrl& tree = frame->FolderTree();
    int tapped = 0, sentRows = -1, inboxRows = -1;
    for (plat::HTREEITEM item = tree.GetRootItem(); item && plat::IsWindow(frameHwnd_);
         item = tree.GetNextSiblingItem(item)) {
      plat::RECT r{};
      ASSERT_TRUE(tree.GetItemRect(item, &r, true));
      tree.ClientToScreen(&r);
      const std::u16string name(tree.GetItemText(item));
      driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      driver_->AdvanceClock(300);
      ++tapped;
      // A fatal error ends the program, and its windows go with it.
      if (!plat::IsWindow(frameHwnd_)) break;
      if (name == u"送信済みトレイ") sentRows = frame->MessageList().GetItemCount();
      if (name.starts_with(u"受信トレイ")) inboxRows = frame->MessageList().GetItemCount();
    }
    EXPECT_GE(tapped, 4);
    EXPECT_EQ(sentRows, 1) << "the sent mail";
    if (d.inboxRows >= 0) {
      EXPECT_EQ(inboxRows, d.inboxRows);
    }
    TearDownProgram();
    fs::remove(path);
    fs::rename(kept, path);
  }
}

// Another account whose settings file is gone, listed last by the file
// system: the program still starts on the account the person used, with
// its mail, instead of saying that no account exists.
TEST_F(DamagedStoreJourney, UnreadableSettingsOfAnotherAccountHidesNoAccount) {
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  // The folder listing's order is the file system's: accounts are made
  // until one other than "acct" comes last.
  std::vector<std::u16string> names;
  for (char16_t n = u'1'; n <= u'6'; ++n) {
    ASSERT_TRUE(CreateAccount(std::u16string(u"other") + n));
    names.clear();
    NXAccountInfoInterface::GetAccountNameList(&names, u"");
    if (!names.empty() && names.back() != u"acct") break;
  }
  ASSERT_FALSE(names.empty());
  const std::u16string damaged = names.back();
  ASSERT_NE(damaged, u"acct");
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  fs::remove(plat::HostPath(u"\\Accounts\\" + damaged + u"\\AccountInfo.ini"));

  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr) << "the program did not start";
  for (const SeenBox& box : TakeBoxes()) ADD_FAILURE() << plat::WideToUtf8(box.text);
  EXPECT_EQ(frame->AccountSelector().SelectedName(), u"acct");
  EXPECT_EQ(frame->AccountSelector().GetCount(), static_cast<int>(names.size()));
  EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
}

// An account whose settings file is gone, chosen in the selector or the one
// the program starts on: one notice naming it, and the program stays on (or
// falls back to) an account that opens, with its mail, instead of ending at
// every start. The damaged account's mail stays on disk.
TEST_F(DamagedStoreJourney, AccountWithoutSettingsFileFallsBackInsteadOfEnding) {
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  ASSERT_TRUE(CreateAccount(u"lost"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  fs::remove(plat::HostPath(u"\\Accounts\\lost\\AccountInfo.ini"));
  const std::string store = plat::HostPath(u"\\Accounts\\lost\\Storage");

  for (const bool startOnIt : {false, true}) {
    SCOPED_TRACE(startOnIt ? "started on it" : "chosen in the selector");
    ASSERT_TRUE(SetLastSelectAccount(startOnIt ? u"lost" : u"acct"));
    TakeBoxes();
    NXMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr) << "the program did not start";
    NXAccountSelector& selector = frame->AccountSelector();
    if (!startOnIt) {
      for (const SeenBox& box : TakeBoxes()) ADD_FAILURE() << plat::WideToUtf8(box.text);
      const int index = selector.FindStringExact(-1, u"lost");
      ASSERT_GE(index, 0);
      plat::RECT r{};
      selector.GetWindowRect(&r);
      const int height = selector.GetItemHeight(-1);
      driver_->TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      ASSERT_TRUE(selector.GetDroppedState());
      driver_->TapAt((r.left + r.right) / 2, r.bottom + index * height + height / 2);
    }
    driver_->AdvanceClock(300);
    driver_->PumpUntilIdle();
    ASSERT_TRUE(plat::IsWindow(frameHwnd_)) << "the program ended";
    const std::vector<SeenBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"lost"), std::u16string::npos) << plat::WideToUtf8(boxes[0].text);
    EXPECT_NE(boxes[0].text.find(u"設定ファイル"), std::u16string::npos) << plat::WideToUtf8(boxes[0].text);
    EXPECT_EQ(selector.SelectedName(), u"acct");
    EXPECT_EQ(GetCurrentAccountName(), u"acct");
    std::u16string last;
    EXPECT_TRUE(GetLastSelectAccount(&last));
    EXPECT_EQ(last, u"acct") << "the next start would end on it again";
    frame->FolderTree().SelectItem(frame->FolderTree().GetRootItem());
    driver_->AdvanceClock(300);
    EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
    TearDownProgram();
    EXPECT_TRUE(fs::is_directory(store)) << "the mail went";
  }
}

// The same account deleted from the account list, as a person gets rid of
// it: its folder goes with its mail, and the program goes on.
class DamagedAccountJourney : public JourneyTest {};

TEST_F(DamagedAccountJourney, AccountWithoutSettingsFileCanBeDeleted) {
  ASSERT_TRUE(CreateAccount(u"lost"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  fs::remove(plat::HostPath(u"\\Accounts\\lost\\AccountInfo.ini"));
  const std::string folder = plat::HostPath(u"\\Accounts\\lost");
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  TakeBoxes();

  bool shown = false;
  driver_->AnswerNextModalWith([&](plat::HWND sheet) {
    driver_->PumpUntilIdle();
    shown = true;
    plat::HWND list = driver_->FindById(1075, sheet);
    ASSERT_NE(list, nullptr);
    int row = -1;
    for (int i = 0; i < plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0); ++i) {
      char16_t text[32] = {};
      plat::LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text;
      item.cchTextMax = 32;
      plat::SendMessageW(list, plat::LVM_GETITEMTEXTW, static_cast<plat::WPARAM>(i),
                         reinterpret_cast<plat::LPARAM>(&item));
      if (std::u16string(text) == u"lost") row = i;
    }
    ASSERT_GE(row, 0);
    plat::RECT r{};
    r.left = plat::LVIR_BOUNDS;
    plat::SendMessageW(list, plat::LVM_GETITEMRECT, static_cast<plat::WPARAM>(row), reinterpret_cast<plat::LPARAM>(&r));
    plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::ClientToScreen(list, &p);
    driver_->TapAt(p.x, p.y);
    driver_->AnswerNextModal(plat::IDYES);  // the delete question
    driver_->Tap(driver_->FindById(1013, sheet));
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 1);
  });
  SubMenuItem(u"メニュー", u"設定", u"アカウント一覧");
  ASSERT_TRUE(shown);
  // Only the delete question: no error on the way.
  for (const auto& m : driver_->ModalsSeen()) {
    if (!m.text.empty() && m.text.find(u"削除") == std::u16string::npos) ADD_FAILURE() << plat::WideToUtf8(m.text);
  }
  EXPECT_TRUE(plat::IsWindow(frameHwnd_)) << "the program ended";
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(frame->AccountSelector().GetCount(), 1);
}

// A signature file that cannot be read is reported, and the account's mail
// is still shown: the mail does not need the signatures.
TEST_F(DamagedStoreJourney, UnreadableSignatureKeepsTheMailReachable) {
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  struct Damage {
    const char* file;
    bool asDirectory;
  };
  for (const Damage& d : {Damage{"Data1.txt", false}, Damage{"Data2.txt", true}}) {
    SCOPED_TRACE(d.file);
    ASSERT_TRUE(SelectAccount(u"acct"));
    ShutdownDataLayer();
    const std::string path = root_.Host(std::string("\\Accounts\\acct\\Signature\\") + d.file);
    fs::rename(path, path + ".kept");
    if (d.asDirectory) fs::create_directory(path);
    TakeBoxes();
    NXMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(TakeBoxes().empty()) << "the signature's failure is not shown";
    EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
    TearDownProgram();
    fs::remove(path);
    fs::rename(path + ".kept", path);
  }
}

// A message file overwritten with other bytes is reported once and taken off
// the list; the program starts with the other mail, and the file is kept
// beside where it was, so its text can still be got out. Before, its code
// closed the program at every start.
TEST_F(DamagedStoreJourney, OverwrittenMessageFileIsReportedAndTheRestStarts) {
  const uint32_t damaged = StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "broken");
  ASSERT_NE(damaged, kNoMessage);
  ASSERT_NE(StoreMail(inbox_, 1, true, "b@example.jp", "me@example.jp", "kept"), kNoMessage);
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  const std::string path = MessageFile(damaged);
  std::string bytes = Slurp(path);
  ASSERT_GT(bytes.size(), 256u);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    std::vector<SeenBox> boxes;
    NXMainFrame* frame = StartSettled(&boxes);
    ASSERT_NE(frame, nullptr) << "the program did not start";
    if (start == 0) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].text.find(u"読み込めないメール"), std::u16string::npos) << plat::WideToUtf8(boxes[0].text);
    } else {
      EXPECT_TRUE(boxes.empty()) << "told again";
    }
    ASSERT_TRUE(plat::IsWindow(frameHwnd_));
    ASSERT_EQ(frame->MessageList().GetItemCount(), 1);
    EXPECT_EQ(std::u16string(frame->MessageList().GetItemText(0, 1)), u"kept");
    TearDownProgram();
  }
  EXPECT_EQ(Slurp(path + ".damaged"), bytes);
}

// The root's folder index overwritten with other bytes: one notice, and the
// program starts with every folder and mail still there. Folders whose names
// went with it are shown under a name with their id; the trays keep theirs.
// The damaged file is kept beside the new one.
TEST_F(DamagedStoreJourney, DamagedRootFolderIndexKeepsEveryFolder) {
  uint32_t work = 0;
  ASSERT_TRUE(CreateUserFolder(inbox_, u"仕事", &work));
  uint32_t sent = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  ASSERT_NE(StoreMail(sent, 3, false, "me@example.jp", "b@example.jp", "out"), kNoMessage);
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  const std::string path = FolderFile(0, ".fld");
  std::string bytes = Slurp(path);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  std::vector<SeenBox> boxes;
  NXMainFrame* frame = StartSettled(&boxes);
  ASSERT_NE(frame, nullptr) << "the program did not start";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"フォルダの一覧"), std::u16string::npos) << plat::WideToUtf8(boxes[0].text);
  ASSERT_TRUE(plat::IsWindow(frameHwnd_));
  std::vector<std::u16string> names;
  NXMainFolderTreeCtrl& tree = frame->FolderTree();
  for (plat::HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
    names.emplace_back(tree.GetItemText(item));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"受信トレイ (1)", u"送信済みトレイ", u"下書きトレイ", u"送信待ちトレイ",
                                                u"部分受信トレイ"}));
  plat::HTREEITEM child = tree.GetChildItem(tree.GetRootItem());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(std::u16string(tree.GetItemText(child)), u"仕事");
  EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
  EXPECT_EQ(Slurp(path + ".damaged"), bytes);
}

// The table of which folder holds each mail emptied or cut: one notice, and
// the program starts with every mail where it was, made again from the
// folders' lists. Before, the whole account was shut.
TEST_F(DamagedStoreJourney, DamagedEntryTableIsMadeAgainFromTheLists) {
  uint32_t sent = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  ASSERT_NE(StoreMail(sent, 3, false, "me@example.jp", "b@example.jp", "out"), kNoMessage);
  const std::string table = plat::HostPath(u"\\Accounts\\acct\\Storage\\DATA\\Entry.dat");
  for (const size_t size : {size_t{0}, size_t{131072}}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(SelectAccount(u"acct"));
    ShutdownDataLayer();
    std::string bytes = Slurp(table);
    bytes.resize(size);
    std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
    fs::remove(table + ".damaged");

    std::vector<SeenBox> boxes;
    NXMainFrame* frame = StartSettled(&boxes);
    ASSERT_NE(frame, nullptr) << "the program did not start";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"作り直しました"), std::u16string::npos) << plat::WideToUtf8(boxes[0].text);
    ASSERT_TRUE(plat::IsWindow(frameHwnd_));
    EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
    EXPECT_EQ(fs::file_size(table + ".damaged"), size);
    TearDownProgram();
  }
}

// The registry file garbled or gone, with it the data folder's path: the
// accounts at the default data folder are still found, with their mail,
// instead of the program saying that no account exists. The garbled file is
// not written over with only what could be read of it.
TEST_F(DamagedStoreJourney, LostRegistryFileStillFindsTheAccounts) {
  ASSERT_NE(StoreMail(inbox_, 1, true, "a@example.jp", "me@example.jp", "in"), kNoMessage);
  ASSERT_TRUE(SelectAccount(u"acct"));
  ShutdownDataLayer();
  NXAccountForgetNames();
  fs::create_directories(root_.Host("\\Application Data\\Pelagon"));
  fs::rename(root_.Host("\\Accounts"), root_.Host("\\Application Data\\Pelagon\\Data"));
  const std::string hive = plat::DeviceRoot() + "/.platform/registry/HKEY_CURRENT_USER.reg";
  const std::string garbled = "\x01\xFF\x02garbled\n";
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "removed" : "garbled");
    if (removed) fs::remove(hive);
    else std::ofstream(hive, std::ios::binary | std::ios::trunc) << garbled;
    std::vector<SeenBox> boxes;
    NXMainFrame* frame = StartSettled(&boxes);
    ASSERT_NE(frame, nullptr) << "the program did not start";
    for (const SeenBox& box : boxes) ADD_FAILURE() << plat::WideToUtf8(box.text);
    EXPECT_EQ(frame->AccountSelector().SelectedName(), u"acct");
    EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
    TearDownProgram();
    if (!removed) {
      EXPECT_TRUE(Slurp(hive) == garbled || Slurp(hive + ".damaged") == garbled) << "written over";
    }
    NXAccountForgetNames();
  }
}

}  // namespace
}  // namespace quillo_test
