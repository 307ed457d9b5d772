/*
 * Exercises the list, the vector, the string helpers, the URL parser, the record accessors and the
 * document entry points by direct calls, without parsing a feed. Each test runs in one fixture
 * that compares the allocator's counters before and after, so a leak or a missing release fails
 * the test that caused it. Two tests also make chosen allocations fail to see what state a
 * half-done operation leaves. Whole documents are compared through Dump, which turns them into
 * lines of text. Within a test the steps build on each other, above all where a list cursor is
 * carried along.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "corvane/feed/src/mfd_common.h"
#include "corvane/feed/src/mfd_list.h"
#include "corvane/feed/src/mfd_rssdocument.h"
#include "corvane/feed/src/mfd_str.h"
#include "corvane/feed/src/mfd_testing.h"
#include "corvane/feed/src/mfd_url.h"
#include "corvane/feed/src/mfd_vect.h"

namespace {

using mfd_testing::Dump;
using mfd_testing::U8;

// The counters belong to the whole process and are not reset between tests, so the fixture notes
// both at the start and compares only their growth. Records a test creates must therefore be gone
// before its body ends.
class FeedModel : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocs_ = MFD_GetMallocCount();
    frees_ = MFD_GetFreeCount();
  }
  void TearDown() override {
    // The fault countdown is global too. A test that stops early with a fault still armed would
    // otherwise make an allocation fail in a later test.
    MFD_TestFailAllocation(0);
    EXPECT_EQ(MFD_GetMallocCount() - mallocs_, MFD_GetFreeCount() - frees_) << "library memory leaked";
  }
  int32_t mallocs_ = 0, frees_ = 0;
};

// Collects the elements from head to tail. The last MFD_List_GetNext fails without moving the
// cursor, so the call leaves it on the tail, or where it was if the list is empty; callers that
// need another position must seek again.
std::vector<int> Values(MFD_List* list) {
  std::vector<int> out;
  for (auto* e = static_cast<int*>(MFD_List_GetFirst(list)); e; e = static_cast<int*>(MFD_List_GetNext(list))) {
    out.push_back(*e);
  }
  return out;
}

TEST_F(FeedModel, ListInsertSeekAndRemove) {
  MFD_List* list = nullptr;
  EXPECT_EQ(MFD_List_Create(nullptr, 4), -1);
  EXPECT_EQ(MFD_List_Create(&list, 0), -1);
  ASSERT_EQ(MFD_List_Create(&list, sizeof(int)), 0);
  EXPECT_EQ(MFD_List_Create(&list, sizeof(int)), -1);  // already holds one
  EXPECT_EQ(MFD_List_IsEmpty(list), 1);
  // Even zero steps fail on an empty list, because there is no node for the cursor to stand on.
  EXPECT_EQ(MFD_List_Seek(list, 0, MFD_SEEK_HEAD), -1);
  EXPECT_EQ(MFD_List_GetFirst(list), nullptr);

  int v[] = {1, 2, 3, 4};
  ASSERT_EQ(MFD_List_Append(list, &v[1]), 0);      // 2
  ASSERT_EQ(MFD_List_InsertHead(list, &v[0]), 0);  // 1 2
  ASSERT_EQ(MFD_List_Append(list, &v[3]), 0);      // 1 2 4
  // Append left the cursor on 4; it has to go back to 2 for InsertAfter to put 3 between them.
  ASSERT_EQ(MFD_List_Seek(list, 1, MFD_SEEK_HEAD), 0);
  ASSERT_EQ(MFD_List_InsertAfter(list, &v[2]), 0);  // 1 2 3 4, cursor on 3
  // This has to come before Values, which moves the cursor to the tail.
  EXPECT_EQ(*static_cast<int*>(MFD_List_GetCurrent(list)), 3);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(MFD_List_GetCount(list), 4u);
  EXPECT_EQ(MFD_List_IsEmpty(list), 0);

  // Seeking past either end fails and leaves the cursor alone.
  ASSERT_EQ(MFD_List_Seek(list, 1, MFD_SEEK_HEAD), 0);
  // The cursor stands on 2, the second of four nodes: three steps forward pass 3 and 4 and leave
  // the list, and two steps back pass 1 and leave it as well. The origin 3 in the last call is
  // none of the known ones.
  EXPECT_EQ(MFD_List_Seek(list, 3, MFD_SEEK_CURSOR), -1);
  EXPECT_EQ(MFD_List_Seek(list, -2, MFD_SEEK_CURSOR), -1);
  EXPECT_EQ(MFD_List_Seek(list, 0, 3), -1);
  EXPECT_EQ(*static_cast<int*>(MFD_List_GetCurrent(list)), 2);
  EXPECT_EQ(*static_cast<int*>(MFD_List_GetPrev(list)), 1);
  EXPECT_EQ(MFD_List_GetPrev(list), nullptr);
  // This also puts the cursor on 3, which is the node the first removal below takes.
  EXPECT_EQ(*static_cast<int*>(MFD_List_Get(list, -1, MFD_SEEK_TAIL)), 3);

  // Removing moves the cursor on; after the tail there is none.
  ASSERT_EQ(MFD_List_RemoveCurrent(list), 0);  // 3 goes, cursor on 4
  EXPECT_EQ(*static_cast<int*>(MFD_List_GetCurrent(list)), 4);
  ASSERT_EQ(MFD_List_RemoveCurrent(list), 0);  // 4 goes
  EXPECT_EQ(MFD_List_RemoveCurrent(list), -1);
  // The walk starts from the head, so it works although the cursor is null after the tail was
  // removed.
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2}));
  EXPECT_EQ(*static_cast<int*>(MFD_List_GetLast(list)), 2);
  ASSERT_EQ(MFD_List_InsertBefore(list, &v[3]), 0);  // before the cursor (2)
  EXPECT_EQ(Values(list), (std::vector<int>{1, 4, 2}));

  EXPECT_EQ(MFD_List_Destroy(&list), 0);
  EXPECT_EQ(list, nullptr);
  // Destroying through a pointer that is already null counts as success, so clean-up code may run
  // twice.
  EXPECT_EQ(MFD_List_Destroy(&list), 0);
  EXPECT_EQ(MFD_List_IsEmpty(nullptr), -1);
  EXPECT_EQ(MFD_List_GetCount(nullptr), 0u);
}

// Freed blocks are kept for reuse: a kept block must never be handed out
// for a request larger than it is, whatever sizes came before.
TEST_F(FeedModel, ReusedBlocksCoverTheirRequests) {
  // The sizes run past 264 bytes, the largest usable size the block cache keeps, so both kept and
  // uncached blocks are covered. The cache rounds down when it files a block and up when it looks
  // for one: a block with 24 usable bytes goes to class (24 - 8) / 16 = 1, while a request for 25
  // looks in class (25 - 8 + 15) / 16 = 2 and cannot get it. The offsets asked for step across
  // these 16-byte borders.
  for (size_t freed = 1; freed <= 300; ++freed) {
    for (size_t asked : {freed - 1, freed, freed + 1, freed + 8, freed + 9, freed + 16, freed + 17}) {
      // With the cache built in, a block it keeps is on top of its class after this free, so the
      // next request for that class receives this very block.
      MFD_Free(MFD_Malloc(freed, __FILE__, __LINE__, 0), __FILE__, __LINE__, 0);
      void* block = MFD_Malloc(asked, __FILE__, __LINE__, 0);
      ASSERT_NE(block, nullptr);
      EXPECT_GE(malloc_usable_size(block), asked) << freed << " then " << asked;
      MFD_Free(block, __FILE__, __LINE__, 0);
    }
  }
}

TEST_F(FeedModel, VectKeepsSizesPerElement) {
  MFD_Vect* vect = nullptr;
  ASSERT_EQ(MFD_Vect_Create(&vect), 0);
  EXPECT_EQ(MFD_Vect_Append(vect, "abc", 0), -1);
  // The size is in bytes and counts the terminator, which is why the stored copy can be compared
  // as a C string.
  ASSERT_EQ(MFD_Vect_Append(vect, "abc", 4), 0);
  ASSERT_EQ(MFD_Vect_Append(vect, "de", 3), 0);
  // The odd start value shows that the getter writes the size itself, including the 0 it reports
  // when no element is left.
  uint32_t size = 99;
  EXPECT_STREQ(static_cast<char*>(MFD_Vect_GetFirst(vect, &size)), "abc");
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(static_cast<char*>(MFD_Vect_GetNext(vect, &size)), "de");
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(MFD_Vect_GetNext(vect, &size), nullptr);
  EXPECT_EQ(size, 0u);
  MFD_Vect_Destroy(&vect);
  EXPECT_EQ(vect, nullptr);
}

TEST_F(FeedModel, StringUtilities) {
  // Expected positions of the first and last match, -1 for none. Matches may overlap: "aa" is
  // found in "aaa" at 0 and at 1. An empty pattern matches nowhere, and null text is accepted.
  struct Index {
    const MFD_WCHAR* text;
    const MFD_WCHAR* pattern;
    int32_t first, last;
  } indexes[] = {
      {u"abcabc", u"bc", 1, 4}, {u"abc", u"abcd", -1, -1}, {u"abc", u"", -1, -1},
      {nullptr, u"a", -1, -1},  {u"abc", u"x", -1, -1},    {u"aaa", u"aa", 0, 1},
  };
  for (const auto& c : indexes) {
    EXPECT_EQ(MFD_StrIndexOf(c.text, c.pattern), c.first) << U8(c.text) << "/" << U8(c.pattern);
    EXPECT_EQ(MFD_StrLastIndexOf(c.text, c.pattern), c.last) << U8(c.text) << "/" << U8(c.pattern);
  }
  EXPECT_EQ(MFD_StrIndexOfA("a.b.c", "."), 1);
  EXPECT_EQ(MFD_StrLastIndexOfA("a.b.c", "."), 3);
  // The second argument is a set of single characters, not a substring: the backslash at index 3
  // is the last character found in it.
  EXPECT_EQ(MFD_StrLastOfSetA("a/b\\c", "/\\"), 3);
  EXPECT_EQ(MFD_StrLastOfSetA("abc", "/"), -1);

  // The consumed count includes a "0x" prefix, so "0x1F" gives 31 from 4 characters. A prefix
  // without a digit behind it consumes nothing, not even its zero, and base 8 is not accepted. An
  // overflowing number stops at LONG_MAX but still consumes all its digits.
  struct Number {
    const MFD_WCHAR* text;
    int base;
    long value;
    size_t consumed;
  } numbers[] = {
      {u"8080/x", 10, 8080, 4}, {u"0x1F", 16, 31, 4}, {u"ff", 16, 255, 2}, {u"x1", 10, 0, 0},
      {u"12", 8, 0, 0},         {u"", 10, 0, 0},      {u"0xg", 16, 0, 0},
      {u"99999999999999999999999", 10, LONG_MAX, 23},
  };
  for (const auto& c : numbers) {
    const MFD_WCHAR* end = nullptr;
    EXPECT_EQ(MFD_StrToLong(c.text, &end, c.base), c.value) << U8(c.text);
    // The end pointer must be set on failure as well; it then equals the start of the text, which
    // gives a count of 0.
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << U8(c.text);
  }

  EXPECT_EQ(MFD_StrCmp(nullptr, u""), 0);
  EXPECT_LT(MFD_StrCmp(u"a", u"b"), 0);
  EXPECT_GT(MFD_StrCmp(u"ab", u"a"), 0);
  EXPECT_EQ(MFD_StrNCmp(u"abX", u"abY", 2), 0);
  EXPECT_EQ(MFD_StrCSpn(u"host:80", u":/"), 4u);

  // None of the calls below passes a capacity, so the buffer must hold the longest result: "hello
  // there!" needs 12 units and a terminator.
  MFD_WCHAR buf[32];
  MFD_StrCpy(buf, u"hello world");
  ASSERT_EQ(MFD_StrReplace(buf, 6, 5, u"there!"), 0);
  EXPECT_EQ(U8(buf), "hello there!");
  // Position 5 and length 7 cover " there!" with its leading space, so an empty replacement cuts
  // the text back to "hello".
  ASSERT_EQ(MFD_StrReplace(buf, 5, 7, u""), 0);
  EXPECT_EQ(U8(buf), "hello");
  // Units 3 to 5 would reach past the five units of "hello". The call is refused and the text
  // stays as it was, which the final "hello!" confirms.
  EXPECT_EQ(MFD_StrReplace(buf, 3, 3, u"x"), -1);
  MFD_StrCat(buf, nullptr);
  MFD_StrCat(buf, u"!");
  EXPECT_EQ(U8(buf), "hello!");

  // A length beyond the end is cut to what is left, here 4 units from index 2. The result is a
  // counted allocation that the caller must free.
  MFD_WCHAR* sub = MFD_StrSubstr(u"abcdef", 2, 10);
  EXPECT_EQ(U8(sub), "cdef");
  MFD_Free(sub, __FILE__, __LINE__, 0);
  // When nothing would be copied the answer is null rather than an empty string, so there is
  // nothing to free.
  EXPECT_EQ(MFD_StrSubstr(u"abc", 3, 1), nullptr);
  EXPECT_EQ(MFD_StrSubstr(u"abc", 0, 0), nullptr);
  EXPECT_EQ(MFD_StrSubstr(u"", 0, 1), nullptr);
  EXPECT_EQ(MFD_StrDup(nullptr), nullptr);
}

TEST_F(FeedModel, UrlParsing) {
  // Expected parts of each parsed text, with "<null>" for a missing one and port 0 when none is
  // given. A drive path comes out as "C:/feeds/a.xml" after two slashes or three, whereas another
  // file path keeps its leading slash.
  struct Case {
    const MFD_WCHAR* text;
    uint32_t result;
    std::string scheme, user, host, path;
    int32_t port, schemeOnly;
  } cases[] = {
      {u"file:///Application Data/Tidewire/Tmp/recv.rss", MFD_OK, "file", "<null>", "<null>",
       "/Application Data/Tidewire/Tmp/recv.rss", 0, 0},
      {u"http://joe@feeds.example.jp:8080/rss/today.xml", MFD_OK, "http", "joe", "feeds.example.jp",
       "/rss/today.xml", 8080, 0},
      {u"http://example.jp", MFD_OK, "http", "<null>", "example.jp", "<null>", 0, 0},
      {u"mailto:", MFD_OK, "mailto", "<null>", "<null>", "<null>", 0, 1},
      {u"file://C:/feeds/a.xml", MFD_OK, "file", "<null>", "<null>", "C:/feeds/a.xml", 0, 0},
      {u"file:///C:/feeds/a.xml", MFD_OK, "file", "<null>", "<null>", "C:/feeds/a.xml", 0, 0},
  };
  for (const auto& c : cases) {
    MFD_Url* url = nullptr;
    ASSERT_EQ(MFD_Url_Create(&url), MFD_OK);
    // A stale earlier parse must not show through.
    ASSERT_EQ(MFD_Url_Parse(url, u"http://old@old.example:1/old"), MFD_OK);
    EXPECT_EQ(MFD_Url_Parse(url, c.text), c.result) << U8(c.text);
    if (c.result == MFD_OK) {
      EXPECT_EQ(U8(url->scheme), c.scheme) << U8(c.text);
      EXPECT_EQ(U8(url->user), c.user) << U8(c.text);
      EXPECT_EQ(U8(url->host), c.host) << U8(c.text);
      const MFD_WCHAR* path = nullptr;
      // The call answers MFD_OK even for a row without a path, unlike the record getters, which
      // answer MFD_ERR_EMPTY for an unset field.
      EXPECT_EQ(MFD_Url_GetPath(url, &path), MFD_OK);
      EXPECT_EQ(U8(path), c.path) << U8(c.text);
      EXPECT_EQ(url->port, c.port) << U8(c.text);
      EXPECT_EQ(url->schemeOnly, c.schemeOnly) << U8(c.text);
    }
    MFD_Url_Destroy(&url);
    EXPECT_EQ(url, nullptr);
  }
  // Failures: every step stays within the text.
  for (const MFD_WCHAR* text : {u"no colon", u"a:b", u"a:/", u"http://", u"http://host:abc/", u"http://host:",
                                u"http://:80/x", u"http://@host/", u"http://joe@/", u"http://host:99999/", u":x"}) {
    MFD_Url* url = nullptr;
    ASSERT_EQ(MFD_Url_Create(&url), MFD_OK);
    // The code stands for a parse that failed as a whole, not for a lack of memory. Port 99999
    // fails because ports end at 65535. Parts stored before the failure must still be released by
    // the destroy call, or the fixture's count is off.
    EXPECT_EQ(MFD_Url_Parse(url, text), MFD_ERR_NOMEMORY) << U8(text);
    MFD_Url_Destroy(&url);
  }
  MFD_Url* url = nullptr;
  // A null argument is told apart from text that cannot be parsed.
  EXPECT_EQ(MFD_Url_Parse(nullptr, u"a:"), MFD_ERR_PARAM);
  ASSERT_EQ(MFD_Url_Create(&url), MFD_OK);
  EXPECT_EQ(MFD_Url_Create(&url), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_Url_Parse(url, nullptr), MFD_ERR_PARAM);
  MFD_Url_Destroy(&url);
}

TEST_F(FeedModel, AccessorConventions) {
  MFD_RssChannel* ch = nullptr;
  ASSERT_EQ(MFD_RssChannel_Create(&ch), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_Create(&ch), MFD_ERR_PARAM);
  // The getter must overwrite this with null when the field is not set, so a caller cannot go on
  // with an old pointer. Texts it does hand out stay the record's own and are not freed here.
  const MFD_WCHAR* text = u"stale";
  EXPECT_EQ(MFD_RssChannel_GetTitle(ch, &text), MFD_ERR_EMPTY);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(MFD_RssChannel_SetTitle(nullptr, u"x"), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_RssChannel_GetTitle(ch, nullptr), MFD_ERR_PARAM);

  // An empty text is a value that is set; only null clears the field, as the end of this block
  // shows.
  EXPECT_EQ(MFD_RssChannel_SetTitle(ch, u""), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_GetTitle(ch, &text), MFD_OK);
  EXPECT_EQ(U8(text), "");
  EXPECT_EQ(MFD_RssChannel_SetTitle(ch, u"Title"), MFD_OK);
  // A failed copy keeps the old value.
  MFD_TestFailAllocation(1);
  // The armed fault hits the next allocation, which is the copy of "New". The setter must
  // therefore make its copy before it gives up the old text.
  EXPECT_EQ(MFD_RssChannel_SetTitle(ch, u"New"), MFD_ERR_NOMEMORY);
  EXPECT_EQ(MFD_RssChannel_GetTitle(ch, &text), MFD_OK);
  EXPECT_EQ(U8(text), "Title");
  EXPECT_EQ(MFD_RssChannel_SetTitle(ch, nullptr), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_GetTitle(ch, &text), MFD_ERR_EMPTY);

  // Word lists are exact.
  EXPECT_EQ(MFD_RssChannel_AddSkipDay(ch, u"monday"), MFD_ERR_INVALID);
  EXPECT_EQ(MFD_RssChannel_AddSkipDay(ch, u"Monday"), MFD_OK);
  MFD_Vect* days = nullptr;
  EXPECT_EQ(MFD_RssChannel_GetSkipDays(ch, &days), MFD_OK);
  // The count of 1 shows that the refused "monday" left nothing behind.
  EXPECT_EQ(MFD_Vect_GetCount(days), 1u);
  MFD_RssSyndication* sy = nullptr;
  ASSERT_EQ(MFD_RssSyndication_Create(&sy), MFD_OK);
  EXPECT_EQ(MFD_RssSyndication_SetUpdatePeriod(sy, u"Hourly"), MFD_ERR_INVALID);
  EXPECT_EQ(MFD_RssSyndication_GetUpdatePeriod(sy, &text), MFD_ERR_EMPTY);
  EXPECT_EQ(MFD_RssSyndication_SetUpdatePeriod(sy, u"yearly"), MFD_OK);

  // Starts at 5 so that the 0 read back must come from the getter: 0x100 is 256, and its low 8
  // bits are all zero.
  int8_t menu = 5;
  EXPECT_EQ(MFD_RssChannel_SetMenuOn(ch, 0x100), MFD_OK);  // low 8 bits only
  EXPECT_EQ(MFD_RssChannel_GetMenuOn(ch, &menu), MFD_OK);
  EXPECT_EQ(menu, 0);

  // Record-valued setters store a copy; the caller keeps its own.
  EXPECT_EQ(MFD_RssChannel_SetSyndication(ch, sy), MFD_OK);
  MFD_RssSyndication* stored = nullptr;
  EXPECT_EQ(MFD_RssChannel_GetSyndication(ch, &stored), MFD_OK);
  EXPECT_NE(stored, sy);
  // The source goes before the stored record is read, so text shared between the two would not
  // survive to the check.
  MFD_RssSyndication_Destroy(&sy);
  EXPECT_EQ(MFD_RssSyndication_GetUpdatePeriod(stored, &text), MFD_OK);
  EXPECT_EQ(U8(text), "yearly");
  // Null clears a record field just as it clears a text. The pointer fetched above is not used
  // again before the getter resets it.
  EXPECT_EQ(MFD_RssChannel_SetSyndication(ch, nullptr), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_GetSyndication(ch, &stored), MFD_ERR_EMPTY);

  MFD_RssError* error = nullptr;
  ASSERT_EQ(MFD_RssError_Create(&error), MFD_OK);
  int32_t line = 0;
  EXPECT_EQ(MFD_RssError_GetLine(error, &line), MFD_OK);
  // A new error carries line -1 until one is set.
  EXPECT_EQ(line, -1);
  // Unlike the channel's title, the message cannot be cleared with null; the call is refused.
  EXPECT_EQ(MFD_RssError_SetMessage(error, nullptr), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_RssError_GetMessage(error, &text), MFD_ERR_EMPTY);
  MFD_RssError_Destroy(&error);

  MFD_RssChannel_Destroy(&ch);
  EXPECT_EQ(ch, nullptr);
  EXPECT_EQ(MFD_RssChannel_Destroy(&ch), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_Destroy(nullptr), MFD_OK);
}

// A channel with every kind of field, copied deep and destroyed whole.
TEST_F(FeedModel, ChannelCopyIsDeepAndDestroyFreesEverything) {
  MFD_RssChannel* ch = nullptr;
  ASSERT_EQ(MFD_RssChannel_Create(&ch), MFD_OK);
  MFD_RssChannel_SetTitle(ch, u"Channel");
  MFD_RssChannel_SetReserved(ch, u"r");
  MFD_RssChannel_AddSkipHour(ch, u"5");
  MFD_RssChannel_SetMenuOn(ch, 1);
  MFD_RssChannelImage* image = nullptr;
  MFD_RssChannelImage_Create(&image);
  MFD_RssChannelImage_SetUrl(image, u"http://x/i.png");
  MFD_RssDublinCore* dc = nullptr;
  MFD_RssDublinCore_Create(&dc);
  MFD_RssDublinCore_SetRights(dc, u"all");
  // Setters copy at the moment of the call, so records are filled from the inside out: the image
  // must have its Dublin Core record before it is given to the channel and the item. Anything
  // added to the image later would not reach them.
  MFD_RssChannelImage_SetDublinCore(image, dc);
  MFD_RssChannel_SetImage(ch, image);
  MFD_RssChannelItem* item = nullptr;
  MFD_RssChannelItem_Create(&item);
  MFD_RssChannelItem_SetTitle(item, u"Item");
  MFD_RssChannelItem_SetImage(item, image);
  MFD_RssChannelItem_SetDublinCore(item, dc);
  MFD_RssChannelSet* set = nullptr;
  MFD_RssChannelSet_Create(&set);
  MFD_RssChannelSet_SetAccessKey(set, u"9");
  MFD_RssChannelItem_SetChannelSet(item, set);
  // Adding the same item twice stores two separate copies, which appear as item[0] and item[1]
  // below. The caller still owns its item and destroys it.
  EXPECT_EQ(MFD_RssChannel_AddItem(ch, item), MFD_OK);
  EXPECT_EQ(MFD_RssChannel_AddItem(ch, item), MFD_OK);
  MFD_RssChannelImage_Destroy(&image);
  MFD_RssDublinCore_Destroy(&dc);
  MFD_RssChannelSet_Destroy(&set);
  MFD_RssChannelItem_Destroy(&item);

  MFD_RssChannel* copy = nullptr;
  ASSERT_EQ(MFD_RssChannel_Copy(&copy, ch), MFD_OK);
  MFD_RssDocument* a = nullptr;
  MFD_RssDocument* b = nullptr;
  MFD_RssDocument_Create(&a);
  MFD_RssDocument_Create(&b);
  // AddChannel stores a copy as well, so both channels remain the test's to destroy at the end.
  MFD_RssDocument_AddChannel(a, ch);
  MFD_RssDocument_AddChannel(b, copy);
  std::vector<std::string> want = {"channel#0",
                                   "channel.title=Channel",
                                   "channel.reserved=r",
                                   "channel.skipHour=5",
                                   "channel.image",
                                   "channel.image.url=http://x/i.png",
                                   "channel.image.dc.rights=all",
                                   "item[0].title=Item",
                                   "item[0].image",
                                   "item[0].image.url=http://x/i.png",
                                   "item[0].image.dc.rights=all",
                                   "item[0].dc.rights=all",
                                   "item[0].cs.accessKey=9",
                                   "item[1].title=Item",
                                   "item[1].image",
                                   "item[1].image.url=http://x/i.png",
                                   "item[1].image.dc.rights=all",
                                   "item[1].dc.rights=all",
                                   "item[1].cs.accessKey=9",
                                   "channel.menuOn=1",
                                   "version=0"};
  // The lines follow Dump's order, not the order of the calls above: menuOn was set before the
  // image but comes after the items. No version was set, which shows as 0.
  EXPECT_EQ(Dump(a), want);
  MFD_RssChannel_SetTitle(ch, u"Changed");
  EXPECT_EQ(Dump(b), want);  // the copy shares nothing with its source

  // A copy that runs out of memory half-way leaves the destination empty.
  for (int n = 1; n < 200; ++n) {
    MFD_TestFailAllocation(n);
    // In the first pass the destination still holds the earlier copy. Unlike Create, Copy does not
    // refuse an occupied pointer: it must release the old channel and leave null when it fails.
    uint32_t r = MFD_RssChannel_Copy(&copy, ch);
    bool fired = MFD_TestFailAllocation(0) == 0;
    if (!fired) {
      EXPECT_EQ(r, MFD_OK);
      break;
    }
    EXPECT_EQ(r, MFD_ERR_NOMEMORY) << n;
    EXPECT_EQ(copy, nullptr) << n;
  }
  MFD_RssChannel_Destroy(&copy);
  MFD_RssChannel_Destroy(&ch);
  MFD_RssDocument_Destroy(&a);
  MFD_RssDocument_Destroy(&b);
}

TEST_F(FeedModel, DocumentEntryPointsCheckArguments) {
  MFD_RssDocument* doc = nullptr;
  EXPECT_EQ(MFD_RssDocument_Create(nullptr), MFD_ERR_PARAM);
  ASSERT_EQ(MFD_RssDocument_Create(&doc), MFD_OK);
  // Kept to show that the refused second Create does not overwrite the caller's pointer, which
  // would lose the first document.
  MFD_RssDocument* kept = doc;
  EXPECT_EQ(MFD_RssDocument_Create(&doc), MFD_ERR_PARAM);
  EXPECT_EQ(doc, kept);
  MFD_RssError* error = nullptr;
  EXPECT_EQ(MFD_RssDocument_PopError(doc, &error), MFD_ERR_EMPTY);
  EXPECT_EQ(MFD_RssDocument_PopError(doc, nullptr), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_RssDocument_SetVersion(doc, 8), MFD_ERR_PARAM);
  // Zero cannot be set by a caller; it is the value a document has when no version is known, and
  // clearing the channels brings it back.
  EXPECT_EQ(MFD_RssDocument_SetVersion(doc, 0), MFD_ERR_PARAM);
  EXPECT_EQ(MFD_RssDocument_SetVersion(doc, 3), MFD_OK);
  int32_t version = 0;
  EXPECT_EQ(MFD_RssDocument_GetVersion(doc, &version), MFD_OK);
  EXPECT_EQ(version, 3);
  MFD_RssChannel* ch = nullptr;
  MFD_RssChannel_Create(&ch);
  // Adopting takes over the record itself instead of copying it, so the test must not destroy ch
  // afterwards.
  EXPECT_EQ(MFD_RssDocument_AdoptChannel(doc, ch), MFD_OK);
  EXPECT_EQ(MFD_List_GetCount(doc->channels), 1u);
  EXPECT_EQ(MFD_RssDocument_ClearChannels(doc), MFD_OK);
  // Clearing drops the list along with its channels, so code that reads this field must be ready
  // for null.
  EXPECT_EQ(doc->channels, nullptr);
  EXPECT_EQ(doc->version, 0);
  MFD_RssDocument_Destroy(&doc);
  EXPECT_EQ(doc, nullptr);
}

}  // namespace
