// Mail as other programs write it, one small file per form: charsets by
// label or found in unlabelled text, characters Shift_JIS lacks, file names,
// address lists and dates, each read as the expected text and, where it
// reads the form, as Python's email package reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "corvane/mime/DateText.h"
#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/MimeOracle_test.h"
#include "corvane/mime/PictogramEmoji.h"
#include "corvane/store/CorvaneError.h"
#include "platform/text/CodePage.h"

namespace {

const std::string kDir = std::string(CORVANE_SOURCE_DIR) + "/corvane/mime/testdata/received_text/";

// Text as the library shows it: UTF-8 for the messages, line ends as LF, no
// final line end.
std::string Shown(const std::u16string& wide) {
  std::string s = plat::WideToUtf8(wide);
  std::erase(s, '\r');
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// What Python read, as it looks once in the Japanese set (the carrier's
// pictogram of a sign that has one, else the best fit).
std::string InJapaneseSet(std::string utf8) {
  for (size_t at; (at = utf8.find("\\n")) != std::string::npos;) utf8.replace(at, 2, "\n");
  while (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
  return plat::WideToUtf8(plat::SjisToWide(ReceivedWideToSjis(plat::Utf8ToWide(utf8))));
}

std::string DateText(const plat::SYSTEMTIME& t) {
  char out[64];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return out;
}

std::vector<std::string> Utf8List(const std::vector<std::u16string>& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(plat::WideToUtf8(item));
  return out;
}

struct Case {
  const char* file;
  const char* subject;
  const char* from;
  const char* fromName;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  const char* text;
  std::vector<std::string> parts;  // display names
  const char* date;                // local time on a phone at UTC+9
  // The fields Python reads the same: s(ubject), f(rom), a(ddress lists),
  // t(ext), p(arts), d(ate).
  const char* python;
  const char* html = nullptr;  // the HTML body, where one is read
};

const std::vector<std::string> kTaro = {"taro@example.jp"};
constexpr char kNov12[] = "2008-11-12 10:00:00";

const Case kCases[] = {
    // Labelled charsets other than the Japanese ones, converted by their label.
    {"latin1.eml", "Cafe creme", "renee@example.fr", "Renee Muller", kTaro, {}, "Cafe creme,  naive ss", {},
     kNov12, "sfatd"},
    {"windows1252.eml", "“Deal” - 50EUR", "news@example.de", "", kTaro, {},
     "“Quoted” - dash ― long, Brand\uE732.", {}, kNov12, "sfatd"},  // the carrier's ™
    {"korean.eml", "〓〓 hello", "kim@example.kr", "", kTaro, {}, "〓〓 text 中國", {}, kNov12, "sfatd"},
    {"chinese.eml", "中文〓件", "li@example.cn", "", kTaro, {}, "中文 text", {}, kNov12, "sfatd"},
    {"unknown_label.eml", "ab〓c", "x@example.com", "", kTaro, {}, "plain 〓〓 end", {}, kNov12, "sfad"},
    // Japanese sets under the other names mail gives them.
    {"euc_kana.eml", "ﾃｽﾄ テスト", "kana@example.jp", "ﾃｽﾄ", kTaro, {}, "ﾃｽﾄです", {}, kNov12, "fatd"},
    {"utf8_labels.eml", "会議", "sato@example.jp", "", kTaro, {}, "日本語です", {}, kNov12, "sfatd"},
    {"jis_named.eml", "memo", "sato@example.jp", "", kTaro, {}, "お知らせです", {}, kNov12, "sfatd"},
    {"jis3.eml", "jis3", "sato@example.jp", "", kTaro, {}, "①漢字とかな", {}, kNov12, "sfatd"},
    // UTF-8 without a label, in the header and in an 8-bit body.
    {"raw_utf8.eml", "会議 〓", "sato@example.jp", "佐藤", kTaro, {}, "venerdi, necessita", {"管理.doc"}, kNov12,
     "sapd"},
    // Raw 8-bit text beside encoded words, each run read on its own.
    {"mixed_raw_header.eml", "Re: Cafe", "marilu@example.it", "Marilu Gioffre", {"doerte@example.de",
     "juergen@example.de"}, {}, "body", {}, kNov12, "satd"},
    // 8-bit text without a label of its own, in the charset the mail names
    // for its other text; UTF-8 under the ISO-2022-JP label.
    {"latin1_unlabelled_html.eml", "alternative", "news@example.it", "", kTaro, {}, "MARTEDI piu", {}, kNov12,
     "sfatd", "<p>MARTEDI piu</p>"},
    {"raw_latin1_subject.eml", "Cafe creme", "renee@example.fr", "Renee", kTaro, {}, "Cafe", {}, kNov12, "atd"},
    {"raw_big5_subject.eml", "中文 news", "li@example.tw", "", kTaro, {}, "中文 text", {}, kNov12, "fatd"},
    {"jis_label_utf8.eml", "gateway", "sato@example.jp", "", kTaro, {}, "日本語です", {}, kNov12, "sfad"},
    {"utf7_alias.eml", "utf7", "sato@example.jp", "", kTaro, {}, "Hi 日本語!", {}, kNov12, "sfatd"},
    // A character split between encoded words (charset names in other
    // cases, B beside Q); Base64 with short padding.
    {"split_words.eml", "キジトラ/ニャーン", "net@example.si", "omrezje", kTaro, {}, "body", {}, kNov12, "atd"},
    {"short_padding.eml", "TEST", "test@example.com", "", kTaro, {}, "body", {}, kNov12, "sfatd"},
    // Webmail's non-breaking spaces, dashes, quotes and accented letters.
    {"webmail_utf8.eml", "Cafe - Strasse\uE732", "friend@example.com", "", kTaro, {},
     "This is the message body. \n“Quoted” ― venerdi", {}, kNov12, "sfatd"},
    // The disposition's file name first, a path's last element, parentheses.
    {"file_names.eml", "files", "sato@example.jp", "", kTaro, {}, "see files", {"new.pdf", "a.pdf", "Invoice_(1).pdf"},
     kNov12, "sfatd"},
    // Several mailboxes, groups, comments and routes.
    {"addresses.eml", "addresses", "a@example.jp", "Ann", {"b@example.jp", "c@example.jp"},
     {"pete@silly.test", "mary@example.net"}, "body", {}, kNov12, "satd"},
    // Comments and escapes in names and addresses, blanks beside dots, two
    // From fields; two mailboxes without a comma between.
    {"address_comments.eml", "comments", "pete@silly.test", "Pete", {"c@public.example", "jdoe@test.example"},
     {"mary@example.net"}, "body", {}, kNov12, "sfatd"},
    {"from_no_comma.eml", "no comma", "bob@example.test", "Bob", kTaro, {}, "body", {}, kNov12, "sfatd"},
    // Dates: a two-digit year, an hour of one digit, a zone in lower case.
    {"date_two_digit_year.eml", "year", "a@example.jp", "", {"b@example.jp"}, {}, "body", {}, "2026-12-17 10:00:00",
     "sfatd"},
    {"date_one_digit_hour.eml", "hour", "a@example.jp", "", {"b@example.jp"}, {}, "body", {}, "1998-02-13 00:05:00",
     "sfatd"},
    {"date_zone_lower_case.eml", "zone", "a@example.jp", "", {"b@example.jp"}, {}, "body", {},
     "1998-02-13 00:05:00", "sfatd"},
};

class ReceivedTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "JST-9", 1);
    tzset();
  }
  EmlCompose codec_;
};

