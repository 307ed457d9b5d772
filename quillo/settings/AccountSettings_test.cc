// The account windows as a person uses them: the list, the name page and
// the account sheet through the test driver, the settings read back through
// the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "corvane/store/NXAccountInfo.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXCommitSync.h"
#include "corvane/store/NXSystemInfoInterface.h"
#include "corvane/transfer/MailAccount.h"
#include "platform/registry/Registry.h"
#include "platform/connmgr/ConnMgrTestHooks.h"
#include "platform/controls/Button.h"
#include "platform/controls/ComboBox.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListView.h"
#include "platform/controls/PropertySheet.h"
#include "platform/framework/Menu.h"
#include "platform/files/FileTestHooks.h"
#include "platform/sockets/SocketTestHooks.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/text/CodePage.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/DataLayerTransfers.h"
#include "quillo/core/MainCommands.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/NXConnectionHolder.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/settings/AccountSettings.h"
#include "quillo/settings/Destinations.h"
#include "quillo/settings/NXSetAccountEditNamePage.h"
#include "quillo/testing/SheetTestSupport.h"
#include "tests/servers/TestServers.h"

namespace {

using plat::HWND;

// Control ids as the pages' templates name them.
enum : int {
  // The rows follow the windows: the account list, the name page, the main page, the detail page,
  // the send server page opened from it, the action page, and last the signature button with the
  // fields of the sheet it opens.
  kList = 1075, kNew = 1009, kEdit = 1018, kRename = 1203, kDelete = 1013,
  kName = 1052,
  kSenderName = 1062, kAddress = 1061, kPopServer = 1057, kSmtpServer = 1067, kUser = 1058, kPassword = 1055,
  kSavePassword = 1036,
  kPopPort = 1056, kSmtpPort = 1066, kApop = 1030, kSsl = 1043, kServerAuth = 1107, kPopBeforeSmtp = 1035,
  kWait = 1054, kSmtpAuth = 1040, kSeparateUser = 1042, kSendSettings = 1021,
  kSmtpUser = 1068, kSmtpPassword = 1065, kSaveSmtpPassword = 1041,
  kDestination = 1026, kLines = 1059, kRemoveCount = 1051, kPartial = 1037, kRemoveOld = 1033,
  kServerMail = 1034, kAutoRetrieval = 1031, kRetry = 1038, kRetryCount = 1029,
  kSignatureButton = 1019, kFirstSignature = 1063, kSecondSignature = 1064, kSecondChoice = 1085,
};

// The tests share one pattern. RunModal takes the call that opens a modal window and a callback
// that works on the window while it is up. Answers for further windows must be queued with
// AnswerNextModal or AnswerNextModalWith before the tap that opens them, because that tap does not
// return until they are closed. BoxTexts hands over the message box texts gathered so far; a bare
// call to it throws them away, so that the next check sees only what came after.
class AccountSettingsTest : public quillo_test::QuilloSheetTest {
 protected:
  void TearDown() override {
    // Runs before the base teardown, so that a write limit left behind by a test that stopped
    // early cannot disturb the cleanup or the next test.
    plat::test::ResetFileFaults();
    QuilloSheetTest::TearDown();
  }

  HWND Page(HWND sheet) {
    return reinterpret_cast<HWND>(plat::SendMessageW(sheet, plat::PSM_GETCURRENTPAGEHWND, 0, 0));
  }
  void ShowPage(HWND sheet, int index) {
    // A property page's window is normally created when the page is first shown, so a test shows
    // the page before it reaches for the controls on it.
    plat::SendMessageW(sheet, plat::PSM_SETCURSEL, static_cast<plat::WPARAM>(index), 0);
    driver_->PumpUntilIdle();
  }
  void SelectRow(HWND sheet, int index) {
    plat::LVITEMW item{};
    // stateMask names the bits to change and state gives their new values. With both the same, the
    // row gains selection and focus together.
    item.stateMask = item.state = plat::LVIS_SELECTED | plat::LVIS_FOCUSED;
    plat::SendMessageW(Item(sheet, kList), plat::LVM_SETITEMSTATE, static_cast<plat::WPARAM>(index),
                       reinterpret_cast<plat::LPARAM>(&item));
    driver_->PumpUntilIdle();
  }
  // Text a field cannot be typed into (the input method is detached from
  // it), as a paste puts it there.
  void Paste(HWND sheet, int id, std::u16string_view text) {
    plat::SetWindowTextW(Item(sheet, id), std::u16string(text).c_str());
  }

  // The main page's required fields, all filled.
  void FillMainPage(HWND sheet) {
    // The save-password box is not touched here. A test that expects the password to be stored
    // taps kSavePassword itself.
    Type(sheet, kSenderName, u"山田");
    Type(sheet, kAddress, u"yamada@example.jp");
    Type(sheet, kPopServer, u"pop.example.jp");
    Type(sheet, kSmtpServer, u"smtp.example.jp");
    Type(sheet, kUser, u"yamada");
    Type(sheet, kPassword, u"secret");
  }

  static NXAccountSettings Stored(const std::u16string& name) {
    NXAccountSettings s;
    // A failed read is reported but does not stop the test; the caller then goes on with a record
    // of initial values, so the checks that follow may fail as well.
    EXPECT_TRUE(ReadAccountSettings(name, &s)) << "account " << std::string(name.begin(), name.end());
    return s;
  }
  static bool Exists(const std::u16string& name) {
    // Existing means that the library can open the account, which is stricter than finding its
    // name in a list.
    std::unique_ptr<NXAccountInfoInterface> a(NXAccountInfoInterface::OpenAccountInfo(name, u""));
    return a != nullptr;
  }
  // Prepares an account without going through the windows; writing the settings also creates the
  // account when there is none. The change is applied after the defaults and can override any of
  // them. The ASSERT at the end leaves this helper only, so the calling test continues after a
  // failure.
  static void WriteSettings(const std::u16string& name, const std::function<void(NXAccountSettings*)>& change) {
    NXAccountSettings s;
    SetDefaultAccountSettings(&s, name);
    s.senderAddress = u"a@example.jp";
    s.popServer = u"pop.example.jp";
    s.smtpServer = u"smtp.example.jp";
    s.popUser = u"user";
    change(&s);
    ASSERT_TRUE(WriteAccountSettings(name, &s));
  }
};

// ---- The account list ----

TEST_F(AccountSettingsTest, FirstStartShowsTheNoticeAndOnlyNew) {
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    // The notice has come up by itself as the empty list opened; nothing has been tapped yet.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20053)});
    EXPECT_TRUE(Enabled(sheet, kNew));
    EXPECT_FALSE(Enabled(sheet, kEdit));
    EXPECT_FALSE(Enabled(sheet, kRename));
    EXPECT_FALSE(Enabled(sheet, kDelete));
    // The empty list hands the focus on.
    driver_->Tap(Item(sheet, kList));
    EXPECT_EQ(plat::GetFocus(), Item(sheet, kNew));
    Cancel(sheet);
  });
}

