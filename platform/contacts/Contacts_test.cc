// The contacts file, the object model over it and the chooser, on a fixture
// file with good, malformed and foreign cards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/contacts/ContactStore.h"
#include "platform/contacts/Pim.h"
#include "platform/contacts/VCard.h"
#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/ShellScreen.h"
#include "platform/testdriver/TestDriver.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowTestHooks.h"

namespace plat {
namespace {

const std::string kFixture = std::string(CONTACTS_TESTDATA) + "/contacts.vcf";

std::string HostContacts(const test::TestDeviceRoot& root) {
  return root.Host("\\Application Data\\Contacts\\contacts.vcf");
}

void InstallFixture(const test::TestDeviceRoot& root, const std::string& bytes) {
  std::filesystem::create_directories(root.Host("\\Application Data\\Contacts"));
  test::WriteHostFile(HostContacts(root), bytes);
}

// ---- The file format ----

TEST(VCardTest, FixtureKeepsGoodCardsAndSkipsMalformedOnes) {
  std::string bytes = test::ReadHostFile(kFixture);
  vcard::ParseResult r = vcard::Parse(bytes);
  EXPECT_EQ(r.skipped, 2u);  // the line without a colon, the 2.1 card
  ASSERT_EQ(r.cards.size(), 4u);
  EXPECT_EQ(r.cards[0].oid, 7u);
  EXPECT_EQ(r.cards[0].lastName, u"山田");
  EXPECT_EQ(r.cards[0].firstName, u"太郎");
  EXPECT_EQ(r.cards[0].formattedName, u"やまだ たろう");
  EXPECT_EQ(r.cards[0].emails, (std::vector<std::u16string>{u"taro@example.jp", u"Taro.Yamada@Work.example.com"}));
  EXPECT_EQ(r.cards[1].oid, vcard::kAssignedOidBase);  // no UID
  EXPECT_EQ(r.cards[1].emails.size(), 3u);  // a grouped EMAIL counts
  EXPECT_EQ(r.cards[2].lastName, u"O,Brien");
  EXPECT_EQ(r.cards[2].firstName, u"Pat;rick");
  EXPECT_TRUE(r.cards[3].emails.empty());
  EXPECT_EQ(bytes.substr(r.cards[0].begin, 11), "BEGIN:VCARD");
  EXPECT_EQ(bytes.substr(r.cards[0].end - 11, 11), "END:VCARD\r\n");
}

TEST(VCardTest, DamageStaysInsideOneCard) {
  const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEMAIL:a@b.c\r\nEND:VCARD\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    size_t cards, skipped;
  } cases[] = {
      {"end missing, next begin", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:X;;;;\r\n" + good, 1, 1},
      {"file ends inside a card", good + "BEGIN:VCARD\r\nVERSION:3.0\r\n", 1, 1},
      {"bad UTF-8 in a name", "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xC3\x28;;;;\r\nEND:VCARD\r\n" + good, 1, 1},
      {"overlong (surrogate) UTF-8", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\xED\xA0\x80\r\nEND:VCARD\r\n" + good, 1, 1},
      {"line over the limit", "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:" + std::string(9000, 'x') + "\r\nEND:VCARD\r\n" + good, 1, 1},
      {"folded line over the limit", "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:" + std::string(5000, 'x') + "\r\n " +
                                         std::string(5000, 'y') + "\r\nEND:VCARD\r\n" + good, 1, 1},
      {"bare LF lines and a BOM", "\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:3.0\nEMAIL:x@y\nEND:VCARD\n", 1, 0},
      {"no version", "BEGIN:VCARD\r\nEMAIL:x@y\r\nEND:VCARD\r\n" + good, 1, 1},
      {"empty", "", 0, 0},
  };
  for (const auto& c : cases) {
    vcard::ParseResult r = vcard::Parse(c.bytes);
    EXPECT_EQ(r.cards.size(), c.cards) << c.name;
    EXPECT_EQ(r.skipped, c.skipped) << c.name;
  }
  // Every cut of the fixture reads without harm and keeps the cards before the cut.
  const std::string fixture = test::ReadHostFile(kFixture);
  for (size_t n = 0; n <= fixture.size(); ++n) {
    vcard::ParseResult r = vcard::Parse(std::string_view(fixture).substr(0, n));
    for (const auto& card : r.cards) {
      ASSERT_LE(card.end, n);
    }
    if (n == fixture.size()) {
      EXPECT_EQ(r.cards.size(), 4u);
    }
  }
  vcard::Limits small;
  small.maxFileBytes = good.size() + 10;
  vcard::ParseResult cut = vcard::Parse(good + good, small);
  EXPECT_TRUE(cut.truncated);
  EXPECT_EQ(cut.cards.size(), 1u);
}

TEST(VCardTest, WrittenCardsFoldEscapeAndReadBack) {
  vcard::Card card;
  card.oid = 12;
  card.lastName = u"長い名前の人長い名前の人長い名前の人長い名前の人長い名前の人";
  card.firstName = u"a;b,c\\d";
  card.emails = {u"one@example.jp", u"two@example.jp"};
  std::string bytes = vcard::Serialize(card);
  size_t lineStart = 0;
  for (size_t nl; (nl = bytes.find("\r\n", lineStart)) != std::string::npos; lineStart = nl + 2)
    EXPECT_LE(nl - lineStart, 75u);
  EXPECT_NE(bytes.find("N:長い"), std::string::npos);
  vcard::ParseResult r = vcard::Parse(bytes);
  ASSERT_EQ(r.cards.size(), 1u);
  EXPECT_EQ(r.cards[0].oid, 12u);
  EXPECT_EQ(r.cards[0].lastName, card.lastName);
  EXPECT_EQ(r.cards[0].firstName, card.firstName);
  EXPECT_EQ(r.cards[0].emails, card.emails);
}

// ---- The store ----

class ContactStoreTest : public test::DeviceRootTest {};

TEST_F(ContactStoreTest, ANewContactIsAppendedAndReadBackByteForByte) {
  const std::string fixture = test::ReadHostFile(kFixture);
  InstallFixture(root_, fixture);
  {
    ContactStore store;
    vcard::Card card;
    card.lastName = u"佐藤";
    card.firstName = u"次郎";
    card.emails = {u"jiro@example.jp"};
    ASSERT_TRUE(store.Add(&card));
    EXPECT_EQ(card.oid, 8u);
  }
  const std::string expected = fixture +
                               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:8\r\nN:佐藤;次郎;;;\r\n"
                               "EMAIL;TYPE=INTERNET:jiro@example.jp\r\nEND:VCARD\r\n";
  EXPECT_EQ(test::ReadHostFile(HostContacts(root_)), expected);
  ContactStore again;
  ASSERT_TRUE(again.Refresh());
  ASSERT_EQ(again.cards().size(), 5u);
  EXPECT_EQ(again.cards().back().lastName, u"佐藤");
  EXPECT_FALSE(std::filesystem::exists(HostContacts(root_) + "_tmp"));
  EXPECT_FALSE(std::filesystem::exists(HostContacts(root_) + "_bak"));
}

TEST_F(ContactStoreTest, AStoreSeesWritesOfAnotherAndNeverLosesThem) {
  InstallFixture(root_, test::ReadHostFile(kFixture));
  ContactStore a, b;
  ASSERT_TRUE(a.Refresh());
  vcard::Card first, second;
  first.lastName = u"一";
  second.lastName = u"二";
  ASSERT_TRUE(b.Add(&first));
  ASSERT_TRUE(a.Add(&second));  // a's old read must not hide b's card
  EXPECT_EQ(first.oid, 8u);
  EXPECT_EQ(second.oid, 9u);
  ASSERT_TRUE(b.Refresh());
  ASSERT_EQ(b.cards().size(), 6u);
  EXPECT_EQ(b.cards()[4].lastName, u"一");
  EXPECT_EQ(b.cards()[5].lastName, u"二");
}

TEST_F(ContactStoreTest, AnUpdateRewritesOnlyItsCard) {
  const std::string fixture = test::ReadHostFile(kFixture);
  InstallFixture(root_, fixture);
  ContactStore store;
  ASSERT_TRUE(store.Refresh());
  vcard::Card card = *store.Find(7);
  card.emails.push_back(u"third@example.jp");
  ASSERT_TRUE(store.Update(card));
  std::string bytes = test::ReadHostFile(HostContacts(root_));
  // The telephone line and every other card stay; the addresses follow N.
  EXPECT_NE(bytes.find("EMAIL;TYPE=INTERNET:third@example.jp\r\nTEL;TYPE=CELL:090-1234-5678\r\n"), std::string::npos);
  size_t firstEnd = fixture.find("END:VCARD\r\n") + 11;
  EXPECT_EQ(bytes.substr(bytes.find("END:VCARD\r\n") + 11), fixture.substr(firstEnd));
  ContactStore again;
  ASSERT_TRUE(again.Refresh());
  EXPECT_EQ(again.Find(7)->emails.size(), 3u);
}

TEST_F(ContactStoreTest, AnInterruptedSwapIsRepairedBeforeReading) {
  const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEMAIL:a@b.c\r\nEND:VCARD\r\n";
  std::filesystem::create_directories(root_.Host("\\Application Data\\Contacts"));
  // Cut after the old file became "_bak" and before the new one was renamed in.
  test::WriteHostFile(HostContacts(root_) + "_bak", good);
  test::WriteHostFile(HostContacts(root_) + "_tmp", good + good);
  ContactStore store;
  ASSERT_TRUE(store.Refresh());
  EXPECT_EQ(store.cards().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(HostContacts(root_) + "_tmp"));
  EXPECT_FALSE(std::filesystem::exists(HostContacts(root_) + "_bak"));
}

TEST_F(ContactStoreTest, AFileLongerThanTheReaderReadsIsNeverRewritten) {
  const std::string good = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:A;B;;;\r\nEMAIL:a@b.c\r\nEND:VCARD\r\n";
  std::string big;
  while (big.size() <= vcard::Limits().maxFileBytes) big += good;
  InstallFixture(root_, big);
  ContactStore store;
  vcard::Card card;
  EXPECT_FALSE(store.Add(&card));
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  EXPECT_EQ(test::ReadHostFile(HostContacts(root_)).size(), big.size());
}

// ---- The object model ----

class PimTest : public test::DeviceRootTest {
 protected:
  void SetUp() override {
    InstallFixture(root_, test::ReadHostFile(kFixture));
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                               reinterpret_cast<void**>(&app_)),
              S_OK);
    ASSERT_EQ(app_->Logon(nullptr), S_OK);
  }
  void TearDown() override {
    if (app_) {
      app_->Logoff();
      app_->Release();
    }
    CoUninitialize();
  }
  static std::u16string Take(BSTR s) {
    std::u16string out = s ? s : u"";
    SysFreeString(s);
    return out;
  }
  IPOutlookApp* app_ = nullptr;
};

TEST_F(PimTest, TheApplicationIsMadeOnlyByItsIds) {
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(IID_IContact, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &out), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IContact, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  IFolder* folder = nullptr;
  EXPECT_EQ(app_->GetDefaultFolder(3, &folder), E_INVALIDARG);
  app_->Logoff();
  EXPECT_EQ(app_->GetDefaultFolder(olFolderContacts, &folder), E_ACCESSDENIED);
  std::thread([] {
    void* o = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &o),
              CO_E_NOTINITIALIZED);
  }).join();
}

