/*
 * Runs the importer against a real account in a temporary store and compares what lands in the
 * target folder with the files it came from. The fixture opens account, storage and target folder
 * in that order and attaches a recorder that turns the progress calls into one string, so a whole
 * run can be checked with a single comparison. The tests cover a round trip through the exporter,
 * files that are skipped, undated mail, wrong settings and cancelling, and mail from Python's test
 * suite. Python also serves as a second reader of the exported files.
 */
#include "corvane/store/NXMessageImporter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "corvane/mime/Email.h"
#include "corvane/mime/EmlCompose.h"
#include "corvane/mime/Md5.h"
#include "corvane/mime/MimeOracle_test.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXAccountCreator.h"
#include "corvane/store/NXAccountInfoInterface.h"
#include "corvane/store/NXClassifierTestSupport_test.h"
#include "corvane/store/NXFolderInterface.h"
#include "corvane/store/NXMessageExporter.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXStorageInterface.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/text/CodePage.h"

namespace {

namespace fs = std::filesystem;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Folder = std::unique_ptr<NXFolderInterface>;
using Ids = std::vector<uint32_t>;
// Id of the folder that holds the source messages of the round trip, apart from the target folder.
constexpr uint32_t kInbox = 1;

// Writes a run as text: two files imported without trouble give "S2 1 2 E0", and a run cancelled
// after two of four gives "S4 1 2 E1".
struct Recorder : NXMessageImporter::Notification {
  void OnStart(uint32_t total) override { log += "S" + std::to_string(total); }
  void OnStep(uint32_t done) override {
    log += " " + std::to_string(done);
    // Steps count from 1, so a cancelAt of 0 means never. The call comes from inside Fire, on its
    // own thread, so the flag is set before the next file is looked at.
    if (cancelAt && done == cancelAt) importer->Cancel();
  }
  void OnEnd(uint32_t cancelled) override { log += " E" + std::to_string(cancelled); }
  std::string log;
  uint32_t cancelAt = 0;
  NXMessageImporter* importer = nullptr;
};

// The digest is read from the context after MD5Final. Each snprintf writes two digits and a zero
// that the next one overwrites, so 16 bytes need 32 characters plus the last zero.
std::string Md5Hex(const std::string& bytes) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, bytes.data(), bytes.size());
  MD5Final(&ctx);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", ctx.buffer[i]);
  return hex;
}


std::u16string Wide(const std::string& utf8) { return plat::Utf8ToWide(utf8); }

// Gives each test its own account with an empty folder "imported" and a directory \In for mail
// files. The importer keeps bare pointers to the folder and the recorder, so both must be alive
// during Fire.
class ImporterTest : public service_test::RamAccountTest {
 protected:
  void SetUp() override {
    RamAccountTest::SetUp();
    // Fixes local time at UTC+9 without daylight saving, so date checks do not depend on the
    // machine. The C library takes up the new value through tzset.
    setenv("TZ", "JST-9", 1);
    tzset();
    ASSERT_TRUE(NXAccountCreator().CreateFolders(u"mail")) << std::hex << GetCorvaneError();
    account_.reset(NXAccountInfoInterface::OpenAccountInfo(u"mail", u""));
    ASSERT_TRUE(account_);
    store_.reset(account_->OpenStorage());
    ASSERT_TRUE(store_);
    Folder root(store_->OpenRootFolder());
    uint32_t id = 0;
    ASSERT_TRUE(root->CreateFolder(u"imported", &id));
    target_.reset(store_->OpenFolder(id));
    ASSERT_TRUE(target_);
    ASSERT_TRUE(plat::CreateDirectory(u"\\In"));
    recorder_.importer = &importer_;
    importer_.RegisterNotification(&recorder_);
  }
  // Handles are released before what they were opened from: folder, storage, account, and only
  // then the base fixture.
  void TearDown() override {
    target_.reset();
    store_.reset();
    account_.reset();
    RamAccountTest::TearDown();
  }
  // The tests index this list by import order: ids[i] is taken to be the message made from the
  // i-th imported file.
  Ids Imported() {
    Ids ids;
    EXPECT_TRUE(target_->GetMessageIds(&ids));
    return ids;
  }
  // A message that cannot be opened fails the expectation and yields an empty string instead of a
  // null access.
  std::string Text(uint32_t id) {
    std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(id));
    std::string text;
    EXPECT_TRUE(m && m->Read(&text));
    return text;
  }
  // Writes through the host path but returns the device path, which is the form SetSource takes.
  std::u16string PutFile(const std::string& name, const std::string& bytes) {
    WriteHostFile(Root("\\In\\" + name), bytes);
    return u"\\In\\" + Wide(name);
  }

  std::unique_ptr<NXAccountInfoInterface> account_;
  std::unique_ptr<NXStorageInterface> store_;
  Folder target_;
  NXMessageImporter importer_;
  Recorder recorder_;
};

