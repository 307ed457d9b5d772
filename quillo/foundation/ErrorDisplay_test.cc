/*
 * Checks the error display from outside: which text and caption a code gives, what is recorded in
 * the registry, and whether the main window is told to close. The fixture registers a real window
 * as the main window, and its window procedure stores chosen messages in a list that Heard pumps,
 * returns and empties. Boxes are collected separately through TakeBoxes. Tests therefore raise a
 * code, take the boxes and then read the messages, so that each check sees just what came since
 * the last one.
 */
#include "quillo/foundation/ErrorDisplay.h"

#include <gtest/gtest.h>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "platform/framework/WinApp.h"
#include "platform/registry/Registry.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;

// The window procedure is a plain function and cannot reach the fixture, so SetUp points this at
// the fixture's list. While it is null, the messages are swallowed without being stored.
std::vector<std::pair<plat::UINT, plat::WPARAM>>* g_heard = nullptr;

plat::LRESULT RecorderProc(HWND hwnd, plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Returning 0 for WM_CLOSE keeps it from DefWindowProcW, which would destroy the window. It has
  // to survive, since one test raises many fatal codes against the same window.
  if (msg == plat::WM_CLOSE || msg == WM_NX_MSGBOXSTATE || msg == WM_NX_FOLDERCHANGED) {
    if (g_heard) g_heard->push_back({msg, wParam});
    return 0;
  }
  return plat::DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ErrorDisplayTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    // Set before the window exists, so that no message it receives is lost.
    g_heard = &heard_;
    plat::WNDCLASSW wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = u"ErrorDisplayRecorder";
    plat::RegisterClassW(&wc);
    main_ = plat::CreateWindowExW(0, u"ErrorDisplayRecorder", u"main", 0, 0, 0, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(main_, nullptr);
    // This is the handle that ShowLibraryError looks up for fatal rows; without it no WM_CLOSE
    // would be posted and the closing checks would fail.
    RegisterMainWindow(main_);
  }
  void TearDown() override {
    // The window goes first, while the list it writes to is still in place; then the pointer is
    // cleared so that it does not outlive the fixture.
    plat::DestroyWindow(main_);
    g_heard = nullptr;
    QuilloTest::TearDown();
  }
  // Messages the main window got since the last call (posts delivered).
  std::vector<std::pair<plat::UINT, plat::WPARAM>> Heard() {
    // WM_CLOSE is posted, so it reaches the list only once the queue has been pumped.
    driver_->PumpUntilIdle();
    auto out = heard_;
    heard_.clear();
    return out;
  }
  uint32_t DetailCode() {
    uint32_t code = 0;
    GetRegistryDword(kProgramKey, u"DetailCode", &code);
    return code;
  }

  HWND main_ = nullptr;
  std::vector<std::pair<plat::UINT, plat::WPARAM>> heard_;
};

// The expected values are written out by hand and not taken from ErrorTable, so a wrong edit to
// the table shows up as a failure. Codes 0x02002110 and 0x0200211B need an outbox for their text
// and have tests of their own.
struct Row {
  uint32_t code;
  uint32_t message;  // 0: nothing shown
  bool closes;
};

// Every row of the table at both ends, and codes between the rows.
const Row kRows[] = {
    {0x02000001, 20089, true},  {0x020001FF, 20089, true},  {0x02000200, 20090, false},
    {0x020003FF, 20090, false}, {0x02000400, 20091, true},  {0x020005FF, 20091, true},
    {0x02000900, 20113, false}, {0x020009FF, 20113, false}, {0x00005000, 20091, true},
    {0x00005002, 20091, true},  {0x00005499, 20091, true},  {0x00005FFF, 20089, true},
    {0x02002001, 20092, false}, {0x02002002, 20096, false}, {0x02002003, 20093, false},
    {0x02002004, 20094, false}, {0x02002005, 20093, false}, {0x02002006, 20095, false},
    {0x02002007, 20096, false}, {0x02002008, 20097, false}, {0x0200200B, 20100, false},
    {0x0200200C, 20091, true},  {0x0200200D, 20101, false}, {0x0200200E, 20095, false},
    {0x0200200F, 20095, false}, {0x02002010, 20095, false}, {0x02002011, 20095, false},
    {0x02002012, 20095, false}, {0x02002013, 20095, false}, {0x02002014, 20095, false},
    {0x02002015, 20095, false}, {0x02002016, 20095, false}, {0x02002017, 20095, false},
    {0x02002019, 20123, false}, {0x0200201A, 20124, false}, {0x0200201C, 20126, false},
    {0x0200201D, 20127, false}, {0x0200201E, 20128, false}, {0x0200201F, 20129, false},
    {0x02002101, 20102, false}, {0x02002102, 20096, false}, {0x02002103, 20093, false},
    {0x02002104, 20103, false}, {0x02002105, 20104, false}, {0x02002106, 20093, false},
    {0x02002107, 20095, false}, {0x02002108, 20095, false}, {0x0200210B, 20119, false},
    {0x0200210C, 20120, false}, {0x0200210D, 20132, false}, {0x0200210F, 20106, false},
    {0x02002111, 20114, false}, {0x02002112, 20108, false}, {0x02002118, 20121, false},
    {0x02002119, 20122, false}, {0x02000806, 20121, false}, {0x02000805, 20133, false},
    {0x02000804, 20121, false}, {0x02000807, 20134, false}, {0x02000808, 20131, false},
    {0x02000601, 20093, false}, {0x00005F00, 20176, false}, {0x0200200A, 20137, false},
    {0x02002114, 20137, false}, {0x02002030, 20300, false}, {0x02002031, 20301, false},
    {0x02002032, 20302, false}, {0x02002033, 20303, false}, {0x02002034, 20304, false},
    {0x02002035, 20305, false},
    // Gaps: recorded only.
    {0x00000000, 0, false},     {0x02000000, 0, false},     {0x02000600, 0, false},
    {0x02000602, 0, false},     {0x02000800, 0, false},     {0x02000809, 0, false},
    {0x02000A00, 0, false},     {0x02002009, 0, false},
    {0x02002018, 0, false},     {0x0200201B, 0, false},     {0x02002109, 0, false},
    {0x0200210A, 0, false},     {0x0200210E, 0, false},     {0x02002113, 0, false},
    {0x02002117, 0, false},     {0x0200211A, 0, false},     {0x02007001, 0, false},
    {0x00005500, 0, false},     {0x00005EFF, 0, false},     {0x00005F01, 0, false},
    {0x00006000, 0, false},     {0x0200008B, 0, false},
};