TEST_F(ReceivedTextTest, FormsReadAsWrittenAndAsPythonReadsThem) {
  std::vector<std::string> files;
  for (const Case& c : kCases) files.push_back(kDir + c.file);
  // Python's rows by file: field -> values.
  std::map<std::string, std::map<std::string, std::vector<std::vector<std::string>>>> python;
  std::string current;
  for (const auto& row : ReadWithPython(files)) {
    if (row[0] == "file") current = row[1].substr(kDir.size());
    else python[current][row[0]].push_back(row);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string raw = ReadMailFile(kDir + c.file);
    ASSERT_FALSE(raw.empty());
    Email m;
    ASSERT_TRUE(codec_.Decode(&m, &raw)) << std::hex << GetCorvaneError();
    std::vector<std::string> parts;
    for (const Enclosure& e : m.attachments) parts.push_back(plat::WideToUtf8(e.displayName));
    EXPECT_EQ(Shown(m.subject), c.subject);
    EXPECT_EQ(plat::WideToUtf8(m.from), c.from);
    EXPECT_EQ(plat::WideToUtf8(m.fromName), c.fromName);
    EXPECT_EQ(Utf8List(m.to), c.to);
    EXPECT_EQ(Utf8List(m.cc), c.cc);
    EXPECT_EQ(Shown(m.textBody), c.text);
    if (c.html) {
      EXPECT_EQ(Shown(m.htmlBody), c.html);
    }
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(DateText(m.date), c.date);

    // The second reader, for the fields it reads.
    auto& py = python[c.file];
    const std::string trusted = c.python;
    auto reads = [&](char field) { return trusted.find(field) != std::string::npos; };
    if (reads('s')) {
      ASSERT_EQ(py["subject"].size(), 1u);
      EXPECT_EQ(InJapaneseSet(py["subject"][0][1]), Shown(m.subject));
    }
    if (reads('f')) {
      ASSERT_FALSE(py["from"].empty());
      EXPECT_EQ(py["from"][0][1], plat::WideToUtf8(m.from));
      EXPECT_EQ(InJapaneseSet(py["from"][0][2]), plat::WideToUtf8(m.fromName));
    }
    if (reads('a')) {
      for (const auto& [field, ours] : {std::pair{"to", &m.to}, {"cc", &m.cc}}) {
        std::vector<std::string> theirs;
        for (const auto& row : py[field]) theirs.push_back(row[1]);
        EXPECT_EQ(theirs, Utf8List(*ours)) << field;
      }
    }
    if (reads('t')) {
      ASSERT_EQ(py["text"].size(), 1u);
      EXPECT_EQ(InJapaneseSet(py["text"][0][1]), Shown(m.textBody));
    }
    if (reads('p')) {
      std::vector<std::string> theirs;
      for (const auto& row : py["part"]) theirs.push_back(InJapaneseSet(row[1]));
      EXPECT_EQ(theirs, parts);
    }
    if (reads('d')) {
      ASSERT_EQ(py["date"].size(), 1u);
      EXPECT_EQ(py["date"][0][1], DateText(AddSecondsToDate(m.date, -9 * 3600)));
    }
  }
}

}  // namespace

