#include "quillo/foundation/ContactNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"
#include "platform/files/Files.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ContactAddressChooser.h"
#include "quillo/foundation/MailAddressText.h"
#include "quillo/foundation/PhoneBook.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/testing/QuilloTestSupport.h"

using namespace plat;

namespace {

std::string Card(int uid, const std::string& n, const std::string& fn, const std::vector<std::string>& mails) {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + std::to_string(uid) + "\r\nN:" + n + "\r\n";
  if (!fn.empty()) out += "FN:" + fn + "\r\n";
  for (const auto& m : mails) out += "EMAIL:" + m + "\r\n";
  return out + "END:VCARD\r\n";
}

// Rows of the chooser, in this order: taro, Work.Taro, hanako, quote, nobody.
std::string Fixture() {
  return Card(1, "山田;太郎;;;", "", {"taro@example.jp", "Work.Taro@example.jp"}) +
         Card(2, "鈴木;花子;;;", "はなちゃん", {"hanako@example.jp"}) +
         Card(3, "Sm\"ith;Jo\\\\e;;;", "", {"quote@example.jp"}) +
         Card(4, ";;;;", "", {"nobody@example.jp"});
}

class ContactNamesTest : public quillo_test::QuilloTest {
 protected:
  void SetUp() override {
    QuilloTest::SetUp();
    LoadResourceLibrary();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WriteContacts(Fixture());
  }
  void TearDown() override {
    CloseContactSession();
    ResetContactNameCaches();
    CoUninitialize();
    QuilloTest::TearDown();
  }
  // Written through the file layer, so that open connections see the change.
  static void WriteContacts(const std::string& bytes) {
    CreateDirectory(u"\\Application Data");
    CreateDirectory(u"\\Application Data\\Contacts");
    std::FILE* f = WFopen(ContactStore::kPath, u"wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::u16string Name(std::u16string_view address, bool display = false) {
    std::u16string name = u"left over";
    bool found = display ? FindContactDisplayName(address, &name) : FindContactName(address, &name);
    EXPECT_EQ(found, !name.empty()) << "found and name disagree for the address";
    return name;
  }
};

TEST_F(ContactNamesTest, NamesByExactAddressAndTheDisplayNameOnlyInItsVariant) {
  struct Case {
    std::u16string address;
    std::u16string name;
    std::u16string display;
  } cases[] = {
      {u"taro@example.jp", u"山田太郎", u"山田太郎"},
      {u"Work.Taro@example.jp", u"山田太郎", u"山田太郎"},  // the second address field
      {u"hanako@example.jp", u"鈴木花子", u"はなちゃん"},
      {u"TARO@example.jp", u"", u""},        // the matching ignores case; the name does not
      {u"work.taro@example.jp", u"", u""},
      {u"nobody@example.jp", u"", u""},      // a contact without a name
      {u"stranger@example.jp", u"", u""},
      {u"", u"", u""},
  };
  for (bool session : {false, true}) {
    if (session) OpenContactSession();
    for (const Case& c : cases) {
      EXPECT_EQ(Name(c.address), c.name) << WideToUtf8(c.address) << " session " << session;
      EXPECT_EQ(Name(c.address, true), c.display) << WideToUtf8(c.address) << " session " << session;
    }
  }
  // The object id names the contact outside a session; its addresses must
  // still hold the address.
  CloseContactSession();
  std::u16string name;
  EXPECT_TRUE(FindContactName(u"quote@example.jp", &name, 3));
  EXPECT_EQ(name, u"Sm\"ithJo\\e");
  EXPECT_FALSE(FindContactName(u"taro@example.jp", &name, 2));
}

TEST_F(ContactNamesTest, OnlyASessionCachesAndOnlySuccesses) {
  // Outside a session every look-up reads the contacts and nothing is kept.
  EXPECT_EQ(Name(u"taro@example.jp"), u"山田太郎");
  WriteContacts(Card(2, "鈴木;花子;;;", "", {"hanako@example.jp"}));
  EXPECT_EQ(Name(u"taro@example.jp"), u"");

  OpenContactSession();
  EXPECT_EQ(Name(u"taro@example.jp"), u"");      // not kept from before the session
  EXPECT_EQ(Name(u"hanako@example.jp"), u"鈴木花子");
  WriteContacts(Fixture());
  EXPECT_EQ(Name(u"taro@example.jp"), u"山田太郎");  // a failure was not kept
  WriteContacts("");
  // Second look-ups do not reach the contacts, per finder.
  EXPECT_EQ(Name(u"taro@example.jp"), u"山田太郎");
  EXPECT_EQ(Name(u"hanako@example.jp"), u"鈴木花子");
  EXPECT_EQ(Name(u"hanako@example.jp", true), u"");

  // Closing keeps the entries for the next session, but look-ups between
  // sessions read the contacts.
  CloseContactSession();
  EXPECT_EQ(Name(u"taro@example.jp"), u"");
  OpenContactSession();
  EXPECT_EQ(Name(u"taro@example.jp"), u"山田太郎");

  ResetContactNameCaches();
  EXPECT_EQ(Name(u"taro@example.jp"), u"");
}

TEST_F(ContactNamesTest, TheCacheIsEmptiedWhenItGrowsPastItsLimit) {
  std::string many;
  for (int i = 0; i <= static_cast<int>(kContactNameCacheLimit); ++i)
    many += Card(100 + i, "姓" + std::to_string(i) + ";名;;;", "", {"c" + std::to_string(i) + "@example.jp"});
  WriteContacts(many);
  auto address = [](int i) { return u"c" + Utf8ToWide(std::to_string(i)) + u"@example.jp"; };
  OpenContactSession();
  for (int i = 0; i < static_cast<int>(kContactNameCacheLimit); ++i) ASSERT_FALSE(Name(address(i)).empty());
  WriteContacts("");
  EXPECT_EQ(Name(address(0)), u"姓0名");  // 100 entries are kept
  WriteContacts(many);
  EXPECT_EQ(Name(address(100)), u"姓100名");  // the 101st empties the cache
  WriteContacts("");
  EXPECT_EQ(Name(address(0)), u"");
  EXPECT_EQ(Name(address(100)), u"");
}

TEST_F(ContactNamesTest, TheChooserGivesTheQuotedNameAndTheAddress) {
  std::u16string title, heading;
  auto pick = [&](int row) {
    driver_->AnswerNextModalWith([&, row](HWND chooser) {
      title = GetWindowTextString(chooser);
      PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(kChooserFirstRow + row), BN_CLICKED), 0);
    });
    std::u16string text = u"left over";
    bool chosen = ChooseContactAddress(nullptr, &text);
    return chosen ? text : u"(none) " + text;
  };
  EXPECT_EQ(pick(0), u"\"山田太郎\"<taro@example.jp>");
  EXPECT_EQ(title, u"連絡先選択");
  EXPECT_EQ(driver_->ModalsSeen().back().className, u"MSContactChooser");
  EXPECT_EQ(pick(2), u"\"鈴木花子\"<hanako@example.jp>");  // never the display name
  EXPECT_EQ(pick(4), u"nobody@example.jp");

