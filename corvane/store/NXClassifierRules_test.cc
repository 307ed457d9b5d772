/*
 * Checks case folding, the type and mode tables, rule matching and the attributes of a filed
 * message, all on records built in memory without an account or store. One helper builds rules
 * with folded keywords and another builds the sample message; the rule tests pass both to
 * NXFindRule and compare the folder id of the hit. The attribute test sets the process time zone
 * first, because the date conversion depends on it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "corvane/mime/Email.h"
#include "corvane/store/NXClassifier_private.h"

namespace {

using Rule = NXClassificationParamInterface::Attributes;

TEST(ClassifierFoldCase, OwnTableForAsciiAndFullWidthLatin) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"ABCXYZ abcxyz", u"abcxyz abcxyz"},
      {u"@[`{", u"@[`{"},                      // neighbours of A-Z stay
      {u"ＡＢＹＺ", u"ａｂｙｚ"},              // full-width capitals fold within their width
      {u"＠［ａｚ", u"＠［ａｚ"},              // neighbours and full-width small letters stay
      {u"ÄÉΣЖ", u"ÄÉΣЖ"},                      // not in the table, whatever the locale says
      {u"会議ＮＥＷＳ", u"会議ｎｅｗｓ"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(NXFoldCase(c.in), c.out);
}

TEST(ClassifierModes, RuleTypesAndOriginKinds) {
  // type x mode: 1 received only, 2 sent only, 3 both, others never.
  const bool expected[5][5] = {
      // mode:   0      1      2      3      4
      /*0*/ {false, false, false, false, false},
      /*1*/ {false, true, false, false, false},
      /*2*/ {false, false, true, false, false},
      /*3*/ {false, true, true, false, false},
      /*4*/ {false, false, false, false, false},
  };
  // Walks all 25 pairs of type and mode, so a type that starts to apply to one mode too many shows
  // up as well.
  for (uint32_t type = 0; type < 5; ++type)
    for (uint32_t mode = 0; mode < 5; ++mode)
      EXPECT_EQ(NXRuleAppliesToMode(type, mode), expected[type][mode]) << type << " " << mode;
  // The kinds are literal numbers instead of enumerators, so renumbering a kind fails here.
  EXPECT_EQ(NXModeForOriginKind(1), 1u);
  EXPECT_EQ(NXModeForOriginKind(4), 1u);
  EXPECT_EQ(NXModeForOriginKind(0), 2u);
  EXPECT_EQ(NXModeForOriginKind(3), 4u);
  // Kind 2 has no case of its own and takes the default, mode 0.
  EXPECT_EQ(NXModeForOriginKind(2), 0u);
}

// The default type 1 makes a rule for received mail, which fits the mode 1 most lookups below use.
Rule MakeRule(std::u16string field, std::u16string keyword, uint32_t folder, uint32_t type = 1) {
  Rule r;
  r.field = std::move(field);
  r.keyword = NXFoldCase(keyword);  // as the classifier keeps them
  r.folderId = folder;
  r.type = type;
  return r;
}

Email Mail() {
  Email m;
  m.from = u"Editor@News.example.com";
  m.fromName = u"Daily NEWS";
  m.to = {u"alice@example.com", u"Bob <bob@example.org>", u"carol@example.net"};
  m.cc = {u"dave@example.jp"};
  // Weekly is half-width and the last word full-width, so the rows on width can tell the two
  // apart.
  m.subject = u"会議のお知らせ Weekly ＲＥＰＯＲＴ";
  m.mlName = u"corvane-users";
  return m;
}

// One rule at a time against one message: the folder it files into (0: none).
TEST(ClassifierRules, EachFieldKindAndKeywordPlace) {
  struct Case {
    const char* what;
    Rule rule;
    uint32_t folder;
  } cases[] = {
      {"From display name, other case", MakeRule(u"From", u"news", 7), 7},
      {"From address", MakeRule(u"From", u"EDITOR@", 8), 8},
      {"To, third entry", MakeRule(u"To", u"carol", 9), 9},
      {"To, display name of an entry", MakeRule(u"To", u"bob <", 10), 10},
      {"To, nowhere", MakeRule(u"To", u"zed", 11), 0},
      {"Cc", MakeRule(u"Cc", u".JP", 12), 12},
      {"subject keyword at start", MakeRule(u"件名", u"会議", 13), 13},
      {"subject keyword in the middle", MakeRule(u"件名", u"お知らせ weekly", 14), 14},
      {"subject keyword at the end, full-width folded", MakeRule(u"件名", u"ｒｅｐｏｒｔ", 15), 15},
      {"full-width keyword does not match half-width text", MakeRule(u"件名", u"ＷＥＥＫＬＹ", 16), 0},
      {"half-width keyword does not match full-width text", MakeRule(u"件名", u"report", 17), 0},
      {"English Subject is not a field", MakeRule(u"Subject", u"会議", 18), 0},
      {"field names are exact", MakeRule(u"from", u"news", 19), 0},
      {"mailing-list name", MakeRule(u"X-ML-name", u"Corvane", 20), 20},
      {"empty keyword matches any text", MakeRule(u"X-ML-name", u"", 21), 21},
      {"sent-mail rule does not apply to received mail", MakeRule(u"From", u"news", 22, 2), 0},
      {"rule for both applies", MakeRule(u"From", u"news", 23, 3), 23},
      {"unknown type never applies", MakeRule(u"From", u"news", 24, 0), 0},
  };
  const Email mail = Mail();
  for (const Case& c : cases) {
    const std::vector<Rule> rules = {c.rule};  // the result points into it
    const Rule* hit = NXFindRule(rules, mail, 1);
    EXPECT_EQ(hit ? hit->folderId : 0u, c.folder) << c.what;
  }
}

