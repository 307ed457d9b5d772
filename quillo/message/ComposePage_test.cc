#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "platform/files/Files.h"
#include "platform/controls/Edit.h"
#include "platform/controls/ListView.h"
#include "platform/drawing/Screen.h"
#include "platform/text/CodePage.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/Scrivlet.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/Clipboard.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXAccountSettings.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/message/ComposeRules.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXBaseComposePage.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXTextComposePage.h"
#include "quillo/testing/ComposeTestSupport.h"
#include "tests/servers/TestServers.h"

using namespace plat;

namespace {

// ---- A main window that answers what the message window asks ----

struct MainState {
  UINT flags = 0;
  int hooks = 0;
  uint32_t folderId = 0;
};
MainState* g_main = nullptr;

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_main) {
    switch (msg) {
      case WM_NX_SETWINDOWFLAGS:
        g_main->flags |= static_cast<UINT>(wParam);
        return 0;
      case WM_NX_CLEARWINDOWFLAGS:
        g_main->flags &= ~static_cast<UINT>(wParam);
        return 0;
      case WM_NX_GETFOLDERID:
        return g_main->folderId;
      case WM_NX_CLOSEDIALOGS:
        IsCloseDialogsRequest(msg);
        RunCloseDialogsRequest(hwnd);
        return 0;
      case WM_NX_HOOK:
        ++g_main->hooks;
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Whether the page enables a command now.
bool Enabled(CWnd* page, UINT id) {
  struct Probe : CCmdUI {
    BOOL on = FALSE;
    void Enable(BOOL value) override { on = value; }
    void SetCheck(int) override {}
    void SetText(const char16_t*) override {}
  } ui;
  ui.m_nID = id;
  ui.DoUpdate(page, TRUE);
  return ui.on != FALSE;
}

// A file of `bytes` bytes at a device path.
std::u16string MakeFile(const std::u16string& path, uint64_t bytes) {
  CreateDirectory(u"\\My Documents");
  std::FILE* f = WFopen(path, u"wb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_TRUE(SetFileSize(path, bytes));
  return path;
}

class ComposePageTest : public quillo_test::ComposeWindowTest {
 protected:
  const char16_t* MainClass() const override { return u"ComposeTestMain"; }
  WNDPROC MainProc() const override { return ::MainProc; }
  void SetUp() override {
    g_main = &main_;
    ComposeWindowTest::SetUp();
    main_.folderId = inbox_;
    driver_->PumpUntilIdle();
  }
  void TearDown() override {
    ComposeWindowTest::TearDown();
    g_main = nullptr;
  }

  // Runs `steps` on the compose page of the next modal loop (the sheet).
  void InPage(std::function<void(HWND sheet, NXTextComposePage* page)> steps) {
    driver_->AnswerNextModalWith([this, steps](HWND sheet) {
      driver_->PumpUntilIdle();
      NXTextComposePage* page = nullptr;
      if (auto* s = dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet)))
        if (auto* tab = dynamic_cast<NXMessageToolPage*>(s->SecondToolPage()))
          page = dynamic_cast<NXTextComposePage*>(tab->HostedPage());
      ASSERT_NE(page, nullptr);
      steps(sheet, page);
      driver_->PumpUntilIdle();
    });
  }
  static void SendOk(HWND sheet) {
    SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
  }
  // Runs the attach command, selecting the files of these names in the
  // file selection (which starts in "\\My Documents") before its OK.
  void Attach(NXTextComposePage* page, const std::vector<std::u16string>& names) {
    driver_->AnswerNextModalWith([&](HWND dlg) {
      driver_->PumpUntilIdle();
      HWND list = GetDlgItem(dlg, 1002);
      const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
      for (int row = 0; row < rows; ++row) {
        char16_t text[300] = {};
        LVITEMW item{};
        item.pszText = text;
        item.cchTextMax = 300;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        // The list shows names without their extensions.
        const bool wanted = std::any_of(names.begin(), names.end(), [&](const std::u16string& name) {
          return name.substr(0, name.rfind(u'.')) == text;
        });
        if (!wanted) continue;
        LVITEMW state{};
        state.state = state.stateMask = LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
      }
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
      driver_->PumpUntilIdle();
    });
    page->SendMessage(WM_COMMAND, ID_NX_ATTACH);
    driver_->PumpUntilIdle();
  }
  static std::u16string Text(HWND hwnd) {
    char16_t buffer[40000] = {};
    GetWindowTextW(hwnd, buffer, 40000);
    return buffer;
  }

  MainState main_;
};

TEST_F(ComposePageTest, NewTextMailOpensTheComposePage) {
  bool ran = false;
  InPage([&](HWND sheet, NXTextComposePage* page) {
    ran = true;
    EXPECT_EQ(main_.flags & kComposeWindowOpen, kComposeWindowOpen);
    EXPECT_EQ(Text(page->GetSafeHwnd()), kProgramDialogTitle);
    EXPECT_EQ(page->BodyLimit(), kTextComposeBodyLimit);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  EXPECT_TRUE(ran);
  EXPECT_EQ(main_.flags, 0u);
  EXPECT_EQ(Count(drafts_), 0u);
}

// ---- Reply, reply to all and forward: what the page shows ----

constexpr char16_t kSignature[] = u"-- \r\nme";

class ReplyTest : public ComposePageTest {
 protected:
  void AdjustSettings(NXAccountSettings* s) override {
    s->quoteWhenReplying = 1;
    s->useSignature = 1;
    s->signatureIndex = 0;
    s->signatures = {kSignature, u""};
  }
  uint32_t StoreRaw(uint32_t folderId, uint32_t origin, const std::string& from,
                    const std::string& subject = "meeting") {
    const std::string raw = "From: " + from +
                            "\r\nTo: me@example.jp, c@example.jp\r\nCc: d@example.jp\r\n"
                            "Subject: " + subject + "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n"
                            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n"
                            "see you tomorrow\r\n";
    std::unique_ptr<NXFolderInterface> folder(OpenStoreFolder(folderId));
    uint32_t id = kNoMessage;
    EXPECT_TRUE(folder && folder->StoreMessage(MailAttributes(origin, false, from, "me@example.jp", "meeting"), raw,
                                               &id));
    return id;
  }
  struct Shown {
    std::u16string to, cc, subject, body, quoted;
    bool bodyFocused = false;
    long caret = -1;
  };
  // Opens the window with `open`, records the fields and closes it unsaved.
  Shown Open(const std::function<void()>& open) {
    Shown shown;
    InPage([&](HWND sheet, NXTextComposePage* page) {
      long start = 0, end = 0;
      page->BodyView().GetSel(start, end);
      shown = {Text(page->ToField().GetSafeHwnd()), Text(page->CcField().GetSafeHwnd()),
               Text(page->SubjectField().GetSafeHwnd()), Text(page->BodyView().GetSafeHwnd()),
               page->Data()->quotedText, GetFocus() == page->BodyView().GetSafeHwnd(), start == end ? start : -1};
      driver_->AnswerNextModal(IDNO);
      SendOk(sheet);
    });
    open();
    return shown;
  }
};

TEST_F(ReplyTest, ReplyQuotesAboveTheSignature) {
  const uint32_t id = StoreRaw(inbox_, NXMessageInterface::kOriginReceived, "a@example.jp");
  const Shown reply = Open([&] { ReplyToMessage(&mainObject_, id, false); });
  EXPECT_EQ(reply.to, u"a@example.jp");
  EXPECT_EQ(reply.cc, u"");
  EXPECT_EQ(reply.subject, u"Re: meeting");
  EXPECT_NE(reply.quoted.find(u"see you tomorrow"), std::u16string::npos);
  // The person types at once: into the body, on an empty line of its own.
  EXPECT_EQ(reply.body, u"\r\n" + reply.quoted + u"\r\n" + kSignature);
  EXPECT_TRUE(reply.bodyFocused);
  EXPECT_EQ(reply.caret, 0);
}

TEST_F(ReplyTest, APictogramInTheSubjectIsAskedAboutOnce) {
  // Shift_JIS F040, the carrier's first pictogram, before the subject.
  const uint32_t id =
      StoreRaw(inbox_, NXMessageInterface::kOriginReceived, "a@example.jp", "=?Shift_JIS?B?8EBtZWV0aW5n?=");
  driver_->AnswerNextModal(IDYES);
  const Shown reply = Open([&] { ReplyToMessage(&mainObject_, id, false); });
  EXPECT_EQ(reply.subject, u"Re: meeting");
  size_t questions = 0;
  for (const auto& m : driver_->ModalsSeen()) questions += m.text == LoadResourceText(kPictogramQuestion);
  EXPECT_EQ(questions, 1u);
}

TEST_F(ReplyTest, ReplyToAllOfOwnMailGoesToItsRecipients) {
  const uint32_t id = StoreRaw(inbox_, NXMessageInterface::kOriginWritten, "me@example.jp");
  const Shown all = Open([&] { ReplyToMessage(&mainObject_, id, true); });
  // Mail of the account itself goes back to where it went, but not to the
  // account.
  EXPECT_EQ(all.to, u"c@example.jp");
  EXPECT_EQ(all.cc, u"d@example.jp");
  EXPECT_EQ(all.subject, u"Re: meeting");
  EXPECT_EQ(all.body, u"\r\n" + all.quoted + u"\r\n" + kSignature);
  EXPECT_TRUE(all.bodyFocused);
}

TEST_F(ReplyTest, ForwardHasNoRecipientsAndEndsWithTheSignature) {
  const uint32_t id = StoreRaw(inbox_, NXMessageInterface::kOriginReceived, "a@example.jp");
  const Shown forward = Open([&] { ForwardMessage(&mainObject_, id); });
  EXPECT_EQ(forward.to, u"");
  EXPECT_NE(forward.subject.find(u"meeting"), std::u16string::npos);
  EXPECT_NE(forward.body.find(u"see you tomorrow"), std::u16string::npos);
  EXPECT_EQ(forward.body.substr(forward.body.size() - std::u16string(kSignature).size() - 2),
            u"\r\n" + std::u16string(kSignature));
  EXPECT_EQ(forward.quoted, u"");
  // As a reply: the body has the focus, its caret on an empty line above
  // the forwarded text.
  EXPECT_TRUE(forward.bodyFocused);
  EXPECT_EQ(forward.body.substr(0, 2), u"\r\n");
  EXPECT_EQ(forward.caret, 0);
}

// ---- How it looks ----

TEST_F(ComposePageTest, ScreenshotsPortraitAndLandscape) {
  MakeFile(u"\\My Documents\\地図.jpg", 2048);
  SetScreenLandscape(false);
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->CcField().SetFocus();
    driver_->Text(u"山田 <yamada@example.jp>");
    page->SubjectField().SetFocus();
    driver_->Text(u"来週の打ち合わせ");
    Attach(page, {u"地図.jpg"});
    page->BodyView().SetFocus();
    driver_->Text(u"お世話になっております。\r\n資料を添付します。");
    driver_->PumpUntilIdle();
    std::string why;
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet), QUILLO_TESTDATA "/compose_page.png", &why))
        << why;
    RotateScreen();
    driver_->PumpUntilIdle();
    EXPECT_TRUE(test::TestDriver::MatchesReference(driver_->Capture(sheet),
                                                   QUILLO_TESTDATA "/compose_page_landscape.png", &why))
        << why;
    RotateScreen();
    driver_->PumpUntilIdle();
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
}