  // Quotes and backslashes in the name are escaped and the list still
  // splits into its addresses.
  std::u16string quoted = pick(3);
  EXPECT_EQ(quoted, u"\"Sm\\\"ithJo\\\\e\"<quote@example.jp>");
  WriteContacts(Card(5, "a\\, \\\\\";b;;;", "", {"comma@example.jp"}));
  std::u16string comma = pick(0);
  EXPECT_EQ(comma, u"\"a, \\\\\\\"b\"<comma@example.jp>");
  std::u16string field = u"x@example.jp, " + quoted + u", " + comma + u"; y@example.jp";
  std::vector<NXAddressRange> entries;
  SplitAddressList(field, entries);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(field.substr(entries[1].start, entries[1].length), quoted);
  EXPECT_EQ(field.substr(entries[2].start, entries[2].length), comma);

  driver_->AnswerNextModal(IDCANCEL);
  std::u16string text = u"kept";
  EXPECT_FALSE(ChooseContactAddress(nullptr, &text));
  EXPECT_EQ(text, u"kept");
}

TEST_F(ContactNamesTest, WithoutAddressesTheChooserIsNotShown) {
  WriteContacts(Card(1, "山田;太郎;;;", "", {}));
  EXPECT_FALSE(HasContactsWithEmail());
  std::u16string text;
  EXPECT_FALSE(ChooseContactAddress(nullptr, &text));
  auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LoadResourceText(kNoContactWithAddressMessage));
  EXPECT_FALSE(boxes[0].text.empty());
  for (const auto& seen : driver_->ModalsSeen()) EXPECT_NE(seen.className, u"MSContactChooser");

  WriteContacts(Fixture());
  OpenContactSession();  // the session's connection serves too
  EXPECT_TRUE(HasContactsWithEmail());
}

TEST_F(ContactNamesTest, SavingAddsToTheContactsAndRefreshesTheLists) {
  HWND main = CreateWindowExW(0, u"Dialog", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  RegisterMainWindow(main);
  auto refreshes = [&] {
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, main, WM_NX_REFRESHLIST, WM_NX_REFRESHLIST, PM_REMOVE)) ++n;
    return n;
  };
  OpenContactSession();
  EXPECT_EQ(Name(u"taro@example.jp"), u"山田太郎");

  // A new contact of its own, and the cached names are gone.
  WriteContacts(Card(2, "鈴木;花子;;;", "", {"hanako@example.jp"}));
  ASSERT_TRUE(SaveMailAddressToNewContact(main, u"new@example.jp"));
  EXPECT_EQ(refreshes(), 1);
  EXPECT_EQ(Name(u"taro@example.jp"), u"");
  ContactStore store;
  ASSERT_TRUE(store.Refresh());
  ASSERT_EQ(store.cards().size(), 2u);
  EXPECT_EQ(store.cards()[1].emails, std::vector<std::u16string>{u"new@example.jp"});

  // Added to the first contact, up to its three addresses.
  ASSERT_TRUE(AddMailAddressToContact(main, u"second@example.jp"));
  EXPECT_EQ(Name(u"second@example.jp"), u"鈴木花子");
  EXPECT_TRUE(AddMailAddressToContact(main, u"third@example.jp"));
  EXPECT_EQ(refreshes(), 2);
  EXPECT_FALSE(AddMailAddressToContact(main, u"fourth@example.jp"));
  EXPECT_EQ(Name(u"fourth@example.jp"), u"");
  EXPECT_EQ(refreshes(), 0);

  // The stand-in keeps no links or numbers; a missing library refuses all.
  EXPECT_FALSE(SaveUrlToContact(main, u"http://example.jp/", 0));
  EXPECT_FALSE(SavePhoneNumberToContact(main, u"0120-000-000", 1));
  WriteContacts("");
  EXPECT_FALSE(AddMailAddressToContact(main, u"first@example.jp"));  // nobody to add to
  setenv("CORVANE_MODULE_PATH", root_.host().c_str(), 1);
  EXPECT_FALSE(SaveMailAddressToNewContact(main, u"new@example.jp"));
  EXPECT_EQ(refreshes(), 0);
  RegisterMainWindow(nullptr);
  DestroyWindow(main);
}

}  // namespace