TEST(ClassifierRules, FirstMatchWinsAndEmptyTextsStayEmpty) {
  const Email mail = Mail();
  const std::vector<Rule> two = {MakeRule(u"件名", u"zzz", 1), MakeRule(u"To", u"bob", 2),
                                 MakeRule(u"From", u"news", 3)};
  // In mode 1 zzz is not in the subject, then bob is found in the second To entry, so folder 2
  // wins although the From rule after it would match too.
  const Rule* hit = NXFindRule(two, mail, 1);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->folderId, 2u);
  // All three rules have type 1, so none applies to sent mail.
  EXPECT_EQ(NXFindRule(two, mail, 2), nullptr);

  // A rule that looked at a longer text before must not leave it behind for
  // an empty subject.
  Email blank = mail;
  blank.subject.clear();
  blank.to.clear();
  // The word daily occurs in the display name, which the first rule has just searched. Were that
  // text still in use for the empty subject, the second rule would hit and give folder 2.
  const std::vector<Rule> rules = {MakeRule(u"From", u"nothing-like-it", 1), MakeRule(u"件名", u"daily", 2),
                                   MakeRule(u"To", u"", 3), MakeRule(u"件名", u"", 4)};
  hit = NXFindRule(rules, blank, 1);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->folderId, 4u);  // an empty list never matches; an empty subject holds the empty keyword
}

TEST(ClassifierAttributes, FiledMessageRecord) {
  // The POSIX sign counts hours west of UTC, so JST-9 is nine hours ahead; tzset makes the process
  // take up the new value.
  setenv("TZ", "JST-9", 1);
  tzset();
  Email mail = Mail();
  mail.date = {2024, 5, 3, 1, 9, 30, 15, 0};
  mail.to = {u"\"Bob B.\" <bob@example.org>", u"carol@example.net"};
  NXMessageInterface::Attributes a = NXFiledMessageAttributes(mail, 1, "UID-77", true);
  EXPECT_EQ(a.mask, 0x1FFFu);
  EXPECT_EQ(a.unread, 1);
  EXPECT_EQ(a.attachment, 0);
  EXPECT_EQ(a.partial, 1);
  EXPECT_EQ(a.protect, 0);
  EXPECT_EQ(a.originKind, 1u);
  EXPECT_EQ(a.attachmentsRemoved, 0);
  EXPECT_EQ(a.uniqueId, "UID-77");
  // The quoted display name is stripped and the second To entry ignored.
  EXPECT_EQ(a.recipient, u"bob@example.org");
  EXPECT_EQ(a.sender, mail.from);
  EXPECT_EQ(a.shortSender, u"Daily NEWS");
  EXPECT_EQ(a.shortSubject, mail.subject);
  EXPECT_EQ(a.date.wHour, 0);  // 09:30 in Japan is 00:30 UTC
  EXPECT_EQ(a.date.wMinute, 30);
  EXPECT_EQ(a.date.wDay, 1);
  EXPECT_EQ(0, memcmp(&a.date, &a.listDate, sizeof a.date));

  mail.to.clear();
  // One default attachment is enough, since only the list's emptiness is looked at.
  mail.attachments.resize(1);
  // The whole record is replaced, so the recipient from the first call cannot linger when the To
  // list is empty.
  a = NXFiledMessageAttributes(mail, 4, "", false);
  EXPECT_EQ(a.recipient, u"");
  EXPECT_EQ(a.attachment, 1);
  EXPECT_EQ(a.partial, 0);
  EXPECT_EQ(a.originKind, 4u);
}

}  // namespace
