// The edit wrappers over the real controls: the calls the program makes, the
// packed forms unpacked with their signs, and reflection of the edit's
// notifications and colour request to a derived field.
#include "platform/framework/EditCtrls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/framework/GdiObjects.h"
#include "platform/modules/Modules.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Paint.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// Order in which the handlers ran. It is shared by the whole test program, so a test clears it
// just before the action it watches.
std::vector<std::string> g_seen;
constexpr UINT kFieldId = 42;
constexpr COLORREF kFieldBack = RGB(200, 230, 255);

// Parent that logs the notifications of the child with kFieldId that get past the field's own
// reflection.
class Page : public CWnd {
 public:
  void OnFieldChange() { g_seen.push_back("page change"); }
  void OnFieldUpdate() { g_seen.push_back("page update"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Page, CWnd)
  ON_EN_CHANGE(kFieldId, OnFieldChange)
  ON_EN_UPDATE(kFieldId, OnFieldUpdate)
END_MESSAGE_MAP()

// As the program's fields: the change is seen first here and then by the
// page; the update is kept here; the field paints on its own brush.
class Field : public CEdit {
 public:
  Field() : brush_(CreateSolidBrush(kFieldBack)) {}
  // CtlColor lends this brush out at each paint, so it is deleted only with the field.
  ~Field() override { DeleteObject(brush_); }
  BOOL OnReflectChange() {
    g_seen.push_back("field change");
    // FALSE lets the notification go on to the parent, which is why "page change" follows "field
    // change".
    return FALSE;
  }
  // The plain reflect entry has no result and always counts as handled, so the page's update
  // handler is not reached.
  void OnReflectUpdate() { g_seen.push_back("field update"); }
  // A brush that is not null answers the colour request here instead of leaving it to the parent.
  HBRUSH CtlColor(CDC*, UINT) { return brush_; }
  DECLARE_MESSAGE_MAP()

 private:
  HBRUSH brush_;
};
BEGIN_MESSAGE_MAP(Field, CEdit)
  ON_CONTROL_REFLECT_EX(EN_CHANGE, OnReflectChange)
  ON_CONTROL_REFLECT(EN_UPDATE, OnReflectUpdate)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class EditCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(page_.CreateEx(0, AfxRegisterWndClass(0), u"page", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, nullptr,
                               nullptr));
    // Lets the messages of creation run out first, so that none of them ends up in a test's log.
    driver_.PumpUntilIdle();
    g_seen.clear();
  }
  void TearDown() override {
    // The window goes first, then the temporary wrappers that its messages may have created.
    page_.DestroyWindow();
    CWnd::DeleteTempMap();
    AfxDeleteTempGdiObjects();  // the reflected colour request's temporary CDC
  }
  test::TestDeviceRoot root_;
  test::TestDriver driver_;
  Page page_;
};

TEST_F(EditCtrlsTest, FieldSeesItsNotificationsBeforeThePageAndPaintsOnItsBrush) {
  Field field;
  // The id has to be the one in the page's map, or the page would log nothing.
  ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{10, 10, 300, 200}, &page_, kFieldId));
  EXPECT_TRUE(field.IsKindOf(RUNTIME_CLASS(CEdit)));
  driver_.PumpUntilIdle();
  g_seen.clear();
  field.ReplaceSel(u"件名", TRUE);
  driver_.PumpUntilIdle();
  // The edit sends EN_UPDATE before EN_CHANGE. There is no "page update", because the field kept
  // that one.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"field update", "field change", "page change"}));
  RECT r{};
  field.GetWindowRect(&r);
  HDC screen = GetDC(nullptr);
  // Three pixels inside the bottom right corner lies clear of the short text at the top left, so
  // the colour comes from the brush.
  EXPECT_EQ(GetPixel(screen, r.right - 3, r.bottom - 3), kFieldBack);
  ReleaseDC(nullptr, screen);
}

