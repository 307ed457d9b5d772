// The text view page as a person uses it: the program's main window with
// mail imported into its inbox, a message opened from the list, and the
// view window driven with keys and taps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/RegistryValues.h"
#include "platform/drawing/Screen.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/images/Image.h"
#include "platform/framework/Menu.h"
#include "platform/framework/PropertySheets.h"
#include "platform/framework/WinApp.h"
#include "platform/shell/ShellScreen.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/NXApp.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/NXViewHeaderPage.h"
#include "quillo/core/StartFlags.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/NXSetTargetFolderPage.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXTextViewPage.h"
#include "quillo/settings/NXSetClassifyPage.h"
#include "quillo/testing/ProgramTestSupport.h"

using namespace plat;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A plain ASCII mail with `to` as its To header.
std::string PlainMail(const std::string& subject, const std::string& to, const std::string& body,
                      const std::string& date = "Tue, 15 Dec 2026 08:00:00 +0900") {
  return "From: sender@example.jp\r\nTo: " + to + "\r\nSubject: " + subject + "\r\nDate: " + date +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + body + "\r\n";
}

// Records what the command-update handlers say.
struct SeenUi : CCmdUI {
  BOOL enabled = FALSE;
  std::u16string text;
  void Enable(BOOL on) override { enabled = on, m_bEnableChanged = TRUE; }
  void SetText(const char16_t* t) override { text = t; }
};

class ViewPageTest : public quillo_test::ProgramWindowTest {
 protected:
  void Import(const std::vector<std::string>& mails) { ASSERT_TRUE(ImportMails(inbox_, mails)); }

  // Opens row `row` of the list with Enter and runs `steps` in the view
  // window; false when no window opened.
  // `boxesFirst` boxes the page shows while it opens are answered first.
  bool View(int row, std::function<void(HWND sheet, NXTextViewPage& page)> steps, int boxesFirst = 0) {
    return OpenRow(row, [&](HWND sheet) {
      NXTextViewPage* page = PageIn(sheet);
      ASSERT_NE(page, nullptr);
      steps(sheet, *page);
    }, boxesFirst);
  }

  // The list row showing this subject, -1 when none does.
  int RowOf(const std::u16string& subject) {
    NXMainMessageListCtrl& list = Frame()->MessageList();
    for (int row = 0; row < list.GetItemCount(); ++row)
      if (list.GetRow(row)->row.subject == subject) return row;
    return -1;
  }
  // The page the window shows now (a neighbour message brings a new one).
  NXTextViewPage* PageIn(HWND sheet) {
    HWND body = driver_->FindById(kBodyId, sheet);
    return body ? dynamic_cast<NXTextViewPage*>(CWnd::FromHandlePermanent(GetParent(body))) : nullptr;
  }
  // The screen point inside a link's first character.
  static POINT LinkPoint(NXTextViewPage& page, int link) {
    NXRichClickableView& body = page.BodyView();
    POINTL at{0, 0};
    body.SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), body.Links().ranges.at(size_t(link)).start + 1);
    POINT p{at.x + 2, at.y + body.LineHeight() / 2};
    body.ClientToScreen(&p);
    return p;
  }
  static bool HasItem(const test::TestDriver::MenuSeen& menu, const std::u16string& item) {
    return std::find(menu.items.begin(), menu.items.end(), item) != menu.items.end();
  }

  static SeenUi Update(CCmdTarget& page, UINT id) {
    SeenUi ui;
    ui.m_nID = id;
    ui.DoUpdate(&page, FALSE);
    return ui;
  }
  bool Matches(HWND hwnd, const char* name) {
    std::string why;
    const bool ok = test::TestDriver::MatchesReference(driver_->Capture(hwnd), std::string(QUILLO_TESTDATA "/") + name,
                                                       &why);
    EXPECT_TRUE(ok) << why;
    return ok;
  }

};

TEST_F(ViewPageTest, JapaneseMailWithLinksCcAndAttachments) {
  Import({ReadFile(QUILLO_TESTDATA "/view_mail.eml")});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
    EXPECT_EQ(std::u16string(page.Data()->subject), u"明日の打ち合わせについて");
    EXPECT_EQ(page.Data()->cc.size(), 2u);
    EXPECT_EQ(page.AttachmentList().GetPathCount(), 2);
    EXPECT_EQ(page.BodyView().Links().ranges.size(), 3u);
    Matches(sheet, "view_portrait.png");
    RotateScreen();
    driver_->PumpUntilIdle();
    Matches(sheet, "view_landscape.png");
    RotateScreen();
  }));
}

