// The HTML side of the message pages: inline pictures by Content-ID and
// the record's inline files kept to what a page shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/LinkedImage.h"
#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

// The base page's HTML handlers, reached without a window.
class BarePage : public NXBaseMessagePage {
 public:
  explicit BarePage(NXComposeData* data) : NXBaseMessagePage(data, nullptr, kTextPageTemplateId) {}
  void EnforceLimits() override {}
  using NXBaseMessagePage::OnGiveContentId;
  using NXBaseMessagePage::OnResolveImageSource;

  static constexpr UINT kTextPageTemplateId = 124;
};

NXHtmlTextNotify Notify(UINT code, std::u16string_view text) {
  NXHtmlTextNotify n{};
  n.hdr.idFrom = 1070;
  n.hdr.code = code;
  std::copy(text.begin(), text.end(), n.text);
  return n;
}

class HtmlPageTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    ASSERT_TRUE(CreateAccount(u"acct"));
    NXAccountSettings settings;
    ASSERT_TRUE(ReadAccountSettings(u"acct", &settings));
    settings.senderAddress = u"Me@" + std::u16string(70, u'D') + u".JP";
    ASSERT_TRUE(WriteAccountSettings(u"acct", &settings));
    ASSERT_TRUE(SelectAccount(u"acct"));
  }
  void TearDown() override {
    ShutdownDataLayer();
    QuilloTest::TearDown();
  }

  std::u16string GiveId(BarePage* page, std::u16string_view path) {
    NXHtmlTextNotify n = Notify(kHtmlNotifyContentId, path);
    LRESULT result = -1;
    page->OnGiveContentId(&n.hdr, &result);
    EXPECT_EQ(result, 0);
    return n.text;
  }
  std::u16string Resolve(BarePage* page, std::u16string_view reference) {
    NXHtmlTextNotify n = Notify(kHtmlNotifyResolve, reference);
    LRESULT result = -1;
    page->OnResolveImageSource(&n.hdr, &result);
    EXPECT_EQ(result, 0);
    return n.text;
  }
};

TEST_F(HtmlPageTest, ContentIdsAreNewPerPathAndResolveBack) {
  NXComposeData record;
  BarePage page(&record);
  const std::u16string a = GiveId(&page, u"\\My Documents\\a.jpg");
  ASSERT_EQ(a.substr(0, 4), u"cid:");
  const std::u16string id = a.substr(4);
  EXPECT_EQ(id.size(), 63u);  // the long domain is cut
  for (char16_t c : id) EXPECT_FALSE(c >= u'A' && c <= u'Z');
  EXPECT_NE(id.find(u"@dddd"), std::u16string::npos);
  // The same picture again keeps its id; another gets a new one.
  EXPECT_EQ(GiveId(&page, u"\\My Documents\\a.jpg"), a);
  const std::u16string b = GiveId(&page, u"\\My Documents\\b.gif");
  EXPECT_NE(b, a);
  EXPECT_EQ(record.inlineFiles.size(), 2u);

  // References come back as paths, whatever their case.
  std::u16string upper = a;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  EXPECT_EQ(Resolve(&page, upper), u"\\My Documents\\a.jpg");
  EXPECT_EQ(Resolve(&page, b), u"\\My Documents\\b.gif");
  // Not ours, or not a Content-ID: the text stays.
  EXPECT_EQ(Resolve(&page, u"cid:unknown@x"), u"cid:unknown@x");
  EXPECT_EQ(Resolve(&page, u"http://x/a.jpg"), u"http://x/a.jpg");
}

TEST_F(HtmlPageTest, PathsBeyondTheBufferAreRefusedNotCut) {
  NXComposeData record;
  BarePage page(&record);
  // A path that filled the buffer without its end: nothing is named.
  const std::u16string full(kHtmlNotifyTextUnits, u'x');
  EXPECT_EQ(GiveId(&page, full), u"");
  EXPECT_EQ(record.inlineFiles.size(), 0u);
  // A file whose path does not fit the answer is not cut into another path.
  const std::u16string longPath = u"\\" + std::u16string(kHtmlNotifyTextUnits, u'p') + u"\\a.jpg";
  record.inlineFiles.push_back(u"cid:long@x", u"", u"", longPath);
  EXPECT_EQ(Resolve(&page, u"cid:long@x"), u"");
}

