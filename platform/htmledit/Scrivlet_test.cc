// The library's entry points: the control's class comes and goes with them.
#include "platform/htmledit/Scrivlet.h"

#include <gtest/gtest.h>

#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Windows.h"

namespace {

TEST(ScrivletTest, InitializeRegistersOnceAndTerminateWaitsForTheLastControl) {
  plat::test::TestDeviceRoot root;
  ASSERT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
  EXPECT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));  // harmless
  plat::WNDCLASSW wc{};
  ASSERT_TRUE(plat::GetClassInfoW(nullptr, kHtmlEditClassName, &wc));

  // The parent is of the control's class as well, so two live controls stand in the way of the
  // terminate below.
  plat::HWND parent =
      plat::CreateWindowExW(0, kHtmlEditClassName, u"", 0, 0, 0, 480, 640, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  // For a child window the menu argument carries the control's id.
  plat::HWND control = plat::CreateWindowExW(0, kHtmlEditClassName, u"", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0,
                                             480, 300, parent, reinterpret_cast<plat::HMENU>(1070), nullptr,
                                             nullptr);
  ASSERT_TRUE(control);
  EXPECT_FALSE(TerminateHtmlEditCtrl());  // controls still exist
  // A refused terminate has to leave the class usable.
  EXPECT_TRUE(plat::GetClassInfoW(nullptr, kHtmlEditClassName, &wc));

  // Destroying the parent takes its child along, which leaves no live control and lets the next
  // terminate succeed.
  EXPECT_TRUE(plat::DestroyWindow(parent));
  EXPECT_FALSE(plat::IsWindow(control));
  EXPECT_TRUE(TerminateHtmlEditCtrl());
  EXPECT_FALSE(plat::GetClassInfoW(nullptr, kHtmlEditClassName, &wc));
  // With nothing registered a terminate answers FALSE rather than passing as a repeat, unlike a
  // second initialize.
  EXPECT_FALSE(TerminateHtmlEditCtrl());

  // And again after a terminate, as a restarted program would.
  EXPECT_TRUE(InitializeHtmlEditCtrl(nullptr, 0));
  EXPECT_TRUE(TerminateHtmlEditCtrl());
}

}  // namespace
