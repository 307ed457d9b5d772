// Tests of the message box: recording without a screen, and the handler.
#include "platform/msgbox/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/msgbox/MessageBoxTestHooks.h"

namespace plat {
namespace {

// Counts handler calls in this process; the handler test expects exactly 1, so a second test
// sharing this handler would have to reset it first.
int g_shown = 0;
int ShowOnScreen(void* owner, std::u16string_view text, std::u16string_view caption,
                 uint32_t flags) {
  ++g_shown;
  // Answers 6 only when text, caption and flags all arrive unchanged, else -1, so one compared
  // return value checks every argument but the owner.
  return text == u"ask" && caption == u"c" && flags == 4 ? 6 : -1;
}

TEST(MessageBoxTest, RecordsWithoutAScreenAndAnswersAsSet) {
  test::ClearRecordedMessageBoxes();
  int owner = 0;
  EXPECT_EQ(MessageBox(&owner, u"この端末", u"エラー", MB_OK), IDOK);
  test::SetRecordedMessageBoxAnswer(7);
  EXPECT_EQ(MessageBox(nullptr, u"second", u"", 0x24), 7);

  auto boxes = test::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, &owner);
  EXPECT_EQ(boxes[0].text, u"この端末");
  EXPECT_EQ(boxes[0].caption, u"エラー");
  EXPECT_EQ(boxes[0].flags, MB_OK);
  EXPECT_EQ(boxes[1].flags, 0x24u);

  // With the two boxes above, 102 are recorded and the oldest 38 drop out. The last pass has i =
  // 99, and 99 % 26 = 21 gives 'v'.
  for (int i = 0; i < 100; ++i) MessageBox(nullptr, std::u16string(1, char16_t(u'a' + i % 26)), u"", 0);
  EXPECT_EQ(test::RecordedMessageBoxes().size(), 64u);
  EXPECT_EQ(test::RecordedMessageBoxes().back().text, u"v");  // the 100th box
  test::ClearRecordedMessageBoxes();
  EXPECT_TRUE(test::RecordedMessageBoxes().empty());
}

TEST(MessageBoxTest, HandlerShowsInsteadOfRecording) {
  test::ClearRecordedMessageBoxes();
  EXPECT_EQ(SetMessageBoxHandler(ShowOnScreen), nullptr);
  EXPECT_EQ(MessageBox(nullptr, u"ask", u"c", 4), 6);
  EXPECT_EQ(g_shown, 1);
  EXPECT_TRUE(test::RecordedMessageBoxes().empty());
  // Taking the handler out again also keeps it from leaking into other tests, since it is shared
  // by the whole process.
  EXPECT_EQ(SetMessageBoxHandler(nullptr), ShowOnScreen);
  EXPECT_EQ(MessageBox(nullptr, u"ask", u"c", 4), IDOK);
  EXPECT_EQ(test::RecordedMessageBoxes().size(), 1u);
}

}  // namespace
}  // namespace plat
