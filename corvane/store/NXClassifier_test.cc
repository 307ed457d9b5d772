/*
 * Runs the classifier against a real account and store under the test root. The fixture creates an
 * account, opens its store and adds five folders below the inbox; each test saves rules through
 * the account, lets a classifier file or move mail, and looks at the result through the fixture's
 * own store handle. Rules must be saved before a classifier's first call that loads them, because
 * it keeps them for life. The tests cover the choice of folder, the stored text and attributes,
 * the fallback to the inbox, a failed write and moves by origin kind.
 */
#include "corvane/store/NXClassifier.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <memory>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifierTestSupport_test.h"
#include "corvane/store/NXClassificationParamInterface.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/files/FileTestHooks.h"

namespace {

using Rule = NXClassificationParamInterface::Attributes;
using Folder = std::unique_ptr<NXFolderInterface>;
using Ids = std::vector<uint32_t>;
constexpr uint32_t kInbox = 1, kSent = 3;

// The keyword is left as written, capitals included: the classifier folds it when it loads the
// rules, and these tests go through that step.
Rule R(std::u16string field, std::u16string keyword, uint32_t folder, uint32_t type = 1) {
  Rule r;
  r.name = u"r";
  r.field = std::move(field);
  r.keyword = std::move(keyword);
  r.folderId = folder;
  r.type = type;
  return r;
}

// A mail as another client would send it: composed by the codec (encoded
// words for Japanese, CR LF).
std::string Mail(std::u16string from, std::u16string fromName, std::vector<std::u16string> to,
                 std::vector<std::u16string> cc, std::u16string subject, const std::string& extraHeader = "") {
  Email e;
  e.from = std::move(from);
  e.fromName = std::move(fromName);
  e.to = std::move(to);
  e.cc = std::move(cc);
  e.subject = std::move(subject);
  e.textBody = u"本文です。\r\nbody\r\n";
  std::string raw;
  EmlCompose codec;
  EXPECT_TRUE(codec.Encode(&e, &raw));
  // The extra header goes in front of the composed text, so it must end in CR LF or it would run
  // into the first header line.
  return extraHeader + raw;
}

class ClassifierTest : public service_test::RamAccountTest {
 protected:
  void SetUp() override {
    RamAccountTest::SetUp();
    setenv("TZ", "JST-9", 1);
    tzset();
    // The account's folders have to exist before the account and its store can be opened.
    ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail")) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account_) << std::hex << GetCorvaneError();
    store_.reset(account_->OpenStorage());
    ASSERT_TRUE(store_);
    Folder inbox(store_->OpenFolder(kInbox));
    ASSERT_TRUE(inbox);
    // The store hands out the ids, so tests look them up by name in `folders_` instead of assuming
    // numbers.
    for (const char16_t* name : {u"news", u"work", u"family", u"lists", u"sent-to-boss"}) {
      uint32_t id = 0;
      ASSERT_TRUE(inbox->CreateFolder(name, &id));
      folders_[name] = id;
    }
  }
  void TearDown() override {
    // The store goes before the account that opened it, and both go before the base class clears
    // the directory they live in.
    store_.reset();
    account_.reset();
    RamAccountTest::TearDown();
  }
  void SetRules(const std::vector<Rule>& rules) {
    std::unique_ptr<NXClassificationParamInterface> p(account_->OpenClassificationParamInterface());
    // A failed assertion leaves only this helper; the calling test carries on with whatever rules
    // were there before.
    ASSERT_TRUE(p && p->SetAttributes(rules));
  }
  Ids Messages(uint32_t folder) {
    Folder f(store_->OpenFolder(folder));
    Ids ids;
    // EXPECT is used because ASSERT cannot return from a function with a result. If the folder
    // does not open, the check fails and the list comes back empty.
    EXPECT_TRUE(f && f->GetMessageIds(&ids));
    return ids;
  }
  // The folder holding the one message stored since the last call.
  uint32_t WhereIsNew() {
    // Returns 0 when nothing new is found. Ids are compared across all folders together, so a
    // message already seen does not count as new after a move.
    uint32_t where = 0, count = 0;
    for (uint32_t f : AllFolders()) {
      Ids ids = Messages(f);
      for (uint32_t id : ids)
        if (!seen_.count(id)) {
          seen_.insert(id);
          where = f;
          ++count;
        }
    }
    // With more than one new message the answer would be just the last folder that held one, so
    // that is reported as a failure.
    EXPECT_LE(count, 1u);
    return where;
  }
  Ids AllFolders() {
    // Ids 1 to 4 are listed by number, the rest come from `folders_`. A test that removes a folder
    // must erase its entry too, or Messages fails on opening it.
    Ids all = {kInbox, 2, kSent, 4};
    for (auto& [name, id] : folders_) all.push_back(id);
    return all;
  }
  uint32_t Total() {
    uint32_t n = 0;
    for (uint32_t f : AllFolders()) n += Messages(f).size();
    return n;
  }

