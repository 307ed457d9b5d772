// Reply and forward quoting: every mode on one message, subject prefixes,
// the quoted body, attachments kept by a reply, inline files named by the
// program's registry value, and header values free of line breaks.
#include "corvane/mime/QuoteEmail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/RegistryValues.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using List = std::vector<std::u16string>;

// Only the name is filled in, as the tests tell attachments apart by name alone.
Enclosure Part(const char16_t* name) {
  Enclosure e;
  e.name = name;
  return e;
}

List Names(const std::vector<Enclosure>& parts) {
  List out;
  for (const Enclosure& e : parts) out.push_back(e.name);
  return out;
}

class QuoteEmailTest : public plat::test::DeviceRootTest {
 protected:
  // A received message: two recipients, one Cc, one Bcc, a Reply-To.
  static Email Received() {
    Email m;
    m.from = u"taro@example.jp";
    m.fromName = u"山田太郎";
    m.replyTo = u"list@example.jp";
    m.to = {u"me@example.jp", u"hanako@example.jp"};
    m.cc = {u"jiro@example.jp"};
    m.bcc = {u"hidden@example.jp"};
    // SYSTEMTIME holds the day of the week between month and day, so this is Thursday, 5 March
    // 2026, 07:08:09. The expected date lines therefore read 03月05日.
    m.date = plat::SYSTEMTIME{2026, 3, 4, 5, 7, 8, 9, 0};
    m.messageId = u"id1@example.jp";
    m.inReplyTo = u"id0@example.jp";
    m.references = u"id0@example.jp";
    m.subject = u"会議";
    m.textBody = u"一行目\r\n二行目\r\n";
    m.htmlBody = u"<p>x</p>";
    return m;
  }

  // The message is taken by value, so one prepared message can be run through several modes
  // without one conversion affecting the next.
  static Email Convert(int mode, Email m, const std::u16string& sender = u"me@example.jp") {
    QuoteEmail quote;
    quote.Convertmaildata(mode, sender, &m);
    return m;
  }

  // An ASSERT macro needs a function returning void, and its failure leaves only this helper, not
  // the calling test.
  static void SetFilesId(const std::u16string& value) {
    ASSERT_EQ(0u, plat::RegSetString(plat::HKEY_CURRENT_USER, kNXProgramKey, u"FilesID", value));
  }
};