TEST_F(AccountSettingsTest, NewAccountWritesTheTypedValuesAndTheDefaults) {
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    // Throws away the first-start notice, so that the check for no boxes after New covers just the
    // making of the account.
    BoxTexts();
    // New opens the name page, and accepting that leads on to the account sheet. The answers are
    // used in the order they are queued, so the name handler has to come first.
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModalWith([&](HWND accountSheet) {
      FillMainPage(accountSheet);
      driver_->Tap(Item(accountSheet, kSavePassword));
      std::string why;
      // The picture is taken with the fields filled and the box ticked. Changing the texts in
      // FillMainPage or the steps before this line therefore changes what the reference image has
      // to show.
      EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(accountSheet),
                                                           QUILLO_TESTDATA "/account_main_page.png", &why))
          << why;
      Ok(accountSheet);
    });
    driver_->Tap(Item(sheet, kNew));
    EXPECT_TRUE(BoxTexts().empty());
    HWND list = Item(sheet, kList);
    ASSERT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 1);
    // Searching from -1 starts before the first row, so the result 0 means that row 0, the new
    // account, is selected.
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETNEXTITEM, static_cast<plat::WPARAM>(-1), plat::LVNI_SELECTED), 0);
    EXPECT_TRUE(Enabled(sheet, kEdit));
    EXPECT_TRUE(Enabled(sheet, kDelete)) << "not the current account";
    Cancel(sheet);
  });
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.accountName, u"会社");
  EXPECT_EQ(s.senderName, u"山田");
  EXPECT_EQ(s.senderAddress, u"yamada@example.jp");
  EXPECT_EQ(s.popServer, u"pop.example.jp");
  EXPECT_EQ(s.smtpServer, u"smtp.example.jp");
  EXPECT_EQ(s.popUser, u"yamada");
  EXPECT_EQ(s.popPassword, u"secret");
  EXPECT_EQ(s.savePopPassword, 1u);
  // From here on the values were never typed. The detail and action pages were not opened in this
  // test, so this also shows that the defaults survive the way through the pages and back.
  EXPECT_EQ(s.popPort, 110u);
  EXPECT_EQ(s.smtpPort, 25u);
  EXPECT_EQ(s.popBeforeSmtp, 1u);
  EXPECT_EQ(s.popBeforeSmtpDelay, 2u);
  EXPECT_EQ(s.partialLines, 10u);
  EXPECT_EQ(s.oldMessageCount, 500u);
  EXPECT_EQ(s.sendAtOnce, 1u);
  EXPECT_EQ(s.quoteWhenReplying, 1u);
  EXPECT_EQ(s.useSignature, 1u);
  EXPECT_EQ(s.signatureIndex, 0);
  EXPECT_EQ(s.separateSmtpUser, 0u);
  // None of these was ticked. They hold 0 or 1, so a single sum covers them; when it fails, the
  // record has to be looked at to see which one is set.
  EXPECT_EQ(s.apop + s.ssl + s.smtpServerAuth + s.smtpAuth + s.leaveOnServer + s.partialRetrieval +
                s.removeOldMessages + s.periodicReceiving + s.carrierAccount,
            0u);
  // The record and the platform use different types for the id, so the 16 bytes are compared
  // directly.
  const plat::GUID carrier = plat::test::DefaultDestinationId(0);
  EXPECT_EQ(std::memcmp(&s.networkDestination, &carrier, 16), 0) << "the carrier's destination";
}

TEST_F(AccountSettingsTest, ListMarksTheCurrentAccountWhichCannotBeDeletedAndKeepsItsMarkWhenRenamed) {
  WriteSettings(u"kaisha", [](NXAccountSettings*) {});
  WriteSettings(u"自宅", [](NXAccountSettings*) {});
  ASSERT_TRUE(SelectAccount(u"kaisha"));
  auto image = [&](HWND list, int index) {
    plat::LVITEMW item{};
    // The mask asks for the image index alone; the other members of the item are not to be relied
    // on afterwards.
    item.mask = plat::LVIF_IMAGE;
    item.iItem = index;
    plat::SendMessageW(list, plat::LVM_GETITEMW, 0, reinterpret_cast<plat::LPARAM>(&item));
    return item.iImage;
  };
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    HWND list = Item(sheet, kList);
    ASSERT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETNEXTITEM, static_cast<plat::WPARAM>(-1), plat::LVNI_SELECTED), 0)
        << "the current account is selected";
    // Image 0 is the mark of the current account and image 1 that of another account.
    EXPECT_EQ(image(list, 0), 0);
    EXPECT_EQ(image(list, 1), 1);
    plat::RECT client{};
    plat::GetClientRect(list, &client);
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETCOLUMNWIDTH, 0, 0), client.right - 4) << "the column spans the list";
    EXPECT_FALSE(Enabled(sheet, kDelete));
    EXPECT_TRUE(Enabled(sheet, kEdit));
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(sheet), QUILLO_TESTDATA "/account_list.png",
                                                         &why))
        << why;
    // Moves from the current account's row to the other one, which is what makes Delete available.
    driver_->Key(plat::VK_DOWN);
    EXPECT_TRUE(Enabled(sheet, kDelete)) << "another account";

    // Back to the current account, since the rename below has to be done on that one for the mark
    // to be tested.
    driver_->Key(plat::VK_UP);
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModal(plat::IDYES);  // the rename question
    driver_->Tap(Item(sheet, kRename));
    // The question is the sole box, so the rename went through without an error message.
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20177)});
    ASSERT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(image(list, 0), 0) << "still the current account";
    EXPECT_FALSE(Enabled(sheet, kDelete));
    Cancel(sheet);
  });
  // The data layer must follow the rename too; otherwise the current account would be a name that
  // no longer exists.
  EXPECT_EQ(GetCurrentAccountName(), u"会社");
  EXPECT_EQ(Stored(u"会社").accountName, u"会社");
  std::vector<std::u16string> names;
  LoadAccountNames(&names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"会社", u"自宅"}));
}

TEST_F(AccountSettingsTest, DeleteAsksThenReselectsAndTenAccountsDisableNew) {
  // Ten accounts are the limit at which the list stops offering New.
  for (const char16_t* name : {u"a0", u"a1", u"a2", u"a3", u"a4", u"a5", u"a6", u"a7", u"a8", u"a9"})
    WriteSettings(name, [](NXAccountSettings*) {});
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    HWND list = Item(sheet, kList);
    EXPECT_FALSE(Enabled(sheet, kNew));
    SelectRow(sheet, 9);
    plat::SetFocus(Item(sheet, kEdit));
    driver_->Key(plat::VK_UP);
    EXPECT_EQ(plat::GetFocus(), Item(sheet, kEdit)) << "Up stays at ten accounts";
    // The question is answered No first, to show that the row count stays at 10, and then Yes.
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Tap(Item(sheet, kDelete));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20039)});
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 10);
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(Item(sheet, kDelete));
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 9);
    // Row 9 is gone and 9 rows are left, so the last valid index is 8. The selection moves there
    // instead of being lost.
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETNEXTITEM, static_cast<plat::WPARAM>(-1), plat::LVNI_SELECTED), 8)
        << "the new last item";
    EXPECT_TRUE(Enabled(sheet, kNew));
    Cancel(sheet);
  });
  EXPECT_FALSE(Exists(u"a9"));
  EXPECT_TRUE(Exists(u"a8"));
}