TEST_F(PimTest, FindWithTheRestrictionTextOfContactsWithAddresses) {
  IFolder* folder = nullptr;
  ASSERT_EQ(app_->GetDefaultFolder(olFolderContacts, &folder), S_OK);
  IPOutlookItemCollection* items = nullptr;
  ASSERT_EQ(folder->get_Items(&items), S_OK);
  int count = 0;
  EXPECT_EQ(items->get_Count(&count), S_OK);
  EXPECT_EQ(count, 4);
  struct Case {
    const char16_t* restriction;
    HRESULT hr;
    const char16_t* lastName;
  } cases[] = {
      {u" [Email1Address] <> \"\" OR [Email2Address] <> \"\" OR [Email3Address] <> \"\" ", S_OK, u"山田"},
      {u"[Email3Address] <> \"\"", S_OK, u"鈴木"},
      {u"[LastName] = \"o,brien\" AND [Email1Address] = \"PAT@example.ie\"", S_OK, u"O,Brien"},
      {u"[Email1Address] = \"nobody@example.jp\"", S_FALSE, nullptr},
      {u"[Email1Address] = \"a\"\"b\"", S_FALSE, nullptr},
      {u"[Phone] = \"1\"", E_INVALIDARG, nullptr},
      {u"[Email1Address] <> ", E_INVALIDARG, nullptr},
      {u"[LastName] = \"x\" XOR [FirstName] = \"y\"", E_INVALIDARG, nullptr},
  };
  for (const auto& c : cases) {
    IDispatch* item = nullptr;
    EXPECT_EQ(items->Find(c.restriction, &item), c.hr);
    if (!c.lastName) {
      EXPECT_EQ(item, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    IContact* contact = nullptr;
    ASSERT_EQ(item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact)), S_OK);
    BSTR last = nullptr;
    contact->get_LastName(&last);
    EXPECT_EQ(Take(last), c.lastName);
    contact->Release();
    item->Release();
  }
  items->Release();
  folder->Release();
}