// Mail of three kinds: Japanese text, HTML, binary attachments.
Email Record(int i, const std::string& attachmentDir) {
  // The content depends only on `i`, so a later check can build the expected record again from the
  // file number. For example, 5 has a cc entry (odd) and an attachment (5 % 3 is 2), while 4 has
  // HTML and no cc.
  Email e;
  const std::u16string n = Wide(std::to_string(i));
  e.from = u"taro" + n + u"@example.jp";
  e.fromName = u"山田 太郎";
  e.to = {u"hanako@example.jp", u"jiro" + n + u"@example.com"};
  if (i % 2) e.cc = {u"cc@example.org"};
  e.subject = u"会議のお知らせ その" + n;
  e.textBody = u"こんにちは。\r\n第" + n + u"回の会議は10時からです。";
  if (i % 3 == 1) e.htmlBody = u"<html><body><p>こんにちは <b>" + n + u"</b></p></body></html>";
  if (i % 3 == 2) {
    Enclosure a;
    a.folder = Wide(attachmentDir);
    a.name = u"資料" + n + u".bin";
    e.attachments.push_back(a);
  }
  return e;
}

// Length and start both depend on `i`, so swapped attachments show up: for 2 there are 3002 bytes
// beginning 2, 33, 64. As 31 is odd, the sequence passes through all 256 byte values, zero
// included.
std::string AttachmentBytes(int i) {
  std::string b;
  for (int k = 0; k < 3000 + i; ++k) b += static_cast<char>((k * 31 + i) & 0xFF);
  return b;
}

