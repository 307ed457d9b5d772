// Checks against an independent parser, Python's standard email package:
// messages we compose read the same there, and the messages of Python's own
// email test suite decode here with the same named parts. HTML parts read in
// the charset a browser (html5lib) reads them in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/JapaneseCharset.h"
#include "corvane/mime/Md5.h"
#include "corvane/mime/MimeOracle_test.h"
#include "corvane/mime/PictogramEmoji.h"
#include "corvane/store/CorvaneError.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = "/usr/lib/python3.11/test/test_email/data";
const fs::path kStructures = CORVANE_SOURCE_DIR "/corvane/mime/testdata/structure";

std::string Md5Hex(const std::string& bytes) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, bytes.data(), bytes.size());
  MD5Final(&ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    out += kHex[ctx.buffer[i] >> 4];
    out += kHex[ctx.buffer[i] & 15];
  }
  return out;
}

class OracleTest : public plat::test::DeviceRootTest {
 protected:
  // Saves one listed part and returns its bytes.
  std::string Save(const std::string& raw, Enclosure part, int n) {
    part.folder = u"\\";
    part.name = u"part" + plat::Utf8ToWide(std::to_string(n));
    EXPECT_TRUE(codec_.GetEnclosure(raw, part)) << std::hex << GetCorvaneError();
    return plat::test::ReadHostFile(root_.Host("\\part" + std::to_string(n)));
  }
  EmlCompose codec_;
};

TEST_F(OracleTest, ComposedMessageReadsTheSameInPython) {
  std::string picture;
  for (int i = 0; i < 1000; ++i) picture += static_cast<char>(i * 7);
  plat::test::WriteHostFile(root_.Host("\\photo.jpg"), picture);
  plat::test::WriteHostFile(root_.Host("\\資料.txt"), "notes\n");
  Email in;
  in.from = u"sender@example.com";
  in.fromName = u"山田 太郎";
  in.to = {u"to1@example.com", u"to2@example.com"};
  in.cc = {u"cc@example.com"};
  in.subject = u"会議のお知らせ Meeting";
  in.textBody = u"こんにちは。\r\n明日の会議は10時からです。";
  Enclosure a, b;
  a.folder = b.folder = u"\\";
  a.name = u"photo.jpg";
  b.name = u"資料.txt";
  in.attachments = {a, b};
  std::string raw;
  ASSERT_TRUE(codec_.Encode(&in, &raw));
  const std::string file = root_.Host("\\composed.eml");
  plat::test::WriteHostFile(file, raw);

  std::map<std::string, std::vector<std::vector<std::string>>> got;
  for (auto& row : ReadWithPython({file})) got[row[0]].push_back(row);
  ASSERT_EQ(1u, got["subject"].size());
  EXPECT_EQ(plat::WideToUtf8(in.subject), got["subject"][0][1]);
  ASSERT_EQ(1u, got["from"].size());
  EXPECT_EQ("sender@example.com", got["from"][0][1]);
  EXPECT_EQ(plat::WideToUtf8(in.fromName), got["from"][0][2]);
  ASSERT_EQ(2u, got["to"].size());
  EXPECT_EQ("to2@example.com", got["to"][1][1]);
  ASSERT_EQ(1u, got["cc"].size());
  ASSERT_EQ(1u, got["text"].size());
  EXPECT_EQ("こんにちは。\\n明日の会議は10時からです。\\n", got["text"][0][1]);
  ASSERT_EQ(2u, got["part"].size());
  EXPECT_EQ((std::vector<std::string>{"part", "photo.jpg", "1000", Md5Hex(picture), "image/jpeg", "attachment"}),
            got["part"][0]);
  EXPECT_EQ((std::vector<std::string>{"part", "資料.txt", "6", Md5Hex("notes\n"), "text/plain", "attachment"}),
            got["part"][1]);

  // And our own parser gives the same bytes back.
  Email out;
  ASSERT_TRUE(codec_.Decode(&out, &raw));
  ASSERT_EQ(2u, out.attachments.size());
  EXPECT_EQ(picture, Save(raw, out.attachments[0], 0));
  EXPECT_EQ(u"資料.txt", out.attachments[1].displayName);
}

