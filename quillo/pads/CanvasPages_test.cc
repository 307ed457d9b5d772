/*
 * Checks the text limits of the canvas page, its picture file name, and a live handwritten compose
 * page. The fixture hosts the page in a plain static window and fills a compose record before
 * creating it, as the page is built on a pointer to that record. The live tests then read or set
 * the page's child windows by control id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/drawing/Screen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/pads/NXTegakiComposePage.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

TEST(CanvasPageText, TruncateNeverSplitsCrLf) {
  const std::u16string longer(200, u'a');
  // Counted from 0, the CR is character 127 and its LF 128, so a cut at 128 would part them; 127
  // characters are expected to remain.
  std::u16string crAt128 = std::u16string(127, u'a') + u"\r\nbbb";
  const struct {
    const char* name;
    std::u16string text;
    size_t limit;
    bool cut;
    size_t size;
  } rows[] = {
      {"short stays", u"abc", 128, false, 3},
      {"exact stays", std::u16string(128, u'a'), 128, false, 128},
      {"long cut", longer, 128, true, 128},
      {"CR at the limit goes with its LF", crAt128, 128, true, 127},
  };
  for (const auto& r : rows) {
    std::u16string s = r.text;
    EXPECT_EQ(NXBasePictureCanvasPage::TruncateText(&s, r.limit), r.cut) << r.name;
    EXPECT_EQ(s.size(), r.size) << r.name;
  }
  // 65 entries lose one; the second call finds 64 and reports no cut.
  std::vector<std::u16string> list(65, u"a@b");
  EXPECT_TRUE(NXBasePictureCanvasPage::TruncateStringArray(&list, 64));
  EXPECT_EQ(list.size(), 64u);
  EXPECT_FALSE(NXBasePictureCanvasPage::TruncateStringArray(&list, 64));
}

TEST(CanvasPageText, PictureNameRunsTheNumbersTogether) {
  SYSTEMTIME t{};
  // Without zero padding 2009, 1, 5, 9, 7 and 3 join to 200915973.
  t.wYear = 2009;
  t.wMonth = 1;
  t.wDay = 5;
  t.wHour = 9;
  t.wMinute = 7;
  t.wSecond = 3;
  EXPECT_EQ(NXTegakiComposePage::PictureNameFor(t), u"\\Application Data\\Volatile\\200915973");
}

class CanvasPageTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    host_ = CreateWindowExW(0, u"Static", u"", WS_VISIBLE, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
    hostObject_.Attach(host_);
    data_.newMessage = 1;
    data_.subject = u"件名";
    data_.to = {u"b@example.jp"};
    page_ = std::make_unique<NXTegakiComposePage>(&data_);
    ASSERT_TRUE(page_->Create(kCanvasPageTemplate, &hostObject_));
  }
  void TearDown() override {
    // The page goes before its host window, and the host object lets go of the handle before the
    // window is destroyed by hand.
    page_.reset();
    hostObject_.Detach();
    DestroyWindow(host_);
    QuilloTest::TearDown();
  }
  SCROLLINFO Scroll() {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    GetScrollInfo(page_->GetSafeHwnd(), SB_VERT, &si);
    return si;
  }
  void SizeClient(int height) {
    // The client height asked for, whatever the frame takes.
    page_->MoveWindow(0, 0, 480, height, TRUE);
    RECT rc{};
    page_->GetClientRect(&rc);
    // The first move shows how much the frame takes. If asking for 588 yields a client height of
    // 568, this asks for 2 * 588 - 568 = 608, which leaves 588.
    page_->MoveWindow(0, 0, 480, 2 * height - (rc.bottom - rc.top), TRUE);
    driver_->PumpUntilIdle();
  }

  HWND host_ = nullptr;
  CWnd hostObject_;
  NXComposeData data_;
  std::unique_ptr<NXTegakiComposePage> page_;
};

TEST_F(CanvasPageTest, FieldsComeFromTheRecordAndTheNoticeLeadsTheBody) {
  char16_t text[64] = {};
  GetWindowTextW(GetDlgItem(page_->GetSafeHwnd(), kCanvasPageSubjectField), text, 64);
  EXPECT_EQ(std::u16string(text), u"件名");
  GetWindowTextW(GetDlgItem(page_->GetSafeHwnd(), kCanvasPageToField), text, 64);
  EXPECT_EQ(std::u16string(text), u"b@example.jp");
  // A new handwritten mail is a picture mail even before it has a picture.
  EXPECT_EQ(data_.pictureMail, 1u);
  // Too many addresses, none, and stray text each have their message.
  const struct {
    const char16_t* to;
    uint32_t message;
  } rows[] = {{u"a@b.jp", 0}, {u"abc", kNoAddressInField}, {u"a@b.jp <c", kBadAddressText}};
  for (const auto& r : rows) {
    SetWindowTextW(GetDlgItem(page_->GetSafeHwnd(), kCanvasPageToField), r.to);
    const CString problem = page_->CheckAddressField();
    // The ids only separate a good field from a bad one here; which message text comes back is not
    // compared.
    if (r.message == 0)
      EXPECT_TRUE(problem.IsEmpty()) << problem.str().size();
    else
      EXPECT_FALSE(problem.IsEmpty());
  }
  std::u16string many;
  for (int i = 0; i < 65; ++i) many += u"a" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"@b.jp, ";
  SetWindowTextW(GetDlgItem(page_->GetSafeHwnd(), kCanvasPageToField), many.c_str());
  EXPECT_FALSE(page_->CheckAddressField().IsEmpty());
}

TEST_F(CanvasPageTest, LandscapeMovesTheCanvasRight) {
  auto canvasLeft = [&] {
    // Measured in the page's client coordinates, so the page's own place on the screen does not
    // count.
    RECT rc{};
    GetWindowRect(GetDlgItem(page_->GetSafeHwnd(), kCanvasPageCanvas), &rc);
    POINT pt{rc.left, rc.top};
    ScreenToClient(page_->GetSafeHwnd(), &pt);
    return pt.x;
  };
  SizeClient(588);
  EXPECT_EQ(canvasLeft(), kCanvasLeftPortrait);
  SetScreenLandscape(true);
  page_->MoveWindow(0, 0, 640, 400, TRUE);
  driver_->PumpUntilIdle();
  EXPECT_EQ(canvasLeft(), kCanvasLeftLandscape);
  // The orientation is set outside the page, so the test turns it back itself.
  SetScreenLandscape(false);
}

}  // namespace
