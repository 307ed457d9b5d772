#include "quillo/core/NXMainMessageListCtrl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "corvane/store/NXFolderInterface.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/time/TimeTestHooks.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowTestHooks.h"
#include "quillo/core/MessageSubjectPainter.h"
#include "quillo/core/NXComposeData.h"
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
    // An earlier test's program end may leave its quit request queued, which
    // holds up painting; and its last tap must not make ours a double tap.
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    driver_->AdvanceClock(1000);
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

TEST(MessageIcons, IconAndBoldnessByMarkFlagsKindAndFolder) {
  constexpr uint32_t R = I::kOriginReceived, S = I::kOriginOutgoing, W = I::kOriginWritten, M = I::kOriginImported;
  struct Case {
    bool marked, read;
    uint32_t flags, kind, folder;
    int icon;
    bool bold;
  } cases[] = {
      {false, true, 0, R, kFolderInbox, 0, false},
      {false, true, 1, R, kFolderInbox, 6, true},
      {false, true, 3, R, kFolderUserInbox, 7, true},
      {false, true, 21, R, kFolderInbox, 11, true},
      {false, true, 9, M, kFolderInbox, 16, true},
      {false, true, 16, R, kFolderInbox, 2, false},
      {false, true, 18, R, kFolderInbox, 0, false},
      {false, true, 1, R, kFolderDrafts, 6, false},     // bold only in the four mail folders
      {false, true, 9, R, kFolderPartial, 35, false},   // partly received unread: no bold in the tray
      {false, true, 15, M, kFolderPartial, 38, false},
      {false, true, 10, R, kFolderPartial, 32, false},
      {false, true, 1, R, kFolderPartial, 0, false},
      {false, true, 0, S, kFolderSent, 20, false},
      {false, true, 20, S, kFolderSent, 25, false},
      {false, true, 6, S, kFolderUserSent, 24, false},
      {false, true, 3, S, kFolderSent, 20, false},
      {false, true, 2, W, kFolderDrafts, 29, false},
      {false, true, 1, W, kFolderDrafts, 28, false},
      {false, true, 2, W, kFolderOutbox, 27, false},
      {false, true, 0, W, kFolderOutbox, 26, false},
      {true, true, 1, R, kFolderInbox, kMarkedIcon, true},  // marked and unread
      {true, true, 0, R, kFolderInbox, kMarkedIcon, false},
      {true, true, 1, W, kFolderDrafts, kMarkedIcon, false},
      {false, false, 1, R, kFolderInbox, -1, false},  // state not readable
  };
  for (const Case& c : cases) {
    int icon = MessageIconIndex(c.marked, c.read, c.flags, c.kind, c.folder);
    EXPECT_EQ(icon, c.icon) << c.flags << " " << c.kind << " " << c.folder;
    EXPECT_EQ(IsBoldMessageRow(icon, c.marked, c.read && (c.flags & 1u), c.folder), c.bold)
        << c.flags << " " << c.kind << " " << c.folder;
  }
}

// Repaints keep the states they read; a change made through the data layer,
// with or without a folder change, shows on the next paint.
TEST_F(MessageListTest, IconsFollowStateChangesBetweenPaints) {
  uint32_t a = Store(inbox_, "a", 1, true);
  Store(inbox_, "b", 2);
  CreateList(inbox_, kFolderInbox);
  auto repaint = [&] {
    list().Invalidate();
    list().UpdateWindow();
    driver_->PumpUntilIdle();
  };
  repaint();
  EXPECT_EQ(list().GetItemIcon(0), 6);
  ASSERT_TRUE(ToggleMessageProtection(a, inbox_));  // no folder change
  repaint();
  EXPECT_EQ(list().GetItemIcon(0), 9);
  EXPECT_TRUE(list().IsItemBold(0));
  ASSERT_TRUE(SetMessageUnread(a, false, inbox_));
  repaint();
  EXPECT_EQ(list().GetItemIcon(0), 3);
  EXPECT_FALSE(list().IsItemBold(0));
  ASSERT_TRUE(SetMessagesProtection({a}, false, inbox_));
  repaint();
  EXPECT_EQ(list().GetItemIcon(0), 0);
}