// Python's text with its line ends as LF, trailing ones dropped.
std::string PythonText(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += field[i];
    }
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A decoded body as UTF-8 with LF line ends, trailing ones dropped, and
// without the text of embedded messages (which Python keeps apart).
std::string OurText(const std::u16string& body) {
  std::string out = plat::WideToUtf8(body);
  std::erase(out, '\r');
  const size_t embedded = out.find("\n\n----------------\n");
  if (embedded != std::string::npos) out.resize(embedded);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// One small mail per structure that other programs send every day and the
// decoder once lost or garbled. What Python's email package reads from
// each, the decoder reads too: the same text and HTML bodies, and every
// part that is not a body listed, in order, with the same bytes; a part
// without a name under a name made from its type.
TEST_F(OracleTest, StructuresOtherProgramsSendReadAsPythonReadsThem) {
  struct Case {
    const char* file;
    std::vector<std::u16string> listed;  // our names; "*.gif": a made-up name of that type
    const char16_t* inText = u"";        // text of embedded messages, after the body
  } cases[] = {
      {"nameless_attachment.eml", {u"NoName.pdf", u"NoName.pgp"}},
      {"alternative_related.eml", {u"*.gif"}},
      {"alternative_mixed.eml", {u"notes.pdf"}},
      {"named_inline_html.eml", {}},
      {"named_alternative_html.eml", {}},
      {"missing_close.eml", {u"report.pdf"}},
      {"missing_inner_close.eml", {u"after.pdf"}},
      {"boundary_prefix_line.eml", {u"x.bin"}},
      {"quoted_printable.eml", {u"data.bin"}},
      {"uuencode.eml", {u"data.bin", u"copy.bin"}},
      {"boundary_extended.eml", {u"a.pdf"}},
      {"empty_parameter.eml", {u"b.pdf"}},
      {"comment_charset.eml", {}},
      {"invalid_type.eml", {}},
      {"header_no_blank.eml", {}},
      {"header_blank_separator.eml", {}},
      {"digest.eml", {u"first.eml", u"second.eml"}, u"First message.\r\n\r\n----------------\r\nSecond message."},
      {"message_global.eml", {u"inner.eml"}, u"Inner text."},
      {"header_blank_first_line.eml", {u"photo.pdf"}},
      {"header_blank_in_folded_to.eml", {}},
      {"base64_padding_epilogue.eml", {u"data.bin"}},
      {"quoted_printable_one_part.eml", {u"line.bin"}},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) paths.push_back((kStructures / c.file).string());
  std::map<std::string, std::vector<std::vector<std::string>>> python;
  std::string current;
  for (auto& row : ReadWithPython(paths)) {
    if (row[0] == "file") current = fs::path(row[1]).filename().string();
    python[current].push_back(row);
  }
  int n = 0;
  // Each mail on its own: a failed assertion ends only its case.
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(c.file);
    const std::string raw = ReadMailFile((kStructures / c.file).string());
    Email mail;
    ASSERT_TRUE(codec_.Decode(&mail, &raw)) << std::hex << GetCorvaneError();
    std::string text, html;
    std::vector<std::vector<std::string>> leaves;
    std::vector<std::u16string> to;
    for (const auto& row : python[c.file]) {
      if (row[0] == "text") text = PythonText(row[1]);
      if (row[0] == "html") html = PythonText(row[1]);
      if (row[0] == "leaf") leaves.push_back(row);
      // Python keeps the blanks of a fold at the end.
      if (row[0] == "subject") {
        EXPECT_EQ(plat::WideToUtf8(mail.subject), row[1].substr(0, row[1].find_last_not_of(' ') + 1));
      }
      if (row[0] == "from") {
        EXPECT_EQ(plat::WideToUtf8(mail.from), row[1]);
      }
      if (row[0] == "to") to.push_back(plat::Utf8ToWide(row[1]));
    }
    EXPECT_EQ(mail.to, to);
    EXPECT_EQ(OurText(mail.textBody), text);
    EXPECT_EQ(OurText(mail.htmlBody), html);
    if (*c.inText) {
      EXPECT_NE(mail.textBody.find(c.inText), std::u16string::npos) << plat::WideToUtf8(mail.textBody);
    }
    std::vector<Enclosure> listed = mail.attachments;
    listed.insert(listed.end(), mail.inlineFiles.begin(), mail.inlineFiles.end());
    ASSERT_EQ(listed.size(), leaves.size());
    ASSERT_EQ(listed.size(), c.listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      const auto& leaf = leaves[i];  // leaf, name, size, MD5, type, disposition
      const std::u16string& want = c.listed[i];
      if (want.starts_with(u"*")) {
        EXPECT_TRUE(listed[i].displayName.ends_with(want.substr(1))) << plat::WideToUtf8(listed[i].displayName);
      } else {
        EXPECT_EQ(listed[i].displayName, want);
      }
      if (!leaf[1].empty()) {
        EXPECT_EQ(plat::WideToUtf8(listed[i].displayName), leaf[1]);
      }
      if (leaf[4].starts_with("message/")) {
        EXPECT_EQ(listed[i].type, u"message");
        continue;
      }
      std::string bytes = Save(raw, listed[i], n++);
      // Text, and parts sent unencoded, are saved with the CR LF line ends
      // they had on the wire; Python gives LF.
      const std::u16string& encoding = listed[i].transferEncoding;
      if (leaf[4].starts_with("text/") || encoding.empty() || encoding == u"7bit" || encoding == u"8bit")
        std::erase(bytes, '\r');
      EXPECT_EQ(std::to_string(bytes.size()), leaf[2]) << plat::WideToUtf8(listed[i].displayName);
      EXPECT_EQ(Md5Hex(bytes), leaf[3]) << plat::WideToUtf8(listed[i].displayName);
    }
  }();
}