TEST_F(PimTest, MatchingFindsEachEmailFieldWithoutCase) {
  struct Case {
    const char16_t* address;
    CEOID oid;
  } cases[] = {
      {u"taro@example.jp", 7},                   // e-mail 1
      {u"taro.yamada@work.example.com", 7},      // e-mail 2, other case
      {u"hana3@example.org", vcard::kAssignedOidBase},  // e-mail 3
      {u"unknown@example.jp", 0},
  };
  for (const auto& c : cases) {
    IItem* item = nullptr;
    CEOID oid = 0;
    HRESULT hr = FindMatchingContact(app_, c.address, FMCF_FINDEMAIL, &item, &oid);
    EXPECT_EQ(oid, c.oid);
    EXPECT_EQ(hr, c.oid ? S_OK : E_FAIL);
    EXPECT_EQ(item != nullptr, c.oid != 0);
    if (item) item->Release();
  }
  // The item by id, its fields and the display property.
  IDispatch* d = nullptr;
  ASSERT_EQ(app_->GetItemFromOid(7, &d), S_OK);
  IContact* contact = nullptr;
  IItem* props = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact)), S_OK);
  ASSERT_EQ(d->QueryInterface(IID_IItem, reinterpret_cast<void**>(&props)), S_OK);
  d->Release();
  BSTR s = nullptr;
  contact->get_FirstName(&s);
  EXPECT_EQ(Take(s), u"太郎");
  contact->get_Email2Address(&s);
  EXPECT_EQ(Take(s), u"Taro.Yamada@Work.example.com");
  contact->get_Email3Address(&s);
  EXPECT_EQ(Take(s), u"");
  CEPROPID id = PIMPR_DISPLAY_NAME;
  CEPROPVAL* vals = nullptr;
  ULONG size = 0;
  ASSERT_EQ(props->GetProps(&id, 0, 1, &vals, &size, nullptr), S_OK);
  EXPECT_EQ(vals[0].wFlags & CEDB_PROPNOTFOUND, 0);
  EXPECT_EQ(std::u16string(vals[0].val.lpwstr), u"やまだ たろう");
  contact->Release();
  props->Release();
  // A contact without FN, and one with an empty FN, have no display property.
  for (CEOID oid : {vcard::kAssignedOidBase, vcard::kAssignedOidBase + 2}) {
    IItem* item = nullptr;
    ASSERT_EQ(app_->GetItemFromOid(oid, reinterpret_cast<IDispatch**>(&d)), S_OK);
    d->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
    d->Release();
    ASSERT_EQ(item->GetProps(&id, 0, 1, &vals, &size, nullptr), S_OK);
    EXPECT_NE(vals[0].wFlags & CEDB_PROPNOTFOUND, 0) << oid;
    item->Release();
  }
  EXPECT_EQ(app_->GetItemFromOid(99, &d), E_FAIL);
}

