#include "quillo/core/NXMainMessageListCtrl.h"

#include <gtest/gtest.h>

#include <thread>

#include "corvane/store/NXFolderInterface.h"
#include "platform/drawing/Screen.h"
#include "platform/framework/GdiObjects.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/MessageSubjectPainter.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

using I = NXMessageInterface;

// Stands in for the main window: owns the list, refills it on a change of
// the folder on show, sorts on a header tap.
class Host : public CWnd {
 public:
  NXMainMessageListCtrl list;
  int contextMenus = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NX_FOLDERCHANGED) {
      if (static_cast<uint32_t>(wParam) == list.GetFolderId()) list.Refill(true);
      return 0;
    }
    if (message == WM_CONTEXTMENU) {
      ++contextMenus;
      return 0;
    }
    if (message == WM_NOTIFY) {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr->hwndFrom == list.m_hWnd && hdr->code == LVN_COLUMNCLICK) {
        list.SortByColumn(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
        return 0;
      }
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

struct Opened {
  uint32_t id;
  int how;  // 0 view, 1 edit as draft, 2 edit from the outbox
};
std::vector<Opened>* g_opened = nullptr;

class MessageListTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    g_opened = &opened_;
    NXMessageOpenCalls calls;
    calls.viewStored = [](uint32_t id) { g_opened->push_back({id, 0}); };
    calls.editStored = [](uint32_t id, bool drafts) { g_opened->push_back({id, drafts ? 1 : 2}); };
    SetMessageOpenCalls(calls);
    ASSERT_TRUE(host_.CreateEx(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 640}, nullptr, 0));
    RegisterMainWindow(host_.m_hWnd);
    ASSERT_TRUE(CreateAccount(u"acct"));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderDrafts, &drafts_));
  }
  void TearDown() override {
    if (list().m_hWnd) list().DestroyWindow();
    host_.DestroyWindow();
    SetMessageOpenCalls({});
    g_opened = nullptr;
    SetScreenLandscape(false);
    QuilloTest::TearDown();
  }
  NXMainMessageListCtrl& list() { return host_.list; }

  void CreateList(uint32_t folderId, uint32_t kind, const RECT& rect = RECT{0, 0, 480, 400}) {
    ASSERT_TRUE(list().Create(&host_, 1078, rect));
    list().ApplyColumnWidths(true);
    list().SetFolder(folderId, kind);
    list().Refill(false);
    driver_->PumpUntilIdle();
  }
  // A message with its own date (minutes past 10:00) and flags.
  static uint32_t Store(uint32_t folderId, const std::string& subject, int minute, bool unread = false,
                        uint32_t kind = I::kOriginReceived) {
    NXFolderInterface* folder = OpenStoreFolder(folderId);
    if (!folder) return kNoMessage;
    I::Attributes a = MailAttributes(kind, unread, "a@example.jp", "b@example.jp", subject);
    a.date = SYSTEMTIME{2026, 12, static_cast<uint16_t>(minute % 7), 15, 10, static_cast<uint16_t>(minute), 0, 0};
    a.listDate = a.date;
    uint32_t id = 0;
    bool ok = folder->StoreMessage(a, MailText("a@example.jp", "b@example.jp", subject), &id);
    delete folder;
    return ok ? id : kNoMessage;
  }
  std::vector<std::u16string> Subjects() {
    std::vector<std::u16string> out;
    for (int i = 0; i < list().GetItemCount(); ++i) out.push_back(std::u16string(list().GetItemText(i, 1).GetString()));
    return out;
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = list().GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list().GetNextItem(i, LVNI_SELECTED))
      out.push_back(i);
    return out;
  }
  POINT ItemPoint(int index, int subItem, bool icon = false) {
    RECT r{};
    if (icon) {
      list().GetItemRect(index, &r, LVIR_ICON);
    } else {
      list().GetSubItemRect(index, subItem, LVIR_BOUNDS, &r);
    }
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list().m_hWnd, &p);
    return p;
  }

  Host host_;
  std::vector<Opened> opened_;
  uint32_t inbox_ = 0, drafts_ = 0;
};

