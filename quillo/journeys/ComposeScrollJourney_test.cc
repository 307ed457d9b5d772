// A mail being written keeps what a person works on in sight: the caret and
// the focused field after a big picture went into an HTML mail, the fields
// growing with their text, a bad address brought back into view.
#include <gtest/gtest.h>

#include "platform/controls/Edit.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/images/Image.h"
#include "platform/windows/ScrollBar.h"
#include "quillo/journeys/JourneySupport.h"

namespace quillo_test {
namespace {

constexpr plat::UINT kNewTextMail = 40187, kNewHtmlMail = 40188;
constexpr int kTo = 1071, kToButton = 1023, kCc = 1046, kBcc = 1045, kSubject = 1069, kBody = 1070;
constexpr int kSubjectLine = 1102, kBodyLine = 1103, kInsertPicture = 1193;

class ComposeScrollJourney : public JourneyTest {
 protected:
  // A 640 x 480 photo-sized JPEG in My Documents, made here.
  void MakePhoto() {
    plat::Image photo;
    photo.width = 640;
    photo.height = 480;
    photo.bpp = 24;
    photo.stride = 640 * 3;
    photo.pixels.resize(static_cast<size_t>(photo.stride) * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        uint8_t* p = &photo.pixels[static_cast<size_t>(y * photo.stride + x * 3)];
        p[0] = static_cast<uint8_t>(x * 255 / 640);
        p[1] = static_cast<uint8_t>(y * 255 / 480);
        p[2] = 160;
      }
    plat::CreateDirectory(u"\\My Documents");
    ASSERT_EQ(plat::SaveJpegFile(photo, u"\\My Documents\\photo.jpg"), plat::ImageStatus::kOk);
  }
  // The picture button and the file chooser, as in the picture journey.
  void InsertPhoto(plat::HWND sheet) {
    driver_->AnswerNextModalWith([&](plat::HWND) {
      driver_->PumpUntilIdle();
      driver_->TapAt(100, 230);
      driver_->TapAt(100, 194);
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    driver_->Tap(driver_->FindById(kInsertPicture, sheet));
    driver_->PumpUntilIdle();
  }
  plat::HWND Page(plat::HWND sheet) { return plat::GetParent(driver_->FindById(kTo, sheet)); }
  static plat::RECT PageView(plat::HWND page) { return ClientOnScreen(page); }
  // The screen rectangle lies whole inside the page's view.
  static bool InView(plat::HWND page, const plat::RECT& r) {
    const plat::RECT v = PageView(page);
    return r.top >= v.top && r.bottom <= v.bottom && r.bottom > r.top;
  }
  static plat::RECT HtmlCaret(plat::HWND body) { return HtmlCaretOnScreen(body); }
  // A field's first line in screen coordinates.
  static plat::RECT FirstLine(plat::HWND field) {
    plat::RECT r;
    plat::GetWindowRect(field, &r);
    r.bottom = std::min<int>(r.bottom, r.top + 30);
    return r;
  }
  static plat::HWND Focus() { return plat::GetFocus(); }
  // A key as a person presses it: the page's follow-up runs a moment later.
  void Press(plat::UINT vk) {
    driver_->Key(vk);
    driver_->AdvanceClock(100);
  }
  // A turn (F9) or the input panel (F10), as a person gives them.
  void Turn() {
    driver_->Rotate();
    driver_->AdvanceClock(300);
  }
  void Panel() {
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
  }
  // What a person needs after the page changed shape: the focused field (or
  // the caret) in sight, a scroll bar whose range holds the whole page, and,
  // when everything fits, the page at its top.
  void ExpectSettled(plat::HWND sheet, const char* when) {
    SCOPED_TRACE(when);
    const plat::HWND page = Page(sheet), body = driver_->FindById(kBody, sheet);
    const plat::RECT focus = Focus() == body ? HtmlCaret(body) : FirstLine(Focus());
    const plat::RECT view = PageView(page);
    EXPECT_TRUE(focus.top >= view.top && focus.bottom <= view.bottom)
        << "focus " << plat::GetDlgCtrlID(Focus()) << " at " << focus.top << ".." << focus.bottom << " in "
        << view.top << ".." << view.bottom;
    plat::SCROLLINFO si{sizeof si, plat::SIF_ALL, 0, 0, 0, 0, 0};
    plat::GetScrollInfo(page, plat::SB_VERT, &si);
    plat::RECT bodyRect;
    plat::GetWindowRect(body, &bodyRect);
    plat::RECT to = FirstLine(driver_->FindById(kTo, sheet));
    if (to.top < view.top) {
      EXPECT_GT(si.nMax - si.nMin + 1, static_cast<int>(si.nPage)) << "scrolled without a scroll range";
      EXPECT_GT(si.nPos, 0) << "scrolled, the bar at its top";
      EXPECT_GE(bodyRect.bottom, view.bottom) << "blank space below the body";
    }
  }
};

// A photo in an HTML mail: the caret stays in sight, the scroll range holds
// the picture, and the keys lead back up to every field.
TEST_F(ComposeScrollJourney, ABigPictureKeepsTheCaretAndTheFieldsWithinReach) {
  MakePhoto();
  ASSERT_NE(Start(), nullptr);
  std::vector<std::u16string> boxes;
  const bool ran = NewMail(kNewHtmlMail, [&](plat::HWND sheet) {
    const plat::HWND page = Page(sheet), body = driver_->FindById(kBody, sheet);
    TypeInto(driver_->FindById(kTo, sheet), u"friend@example.jp");
    TypeInto(driver_->FindById(kSubject, sheet), u"写真");
    driver_->TapAt(240, 300);  // the body's first line
    driver_->Text(u"旅行の写真です");
    driver_->Key(plat::VK_RETURN);
    InsertPhoto(sheet);
    ASSERT_EQ(Focus(), body);
    // The caret stands as high as the picture beside it: its foot, where
    // the typing goes on, is what must show.
    const plat::RECT caret = HtmlCaret(body), view = PageView(page);
    EXPECT_TRUE(caret.bottom > view.top && caret.bottom <= view.bottom) << "the caret after the picture";
    plat::SCROLLINFO si{sizeof si, plat::SIF_ALL, 0, 0, 0, 0, 0};
    plat::GetScrollInfo(page, plat::SB_VERT, &si);
    EXPECT_GT(si.nMax - si.nMin + 1, static_cast<int>(si.nPage)) << "a scroll range with the picture";
    ScreenMatches("compose_photo_inserted.png");
    // Turned, the page keeps the caret in sight and the picture in range.
    driver_->Rotate();
    driver_->AdvanceClock(300);
    {
      const plat::RECT turned = HtmlCaret(body), shown = PageView(page);
      EXPECT_TRUE(turned.bottom > shown.top && turned.bottom <= shown.bottom) << "the caret in landscape";
      ScreenMatches("compose_photo_inserted_landscape.png");
    }
    driver_->Rotate();
    driver_->AdvanceClock(300);
    // Page Up goes back over the picture to the fields.
    for (int i = 0; i < 4; ++i) Press(plat::VK_PRIOR);
    EXPECT_TRUE(InView(page, FirstLine(driver_->FindById(kTo, sheet)))) << "Page Up reached the top";

    // Up walks back through the body and the rows up to the To label; each
    // focused field comes into sight.
    int presses = 0;
    while (Focus() == body && presses++ < 60) Press(plat::VK_UP);
    ASSERT_NE(Focus(), body) << "Up left the body";
    const plat::HWND toButton = driver_->FindById(kToButton, sheet);
    for (int i = 0; i < 12 && Focus() != toButton; ++i) {
      EXPECT_TRUE(InView(page, FirstLine(Focus()))) << "focus " << plat::GetDlgCtrlID(Focus());
      Press(plat::VK_UP);
    }
    ASSERT_EQ(Focus(), toButton);
    EXPECT_TRUE(InView(page, FirstLine(Focus())));
    ScreenMatches("compose_photo_back_at_top.png");

    // A bad address typed into BCC, then the page scrolled away from it:
    // 送信 refuses and brings the field back into sight with the focus.
    const plat::HWND bcc = driver_->FindById(kBcc, sheet);
    driver_->Tap(bcc);
    driver_->Text(u"X");
    for (int i = 0; i < 6; ++i) Press(plat::VK_NEXT);
    ASSERT_EQ(Focus(), bcc);
    ASSERT_FALSE(InView(page, FirstLine(bcc))) << "the page scrolled the field away";
    driver_->AnswerNextModal(plat::IDOK);
    EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
    driver_->PumpUntilIdle();
    boxes = BoxTexts(*driver_);
    EXPECT_EQ(Focus(), bcc);
    EXPECT_TRUE(InView(page, FirstLine(bcc))) << "the bad field in sight";
    plat::SetWindowTextW(bcc, u"");
    driver_->AnswerNextModal(plat::IDYES);  // keep as a draft
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), u"メールアドレスが正しくありません。");
}

// The field shows every line of its text whole, from its first.
::testing::AssertionResult ShowsAllLines(plat::HWND field) {
  const int lines = static_cast<int>(plat::SendMessageW(field, plat::EM_GETLINECOUNT, 0, 0));
  const auto top = [&](int line) {
    const auto start = plat::SendMessageW(field, plat::EM_LINEINDEX, static_cast<plat::WPARAM>(line), 0);
    const auto at = plat::SendMessageW(field, plat::EM_POSFROMCHAR, start, 0);
    return static_cast<int>(static_cast<int16_t>(plat::HIWORD(at)));
  };
  const int pitch = lines > 1 ? top(1) - top(0) : 0;
  plat::RECT client;
  plat::GetClientRect(field, &client);
  const int first = static_cast<int>(plat::SendMessageW(field, plat::EM_GETFIRSTVISIBLELINE, 0, 0));
  if (first != 0 || top(0) < 0 || top(lines - 1) + pitch > client.bottom)
    return ::testing::AssertionFailure() << lines << " lines of " << pitch << " px from line " << first
                                         << " in a field " << client.bottom << " px high";
  return ::testing::AssertionSuccess() << lines << " lines";
}

// Fields grow at once while a person types and shrink back when the text
// goes.
TEST_F(ComposeScrollJourney, AddressAndSubjectFieldsGrowAndShrinkWhileTyped) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(kNewTextMail, [&](plat::HWND sheet) {
    const plat::HWND to = driver_->FindById(kTo, sheet), cc = driver_->FindById(kCc, sheet),
                     subject = driver_->FindById(kSubject, sheet);
    plat::RECT oneLine;
    plat::GetWindowRect(cc, &oneLine);
    TypeInto(to, u"one@example.jp, two@example.jp, three@example.jp");
    EXPECT_GT(plat::SendMessageW(to, plat::EM_GETLINECOUNT, 0, 0), 1);
    EXPECT_TRUE(ShowsAllLines(to));
    const std::u16string five = u"a1@example.jp, b2@example.jp, c3@example.jp, d4@example.jp, e5@example.jp";
    TypeInto(cc, five);
    EXPECT_GT(plat::SendMessageW(cc, plat::EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_TRUE(ShowsAllLines(cc));
    TypeInto(subject, u"来週の打ち合わせの場所と時間についてのご相談です");
    EXPECT_EQ(plat::SendMessageW(subject, plat::EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_TRUE(ShowsAllLines(subject));
    ScreenMatches("compose_fields_grown.png");

    // Every address of CC deleted: the field is one line high again.
    driver_->Tap(cc);
    for (size_t i = 0; i < five.size(); ++i) {
      driver_->Key(plat::VK_BACK);
      driver_->Key(plat::VK_DELETE);
    }
    driver_->AdvanceClock(100);
    EXPECT_EQ(plat::GetWindowTextLengthW(cc), 0);
    plat::RECT now;
    plat::GetWindowRect(cc, &now);
    EXPECT_EQ(now.bottom - now.top, oneLine.bottom - oneLine.top) << "CC shrank back";
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

// A mail to ten people with six in copy: shortened, both lists end in the
// marker above an untouched body; shown whole, every recipient shows whole,
// in both orientations.
TEST_F(ComposeScrollJourney, EveryRecipientOfALongListShowsWhole) {
  std::string to, cc;
  for (int i = 0; i < 10; ++i) to += (i ? ", " : "") + ("member" + std::to_string(i) + "@example.jp");
  for (int i = 0; i < 6; ++i) cc += (i ? ", " : "") + ("copy" + std::to_string(i) + "@example.jp");
  ASSERT_TRUE(ImportMails(inbox_, {"From: chief@example.jp\r\nTo: " + to + "\r\nCc: " + cc +
                                       "\r\nSubject: meeting\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\n"
                                       "The first line of the body, long enough to reach across.\r\n"
                                       "second line\r\n"}));
  ASSERT_NE(Start(), nullptr);
  const bool ran = OpenRow(0, [&](plat::HWND view) {
    const plat::HWND toField = driver_->FindById(kTo, view), ccField = driver_->FindById(kCc, view);
    ScreenMatches("recipients_short_portrait.png");
    // The separators under the lists and the body's first line show across
    // the page: nothing left white over them.
    const plat::HWND page = plat::GetParent(toField);
    const plat::Image shot = driver_->Capture();
    for (int id : {kSubjectLine, kBodyLine, kBody}) {
      plat::RECT r;
      plat::GetWindowRect(plat::GetDlgItem(page, id), &r);
      int drawn = 0;
      for (int y = r.top; y < std::min<int>(r.bottom, r.top + 30); ++y)
        for (int x = 240; x < 480; ++x) drawn += (shot.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
      EXPECT_GT(drawn, 20) << "control " << id << " drawn right of the middle";
    }
    driver_->AnswerNextMenu(40134);  // すべて表示
    EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
    driver_->PumpUntilIdle();
    for (const bool landscape : {false, true}) {
      SCOPED_TRACE(landscape ? "landscape" : "portrait");
      EXPECT_EQ(plat::SendMessageW(toField, plat::EM_GETLINECOUNT, 0, 0) > 3, true);
      EXPECT_TRUE(ShowsAllLines(toField));
      EXPECT_TRUE(ShowsAllLines(ccField));
      plat::RECT toRect, ccRect;
      plat::GetWindowRect(toField, &toRect);
      plat::GetWindowRect(ccField, &ccRect);
      EXPECT_LE(toRect.bottom, ccRect.top) << "the lists do not overlap";
      if (!landscape) {
        ScreenMatches("recipients_all_portrait.png");
        driver_->Rotate();
        driver_->AdvanceClock(300);
      }
    }
    ScreenMatches("recipients_all_landscape.png");
    driver_->Rotate();
    driver_->AdvanceClock(300);
    EXPECT_TRUE(driver_->TapTitleOk());
  });
  EXPECT_TRUE(ran);
}

// A mail to 30 people with 20 in copy, shown whole, the To list selected
// by keys and shortened again: the short rows stand above the body at
// once, whole and drawn, in both orientations.
TEST_F(ComposeScrollJourney, ShorteningTheRowsWithAListSelectedShowsThemAboveTheBody) {
  std::string to, cc;
  for (int i = 0; i < 30; ++i) to += (i ? ", " : "") + ("member" + std::to_string(i) + "@example.jp");
  for (int i = 0; i < 20; ++i) cc += (i ? ", " : "") + ("copy" + std::to_string(i) + "@example.jp");
  std::string body;
  for (int i = 1; i <= 12; ++i) body += "body line " + std::to_string(i) + "\r\n";
  ASSERT_TRUE(ImportMails(inbox_, {"From: chief@example.jp\r\nTo: " + to + "\r\nCc: " + cc +
                                       "\r\nSubject: meeting\r\nDate: Tue, 15 Dec 2026 10:00:00 +0900\r\n\r\n" + body}));
  ASSERT_NE(Start(), nullptr);
  for (const bool landscape : {false, true}) {
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    if (landscape) Turn();
    const bool ran = OpenRow(0, [&](plat::HWND view) {
      const plat::HWND toField = driver_->FindById(kTo, view), ccField = driver_->FindById(kCc, view),
                       bodyWnd = driver_->FindById(kBody, view);
      const plat::HWND page = plat::GetParent(toField);
      driver_->AnswerNextMenu(40134);  // すべて表示
      EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
      driver_->PumpUntilIdle();
      // Up to the rows, then Down into 宛先.
      for (int i = 0; i < 40 && Focus() != toField && Focus() != driver_->FindById(1049, view); ++i)
        Press(plat::VK_UP);
      for (int i = 0; i < 5 && Focus() != toField; ++i) Press(plat::VK_DOWN);
      ASSERT_EQ(Focus(), toField);
      driver_->AnswerNextMenu(2502);  // すべて選択
      EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
      driver_->AdvanceClock(100);
      driver_->AnswerNextMenu(40134);  // 簡略表示
      EXPECT_TRUE(driver_->TapSoftKey(u"メニュー"));
      driver_->PumpUntilIdle();
      const plat::RECT viewRect = PageView(page);
      plat::RECT toRect, ccRect, bodyRect;
      plat::GetWindowRect(toField, &toRect);
      plat::GetWindowRect(ccField, &ccRect);
      plat::GetWindowRect(bodyWnd, &bodyRect);
      EXPECT_LE(plat::SendMessageW(toField, plat::EM_GETLINECOUNT, 0, 0), 3) << "shortened";
      EXPECT_TRUE(toRect.top >= viewRect.top && ccRect.bottom <= viewRect.bottom)
          << "the rows at " << toRect.top << ".." << ccRect.bottom << " in " << viewRect.top << ".." << viewRect.bottom;
      EXPECT_LE(ccRect.bottom, bodyRect.top) << "the rows above the body";
      // The picture on the screen is the page as laid out: drawn again from
      // scratch it is the same.
      const plat::Image before = driver_->Capture(page);
      plat::RedrawWindow(page, nullptr, nullptr, plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_ALLCHILDREN);
      driver_->PumpUntilIdle();
      const plat::Image after = driver_->Capture(page);
      int differ = 0;
      for (size_t i = 0; i < std::min(before.pixels.size(), after.pixels.size()); ++i)
        differ += before.pixels[i] != after.pixels[i];
      EXPECT_EQ(differ, 0) << "bytes drawn otherwise than the layout";
      ScreenMatches(landscape ? "rows_shortened_landscape.png" : "rows_shortened_portrait.png");
      EXPECT_TRUE(driver_->TapTitleOk());
    });
    EXPECT_TRUE(ran);
  }
  Turn();
}

// Turned with the input panel up, a line typed, turned back: each time the
// page lays out again, the caret stays in sight, and back in portrait
// everything fits, so the page shows its top; Up leads through every field
// in sight.
TEST_F(ComposeScrollJourney, AnHtmlMailTurnedWithThePanelKeepsTheCaretAndTheFieldsInSight) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(kNewHtmlMail, [&](plat::HWND sheet) {
    const plat::HWND page = Page(sheet), body = driver_->FindById(kBody, sheet);
    Turn();
    ExpectSettled(sheet, "turned");
    Panel();
    ExpectSettled(sheet, "panel up in landscape");
    for (int i = 0; i < 5; ++i) Press(plat::VK_DOWN);
    ASSERT_EQ(Focus(), body);
    driver_->Text(u"写真");
    Press(plat::VK_RETURN);
    ExpectSettled(sheet, "typed in landscape with the panel");
    ScreenMatches("compose_html_typed_landscape_panel.png");
    Panel();
    ExpectSettled(sheet, "panel down in landscape");
    ScreenMatches("compose_html_typed_landscape.png");
    Turn();
    ExpectSettled(sheet, "turned back");
    EXPECT_TRUE(InView(page, FirstLine(driver_->FindById(kTo, sheet)))) << "all fits: the page at its top";
    ScreenMatches("compose_html_turned_back.png");
    // Up leaves the body and walks the rows, each in sight.
    int presses = 0;
    while (Focus() == body && presses++ < 10) Press(plat::VK_UP);
    for (int i = 0; i < 8 && Focus() != driver_->FindById(kToButton, sheet); ++i) {
      EXPECT_TRUE(InView(page, FirstLine(Focus()))) << "focus " << plat::GetDlgCtrlID(Focus());
      Press(plat::VK_UP);
    }
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

// The line of an address field that holds its caret, on the screen.
plat::RECT FieldCaretLine(plat::HWND field) {
  plat::DWORD from = 0, to = 0;
  plat::SendMessageW(field, plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&from), reinterpret_cast<plat::LPARAM>(&to));
  const int line = static_cast<int>(plat::SendMessageW(field, plat::EM_LINEFROMCHAR, to, 0));
  const auto start = plat::SendMessageW(field, plat::EM_LINEINDEX, static_cast<plat::WPARAM>(line), 0);
  const auto at = plat::SendMessageW(field, plat::EM_POSFROMCHAR, start, 0);
  plat::POINT p{static_cast<int16_t>(plat::LOWORD(at)), static_cast<int16_t>(plat::HIWORD(at))};
  plat::ClientToScreen(field, &p);
  plat::RECT field_{};
  plat::GetWindowRect(field, &field_);
  const int lines = static_cast<int>(plat::SendMessageW(field, plat::EM_GETLINECOUNT, 0, 0));
  const int pitch = (field_.bottom - field_.top) / std::max(1, lines);
  return plat::RECT{p.x, p.y, p.x + 1, p.y + pitch};
}

// Where the field's lines break in its text: only between addresses (after
// ", "), and inside one, before its "@", only when it is wider than a line.
::testing::AssertionResult BreaksBetweenAddresses(plat::HWND field) {
  const std::u16string text = plat::GetWindowTextString(field);
  plat::RECT line{};
  plat::SendMessageW(field, plat::EM_GETRECT, 0, reinterpret_cast<plat::LPARAM>(&line));
  const auto wider = [&](size_t at) {
    const size_t from = text.rfind(u' ', at) == std::u16string::npos ? 0 : text.rfind(u' ', at) + 1;
    const std::u16string address = text.substr(from, text.find(u',', at) - from);
    const plat::HDC dc = plat::GetDC(field);
    const auto font = reinterpret_cast<plat::HGDIOBJ>(plat::SendMessageW(field, plat::WM_GETFONT, 0, 0));
    const plat::HGDIOBJ old = plat::SelectObject(dc, font);
    plat::RECT r{0, 0, 0, 0};
    plat::DrawText(dc, address.c_str(), -1, &r, plat::DT_CALCRECT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
    plat::SelectObject(dc, old);
    plat::ReleaseDC(field, dc);
    return r.right > line.right - line.left;
  };
  const int lines = static_cast<int>(plat::SendMessageW(field, plat::EM_GETLINECOUNT, 0, 0));
  for (int i = 1; i < lines; ++i) {
    const auto at = static_cast<size_t>(plat::SendMessageW(field, plat::EM_LINEINDEX, static_cast<plat::WPARAM>(i), 0));
    const bool between = at >= 2 && at <= text.size() && text.compare(at - 2, 2, u", ") == 0;
    const bool atSign = at < text.size() && text[at] == u'@' && wider(at);
    if (!between && !atSign)
      return ::testing::AssertionFailure() << "line " << i << " begins inside an address: \""
                                           << plat::WideToUtf8(text.substr(at, 16)) << "\"";
  }
  return ::testing::AssertionSuccess() << lines << " lines";
}

// Six addresses typed into 宛先 in portrait, then turns and the input
// panel in every order: the To line with the caret stays in sight at each
// step, before anything more is typed, and no address breaks inside
// itself however narrow the field.
TEST_F(ComposeScrollJourney, TheFocusedToFieldStaysInSightThroughTurnsAndThePanel) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(kNewHtmlMail, [&](plat::HWND sheet) {
    const plat::HWND page = Page(sheet), to = driver_->FindById(kTo, sheet);
    TypeInto(to, u"a1@example.jp, a2@example.jp, a3@example.jp, a4@example.jp, a5@example.jp, a6@example.jp");
    driver_->AdvanceClock(100);
    ASSERT_EQ(Focus(), to);
    ASSERT_GT(plat::SendMessageW(to, plat::EM_GETLINECOUNT, 0, 0), 1);
    const auto expectShown = [&](const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(Focus(), to);
      const plat::RECT caret = FieldCaretLine(to), view = PageView(page);
      EXPECT_TRUE(caret.top >= view.top && caret.bottom <= view.bottom)
          << "the caret's line at " << caret.top << ".." << caret.bottom << " in " << view.top << ".." << view.bottom;
      EXPECT_TRUE(BreaksBetweenAddresses(to));
    };
    expectShown("typed");
    Turn();
    expectShown("turned");
    Panel();
    expectShown("panel up in landscape");
    ScreenMatches("compose_to_landscape_panel.png");
    Turn();
    expectShown("turned back with the panel");
    ScreenMatches("compose_to_turned_back_panel.png");
    Panel();
    expectShown("panel down in portrait");
    Panel();
    expectShown("panel up in portrait");
    Turn();
    expectShown("turned with the panel");
    Panel();
    expectShown("panel down in landscape");
    Turn();
    expectShown("turned back");
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

// A long HTML mail being written: a tap on the page's scroll track below
// the thumb moves a page, as in the view and the text compose; Ctrl+End and
// Ctrl+Home take the caret to the body's end and start, each in sight.
TEST_F(ComposeScrollJourney, TheHtmlBodyPagesByTheTrackAndGoesToItsEndsByCtrlKeys) {
  ASSERT_NE(Start(), nullptr);
  const bool ran = NewMail(kNewHtmlMail, [&](plat::HWND sheet) {
    const plat::HWND page = Page(sheet), body = driver_->FindById(kBody, sheet);
    driver_->TapAt(240, 300);  // the body's first line
    ASSERT_EQ(Focus(), body);
    for (int i = 1; i <= 40; ++i) {
      driver_->Text(u"行 " + plat::Utf8ToWide(std::to_string(i)));
      driver_->Key(plat::VK_RETURN);
    }
    driver_->Text(u"おわり");
    driver_->AdvanceClock(100);
    // Ctrl held a moment before the key, as a person does.
    const auto ctrl = [&](plat::UINT vk) {
      driver_->KeyDown(plat::VK_CONTROL);
      driver_->AdvanceClock(100);
      driver_->Key(vk);
      driver_->KeyUp(plat::VK_CONTROL);
      driver_->AdvanceClock(100);
    };
    const auto caretShown = [&] {
      const plat::RECT caret = HtmlCaret(body), view = PageView(page);
      return caret.top >= view.top && caret.bottom <= view.bottom;
    };
    // Page Up to the top and a tap on the body's first line, then a tap on
    // the track just above the down arrow.
    for (int i = 0; i < 12; ++i) Press(plat::VK_PRIOR);
    const plat::RECT first = FirstLine(body);
    driver_->TapAt(first.left + 40, first.top + 10);
    driver_->AdvanceClock(100);
    plat::RECT window, client = PageView(page);
    plat::GetWindowRect(page, &window);
    const int x = (client.right + window.right) / 2, breadth = window.right - client.right;
    const plat::RECT before = FirstLine(driver_->FindById(kSubject, sheet));
    // The tap, and the pointer then moved off the bar as a mouse does.
    driver_->TapAt(x, client.bottom - breadth - 3);
    plat::WindowInput pointer;
    pointer.OnStylus(plat::StylusAction::kMove, x - 60, client.bottom - breadth - 3);
    driver_->AdvanceClock(100);
    const plat::RECT after = FirstLine(driver_->FindById(kSubject, sheet));
    EXPECT_GT(before.top - after.top, (client.bottom - client.top) / 2) << "a tap on the track moves a page";
    ScreenMatches("compose_html_long_paged.png");
    ctrl(plat::VK_HOME);
    plat::LONG start = -1, end = -1;
    plat::SendMessageW(body, plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&start),
                       reinterpret_cast<plat::LPARAM>(&end));
    EXPECT_EQ(start, 0) << "Ctrl+Home: the caret at the body's start";
    EXPECT_TRUE(caretShown()) << "Ctrl+Home";
    EXPECT_TRUE(InView(page, FirstLine(driver_->FindById(kTo, sheet)))) << "Ctrl+Home: the mail from its top";
    ScreenMatches("compose_html_long_top.png");
    ctrl(plat::VK_END);
    plat::SendMessageW(body, plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&start),
                       reinterpret_cast<plat::LPARAM>(&end));
    EXPECT_EQ(start, plat::GetWindowTextLengthW(body) - 40) << "Ctrl+End: the caret at the body's end";
    EXPECT_TRUE(caretShown()) << "Ctrl+End";
    ScreenMatches("compose_html_long_end.png");
    // With the input panel up the page is too short for the header and the
    // first line: the caret's line is the one shown.
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    ctrl(plat::VK_HOME);
    EXPECT_TRUE(caretShown()) << "Ctrl+Home with the input panel up";
    ScreenMatches("compose_html_long_top_panel.png");
    ctrl(plat::VK_END);
    EXPECT_TRUE(caretShown()) << "Ctrl+End with the input panel up";
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
  EXPECT_TRUE(ran);
}

// In landscape with the input panel up every decoration button stays on
// screen and works: the picture button opens the file chooser.
TEST_F(ComposeScrollJourney, DecorationButtonsStayReachableOverTheInputPanel) {
  ASSERT_NE(Start(), nullptr);
  driver_->Rotate();
  driver_->AdvanceClock(300);
  bool chooser = false;
  const bool ran = NewMail(kNewHtmlMail, [&](plat::HWND sheet) {
    driver_->TapAt(200, 200);  // the body
    driver_->ToggleInputPanel();
    driver_->AdvanceClock(300);
    for (int id : {1190, 1163, 1196, 1193, 1194, 1202, 1192, 1197, 1198, 1199, 1195, 1200}) {
      const plat::HWND button = driver_->FindById(id, sheet);
      ASSERT_NE(button, nullptr);
      plat::RECT r, page;
      plat::GetWindowRect(button, &r);
      plat::GetWindowRect(Page(sheet), &page);
      EXPECT_TRUE(plat::IsWindowVisible(button)) << id;
      // Inside the tab's page, above its tab and the input panel.
      const plat::RECT tab = PageView(plat::GetParent(button));
      EXPECT_TRUE(r.top >= tab.top && r.bottom <= tab.bottom && r.right <= tab.right) << "button " << id;
      EXPECT_LE(page.right, r.left) << "button " << id << " beside the page";
    }
    ScreenMatches("compose_html_landscape_panel.png");
    driver_->AnswerNextModalWith([&](plat::HWND) {
      chooser = true;
      driver_->Back();
    });
    driver_->Tap(driver_->FindById(kInsertPicture, sheet));
    driver_->PumpUntilIdle();
    driver_->ToggleInputPanel();
    driver_->AnswerNextModal(plat::IDNO);  // not kept
    driver_->Back();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(chooser) << "the picture button answered";
  driver_->Rotate();
  driver_->AdvanceClock(300);
}

}  // namespace
}  // namespace quillo_test