// Mail that Python's reading would show otherwise than a person wants to
// see it: an HTML alternative that shows nothing hides the text beside it,
// a zero byte ends the text, a multipart that lost its boundary swallows the
// parts after it, a name with a slash is a path.
TEST_F(OracleTest, StructuresReadAsAPersonWantsToSeeThem) {
  const std::u16string bounce =
      u"This is the mail system at host mx.example.com.\r\n\r\nI'm sorry to have to inform you that your message "
      u"could not\r\nbe delivered to one or more recipients.\r\n\r\n<nobody@example.org>: host mx.example.org "
      u"said: 550 5.1.1 User unknown";
  struct Case {
    const char* file;
    std::u16string text;  // the text body; "*" before it: one that holds it
    bool html;            // an HTML body is shown
    std::vector<std::pair<std::u16string, std::string>> listed;  // name, saved bytes
  } cases[] = {
      {"html_markup_only.eml", bounce, false, {}},
      {"html_empty.eml", bounce, false, {}},
      {"html_picture_only.eml", u"View this mail in a browser.", true, {}},
      {"nul_in_text.eml", u"Delivery has failed to these recipients: \r\nnobody@example.org\r\nThe rest of the report.",
       false, {}},
      {"lost_inner_boundary.eml", u"*Your message could not be delivered.", false,
       {{u"report.pdf", "%PDF-1.4 report\n"}}},
      {"name_with_slash.eml", u"Minutes attached.", false,
       {{u"議事録_ 12_17.txt", "minutes"}, {u"plan.pdf", "%PDF-"}, {u"budget.pdf", "%PDF-"}}},
  };
  int n = 100;
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(c.file);
    const std::string raw = ReadMailFile((kStructures / c.file).string());
    Email mail;
    ASSERT_TRUE(codec_.Decode(&mail, &raw)) << std::hex << GetCorvaneError();
    EXPECT_FALSE(mail.subject.empty());
    EXPECT_EQ(mail.dateLine, "") << "the date was read";
    if (c.text.starts_with(u"*")) {
      EXPECT_NE(mail.textBody.find(c.text.substr(1)), std::u16string::npos) << plat::WideToUtf8(mail.textBody);
    } else {
      EXPECT_EQ(mail.textBody, c.text);
    }
    EXPECT_EQ(!mail.htmlBody.empty(), c.html);
    ASSERT_EQ(mail.attachments.size(), c.listed.size());
    for (size_t i = 0; i < c.listed.size(); ++i) {
      EXPECT_EQ(mail.attachments[i].displayName, c.listed[i].first);
      EXPECT_EQ(Save(raw, mail.attachments[i], n++), c.listed[i].second);
    }
  }();
}

