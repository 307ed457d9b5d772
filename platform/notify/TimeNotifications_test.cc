/*
 * Checks that notifications survive the trip through the file and that events reset when taken,
 * each test on a device root of its own.
 */
#include "platform/notify/TimeNotifications.h"

#include <gtest/gtest.h>

#include "platform/notify/NamedEvents.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using NotifyTest = plat::test::DeviceRootTest;

TEST_F(NotifyTest, NotificationsPersistAndClear) {
  plat::TimeNotification n;
  n.application = u"\\Windows\\Prog.exe";
  // A tab and a backslash, the characters that would break the line format if they were not
  // escaped.
  n.arguments = u"-t\tand \\ more";
  // The third value is the day of week, so this is 14 December, 9:30:05.
  n.start = {2026, 12, 1, 14, 9, 30, 5, 0};
  const uint32_t a = plat::SetTimeNotification(n);
  // Empty arguments make the stored line end in a tab, a case the loader treats separately.
  n.arguments = u"";
  const uint32_t b = plat::SetTimeNotification(n);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, a);

  std::vector<uint32_t> handles;
  ASSERT_TRUE(plat::GetTimeNotificationHandles(&handles, 100));
  EXPECT_EQ(handles, (std::vector<uint32_t>{a, b}));
  plat::TimeNotification back;
  ASSERT_TRUE(plat::GetTimeNotification(a, &back));
  EXPECT_EQ(back.application, u"\\Windows\\Prog.exe");
  EXPECT_EQ(back.arguments, u"-t\tand \\ more");
  EXPECT_EQ(back.start.wHour, 9);
  EXPECT_EQ(back.start.wSecond, 5);
  EXPECT_EQ(back.end.wYear, 0);

  ASSERT_TRUE(plat::ClearTimeNotification(a));
  EXPECT_FALSE(plat::ClearTimeNotification(a));
  ASSERT_TRUE(plat::GetTimeNotificationHandles(&handles, 100));
  EXPECT_EQ(handles, (std::vector<uint32_t>{b}));
  ASSERT_TRUE(plat::GetTimeNotification(b, &back));
  EXPECT_EQ(back.arguments, u"");

  plat::test::SetTimeNotificationFails(true);
  EXPECT_EQ(plat::SetTimeNotification(n), 0u);
  // The switch is process-wide and would make later tests fail if left on.
  plat::test::SetTimeNotificationFails(false);
}

TEST_F(NotifyTest, NamedEventIsTakenOnce) {
  EXPECT_FALSE(plat::TakeNamedEvent(u"ev"));
  ASSERT_TRUE(plat::SetNamedEvent(u"ev"));
  // Setting twice still counts as one event: the second take below finds nothing.
  ASSERT_TRUE(plat::SetNamedEvent(u"ev"));
  EXPECT_TRUE(plat::TakeNamedEvent(u"ev"));
  EXPECT_FALSE(plat::TakeNamedEvent(u"ev"));
}

}  // namespace