TEST_F(QuoteEmailTest, EveryModeSetsSubjectAddressesIdsAndAttribution) {
  const std::u16string date = u"2026年03月05日07時08分09秒\r\n";
  const std::u16string quoted = u">一行目\r\n>二行目\r\n";
  const std::u16string fwdEnd = u"\r\n----End of Forwarded Message\r\n";
  struct Case {
    int mode;
    std::u16string subject;
    List to, cc, bcc;
    bool idsKept;
    std::u16string body;
  };
  // Modes 0 and 7 lie just outside the known range. They expect the bare quote and an unchanged
  // subject, yet still lose the recipients and take the new sender. The ids are lost only in the
  // forward modes 3 and 6.
  const Case cases[] = {
      {1, u"Re: 会議", {u"list@example.jp"}, {}, {}, true, date + u"山田太郎さんは書きました。\r\n" + quoted},
      {2,
       u"Re: 会議",
       {u"list@example.jp"},
       {u"me@example.jp", u"hanako@example.jp", u"jiro@example.jp"},
       {},
       true,
       date + u"山田太郎さんは書きました。\r\n" + quoted},
      {3, u"Fw: 会議", {}, {}, {}, false,
       date + u"山田太郎さんが送信したメールを転送します。\r\n----Forwarded Message\r\n" + quoted + fwdEnd},
      {4,
       u"Re: 会議",
       {u"me@example.jp", u"hanako@example.jp"},
       {u"jiro@example.jp"},
       {u"hidden@example.jp"},
       true,
       u"山田太郎が" + date + u"に送信したメールのフォローです。\r\n" + quoted},
      {5,
       u"Re: 会議",
       {u"me@example.jp", u"hanako@example.jp"},
       {u"jiro@example.jp"},
       {u"hidden@example.jp"},
       true,
       u"山田太郎が" + date + u"に送信したメールのフォローです。\r\n" + quoted},
      {6, u"Fw: 会議", {}, {}, {}, false,
       date + u"山田太郎が送信したメールを転送します。\r\n----Forwarded Message\r\n" + quoted + fwdEnd},
      {0, u"会議", {}, {}, {}, true, quoted},
      {7, u"会議", {}, {}, {}, true, quoted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Email m = Convert(c.mode, Received());
    EXPECT_EQ(m.from, u"me@example.jp");
    EXPECT_TRUE(m.replyTo.empty());
    EXPECT_EQ(m.subject, c.subject);
    EXPECT_EQ(m.to, c.to);
    EXPECT_EQ(m.cc, c.cc);
    EXPECT_EQ(m.bcc, c.bcc);
    // The received message has all three ids filled, so an empty one after the call means that the
    // mode cleared it.
    EXPECT_EQ(m.messageId.empty(), !c.idsKept);
    EXPECT_EQ(m.inReplyTo.empty(), !c.idsKept);
    EXPECT_EQ(m.references.empty(), !c.idsKept);
    EXPECT_EQ(m.textBody, c.body);
    EXPECT_EQ(m.htmlBody, u"<p>x</p>");
  }
}

TEST_F(QuoteEmailTest, SubjectPrefixes) {
  struct Case {
    int mode;
    std::u16string in, out;
  };
  // A reply adds its prefix unless the subject starts with "re:" in any letter case. "Re x" lacks
  // the colon and " re: x" starts with a blank, so both get one. Forwards add "Fw: " even to a
  // subject that already has it.
  const Case cases[] = {
      {1, u"RE: 会議", u"RE: 会議"},   {2, u"rE:x", u"rE:x"},          {4, u"Re: x", u"Re: x"},
      {1, u"Re x", u"Re: Re x"},       {1, u"", u"Re: "},             {1, u" re: x", u"Re:  re: x"},
      {3, u"Fw: x", u"Fw: Fw: x"},     {6, u"Re: x", u"Fw: Re: x"},
  };
  for (const Case& c : cases) {
    Email m = Received();
    m.subject = c.in;
    EXPECT_EQ(Convert(c.mode, m).subject, c.out) << c.mode;
  }
}

TEST_F(QuoteEmailTest, ReplyWithoutReplyToGoesToTheSender) {
  Email m = Received();
  m.replyTo.clear();
  // The expected address is the received From, although the call overwrites that field with the
  // sender.
  EXPECT_EQ(Convert(1, m, u"me@example.jp").to, (List{u"taro@example.jp"}));
}

TEST_F(QuoteEmailTest, BodyQuotingAndAttributionName) {
  const std::u16string date = u"2026年03月05日07時08分09秒\r\n";
  struct Case {
    std::u16string in, quoted;
  };
  // Mode 0 adds no attribution, so the result is the quoted text alone. An empty body still gets
  // its one '>', and a final CR LF gets none after it.
  const Case bodies[] = {
      {u"", u">"},
      {u"a\r\nb\r\n", u">a\r\n>b\r\n"},
      {u"a\r\n\r\nb", u">a\r\n>\r\n>b"},
      {u"a\nb\r", u">a\nb\r"},  // only CR LF starts a quoted line
      {u"\r\n", u">\r\n"},
  };
  for (const Case& c : bodies) {
    Email m = Received();
    m.textBody = c.in;
    EXPECT_EQ(Convert(0, m).textBody, c.quoted);
  }

  // auxText3, else the display name, else the sender given to the call.
  Email m = Received();
  m.auxText3 = u"太郎さん";
  // In a mode 1 body the name follows the date line directly, so the substring starts at the
  // length of that line. The display name is still set here, which shows that auxText3 goes before
  // it.
  EXPECT_EQ(Convert(1, m).textBody.substr(date.size(), 4), u"太郎さん");
  m = Received();
  m.fromName.clear();
  // 15 is the length of the address, which is expected once both auxText3 and the display name are
  // empty.
  EXPECT_EQ(Convert(1, m, u"taro@example.jp").textBody.substr(date.size(), 15), u"taro@example.jp");
}

TEST_F(QuoteEmailTest, ReplyKeepsOnlyThePictureOfAPictureMail) {
  Email m = Received();
  m.attachments = {Part(u"draw.jpg"), Part(u"b.txt"), Part(u"c.pdf")};
  m.pictureMail = true;
  // Every reply mode keeps just the first attachment, while the forward modes keep all three
  // whether or not the picture flag is set.
  for (int mode : {1, 2, 4, 5}) EXPECT_EQ(Names(Convert(mode, m).attachments), List{u"draw.jpg"}) << mode;
  for (int mode : {3, 6}) EXPECT_EQ(Convert(mode, m).attachments.size(), 3u) << mode;

  m.pictureMail = false;
  EXPECT_TRUE(Convert(1, m).attachments.empty());
}

TEST_F(QuoteEmailTest, FilesIdNamesInlineFiles) {
  struct Case {
    const char16_t* value;
    List inlineNames;
  };
  // "3:2;0,0," shows that the order and repeats in the value do not matter: the indices become {0,
  // 2} and the files come out as a, c. ',' and ';' end an index equally well. A malformed value
  // yields no inline file at all, even if its first index was good.
  const Case cases[] = {
      {u"2:0,2;", {u"a", u"c"}},
      {u"2:0;2,", {u"a", u"c"}},
      {u"3:2;0,0,", {u"a", u"c"}},  // in list order, each once
      {u"1:1,extra", {u"b"}},
      {u"2:0,2", {}},  // second index not ended
      {u"1:5,", {}},   // no such attachment
      {u"0:0,", {}},
      {u":0,", {}},
      {u"x:0,", {}},
      {u"1:,", {}},
      {u"1:a,", {}},
      {u"", {}},
  };
  for (const Case& c : cases) {
    // Copying each char16_t into a char is enough for the trace because the values are plain
    // ASCII.
    SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
    SetFilesId(c.value);
    Email m = Received();
    m.attachments = {Part(u"a"), Part(u"b"), Part(u"c")};
    // An inline file present before the call must stay, ahead of the ones the value names.
    m.inlineFiles = {Part(u"kept")};
    const Email forward = Convert(3, m);
    List expected{u"kept"};
    expected.insert(expected.end(), c.inlineNames.begin(), c.inlineNames.end());
    EXPECT_EQ(Names(forward.inlineFiles), expected);
    EXPECT_EQ(forward.attachments.size(), 3u);
    EXPECT_EQ(Names(Convert(1, m).inlineFiles), expected);  // a reply still takes them inline
  }

  // Without attachments the value is not read at all.
  SetFilesId(u"1:0,");
  Email m = Received();
  EXPECT_TRUE(Convert(3, m).inlineFiles.empty());
}

TEST_F(QuoteEmailTest, MissingFilesIdLeavesTheErrorWordAlone) {
  // A marker value set beforehand shows that a conversion with attachments, which looks up the
  // absent registry value, still leaves the word as it found it.
  SetCorvaneError(0x2000000);
  Email m = Received();
  m.attachments = {Part(u"a")};
  const Email out = Convert(3, m);
  EXPECT_TRUE(out.inlineFiles.empty());
  EXPECT_EQ(GetCorvaneError(), 0x2000000u);
}

TEST_F(QuoteEmailTest, HeaderValuesCarryNoLineBreaks) {
  Email m = Received();
  m.subject = u"a\r\nBcc: x@evil";
  // The NUL is appended separately because a string built from a literal pointer would end at it.
  m.subject.push_back(u'\0');
  m.replyTo = u"r@example.jp\r\nBcc: x@evil";
  m.to = {u"t@example.jp\n"};
  m.cc = {u"c\r@example.jp"};
  // The modes use the tainted fields differently: 1 and 2 take the Reply-To, 2 moves To and Cc
  // into Cc, and 4 and 5 keep To and Cc in place. Running them all checks each of these routes,
  // and the sender argument carries a line break too.
  for (int mode : {1, 2, 3, 4, 5, 6}) {
    const Email out = Convert(mode, m, u"me@example.jp\r\nX: y");
    List fields{out.subject, out.from, out.replyTo};
    for (const List* list : {&out.to, &out.cc, &out.bcc}) fields.insert(fields.end(), list->begin(), list->end());
    // The explicit length of 3 makes the NUL part of the searched set; without it the set would
    // hold only CR and LF.
    for (const std::u16string& f : fields)
      EXPECT_EQ(f.find_first_of(std::u16string(u"\r\n\0", 3)), std::u16string::npos) << mode;
  }
}

}  // namespace
