/*
 * Opens the raw-header sheet and the version dialog as real modal windows and checks their text,
 * layout and picture, upright and turned. DoModal does not return while the window is open, so
 * each test hands RunModal a script that runs from the modal start hook, inside the modal loop.
 * The script inspects the window and must end by closing it; the value DoModal then returns shows
 * which way it was closed.
 */
#include "quillo/core/NXViewHeaderPage.h"

#include <gtest/gtest.h>

#include "platform/drawing/Screen.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;
using plat::RECT;

class HeaderViewTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    plat::StartShellScreen();
    ASSERT_TRUE(CreateAccount(u"仕事"));
    ASSERT_TRUE(SelectAccount(u"仕事"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
  }
  void TearDown() override {
    // Clears a hook left behind when no modal window ever showed, and the next line undoes a turn
    // of the screen, so that neither reaches the next test.
    plat::test::SetModalStartHook(nullptr);
    plat::SetScreenLandscape(false);
    plat::StopShellScreen();
    QuilloTest::TearDown();
  }
  // Runs `script` once the modal window shows; the script ends it.
  plat::INT_PTR RunModal(const std::function<plat::INT_PTR()>& run, std::function<void(HWND)> script) {
    // The hook refers to the script by reference, which holds because run returns only after the
    // modal window has ended.
    plat::test::SetModalStartHook([&](HWND shown) {
      // Taken out before the script runs, so another modal window opened from it would not start
      // the script a second time.
      plat::test::SetModalStartHook(nullptr);
      // Lets pending layout and painting finish, so the script measures the window in its settled
      // state.
      driver_->PumpUntilIdle();
      script(shown);
    });
    return run();
  }
  // The header field's rectangle in its page's client coordinates.
  static RECT FieldInPage(HWND field) {
    RECT r{};
    // The window rectangle is in screen coordinates, so both corners are converted to the parent's
    // client area before margins are compared.
    plat::GetWindowRect(field, &r);
    plat::POINT tl{r.left, r.top}, br{r.right, r.bottom};
    plat::ScreenToClient(plat::GetParent(field), &tl);
    plat::ScreenToClient(plat::GetParent(field), &br);
    return RECT{tl.x, tl.y, br.x, br.y};
  }
  // Measures against the page's present size, so one check serves both orientations: on a page 240
  // wide the field must run from 20 to 220.
  static void ExpectMargins(HWND field) {
    RECT page{};
    plat::GetClientRect(plat::GetParent(field), &page);
    RECT r = FieldInPage(field);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, page.right - 20);
    EXPECT_EQ(r.bottom, page.bottom - 20);
  }

  uint32_t inbox_ = 0;
};

