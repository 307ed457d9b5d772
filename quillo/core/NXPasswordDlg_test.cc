#include "quillo/core/NXPasswordDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/testing/QuilloTestSupport.h"

namespace {

using plat::HWND;
using plat::RECT;

class PasswordDlgTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
  }
};

// The prompt a receive shows when the password is not kept: every field
// within the screen's width, and what is typed comes back on Enter.
TEST_F(PasswordDlgTest, PromptFitsTheScreenAndGivesWhatWasTyped) {
  NXPasswordDlg dlg;
  dlg.m_prompt = u"テスト";
  dlg.m_showSmtpNote = true;
  driver_->AnswerNextModalWith([this](HWND d) {
    driver_->PumpUntilIdle();
    const int screenWidth = driver_->Capture().width;
    for (int id : {1094, 1095, 1053, 1109}) {
      RECT r{};
      plat::GetWindowRect(plat::GetDlgItem(d, id), &r);
      EXPECT_GE(r.left, 0) << id;
      EXPECT_LE(r.right, screenWidth) << id;
    }
    std::string why;
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(d), QUILLO_TESTDATA "/password_prompt.png",
                                                         &why))
        << why;
    driver_->Text(u"secret");
    // The masked characters sit in the middle of the field, as other text.
    const auto [above, below] = quillo_test::TextMarginsOf(driver_->Capture(plat::GetDlgItem(d, 1053)));
    ASSERT_GE(above, 0) << "nothing drawn";
    EXPECT_LE(std::abs(above - below), 3) << above << " above, " << below << " below";
    EXPECT_TRUE(plat::test::TestDriver::MatchesReference(driver_->Capture(d),
                                                         QUILLO_TESTDATA "/password_prompt_typed.png", &why))
        << why;
    driver_->Key(plat::VK_RETURN);
  });
  EXPECT_EQ(dlg.DoModal(), plat::IDOK);
  EXPECT_EQ(dlg.m_password.str(), u"secret");
}

}  // namespace