// An account that has received mail keeps its UID files' old copies beside
// them; renamed and then deleted from the list, it leaves no folder behind
// and no account that a later list or the main window's selector offers.
TEST_F(AccountSettingsTest, DeletingARenamedAccountThatReceivedMailRemovesItsFolder) {
  WriteSettings(u"デモ", [](NXAccountSettings*) {});
  WriteSettings(u"仕事", [](NXAccountSettings*) {});
  // Makes the other account the current one, because the list does not let the current account be
  // deleted.
  ASSERT_TRUE(SelectAccount(u"デモ"));
  {
    // What two receives leave: the UID files swapped in through copies.
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"仕事", u""));
    ASSERT_TRUE(account);
    // One round would just put the files in place. The second has files to replace, and that
    // leaves the old copies this test is about.
    for (const char* uid : {"u1", "u2"}) {
      NXCommitSync sync;
      // The pair of pointers widens the two ASCII characters one by one, so "u1" becomes the same
      // text in 16-bit characters.
      ASSERT_TRUE(account->GetAccountInfo()->WriteUIDFiles({std::u16string(uid, uid + 2)}, uid, sync));
      ASSERT_TRUE(sync.Run());
      ASSERT_TRUE(account->GetAccountInfo()->PlaceUIDFiles());
    }
  }
  const std::string folder = root_.Host("/Accounts/仕事");
  // Checked beforehand, so that the final check for a missing folder cannot pass because of a
  // mistyped path.
  ASSERT_TRUE(std::filesystem::exists(folder));
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    HWND list = Item(sheet, kList);
    SelectRow(sheet, 1);
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModal(plat::IDYES);  // the rename question
    driver_->Tap(Item(sheet, kRename));
    // The renamed row stays selected, so Delete acts on it without another SelectRow.
    driver_->AnswerNextModal(plat::IDYES);  // the delete question
    driver_->Tap(Item(sheet, kDelete));
    EXPECT_EQ(plat::SendMessageW(list, plat::LVM_GETITEMCOUNT, 0, 0), 1);
    Cancel(sheet);
  });
  EXPECT_FALSE(std::filesystem::exists(folder));
  std::vector<std::u16string> names;
  LoadAccountNames(&names);
  EXPECT_EQ(names, std::vector<std::u16string>{u"デモ"});
}

// The soft keys as a person taps them: the left one (OK, 次へ) or the right.
void TapSoftKey(plat::test::TestDriver* driver, int index) {
  // The bar is split between two keys, so a quarter of its width in from either edge is the middle
  // of a key. On a bar from 0 to 240 the taps land at 60 and at 180.
  plat::RECT bar{};
  plat::GetWindowRect(plat::GetSoftKeyBarWindow(), &bar);
  const int quarter = (bar.right - bar.left) / 4;
  driver->TapAt(index == 0 ? bar.left + quarter : bar.right - quarter, (bar.top + bar.bottom) / 2);
}

// The left soft key accepts the name page (次へ, OK) and the account sheet,
// as the title bar's ok does; the rename field starts with the name.
TEST_F(AccountSettingsTest, TheLeftSoftKeyAcceptsTheNamePagesAndTheAccountSheet) {
  WriteSettings(u"kaisha", [](NXAccountSettings*) {});
  ASSERT_TRUE(SelectAccount(u"kaisha"));  // selected in the list
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    BoxTexts();
    std::u16string shownName;
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      // Read before anything is typed, to catch the name the field starts with. It is kept in a
      // local and compared after the sheet has closed.
      shownName = Text(nameSheet, kName);
      Type(nameSheet, kName, u"会社");
      TapSoftKey(driver_.get(), 0);
    });
    driver_->AnswerNextModal(plat::IDYES);  // the rename question
    driver_->Tap(Item(sheet, kRename));
    EXPECT_EQ(shownName, u"kaisha");
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20177)});

    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      // The menu bar of the name page is asked directly whether its cancel button is enabled; the
      // tap further down goes to the left key and would not reveal a grey right one.
      EXPECT_TRUE(plat::SendMessageW(plat::SHFindMenuBar(nameSheet), plat::TB_ISBUTTONENABLED, plat::IDCANCEL, 0))
          << "キャンセル is not grey";
      Type(nameSheet, kName, u"自宅");
      TapSoftKey(driver_.get(), 0);  // 次へ
    });
    driver_->AnswerNextModalWith([&](HWND accountSheet) {
      FillMainPage(accountSheet);
      TapSoftKey(driver_.get(), 0);  // OK
    });
    driver_->Tap(Item(sheet, kNew));
    EXPECT_TRUE(BoxTexts().empty());

    // The right soft key cancels the account sheet.
    bool open = true;
    driver_->AnswerNextModalWith([&](HWND accountSheet) {
      Type(accountSheet, kSenderName, u"変更");
      TapSoftKey(driver_.get(), 1);
      // The flag starts as true, so the check after the tap also fails when this handler never
      // ran.
      open = plat::IsInModalLoop(accountSheet);
    });
    driver_->Tap(Item(sheet, kEdit));
    EXPECT_FALSE(open);
    Cancel(sheet);
  });
  std::vector<std::u16string> names;
  LoadAccountNames(&names);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"会社", u"自宅"}));
  // The name is the one from FillMainPage; the 変更 typed before the right soft key must not have
  // reached the store.
  EXPECT_EQ(Stored(u"自宅").senderName, u"山田");
}

// Name checks of the name page, in the order the page makes them.
TEST_F(AccountSettingsTest, NamePageRefusesBadNames) {
  // Needed for the KAISHA case: a name that differs from an existing one in letter case alone
  // counts as taken.
  WriteSettings(u"kaisha", [](NXAccountSettings*) {});
  struct Case {
    std::u16string typed;
    uint32_t message;
    std::u16string argument;
  } cases[] = {
      {u"", 20046, u"アカウント名"},
      {u"   ", 20152, u""},
      {u"a/b", 20069, u""},
      {u"KAISHA", 20030, u""},
      {u"..", 20069, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::WideToUtf8(c.typed));
    // Each case gets its own page and sheet, so no text or state carries over from the name
    // refused before.
    NXSetAccountEditNamePage page(NXSetAccountEditNamePage::kModeNew);
    NXSinglePropertySheet sheet(u"アカウント名入力");
    sheet.SetNameSheetTitle(NXSetAccountEditNamePage::kModeNew);
    sheet.AddPage(&page);
    BoxTexts();
    plat::INT_PTR result = RunModal([&] { return sheet.DoModal(); }, [&](HWND shown) {
      // For the empty case nothing is typed and the field stays as it opened, which is empty for a
      // new name.
      if (!c.typed.empty()) Type(shown, kName, c.typed);
      Ok(shown);
      EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(c.message, c.argument)});
      EXPECT_TRUE(plat::IsWindowVisible(shown)) << "the page stays";
      EXPECT_EQ(plat::GetFocus(), Item(shown, kName));
      Cancel(shown);
    });
    // OK was refused and left the page up, so the sheet can end just through the Cancel in the
    // callback.
    EXPECT_EQ(result, plat::IDCANCEL);
  }
}

TEST_F(AccountSettingsTest, EmptyRenameCancelsWithoutAMessage) {
  NXSetAccountEditNamePage page(NXSetAccountEditNamePage::kModeRename);
  NXSinglePropertySheet sheet(u"アカウント名変更");
  sheet.AddPage(&page);
  // The page is made without a name to start from, so its field is empty. In the rename mode OK
  // then ends the sheet as a cancel, while the same empty field in the new mode is refused with a
  // message.
  plat::INT_PTR result = RunModal([&] { return sheet.DoModal(); }, [&](HWND shown) { Ok(shown); });
  EXPECT_EQ(result, plat::IDCANCEL);
  EXPECT_TRUE(BoxTexts().empty());
}

// ---- The account sheet ----

