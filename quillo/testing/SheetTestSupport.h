// Test support for the program's dialogs and property sheets as a person
// uses them: run one modally with a script, find, type into and read its
// fields, press OK or close it, and compare it with a reference picture.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/PropertySheet.h"
#include "platform/controls/Edit.h"
#include "platform/controls/Button.h"
#include "platform/framework/PropertySheets.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace quillo_test {

class QuilloSheetTest : public QuilloTest {
 protected:
  using HWND = plat::HWND;

  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    plat::StartShellScreen();
  }
  void TearDown() override {
    plat::StopShellScreen();
    QuilloTest::TearDown();
  }

  // Runs `run`; `script` gets the first modal window once it shows and
  // has taken what the window posted itself at its start.
  template <typename Run>
  auto RunModal(Run run, std::function<void(HWND)> script) {
    driver_->AnswerNextModalWith([this, script](HWND shown) {
      driver_->PumpUntilIdle();
      script(shown);
    });
    return run();
  }

  HWND Item(HWND sheet, int id) { return driver_->FindById(id, sheet); }
  void Type(HWND sheet, int id, std::u16string_view text) {
    HWND edit = Item(sheet, id);
    ASSERT_NE(edit, nullptr) << id;
    driver_->Tap(edit);
    plat::SendMessageW(edit, plat::EM_SETSEL, 0, -1);
    driver_->Key(plat::VK_BACK);
    driver_->Text(text);
  }
  void Ok(HWND sheet) {
    plat::PostMessageW(sheet, plat::WM_COMMAND, plat::MAKEWPARAM(plat::IDOK, plat::kSheetOkCode), 0);
    driver_->PumpUntilIdle();
  }
  void Cancel(HWND sheet) {
    plat::PostMessageW(sheet, plat::WM_CLOSE, 0, 0);
    driver_->PumpUntilIdle();
  }
  bool Checked(HWND sheet, int id) { return plat::SendMessageW(Item(sheet, id), plat::BM_GETCHECK, 0, 0) != 0; }
  bool Enabled(HWND sheet, int id) { return plat::IsWindowEnabled(Item(sheet, id)) != 0; }
  std::u16string Text(HWND sheet, int id) { return plat::GetWindowTextString(Item(sheet, id)); }
  static std::u16string Message(uint32_t id, std::u16string_view argument = {}) {
    return FormatResourceText(LoadResourceText(id), argument);
  }
  // The texts of the boxes shown since the last call.
  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const auto& box : TakeBoxes())
      if (!box.text.empty()) texts.push_back(box.text);
    return texts;
  }
  // The window against a reference picture of the program's test data.
  bool Shot(HWND window, const char* name) {
    std::string why;
    const bool same = plat::test::TestDriver::MatchesReference(driver_->Capture(window),
                                                               std::string(QUILLO_TESTDATA "/") + name, &why);
    EXPECT_TRUE(same) << why;
    return same;
  }
};

}  // namespace quillo_test
