// Checks against an independent parser, Python's standard email package:
// messages we compose read the same there, and the messages of Python's own
// email test suite decode here with the same named parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Md5.h"
#include "corvane/mime/MimeOracle_test.h"
#include "corvane/store/CorvaneError.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = "/usr/lib/python3.11/test/test_email/data";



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

}  // namespace