// ---- Closing: OK and the program's close ----

TEST_F(ComposePageTest, OkYesStoresTheTypedFieldsNoNothingCancelStays) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->ToField().SetFocus();
    driver_->Text(u"b@example.jp");
    page->SubjectField().SetWindowText(u"予定\r\n変更");
    driver_->AnswerNextModal(IDCANCEL);
    SendOk(sheet);
    driver_->PumpUntilIdle();
    EXPECT_TRUE(IsWindow(sheet));
    EXPECT_EQ(Count(drafts_), 0u);
    driver_->AnswerNextModal(IDYES);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  ASSERT_EQ(Count(drafts_), 1u);
  NXComposeData stored;
  std::vector<uint32_t> ids;
  GetMessageIdsWithRepair(drafts_, &ids);
  ASSERT_TRUE(LoadMessageForEdit(ids[0], &stored));
  EXPECT_EQ(stored.to, std::vector<std::u16string>{u"b@example.jp"});
  EXPECT_EQ(stored.subject, u"予定 変更");

  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->ToField().SetFocus();
    driver_->Text(u"c@example.jp");
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_EQ(Count(drafts_), 1u);
}

// A draft keeps an address as typed, however unfinished: the check is the
// send's. Kept through OK and through 下書き保存, and opened again as typed.
TEST_F(ComposePageTest, AHalfTypedAddressIsKeptInTheDraftAsTyped) {
  const char16_t* const typed[] = {u"sato@", u"sato@example", u"山田 <sato@", u"\"sato"};
  for (const char16_t* to : typed) {
    for (const bool menu : {false, true}) {
      std::vector<uint32_t> before;
      GetMessageIdsWithRepair(drafts_, &before);
      InPage([&](HWND sheet, NXTextComposePage* page) {
        page->ToField().SetFocus();
        driver_->Text(to);
        page->SubjectField().SetFocus();
        driver_->Text(u"下書き");
        // Leaving the field told what is wrong (a box closed unanswered).
        driver_->PumpUntilIdle();
        if (menu) {
          SendMessageW(sheet, WM_COMMAND, ID_NX_APPLYPAGES, 0);
          driver_->PumpUntilIdle();
          driver_->AnswerNextModal(IDNO);
        } else {
          driver_->AnswerNextModal(IDYES);
        }
        SendOk(sheet);
      });
      ComposeTextMessage(&mainObject_);
      std::vector<uint32_t> ids;
      GetMessageIdsWithRepair(drafts_, &ids);
      ASSERT_EQ(ids.size(), before.size() + 1) << plat::WideToUtf8(to);
      const uint32_t id = *std::max_element(ids.begin(), ids.end());
      std::u16string shown;
      InPage([&](HWND sheet, NXTextComposePage* page) {
        shown = Text(page->ToField().GetSafeHwnd());
        driver_->AnswerNextModal(IDNO);
        SendOk(sheet);
      });
      EditStoredMessage(&mainObject_, id, true);
      EXPECT_EQ(shown, to) << (menu ? "menu " : "OK ") << plat::WideToUtf8(to);
    }
  }
}