TEST_F(MessageListTest, SortsBySubjectThenDescendingThenByDateAndKeepsTheStoredOrder) {
  Store(inbox_, "beta", 3);
  Store(inbox_, "Alpha", 1);
  Store(inbox_, "gamma", 2);
  CreateList(inbox_, kFolderInbox);
  // Without SortColm: by date, ascending, and the state is written back.
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"Alpha", u"gamma", u"beta"}));
  uint32_t stored = 0;
  EXPECT_TRUE(GetSortColumn(&stored));
  EXPECT_EQ(stored, 3u);

  list().SortByColumn(1);  // case left out
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
  // A header tap again: descending.
  RECT header{};
  ASSERT_TRUE(list().GetHeaderCtrl()->GetItemRect(1, &header));
  POINT p{(header.left + header.right) / 2, (header.top + header.bottom) / 2};
  ClientToScreen(list().GetHeaderCtrl()->m_hWnd, &p);
  driver_->TapAt(p.x, p.y);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"gamma", u"beta", u"Alpha"}));
  EXPECT_EQ(list().GetSortState(), 5u);
  list().SortByColumn(2);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"Alpha", u"gamma", u"beta"}));
  list().SortByColumn(1);
  list().SortByColumn(1);

  // A new list (the next start) takes the stored order.
  list().DestroyWindow();
  CreateList(inbox_, kFolderInbox);
  EXPECT_EQ(list().GetSortState(), 5u);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"gamma", u"beta", u"Alpha"}));
}

TEST_F(MessageListTest, EqualKeysGoByMessageIdInEveryDirection) {
  // Equal subjects and dates that differ only in the weekday.
  NXListRow a, b;
  a.messageId = 7;
  b.messageId = 9;
  a.subject = u"Same";
  b.subject = u"same";
  a.date = SYSTEMTIME{2026, 12, 1, 15, 10, 0, 0, 0};
  b.date = SYSTEMTIME{2026, 12, 5, 15, 10, 0, 0, 0};
  for (uint32_t state = 1; state <= 6; ++state) {
    EXPECT_TRUE(RowGoesBefore(a, b, state)) << state;
    EXPECT_FALSE(RowGoesBefore(b, a, state)) << state;
  }
  // Each field counts, in its order, down to the millisecond.
  b.date = a.date;
  b.date.wMilliseconds = 1;
  b.date.wYear = 2025;
  EXPECT_TRUE(RowGoesBefore(b, a, 3));
  b.date = a.date;
  b.date.wMilliseconds = 1;
  EXPECT_TRUE(RowGoesBefore(a, b, 3));
  EXPECT_TRUE(RowGoesBefore(b, a, 6));

  struct Case {
    uint32_t state;
    int column;
    uint32_t next;
  } cases[] = {{0, 2, 3}, {3, 2, 6}, {6, 2, 3}, {3, 0, 1}, {1, 0, 4}, {4, 0, 1}, {2, 1, 5}, {5, 1, 2}, {6, 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(NextSortState(c.state, c.column), c.next) << c.state << " " << c.column;
}

TEST_F(MessageListTest, MarksAndSelectionFollowTheirMessagesWhenANewOneArrives) {
  Store(inbox_, "b", 2);
  uint32_t c = Store(inbox_, "c", 3);
  uint32_t d = Store(inbox_, "d", 4);
  CreateList(inbox_, kFolderInbox);
  list().SortByColumn(1);  // by subject
  // Mark "c" with a tap on its icon; select "d".
  driver_->TapAt(ItemPoint(1, 0, true).x, ItemPoint(1, 0, true).y);
  ASSERT_TRUE(list().IsMarked(1));
  driver_->TapAt(ItemPoint(2, 1).x, ItemPoint(2, 1).y);
  ASSERT_EQ(Selected(), std::vector<int>{2});

  // A receive on another thread stores a message and posts the change.
  std::thread([&] {
    Store(inbox_, "a", 1);
    PostFolderChanged(inbox_);
  }).join();
  driver_->PumpUntilIdle();
  ASSERT_EQ(list().GetItemCount(), 4);
  EXPECT_EQ(Subjects().front(), u"a");
  EXPECT_FALSE(list().IsMarked(0));
  EXPECT_TRUE(list().IsMarked(2));
  EXPECT_EQ(list().GetRow(2)->row.messageId, c);
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_EQ(list().GetRow(3)->row.messageId, d);
  EXPECT_EQ(list().GetMarkedCount(), 1u);
}

}  // namespace