TEST_F(MessageListTest, TapsOnIconsMarkAndTapsElsewhereOpen) {
  uint32_t a = Store(inbox_, "a", 1, true);
  uint32_t b = Store(inbox_, "b", 2);
  CreateList(inbox_, kFolderInbox);
  EXPECT_EQ(list().GetItemIcon(0), 6);
  EXPECT_TRUE(list().IsItemBold(0));
  EXPECT_FALSE(list().IsItemBold(1));

  POINT icon = ItemPoint(1, 0, true);
  driver_->TapAt(icon.x, icon.y);
  EXPECT_TRUE(list().IsMarked(1));
  EXPECT_EQ(list().GetItemIcon(1), kMarkedIcon);
  EXPECT_TRUE(opened_.empty());
  driver_->AdvanceClock(600);  // not a double tap
  driver_->TapAt(icon.x, icon.y);
  EXPECT_FALSE(list().IsMarked(1));

  POINT subject = ItemPoint(1, 1);
  driver_->AdvanceClock(600);
  driver_->TapAt(subject.x, subject.y);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].id, b);
  EXPECT_EQ(opened_[0].how, 0);
  EXPECT_EQ(GetFocus(), list().m_hWnd);

  list().SetItemState(-1, 0, LVIS_SELECTED);
  list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  driver_->Key(VK_RETURN);
  driver_->Key(VK_RIGHT);
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_[1].id, a);
  EXPECT_EQ(opened_[2].id, a);
  // While the main window waits to load another folder nothing opens.
  list().SetLoaded(false);
  driver_->Key(VK_RETURN);
  EXPECT_EQ(opened_.size(), 3u);
  list().SetLoaded(true);

  // A hold chooses the item and asks the main window for the menu.
  driver_->AdvanceClock(600);
  driver_->HoldAt(subject.x, subject.y);
  EXPECT_EQ(host_.contextMenus, 1);
  EXPECT_EQ(Selected(), std::vector<int>{1});
  EXPECT_EQ(opened_.size(), 3u);
  EXPECT_FALSE(list().IsMarked(1));

  // The left key goes to the folder tree.
  HWND tree = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 500, 100, 30, host_.m_hWnd, nullptr,
                              nullptr, nullptr);
  list().SetLeftNeighbour(tree);
  driver_->Key(VK_LEFT);
  EXPECT_EQ(GetFocus(), tree);
  DestroyWindow(tree);
}

TEST_F(MessageListTest, StoredMailOpensForEditingAndDraftsAreNeverBold) {
  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  uint32_t draft = Store(drafts_, "draft", 1, true, I::kOriginWritten);
  uint32_t queued = Store(outbox, "queued", 1, false, I::kOriginWritten);
  CreateList(drafts_, kFolderDrafts);
  EXPECT_FALSE(list().IsItemBold(0));
  driver_->Key(VK_RETURN);  // nothing has the focus yet: the list's key
  list().SetFocus();
  driver_->Key(VK_RETURN);
  list().SetFolder(outbox, kFolderOutbox);
  list().Refill(false);
  driver_->Key(VK_RETURN);
  ASSERT_GE(opened_.size(), 2u);
  EXPECT_EQ(opened_[opened_.size() - 2].id, draft);
  EXPECT_EQ(opened_[opened_.size() - 2].how, 1);
  EXPECT_EQ(opened_.back().id, queued);
  EXPECT_EQ(opened_.back().how, 2);
}