// Text the stored mail would not give back (a word after the bracketed
// address) keeps the window open with that field focused, Cc as well as To;
// nothing is stored until it is put right.
TEST_F(ComposePageTest, AnAddressTheDraftCannotHoldStaysInItsFieldWithTheWindowOpen) {
  for (const bool cc : {false, true}) {
    std::vector<uint32_t> before;
    GetMessageIdsWithRepair(drafts_, &before);
    bool focused = false, open = false;
    std::u16string warning;
    InPage([&](HWND sheet, NXTextComposePage* page) {
      NXAddressView& field = cc ? page->CcField() : page->ToField();
      field.SetFocus();
      driver_->Text(u"山田 <sato@example.jp> 様");
      page->BodyView().SetFocus();
      driver_->PumpUntilIdle();
      const size_t seen = driver_->ModalsSeen().size();
      driver_->AnswerNextModal(IDYES);  // 下書きに保存しますか?
      driver_->AnswerNextModal(IDOK);   // what cannot be kept
      SendOk(sheet);
      driver_->PumpUntilIdle();
      open = IsWindow(sheet) && IsInModalLoop(sheet);
      focused = GetFocus() == field.GetSafeHwnd();
      if (driver_->ModalsSeen().size() > seen + 1) warning = driver_->ModalsSeen()[seen + 1].text;
      field.SetWindowText(u"sato@example.jp");
      driver_->AnswerNextModal(IDYES);
      SendOk(sheet);
    });
    ComposeTextMessage(&mainObject_);
    EXPECT_TRUE(open) << cc;
    EXPECT_TRUE(focused) << cc;
    EXPECT_EQ(warning, LoadResourceText(kAddressNotKeptWarning));
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(drafts_, &ids);
    EXPECT_EQ(ids.size(), before.size() + 1) << "kept once it was put right";
  }
}

// Back (Escape) closes a compose window of every kind as its OK does: the
// draft question first, from a page or from the tab row.
TEST_F(ComposePageTest, BackAsksToSaveTheDraftInEveryComposeWindow) {
  using Open = void (*)(CWnd*, const std::u16string&);
  ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
  const std::u16string question = LoadResourceText(kSaveDraftQuestion);
  auto questions = [&] {
    return std::count_if(driver_->ModalsSeen().begin(), driver_->ModalsSeen().end(),
                         [&](const auto& m) { return m.text == question; });
  };
  for (const auto& [name, open] : {std::pair<const char*, Open>{"text", ComposeTextMessage},
                                   std::pair<const char*, Open>{"HTML", ComposeHtmlMessage},
                                   std::pair<const char*, Open>{"handwritten", ComposeTegakiMessage}}) {
    SCOPED_TRACE(name);
    const auto before = questions();
    bool openAfterCancel = false, closed = false;
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      driver_->AnswerNextModal(IDCANCEL);
      driver_->Back();
      driver_->PumpUntilIdle();
      openAfterCancel = IsInModalLoop(sheet);
      // From the tab row (shown with the handwritten window's two tabs), no
      // silent cancel either.
      SetFocus(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)));
      driver_->AnswerNextModal(IDNO);
      driver_->Back();
      driver_->PumpUntilIdle();
      closed = !IsInModalLoop(sheet);
    });
    open(&mainObject_, u"b@example.jp");
    EXPECT_EQ(questions() - before, 2);
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Count(drafts_), 0u);
  }
}