// Each record is encoded, stored in the inbox, exported to a file and imported from it. The result
// is compared with the first encoded text, then field by field, and at last the files are read by
// Python.
TEST_F(ImporterTest, ExportedMessagesImportToTheSameRecordsAndReadTheSameInPython) {
  constexpr int kCount = 300;
  ASSERT_TRUE(plat::CreateDirectory(u"\\Att"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\Out"));
  std::vector<std::string> raws;
  std::vector<std::unique_ptr<NXMessageInterface>> handles;
  std::vector<NXMessageInterface*> source;
  {
    Folder inbox(store_->OpenFolder(kInbox));
    EmlCompose codec;
    for (int i = 0; i < kCount; ++i) {
      Email e = Record(i, "\\Att\\");
      // The record carries only folder and name of an attachment, so its bytes must be on disk
      // before Encode.
      if (!e.attachments.empty()) WriteHostFile(Root("\\Att\\" + plat::WideToUtf8(e.attachments[0].name)),
                                                AttachmentBytes(i));
      std::string raw;
      ASSERT_TRUE(codec.Encode(&e, &raw));
      uint32_t id = 0;
      ASSERT_TRUE(inbox->CreateMessage(&id, raw.size()));
      handles.emplace_back(inbox->OpenMessage(id));
      ASSERT_TRUE(handles.back()->Write(raw));
      // `source` borrows the pointers that `handles` owns, so the handles must stay until the
      // export has run.
      source.push_back(handles.back().get());
      raws.push_back(raw);
    }
  }
  NXMessageExporter exporter;
  ASSERT_TRUE(exporter.SetSource(source));
  ASSERT_TRUE(exporter.SetDestination(u"\\Out"));
  ASSERT_TRUE(exporter.Fire()) << std::hex << GetCorvaneError();
  handles.clear();

  std::vector<std::u16string> files;
  std::vector<std::string> hostFiles;
  char name[32];
  for (int i = 0; i < kCount; ++i) {
    // Relies on the exporter numbering its files from 0 in source order: EML00000.eml to
    // EML00299.eml.
    std::snprintf(name, sizeof name, "EML%05d.eml", i);
    files.push_back(u"\\Out\\" + Wide(name));
    // The same file under two names: the importer takes the device path, Python the host path.
    hostFiles.push_back(Root(std::string("\\Out\\") + name));
  }
  ASSERT_TRUE(importer_.SetSource(files));
  ASSERT_TRUE(importer_.SetDestination(target_.get()));
  ASSERT_TRUE(importer_.Fire()) << std::hex << GetCorvaneError();
  EXPECT_TRUE(recorder_.log.starts_with("S300 1 2 3 ")) << recorder_.log;
  EXPECT_TRUE(recorder_.log.ends_with(" 299 300 E0")) << recorder_.log;

  Ids ids = Imported();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCount));
  EmlCompose codec;
  for (int i = 0; i < kCount; ++i) {
    const std::string text = Text(ids[i]);
    // Compared inside ASSERT_TRUE, so a mismatch prints only the index and not two whole mails.
    ASSERT_TRUE(text == raws[i]) << i;
    Email before, after;
    ASSERT_TRUE(codec.Decode(&before, &raws[i]));
    ASSERT_TRUE(codec.Decode(&after, &text));
    EXPECT_EQ(after.subject, before.subject);
    EXPECT_EQ(after.from, before.from);
    EXPECT_EQ(after.fromName, before.fromName);
    EXPECT_EQ(after.to, before.to);
    EXPECT_EQ(after.cc, before.cc);
    EXPECT_EQ(after.textBody, before.textBody);
    EXPECT_EQ(after.htmlBody, before.htmlBody);
    ASSERT_EQ(after.attachments.size(), before.attachments.size());
    for (size_t k = 0; k < after.attachments.size(); ++k)
      EXPECT_EQ(after.attachments[k].displayName, before.attachments[k].displayName);

    std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(ids[i]));
    NXMessageInterface::Attributes a;
    // The mask selects what GetAttributes fills in, so it must be set before the call.
    a.mask = NXMessageInterface::kAllFields;
    ASSERT_TRUE(m->GetAttributes(&a));
    EXPECT_EQ(a.unread, 1);
    EXPECT_EQ(a.protect, 0);
    EXPECT_EQ(a.partial, 0);
    EXPECT_EQ(a.originKind, NXMessageInterface::kOriginImported);
    EXPECT_EQ(a.attachment, before.attachments.empty() ? 0 : 1);
    EXPECT_EQ(a.uniqueId, "");
    // Every record has two To addresses; the attribute keeps the first alone.
    EXPECT_EQ(a.recipient, u"hanako@example.jp");
    EXPECT_EQ(a.sender, before.from);
    // The decoded date is local and the stored one UTC, so the expected value is shifted first. At
    // UTC+9 a mail of 08:00 is stored as 23:00 of the day before.
    EXPECT_EQ(a.date.wYear, NXMessageInterface::LocalTimeToSystemTime(before.date).wYear);
    EXPECT_EQ(a.date.wHour, NXMessageInterface::LocalTimeToSystemTime(before.date).wHour);
  }

  // An independent reader sees the same subject, addresses and attachment
  // bytes in the exported files.
  int file = -1;
  std::map<int, int> parts;
  for (const auto& row : ReadWithPython(hostFiles)) {
    if (row[0] == "file") {
      ++file;
      // Stops at once if the order differs, since every later row would be held against the wrong
      // record.
      ASSERT_EQ(row[1], hostFiles[file]);
      continue;
    }
    // The directory is left empty because only the attachment's name is compared here.
    const Email e = Record(file, "");
    if (row[0] == "subject") {
      EXPECT_EQ(Wide(row[1]), e.subject) << file;
    } else if (row[0] == "from") {
      EXPECT_EQ(Wide(row[1]), e.from) << file;
      EXPECT_EQ(Wide(row[2]), e.fromName) << file;
    } else if (row[0] == "to") {
      // A row carries one address, so it is looked up in the list and not compared by position.
      EXPECT_NE(std::find(e.to.begin(), e.to.end(), Wide(row[1])), e.to.end()) << file;
    } else if (row[0] == "part") {
      ++parts[file];
      ASSERT_EQ(e.attachments.size(), 1u) << file;
      EXPECT_EQ(Wide(row[1]), e.attachments[0].name) << file;
      EXPECT_EQ(row[3], Md5Hex(AttachmentBytes(file))) << file;
    }
  }
  EXPECT_EQ(file, kCount - 1);
  // Only numbers with i % 3 equal to 2 have an attachment: 2, 5, up to 299, which makes 100 of 300
  // files.
  EXPECT_EQ(parts.size(), static_cast<size_t>(kCount / 3));
}