TEST_F(PimTest, ANewContactSavedThroughTheModelIsFoundAgain) {
  IDispatch* d = nullptr;
  ASSERT_EQ(app_->CreateItem(olContactItem, &d), S_OK);
  IContact* contact = nullptr;
  d->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact));
  d->Release();
  contact->put_LastName(u"高橋");
  contact->put_Email1Address(u"new@example.jp");
  long oid = -1;
  contact->get_Oid(&oid);
  EXPECT_EQ(oid, 0);
  ASSERT_EQ(contact->Save(), S_OK);
  contact->get_Oid(&oid);
  EXPECT_EQ(oid, 8);
  contact->put_Email2Address(u"second@example.jp");
  ASSERT_EQ(contact->Save(), S_OK);  // now an update of the same card
  contact->Release();
  CEOID found = 0;
  EXPECT_EQ(FindMatchingContact(app_, u"second@example.jp", FMCF_FINDEMAIL, nullptr, &found), S_OK);
  EXPECT_EQ(found, 8u);
  EXPECT_EQ(vcard::Parse(test::ReadHostFile(HostContacts(root_))).cards.size(), 5u);
}

// ---- The chooser ----

class ChooserTest : public PimTest {
 protected:
  CHOOSECONTACT Record() {
    CHOOSECONTACT cc{};
    cc.cbSize = sizeof(cc);
    cc.dwFlags = CCF_RETURNCONTACTNAME | CCF_RETURNPROPERTYVALUE;
    cc.lpstrTitle = u"連絡先選択";
    cc.lpstrChoosePropertyText = u"E-Mail選択";
    cc.rgpropidRequiredProperties = &required_;
    cc.cRequiredProperties = 1;
    return cc;
  }
  CEPROPID required_ = PIMPR_ALL_EMAIL;
};