// A new window takes what the person types first in the To field, in text
// and in HTML compose alike (not on a button of the decoration panel).
TEST_F(ComposePageTest, TypingInANewWindowGoesIntoTheToField) {
  using Open = void (*)(CWnd*, const std::u16string&);
  using Tab = NXToolPage* (NXMessageSheet::*)() const;
  ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
  struct Case {
    const char* name;
    Open open;
    Tab tab;
  } cases[] = {{"text", ComposeTextMessage, &NXMessageSheet::SecondToolPage},
               {"HTML", ComposeHtmlMessage, &NXMessageSheet::ThirdToolPage}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string to;
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      for (char16_t c : std::u16string(u"b@example.jp")) driver_->Text(std::u16string(1, c));
      if (auto* s = dynamic_cast<NXMessageSheet*>(CWnd::FromHandlePermanent(sheet)))
        if (auto* tab = dynamic_cast<NXMessageToolPage*>((s->*c.tab)()))
          if (auto* page = dynamic_cast<NXBaseComposePage*>(tab->HostedPage())) {
            char16_t text[64] = {};
            page->ToField().GetWindowText(text, 64);
            to = text;
          }
      driver_->AnswerNextModal(IDNO);
      SendOk(sheet);
    });
    c.open(&mainObject_, {});
    EXPECT_EQ(to, u"b@example.jp");
  }
}

// An input method commits a whole address at once while the To label has
// the focus: the label hands the first character on to the field, and the
// rest must follow it there in order.
TEST_F(ComposePageTest, AnAddressTypedInOneBurstOnTheToLabelKeepsItsOrder) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    // A new window starts on the To label.
    driver_->PumpUntilIdle();
    ASSERT_NE(dynamic_cast<NXAddressButton*>(CWnd::FromHandlePermanent(GetFocus())), nullptr);
    driver_->Text(u"b@example.jp");
    char16_t text[64] = {};
    page->ToField().GetWindowText(text, 64);
    EXPECT_EQ(std::u16string(text), u"b@example.jp");
    EXPECT_EQ(GetFocus(), page->ToField().m_hWnd);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

TEST_F(ComposePageTest, ClosingTheProgramStoresExactlyOneDraft) {
  InPage([&](HWND, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    driver_->Text(u"書きかけ");
    // The request may reach the page as well as the sheet: still one draft.
    page->PostMessage(WM_NX_CLOSEDIALOGS);
    PostMessageW(mainHwnd_, WM_NX_CLOSEDIALOGS, 0, 0);
    driver_->PumpUntilIdle();
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  driver_->PumpUntilIdle();
  EXPECT_EQ(Count(drafts_), 1u);
  EXPECT_EQ(main_.hooks, 1);
  EXPECT_EQ(main_.flags, 0u);
}

TEST_F(ComposePageTest, SendWithoutRecipientWarnsAndFocusesTo) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    page->SendMessage(WM_COMMAND, ID_NX_SEND);
    driver_->PumpUntilIdle();
    EXPECT_EQ(driver_->ModalsSeen().back().text, LoadResourceText(kNoRecipientWarning));
    EXPECT_EQ(GetFocus(), page->ToField().GetSafeHwnd());
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_EQ(Count(outbox_), 0u);
}

// With the shell's soft keys, so boxes are answered as a person does.
class ComposeShellTest : public ComposePageTest {
 protected:
  void SetUp() override {
    ComposePageTest::SetUp();
    plat::StartShellScreen();
  }
  void TearDown() override {
    plat::StopShellScreen();
    ComposePageTest::TearDown();
  }
};

// Back from the body the person is typing in asks the draft question as from
// any other field: the HTML body takes Enter but leaves Back to the window.
TEST_F(ComposeShellTest, BackFromTheBodyAsksToSaveTheDraft) {
  using Open = void (*)(CWnd*, const std::u16string&);
  ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
  const std::u16string question = LoadResourceText(kSaveDraftQuestion);
  for (const auto& [name, open] : {std::pair<const char*, Open>{"text", ComposeTextMessage},
                                   std::pair<const char*, Open>{"HTML", ComposeHtmlMessage}}) {
    SCOPED_TRACE(name);
    std::vector<std::u16string> asked;
    bool closedByBack = false;
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      driver_->TapAt(240, 300);  // in the body, below the fields
      driver_->Text(u"本文");
      const size_t before = driver_->ModalsSeen().size();
      driver_->AnswerNextModal(IDNO);
      driver_->Back();
      driver_->PumpUntilIdle();
      for (size_t i = before; i < driver_->ModalsSeen().size(); ++i) asked.push_back(driver_->ModalsSeen()[i].text);
      closedByBack = !IsInModalLoop(sheet);
      if (!closedByBack) SendOk(sheet);  // the queued No answers its question
    });
    open(&mainObject_, u"b@example.jp");
    EXPECT_EQ(asked, std::vector<std::u16string>{question});
    EXPECT_TRUE(closedByBack);
    EXPECT_EQ(Count(drafts_), 0u);
  }
}

// The input panel shown while a mail is written takes the lower part of the
// screen: the window ends above it, its tab row still in sight, and fills the
// screen again when the panel goes.
TEST_F(ComposeShellTest, TheWindowEndsAboveTheInputPanel) {
  RECT withPanel{}, tabs{}, without{};
  driver_->AnswerNextModalWith([&](HWND sheet) {
    driver_->PumpUntilIdle();
    driver_->ToggleInputPanel();
    GetWindowRect(sheet, &withPanel);
    GetWindowRect(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)), &tabs);
    driver_->ToggleInputPanel();
    GetWindowRect(sheet, &without);
    driver_->AnswerNextModal(IDNO);
    driver_->Back();
  });
  ComposeTextMessage(&mainObject_, u"b@example.jp");
  const RECT panel = plat::GetInputPanelRect();
  EXPECT_EQ(withPanel.bottom, panel.top);
  EXPECT_LE(tabs.bottom, panel.top);
  EXPECT_EQ(without.bottom, plat::GetWorkArea().bottom);
}

