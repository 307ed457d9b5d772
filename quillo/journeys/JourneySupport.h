// Support of the journeys: the live program on the account "acct" wired to
// the loopback servers (POP3 testuser, SMTP port 25, sent at once), new mail
// begun from the 新規 soft key, the soft keys' menus answered by taps in the
// popups, transfers let run in real time, and the mail the SMTP server took
// read back by Python's email package.
#pragma once
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/ListView.h"
#include "platform/controls/PropertySheet.h"
#include "platform/controls/TabControl.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/windows/MenuTestHooks.h"
#include "platform/windows/WindowInput.h"
#include "quillo/testing/ProgramTestSupport.h"
#include "quillo/testing/SentMailReader.h"
#include "tests/servers/TestServers.h"

namespace quillo_test {

// The texts of the boxes the driver has seen, empty ones left out.
inline std::vector<std::u16string> BoxTexts(const plat::test::TestDriver& driver) {
  std::vector<std::u16string> texts;
  for (const auto& m : driver.ModalsSeen())
    if (!m.text.empty()) texts.push_back(m.text);
  return texts;
}

// The HTML body's caret on the screen, as the body reports it.
inline plat::RECT HtmlCaretOnScreen(plat::HWND body) {
  plat::POINT at{0, 0};
  plat::SIZE size{0, 0};
  plat::SendMessageW(body, plat::HCM_GETCARETPOS, 0, reinterpret_cast<plat::LPARAM>(&at));
  plat::SendMessageW(body, plat::HCM_GETCARETSIZE, 0, reinterpret_cast<plat::LPARAM>(&size));
  plat::ClientToScreen(body, &at);
  return plat::RECT{at.x, at.y, at.x + std::max<int>(1, size.cx), at.y + size.cy};
}

// A window's client area on the screen.
inline plat::RECT ClientOnScreen(plat::HWND hwnd) {
  plat::RECT r{};
  plat::GetClientRect(hwnd, &r);
  plat::MapWindowPoints(hwnd, nullptr, reinterpret_cast<plat::POINT*>(&r), 2);
  return r;
}

// Taps the tab of this index in a sheet's tab row.
inline void TapTab(plat::test::TestDriver* driver, plat::HWND sheet, int index) {
  const plat::HWND tabs = reinterpret_cast<plat::HWND>(plat::SendMessageW(sheet, plat::PSM_GETTABCONTROL, 0, 0));
  plat::RECT r{};
  plat::SendMessageW(tabs, plat::TCM_GETITEMRECT, static_cast<plat::WPARAM>(index), reinterpret_cast<plat::LPARAM>(&r));
  plat::POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  plat::ClientToScreen(tabs, &p);
  driver->TapAt(p.x, p.y);
}

// Taps the middle of the label of a list view's row.
inline void TapListRow(plat::test::TestDriver* driver, plat::HWND list, int index) {
  plat::RECT row{plat::LVIR_LABEL, 0, 0, 0};
  ASSERT_TRUE(plat::SendMessageW(list, plat::LVM_GETITEMRECT, static_cast<plat::WPARAM>(index),
                                 reinterpret_cast<plat::LPARAM>(&row)));
  plat::POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  plat::ClientToScreen(list, &at);
  driver->TapAt(at.x, at.y);
}

class JourneyTest : public LiveProgramTest {
 protected:
  void SetUp() override {
    LiveProgramTest::SetUp();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"testuser@localhost";
    settings.popServer = u"127.0.0.1";
    settings.popPort = 110;
    settings.popUser = u"testuser";
    settings.popPassword = u"testpass";
    settings.savePopPassword = 1;
    settings.smtpServer = u"127.0.0.1";
    settings.smtpPort = 25;
    settings.sendAtOnce = 1;
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    plat::WNDCLASSW wc{};
    if (!plat::GetClassInfoW(nullptr, u"JourneyStep", &wc)) {
      wc.lpfnWndProc = StepProc;
      wc.lpszClassName = u"JourneyStep";
      plat::RegisterClassW(&wc);
    }
    stepWindow_ = plat::CreateWindowExW(0, u"JourneyStep", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    plat::test::SetClockSpeed(0);
    if (stepWindow_) plat::DestroyWindow(stepWindow_);
    LiveProgramTest::TearDown();
    servers_.Stop();
  }

  // Taps the soft key showing `key` and, in the menu it opens, the item of
  // `command` (an item of the menu itself; SubMenuItem reaches sub-menus).
  void MenuCommand(std::u16string_view key, plat::UINT command) {
    driver_->AnswerNextMenu(command);
    EXPECT_TRUE(driver_->TapSoftKey(key)) << "no soft key";
    driver_->PumpUntilIdle();
  }
  // Taps the soft key showing `key`, in its menu the cascading item `sub`,
  // and in the sub-menu that opens the item `item`. The sub-menu is placed
  // once the menu's loop has taken the first tap: the second tap is made
  // from a message posted behind it.
  void SubMenuItem(std::u16string_view key, std::u16string sub, std::u16string item) {
    InSubMenu(key, std::move(sub), [this, item] { TapMenuItem(1, item); });
  }
  // Taps the soft key showing `key` and, in its menu, the cascading item
  // `sub`; `then` runs in the menu's loop once the sub-menu is placed (and
  // must choose an item or close the menus).
  void InSubMenu(std::u16string_view key, std::u16string sub, std::function<void()> then) {
    driver_->AnswerNextMenuWithInput([this, sub, then] {
      TapMenuItem(0, sub);
      ThenInMenu(then);
    });
    EXPECT_TRUE(driver_->TapSoftKey(key)) << "no soft key";
    driver_->PumpUntilIdle();
  }
  // `then` runs in the open menu's loop once it has taken the input given
  // so far (a sub-menu opened by a tap is placed).
  void ThenInMenu(std::function<void()> then) {
    Step() = std::move(then);
    plat::PostMessageW(stepWindow_, kStepMessage, 0, 0);
  }
  // A tap on the folder tree's first folder, so the tree has the focus and
  // its menu is the one the soft key opens.
  void FocusFolderTree() {
    plat::RECT item{};
    ASSERT_TRUE(Frame()->FolderTree().GetItemRect(Frame()->FolderTree().GetRootItem(), &item, true));
    Frame()->FolderTree().ClientToScreen(&item);
    driver_->TapAt((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    driver_->AdvanceClock(300);
  }
  // 新規 → the kind of mail `command`; `steps` run in the compose window.
  bool NewMail(plat::UINT command, std::function<void(plat::HWND sheet)> steps) {
    // Owned by the answer: it stays queued when no window opened.
    auto ran = std::make_shared<bool>(false);
    driver_->AnswerNextModalWith([this, ran, steps](plat::HWND sheet) {
      driver_->PumpUntilIdle();
      *ran = true;
      steps(sheet);
      driver_->PumpUntilIdle();
    });
    MenuCommand(u"新規", command);
    return *ran;
  }
  // A tap on the 送信 soft key; the progress dialog runs to its end in real
  // time.
  void TapSend() {
    driver_->LetNextModalRun();
    plat::test::SetClockSpeed(1);
    EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
    plat::test::SetClockSpeed(0);
    driver_->PumpUntilIdle();
  }
  // Taps the centre of a field and types.
  void TypeInto(plat::HWND field, std::u16string_view text) {
    ASSERT_NE(field, nullptr);
    driver_->Tap(field);
    driver_->Text(text);
  }
  // 新規 → テキストメール to `to` with `subject`, sent with 送信; the box
  // shown after the progress (a failure's) is answered with OK. False when
  // no compose window opened.
  bool SendTextMailAnsweringTheError(std::u16string_view to, std::u16string_view subject) {
    constexpr plat::UINT kNewTextMail = 40187;
    constexpr int kToFieldId = 1071, kSubjectFieldId = 1069;
    return NewMail(kNewTextMail, [&](plat::HWND sheet) {
      TypeInto(driver_->FindById(kToFieldId, sheet), to);
      TypeInto(driver_->FindById(kSubjectFieldId, sheet), subject);
      driver_->LetNextModalRun();            // the progress
      driver_->AnswerNextModal(plat::IDOK);  // the error box after it
      plat::test::SetClockSpeed(1);
      EXPECT_TRUE(driver_->TapSoftKey(u"送信"));
      plat::test::SetClockSpeed(0);
      driver_->PumpUntilIdle();
    });
  }

  // What a Python script prints about the first mail the SMTP server took
  // (the script gets the mail's file as its argument, then `more`).
  std::string ReadSentMail(const char* script, const std::string& more = {}) {
    return ReadSentMailWith(servers_, script, more);
  }

  // The SMTP server took exactly one mail, with one envelope to `to`.
  void ExpectOneMailSentTo(const std::string& to) {
    EXPECT_EQ(servers_.SmtpMessages().size(), 1u);
    const auto envelopes = servers_.SmtpEnvelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_NE(envelopes[0].find("RCPT TO:<" + to + ">"), std::string::npos) << envelopes[0];
  }

  // How many mails the sent tray keeps.
  size_t SentTrayCount() {
    uint32_t sent = 0;
    EXPECT_TRUE(GetSpecialFolderId(kFolderSent, &sent));
    std::vector<uint32_t> ids;
    GetMessageIdsWithRepair(sent, &ids);
    return ids.size();
  }

  // Back out of every open level, so a failed step does not leave the test waiting.
  void CloseMenus() {
    for (size_t i = 0; i < plat::test::OpenMenuWindows().size(); ++i) {
      input_.OnKey(plat::VK_ESCAPE, true);
      input_.OnKey(plat::VK_ESCAPE, false);
    }
  }

  // A tap, without pumping, on the item of this text in the open menu at
  // `level` (0: the outermost); the menu's own loop takes it.
  void TapMenuItem(size_t level, const std::u16string& text) {
    const auto windows = plat::test::OpenMenuWindows();
    if (windows.size() <= level) {
      ADD_FAILURE() << "no menu open at level " << level << " for " << plat::WideToUtf8(text);
      CloseMenus();
      return;
    }
    int before = 0, selected = -1;  // enabled items above it, and the one selected
    for (const auto& it : plat::test::OpenMenuItems(windows[level])) {
      if (it.text == text) {
        if (!it.enabled) {
          ADD_FAILURE() << "menu item " << plat::WideToUtf8(text) << " is grayed";
          CloseMenus();
        } else if (it.shown) {
          const int x = (it.rect.left + it.rect.right) / 2, y = (it.rect.top + it.rect.bottom) / 2;
          input_.OnStylus(plat::StylusAction::kDown, x, y);
          input_.OnStylus(plat::StylusAction::kUp, x, y);
        } else {
          // Scrolled out of a menu taller than the screen: Down to it and Enter.
          for (int k = selected; k < before; ++k) {
            input_.OnKey(plat::VK_DOWN, true);
            input_.OnKey(plat::VK_DOWN, false);
          }
          input_.OnKey(plat::VK_RETURN, true);
          input_.OnKey(plat::VK_RETURN, false);
        }
        return;
      }
      if (it.separator || !it.enabled) continue;
      if (it.selected) selected = before;
      ++before;
    }
    ADD_FAILURE() << "no menu item " << plat::WideToUtf8(text);
    CloseMenus();
  }

  corvane::test::TestServers servers_;

 private:
  static constexpr plat::UINT kStepMessage = plat::WM_USER + 77;
  static std::function<void()>& Step() {
    static std::function<void()> step;
    return step;
  }
  static plat::LRESULT StepProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM w, plat::LPARAM l) {
    if (msg != kStepMessage) return plat::DefWindowProcW(hwnd, msg, w, l);
    std::function<void()> step = std::move(Step());
    Step() = nullptr;
    if (step) step();
    return 0;
  }
  plat::WindowInput input_;
  plat::HWND stepWindow_ = nullptr;
};

}  // namespace quillo_test