TEST_F(AccountSettingsTest, MainPageNamesTheFirstMissingFieldThenTheFirstNonAsciiOne) {
  struct Case {
    const char* what;
    std::function<void(HWND)> fill;
    std::u16string expected;
  } cases[] = {
      {"all empty", [](HWND) {}, Message(20046, u"メールアドレス")},
      {"no smtp server",
       [&](HWND s) {
         // The sender name and the password are left empty as well, yet the message names the SMTP
         // server. An empty sender name alone is no reason for a refusal.
         Type(s, kAddress, u"a@example.jp");
         Type(s, kPopServer, u"pop.example.jp");
         Type(s, kUser, u"user");
       },
       Message(20046, u"サーバー 送信(SMTP)")},
      {"full-width password",
       [&](HWND s) {
         FillMainPage(s);
         // Typing cannot put full-width letters into this field, so they are set as a paste would
         // do it.
         Paste(s, kPassword, u"ｐａｓｓ");
       },
       Message(20070, u"パスワード")},
      {"full-width server before the password",
       [&](HWND s) {
         // Two fields are wrong at once; the message must name the server, which the page checks
         // before the password.
         FillMainPage(s);
         Paste(s, kSmtpServer, u"ｓｍｔｐ");
         Paste(s, kPassword, u"ｐａｓｓ");
       },
       Message(20070, u"サーバー 送信(SMTP)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxTexts();
    // The account does not exist yet, so after the refusal and the Cancel there must be no trace
    // of it. That is what the two checks below the run look at.
    bool saved = RunModal([] { return EditAccount(u"会社", false, kMainPageIndex); }, [&](HWND sheet) {
      c.fill(sheet);
      Ok(sheet);
      EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{c.expected});
      Cancel(sheet);
    });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(Exists(u"会社"));
  }
}

TEST_F(AccountSettingsTest, BackAsksFirstAndNoKeepsTheChanges) {
  bool saved = RunModal([] { return EditAccount(u"会社", false, kMainPageIndex); }, [&](HWND sheet) {
    Type(sheet, kSenderName, u"山田");
    BoxTexts();
    // No means staying: the sheet remains and keeps the typed name.
    driver_->AnswerNextModal(plat::IDNO);
    driver_->Back();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20032)});
    EXPECT_TRUE(plat::IsWindowVisible(sheet));
    EXPECT_EQ(Text(sheet, kSenderName), u"山田");
    // Yes lets the sheet go. It counts as cancelled, so EditAccount returns false before its
    // write.
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Back();
  });
  EXPECT_FALSE(saved);
  EXPECT_FALSE(Exists(u"会社"));
}

TEST_F(AccountSettingsTest, DetailPageRefusesAPortOutOfRangeAndStoresTwoForAnEmptiedDisabledWait) {
  bool saved = RunModal([] { return EditAccount(u"会社", false, kMainPageIndex); }, [&](HWND sheet) {
    FillMainPage(sheet);
    ShowPage(sheet, kDetailPageIndex);
    EXPECT_FALSE(Enabled(sheet, kPopBeforeSmtp)) << "server authentication is off";
    EXPECT_FALSE(Enabled(sheet, kWait));
    // Above 65535, the largest port number there is.
    Type(sheet, kPopPort, u"70000");
    BoxTexts();
    Ok(sheet);
    EXPECT_EQ(BoxTexts().size(), 1u) << "the range message";
    EXPECT_EQ(plat::GetFocus(), Item(sheet, kPopPort));
    Type(sheet, kPopPort, u"995");
    // Ticking server authentication is what makes the wait field usable; it was disabled a few
    // lines above.
    driver_->Tap(Item(sheet, kServerAuth));
    EXPECT_TRUE(Enabled(sheet, kWait));
    // Emptied while the field is enabled. The next tap disables it, and OK then has to accept the
    // sheet although the field holds no number.
    Type(sheet, kWait, u"");
    driver_->Tap(Item(sheet, kPopBeforeSmtp));  // off: the wait is not in use
    EXPECT_FALSE(Enabled(sheet, kWait));
    driver_->Tap(Item(sheet, kSsl));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.popPort, 995u);
  EXPECT_EQ(s.ssl, 1u);
  EXPECT_EQ(s.smtpServerAuth, 1u);
  EXPECT_EQ(s.popBeforeSmtp, 0u);
  // ClampAccountSettings repairs a wait above 60 but lets 0 pass, so an emptied field that came
  // through as 0 would be stored as 0 and fail here.
  EXPECT_EQ(s.popBeforeSmtpDelay, 2u);
}

TEST_F(AccountSettingsTest, SendServerPageWritesBackOnlyOnOkAndThePasswordOnlyWhenSaved) {
  WriteSettings(u"会社", [](NXAccountSettings* s) {
    // Server authentication and the SMTP login are on from the start, so that ticking the separate
    // user is the one step left before the settings button becomes available.
    s->smtpServerAuth = 1;
    s->smtpAuth = 1;
  });
  bool saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    ShowPage(sheet, kDetailPageIndex);
    EXPECT_FALSE(Enabled(sheet, kSendSettings));
    driver_->Tap(Item(sheet, kSeparateUser));
    ASSERT_TRUE(Enabled(sheet, kSendSettings));
    // Cancelled: nothing taken.
    driver_->AnswerNextModalWith([&](HWND send) {
      Type(send, kSmtpUser, u"other");
      Cancel(send);
    });
    driver_->Tap(Item(sheet, kSendSettings));
    // A full-width password is refused, then the values are taken.
    driver_->AnswerNextModalWith([&](HWND send) {
      // The page opens again with the values the detail page holds, and the cancelled "other" was
      // never handed to it.
      EXPECT_EQ(Text(send, kSmtpUser), u"") << "the cancelled text is gone";
      Type(send, kSmtpUser, u"smtpuser");
      Paste(send, kSmtpPassword, u"ｐａｓｓ");
      BoxTexts();
      Ok(send);
      EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20070, u"パスワード")});
      Type(send, kSmtpPassword, u"smtppass");
      Ok(send);
    });
    driver_->Tap(Item(sheet, kSendSettings));
    // Turning the login off after the values were taken checks that they are still stored when not
    // in use: the user name is expected below although smtpAuth is 0.
    driver_->Tap(Item(sheet, kSmtpAuth));  // off: the button greys, the user stays
    EXPECT_FALSE(Enabled(sheet, kSendSettings));
    EXPECT_TRUE(Checked(sheet, kSeparateUser));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.separateSmtpUser, 1u);
  EXPECT_EQ(s.smtpUser, u"smtpuser");
  EXPECT_EQ(s.saveSmtpPassword, 0u);
  // The send server page accepted "smtppass", but its save box was never ticked, so
  // StoreAccountPages puts an empty password into the record.
  EXPECT_EQ(s.smtpPassword, u"") << "not saved";
  EXPECT_EQ(s.smtpAuth, 0u);
}

TEST_F(AccountSettingsTest, WithoutADestinationTheSheetReopensOnTheActionPageAndCancelCreatesNothing) {
  const plat::GUID other{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  // Replaces the known destinations by one that is not the default. The id in a new account's
  // settings then matches no destination, its name is empty, and EditAccount has to open the sheet
  // a second time.
  plat::test::SetConnMgrDestinations({{other, u"インターネット"}});
  std::vector<std::u16string> firstBoxes;
  bool saved = RunModal([] { return EditAccount(u"会社", false, kMainPageIndex); }, [&](HWND sheet) {
    FillMainPage(sheet);
    // Queued from inside the first sheet, because EditAccount opens the second one on its own once
    // the first has ended with OK.
    driver_->AnswerNextModalWith([&](HWND second) {
      // Lets the page finish opening, so that the warning it shows by itself is gathered here and
      // kept apart from the one that the OK below brings up.
      driver_->PumpUntilIdle();
      firstBoxes = BoxTexts();
      // The current page is recognised by its content: it has to be the parent of the destination
      // combo box.
      EXPECT_EQ(Page(second), plat::GetParent(Item(second, kDestination))) << "the action page";
      // The result -1 means that no entry is selected.
      EXPECT_EQ(plat::SendMessageW(Item(second, kDestination), plat::CB_GETCURSEL, 0, 0), -1);
      EXPECT_EQ(plat::GetFocus(), Item(second, kDestination));
      // The second sheet refuses OK as well and stays open, so the edit can be left from here just
      // by choosing a destination or by Cancel.
      Ok(second);  // still none chosen
      EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20074)});
      Cancel(second);
    });
    Ok(sheet);
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(firstBoxes, std::vector<std::u16string>{Message(20074)});
  EXPECT_FALSE(Exists(u"会社"));
}