// After a box over the window the person types on where they were: after
// Back's draft question is cancelled, and after the bad-address warning
// that 送信 brings (once), keys reach the To field and Back works again.
TEST_F(ComposeShellTest, AfterABoxKeysReachTheToFieldAgain) {
  std::vector<std::u16string> texts;
  std::u16string afterCancel, afterWarning;
  bool focusedAfterCancel = false, focusedAfterWarning = false, closed = false;
  InPage([&](HWND sheet, NXTextComposePage* page) {
    const HWND to = page->ToField().GetSafeHwnd();
    driver_->Text(u"a");
    driver_->AnswerNextModalWith([&](HWND) {
      driver_->Back();  // Cancel
      driver_->PumpUntilIdle();
    });
    driver_->Back();
    driver_->PumpUntilIdle();
    focusedAfterCancel = GetFocus() == to;
    // The field selects its bad part when it gets the focus back.
    driver_->Key(VK_END);
    driver_->Text(u"b");
    driver_->PumpUntilIdle();
    afterCancel = Text(to);

    const size_t before = driver_->ModalsSeen().size();
    driver_->AnswerNextModalWith([&](HWND) {
      EXPECT_TRUE(driver_->TapSoftKey(0));  // OK
      driver_->PumpUntilIdle();
    });
    EXPECT_TRUE(driver_->TapSoftKey(u"送信"));  // sending checks the fields
    driver_->PumpUntilIdle();
    for (size_t i = before; i < driver_->ModalsSeen().size(); ++i) texts.push_back(driver_->ModalsSeen()[i].text);
    focusedAfterWarning = GetFocus() == to;
    driver_->Key(VK_END);
    driver_->Text(u"@example.jp");
    driver_->PumpUntilIdle();
    afterWarning = Text(to);
    driver_->AnswerNextModal(IDNO);
    driver_->Back();
    driver_->PumpUntilIdle();
    closed = !IsInModalLoop(sheet);
  });
  ComposeTextMessage(&mainObject_);
  EXPECT_TRUE(focusedAfterCancel);
  EXPECT_EQ(afterCancel, u"ab");
  EXPECT_EQ(texts, std::vector<std::u16string>{LoadResourceText(kAddressFieldBadText)});
  EXPECT_TRUE(focusedAfterWarning);
  EXPECT_EQ(afterWarning, u"ab@example.jp");
  EXPECT_TRUE(closed);
  EXPECT_EQ(Count(drafts_), 0u);
}

// ---- Limits ----

class AttachmentLimitTest : public ComposePageTest {
 protected:
  // Opens a new mail holding `paths` as its attachments (through the
  // command line's list file).
  void OpenWith(const std::vector<std::u16string>& paths, std::function<void(NXTextComposePage*)> steps) {
    CString list;
    GetTempFolderPath(list);
    list += kAttachListFileName;
    CStringArray lines;
    for (const auto& p : paths) lines.Add(CString(p.c_str()));
    ASSERT_TRUE(WriteLinesToFile(list, lines));
    InPage([&](HWND sheet, NXTextComposePage* page) {
      steps(page);
      driver_->AnswerNextModal(IDNO);
      SendOk(sheet);
    });
    ComposeFromCommandLine(&mainObject_, u"mailto:b@example.jp", false);
  }
  static std::vector<std::u16string> Files(int n) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < n; ++i) {
      const std::string digits = std::to_string(i);
      paths.push_back(MakeFile(u"\\My Documents\\f" + std::u16string(digits.begin(), digits.end()) + u".txt", 10));
    }
    return paths;
  }
};

TEST_F(AttachmentLimitTest, SixtyFourDisableAttachingAndSixtyLeaveRoomForFour) {
  OpenWith(Files(64), [&](NXTextComposePage* page) {
    EXPECT_EQ(page->AttachmentList().GetPathCount(), 64);
    EXPECT_FALSE(Enabled(page, ID_NX_ATTACH));
  });
  OpenWith(Files(60), [&](NXTextComposePage* page) {
    EXPECT_TRUE(Enabled(page, ID_NX_ATTACH));
    Attach(page, {u"f60.txt", u"f61.txt", u"f62.txt", u"f63.txt", u"f0.txt"});
    // The file selection itself refuses a fifth file.
    bool refused = false;
    for (const auto& m : driver_->ModalsSeen()) refused |= m.text == u"選択できるファイルは 4 個までです。";
    EXPECT_TRUE(refused);
    EXPECT_EQ(page->AttachmentList().GetPathCount(), 60);
  });
}

TEST_F(AttachmentLimitTest, ADuplicatePickIsNotCountedAndTheSizeLimitHolds) {
  const auto listed = MakeFile(u"\\My Documents\\listed.jpg", 2000 * 1024);
  MakeFile(u"\\My Documents\\small.txt", 900 * 1024);
  MakeFile(u"\\My Documents\\big.bin", 3500 * 1024);
  OpenWith({listed}, [&](NXTextComposePage* page) {
    EXPECT_EQ(page->SizeLimit().Bytes(), 3u * 1048576);
    // Counted twice the listed picture would take the pick past 3 MB.
    Attach(page, {u"listed.jpg", u"small.txt"});
    ASSERT_EQ(page->AttachmentList().GetPathCount(), 2);
    EXPECT_EQ(page->AttachmentList().GetPath(1), u"\\My Documents\\small.txt");
    Attach(page, {u"big.bin"});
    EXPECT_EQ(driver_->ModalsSeen().back().text, LoadResourceText(kSizeWarning));
    EXPECT_EQ(page->AttachmentList().GetPathCount(), 2);
  });
}