// Drafts and outbox mail carry the time they were saved, as the composer
// writes it into the mail, shown in local time like received mail.
TEST_F(MessageListTest, SavedMailShowsTheTimeItWasSaved) {
  setenv("TZ", "JST-9", 1);
  tzset();
  const plat::SYSTEMTIME utc{2026, 12, 4, 17, 6, 30, 15, 0};
  plat::FILETIME at;
  ASSERT_TRUE(plat::SystemTimeToFileTime(&utc, &at));
  uint32_t outbox = 0;
  ASSERT_TRUE(GetSpecialFolderId(kFolderOutbox, &outbox));
  for (uint32_t kind : {kFolderDrafts, kFolderOutbox}) {
    NXComposeData record;
    ClearComposeData(&record);
    InitComposeSender(&record);
    record.to = {u"b@example.jp"};
    record.subject = u"saved";
    plat::test::SetFixedSystemTime(at);
    const bool saved = SaveComposeToFolder(kind, &record);
    plat::test::SetFixedSystemTime(std::nullopt);
    ASSERT_TRUE(saved);
    CreateList(kind == kFolderDrafts ? drafts_ : outbox, kind);
    ASSERT_EQ(list().GetItemCount(), 1);
    EXPECT_EQ(std::u16string(list().GetItemText(0, 1).GetString()), u"saved");
    EXPECT_EQ(std::u16string(list().GetItemText(0, 2).GetString()), u"12/17 15:30 2026") << kind;
    list().DestroyWindow();
  }
  unsetenv("TZ");
  tzset();
  // A dated message keeps its date.
  Store(inbox_, "dated", 5);
  CreateList(inbox_, kFolderInbox);
  EXPECT_EQ(std::u16string(list().GetItemText(0, 2).GetString()), u"12/15 10:05 2026");
}

TEST_F(MessageListTest, MarksDecideWhatIsChosen) {
  uint32_t ids[4];
  for (int i = 0; i < 4; ++i) ids[i] = Store(inbox_, std::string(1, static_cast<char>('a' + i)), i);
  CreateList(inbox_, kFolderInbox);
  std::vector<uint32_t> chosen;
  list().SelectAll();
  EXPECT_EQ(list().GetChosenState(), 2);
  list().CollectChosenIds(&chosen, false);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{ids[0], ids[1], ids[2], ids[3]}));

  // Several selected: the group toggle marks them all, the next one clears.
  list().SetItemState(-1, 0, LVIS_SELECTED);
  list().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  list().SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  list().ToggleMarks();
  EXPECT_EQ(list().GetMarkedCount(), 2u);
  list().ToggleMarks();
  EXPECT_FALSE(list().HasMarks());
  list().ToggleMarks();

  // Once marked, only marked items count, whatever is selected.
  list().SetItemState(-1, 0, LVIS_SELECTED);
  list().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list().GetChosenState(), 2);
  list().CollectChosenIds(&chosen, false);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{ids[1], ids[3]}));
  ASSERT_TRUE(ToggleMessageProtection(ids[3], inbox_));
  list().CollectChosenIds(&chosen, true);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{ids[1]}));
  list().CollectAllIds(&chosen, true);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{ids[0], ids[1], ids[2]}));
  list().SetAllMarks(0);
  EXPECT_EQ(list().GetChosenState(), 1);

  // Neighbours of the selected item for the message window's steps.
  uint32_t next = 0;
  EXPECT_TRUE(list().StepNeighbour(ids[0], false, &next));
  EXPECT_EQ(next, ids[1]);
  EXPECT_FALSE(list().StepNeighbour(ids[0], true, &next));
  EXPECT_TRUE(list().StepNeighbour(ids[2], true, &next));  // not the selected one: that one
  EXPECT_EQ(next, ids[0]);
  EXPECT_TRUE(list().StepNeighbour(ids[0], false, nullptr));
  EXPECT_TRUE(list().GetSingleSelectedId(&next));
  EXPECT_EQ(next, ids[1]);
}