TEST_F(AccountSettingsTest, AStoredDestinationThatVanishedSelectsNothing) {
  const plat::GUID gone{0x99999999, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  const plat::GUID other{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  // The destination has to exist while the account is written and is taken away afterwards, which
  // leaves the stored id without an entry to match.
  plat::test::SetConnMgrDestinations({{gone, u"社内LAN"}, {other, u"インターネット"}});
  WriteSettings(u"会社", [&](NXAccountSettings* s) { s->networkDestination = ToAccountGuid(gone); });
  plat::test::SetConnMgrDestinations({{other, u"インターネット"}});
  bool saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    ShowPage(sheet, kActionPageIndex);
    HWND combo = Item(sheet, kDestination);
    EXPECT_EQ(plat::SendMessageW(combo, plat::CB_GETCURSEL, 0, 0), -1);
    BoxTexts();
    // The action page has been shown here, so the sheet itself refuses OK and stays up. In the
    // test before, the page was never opened and EditAccount had to start a second run.
    Ok(sheet);
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20074)});
    // Setting the selection by message sends the page no change notification, so the page has to
    // look at the combo box itself when OK is tapped.
    plat::SendMessageW(combo, plat::CB_SETCURSEL, 0, 0);
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(std::memcmp(&s.networkDestination, &other, 16), 0);
}

TEST_F(AccountSettingsTest, OkRepairsStoredValuesAndDropsWhatMustNotBeKept) {
  // Timed receiving must be on for the device: EditAccountSettings takes the account's own flag
  // away just when m_periodicOnDevice is set.
  ASSERT_TRUE(SetPeriodicRetrievalSetting(1, 15));
  WriteSettings(u"会社", [](NXAccountSettings* s) {
    // Each of the three values is outside its range: 0 lines, 9999 where 500 is the most, and a
    // wait of 61 where 60 is. The detail and action pages stay unopened, so their own checks do
    // not get in the way and ClampAccountSettings makes the repair.
    s->partialLines = 0;
    s->oldMessageCount = 9999;
    s->popBeforeSmtpDelay = 61;
    s->popPassword = u"secret";
    s->savePopPassword = 1;
    s->periodicReceiving = 1;
  });
  bool saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    EXPECT_EQ(Text(sheet, kPassword), u"secret");
    // The box starts ticked because the stored flag is 1, so this one tap clears it. Both the
    // password and the timed receiving depend on it.
    driver_->Tap(Item(sheet, kSavePassword));  // no longer saved
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.partialLines, 10u);
  EXPECT_EQ(s.oldMessageCount, 500u);
  EXPECT_EQ(s.popBeforeSmtpDelay, 2u);
  EXPECT_EQ(s.savePopPassword, 0u);
  EXPECT_EQ(s.popPassword, u"");
  EXPECT_EQ(s.periodicReceiving, 0u) << "timed receiving cannot ask for the password";
}

TEST_F(AccountSettingsTest, ActionPageChecksItsCountsOnlyWhileTheyAreInUse) {
  // A value other than the default, so that the 500 expected at the end cannot be a value that was
  // simply never changed.
  WriteSettings(u"会社", [](NXAccountSettings* s) { s->oldMessageCount = 300; });
  bool saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    ShowPage(sheet, kActionPageIndex);
    EXPECT_FALSE(Enabled(sheet, kLines));
    driver_->Tap(Item(sheet, kPartial));
    // The field is in use now that the box is ticked, and the allowed range starts at 1, so OK
    // must be refused. While the field was disabled its content did not matter.
    Type(sheet, kLines, u"0");
    BoxTexts();
    Ok(sheet);
    EXPECT_EQ(BoxTexts().size(), 1u) << "the range message";
    Type(sheet, kLines, u"599");
    // Cleared, then left unused: the default.
    driver_->Tap(Item(sheet, kRemoveOld));
    // The field is emptied while enabled and then switched off by the second tap on the same box,
    // so OK no longer checks it.
    Type(sheet, kRemoveCount, u"");
    driver_->Tap(Item(sheet, kRemoveOld));
    EXPECT_FALSE(Enabled(sheet, kRemoveCount));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.partialRetrieval, 1u);
  EXPECT_EQ(s.partialLines, 599u);
  EXPECT_EQ(s.removeOldMessages, 0u);
  // Neither the stored 300 nor a 0 from the emptied field may remain; a count of 0 is what
  // ClampAccountSettings turns into 500.
  EXPECT_EQ(s.oldMessageCount, 500u);
}

// The server check of the action page says what a receive does with it:
// ticked, the receive deletes the mail on the server (what it fetches and
// what it already holds), so its text must name deletion, never keeping.
TEST_F(AccountSettingsTest, TheServerCheckSaysThatATickDeletesTheMailOnTheServer) {
  WriteSettings(u"会社", [](NXAccountSettings*) {});
  std::u16string label;
  bool saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    ShowPage(sheet, kActionPageIndex);
    // Read before the tap, so the text is the one a person sees when deciding whether to tick.
    label = Text(sheet, kServerMail);
    driver_->Tap(Item(sheet, kServerMail));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(u"会社", u""));
  ASSERT_TRUE(account);
  NXAccountInfoInterface::Attributes settings;
  // With the mask bits set, the load asks for the attributes without leaving some out.
  settings.mask0 = settings.mask1 = 0xFFFFFFFFu;
  MailAccount record;
  ASSERT_TRUE(LoadRetrievalAccount(account.get(), u"", &settings, &record));
  // The flag comes from the record that a receive works with, not from the page, so the wording is
  // compared with what really happens to the mail.
  EXPECT_TRUE(record.deleteOnServer);
  // The text must contain the word for deleting and must not contain the word for keeping.
  EXPECT_NE(label.find(u"削除"), std::u16string::npos) << plat::WideToUtf8(label);
  EXPECT_EQ(label.find(u"残す"), std::u16string::npos) << plat::WideToUtf8(label);
}

// ---- The carrier account ----

TEST_F(AccountSettingsTest, CarrierAccountKeepsItsServersAndSwitchesTheDefaultMailerAndItsRecordedName) {
  const std::u16string number = u"09012345678";
  // The phone number is written to the registry and serves as the name of the carrier account
  // below.
  ASSERT_EQ(plat::RegSetString(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\VkPhoneLib", u"MyPhonenum", number), 0u);
  {
    std::unique_ptr<NXSystemInfoInterface> info(NXSystemInfoInterface::GetSystemInfo());
    NXAccountInfoInterface::Attributes a;
    a.mask0 = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 11);
    a.strSenderAddress = number + u"@carrier.example.jp";
    a.strPopServerName = u"pop.carrier.example.jp";
    a.strPopUserName = number;
    a.strSmtpServerName = u"smtp.carrier.example.jp";
    ASSERT_TRUE(info && info->SetKAccount(number, a, u""));
    // Automatic retrieval starts off.
    std::unique_ptr<NXAccountInfoInterface> account(NXAccountInfoInterface::OpenAccountInfo(number, u""));
    NXAccountInfoInterface::Attributes off;
    // The two bits are set while the values behind them stay at their initial state, so the write
    // switches them off. The edit then makes a real change, without which EditAccount would not
    // call SetDefaultMailer.
    off.mask0 = (1u << 18) | (1u << 26);
    ASSERT_TRUE(account && account->SetAccountInfoAttributes(off));
  }
  ASSERT_TRUE(Stored(number).carrierAccount);
  bool saved = RunModal([&] { return EditAccount(number, true, kMainPageIndex); }, [&](HWND sheet) {
    // The address, the servers and the login of the carrier account are shown but cannot be
    // changed; the sender name remains the user's own.
    for (int id : {kAddress, kPopServer, kSmtpServer, kUser, kPassword, kSavePassword}) EXPECT_FALSE(Enabled(sheet, id)) << id;
    EXPECT_TRUE(Enabled(sheet, kSenderName));
    ShowPage(sheet, kActionPageIndex);
    EXPECT_TRUE(Enabled(sheet, kAutoRetrieval));
    EXPECT_FALSE(Enabled(sheet, kRetryCount)) << "until both checks are ticked";
    // Both boxes are needed before the retry count can be chosen, as the check that follows them
    // shows.
    driver_->Tap(Item(sheet, kAutoRetrieval));
    driver_->Tap(Item(sheet, kRetry));
    EXPECT_TRUE(Enabled(sheet, kRetryCount));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(Stored(number).autoRetrieval, 1u);
  EXPECT_EQ(NXSystemInfoInterface::IsDefMail(), 1) << "the program became the default mailer";

  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    SelectRow(sheet, 0);
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"携帯");
      Ok(nameSheet);
    });
    driver_->AnswerNextModal(plat::IDYES);
    driver_->Tap(Item(sheet, kRename));
    Cancel(sheet);
  });
  std::u16string recorded;
  // The system information keeps the carrier account by its name. If the rename did not update it,
  // the record would point to an account that no longer exists.
  ASSERT_TRUE(NXSystemInfoInterface::GetKAccount(recorded, u""));
  EXPECT_EQ(recorded, u"携帯");
}