TEST_F(ErrorDisplayTest, EveryRowAndGapShowsItsMessageAndClosesOnlyOnFatalRows) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << row.code);
    // The null owner matters: the main window is neither passed in nor active, so it does not hear
    // the box open and close, and a WM_CLOSE is the one message it can be expected to get.
    ShowLibraryError(row.code, nullptr);
    EXPECT_EQ(DetailCode(), row.code);
    auto boxes = TakeBoxes();
    if (row.message == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      // The empty string matches the null detail, which messages 20114 and 20127 fill in as empty
      // text.
      std::u16string expected = FormatResourceText(LoadResourceText(row.message), u"");
      EXPECT_FALSE(expected.empty()) << "message " << std::dec << row.message << " is in the library";
      // The full folder and the missing room have texts of their own below.
      if (row.message != 20134 && row.message != 20090) {
        EXPECT_EQ(boxes[0].text, expected);
      }
      // No new mail and a stopped receive or operation are told as notices.
      const bool notice = row.message == 20126 || row.message == 20097 || row.message == 20121;
      EXPECT_EQ(boxes[0].caption, notice ? u"お知らせ" : u"エラー");
    }
    auto heard = Heard();
    if (row.closes) {
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].first, plat::WM_CLOSE);
    } else {
      EXPECT_TRUE(heard.empty());
    }
  }
}

// A mail the server would not give is told with the server's own words.
TEST_F(ErrorDisplayTest, AMailTheServerWouldNotGiveIsToldWithItsWords) {
  ShowLibraryError(0x02002035, nullptr, u"Message 2 expunged.");
  auto boxes = TakeBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(LoadResourceText(20305) + u"\nサーバーの応答: Message 2 expunged.", boxes[0].text);
}

TEST_F(ErrorDisplayTest, DetailTextsAndTheOperationTextIdThatIsUsedOnce) {
  // Code 0x0200201D leads to message 20127 and 0x02002111 to 20114, the two that put the detail
  // straight into their text.
  ShowLibraryError(0x0200201D, nullptr, u"500 件");
  ShowLibraryError(0x02002111, nullptr, u"上限 100");
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, FormatResourceText(LoadResourceText(20127), u"500 件"));
  EXPECT_NE(boxes[0].text.find(u"500 件"), std::u16string::npos);
  EXPECT_NE(boxes[1].text.find(u"上限 100"), std::u16string::npos);
}

// A full folder is named, so the person knows which one to empty, with the
// operation that could not be done; the operation is used once, and a
// message without one lacks no verb.
TEST_F(ErrorDisplayTest, AFullFolderIsNamedWithTheOperation) {
  // The first call takes the id and names the move. The second finds 0 and falls back to the
  // wording without an operation. The third has no folder name either, so the general word for a
  // folder stands in its place.
  g_errorOperationTextId = kOperationMove;
  ShowLibraryError(0x02000807, nullptr, u"仕事");
  ShowLibraryError(0x02000807, nullptr, u"仕事");
  ShowLibraryError(0x02000807, nullptr);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, u"「仕事」のメール数が上限に達しているため、メールの移動ができませんでした。");
  EXPECT_EQ(boxes[1].text, u"「仕事」のメール数が上限に達しています。");
  EXPECT_EQ(boxes[2].text, u"フォルダのメール数が上限に達しています。");
  EXPECT_EQ(g_errorOperationTextId.load(), 0u);
  // A receive's text names its own operation, whatever was set before.
  g_errorOperationTextId = kOperationMove;
  // The operation passed in is used and the id set above is not taken.
  EXPECT_EQ(LibraryErrorText(0x02000807, u"受信トレイ", kOperationReceive),
            u"「受信トレイ」のメール数が上限に達しているため、メールの受信ができませんでした。");
}