// A folder of mail from other programs holds files that are no mail: each
// is passed over and named, and every other file is imported.
TEST_F(ImporterTest, BadFilesAreSkippedAndNamedAndTheRestImported) {
  const std::string good = "From: a@example.jp\r\nDate: Tue, 1 Dec 2009 10:00:00 +0900\r\nSubject: ok\r\n\r\nhi\r\n";
  const std::string noFrom = "To: a@example.jp\r\nDate: Tue, 1 Dec 2009 10:00:00 +0900\r\nSubject: x\r\n\r\nhi\r\n";
  // The S number counts all files given, the steps only those imported. Four files with the second
  // one bad give "S4 1 2 3 E0", so the last step is below the total.
  struct Case {
    const char* what;
    std::vector<std::string> bytes;  // "<missing>": a file that is not there
    uint32_t code;
    std::string log;
    size_t imported;
    std::vector<size_t> skipped;  // indexes into bytes
  } cases[] = {
      {"all good", {good, good + std::string("\0trailing", 9)}, CRVN_SUCCESS, "S2 1 2 E0", 2, {}},
      {"an empty file", {good, ""}, CRVN_ERR_IMP_EMPTY_FILE, "S2 1 E0", 1, {1}},
      {"no From", {good, noFrom, good, good}, CRVN_ERR_IMP_NOT_A_MAIL, "S4 1 2 3 E0", 3, {1}},
      {"a file that is not there", {"<missing>"}, CRVN_ERR_IMP_FILE_OPEN, "S1 E0", 0, {0}},
      {"two bad files, the first one's code", {"", good, noFrom}, CRVN_ERR_IMP_EMPTY_FILE, "S3 1 E0", 1, {0, 2}},
  };
  // An importer of `paths` into the target, heard by `rec`.
  auto prepare = [&](NXMessageImporter& importer, Recorder& rec, const std::vector<std::u16string>& paths) {
    ASSERT_TRUE(importer.RegisterNotification(&rec));
    ASSERT_TRUE(importer.SetSource(paths));
    ASSERT_TRUE(importer.SetDestination(target_.get()));
  };
  auto skippedPaths = [](const NXMessageImporter& importer) {
    std::vector<std::u16string> out;
    for (const auto& s : importer.GetSkippedFiles()) out.push_back(s.path);
    return out;
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::u16string> paths;
    // `n` runs on across the cases, so no case overwrites a file of an earlier one.
    for (const std::string& b : c.bytes)
      paths.push_back(b == "<missing>" ? u"\\In\\none.eml" : PutFile("f" + std::to_string(n++) + ".eml", b));
    NXMessageImporter importer;
    Recorder rec;
    ASSERT_NO_FATAL_FAILURE(prepare(importer, rec, paths));
    // The target folder is shared by all cases and keeps filling, so each case is judged by the
    // growth in its count.
    const Ids before = Imported();
    SetCorvaneError(0);
    EXPECT_EQ(importer.Fire(), c.code == CRVN_SUCCESS) << c.what;
    if (c.code != CRVN_SUCCESS) {
      EXPECT_EQ(importer.GetErrorInfo(), c.code) << c.what;
    }
    EXPECT_EQ(rec.log, c.log) << c.what;
    EXPECT_EQ(Imported().size() - before.size(), c.imported) << c.what;
    std::vector<std::u16string> skipped;
    for (size_t k : c.skipped) skipped.push_back(paths[k]);
    EXPECT_EQ(skippedPaths(importer), skipped) << c.what;
  }
  // A zero byte is stored as a space: nothing after it is lost.
  EXPECT_EQ(Text(Imported()[1]), good + " trailing");

  // A bad file amid more files than are read ahead at once.
  std::vector<std::u16string> many;
  std::string log = "S41";
  // The bad file is number 20 of 0 to 40. Steps still run from 1 to 40 without a gap: file 19
  // reports step 20 and file 21 reports step 21.
  for (int i = 0; i < 41; ++i) {
    many.push_back(PutFile("m" + std::to_string(i) + ".eml", i == 20 ? noFrom : good));
    if (i < 40) log += " " + std::to_string(i + 1);
  }
  NXMessageImporter importer;
  Recorder rec;
  ASSERT_NO_FATAL_FAILURE(prepare(importer, rec, many));
  const Ids before = Imported();
  EXPECT_FALSE(importer.Fire());
  EXPECT_EQ(importer.GetErrorInfo(), CRVN_ERR_IMP_NOT_A_MAIL);
  EXPECT_EQ(rec.log, log + " E0");
  EXPECT_EQ(Imported().size() - before.size(), 40u);
  EXPECT_EQ(skippedPaths(importer), std::vector<std::u16string>{many[20]});
}