// ---- Renaming ----

TEST_F(AccountSettingsTest, AFailedRenameLeavesTheOldSettings) {
  WriteSettings(u"kaisha", [](NXAccountSettings* s) { s->senderName = u"山田"; });
  WriteSettings(u"自宅", [](NXAccountSettings*) {});
  RunModal([] { RunAccountListSheet(nullptr); return 0; }, [&](HWND sheet) {
    SelectRow(sheet, 0);
    // The settings file cannot be written: nothing is renamed.
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModalWith([&](HWND question) {
      // The limit is set while the question is open, after the name has passed the page's checks,
      // so that the failure hits the rename itself. The answer is posted and not sent, so it is
      // handled after this handler has returned.
      plat::test::SetWriteBudget(0);
      plat::PostMessageW(question, plat::WM_COMMAND, plat::IDYES, 0);
    });
    driver_->Tap(Item(sheet, kRename));
    // Lifts the limit again; the second attempt has to fail for another reason than the first.
    plat::test::SetWriteBudget(std::nullopt);
    // The new name is taken by the time the library renames (another
    // program made it): the name goes back into the settings.
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModalWith([&](HWND question) {
      // The account is made after the name page has accepted the name. Made any earlier, it would
      // be refused there as already taken, and the rename would never be tried.
      std::unique_ptr<NXAccountInfoInterface> made(NXAccountInfoInterface::Create(u"会社", u""));
      plat::PostMessageW(question, plat::WM_COMMAND, plat::IDYES, 0);
    });
    driver_->Tap(Item(sheet, kRename));
    HWND list = Item(sheet, kList);
    plat::LVITEMW item{};
    char16_t text[32] = {};
    item.mask = plat::LVIF_TEXT;
    item.pszText = text;
    // The size of the buffer in characters, which keeps the list from writing past its end.
    item.cchTextMax = 32;
    plat::SendMessageW(list, plat::LVM_GETITEMW, 0, reinterpret_cast<plat::LPARAM>(&item));
    EXPECT_EQ(std::u16string(text), u"kaisha") << "the list is unchanged";
    Cancel(sheet);
  });
  NXAccountSettings s = Stored(u"kaisha");
  // The settings carry the account's name inside them, so a rename that fails halfway could leave
  // the new name in the old account.
  EXPECT_EQ(s.accountName, u"kaisha");
  EXPECT_EQ(s.senderName, u"山田");
}

// ---- Signatures from the main page ----

TEST_F(AccountSettingsTest, SignatureButtonEditsTheTextsTheAccountStoresOnOk) {
  WriteSettings(u"会社", [](NXAccountSettings* s) {
    s->signatures = {u"山田", u""};
    s->signatureIndex = 0;
  });
  std::u16string title;
  RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    driver_->AnswerNextModalWith([&](HWND signSheet) {
      title = plat::GetWindowTextString(signSheet);
      EXPECT_EQ(Text(signSheet, kFirstSignature), u"山田");
      // An edit control separates its lines with CR LF, and the text is expected back from the
      // store unchanged.
      Type(signSheet, kSecondSignature, u"--\r\n会社");
      // Chooses the second signature, which is stored as index 1.
      driver_->Tap(Item(signSheet, kSecondChoice));
      Ok(signSheet);
    });
    driver_->Tap(Item(sheet, kSignatureButton));
    // A second run cancelled: what the first OK'd stays.
    driver_->AnswerNextModalWith([&](HWND signSheet) {
      // The second run starts with the text taken over by the first one, although the account
      // itself has not been written yet.
      EXPECT_EQ(Text(signSheet, kSecondSignature), u"--\r\n会社");
      Type(signSheet, kFirstSignature, u"changed");
      Cancel(signSheet);
    });
    driver_->Tap(Item(sheet, kSignatureButton));
    // The signature sheet hands its texts just to the main page. This OK copies them into the
    // record and writes the account.
    Ok(sheet);
  });
  EXPECT_EQ(title, u"署名設定");
  NXAccountSettings s = Stored(u"会社");
  EXPECT_EQ(s.signatures, (std::vector<std::u16string>{u"山田", u"--\r\n会社"}));
  EXPECT_EQ(s.signatureIndex, 1);
}

// ---- Nested sheets ----

TEST_F(AccountSettingsTest, NestedSheetsKeepTheirOwnTitles) {
  // The name page's template serves here as a ready window for the pages; its content plays no
  // part.
  plat::CPropertyPage outerPage(NXSetAccountEditNamePage::kTemplateId);
  plat::CPropertyPage innerPage(NXSetAccountEditNamePage::kTemplateId);
  NXSinglePropertySheet outer(u"外側");
  outer.AddPageWithTitle(u"振り分け設定：会社", &outerPage);
  std::u16string innerTitle, outerTitleAfter;
  RunModal([&] { return outer.DoModal(); }, [&](HWND outerSheet) {
    NXSinglePropertySheet inner(u"内側");
    inner.AddPageWithTitle(u"フォルダ選択", &innerPage);
    driver_->AnswerNextModalWith([&](HWND innerSheet) {
      char16_t buffer[plat::kSheetTitleCapacity] = {};
      // Asks the sheet for its title through its own callback, the way the shell would, while both
      // sheets are open.
      inner.m_psh.pfnCallback(innerSheet, plat::PSCB_GETTITLE, reinterpret_cast<plat::LPARAM>(buffer));
      innerTitle = buffer;
      Cancel(innerSheet);
    });
    inner.DoModal();
    // A new buffer, filled after the inner sheet has gone. An inner title left behind in shared
    // state would show up in it.
    char16_t buffer[plat::kSheetTitleCapacity] = {};
    // The outer sheet's hook answers for it, and chains to its own callback.
    EXPECT_EQ(outer.m_psh.pfnCallback(outerSheet, plat::PSCB_GETTITLE, reinterpret_cast<plat::LPARAM>(buffer)), 0);
    outerTitleAfter = buffer;
    Cancel(outerSheet);
  });
  EXPECT_EQ(innerTitle, u"フォルダ選択");
  EXPECT_EQ(outerTitleAfter, u"振り分け設定：会社");
}

// ---- What is set is what the library uses ----