TEST_F(ViewPageTest, DownWalksTheLinksAndATapOnALinkOpensItsMenu) {
  Import({ReadFile(QUILLO_TESTDATA "/view_mail.eml")});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    NXRichClickableView& body = page.BodyView();
    body.SetFocus();
    driver_->PumpUntilIdle();
    const int first = body.CurrentLink();
    EXPECT_EQ(first, 0);
    driver_->Key(VK_DOWN);
    EXPECT_EQ(body.CurrentLink(), 1);
    driver_->Key(VK_DOWN);
    EXPECT_EQ(body.CurrentLink(), 2);
    driver_->Key(VK_UP);
    EXPECT_EQ(body.CurrentLink(), 1);

    // Each kind of link brings its own part of menu 157.
    struct Case {
      int link;
      const char16_t* item;
    };
    for (const Case& c : {Case{0, u"40086 開く"}, Case{1, u"40098 メール作成"}, Case{2, u"40099 SMS送信"}}) {
      const size_t before = driver_->MenusSeen().size();
      const POINT p = LinkPoint(page, c.link);
      driver_->TapAt(p.x, p.y);
      ASSERT_EQ(driver_->MenusSeen().size(), before + 1) << c.link;
      EXPECT_TRUE(HasItem(driver_->MenusSeen().back(), c.item)) << c.link;
    }
  }));
}

TEST_F(ViewPageTest, RightShowsTheNextMessageAndPastTheLastTheWindowCloses) {
  Import({PlainMail("first", "me@example.jp", "one", "Tue, 15 Dec 2026 08:00:00 +0900"),
          PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900")});
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  ASSERT_EQ(list.GetItemCount(), 2);
  EXPECT_TRUE(list.IsItemBold(0));
  EXPECT_TRUE(list.IsItemBold(1));
  std::vector<std::u16string> shown;
  bool closed = false;
  ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
    shown.push_back(page.Data()->subject);
    page.BodyView().SetFocus();
    driver_->Key(VK_RIGHT);
    NXTextViewPage* next = PageIn(sheet);
    ASSERT_NE(next, nullptr);
    shown.push_back(next->Data()->subject);
    next->BodyView().SetFocus();
    EXPECT_TRUE(IsInModalLoop(sheet));
    driver_->Key(VK_RIGHT);
    closed = !IsInModalLoop(sheet);
  }));
  EXPECT_EQ(shown, (std::vector<std::u16string>{list.GetRow(0)->row.subject, list.GetRow(1)->row.subject}));
  EXPECT_TRUE(closed);
  // Both were read in the window; the list says so.
  EXPECT_FALSE(list.IsItemBold(0));
  EXPECT_FALSE(list.IsItemBold(1));
}

// A mail without a date (a news item of a channel that gives none) shows no
// date row rather than a date of zeros; a dated one shows its date.
TEST_F(ViewPageTest, AMailWithoutADateShowsNoDateRow) {
  Import({PlainMail("dated", "me@example.jp", "one")});
  std::unique_ptr<NXFolderInterface> inbox(OpenStoreFolder(inbox_));
  ASSERT_NE(inbox, nullptr);
  uint32_t id = 0;
  ASSERT_TRUE(inbox->StoreMessage(
      MailAttributes(NXMessageInterface::kOriginReceived, true, "info@example.jp", "me@example.jp", "undated"),
      "X-Vkn-Tidewire\r\nFrom: info@example.jp\r\nDate: \r\nSubject: undated\r\nx-ml-name: kandori\r\n\r\nnews\r\n",
      &id));
  inbox.reset();
  ASSERT_NE(Start(), nullptr);
  for (const auto& [subject, dated] : {std::pair{u"dated", true}, std::pair{u"undated", false}}) {
    SCOPED_TRACE(dated);
    ASSERT_TRUE(OpenRow(RowOf(subject), [&, dated = dated](HWND sheet) {
      HWND field = driver_->FindById(kDateFieldId, sheet);
      ASSERT_NE(field, nullptr);
      const std::u16string text = GetWindowTextString(field);
      EXPECT_EQ(IsWindowVisible(field) != FALSE, dated);
      EXPECT_EQ(IsWindowVisible(driver_->FindById(kDateLabelId, sheet)) != FALSE, dated);
      if (dated) {
        EXPECT_EQ(text.rfind(u"2026/12/", 0), 0u) << std::string(text.begin(), text.end());
      } else {
        EXPECT_EQ(text, u"");
      }
      driver_->Back();
    }));
  }
}

// A sender whose name takes more than one line: the row grows to show it
// from its first line, so the name is read and not only the address.
TEST_F(ViewPageTest, ALongSenderNameShowsFromItsFirstLine) {
  Import({"From: =?UTF-8?B?6ZW344GE5beu5Ye65Lq644Gu5ZCN5YmN6ZW344GE5beu5Ye65Lq644Gu5ZCN5YmN6ZW344GE5beu5Ye65Lq6"
          "44Gu5ZCN5YmN6ZW344GE5beu5Ye65Lq644Gu5ZCN5YmN?= <longname@example.jp>\r\n"
          "To: me@example.jp\r\nSubject: long name\r\nDate: Tue, 15 Dec 2026 08:00:00 +0900\r\n"
          "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\nbody\r\n"});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    NXAddressView& sender = page.SenderField();
    EXPECT_EQ(GetWindowTextString(sender.m_hWnd).rfind(u"長い差出人の名前", 0), 0u);
    ASSERT_GE(sender.GetLineCount(), 2);
    EXPECT_EQ(sender.GetFirstVisibleLine(), 0);
    // The name's first character is drawn on the row's first line.
    RECT client{};
    sender.GetClientRect(&client);
    const POINT first = sender.PosFromChar(1);
    EXPECT_GE(first.y, 0);
    EXPECT_LT(first.y, client.bottom / sender.GetLineCount()) << "the first line is scrolled out of the row";
  }));
}