// A mail without a Date is dated by its file, as the person saved it, not by
// the moment of the import; its text is stored unchanged.
TEST_F(ImporterTest, AMailWithoutADateTakesItsFilesTime) {
  const std::string noDate = "From: a@example.jp\r\nSubject: undated\r\n\r\nhi\r\n";
  const std::u16string path = PutFile("undated.eml", noDate);
  // 400 days is more than a year, so a message dated at the time of import cannot match the year,
  // month and day checked below.
  std::filesystem::last_write_time(Root("\\In\\undated.eml"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  ASSERT_TRUE(importer_.SetSource({path}));
  ASSERT_TRUE(importer_.SetDestination(target_.get()));
  ASSERT_TRUE(importer_.Fire()) << std::hex << GetCorvaneError();
  ASSERT_EQ(Imported().size(), 1u);
  EXPECT_EQ(Text(Imported()[0]), noDate);
  std::unique_ptr<NXMessageInterface> m(store_->OpenMessage(Imported()[0]));
  NXMessageInterface::Attributes a;
  a.mask = NXMessageInterface::kAllFields;
  ASSERT_TRUE(m->GetAttributes(&a));
  // The same 400 days, split as UTC because the stored date is UTC. Only the day is compared, not
  // the time of day.
  const time_t when = time(nullptr) - 400 * 24 * 3600;
  struct tm utc;
  gmtime_r(&when, &utc);
  EXPECT_EQ(a.date.wYear, utc.tm_year + 1900);
  EXPECT_EQ(a.date.wMonth, utc.tm_mon + 1);
  EXPECT_EQ(a.date.wDay, utc.tm_mday);
}

// The first half walks through the settings one refusal at a time; a missing source is reported
// before a missing destination. The second half cancels a run and starts it again.
TEST_F(ImporterTest, SettingsAndCancel) {
  NXMessageImporter fresh;
  EXPECT_FALSE(fresh.Fire());
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NO_SOURCE);
  EXPECT_FALSE(fresh.SetSource({}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_EMPTY_SOURCE);
  // The copy stops at the empty path, so b.eml is not taken over but a.eml is. That is why the
  // next Fire gets past the source check.
  EXPECT_FALSE(fresh.SetSource({u"\\In\\a.eml", u"", u"\\In\\b.eml"}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_EMPTY_PATH);
  EXPECT_FALSE(fresh.Fire());  // the path before the empty one was kept
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NO_DESTINATION);
  EXPECT_FALSE(fresh.SetDestination(nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NULL_FOLDER);
  EXPECT_FALSE(fresh.RegisterNotification(nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NULL_LISTENER);

  std::vector<std::u16string> paths;
  for (int i = 0; i < 4; ++i)
    paths.push_back(PutFile("c" + std::to_string(i) + ".eml", "From: a@example.jp\r\nDate: Tue, 1 Dec 2009 10:00:00 "
                                                              "+0900\r\nSubject: " + std::to_string(i) + "\r\n\r\nx\r\n"));
  ASSERT_TRUE(importer_.SetSource(paths));
  ASSERT_TRUE(importer_.SetDestination(target_.get()));
  // Cancel is called during step 2 and noticed before the third file, so two messages stay in the
  // folder.
  recorder_.cancelAt = 2;
  EXPECT_FALSE(importer_.Fire());
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_CANCELLED);
  EXPECT_EQ(recorder_.log, "S4 1 2 E1");
  EXPECT_EQ(Imported().size(), 2u);
  // Without this the second run's text would be added to the first one's.
  recorder_.log.clear();
  EXPECT_FALSE(importer_.Fire());  // the flag stays set
  EXPECT_EQ(recorder_.log, "S4 E1");
  EXPECT_EQ(Imported().size(), 2u);
}

// Files written by another program: the messages of Python's own email test
// suite. Each one with a sender imports with its text unchanged; those
// without one are refused as no mail.
TEST_F(ImporterTest, PythonEmailTestSuiteMessagesImport) {
  const fs::path corpus = "/usr/lib/python3.11/test/test_email/data";
  // The corpus lies outside the project, so a machine without it skips the test and does not fail.
  if (!fs::exists(corpus)) GTEST_SKIP() << "libpython3.11-testsuite is not installed";
  std::vector<std::string> hostFiles;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("msg_") && name.ends_with(".txt")) hostFiles.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes every run import in the same order.
  std::sort(hostFiles.begin(), hostFiles.end());
  // Keyed by host path. A file for which Python finds no sender has no entry, and operator[] then
  // gives false, meaning a refusal is expected.
  std::map<std::string, bool> hasFrom;
  std::string current;
  for (const auto& row : ReadWithPython(hostFiles)) {
    if (row[0] == "file") current = row[1];
    // "From: X <>" (a bounce) names no sender.
    if (row[0] == "from" && !row[1].empty() && row[1] != "<>") hasFrom[current] = true;
  }
  int imported = 0, refused = 0;
  for (const std::string& host : hostFiles) {
    const std::string name = fs::path(host).filename().string();
    std::string bytes = ReadHostFile(host);
    const std::u16string path = PutFile(name, bytes);
    // One importer and one file per run, so the result and error word of Fire speak for that file
    // alone.
    NXMessageImporter importer;
    ASSERT_TRUE(importer.SetSource({path}));
    ASSERT_TRUE(importer.SetDestination(target_.get()));
    const bool ok = importer.Fire();
    if (hasFrom[host]) {
      ASSERT_TRUE(ok) << name << std::hex << " " << GetCorvaneError();
      // The expected text gets the change the importer makes: each zero byte becomes a space and
      // the length stays the same.
      std::replace(bytes.begin(), bytes.end(), '\0', ' ');
      EXPECT_TRUE(Text(Imported().back()) == bytes) << name;
      ++imported;
    } else {
      EXPECT_FALSE(ok) << name;
      EXPECT_EQ(GetCorvaneError(), CRVN_ERR_IMP_NOT_A_MAIL) << name;
      ++refused;
    }
  }
  // Ties the test to a corpus of 47 matching files; with another number in the directory it fails
  // here.
  EXPECT_EQ(imported + refused, 47);
  EXPECT_EQ(static_cast<size_t>(imported), Imported().size());
  // Allows at most 12 refusals, so a reader that finds hardly any senders cannot make the test
  // pass by agreeing with mass refusal.
  EXPECT_GE(imported, 35);
}

}  // namespace