TEST_F(AccountSettingsTest, ANewAccountReceivesFromTheRealServerWithApopThenSsl) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({corvane::test::ServerKind::Pop3}));
  // Makes the test server's certificate acceptable to the client, which the SSL receive in the
  // second half depends on.
  plat::test::SetExtraTrustedCaFile(servers.CaFile());
  auto mail = [](const std::string& subject) {
    return "From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: " + subject +
           "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n";
  };
  // Runs one receive for the account and returns how many messages the inbox then holds in total,
  // not how many have just arrived.
  auto receive = [&] {
    plat::test::SetClockSpeed(1);  // the transfer waits on the shared clock
    EXPECT_TRUE(SelectAccount(u"会社"));
    NXConnectionHolder holder(0);
    uint32_t code = 0;
    long detail = 0;
    bool ok = ReceiveAccountMail(u"会社", nullptr, &code, &detail, &holder);
    // Stops the clock again, so that the windows driven afterwards do not depend on real time.
    plat::test::SetClockSpeed(0);
    uint32_t inbox = 0;
    std::vector<uint32_t> ids;
    EXPECT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
    EXPECT_TRUE(GetMessageIdsWithRepair(inbox, &ids));
    EXPECT_TRUE(ok) << std::hex << code << "\n" << servers.Pop3Log();
    return ids.size();
  };

  servers.AddPop3Message(mail("one"));
  bool saved = RunModal([] { return EditAccount(u"会社", false, kMainPageIndex); }, [&](HWND sheet) {
    Type(sheet, kAddress, u"testuser@localhost");
    Type(sheet, kPopServer, u"127.0.0.1");
    Type(sheet, kSmtpServer, u"127.0.0.1");
    Type(sheet, kUser, u"testuser");
    Type(sheet, kPassword, u"testpass");
    // The password has to be stored, because the receive below works from the stored account.
    driver_->Tap(Item(sheet, kSavePassword));
    ShowPage(sheet, kDetailPageIndex);
    driver_->Tap(Item(sheet, kApop));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(receive(), 1u);
  // The server's own log shows which login was used; a receive that had fallen back to a plain
  // login would also deliver the mail.
  EXPECT_NE(servers.Pop3Log().find("APOP"), std::string::npos) << servers.Pop3Log();
  CloseCurrentAccount();

  servers.AddPop3Message(mail("two"));
  saved = RunModal([] { return EditAccount(u"会社", true, kMainPageIndex); }, [&](HWND sheet) {
    ShowPage(sheet, kDetailPageIndex);
    // APOP was stored as on, so this tap switches it off before SSL is switched on.
    driver_->Tap(Item(sheet, kApop));
    Type(sheet, kPopPort, u"995");
    driver_->Tap(Item(sheet, kSsl));
    Ok(sheet);
  });
  ASSERT_TRUE(saved);
  EXPECT_EQ(Stored(u"会社").popPort, 995u);
  // The total includes the message from the first receive, so 2 means that one more arrived and
  // that the first was not stored twice.
  EXPECT_EQ(receive(), 2u);
  plat::test::SetExtraTrustedCaFile("");
}

}  // namespace

// ---- From the main window ----

namespace {

// Runs the same kind of steps inside the whole program. Start brings up the application and its
// frame without entering the message loop, so the test itself pumps messages and sends menu
// commands. It uses the helpers of the other fixture, whose tests are not run again by deriving
// from it.
class MainWindowAccountsTest : public AccountSettingsTest {
 protected:
  void SetUp() override {
    AccountSettingsTest::SetUp();
    // A quit message left in the queue by an earlier test would end the first modal window of this
    // one.
    DropQuit();
    SetProgramModulePath();
    RegisterTextMessages();
    // These flags belong to the process and not to the application object, so each test sets them
    // back.
    g_startForKmail = g_startUnattended = 0;
    g_closingDialogs = false;
    // Must be set before the program starts, since the modules are looked up along this path
    // during the start.
    setenv("CORVANE_MODULE_PATH", QUILLO_RES_DIR ":" RICHED20_DIR, 1);
    app_ = std::make_unique<NXApp>();
  }
  void TearDown() override {
    // The order matters: the window goes first, the pump handles what its end has queued, and a
    // quit message is dropped before the application shuts down. The application object is
    // released last, and the base teardown follows when nothing uses its files any more.
    if (app_->m_pMainWnd) app_->m_pMainWnd->DestroyWindow();
    driver_->PumpUntilIdle();
    DropQuit();
    app_->ExitInstance();
    app_.reset();
    unsetenv("CORVANE_MODULE_PATH");
    AccountSettingsTest::TearDown();
  }
  static void DropQuit() {
    plat::MSG m;
    // The filter lets through quit messages alone; others stay queued for the program.
    while (plat::PeekMessageW(&m, nullptr, plat::WM_QUIT, plat::WM_QUIT, plat::PM_REMOVE)) {
    }
  }
  // A normal start; without accounts the list has run through `listSteps`.
  NXMainFrame* Start() {
    EXPECT_TRUE(StartWithoutLoop(app_.get(), u""));
    driver_->PumpUntilIdle();
    // The test clock is moved by hand, so without this step the timer would never fire and the
    // frame would show no inbox.
    driver_->AdvanceClock(300);  // the folder timer loads the inbox
    // Stays null when the start ended without a window; the tests check the result before using
    // it.
    return static_cast<NXMainFrame*>(app_->m_pMainWnd);
  }
  void Command(plat::UINT id) {
    // The command is sent, so it has finished, along with the windows it opened, when this
    // returns. Answers for those windows have to be queued before the call.
    app_->m_pMainWnd->SendMessage(plat::WM_COMMAND, id, 0);
    driver_->PumpUntilIdle();
  }
  // The account menu's entries.
  static std::vector<std::u16string> AccountMenu(NXMainFrame* frame) {
    std::vector<std::u16string> names;
    plat::CMenu* menu = plat::CMenu::FromHandle(frame->AccountSubMenu());
    for (int i = 0, n = menu->GetMenuItemCount(); i < n; ++i) {
      plat::CString text;
      // The entries are read by their place in the menu, so the test does not need to know their
      // command ids.
      menu->GetMenuString(static_cast<plat::UINT>(i), text, plat::MF_BYPOSITION);
      names.push_back(text.str());
    }
    return names;
  }