TEST_F(ViewPageTest, ThreeHundredRecipientsShow256WithOneNoticeAndTheHeaderToggle) {
  std::string to;
  for (int i = 0; i < 300; ++i) to += (i ? ", u" : "u") + std::to_string(i) + "@example.jp";
  Import({PlainMail("many", to, "body")});
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    EXPECT_EQ(page.Data()->to.size(), 256u);
    // Cut to three lines at first, the menu offering the full list.
    EXPECT_TRUE(page.RowsCanBeShortened());
    EXPECT_EQ(page.ToField().GetLineCount(), 3);
    EXPECT_TRUE(page.ToField().IsCollapsed());
    SeenUi ui = Update(page, ID_NX_HEADERDISPLAY);
    EXPECT_EQ(ui.text, u"すべて表示");
    EXPECT_TRUE(ui.enabled);
    page.SendMessage(WM_COMMAND, ID_NX_HEADERDISPLAY);
    driver_->PumpUntilIdle();
    EXPECT_GT(page.ToField().GetLineCount(), 3);
    CStringArray shown;
    page.ToField().GetAddressList(shown);
    EXPECT_EQ(shown.GetSize(), 256);
    EXPECT_EQ(Update(page, ID_NX_HEADERDISPLAY).text, u"簡略表示");
    page.SendMessage(WM_COMMAND, ID_NX_HEADERDISPLAY);
    driver_->PumpUntilIdle();
    EXPECT_EQ(page.ToField().GetLineCount(), 3);
    EXPECT_EQ(Update(page, ID_NX_HEADERDISPLAY).text, u"すべて表示");
  }, 1));
  int notices = 0;
  for (const auto& box : TakeBoxes()) notices += box.text == u"表示できる上限を超えたため、一部を省略して表示します。";
  EXPECT_EQ(notices, 1);
}

// Multiparts nested far deeper than the decoder walks, a text part at each
// level: the first shows, and the person is told that parts were left out.
TEST_F(ViewPageTest, DeeplyNestedMailShowsItsFirstTextWithTheLimitNotice) {
  std::string mail = "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: deep\r\n"
                     "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n";
  std::string tail;
  for (int i = 0; i < 2000; ++i) {
    const std::string b = "B" + std::to_string(i);
    mail += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
            "\r\nContent-Type: text/plain\r\n\r\nlevel " + std::to_string(i) + "\r\n--" + b + "\r\n";
    tail = "--" + b + "--\r\n" + tail;
  }
  Import({mail + "Content-Type: text/plain\r\n\r\ninnermost\r\n" + tail});
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    EXPECT_EQ(page.BodyView().GetWindowTextLength() > 0, true);
    EXPECT_EQ(std::u16string(page.Data()->textBody).substr(0, 7), u"level 0");
  }, 1));
  int notices = 0;
  for (const auto& box : TakeBoxes()) notices += box.text == u"表示できる上限を超えたため、一部を省略して表示します。";
  EXPECT_EQ(notices, 1);
}

// The folders directly below a device folder whose names begin with
// `prefix`, and the files below each, counted on the host.
std::map<std::string, size_t> FoldersAndFiles(const std::u16string& deviceFolder, const std::string& prefix = "") {
  std::map<std::string, size_t> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(HostPath(deviceFolder), ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_directory() || name.rfind(prefix, 0) != 0) continue;
    size_t files = 0;
    for (const auto& f : std::filesystem::recursive_directory_iterator(e.path(), ec)) files += f.is_regular_file();
    out[name] = files;
  }
  return out;
}

// A mail of 2,000 attachments: the view writes out only the parts it lists
// (one more, to tell that the rest is left out), not one file per part.
TEST_F(ViewPageTest, AMailOfThousandsOfPartsWritesOnlyThePartsTheViewShows) {
  std::string mail = "From: a@example.jp\r\nTo: me@example.jp\r\nSubject: parts\r\n"
                     "Date: Tue, 15 Dec 2026 10:00:00 +0900\r\nMIME-Version: 1.0\r\n"
                     "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
                     "Content-Type: text/plain\r\n\r\nbody\r\n";
  for (int i = 0; i < 2000; ++i)
    mail += "--B\r\nContent-Type: application/octet-stream; name=\"p" + std::to_string(i) +
            ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n";
  Import({mail + "--B--\r\n"});
  ASSERT_NE(Start(), nullptr);
  TakeBoxes();
  std::u16string folder;
  ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixView));
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    EXPECT_EQ(page.Data()->attachments.size(), 256u);
    const auto parts = FoldersAndFiles(folder, "0");
    EXPECT_EQ(parts.size(), 257u);
  }, 1));
  int notices = 0;
  for (const auto& box : TakeBoxes()) notices += box.text == u"表示できる上限を超えたため、一部を省略して表示します。";
  EXPECT_EQ(notices, 1);
}