// A paragraph typed without line breaks arrives as the sender typed it:
// text without pictograms is broken only where a line would pass 998
// octets, and the reader joins nothing the sender did not write.
TEST_F(OracleTest, LongJapaneseParagraphArrivesAsTyped) {
  std::u16string paragraph;
  for (int i = 0; i < 30; ++i) paragraph += u"長い段落の文章です。";
  Email in;
  in.from = u"sender@example.com";
  in.to = {u"to@example.com"};
  in.subject = u"段落";
  in.textBody = paragraph + u"\r\n二行目。";
  std::string raw;
  ASSERT_TRUE(codec_.Encode(&in, &raw));
  const std::string file = root_.Host("\\paragraph.eml");
  plat::test::WriteHostFile(file, raw);
  std::string text;
  for (auto& row : ReadWithPython({file}))
    if (row[0] == "text") text = PythonText(row[1]);
  EXPECT_EQ(text, plat::WideToUtf8(paragraph) + "\n二行目。");
}

TEST_F(OracleTest, PythonEmailTestSuiteCorpus) {
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "libpython3.11-testsuite is not installed";
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("msg_") && name.ends_with(".txt")) paths.push_back(entry.path().string());
  }
  int files = 0, named = 0, n = 0;
  std::string raw, name;
  Email mail;
  std::vector<Enclosure> listed;
  std::map<std::string, int> seen;  // parts of one name match in order
  for (const auto& row : ReadWithPython(paths)) {
    if (row[0] == "file") {
      ++files;
      name = fs::path(row[1]).filename().string();
      raw = ReadMailFile(row[1]);
      EXPECT_TRUE(codec_.Decode(&mail, &raw)) << name << std::hex << " " << GetCorvaneError();
      listed = mail.attachments;
      listed.insert(listed.end(), mail.inlineFiles.begin(), mail.inlineFiles.end());
      seen.clear();
      continue;
    }
    if (row[0] != "part") continue;
    ++named;
    const Enclosure* found = nullptr;
    int skip = seen[row[1]]++;
    for (const Enclosure& e : listed)
      if (plat::WideToUtf8(e.displayName) == row[1] && skip-- == 0) found = &e;
    const bool text = row[4].starts_with("text/");
    if (!found && text && row[5] != "attachment" && !mail.textBody.empty()) continue;  // taken as the body
    ASSERT_NE(nullptr, found) << name << ": " << row[1];
    std::string bytes = Save(raw, *found, n++);
    // Unencoded parts are saved with CR LF line ends; these files have LF.
    if (found->transferEncoding != u"base64") std::erase(bytes, '\r');
    EXPECT_EQ(row[2], std::to_string(bytes.size())) << name << ": " << row[1];
    EXPECT_EQ(row[3], Md5Hex(bytes)) << name << ": " << row[1];
  }
  EXPECT_EQ(47, files);
  EXPECT_GT(named, 5);
}