  std::unique_ptr<NXAccountInfoInterface> account_;
  std::unique_ptr<NXStorageInterface> store_;
  std::map<std::u16string, uint32_t> folders_;
  std::set<uint32_t> seen_;
};

TEST_F(ClassifierTest, ReceivedMailLandsInTheFolderOfItsRule) {
  const uint32_t news = folders_[u"news"], work = folders_[u"work"], family = folders_[u"family"],
                 lists = folders_[u"lists"];
  // Rows that expect `kInbox` are those where no rule applies or matches. In the row with the
  // empty subject the keyword example does occur in the sender's address, but the rule looks at
  // the subject alone, so the mail still goes to the inbox.
  struct Case {
    const char* what;
    std::vector<Rule> rules;
    std::string raw;
    uint32_t folder;
  } cases[] = {
      {"From display name, any case", {R(u"From", u"news", news)},
       Mail(u"editor@example.com", u"Daily NEWS", {u"me@example.jp"}, {}, u"today"), news},
      {"From address", {R(u"From", u"@Company.example", work)},
       Mail(u"boss@company.example", u"", {u"me@example.jp"}, {}, u"hello"), work},
      {"one of three To entries", {R(u"To", u"team", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp", u"team@example.jp", u"x@example.jp"}, {}, u"s"), work},
      {"Cc", {R(u"Cc", u"mother", family)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {u"Mother@home.example"}, u"s"), family},
      {"Japanese keyword at the start of the subject", {R(u"件名", u"会議", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"会議のお知らせ"), work},
      {"keyword in the middle", {R(u"件名", u"の お", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"今日の お知らせ"), work},
      {"keyword at the end, full-width capitals fold", {R(u"件名", u"ｒｅｐｏｒｔ", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"月次ＲＥＰＯＲＴ"), work},
      {"full-width keyword, half-width text", {R(u"件名", u"ＲＥＰＯＲＴ", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"monthly report"), kInbox},
      {"mailing-list name", {R(u"X-ML-name", u"corvane", lists)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"s", "X-ML-Name: Corvane-Users\r\n"), lists},
      {"the English word Subject is no field", {R(u"Subject", u"hello", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"hello"), kInbox},
      {"sent-mail rules do not apply", {R(u"From", u"a@", work, 2)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"s"), kInbox},
      {"rules for both apply", {R(u"From", u"a@", work, 3)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"s"), work},
      {"the earlier of two matching rules wins", {R(u"件名", u"s", family), R(u"From", u"a@", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"s"), family},
      {"an empty subject holds no keyword, whatever was tested before",
       {R(u"From", u"zzz", work), R(u"件名", u"example", family)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u""), kInbox},
      {"no rule matches", {R(u"件名", u"nothing", work)},
       Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"s"), kInbox},
  };
  for (const Case& c : cases) {
    // The rules are replaced in each round, which is why each round also needs a new classifier:
    // one that had loaded its rules would go on using the old ones.
    SetRules(c.rules);
    NXClassifier classifier;  // reads the rules once
    // SaveToFolder may add a Date line to the text it is given, so it works on a copy of the const
    // row.
    std::string raw = c.raw;
    ASSERT_TRUE(classifier.SaveToFolder(raw, "uid", false, account_.get())) << c.what << std::hex << " "
                                                                              << GetCorvaneError();
    // Messages of earlier rounds stay in the store; `seen_` keeps them out of the answer.
    EXPECT_EQ(WhereIsNew(), c.folder) << c.what;
  }
}

TEST_F(ClassifierTest, StoredMessageCarriesTextAndAttributes) {
  NXClassifier classifier;
  // No Date line: the stored text gains one.
  std::string raw =
      "From: \"Taro\" <taro@example.jp>\r\nTo: Hanako <hanako@example.jp>, b@example.jp\r\nSubject: hi\r\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain\r\n\r\nsee\r\n"
      "--B\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "AAEC\r\n--B--\r\n";
  // Kept for comparison, since the call below changes `raw` in place.
  const std::string original = raw;
  ASSERT_TRUE(classifier.SaveToFolder(raw, "UID-0001", true, account_.get())) << std::hex << GetCorvaneError();
  EXPECT_NE(raw, original);
  EXPECT_NE(raw.find("Date: "), std::string::npos);

  // This test sets no rules, so the message is expected in the inbox.
  Ids ids = Messages(kInbox);
  ASSERT_EQ(ids.size(), 1u);
  std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(ids[0]));
  ASSERT_TRUE(m);
  std::string stored;
  ASSERT_TRUE(m->Read(&stored));
  // The stored text must equal the changed `raw`, added Date line included, and not the text first
  // passed in.
  EXPECT_EQ(stored, raw);
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  ASSERT_TRUE(m->GetAttributes(&a));
  EXPECT_EQ(a.unread, 1);
  // Comes from the a.bin part of the mail, whereas the partial flag below is simply the argument
  // passed in.
  EXPECT_EQ(a.attachment, 1);
  EXPECT_EQ(a.partial, 1);
  EXPECT_EQ(a.protect, 0);
  EXPECT_EQ(a.originKind, NXMessageInterface::kOriginReceived);
  EXPECT_EQ(a.uniqueId, "UID-0001");
  EXPECT_EQ(a.recipient, u"hanako@example.jp");
  EXPECT_EQ(a.sender, u"taro@example.jp");
  EXPECT_EQ(a.shortSubject, u"hi");
  // The mail came without a date, so a year other than 0 shows that one was filled in before the
  // attributes were made.
  EXPECT_NE(a.date.wYear, 0);

  // Bad arguments store nothing.
  std::string empty;
  EXPECT_FALSE(classifier.SaveToFolder(empty, "u", false, account_.get()));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLF_BAD_ARGUMENT);
  EXPECT_FALSE(classifier.SaveToFolder(raw, "u", false, nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLF_BAD_ARGUMENT);
  // The message id is a real one, leaving the null account as the only reason to fail.
  EXPECT_FALSE(classifier.MoveToFolder(ids[0], nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_CLF_BAD_ARGUMENT);
  // The one message is the one saved at the start of the test.
  EXPECT_EQ(Total(), 1u);
}

TEST_F(ClassifierTest, DeletedRuleFolderFallsBackToTheInboxAndAMissingInboxStoresNothing) {
  // The rule is saved while its folder still exists and is not touched by the removal, so it goes
  // on naming an id that no longer opens.
  SetRules({R(u"件名", u"news", folders_[u"news"])});
  {
    // The block closes this inbox handle before the classifier opens the inbox itself.
    Folder inbox(store_->OpenFolder(kInbox));
    ASSERT_TRUE(inbox->RemoveFolder(folders_[u"news"]));
    folders_.erase(u"news");
  }
  NXClassifier classifier;
  std::string raw = Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"news today");
  // The rule matches, but opening its folder fails with the code for a folder missing from the
  // list, the one failure that File answers by turning to the inbox.
  ASSERT_TRUE(classifier.SaveToFolder(raw, "", false, account_.get())) << std::hex << GetCorvaneError();
  EXPECT_EQ(WhereIsNew(), kInbox);

  NXAccountInfoInterface::Attributes s;
  // Bit 28 selects the inbox id, the same bit File sets when it reads the setting.
  s.mask0 = 1u << 28;
  s.ulJusinTrayID = 0x77;
  ASSERT_TRUE(account_->SetAccountInfoAttributes(s));
  raw = Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"other");
  // The same classifier has already stored into the real inbox. No store batch is open, so File
  // reads the setting again and gets 0x77, which opens no folder; an id kept from the first save
  // would have let this call succeed.
  EXPECT_FALSE(classifier.SaveToFolder(raw, "", false, account_.get()));
  EXPECT_EQ(Total(), 1u);
}

TEST_F(ClassifierTest, AFailedWriteLeavesNoMessageAndKeepsTheWriteCode) {
  NXClassifier classifier;
  // More than 300000 bytes against a budget of 100000, so the write cannot finish.
  std::string raw = Mail(u"a@example.com", u"", {u"me@example.jp"}, {}, u"big") + std::string(300000, 'x');
  // The message file is written once, whole: cut short, nothing of it stays.
  plat::test::SetWriteBudget(100000);
  EXPECT_FALSE(classifier.SaveToFolder(raw, "", false, account_.get()));
  // Lifted at once, so that the checks below and later tests are not held to the limit.
  plat::test::SetWriteBudget(std::nullopt);
  // Read before Total, which makes store calls of its own.
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
  EXPECT_EQ(Total(), 0u);
}

TEST_F(ClassifierTest, MoveToFolderByKind) {
  const uint32_t work = folders_[u"work"], boss = folders_[u"sent-to-boss"];
  // A message to boss@ with the subject report fits the text of both rules, so its origin kind
  // alone decides which one takes it.
  SetRules({R(u"To", u"boss@", boss, 2), R(u"件名", u"report", work, 1)});
  // Messages in the sent tray of each origin kind.
  auto Put = [&](uint32_t kind, std::u16string to, std::u16string subject) {
    Folder sent(store_->OpenFolder(kSent));
    uint32_t id = 0;
    EXPECT_TRUE(sent->CreateMessage(&id));
    // The handle is released when the lambda returns. It has to be, because MoveToFolder cannot
    // move a message that is still open.
    std::unique_ptr<NXMessageInterface> m(sent->OpenMessage(id));
    NXMessageInterface::Attributes a;
    a.mask = NXMessageInterface::kOriginKind;
    a.originKind = kind;
    EXPECT_TRUE(m->SetAttributes(a));
    EXPECT_TRUE(m->Write(Mail(u"me@example.jp", u"", {to}, {}, subject)));
    std::string text;
    // Leaves the position at the end of the text. MoveToFolder must seek to the head first, or it
    // would have nothing left to decode.
    m->Read(&text);  // another reader moved the shared position
    return id;
  };
  // Outgoing mail is classified in mode 2 and goes to `boss`, received and imported mail in mode 1
  // and goes to `work`. Written mail gets mode 4, which no rule type accepts, so it stays in the
  // sent tray and the call still returns true.
  struct Case {
    const char* what;
    uint32_t kind;
    std::u16string to, subject;
    uint32_t folder;
  } cases[] = {
      {"sent mail by a sent rule", NXMessageInterface::kOriginOutgoing, u"boss@example.jp", u"report", boss},
      {"received mail by a received rule", NXMessageInterface::kOriginReceived, u"boss@example.jp", u"report", work},
      {"imported mail counts as received", NXMessageInterface::kOriginImported, u"x@example.jp", u"report", work},
      {"written mail matches no rule", NXMessageInterface::kOriginWritten, u"boss@example.jp", u"report", kSent},
      {"no rule matches", NXMessageInterface::kOriginOutgoing, u"x@example.jp", u"hello", kSent},
  };
  // One classifier serves all rows because the rules stay the same; from the second row on it uses
  // the rules and store it already holds.
  NXClassifier classifier;
  for (const Case& c : cases) {
    const uint32_t id = Put(c.kind, c.to, c.subject);
    ASSERT_TRUE(classifier.MoveToFolder(id, account_.get())) << c.what << std::hex << " " << GetCorvaneError();
    Ids in = Messages(c.folder);
    // Looks for the id instead of counting, since rows share folders: two messages end up in
    // `work` and two stay in the sent tray.
    EXPECT_NE(std::find(in.begin(), in.end(), id), in.end()) << c.what;
  }
}

}  // namespace