TEST_F(MessageListTest, ColumnWidthsPerOrientationWithTheDefaultWrittenBack) {
  ASSERT_TRUE(SetColumnWidth(1, true, 200));
  CreateList(inbox_, kFolderInbox);
  uint32_t w = 0;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(list().CListCtrl::GetColumnWidth(c), 144);  // 30 % of 480
    ASSERT_TRUE(GetColumnWidth(c, false, &w));
    EXPECT_EQ(w, 144u);
  }
  list().MoveWindow(0, 0, 300, 400);
  list().ApplyColumnWidths(false);
  EXPECT_EQ(list().CListCtrl::GetColumnWidth(0), 90);
  EXPECT_EQ(list().CListCtrl::GetColumnWidth(1), 200);
  ASSERT_TRUE(GetColumnWidth(0, true, &w));
  EXPECT_EQ(w, 90u);
  list().CListCtrl::SetColumnWidth(0, 10);
  list().ApplyColumnWidths(false);  // applied already: unchanged
  EXPECT_EQ(list().CListCtrl::GetColumnWidth(0), 10);
  // The header still shows the order: an arrow up on the date, none elsewhere.
  HDITEMW shown{};
  shown.mask = HDI_IMAGE | HDI_FORMAT;
  ASSERT_TRUE(list().GetHeaderCtrl()->GetItem(2, &shown));
  EXPECT_EQ(shown.iImage, 0);
  EXPECT_TRUE(shown.fmt & HDF_BITMAP_ON_RIGHT);
  ASSERT_TRUE(list().GetHeaderCtrl()->GetItem(0, &shown));
  EXPECT_EQ(shown.iImage, 2);

  // A divider dragged in the header stores the width for the orientation.
  HDITEMW item{};
  item.mask = HDI_WIDTH;
  item.cxy = 123;
  NMHEADERW nm{};
  nm.hdr.hwndFrom = list().GetHeaderCtrl()->m_hWnd;
  nm.hdr.code = HDN_ENDTRACKW;
  nm.iItem = 2;
  nm.pitem = &item;
  list().SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(list().CListCtrl::GetColumnWidth(2), 123);
  ASSERT_TRUE(GetColumnWidth(2, true, &w));
  EXPECT_EQ(w, 123u);
  ASSERT_TRUE(GetColumnWidth(2, false, &w));
  EXPECT_EQ(w, 144u);
}

TEST_F(MessageListTest, PaintsIconsBoldRowsPictogramsAndCutSubjects) {
  Store(inbox_, "read one", 1);
  Store(inbox_, "unread one", 2, true);
  Store(inbox_, "\xEE\x80\x80 pictogram \xEE\x98\xBE", 3, true);
  Store(inbox_, "a subject far too long for its column", 4);
  CreateList(inbox_, kFolderInbox);
  POINT icon = ItemPoint(1, 0, true);
  driver_->TapAt(icon.x, icon.y);
  list().SetFocus();
  driver_->PumpUntilIdle();

  // The cut: as many characters as fit with "...", at least one.
  CClientDC dc(&list());
  if (CFont* font = list().GetFont()) dc.SelectObject(font);
  const std::u16string longSubject = list().GetRow(3)->row.subject;
  std::u16string fitted = FitSubjectText(dc, longSubject, 120);
  ASSERT_GT(fitted.size(), 4u);
  EXPECT_EQ(fitted.substr(fitted.size() - 3), u"...");
  EXPECT_EQ(longSubject.substr(0, fitted.size() - 3), fitted.substr(0, fitted.size() - 3));
  SIZE size{};
  GetTextExtentPoint32(dc, fitted.c_str(), static_cast<int>(fitted.size()), &size);
  EXPECT_LE(size.cx, 120);
  std::u16string longer = longSubject.substr(0, fitted.size() - 2) + u"...";
  GetTextExtentPoint32(dc, longer.c_str(), static_cast<int>(longer.size()), &size);
  EXPECT_GT(size.cx, 120);
  EXPECT_EQ(FitSubjectText(dc, u"ab", 1), u"a...");
  EXPECT_EQ(FitSubjectText(dc, u"a", 1), u"a...");
  EXPECT_EQ(FitSubjectText(dc, u"ab", 1000), u"ab");

  // The pictogram shows its glyph (a red disc) in the first cell.
  const Image shot = driver_->Capture(list().m_hWnd);
  RECT cell{};
  ASSERT_TRUE(list().GetSubItemRect(2, 1, LVIR_BOUNDS, &cell));
  const uint32_t centre = shot.At(cell.left + 12 + 12, cell.top + 2 + 12);
  EXPECT_GT(centre >> 16, 0xC0u);
  EXPECT_LT(centre & 0xFF, 0x60u);
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, QUILLO_TESTDATA "/message_list.png", &why)) << why;

  // Chosen, its row's selection shows round the glyph, which keeps its colours.
  driver_->Key(VK_DOWN);
  ASSERT_EQ(Selected(), std::vector<int>{2});
  const Image chosen = driver_->Capture(list().m_hWnd);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(chosen.At(cell.left + 12 + 1, cell.top + 2 + 1),
            uint32_t(GetRValue(highlight)) << 16 | uint32_t(GetGValue(highlight)) << 8 | GetBValue(highlight));
  EXPECT_EQ(chosen.At(cell.left + 12 + 12, cell.top + 2 + 12), centre);
}