// An HTML part without a charset label is read in the charset its document
// declares near its start, as a browser finds it; a label keeps its say.
TEST_F(OracleTest, UnlabelledHtmlReadsInTheCharsetItsDocumentDeclares) {
  const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";  // Привет
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
  const std::string docs[] = {
      "<html><head><meta charset=\"koi8-r\"></head><body><p id=t>" + koi8 + "</p>",
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><p id=t>" + cp1251 + "</p>",
      "<META HTTP-EQUIV=content-type CONTENT='text/html;charset=ISO-8859-7'><p id=t>\xE1\xE2\xE3</p>",  // αβγ
      "<meta content=\"text/html; charset='koi8-r'\" http-equiv=\"Content-Type\"><p id=t>" + koi8 + "</p>",
      "<meta charset=gb2312><p id=t>\xD6\xD0\xCE\xC4</p>",                                 // 中文
      "<meta charset=\"utf-16\"><p id=t>\xE6\x97\xA5\xE6\x9C\xAC</p>",                       // read as UTF-8
      // Comments, other tags' quoted values and names nobody knows are
      // looked past; a content needs its http-equiv, a charset does not.
      "<!-- <meta charset=\"koi8-r\"> --><meta charset=\"windows-1251\"><p id=t>" + cp1251 + "</p>",
      "<div title=\"<meta charset=koi8-r>\"><meta charset=\"windows-1251\"><p id=t>" + cp1251 + "</p>",
      "<meta charset=\"no-such-set\"><meta content=\"text/html; charset=windows-1251\"><meta charset=koi8-r>"
      "<p id=t>" + koi8 + "</p>",
      "<meta content=\"text/html; charset=koi8-r\" charset=\"windows-1251\"><p id=t>" + cp1251 + "</p>",
  };
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(docs); ++i) {
    files.push_back(root_.Host("\\doc" + std::to_string(i) + ".html"));
    plat::test::WriteHostFile(files.back(), docs[i]);
  }
  const auto rows = ReadWithPython(files, "html_charset_oracle.py");
  ASSERT_EQ(rows.size(), std::size(docs));
  auto shown = [&](const std::string& contentType, const std::string& html) {
    std::string raw = "From: a@example.jp\r\nSubject: x\r\nMIME-Version: 1.0\r\nContent-Type: " + contentType +
                      "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + html + "\r\n";
    Email mail;
    EXPECT_TRUE(codec_.Decode(&mail, &raw));
    const size_t open = mail.htmlBody.find(u"<p id=t>") + 8, close = mail.htmlBody.find(u"</p>");
    return open < close && close != std::u16string::npos
               ? plat::WideToUtf8(std::u16string_view(mail.htmlBody).substr(open, close - open))
               : std::string();
  };
  for (size_t i = 0; i < std::size(docs); ++i) {
    SCOPED_TRACE(docs[i]);
    ASSERT_EQ(rows[i].size(), 2u);
    EXPECT_NE(rows[i][0], "windows-1252") << "the browser found the declaration";
    EXPECT_EQ(shown("text/html", docs[i]), rows[i][1]);
  }
  // A declaration past the first 1024 bytes is not looked for; a labelled
  // part is read under its label.
  EXPECT_NE(shown("text/html", std::string(1024, ' ') + docs[0]), "Привет");
  EXPECT_EQ(shown("text/html; charset=shift_jis", "<meta charset=\"koi8-r\"><p id=t>\x93\xFA\x96\x7B</p>"), "日本");
}

}  // namespace

// The rows a script of testdata prints for one file, by their first field.
std::map<std::string, std::vector<std::vector<std::string>>> RowsOf(const std::string& file,
                                                                     const std::string& script) {
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  for (auto& row : ReadWithPython({file}, script)) rows[row[0]].push_back(row);
  return rows;
}

std::u16string PictogramOf(uint16_t sjis) {
  const char bytes[] = {static_cast<char>(sjis >> 8), static_cast<char>(sjis & 0xFF), 0};
  std::u16string out;
  ConvertCharsToWide(bytes, out);
  return out;
}