TEST_F(EditCtrlsTest, EditCallsReachTheControl) {
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{10, 10, 300, 110}, &page_, 7));
  // Empty text: a start of -1 leaves the caret at 0.
  edit.SetSel(-1, -1);
  int start = 9, end = 9;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);

  edit.SetWindowText(u"一行目\r\n二行目\r\n三行目\r\n四行目\r\n五行目\r\n六行目\r\n七行目");
  // Position 3 is the end of the first line, just before its line break.
  edit.SetSel(3, 3);
  edit.ReplaceSel(u"！", FALSE);
  // Replacing without undo leaves nothing to take back, though the text still counts as modified.
  EXPECT_FALSE(edit.CanUndo());
  EXPECT_TRUE(edit.GetModify());
  EXPECT_EQ(edit.GetLineCount(), 7);
  // The first line now has 4 characters and its break counts 2, so the second starts at 6.
  EXPECT_EQ(edit.LineIndex(1), 6);
  EXPECT_EQ(edit.LineFromChar(7), 1);
  EXPECT_EQ(edit.LineLength(0), 4);
  char16_t line[8];
  // A capacity of 2 cuts the three-character line, and no terminator is written, so the string
  // below is built from the count.
  EXPECT_EQ(edit.GetLine(1, line, 2), 2);
  EXPECT_EQ(std::u16string(line, 2), u"二行");

  // Positions keep their sign; a point maps back to its character and line.
  edit.LineScroll(2);
  EXPECT_EQ(edit.GetFirstVisibleLine(), 2);
  const POINT above = edit.PosFromChar(0);
  // Two lines are scrolled out at the top; read without its sign, this would be a large positive
  // number.
  EXPECT_LT(above.y, 0);
  const POINT p = edit.PosFromChar(edit.LineIndex(3) + 1);
  const int hit = edit.CharFromPos(POINT{p.x + 1, p.y + 1});
  EXPECT_EQ(LOWORD(hit), edit.LineIndex(3) + 1);
  EXPECT_EQ(HIWORD(hit), 3);
  // The text has only 34 characters, so position 1000 has no place.
  EXPECT_EQ(edit.PosFromChar(1000).x, -1);

  edit.LimitText(40);
  EXPECT_EQ(edit.GetLimitText(), 40u);
  EXPECT_TRUE(edit.SetReadOnly());
  EXPECT_TRUE(edit.GetStyle() & ES_READONLY);
}

TEST_F(EditCtrlsTest, RichEditCallsCountLineBreaksOnce) {
  CRichEditCtrl rich;
  // The window class is registered by the module, so creation fails until the file is copied and
  // loaded below.
  EXPECT_FALSE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{10, 10, 300, 200}, &page_, 8));
  std::filesystem::create_directories(root_.Host("\\Windows"));
  std::filesystem::copy_file(RICHEDIT_MODULE_FILE, root_.Host("\\Windows\\riched20.dll"));
  HMODULE module = LoadLibrary(kRichEditModule);
  ASSERT_TRUE(module);
  ASSERT_TRUE(rich.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, RECT{10, 10, 300, 200}, &page_, 8));
  rich.SetWindowText(u"あ\r\nい");
  // The text length counts the break as two characters, while the positions below count it as one.
  EXPECT_EQ(rich.GetTextLength(), 4);
  rich.SetSel(1, -1);
  long start = 0, end = 0;
  rich.GetSel(start, end);
  EXPECT_EQ(start, 1);
  // The break takes position 1 and the last character position 2, so the end of the text is 3, not
  // 4.
  EXPECT_EQ(end, 3);
  EXPECT_EQ(rich.LineFromChar(2), 1);
  // Position 3 is one past the last character: same line, further right.
  const POINT last = rich.PosFromChar(2), after = rich.PosFromChar(3);
  EXPECT_EQ(after.y, last.y);
  EXPECT_GT(after.x, last.x);
  EXPECT_EQ(rich.CharFromPos(POINT{last.x + 1, last.y + 1}), 2);
  // The reply is the previous mask, here the initial empty one.
  EXPECT_EQ(rich.SetEventMask(ENM_CHANGE), ENM_NONE);
  EXPECT_EQ(rich.GetEventMask(), ENM_CHANGE);
  rich.SetReadOnly();
  EXPECT_TRUE(rich.GetStyle() & ES_READONLY);
  // The window must go before the module, which holds the code that handles its messages.
  rich.DestroyWindow();
  FreeLibrary(module);
}

}  // namespace
}  // namespace plat