TEST_F(MessageListTest, ImportedMailListsByTheInstantItsDateHeaderNames) {
  // Wall-clock order (east, west, dateline) differs from the instants' order.
  struct Mail {
    const char* subject;
    const char* date;
  } mails[] = {{"tokyo", "Tue, 15 Dec 2026 09:30:00 +0900"},      // 00:30 UTC on the 15th
               {"azores", "Mon, 14 Dec 2026 23:50:00 -0100"},     // 00:50 UTC
               {"new york", "Mon, 14 Dec 2026 18:00:00 -0500"}};  // 23:00 UTC on the 14th
  std::vector<std::string> texts;
  for (const Mail& m : mails)
    texts.push_back(std::string("From: a@example.jp\r\nTo: me@example.jp\r\nSubject: ") + m.subject +
                    "\r\nDate: " + m.date + "\r\n\r\nbody\r\n");
  ASSERT_TRUE(ImportMails(inbox_, texts));
  CreateList(inbox_, kFolderInbox);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"new york", u"tokyo", u"azores"}));
  list().SortByColumn(2);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"azores", u"tokyo", u"new york"}));
}

// A box shown while the rows are read (here: a mail file found overwritten)
// runs a message loop; a refill asked for there follows the one under way
// instead of rebuilding the rows that one is filling.
TEST_F(MessageListTest, ARefillAskedForWhileABoxIsUpFollowsTheOneUnderWay) {
  const uint32_t damaged = Store(inbox_, "broken", 1);
  ASSERT_NE(damaged, kNoMessage);
  const uint32_t kept = Store(inbox_, "kept", 2), keptToo = Store(inbox_, "kept too", 3);
  ASSERT_NE(kept, kNoMessage);
  ASSERT_NE(keptToo, kNoMessage);
  char name[64];
  std::snprintf(name, sizeof name, "\\Accounts\\acct\\Storage\\DATA\\%02X\\%02X.eml", damaged & 0xFF,
                (damaged >> 8) & 0xFF);
  const std::string path = plat::HostPath(plat::Utf8ToWide(name));
  std::string bytes(1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(static_cast<bool>(std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes));

  ASSERT_TRUE(list().Create(&host_, 1078, RECT{0, 0, 480, 400}));
  list().SetFolder(inbox_, kFolderInbox);
  int boxes = 0;
  plat::test::SetModalStartHook([&](HWND box) {
    ++boxes;
    list().Refill(true);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  list().Refill(false);  // the sanitizers see any write into rows the inner refill freed
  plat::test::SetModalStartHook(nullptr);
  driver_->PumpUntilIdle();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Subjects(), (std::vector<std::u16string>{u"kept", u"kept too"}));
  std::vector<uint32_t> chosen;
  list().SelectAll();
  list().CollectChosenIds(&chosen, false);
  EXPECT_EQ(chosen, (std::vector<uint32_t>{kept, keptToo}));
}

// A list that goes with its window, as the main window's list does when a
// fatal error shown while a message opens closes the program.
class ClosingList : public NXMainMessageListCtrl {
 protected:
  void PostNcDestroy() override { delete this; }
};
HWND g_closing = nullptr;

TEST_F(MessageListTest, AnOpenThatClosesTheWindowLeavesTheListUntouched) {
  ASSERT_NE(Store(inbox_, "a", 1), kNoMessage);
  auto* closing = new ClosingList;
  ASSERT_TRUE(closing->Create(&host_, 1079, RECT{0, 0, 480, 400}));
  g_closing = closing->m_hWnd;
  closing->SetFolder(inbox_, kFolderInbox);
  closing->Refill(false);
  driver_->PumpUntilIdle();
  closing->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  closing->SetFocus();
  NXMessageOpenCalls calls;
  calls.viewStored = [](uint32_t) { DestroyWindow(g_closing); };
  SetMessageOpenCalls(calls);
  driver_->Key(VK_RETURN);  // the sanitizers see any use of the deleted list
  EXPECT_FALSE(IsWindow(g_closing));
}

}  // namespace