// What we send as other programs read it: Python's email package, mblaze's
// mshow and maildrop's reformime each show the subject, the sender's name,
// the text and the file names as composed and give each file's bytes; our
// own reader (the sent tray, a draft opened again) reads the same back.
TEST_F(OracleTest, ComposedMailReadsAsComposedInOtherPrograms) {
  struct File {
    std::u16string name;
    std::string bytes;
    std::u16string contentId;  // a picture the HTML shows
  };
  struct Case {
    const char* what;
    std::u16string subject, fromName, text, html;
    std::vector<File> files;
    std::string shownSubject, shownText;  // as readers show them (UTF-8)
    std::vector<std::string> wire;        // on the wire, in this order
  };
  std::u16string paragraph, url = u"https://example.jp/search?q=";
  for (int i = 0; i < 150; ++i) paragraph += u"長い段落の文章です。";
  while (url.size() < 1200) url += u"abcdefghij";
  std::string picture;
  for (int i = 0; i < 700; ++i) picture += static_cast<char>(i * 13);
  const std::u16string heart = PictogramOf(0xF040), gift = PictogramOf(0xF8E6);
  const std::vector<Case> cases = {
      {"plain Japanese", u"会議のお知らせ", u"山田 太郎", u"こんにちは。\r\n明日の会議は10時からです。", u"",
       {{u"資料.txt", "notes\n", u""}}, "会議のお知らせ", "こんにちは。\n明日の会議は10時からです。",
       {"Subject: =?iso-2022-jp?b?", "Content-Type: text/plain; charset=\"iso-2022-jp\"\r\n\r\n",
        "name=\"=?iso-2022-jp?b?", "filename*=UTF-8''%E8%B3%87%E6%96%99.txt\r\n"}},
      {"① and 髙", u"①髙橋さんの件", u"髙橋 ㈱", u"①番の資料を髙﨑さんへ。", u"", {{u"①一覧.txt", "1\n", u""}},
       "①髙橋さんの件", "①番の資料を髙﨑さんへ。",
       {"From: =?UTF-8?B?", "Subject: =?UTF-8?B?", "Content-Type: text/plain; charset=\"UTF-8\"\r\n",
        "Content-Transfer-Encoding: quoted-printable\r\n", "name=\"=?UTF-8?B?"}},
      {"long lines", u"長い行", u"", paragraph + u"\r\n" + url, u"", {}, "長い行",
       plat::WideToUtf8(paragraph) + "\n" + plat::WideToUtf8(url),
       {"Content-Type: text/plain; charset=\"iso-2022-jp\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"}},
      {"Japanese and half-width names", u"名前", u"", u"添付します。", u"",
       {{u"ﾃｽﾄ 半角.zip", std::string(300, 'z'), u""},
        {u"会議資料 2026年12月 第3四半期 最終版 (改訂済み) 社外秘.pdf", picture, u""}},
       "名前", "添付します。", {"filename*=UTF-8''%EF%BE%83%EF%BD%BD%EF%BE%84%20%E5%8D%8A%E8%A7%92.zip", "filename*0*=UTF-8''", "filename*1*="}},
      {"HTML with a picture and a file", u"HTML", u"", u"会議™ €5 – 資料",
       u"<p>会議™ €5 – 資料</p><img src=\"cid:pic1\">",
       {{u"pic.jpg", picture, u"pic1"}, {u"資料.txt", "notes\n", u""}}, "HTML", "会議? ?5 ? 資料",
       {"Content-Type: multipart/mixed;", "Content-Type: multipart/related;", "Content-Type: multipart/alternative;",
        "&#8482; &#8364;5 &#8211;", "--next_bound_r2123--", "Content-Disposition: attachment;", "--next_bound_m4345--"}},
      {"HTML in UTF-8", u"①の件", u"", u"①番",
       u"<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=iso-2022-jp\"></head>"
       u"<body>①番\u2122</body></html>",
       {}, "①の件", "①番",
       {"Content-Type: text/html; charset=\"UTF-8\""}},
      {"a pictogram subject", u"今日は" + heart + u"晴れ" + gift, u"", u"晴れ" + heart, u"", {},
       "今日は\u2764晴れ\U0001F381", "晴れ<#HEART>",
       {"Subject: =?iso-2022-jp?b?", "?=\r\n =?UTF-8?B?", "Content-Type: text/x-vornote; charset=\"iso-2022-jp\""}},
      {"controls in a forwarded subject", u"Fw: 会議\x1b$B\x0eの件\x01", u"", u"転送します。", u"", {},
       "Fw: 会議$Bの件", "転送します。", {"Subject: =?iso-2022-jp?b?"}},
  };
  auto escaped = [](std::string s) {
    for (size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2) s.replace(at, 1, "\\n");
    return s;
  };
  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.what);
    Email in;
    in.from = u"sender@example.com";
    in.fromName = c.fromName;
    in.to = {u"to@example.com"};
    in.subject = c.subject;
    in.textBody = c.text;
    in.htmlBody = c.html;
    std::vector<std::vector<std::string>> parts;  // name, size, MD5
    for (const File& f : c.files) {
      plat::test::WriteHostFile(root_.Host("\\" + plat::WideToUtf8(f.name)), f.bytes);
      Enclosure e;
      e.folder = u"\\";
      e.name = f.name;
      e.contentId = f.contentId;
      (f.contentId.empty() ? in.attachments : in.inlineFiles).push_back(e);
      parts.push_back({plat::WideToUtf8(f.name), std::to_string(f.bytes.size()), Md5Hex(f.bytes)});
    }
    std::sort(parts.begin(), parts.end());
    std::string raw;
    ASSERT_TRUE(codec_.Encode(&in, &raw));
    size_t at = 0;
    for (const std::string& piece : c.wire) {
      const size_t found = raw.find(piece, at);
      EXPECT_NE(found, std::string::npos) << piece << "\n" << raw;
      if (found != std::string::npos) at = found + piece.size();
    }
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char b) { return (b & 0x80) == 0; })) << raw;
    for (size_t from = 0, end; (end = raw.find("\r\n", from)) != std::string::npos; from = end + 2)
      EXPECT_LE(end - from, 998u);
    const std::string file = root_.Host("\\case" + std::to_string(n) + ".eml");
    plat::test::WriteHostFile(file, raw);

    auto python = RowsOf(file, "mime_oracle.py");
    ASSERT_EQ(python["subject"].size(), 1u);
    EXPECT_EQ(python["subject"][0][1], c.shownSubject);
    ASSERT_EQ(python["from"].size(), 1u);
    EXPECT_EQ(python["from"][0][2], plat::WideToUtf8(c.fromName));
    if (python["text"].empty()) {
      // Pictogram text: a type Python does not take for the body (mshow
      // shows its text below).
      ASSERT_EQ(python["leaf"].size(), 1u);
      EXPECT_EQ(python["leaf"][0][4], "text/x-vornote");
    } else {
      EXPECT_EQ(PythonText(python["text"][0][1]), c.shownText);
    }
    if (!c.html.empty()) {
      ASSERT_EQ(python["html"].size(), 1u);
      const std::string shown = python["html"][0][1];
      EXPECT_TRUE(shown.find("会議&#8482; &#8364;5 &#8211; 資料") != std::string::npos ||
                  shown.find("charset=UTF-8\"></head><body>①番\u2122</body>") != std::string::npos)
          << shown;
    }
    std::vector<std::vector<std::string>> got;
    for (const auto& row : python["part"]) got.push_back({row[1], row[2], row[3]});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, parts);

    auto readers = RowsOf(file, "mail_readers.py");
    ASSERT_EQ(readers["mshow-subject"].size(), 1u);
    EXPECT_EQ(readers["mshow-subject"][0][1], c.shownSubject);
    ASSERT_EQ(readers["mshow-from"].size(), 1u);
    EXPECT_EQ(readers["mshow-from"][0][1].rfind(plat::WideToUtf8(c.fromName), 0), 0u) << readers["mshow-from"][0][1];
    ASSERT_EQ(readers["mshow-body"].size(), 1u);
    EXPECT_NE(readers["mshow-body"][0][1].find(escaped(c.shownText)), std::string::npos) << readers["mshow-body"][0][1];
    for (const char* reader : {"mshow-part", "reformime-part"}) {
      got.clear();
      for (const auto& row : readers[reader]) got.push_back({row[1], row[2], row[3]});
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, parts) << reader;
    }

    Email back;
    ASSERT_TRUE(codec_.Decode(&back, &raw));
    EXPECT_EQ(plat::WideToUtf8(PictogramsAsUnicode(back.subject)), c.shownSubject);
    EXPECT_EQ(back.fromName, c.fromName);
    if (c.html.empty()) {
      EXPECT_EQ(back.textBody, c.text);
    }
    std::vector<std::u16string> names, listed;
    for (const File& f : c.files) names.push_back(f.name);
    for (const std::vector<Enclosure>* list : {&back.attachments, &back.inlineFiles})
      for (const Enclosure& e : *list) listed.push_back(e.displayName);
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
  }
}