// Temporary folders a killed run left, thousands of files in them, stand in
// the way of nothing: the first message opens while they are still being
// deleted (held here), and they go afterwards.
TEST_F(ViewPageTest, LeftoverTemporaryFoldersGoInTheBackgroundWhileAMessageOpens) {
  Import({PlainMail("first", "a@example.jp", "body")});
  std::u16string view, edit;
  ASSERT_TRUE(GetTempFilesFolder(&view, kTempSuffixView));
  ASSERT_TRUE(GetTempFilesFolder(&edit, kTempSuffixEdit));
  const std::u16string parent = view.substr(0, view.rfind(u'\\'));
  for (const std::u16string& left : {view + u"\\0000000A_0", edit + u"\\00000000_1"}) {
    std::filesystem::create_directories(HostPath(left));
    for (int i = 0; i < 1000; ++i) std::ofstream(HostPath(left) + "/f" + std::to_string(i) + ".bin") << "x";
  }
  HoldTempSweep(true);
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    EXPECT_EQ(std::u16string(page.Data()->subject), u"first");
    EXPECT_EQ(FoldersAndFiles(view).count("0000000A_0"), 0u);
    size_t waiting = 0;
    for (const auto& [name, files] : FoldersAndFiles(parent, "_TempFiles~")) waiting += files;
    EXPECT_EQ(waiting, 2000u) << "deleted before the message was shown";
  }));
  HoldTempSweep(false);
  EndTempSweep(true);
  EXPECT_TRUE(FoldersAndFiles(parent, "_TempFiles~").empty());
}

TEST_F(ViewPageTest, ShortRowsLeaveTheHeaderToggleOff) {
  Import({PlainMail("few", "a@example.jp", "body")});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    const SeenUi ui = Update(page, ID_NX_HEADERDISPLAY);
    EXPECT_EQ(ui.text, u"簡略表示");
    EXPECT_FALSE(ui.enabled);
  }));
}

TEST_F(ViewPageTest, ProtectTextFollowsTheStoreAndDeleteAsksThenShowsTheNext) {
  Import({PlainMail("first", "me@example.jp", "one", "Tue, 15 Dec 2026 08:00:00 +0900"),
          PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900"),
          PlainMail("third", "me@example.jp", "three", "Tue, 15 Dec 2026 06:00:00 +0900")});
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  ASSERT_EQ(list.GetItemCount(), 3);
  const std::u16string second = list.GetRow(1)->row.subject, third = list.GetRow(2)->row.subject;
  TakeBoxes();
  ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
    EXPECT_EQ(Update(page, ID_NX_PROTECT).text, u"保護");
    page.SendMessage(WM_COMMAND, ID_NX_PROTECT);
    EXPECT_EQ(Update(page, ID_NX_PROTECT).text, u"保護解除");

    // A protected mail asks the stronger question; No keeps it.
    driver_->AnswerNextModal(IDNO);
    page.SendMessage(WM_COMMAND, ID_NX_DELETE);
    driver_->PumpUntilIdle();
    ASSERT_EQ(PageIn(sheet), &page);
    const uint32_t kept = page.Data()->messageId;
    uint32_t flags[2] = {0, 0};
    EXPECT_TRUE(GetMessageStateFlags(kept, inbox_, flags));

    page.SendMessage(WM_COMMAND, ID_NX_PROTECT);
    driver_->AnswerNextModal(IDYES);
    page.SendMessage(WM_COMMAND, ID_NX_DELETE);
    driver_->PumpUntilIdle();
    EXPECT_FALSE(GetMessageStateFlags(kept, inbox_, flags));
    NXTextViewPage* next = PageIn(sheet);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Data()->subject, second);
    (void)third;

    // A mail whose state cannot be read any more.
    CloseCurrentMessage();
    ASSERT_TRUE(DeleteMessage(next->Data()->messageId));
    const SeenUi unknown = Update(*next, ID_NX_PROTECT);
    EXPECT_EQ(unknown.text, u"保護状態不明");
    EXPECT_FALSE(unknown.enabled);
  }));
  std::vector<std::u16string> texts;
  for (const auto& box : TakeBoxes()) texts.push_back(box.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"保護されたメールです。\n削除してもよろしいですか?"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"メールを削除します。\nよろしいですか?"), texts.end());
}

