/*
 * Checks that nested wait cursors keep the screen marked busy until the outermost scope ends, and
 * that the arrow set beforehand then returns.
 */
#include "platform/framework/WaitCursor.h"

#include <gtest/gtest.h>

#include "platform/display/Presenter.h"

namespace plat {
namespace {

TEST(WaitCursorTest, ShowsTheWaitMarkForItsScopeAndRestoresInTurn) {
  EXPECT_EQ(LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{32650})), nullptr);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_FALSE(IsScreenBusy());
  {
    CWaitCursor outer;
    EXPECT_TRUE(IsScreenBusy());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_WAIT));
    {
      CWaitCursor inner;
      EXPECT_TRUE(IsScreenBusy());
    }
    // The inner destructor put back the cursor it had found, itself the wait cursor.
    EXPECT_TRUE(IsScreenBusy());
  }
  EXPECT_FALSE(IsScreenBusy());
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace
}  // namespace plat