// Without any account there is no mail to delete: the missing room is told
// without that advice; with one it is given.
TEST_F(ErrorDisplayTest, NoRoomAdvisesDeletingMailOnlyWhenThereIsAnAccount) {
  // The first half holds only while no account exists, so this is checked before the text is read.
  ASSERT_LE(CountAccounts(), 0);
  EXPECT_EQ(LibraryErrorText(0x02000200), u"保存領域が不足しています。");
  ASSERT_TRUE(CreateAccount(u"acct"));
  EXPECT_EQ(LibraryErrorText(0x02000200), u"保存領域が不足しています。\n不要なメールを削除してください。");
}

TEST_F(ErrorDisplayTest, MutedFatalCodeShowsNothingButStillCloses) {
  g_errorsMuted = true;
  // The first code is fatal and the second is not, so exactly one WM_CLOSE is expected. The
  // registry keeps the later code, which shows that muted errors are still recorded.
  ShowLibraryError(0x02000400, nullptr);
  ShowLibraryError(0x02002004, nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
  auto heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, plat::WM_CLOSE);
  EXPECT_EQ(DetailCode(), 0x02002004u);
}

TEST_F(ErrorDisplayTest, OwnerIsTheActiveWindowElseTheCallersAndHearsTheBoxOpenAndClose) {
  // No window is active yet, so the owner passed in is used. It hears 1 when the box opens and 0
  // when it closes.
  ShowLibraryError(0x02002004, main_);
  auto heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_pair(WM_NX_MSGBOXSTATE, plat::WPARAM{1}));
  EXPECT_EQ(heard[1], std::make_pair(WM_NX_MSGBOXSTATE, plat::WPARAM{0}));

  plat::ShowWindow(main_, plat::SW_SHOW);
  plat::SetActiveWindow(main_);
  // Drops whatever showing and activating the window put in the list, so that the count below
  // covers the box alone.
  Heard();
  ShowLibraryError(0x02002004, nullptr);
  heard = Heard();
  ASSERT_EQ(heard.size(), 2u) << "the active window owns the box";
  EXPECT_EQ(heard[0].first, WM_NX_MSGBOXSTATE);
}

TEST_F(ErrorDisplayTest, NoOutboxMessageNamesTheOutbox) {
  // The outbox lookup fails here, and the message is dropped instead of being shown with a blank
  // name.
  ShowLibraryError(0x02002110, nullptr);
  EXPECT_TRUE(TakeBoxes().empty()) << "without an account there is no outbox to name";

  ASSERT_TRUE(CreateAccount(u"acct"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  NXFolderInterface::FolderAttributes outbox;
  // The expected name is read through the storage interface, not through GetSpecialFolderInfo,
  // which the display code itself uses. The unique_ptr owns the opened folder.
  std::unique_ptr<NXFolderInterface> root(GetCurrentStorage()->OpenFolder(0));
  uint32_t outboxId = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outboxId));
  ASSERT_TRUE(root->ReadFolderAttributes(outboxId, &outbox));
  ASSERT_FALSE(outbox.name.empty());
  // Discards boxes left from the steps above, so that the count of one belongs to the next call.
  TakeBoxes();
  ShowLibraryError(0x02002110, nullptr);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, FormatResourceText(LoadResourceText(20107), outbox.name));
  EXPECT_EQ(boxes[0].caption, u"エラー");
}

// A send cancelled after the mail's data went out, before the server's
// answer: the mail stays, and sending it again may deliver it twice.
TEST_F(ErrorDisplayTest, ACancelAfterTheDataSaysTheServerMayHaveTheMail) {
  ASSERT_TRUE(CreateAccount(u"acct"));
  ASSERT_TRUE(SelectAccount(u"acct"));
  // Message 20270 takes the outbox's name, so an account must be selected first; the name appears
  // inside the expected text.
  ShowLibraryError(0x0200211B, nullptr);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            u"送信を中止しました。\nサーバーがメールを受け取ったかどうかはわかりません。メールは送信待ちトレイに"
            u"残っています。もう一度送信すると、同じメールが二度届くことがあります。");
}

TEST_F(ErrorDisplayTest, WithoutTheResourceLibraryTheBoxIsEmpty) {
  plat::AfxSetResourceHandle(nullptr);
  // The text cannot be loaded and comes back empty, but the box still opens: a failure is shown
  // even when its words are missing.
  ShowLibraryError(0x02002004, nullptr);
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"");
}

TEST(FormatResourceTextTest, OnlyTheFirstStringPlaceholderIsFilled) {
  // The second %s and the %d stay as they are, while %% becomes a single percent sign. A lone
  // percent sign at the end is kept, with nothing read past it.
  EXPECT_EQ(FormatResourceText(u"a %s b %s %d 100%%", u"X"), u"a X b %s %d 100%");
  EXPECT_EQ(FormatResourceText(u"trailing %", u"X"), u"trailing %");
}

}  // namespace