TEST_F(ChooserTest, TheDriverPicksAnAddressRow) {
  StartShellScreen();
  test::TestDriver driver;
  driver.AnswerNextModal(kChooserFirstRow + 5);
  CHOOSECONTACT first = Record();
  ASSERT_EQ(ChooseContact(&first), S_OK);
  EXPECT_EQ(Take(first.bstrPropertyValueSelected), u"pat@example.ie");
  EXPECT_EQ(Take(first.bstrContactName), u"O,BrienPat;rick");
  EXPECT_EQ(driver.ModalsSeen().at(0).className, u"MSContactChooser");

  Image shot;
  int answer = kChooserFirstRow + 3;  // rows: taro, Taro.Yamada, hanako, h2, ...
  std::u16string title, className;
  test::SetModalStartHook([&](HWND chooser) {
    driver.PumpUntilIdle();
    shot = driver.Capture();
    title = GetWindowTextString(chooser);
    className = GetClassNameString(chooser);
    PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(answer), BN_CLICKED), 0);
  });
  CHOOSECONTACT cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_EQ(className, u"MSContactChooser");
  EXPECT_EQ(title, u"連絡先選択");
  EXPECT_EQ(cc.oidContactID, vcard::kAssignedOidBase);
  EXPECT_EQ(cc.propidSelected, PIMPR_EMAIL2_ADDRESS);
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"h2@example.jp");
  EXPECT_EQ(Take(cc.bstrContactName), u"鈴木花子");
  std::string why;
  EXPECT_TRUE(test::TestDriver::MatchesReference(shot, std::string(CONTACTS_TESTDATA) + "/chooser.png", &why)) << why;

  // Enter on the row below the first chooses it; Escape cancels.
  test::SetModalStartHook([&](HWND) {
    driver.Key(VK_DOWN);
    driver.Key(VK_RETURN);
  });
  cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"Taro.Yamada@Work.example.com");
  SysFreeString(cc.bstrContactName);
  test::SetModalStartHook([&](HWND) { driver.Key(VK_ESCAPE); });
  cc = Record();
  EXPECT_EQ(ChooseContact(&cc), S_FALSE);
  EXPECT_EQ(cc.bstrPropertyValueSelected, nullptr);
  EXPECT_EQ(driver.Find(u"MSContactChooser", nullptr), nullptr);
  test::SetModalStartHook([&](HWND chooser) {  // the right soft key
    RECT bar;
    GetWindowRect(SHFindMenuBar(chooser), &bar);
    driver.TapAt(bar.right - 40, (bar.top + bar.bottom) / 2);
  });
  cc = Record();
  EXPECT_EQ(ChooseContact(&cc), S_FALSE);

  CEPROPID phone = 0x3A08001F;
  cc = Record();
  cc.rgpropidRequiredProperties = &phone;
  EXPECT_EQ(ChooseContact(&cc), E_INVALIDARG);
  StopShellScreen();
}

// A tap selects a row and leaves the chooser open, as its soft key 選択
// invites; 選択 or a second tap on the row picks it.
TEST_F(ChooserTest, ATapSelectsAndTheSoftKeyOrASecondTapPicks) {
  StartShellScreen();
  test::TestDriver driver;
  auto row = [&](HWND chooser, int index) { return GetDlgItem(chooser, kChooserFirstRow + index); };
  bool open = false;
  test::SetModalStartHook([&](HWND chooser) {
    driver.Tap(row(chooser, 2));  // hanako
    open = IsInModalLoop(chooser) && GetFocus() == row(chooser, 2);
    RECT bar;
    GetWindowRect(SHFindMenuBar(chooser), &bar);
    driver.TapAt(bar.left + 40, (bar.top + bar.bottom) / 2);  // 選択
  });
  CHOOSECONTACT cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_TRUE(open) << "one tap only selects";
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"hanako@example.jp");
  SysFreeString(cc.bstrContactName);

  // The first row has the focus from the start; a tap there still only
  // selects it, a tap on another row moves the selection, and a second tap
  // on that one picks it.
  std::vector<bool> openAfter;
  test::SetModalStartHook([&](HWND chooser) {
    for (int index : {0, 1, 1}) {
      driver.Tap(row(chooser, index));
      openAfter.push_back(IsInModalLoop(chooser));
    }
  });
  cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_EQ(openAfter, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"Taro.Yamada@Work.example.com");
  SysFreeString(cc.bstrContactName);
  StopShellScreen();
}