namespace {

// A decode keeps addresses; the entries as written keep their names, so a
// kept draft reopens with what was typed.
TEST_F(ReceivedTextTest, AddressEntriesKeepTheirDisplayNames) {
  const std::string raw = ReadMailFile(kDir + "addresses.eml");
  std::vector<std::u16string> to, cc, bcc;
  ASSERT_TRUE(codec_.GetAddressEntries(raw, "To", &to));
  EXPECT_EQ(to, (std::vector<std::u16string>{u"b@example.jp", u"\"Carl, C.\" <c@example.jp>"}));
  ASSERT_TRUE(codec_.GetAddressEntries(raw, "cc:", &cc));
  EXPECT_EQ(cc, (std::vector<std::u16string>{u"pete@silly.test", u"mary@example.net"}));
  ASSERT_TRUE(codec_.GetAddressEntries(raw, "Bcc", &bcc));
  EXPECT_TRUE(bcc.empty());

  Email draft;
  draft.from = u"me@example.jp";
  draft.to = {u"山田 <sato@example.jp>", u"b@example.jp", u"佐藤 <half@"};
  draft.subject = u"draft";
  std::string composed;
  ASSERT_TRUE(codec_.Encode(&draft, &composed));
  ASSERT_TRUE(codec_.GetAddressEntries(composed, "To", &to));
  EXPECT_EQ(to, draft.to);
}

}  // namespace