TEST_F(ViewPageTest, PageUpOnTheBodysFirstLineStopsAtTheTopAndTheThumbClamps) {
  std::string body;
  for (int i = 0; i < 80; ++i) body += "line " + std::to_string(i) + "\r\n";
  Import({PlainMail("long", "a@example.jp, b@example.jp", body)});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    NXRichClickableView& bodyView = page.BodyView();
    auto info = [&] {
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
      GetScrollInfo(page.m_hWnd, SB_VERT, &si);
      return si;
    };
    RECT sender0;
    page.SenderField().GetWindowRect(&sender0);
    // Thumb tracking far past the end stops where the last page shows.
    const SCROLLINFO start = info();
    EXPECT_EQ(start.nPos, 0);
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30000));
    driver_->PumpUntilIdle();
    const int last = start.nMax - (int(start.nPage) - 1);
    EXPECT_EQ(info().nPos, last);
    EXPECT_GT(bodyView.SendMessage(EM_GETFIRSTVISIBLELINE), 0);

    // Back to the body's first line with the header just off the top, then
    // Page Up brings the header back in whole lines and stops at the top.
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(page.HeaderLines())));
    driver_->PumpUntilIdle();
    EXPECT_EQ(bodyView.SendMessage(EM_GETFIRSTVISIBLELINE), 0);
    bodyView.SetFocus();
    for (int i = 0; i < 5 && info().nPos > 0; ++i) driver_->Key(VK_PRIOR);
    EXPECT_EQ(info().nPos, 0);
    RECT sender;
    page.SenderField().GetWindowRect(&sender);
    EXPECT_EQ(sender.top, sender0.top);
  }));
}

TEST_F(ViewPageTest, DownAndUpWalkTheShownRowsOnly) {
  // No subject, no attachments: the To row leads straight into the body.
  Import({"From: sender@example.jp\r\nTo: a@example.jp\r\nDate: Tue, 15 Dec 2026 08:00:00 +0900\r\n"
          "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n"
          "see http://example.jp/ now\r\n"});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    page.ToField().SetFocus();
    driver_->Key(VK_DOWN);
    EXPECT_EQ(GetFocus(), page.BodyView().m_hWnd);
    driver_->Key(VK_UP);
    EXPECT_EQ(GetFocus(), page.ToField().m_hWnd);
  }));
}

// A window its OK did not close fails the test instead of hanging it.
void EndIfStillOpen(HWND window) {
  if (!IsInModalLoop(window)) return;
  ADD_FAILURE() << "OK left the window open";
  DestroyWindow(window);
}

// The header block of a mail text as the store keeps it.
std::u16string HeaderOf(const std::string& mail) {
  const std::string header = mail.substr(0, mail.find("\r\n\r\n"));
  return std::u16string(header.begin(), header.end());
}

TEST_F(ViewPageTest, HeaderViewShowsTheRawHeaderOfTheMessageShownNow) {
  const std::string japanese = ReadFile(QUILLO_TESTDATA "/view_mail.eml");
  const std::string plain = PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900");
  Import({japanese, plain});
  ASSERT_NE(Start(), nullptr);
  struct Seen {
    std::u16string caption, text;
  };
  // Runs the command and closes the header window with its OK.
  auto viewHeader = [&](NXTextViewPage& page) {
    Seen seen{u"(none)", u""};
    driver_->AnswerNextModalWith([&](HWND sheet) {
      driver_->PumpUntilIdle();
      seen.caption = GetWindowTextString(sheet);
      HWND field = driver_->FindById(kHeaderTextId, sheet);
      if (field) seen.text = GetWindowTextString(field);
      PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
      driver_->PumpUntilIdle();
      EndIfStillOpen(sheet);
    });
    page.SendMessage(WM_COMMAND, ID_NX_VIEWHEADER);
    driver_->PumpUntilIdle();
    return seen;
  };
  const std::u16string title = LoadResourceText(kViewHeaderTitleMessage);
  ASSERT_FALSE(title.empty());
  // The other message is the neighbour on whichever side the list puts it.
  const int row = RowOf(u"明日の打ち合わせについて");
  ASSERT_GE(row, 0);
  const UINT toOther = row == 0 ? VK_RIGHT : VK_LEFT;
  ASSERT_TRUE(View(row, [&](HWND sheet, NXTextViewPage& page) {
    ASSERT_EQ(page.Data()->cc.size(), 2u);
    const Seen first = viewHeader(page);
    EXPECT_EQ(first.caption, title);
    // The encoded Japanese subject and the Cc line as they came, no body.
    EXPECT_EQ(first.text, HeaderOf(japanese));
    EXPECT_NE(first.text.find(u"\r\nCc: hanako@example.jp, jiro@example.jp\r\n"), std::u16string::npos);
    // The view goes on where it was.
    EXPECT_TRUE(IsInModalLoop(sheet));
    ASSERT_EQ(PageIn(sheet), &page);

    // After stepping on, the header is the new message's.
    page.BodyView().SetFocus();
    driver_->Key(toOther);
    NXTextViewPage* next = PageIn(sheet);
    ASSERT_NE(next, nullptr);
    ASSERT_EQ(next->Data()->subject, u"second");
    EXPECT_EQ(viewHeader(*next).text, HeaderOf(plain));
  }));
}