TEST_F(HtmlPageTest, TrimInlineFilesKeepsPicturesAmongTheFirst) {
  NXComposeData record;
  const std::vector<std::u16string> names = {u"a.JPG", u"b.png", u"c.gif", u"d.jpeg", u"e.bmp", u"f.jpg"};
  for (const auto& n : names) record.inlineFiles.push_back(u"cid:" + n, u"", n, u"\\T\\" + n);
  BarePage page(&record);
  std::vector<std::u16string> removed;
  page.TrimInlineFiles(4, &removed);
  std::vector<std::u16string> kept;
  for (const NXHtmlFile& f : record.inlineFiles) kept.push_back(f.GetPath());
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"\\T\\a.JPG", u"\\T\\b.png", u"\\T\\c.gif", u"\\T\\d.jpeg"}));
  EXPECT_EQ(removed, (std::vector<std::u16string>{u"\\T\\e.bmp", u"\\T\\f.jpg"}));
  page.TrimInlineFiles(1);
  EXPECT_EQ(record.inlineFiles.size(), 1u);
}

TEST_F(HtmlPageTest, ImageLinksReachOnlyTheMessagesOwnFiles) {
  LoadResourceLibrary();
  std::u16string folder;
  ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixView));
  ASSERT_TRUE(plat::CreateDirectory(folder) || plat::GetFileAttributes(folder) != plat::INVALID_FILE_ATTRIBUTES);
  // A file beside the temporary folders, as an account's settings are.
  const std::u16string secret = folder.substr(0, folder.find_last_of(u'\\')) + u"\\secret.ini";
  std::FILE* f = plat::WFopen(secret, u"w");
  ASSERT_NE(f, nullptr);
  std::fputs("password=x\n", f);
  std::fclose(f);
  const size_t modals = driver_->ModalsSeen().size();
  for (const std::u16string& link : {u"image:" + secret, u"image:" + folder + u"\\..\\secret.ini",
                                     u"image:" + folder + u"\\missing.jpg"}) {
    SaveLinkedImage(nullptr, link);
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadResourceText(kImageLinkMissing));
  }
  // No save dialog was offered for any of them: only the boxes ran.
  const auto& seen = driver_->ModalsSeen();
  for (size_t i = modals; i < seen.size(); ++i) EXPECT_EQ(seen[i].text, LoadResourceText(kImageLinkMissing));
}

TEST_F(HtmlPageTest, AnImageLinkIsCopiedWhereTheSaveDialogSaysOrNotAtAll) {
  LoadResourceLibrary();
  std::u16string folder;
  ASSERT_TRUE(GetTempFilesFolder(&folder, kTempSuffixView));
  ASSERT_TRUE(plat::CreateDirectory(folder) || plat::GetFileAttributes(folder) != plat::INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\My Documents\\マイ ピクチャ"));
  const std::string bytes("\xFF\xD8\xFF\x00\r\n\x1A picture", 16);
  const std::u16string picture = folder + u"\\写真.jpg";
  std::FILE* f = plat::WFopen(picture, u"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::u16string saved = u"\\My Documents\\マイ ピクチャ\\写真.jpg";
  TakeBoxes();

  // Closed without choosing: nothing is written and nothing said.
  driver_->AnswerNextModalWith([&](HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
  SaveLinkedImage(nullptr, u"IMAGE:" + picture);
  EXPECT_EQ(plat::GetFileAttributes(saved), plat::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(TakeBoxes().size(), 1u) << "the dialog only";

  // OK on the offered name: the picture's own name in the pictures folder.
  std::u16string offered;
  driver_->AnswerNextModalWith([&](HWND dialog) {
    driver_->PumpUntilIdle();
    offered = plat::GetWindowTextString(GetDlgItem(dialog, 1052));
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  });
  SaveLinkedImage(nullptr, u"image:" + picture);
  EXPECT_EQ(offered, u"写真.jpg");
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, LoadResourceText(kFileSaved));
  EXPECT_EQ(plat::test::ReadHostFile(plat::HostPath(saved)), bytes);
}

}  // namespace