TEST_F(ChooserTest, TheFocusedRowStaysInViewInALongList) {
  std::string many;
  for (int i = 0; i < 20; ++i)
    many += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Name" + std::to_string(i) + ";;;;\r\nEMAIL:m" + std::to_string(i) +
            "@example.jp\r\nEND:VCARD\r\n";
  InstallFixture(root_, many);
  test::TestDriver driver;
  bool inView = false;
  test::SetModalStartHook([&](HWND chooser) {
    for (int i = 0; i < 15; ++i) driver.Key(VK_DOWN);
    RECT client, row;
    GetWindowRect(chooser, &client);
    GetWindowRect(GetFocus(), &row);
    inView = GetDlgCtrlID(GetFocus()) == kChooserFirstRow + 15 && row.top >= client.top && row.bottom <= client.bottom;
    driver.Key(VK_RETURN);
  });
  CHOOSECONTACT cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_TRUE(inView);
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"m15@example.jp");
  SysFreeString(cc.bstrContactName);
}

// With more contacts than the screen holds, a person with only the stylus
// pages down the scroll bar to a row below and picks it; turned, the rows
// take the new width.
TEST_F(ChooserTest, TheScrollBarBringsRowsBelowTheScreenWithinReach) {
  std::string many;
  for (int i = 0; i < 20; ++i)
    many += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Name" + std::to_string(i) + ";;;;\r\nEMAIL:m" + std::to_string(i) +
            "@example.jp\r\nEND:VCARD\r\n";
  InstallFixture(root_, many);
  StartShellScreen();
  test::TestDriver driver;
  int taps = 0;
  bool reached = false;
  int widthTurned = 0, clientTurned = 0;
  bool headingCovered = false;
  test::SetModalStartHook([&](HWND chooser) {
    HWND last = GetDlgItem(chooser, kChooserFirstRow + 19);
    auto inView = [&] {
      RECT client, row;
      GetClientRect(chooser, &client);
      MapWindowPoints(chooser, nullptr, reinterpret_cast<POINT*>(&client), 2);
      GetWindowRect(last, &row);
      return row.top >= client.top && row.bottom <= client.bottom;
    };
    RECT frame, first;
    GetWindowRect(chooser, &frame);
    GetWindowRect(GetDlgItem(chooser, kChooserFirstRow), &first);
    // Low in the bar, above its down arrow: a page at a time.
    while (!inView() && taps < 40) {
      driver.TapAt(frame.right - 4, frame.bottom - 80);
      ++taps;
    }
    reached = inView();
    for (int i = 0; i < 20; ++i) {  // the heading stays clear of the rows
      HWND r = GetDlgItem(chooser, kChooserFirstRow + i);
      RECT rr;
      GetWindowRect(r, &rr);
      if (IsWindowVisible(r)) headingCovered |= rr.top < first.top;
    }
    driver.Rotate();
    RECT client, row;
    GetClientRect(chooser, &client);
    GetWindowRect(last, &row);
    widthTurned = row.right - row.left;
    clientTurned = client.right;
    driver.Rotate();
    driver.Tap(last);
    driver.Tap(last);
  });
  CHOOSECONTACT cc = Record();
  ASSERT_EQ(ChooseContact(&cc), S_OK);
  EXPECT_TRUE(reached) << taps << " taps";
  EXPECT_FALSE(headingCovered);
  EXPECT_EQ(widthTurned, clientTurned);
  EXPECT_EQ(Take(cc.bstrPropertyValueSelected), u"m19@example.jp");
  SysFreeString(cc.bstrContactName);
  StopShellScreen();
}

}  // namespace
}  // namespace plat