TEST_F(ViewPageTest, RuleFromTheMailOffersItsHeadersAddsTheRuleAndTheViewGoesOn) {
  Import({ReadFile(QUILLO_TESTDATA "/view_mail.eml"),
          PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900")});
  ASSERT_NE(Start(), nullptr);
  std::vector<NXClassifyRule> before;
  GetClassifyRules(&before);
  std::u16string caption;
  std::vector<std::u16string> keywords;
  const int row = RowOf(u"明日の打ち合わせについて");
  ASSERT_GE(row, 0);
  const UINT toOther = row == 0 ? VK_RIGHT : VK_LEFT;
  ASSERT_TRUE(View(row, [&](HWND sheet, NXTextViewPage& page) {
    EXPECT_TRUE(Update(page, ID_NX_CLASSIFYFROMMAIL).enabled);
    driver_->AnswerNextModalWith([&](HWND rules) {
      driver_->PumpUntilIdle();
      caption = GetWindowTextString(rules);
      HWND header = driver_->FindById(NXSetClassifyPage::kHeaderId, rules);
      HWND keyword = driver_->FindById(NXSetClassifyPage::kKeywordId, rules);
      ASSERT_TRUE(header && keyword);
      // From, To, Cc and the subject, as the combo lists them.
      for (int index = 0; index < 4; ++index) {
        SendMessageW(header, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(header), WM_COMMAND, MAKEWPARAM(NXSetClassifyPage::kHeaderId, CBN_CLOSEUP),
                     reinterpret_cast<LPARAM>(header));
        driver_->PumpUntilIdle();
        keywords.push_back(GetWindowTextString(keyword));
      }
      HWND name = driver_->FindById(NXSetClassifyPage::kNameId, rules);
      driver_->Tap(name);
      driver_->Text(u"打合せ");
      // A new folder under the inbox as the destination.
      driver_->AnswerNextModalWith([&](HWND target) {
        driver_->PumpUntilIdle();
        driver_->Tap(driver_->FindById(kTargetNewChoiceId, target));
        driver_->Tap(driver_->FindById(kTargetNewNameId, target));
        driver_->Text(u"会議");
        PostMessageW(target, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
        driver_->PumpUntilIdle();
        EndIfStillOpen(target);
      });
      driver_->Tap(driver_->FindById(NXSetClassifyPage::kFolderButtonId, rules));
      driver_->PumpUntilIdle();
      PostMessageW(rules, WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
      driver_->PumpUntilIdle();
      EndIfStillOpen(rules);
    });
    page.SendMessage(WM_COMMAND, ID_NX_CLASSIFYFROMMAIL);
    driver_->PumpUntilIdle();

    // Still the same message in the same window, which steps on as before.
    EXPECT_TRUE(IsInModalLoop(sheet));
    ASSERT_EQ(PageIn(sheet), &page);
    page.BodyView().SetFocus();
    driver_->Key(toOther);
    NXTextViewPage* next = PageIn(sheet);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Data()->subject, u"second");
  }));
  EXPECT_EQ(caption, u"振り分け設定");
  EXPECT_EQ(keywords, (std::vector<std::u16string>{u"taro@example.jp", u"me@example.jp",
                                                   u"hanako@example.jp, jiro@example.jp",
                                                   u"明日の打ち合わせについて"}));
  std::vector<NXClassifyRule> rules;
  GetClassifyRules(&rules);
  ASSERT_EQ(rules.size(), before.size() + 1);
  EXPECT_EQ(rules.back().name, u"打合せ");
  EXPECT_EQ(rules.back().keyword, u"明日の打ち合わせについて");
  NXFolderInfo folder;
  ASSERT_TRUE(GetFolderInfo(rules.back().folderId, &folder));
  EXPECT_EQ(folder.name, u"会議");
}

TEST_F(ViewPageTest, RuleFromTheMailIsOfferedBelow256Rules) {
  Import({PlainMail("one", "me@example.jp", "body")});
  for (const size_t count : {size_t{255}, size_t{256}}) {
    ASSERT_TRUE(SelectAccount(u"acct"));
    std::vector<NXClassifyRule> rules;
    for (size_t i = 0; i < count; ++i) {
      const std::string digits = std::to_string(i);
      rules.push_back({u"r" + std::u16string(digits.begin(), digits.end()), u"From", u"x", inbox_, 1});
    }
    ASSERT_TRUE(WriteClassifyRules(rules));
    ASSERT_NE(Start(), nullptr);
    ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
      EXPECT_EQ(Update(page, ID_NX_CLASSIFYFROMMAIL).enabled, count < 256) << count;
    }));
    TearDownProgram();
  }
}