  std::unique_ptr<NXApp> app_;
};

// A person on a fresh device: the list opens by itself, New makes the
// account, and the frame then receives and sends with what was typed.
TEST_F(MainWindowAccountsTest, FirstStartMakesAnAccountThatReceivesAndSendsAsTyped) {
  CORVANE_REQUIRE_TEST_SERVERS();
  corvane::test::TestServers servers;
  ASSERT_TRUE(servers.Start({corvane::test::ServerKind::Pop3, corvane::test::ServerKind::Smtp}));
  plat::test::SetExtraTrustedCaFile(servers.CaFile());
  servers.AddPop3Message("From: a@example.jp\r\nTo: testuser@localhost\r\nSubject: hello\r\n"
                         "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\nbody\r\n");
  // The clients write their dialogues when the log file exists.
  const std::string log = root_.Host("/Application Data/Pelagon/QuilloLog.txt");
  std::filesystem::create_directories(std::filesystem::path(log).parent_path());
  plat::test::WriteHostFile(log, "");

  // Queued before Start, because without an account the list opens in the middle of the start and
  // would otherwise wait for an answer.
  driver_->AnswerNextModalWith([&](HWND list) {
    driver_->PumpUntilIdle();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{Message(20053)});
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      Ok(nameSheet);
    });
    driver_->AnswerNextModalWith([&](HWND sheet) {
      Type(sheet, kAddress, u"testuser@localhost");
      Type(sheet, kPopServer, u"127.0.0.1");
      Type(sheet, kSmtpServer, u"127.0.0.1");
      Type(sheet, kUser, u"testuser");
      Type(sheet, kPassword, u"testpass");
      driver_->Tap(Item(sheet, kSavePassword));
      ShowPage(sheet, kDetailPageIndex);
      driver_->Tap(Item(sheet, kApop));
      Type(sheet, kSmtpPort, u"587");  // the port that asks for STARTTLS
      driver_->Tap(Item(sheet, kServerAuth));
      driver_->Tap(Item(sheet, kSmtpAuth));
      Ok(sheet);
    });
    driver_->Tap(Item(list, kNew));
    EXPECT_TRUE(BoxTexts().empty());
    Cancel(list);  // the list's result is not used
  });
  // By now the list has been closed again, and the start goes on with the account made in it.
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr) << "an account was made: the program goes on";
  EXPECT_EQ(frame->AccountSelector().Names(), std::vector<std::u16string>{u"会社"});
  EXPECT_EQ(frame->AccountSelector().SelectedName(), u"会社");
  EXPECT_EQ(GetCurrentAccountName(), u"会社");
  EXPECT_EQ(AccountMenu(frame), std::vector<std::u16string>{u"会社"});

  plat::test::SetClockSpeed(1);  // the transfers wait on the clock
  // The window shown during the transfer has to stay until the transfer ends by itself, so it is
  // let run and not answered.
  driver_->LetNextModalRun();
  Command(kCmdReceive);
  plat::test::SetClockSpeed(0);
  driver_->PumpUntilIdle();
  // The box texts are taken after the pump, so a late error message would be noticed here as well.
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{LoadResourceText(20058)});
  EXPECT_EQ(frame->MessageList().GetItemCount(), 1);
  EXPECT_NE(servers.Pop3Log().find("APOP"), std::string::npos) << servers.Pop3Log();

  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  // The message is put straight into the outbox as one written on the device, so that sending can
  // be tested without the mail editor.
  ASSERT_NE(StoreMail(outbox, NXMessageInterface::kOriginWritten, false, "testuser@localhost", "b@localhost", "sent"),
            kNoMessage);
  plat::test::SetClockSpeed(1);
  driver_->LetNextModalRun();
  Command(ID_NX_SEND);
  plat::test::SetClockSpeed(0);
  driver_->PumpUntilIdle();
  // The server takes the mail in on its own time, so the test waits for the message before reading
  // the log.
  EXPECT_TRUE(servers.WaitSmtpMessages(1));
  const std::string dialogue = plat::test::ReadHostFile(log);
  const size_t tls = dialogue.find("STARTTLS\r\n"), auth = dialogue.find("AUTH ");
  // Both places are checked for presence before their order. A missing AUTH would give npos, the
  // largest value, and would pass the order check by itself.
  EXPECT_NE(tls, std::string::npos) << dialogue;
  EXPECT_NE(auth, std::string::npos) << dialogue;
  EXPECT_LT(tls, auth) << "the login goes out only over TLS";
  plat::test::SetExtraTrustedCaFile("");
}

// The list from the menu: a rename of the current account is followed by
// the selector, the account menu and the data layer.
TEST_F(MainWindowAccountsTest, AccountListFollowsARenameOfTheCurrentAccount) {
  for (const char16_t* name : {u"仕事", u"個人"}) WriteSettings(name, [](NXAccountSettings*) {});
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  // The rename below works on the row that is selected when the list opens, so the test depends on
  // this account being the current one.
  ASSERT_EQ(GetCurrentAccountName(), u"仕事");

  driver_->AnswerNextModalWith([&](HWND list) {
    // The current account's row is selected.
    driver_->AnswerNextModalWith([&](HWND nameSheet) {
      Type(nameSheet, kName, u"会社");
      // The question comes up while the name page handles its OK, so the answer is queued right
      // before that.
      driver_->AnswerNextModal(plat::IDYES);  // rename?
      Ok(nameSheet);
    });
    driver_->Tap(Item(list, kRename));
    Cancel(list);
  });
  Command(ID_NX_ACCOUNTSETTINGS);
  EXPECT_EQ(GetCurrentAccountName(), u"会社");
  EXPECT_EQ(frame->AccountSelector().SelectedName(), u"会社");
  std::vector<std::u16string> menu = AccountMenu(frame);
  // The order of the entries is not what is tested, so they are sorted. The expected names stand
  // in code order: 会 is 4F1A and 個 is 500B.
  std::sort(menu.begin(), menu.end());
  EXPECT_EQ(menu, (std::vector<std::u16string>{u"会社", u"個人"}));
  EXPECT_NE(frame->FolderTree().GetRootItem(), nullptr) << "the renamed account's folders are shown";
}

// OK after an edit of the open account: the changed settings take effect
// and the open store stays as it is (opening it again would read every
// folder and mail entry, and every list row afresh).
TEST_F(MainWindowAccountsTest, AccountSheetOkTakesTheNewSettingsAndKeepsTheOpenStore) {
  WriteSettings(u"仕事", [](NXAccountSettings*) {});
  // The messages below go into the folders of the account that is open, so it has to be selected
  // before they are stored.
  ASSERT_TRUE(SelectAccount(u"仕事"));
  uint32_t inbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox));
  for (int i = 0; i < 40; ++i)
    ASSERT_NE(StoreMail(inbox, NXMessageInterface::kOriginReceived, false, "a@example.jp", "me@example.jp",
                        "mail " + std::to_string(i)),
              kNoMessage);
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->MessageList().GetItemCount(), 40);
  // Remembered as the measure for the end of the test, where the number of cached rows must be the
  // same.
  const size_t rowsRead = HeaderCacheSize();
  ASSERT_EQ(rowsRead, 40u);

  driver_->AnswerNextModalWith([&](HWND list) {
    driver_->AnswerNextModalWith([&](HWND sheet) {
      Type(sheet, kUser, u"changed");
      // Both windows are accepted with the ok in the title bar, the account sheet first and then
      // the list under it.
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(Item(list, kEdit));
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  Command(ID_NX_ACCOUNTSETTINGS);
  EXPECT_EQ(Stored(u"仕事").popUser, u"changed");
  // The stored settings and those held for the open account are separate copies. Checking just the
  // store would miss a receive that still used the old user name.
  EXPECT_EQ(GetCurrentAccountSettings().popUser, u"changed") << "the receive uses the new settings";
  EXPECT_EQ(frame->MessageList().GetItemCount(), 40);
  EXPECT_EQ(HeaderCacheSize(), rowsRead) << "the rows read are kept";
}

// The other two settings commands open their sheets over the frame.
TEST_F(MainWindowAccountsTest, RuleAndReceiveCommandsOpenTheirSheets) {
  WriteSettings(u"仕事", [](NXAccountSettings*) {});
  ASSERT_NE(Start(), nullptr);
  for (auto [command, caption] : {std::pair<plat::UINT, std::u16string>{ID_NX_CLASSIFYFROMMAIL,
                                                                        LoadResourceText(20156) + u"：仕事"},
                                  {ID_NX_RECEIVESETTINGS, u""}}) {
    // A text that no sheet has as its caption. The receive settings are expected to show an empty
    // caption, so starting with an empty text would hide a command that opened nothing.
    std::u16string shown = u"(none)";
    driver_->AnswerNextModalWith([&](HWND sheet) {
      shown = plat::GetWindowTextString(sheet);
      Cancel(sheet);
    });
    Command(command);
    EXPECT_EQ(shown, caption) << command;
  }
  // The current account must be the same as before, whatever the rule settings did to the
  // selection while they were open.
  EXPECT_EQ(GetCurrentAccountName(), u"仕事") << "selected again after the rules";
}

}  // namespace

