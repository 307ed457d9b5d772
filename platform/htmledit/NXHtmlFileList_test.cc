// The message file lists: every caller's form of a reference finds its entry.
#include "platform/htmledit/NXHtmlFileList.h"

#include <gtest/gtest.h>

namespace {

TEST(NXHtmlFileListTest, FindTakesEveryFormOfAReference) {
  // 6.120 stores "cid:<id>", the page's insert stores the bare id.
  for (const char16_t* stored : {u"cid:abc", u"abc"}) {
    // Each stored form gets a fresh list, and the other entry comes first, so a find that just
    // answered the first entry would fail.
    NXHtmlFileList list;
    list.push_back(u"cid:other", u"o.gif", u"o.gif", u"\\T\\o.gif");
    list.push_back(stored, u"a.jpg", u"a.jpg", u"\\T\\a.jpg");
    for (const char16_t* asked : {u"cid:ABC", u"CID:abc", u"abc", u"Cid:aBc"}) {
      auto it = list.find(asked);
      ASSERT_NE(list.end(), it) << static_cast<int>(stored[0]) << " " << static_cast<int>(asked[0]);
      EXPECT_EQ(u"\\T\\a.jpg", it->GetPath());
      // The entry keeps its reference as it was stored, whatever form it was asked in.
      EXPECT_EQ(stored, it->GetCid());
    }
    // The start of a stored id is not enough; the whole id has to match.
    EXPECT_EQ(list.end(), list.find(u"cid:ab"));
    EXPECT_EQ(list.end(), list.find(u"cid:cid:abc"));  // only one scheme comes off
    EXPECT_EQ(list.end(), list.find(u""));
  }
}

TEST(NXHtmlFileListTest, FindByPathEraseClearAndIsCid) {
  NXHtmlFileList list;
  list.push_back(u"cid:1", u"a.jpg", u"a.jpg", u"\\My Documents\\a.jpg");
  list.push_back(u"cid:2", u"b.gif", u"b.gif", u"\\My Documents\\b.gif");
  list.push_back(u"http://x/c.png", u"", u"noname", u"\\My Documents\\noname");
  EXPECT_EQ(3u, list.size());
  auto b = list.findByPath(u"\\MY DOCUMENTS\\B.GIF");
  ASSERT_NE(list.end(), b);
  EXPECT_EQ(u"cid:2", b->GetCid());
  // The path without its extension finds nothing, so paths match whole too, though in either case.
  EXPECT_EQ(list.end(), list.findByPath(u"\\My Documents\\b"));
  EXPECT_EQ(u"http://x/c.png", list.find(u"HTTP://x/C.png")->GetCid());

  // The answer is the entry that followed the erased one; b is not used again after this.
  auto next = list.erase(b);
  EXPECT_EQ(u"http://x/c.png", next->GetCid());
  EXPECT_EQ(2u, list.size());
  EXPECT_EQ(list.end(), list.find(u"cid:2"));
  list.clear();
  EXPECT_EQ(0u, list.size());
  EXPECT_EQ(list.begin(), list.end());

  for (auto [text, cid] : {std::pair{u"cid:x", true}, {u"CID:", true}, {u"cId:abc", true}, {u"cid", false},
                           {u" cid:x", false}, {u"http://cid:x", false}, {u"", false}})
    EXPECT_EQ(cid, NXHtmlFileList::isCid(text));
}

}  // namespace