TEST_F(ViewPageTest, ANeighbourThatCannotBeMarkedReadClosesTheWindow) {
  Import({PlainMail("first", "me@example.jp", "one", "Tue, 15 Dec 2026 08:00:00 +0900"),
          PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900")});
  NXMainFrame* frame = Start();
  ASSERT_NE(frame, nullptr);
  NXMainMessageListCtrl& list = frame->MessageList();
  bool closed = false;
  ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
    page.BodyView().SetFocus();
    // The store takes no more writes: the neighbour is read but stays unread.
    test::SetWriteBudget(0);
    driver_->Key(VK_RIGHT);
    driver_->PumpUntilIdle();
    test::SetWriteBudget(std::nullopt);
    closed = !IsInModalLoop(sheet);
  }));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(list.IsItemBold(0));
  EXPECT_TRUE(list.IsItemBold(1));
}

// Installs the test plug-in under a device path with the given mode.
void InstallPlugin(const std::u16string& devicePath, mode_t mode) {
  const std::string host = HostPath(devicePath);
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(QUILLO_TEST_PLUGIN, host, std::filesystem::copy_options::overwrite_existing);
  ::chmod(host.c_str(), mode);
}

bool Exists(const std::u16string& devicePath) { return std::filesystem::exists(HostPath(devicePath)); }

TEST_F(ViewPageTest, PluginsFirstFiftyByNameRunWithTheRecordAndOnlyFromSafeFiles) {
  ASSERT_TRUE(SetRegistryValue(HKEY_CURRENT_USER, kNXProgramKey, u"PluginPath", u"\\Plugins"));
  for (int i = 0; i <= 50; ++i) {
    char16_t name[16];
    name[0] = u'p', name[1] = char16_t(u'0' + i / 10), name[2] = char16_t(u'0' + i % 10), name[3] = 0;
    InstallPlugin(u"\\Plugins\\" + std::u16string(name) + u".dll", 0700);
  }
  ::chmod(HostPath(u"\\Plugins").c_str(), 0700);
  Import({PlainMail("plug", "a@example.jp", "hello plug-in")});
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND, NXTextViewPage& page) {
    ASSERT_EQ(page.Plugins().size(), 51u);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kTextViewMenu));
    CMenu* popup = menu.GetSubMenu(0);
    page.UpdatePopupMenu(popup);
    CMenu* other = CMenu::FromHandle(FindSubMenuByTitle(popup->GetSafeHmenu(), u"その他"));
    ASSERT_NE(other, nullptr);
    CString text;
    other->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(other->GetMenuItemID(0), ID_NX_PLUGIN_FIRST);
    EXPECT_EQ(std::u16string(text.GetString()), u"p00");
    other->GetMenuString(49, text, MF_BYPOSITION);
    EXPECT_EQ(other->GetMenuItemID(49), ID_NX_PLUGIN_LAST);
    EXPECT_EQ(std::u16string(text.GetString()), u"p49");
    EXPECT_EQ(other->GetMenuItemID(50), 0u);  // the separator, then the menu's own items
    EXPECT_EQ(other->GetMenuItemID(51), ID_NX_CLASSIFYFROMMAIL);

    // The record: subject, body and the body's selection.
    page.BodyView().SetSel(0, 5);
    page.SendMessage(WM_COMMAND, ID_NX_PLUGIN_FIRST);
    const std::string ran = ReadFile(HostPath(u"\\Plugins\\p00.dll.ran"));
    const std::u16string expected = u"plug\nhello plug-in\nhello\n";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ran.data()), ran.size() / 2), expected);

    // A library others may have changed since the folder was read is not run.
    ::chmod(HostPath(u"\\Plugins\\p01.dll").c_str(), 0720);
    page.SendMessage(WM_COMMAND, ID_NX_PLUGIN_FIRST + 1);
    EXPECT_FALSE(Exists(u"\\Plugins\\p01.dll.ran"));

    // The built-in ones: the menu checks the file and never loads it.
    EXPECT_FALSE(Update(page, ID_NX_PIMBRIDGE).enabled);
    InstallPlugin(kPimBridgePath, 0700);
    EXPECT_TRUE(Update(page, ID_NX_PIMBRIDGE).enabled);
    EXPECT_FALSE(Exists(u"\\Windows\\PimBridge.dll.loaded"));
    ::chmod(HostPath(kPimBridgePath).c_str(), 0702);
    EXPECT_FALSE(Update(page, ID_NX_PIMBRIDGE).enabled);
    page.SendMessage(WM_COMMAND, ID_NX_PIMBRIDGE);
    EXPECT_FALSE(Exists(u"\\Windows\\PimBridge.dll.loaded"));
    ::chmod(HostPath(kPimBridgePath).c_str(), 0700);
    page.SendMessage(WM_COMMAND, ID_NX_PIMBRIDGE);
    EXPECT_TRUE(Exists(u"\\Windows\\PimBridge.dll.ran"));
  }));
}