TEST_F(ComposePageTest, AttachmentsStopJustOverOneMegabyteForTheCarrierAndThreeOtherwise) {
  constexpr uint64_t kMegabyte = 1048576;
  struct Case {
    const char* what;
    bool carrier;
    uint64_t bytes;
    uint32_t warning;  // 0: attached
  } cases[] = {
      {"plain account, just over 1 MB", false, kMegabyte + 1, 0},
      {"plain account, just over 3 MB", false, 3 * kMegabyte + 1, kSizeWarning},
      {"carrier account, 1 MB", true, kMegabyte, 0},
      {"carrier account, just over 1 MB", true, kMegabyte + 1, kSizeWarningK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.carrier && !IsKAccountSelected()) {
      ASSERT_TRUE(MakeCarrierAccount(u"acct"));
      CloseCurrentAccount();
      ASSERT_TRUE(SelectAccount(u"acct"));
      ASSERT_TRUE(IsKAccountSelected());
    }
    MakeFile(u"\\My Documents\\big.bin", c.bytes);
    InPage([&](HWND sheet, NXTextComposePage* page) {
      const size_t seen = driver_->ModalsSeen().size();
      Attach(page, {u"big.bin"});
      std::vector<std::u16string> texts;
      for (size_t i = seen; i < driver_->ModalsSeen().size(); ++i)
        if (!driver_->ModalsSeen()[i].text.empty()) texts.push_back(driver_->ModalsSeen()[i].text);
      EXPECT_EQ(texts, c.warning ? std::vector<std::u16string>{LoadResourceText(c.warning)}
                                 : std::vector<std::u16string>{});
      EXPECT_EQ(page->AttachmentList().GetPathCount(), c.warning ? 0 : 1);
      driver_->AnswerNextModal(IDNO);
      SendOk(sheet);
    });
    ComposeTextMessage(&mainObject_);
  }
}

class SignatureTest : public ComposePageTest {
 protected:
  void AdjustSettings(NXAccountSettings* s) override {
    s->useSignature = 0;  // inserted by the command only
    s->signatures = {u"0123456789", u""};
  }
};

TEST_F(SignatureTest, ASignaturePastTheBodyLimitIsCutWithANotice) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    const std::u16string body(kTextComposeBodyLimit - 5, u'あ');
    page->BodyView().SetWindowText(body.c_str());
    page->BodyView().SetFocus();
    EXPECT_TRUE(Enabled(page, ID_NX_INSERTSIGNATURE));
    page->SendMessage(WM_COMMAND, ID_NX_INSERTSIGNATURE);
    driver_->PumpUntilIdle();
    EXPECT_EQ(driver_->ModalsSeen().back().text, LoadResourceText(kSignatureCutNotice));
    EXPECT_EQ(Text(page->BodyView().GetSafeHwnd()), body + u"\r\n012");
    EXPECT_FALSE(Enabled(page, ID_NX_INSERTSIGNATURE));
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

TEST_F(ComposePageTest, PasteIntoTheBodyTakesTheClipboardsText) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, const_cast<char16_t*>(u"貼り付け"));
  CloseClipboard();
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    EXPECT_TRUE(Enabled(page, ID_EDIT_PASTE));
    page->SendMessage(WM_COMMAND, ID_EDIT_PASTE);
    EXPECT_EQ(Text(page->BodyView().GetSafeHwnd()), u"貼り付け");
    // On the attachment list nothing may be pasted.
    page->AttachmentList().SetFocus();
    EXPECT_FALSE(Enabled(page, ID_EDIT_PASTE));
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

// The page's keys are Ctrl with a letter: the letters alone are typed.
TEST_F(ComposePageTest, LettersAreTypedAndCtrlLettersSelectAndCopy) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    for (UINT vk : {UINT('A'), UINT(VK_SPACE), UINT('C'), UINT('A'), UINT('B')}) driver_->Key(vk);
    EXPECT_EQ(Text(page->BodyView().GetSafeHwnd()), u"a cab");
    auto ctrl = [&](UINT vk) {
      driver_->KeyDown(VK_CONTROL);
      driver_->Key(vk);
      driver_->KeyUp(VK_CONTROL);
    };
    ctrl('A');
    DWORD from = 9, to = 9;
    page->BodyView().SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 5u);
    ctrl('C');
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto* copied = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
    EXPECT_EQ(std::u16string(copied ? copied : u""), u"a cab");
    CloseClipboard();
    EXPECT_EQ(Text(page->BodyView().GetSafeHwnd()), u"a cab");
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

// The soft-key menu: the page's own items fill its "編集" submenu when it
// opens; the window's commands stay beside it.
TEST_F(ComposePageTest, TheSoftKeyMenuHoldsThePagesItemsAndTheWindowsCommands) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    ASSERT_NE(page->MenuBar(), nullptr);
    CMenu* top = CMenu::FromHandle(GetSubMenu(page->MenuBar()->GetMenu(), 1));
    ASSERT_NE(top, nullptr);
    page->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(top->GetSafeHmenu()), 1);
    auto enabled = [](CMenu* m, UINT pos) { return !(m->GetMenuState(pos, MF_BYPOSITION) & MF_GRAYED); };
    ASSERT_GE(top->GetMenuItemCount(), 4);
    CMenu* edit = top->GetSubMenu(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(enabled(top, 0));
    EXPECT_EQ(top->GetMenuItemID(2), ID_NX_APPLYPAGES);
    CMenu* change = top->GetSubMenu(3);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetMenuItemID(0), ID_NX_TOHTML);
    EXPECT_EQ(change->GetMenuItemID(1), ID_NX_TOHANDWRITTEN);
    EXPECT_TRUE(enabled(top, 3));
    page->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit->GetSafeHmenu()), 0);
    EXPECT_EQ(edit->GetMenuItemID(0), ID_NX_ATTACH);
    EXPECT_GT(edit->GetMenuItemCount(), 10);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

// ---- Sending at once ----

class SendAtOnceTest : public ComposePageTest {
 protected:
  void AdjustSettings(NXAccountSettings* s) override {
    s->senderAddress = u"testuser@localhost";
    s->popServer = u"127.0.0.1";
    s->popUser = u"testuser";
    s->popPassword = u"testpass";
    s->savePopPassword = 1;
    s->smtpServer = u"127.0.0.1";
    s->smtpPort = 25;
    s->sendAtOnce = 1;
  }
  corvane::test::TestServers servers_;
};

