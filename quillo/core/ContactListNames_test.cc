// The message list's names from the contacts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"
#include "platform/files/Files.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXMainMessageListCtrl.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ContactNames.h"
#include "quillo/foundation/PhoneBook.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

using I = NXMessageInterface;

// Stands in for the main window: refills its list on a refresh request.
class ContactListHost : public CWnd {
 public:
  NXMainMessageListCtrl list;
  int refreshes = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NX_REFRESHLIST) {
      ++refreshes;
      list.Refill(true);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class ContactListTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CreateDirectory(u"\\Application Data");
    CreateDirectory(u"\\Application Data\\Contacts");
    const std::string cards =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:1\r\nN:山田;太郎;;;\r\nEMAIL:taro@example.jp\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:2\r\nN:鈴木;花子;;;\r\nFN:はなちゃん\r\n"
        "EMAIL:hanako@example.jp\r\nEND:VCARD\r\n";
    std::FILE* f = WFopen(ContactStore::kPath, u"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(cards.data(), 1, cards.size(), f);
    std::fclose(f);
    ASSERT_TRUE(host_.CreateEx(0, u"Dialog", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 480, 640}, nullptr, 0));
    RegisterMainWindow(host_.m_hWnd);
    ASSERT_TRUE(CreateAccount(u"acct"));
    ASSERT_TRUE(SelectAccount(u"acct"));
    ASSERT_TRUE(GetSpecialFolderId(kFolderInbox, &inbox_));
    ASSERT_TRUE(GetSpecialFolderId(kFolderSent, &sent_));
  }
  void TearDown() override {
    if (host_.list.m_hWnd) host_.list.DestroyWindow();
    host_.DestroyWindow();
    CoUninitialize();
    QuilloTest::TearDown();
  }
  void Show(uint32_t folderId, uint32_t kind) {
    if (host_.list.m_hWnd) host_.list.DestroyWindow();
    ASSERT_TRUE(host_.list.Create(&host_, 1078, RECT{0, 0, 480, 400}));
    host_.list.SetFolder(folderId, kind);
    host_.list.Refill(false);
    driver_->PumpUntilIdle();
  }
  // Column 0 by subject.
  std::map<std::u16string, std::u16string> Names() {
    std::map<std::u16string, std::u16string> out;
    for (int i = 0; i < host_.list.GetItemCount(); ++i)
      out[std::u16string(host_.list.GetItemText(i, 1).GetString())] =
          std::u16string(host_.list.GetItemText(i, 0).GetString());
    return out;
  }

  ContactListHost host_;
  uint32_t inbox_ = 0, sent_ = 0;
};

TEST_F(ContactListTest, RowsShowContactNamesAndASaveRefreshesThem) {
  ASSERT_NE(StoreMail(inbox_, I::kOriginReceived, true, "taro@example.jp", "me@example.jp", "known"), kNoMessage);
  ASSERT_NE(StoreMail(inbox_, I::kOriginReceived, true, "TARO@example.jp", "me@example.jp", "case"), kNoMessage);
  ASSERT_NE(StoreMail(inbox_, I::kOriginReceived, true, "hanako@example.jp", "me@example.jp", "shown"), kNoMessage);
  ASSERT_NE(StoreMail(inbox_, I::kOriginReceived, true, "new@example.jp", "me@example.jp", "later"), kNoMessage);
  Show(inbox_, kFolderInbox);
  // The list's own name for an unknown sender is the stored one ("cached ...").
  const std::map<std::u16string, std::u16string> before{{u"known", u"山田太郎"},
                                                        {u"case", u"cached TARO@example.jp"},
                                                        {u"shown", u"はなちゃん"},
                                                        {u"later", u"cached new@example.jp"}};
  EXPECT_EQ(Names(), before);

  // Saved to the first contact: the main window is asked to refresh, and the
  // refilled rows carry the new name.
  ASSERT_TRUE(AddMailAddressToContact(host_.m_hWnd, u"new@example.jp"));
  driver_->PumpUntilIdle();
  EXPECT_EQ(host_.refreshes, 1);
  std::map<std::u16string, std::u16string> after = before;
  after[u"later"] = u"山田太郎";
  EXPECT_EQ(Names(), after);
  for (const auto& [subject, name] : after) EXPECT_EQ(name.find(u'"'), std::u16string::npos);

  // Recipients of sent mail too.
  ASSERT_NE(StoreMail(sent_, I::kOriginOutgoing, false, "me@example.jp", "hanako@example.jp", "to hanako"), kNoMessage);
  Show(sent_, kFolderSent);
  EXPECT_EQ(Names()[u"to hanako"], u"はなちゃん");
}

}  // namespace