TEST_F(HeaderViewTest, SheetShowsTheRawHeaderWithMarginsThatFollowTheScreen) {
  uint32_t id = StoreMail(inbox_, 1, true, "sato@example.jp", "me@example.jp", "Re: meeting");
  ASSERT_NE(id, kNoMessage);
  std::u16string header;
  ASSERT_TRUE(GetMessageHeaderText(id, &header));
  NXViewHeaderPage page;
  page.m_messageId = id;
  NXSinglePropertySheet sheet(u"T-LUMA5メール");
  sheet.AddPageWithTitle(LoadResourceText(kViewHeaderTitleMessage).c_str(), &page);
  plat::INT_PTR result = RunModal([&] { return sheet.DoModal(); }, [&](HWND shown) {
    HWND field = driver_->FindById(kHeaderTextId, shown);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(plat::GetWindowTextString(field), header);
    // Comparing the field with the store's text alone would also pass if both were empty; this
    // shows that a real header was read.
    EXPECT_NE(header.find(u"Subject: Re: meeting"), std::u16string::npos);
    // It opens at its first line with nothing selected.
    plat::DWORD from = 1, to = 2;
    // The two values start out different, so a field that does not answer the message fails the
    // comparison too.
    plat::SendMessageW(field, plat::EM_GETSEL, reinterpret_cast<plat::WPARAM>(&from), reinterpret_cast<plat::LPARAM>(&to));
    EXPECT_EQ(from, to);
    EXPECT_EQ(plat::SendMessageW(field, plat::EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    ExpectMargins(field);
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(shown), QUILLO_TESTDATA "/header_page.png",
                                                         &why))
        << why;
    // Turns the screen while the sheet is open, so the page has to lay out its field again rather
    // than start out wide.
    plat::RotateScreen();
    driver_->PumpUntilIdle();
    ExpectMargins(field);
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(shown),
                                                         QUILLO_TESTDATA "/header_page_landscape.png", &why))
        << why;
    // Posted rather than sent, so the script can return before the sheet starts to close.
    plat::PostMessageW(shown, plat::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(result, plat::IDCANCEL);
  EXPECT_EQ(page.m_hWnd, nullptr) << "the caller's page is gone with the sheet, not deleted by it";
}

TEST_F(HeaderViewTest, UnreadableHeaderLeavesTheFieldEmptyAndTheSheetCloses) {
  NXViewHeaderPage page;
  // The id is not in the store, so the header cannot be read; the sheet is still expected to open
  // with its field present.
  page.m_messageId = 0x7777;  // no such message
  NXSinglePropertySheet sheet(u"T-LUMA5メール");
  sheet.AddPageWithTitle(LoadResourceText(kViewHeaderTitleMessage).c_str(), &page);
  plat::INT_PTR result = RunModal([&] { return sheet.DoModal(); }, [&](HWND shown) {
    HWND field = driver_->FindById(kHeaderTextId, shown);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(plat::GetWindowTextString(field), u"");
    // Imitates the sheet's OK command with its own notification code, which must end it with IDOK,
    // unlike the plain close above.
    plat::PostMessageW(shown, plat::WM_COMMAND, plat::MAKEWPARAM(plat::IDOK, plat::kSheetOkCode), 0);
  });
  EXPECT_EQ(result, plat::IDOK);
}

// It closes with OK on the soft-key bar as with its own button.
TEST_F(HeaderViewTest, VersionDialogClosesOnOk) {
  NXVersionDlg dlg(nullptr);
  plat::INT_PTR result = RunModal([&] { return dlg.DoModal(); }, [&](HWND shown) {
    EXPECT_EQ(plat::GetWindowTextString(shown), u"バージョン情報");
    // The content sits in the middle of the screen-wide dialog.
    plat::RECT frame{}, ok{}, name{};
    plat::GetWindowRect(shown, &frame);
    plat::GetWindowRect(driver_->FindById(plat::IDOK, shown), &ok);
    plat::GetWindowRect(driver_->FindById(1301, shown), &name);
    // Compares the free space left and right of the control and allows 4 pixels for rounding: gaps
    // of 100 and 103 pass, 100 and 105 do not.
    EXPECT_NEAR(ok.left - frame.left, frame.right - ok.right, 4);
    EXPECT_NEAR(name.left - frame.left, frame.right - name.right, 4);
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(shown), QUILLO_TESTDATA "/version_dialog.png",
                                                         &why))
        << why;
    // Turned (F9), the lines and OK stand in the middle of the wide screen.
    driver_->Rotate();
    driver_->PumpUntilIdle();
    plat::GetWindowRect(shown, &frame);
    // Makes sure the dialog really became wider than high; otherwise the loop below would only
    // repeat the upright check.
    ASSERT_GT(frame.right - frame.left, frame.bottom - frame.top);
    for (int id : {1301, 1302, plat::IDOK}) {
      plat::RECT r{};
      plat::GetWindowRect(driver_->FindById(id, shown), &r);
      EXPECT_NEAR(r.left - frame.left, frame.right - r.right, 4) << id;
    }
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(shown),
                                                         QUILLO_TESTDATA "/version_dialog_landscape.png", &why))
        << why;
    driver_->Rotate();
    driver_->PumpUntilIdle();
    // If the soft key is missing the failure is noted and the dialog's own button is tapped,
    // because the modal loop would otherwise not end.
    if (!driver_->TapSoftKey(u"OK")) {
      ADD_FAILURE() << "no OK on the soft keys";
      driver_->Tap(driver_->FindById(plat::IDOK, shown));
    }
  });
  EXPECT_EQ(result, plat::IDOK);
}

}  // namespace