// What Python's email package reads from a message: the body part's
// charset, whether its decoded text holds the words and a pictogram tag,
// the subject and the attachments' names.
constexpr char kReadMail[] = R"(
import email, email.header, sys
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
parts = list(m.walk())
text = [p for p in parts if not p.is_multipart() and not p.get_filename()][0]
body = text.get_payload(decode=True).decode(text.get_content_charset())
print(text.get_content_charset())
print('こんにちは' in body, '<#' in body)
print(str(email.header.make_header(email.header.decode_header(m['Subject']))))
print(','.join(p.get_filename() for p in parts if p.get_filename()))
)";

TEST_F(SendAtOnceTest, TypedJapaneseAPadPictogramAndAnAttachmentReachTheServer) {
  CORVANE_REQUIRE_TEST_SERVERS();
  ASSERT_TRUE(servers_.Start({corvane::test::ServerKind::Smtp}));
  MakeFile(u"\\My Documents\\memo.txt", 100);
  InPage([&](HWND, NXTextComposePage* page) {
    page->ToField().SetFocus();
    driver_->Text(u"b@example.jp");
    page->SubjectField().SetFocus();
    driver_->Text(u"お知らせ");
    page->BodyView().SetFocus();
    driver_->Text(u"こんにちは");
    driver_->AnswerNextModalWith([&](HWND pad) {
      // The second tap on a cell sends its pictogram.
      POINT cell{1 + 2 * 32 + 16, 1 + 16};
      ClientToScreen(pad, &cell);
      driver_->TapAt(cell.x, cell.y);
      driver_->TapAt(cell.x, cell.y);
    });
    page->SendMessage(WM_COMMAND, ID_NX_PICTOGRAMPAD);
    driver_->PumpUntilIdle();
    const std::u16string body = Text(page->BodyView().GetSafeHwnd());
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[5], u'\uE065');
    EXPECT_EQ(GetFocus(), page->BodyView().GetSafeHwnd());
    Attach(page, {u"memo.txt"});
    EXPECT_EQ(page->AttachmentList().GetPathCount(), 1);
    // The send's progress, once the window closed, waits for the worker in
    // real time.
    driver_->LetNextModalRun();
    test::SetClockSpeed(1);
    page->SendMessage(WM_COMMAND, ID_NX_SEND);
  });
  ComposeTextMessage(&mainObject_);
  ASSERT_TRUE(servers_.WaitSmtpMessages(1));
  const std::string out = ReadSentMail(servers_, kReadMail);
  EXPECT_EQ(out, "iso-2022-jp\nTrue True\nお知らせ\nmemo.txt\n");
  EXPECT_EQ(Count(outbox_), 0u);
}


// ---- Area selection, the shrinking body and the pads ----

// A window's top in the page's client coordinates.
int TopIn(CWnd* page, CWnd& w) {
  RECT r;
  w.GetWindowRect(&r);
  page->ScreenToClient(&r);
  return r.top;
}

// The text of a command's item anywhere in a menu; empty when it is not there.
std::u16string ItemText(HMENU menu, UINT id) {
  CMenu* m = CMenu::FromHandle(menu);
  for (int i = 0; i < m->GetMenuItemCount(); ++i) {
    if (CMenu* sub = m->GetSubMenu(i)) {
      std::u16string text = ItemText(sub->GetSafeHmenu(), id);
      if (!text.empty()) return text;
    } else if (m->GetMenuItemID(i) == id) {
      CString text;
      m->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
      return text.GetString();
    }
  }
  return {};
}

std::u16string Lines(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += u"本文の行\r\n";
  return s + u"終わり";
}

TEST_F(ComposePageTest, TheAreaSelectionToggleShowsItsStateInTheMenuAtOnce) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    page->BodyView().SetFocus();
    page->SendMessage(WM_COMMAND, ID_NX_AREASELECTMODE);
    ASSERT_NE(page->MenuBar(), nullptr);
    EXPECT_EQ(ItemText(page->MenuBar()->GetMenu(), 40146), u"解除");
    // Off again: the page's own bar, its popup already showing the toggle
    // as it now reads, before anyone opened it.
    page->SendMessage(WM_COMMAND, ID_NX_AREASELECTMODE);
    ASSERT_NE(page->MenuBar(), nullptr);
    EXPECT_EQ(ItemText(page->MenuBar()->GetMenu(), ID_NX_AREASELECTMODE), LoadResourceText(20027));
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

TEST_F(ComposePageTest, AShrinkingBodyPullsTheHeaderDownByTheGapOnly) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    NXRichClickableView& body = page->BodyView();
    body.SetFocus();
    RECT client;
    page->GetClientRect(&client);
    const int lh = page->LineHeight();
    auto lastLineBottom = [&] {
      const auto start = body.SendMessage(EM_LINEINDEX, static_cast<WPARAM>(body.GetLineCount() - 1));
      POINTL at{0, 0};
      body.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), start);
      return TopIn(page, body) + at.y + lh;
    };
    auto scrollToEnd = [&](int lines) {
      body.SetWindowText(Lines(lines).c_str());
      driver_->PumpUntilIdle();
      page->SendMessage(WM_VSCROLL, SB_BOTTOM);
      driver_->PumpUntilIdle();
      ASSERT_LT(TopIn(page, page->ToField()), 0);
    };
    // A few lines left: the whole header comes back, no further.
    scrollToEnd(80);
    body.SetWindowText(Lines(2).c_str());
    driver_->PumpUntilIdle();
    EXPECT_EQ(TopIn(page, page->ToField()), 0);

    // Nearly a page left: the text's end moves to the page's bottom and the
    // header stays partly above.
    scrollToEnd(80);
    const int shown = (client.bottom - client.top) / lh;
    body.SetWindowText(Lines(shown - 3).c_str());
    driver_->PumpUntilIdle();
    EXPECT_LT(TopIn(page, page->ToField()), 0);
    EXPECT_EQ(lastLineBottom(), client.bottom);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