TEST(PluginFileCheck, OnlyPrivateRegularFiles) {
  test::TestDeviceRoot root;
  CreateDirectory(u"\\P");
  struct Case {
    mode_t mode;
    bool safe;
  };
  for (const Case& c : {Case{0700, true}, Case{0600, true}, Case{0755, true}, Case{0720, false}, Case{0702, false},
                        Case{0777, false}}) {
    InstallPlugin(u"\\P\\x.dll", c.mode);
    EXPECT_EQ(IsPluginFileSafe(u"\\P\\x.dll"), c.safe) << std::oct << c.mode;
  }
  EXPECT_FALSE(IsPluginFileSafe(u"\\P"));
  EXPECT_FALSE(IsPluginFileSafe(u"\\P\\missing.dll"));
}

}  // namespace

// The shell's bars as the live program has them: the soft keys go to the
// bar on show.
struct ShellScreenOn {
  ShellScreenOn() { StartShellScreen(); }
  ~ShellScreenOn() { StopShellScreen(); }
};

TEST_F(ViewPageTest, SoftKeysAndBackReachTheViewWindowWhereverTheFocusIs) {
  Import({PlainMail("first", "me@example.jp", "one")});
  ShellScreenOn shell;
  ASSERT_NE(Start(), nullptr);
  enum Focus { kAsOpened, kBody, kTabs };
  for (Focus focus : {kAsOpened, kBody, kTabs}) {
    SCOPED_TRACE(focus);
    // F2 opens the menu key's popup, Escape leaves the window.
    bool closed = false;
    size_t menus = 0;
    ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
      if (focus == kAsOpened) {
        EXPECT_EQ(GetFocus(), page.SenderField().m_hWnd);
      }
      if (focus == kBody) page.BodyView().SetFocus();
      if (focus == kTabs) SetFocus(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)));
      const size_t before = driver_->MenusSeen().size();
      driver_->Key(VK_F2);
      menus = driver_->MenusSeen().size() - before;
      if (menus) {
        EXPECT_TRUE(HasItem(driver_->MenusSeen().back(), u"2562 返信"));
      }
      driver_->Key(VK_ESCAPE);
      closed = !IsInModalLoop(sheet);
    }));
    EXPECT_EQ(menus, 1u);
    EXPECT_TRUE(closed);
    // F1 is the reply key: the reply window opens and the view closes.
    const size_t modals = driver_->ModalsSeen().size();
    closed = false;
    ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& page) {
      if (focus == kBody) page.BodyView().SetFocus();
      if (focus == kTabs) SetFocus(reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)));
      driver_->Key(VK_F1);
      closed = !IsInModalLoop(sheet);
    }));
    ASSERT_EQ(driver_->ModalsSeen().size(), modals + 2);  // the view, then the reply
    EXPECT_EQ(driver_->ModalsSeen().back().caption, u"T-LUMA5メール ");
    EXPECT_TRUE(closed);
  }
}

TEST_F(ViewPageTest, TheNextMessageAfterRightAndAfterDeleteIsShownWithItsSoftKeys) {
  Import({PlainMail("first", "me@example.jp", "one", "Tue, 15 Dec 2026 08:00:00 +0900"),
          PlainMail("second", "me@example.jp", "two", "Tue, 15 Dec 2026 07:00:00 +0900"),
          PlainMail("third", "me@example.jp", "three", "Tue, 15 Dec 2026 06:00:00 +0900")});
  ShellScreenOn shell;
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(View(0, [&](HWND sheet, NXTextViewPage& first) {
    RECT placed;
    first.GetWindowRect(&placed);
    // Shown as the first was: in its place, the focus on the sender, its
    // soft keys on show.
    auto shownLikeTheFirst = [&](NXTextViewPage* page) {
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(page->IsWindowVisible());
      RECT r;
      page->GetWindowRect(&r);
      EXPECT_EQ(r.left, placed.left);
      EXPECT_EQ(r.top, placed.top);
      EXPECT_EQ(r.right, placed.right);
      EXPECT_EQ(GetFocus(), page->SenderField().m_hWnd);
      ASSERT_NE(page->MenuBar(), nullptr);
      EXPECT_TRUE(IsWindowVisible(page->MenuBar()->m_hWnd));
      // The body's text is on the screen, not a blank window.
      const Image shot = driver_->Capture(page->BodyView().m_hWnd);
      bool ink = false;
      for (int y = 0; y < shot.height && !ink; ++y)
        for (int x = 0; x < shot.width * 3 && !ink; ++x) ink = shot.row(y)[x] < 128;
      EXPECT_TRUE(ink);
    };
    const std::u16string subject = first.Data()->subject;
    driver_->Key(VK_RIGHT);
    NXTextViewPage* next = PageIn(sheet);
    shownLikeTheFirst(next);
    EXPECT_NE(next->Data()->subject, subject);
    // Delete from the menu key: yes shows the next one again.
    const std::u16string deleted = next->Data()->subject;
    driver_->AnswerNextMenu(ID_NX_DELETE);
    driver_->AnswerNextModal(IDYES);
    driver_->Key(VK_F2);
    NXTextViewPage* after = PageIn(sheet);
    shownLikeTheFirst(after);
    EXPECT_NE(after->Data()->subject, deleted);
  }));
}