TEST_F(ComposePageTest, AGrowingPageScrollsBackOnlyTheLinesThatFitBelowTheBodysLastLine) {
  SetScreenLandscape(true);
  InPage([&](HWND sheet, NXTextComposePage* page) {
    NXRichClickableView& body = page->BodyView();
    body.SetFocus();
    // The last line is the empty one after the final line break.
    body.SetWindowText((Lines(80) + u"\r\n").c_str());
    body.SetSel(body.GetTextLengthLF(), body.GetTextLengthLF());
    driver_->PumpUntilIdle();
    page->SendMessage(WM_VSCROLL, SB_BOTTOM);
    driver_->PumpUntilIdle();
    RotateScreen();
    driver_->PumpUntilIdle();
    RECT client;
    page->GetClientRect(&client);
    const auto start = body.SendMessage(EM_LINEINDEX, static_cast<WPARAM>(body.GetLineCount() - 1));
    POINTL at{0, 0};
    body.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), start);
    const int lastBottom = TopIn(page, body) + at.y + page->LineHeight();
    EXPECT_LE(lastBottom, client.bottom);
    EXPECT_GT(lastBottom, client.bottom - page->LineHeight());
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  SetScreenLandscape(false);
}

// A pad over the compose window leaves the compose window's title in the
// title bar, not the main window's.
TEST_F(ComposePageTest, APadKeepsTheComposeWindowsTitleInTheTitleBar) {
  StartShellScreen();
  InPage([&](HWND sheet, NXTextComposePage* page) {
    driver_->Tap(page->BodyView().GetSafeHwnd());
    RECT bar{};
    GetWindowRect(GetTitleBarWindow(), &bar);
    const RECT text{bar.left, bar.top, bar.left + (bar.right - bar.left) / 2, bar.bottom};
    const Image compose = driver_->Capture(text);
    bool padShown = false;
    Image shown;
    driver_->AnswerNextModalWith([&](HWND) {
      driver_->PumpUntilIdle();
      padShown = true;
      shown = driver_->Capture(text);
    });
    // メニュー, 編集 and 絵文字 by the keys: the items above it that the
    // keys stop at are the enabled ones.
    int above = 0;
    for (UINT id : {40070u, 40089u, 40071u, 40138u}) above += Enabled(page, id) ? 1 : 0;
    driver_->AnswerNextMenuWithInput([above] {
      std::vector<UINT> keys{VK_DOWN, VK_RIGHT};
      keys.insert(keys.end(), static_cast<size_t>(above), VK_DOWN);
      keys.push_back(VK_RETURN);
      for (UINT key : keys) {
        input::InjectKey(key, true);
        input::InjectKey(key, false);
      }
    });
    ASSERT_TRUE(driver_->TapSoftKey(1));
    ASSERT_TRUE(padShown);
    EXPECT_TRUE(shown.pixels == compose.pixels);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
  StopShellScreen();
}

TEST_F(ComposePageTest, ThePadsAreThereAtEveryBodyFontSize) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    NXRichClickableView& body = page->BodyView();
    body.SetFocus();
    EXPECT_TRUE(Enabled(page, ID_NX_PICTOGRAMPAD));
    EXPECT_TRUE(Enabled(page, ID_NX_WEBPICTOGRAMPAD));
    // A half-size body font has glyphs too (the smallest, shrunk).
    body.SetFont(nullptr, FALSE);
    ASSERT_TRUE(body.GetFont()->CreateFromSystemSize(true, false));
    ASSERT_LT(body.GetFont()->Height(), 13);
    body.SetFont(body.GetFont(), FALSE);
    EXPECT_TRUE(Enabled(page, ID_NX_PICTOGRAMPAD));
    EXPECT_TRUE(Enabled(page, ID_NX_WEBPICTOGRAMPAD));
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

}  // namespace

// Enter is a new line in the body (the keypad's Enter arrives as the same
// key), and typing goes on after it.
TEST_F(ComposePageTest, EnterStartsANewLineInTheBody) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    driver_->Tap(page->BodyView().GetSafeHwnd());
    driver_->Text(u"ab");
    driver_->Key(VK_RETURN);
    driver_->Text(u"cd");
    driver_->Key(VK_RETURN);
    driver_->Key('E');
    EXPECT_EQ(Text(page->BodyView().GetSafeHwnd()), u"ab\r\ncd\r\ne");
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}

// Lines typed at the bottom of a long body keep the caret's line on the
// page, above the tabs, however many there are.
TEST_F(ComposePageTest, TheLineBeingTypedStaysInViewAtTheBottomOfALongBody) {
  InPage([&](HWND sheet, NXTextComposePage* page) {
    driver_->Tap(page->BodyView().GetSafeHwnd());
    RECT visible;
    page->GetClientRect(&visible);
    page->ClientToScreen(&visible);
    for (int line = 1; line <= 30; ++line) {
      if (line > 1) driver_->Key(VK_RETURN);
      driver_->Text(std::u16string{u'l', char16_t(u'0' + line / 10), char16_t(u'0' + line % 10)});
      driver_->AdvanceClock(100);
      RECT caret{};
      ASSERT_TRUE(page->BodyView().GetCaretScreenRect(&caret));
      SCOPED_TRACE(line);
      EXPECT_GE(caret.top, visible.top);
      EXPECT_LE(caret.bottom, visible.bottom);
    }
    // Paging back up shows the whole header again, its To row at the top.
    for (int page_up = 0; page_up < 5; ++page_up) driver_->Key(VK_PRIOR);
    driver_->PumpUntilIdle();
    EXPECT_EQ(TopIn(page, page->ToField()), 0);
    driver_->AnswerNextModal(IDNO);
    SendOk(sheet);
  });
  ComposeTextMessage(&mainObject_);
}
