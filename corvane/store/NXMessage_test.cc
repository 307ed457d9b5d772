/*
 * Runs a stored message through NXMessageInterface and compares the outcome with the raw bytes on
 * the host disk: the .eml under DATA, and the list line and cache record under TREE. The fixture
 * builds a store with one folder and one message; a test then writes through the handle and reads
 * the files directly, or damages a file first and checks how the handle answers. An .eml is a
 * 256-byte header followed by the text, so offsets below 256 pick header fields and substr(256) is
 * the text. Failures are told apart by the shared error state, which is read right after the
 * failing call.
 */
#include "corvane/store/NXMessage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include "corvane/mime/Email.h"
#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageCodecStub.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "platform/debug/DebugCapture.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;
using Attr = NXMessageInterface::Attributes;

// Copies the value's bytes in the machine's own order, so on a little-endian host U32(0x1002) is
// 02 10 00 00.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

class MessageTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    // POSIX turns the sign round: JST-9 is nine hours ahead of UTC, without daylight saving. The
    // hours expected in the date tests depend on it.
    setenv("TZ", "JST-9", 1);
    tzset();
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    ASSERT_TRUE(owner_.CreateFolderFiles(1));
    ASSERT_EQ(set_.Load(u"\\S", &owner_), CRVN_SUCCESS);
    ASSERT_TRUE(owner_.CreateMessageIn(set_, 1, 100, &id_));
    handle_ = std::make_unique<NXMessageInterface>(set_.OpenMessage(id_));
  }
  std::string File() { return ReadHostFile(root_.Host("/S/DATA/00/00.eml")); }
  void Put(const std::string& bytes) { WriteHostFile(root_.Host("/S/DATA/00/00.eml"), bytes); }
  std::string List() { return ReadHostFile(root_.Host("/S/TREE/01/00.msg")); }
  // An unchanged inode shows that the list was not replaced by a new file, which equal contents
  // alone could not prove.
  ino_t ListInode() {
    struct stat st {};
    ::stat(root_.Host("/S/TREE/01/00.msg").c_str(), &st);
    return st.st_ino;
  }
  // A file of an older header version with the unread flag set.
  void PutOld(uint32_t version) {
    std::string f = File();
    f.replace(12, 4, U32(version));
    f[16] = 1;
    // Puts a 7 where newer versions keep the origin kind. A 0x1000 header has no such field, so
    // the 7 must be ignored there; a 0x1001 header has it, so the 7 must survive an upgrade.
    f[136] = 7;
    Put(f);
  }

  // The declaration order matters: members are destroyed in reverse, so the handle goes before the
  // set it was opened from, and the set before the owner given to its Load.
  NXMessageSetSimpleOwner owner_{u"\\S"};
  NXMessageSet set_;
  uint32_t id_ = 0;
  std::unique_ptr<NXMessageInterface> handle_;
};

TEST_F(MessageTest, RawTextIsStoredAfterTheHeaderAndReadOnce) {
  const std::string header = File();
  ASSERT_EQ(header.size(), 256u);
  ASSERT_TRUE(handle_->Write("Subject: hi\r\n\r\nbody\r\n"));
  EXPECT_TRUE(File() == header + "Subject: hi\r\n\r\nbody\r\n");
  std::string text;
  ASSERT_TRUE(handle_->Read(&text));
  EXPECT_EQ(text, "Subject: hi\r\n\r\nbody\r\n");
  // Reading at the end is a success with empty text, not a failure. SeekToHead goes back to the
  // start of the text, not of the header, hence 13 + 2 + 6 = 21 bytes below.
  ASSERT_TRUE(handle_->Read(&text));
  EXPECT_EQ(text, "");
  handle_->SeekToHead();
  ASSERT_TRUE(handle_->Read(&text));
  EXPECT_EQ(text.size(), 21u);

  // Every holder shares the position.
  NXMessageInterface second(set_.OpenMessage(id_));
  ASSERT_TRUE(second.Read(&text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(handle_->Read(nullptr));
  EXPECT_EQ(handle_->GetErrorInfo(), CRVN_INT_MISSING_ARGUMENT);
}

TEST_F(MessageTest, AShortFileReadsAsMalformedAndAWriteMendsIt) {
  Put("QUILLO");
  plat::DebugCapture trace;
  std::string text;
  EXPECT_FALSE(handle_->Read(&text));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_FMTILLGL_EML);
  EXPECT_EQ(trace.Entries().back(), "----NXMessage::fseek() Error wfopen() CRVN_ERR_STG_FILE_FMTILLGL_EML\r\n");
  // Write does not need a valid header to start from: it lays down a new one of version 0x1002,
  // giving 256 + 4 = 260 bytes.
  ASSERT_TRUE(handle_->Write("text"));
  EXPECT_EQ(File().substr(0, 16), "QUILLOEMLFMT" + U32(0x1002));
  EXPECT_EQ(File().size(), 260u);

  // A file that is gone has its own error code, distinct from that of a file too short for its
  // header.
  plat::DeleteFile(u"\\S\\DATA\\00\\00.eml");
  EXPECT_FALSE(handle_->Read(&text));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_REPLACE_NO_FILE_EML);
}

TEST_F(MessageTest, OldHeadersAreReportedAndUpgradedOnlyWithTheirMissingFields) {
  PutOld(0x1000);
  const std::string old = File();
  Attr a;
  a.mask = NXMessageInterface::kUnread | NXMessageInterface::kOriginKind;
  EXPECT_FALSE(handle_->GetAttributes(&a));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_OLD_HEADER_FORMAT);
  EXPECT_EQ(a.unread, 1);
  // The default for a header without the field, not the 7 lying in the file.
  EXPECT_EQ(a.originKind, 2u);
  // Two bits, for the origin kind and the removed flag: missing reports what the header version
  // lacks, even though the mask asked for just one of them.
  EXPECT_EQ(a.missing, 0x1800u);

  // Supplies one of the two missing fields, so the upgrade is refused as a whole; the protect
  // flag, which the old header could hold, is not written either.
  Attr lacking;
  lacking.mask = NXMessageInterface::kAttachmentsRemoved | NXMessageInterface::kProtect;
  lacking.protect = 1;
  EXPECT_FALSE(handle_->SetAttributes(lacking));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_OLD_HEADER_FORMAT);
  EXPECT_TRUE(File() == old);

  Attr upgrade;
  // Feeding the reported missing mask back is the way to upgrade. The removed flag keeps its
  // default of 0, which lands at offset 140, right after the four bytes of the origin kind.
  upgrade.mask = a.missing;
  upgrade.originKind = NXMessageInterface::kOriginReceived;
  ASSERT_TRUE(handle_->SetAttributes(upgrade));
  std::string now = File();
  EXPECT_EQ(now.substr(12, 4), U32(0x1002));
  EXPECT_EQ(now.substr(136, 5), U32(1) + std::string(1, '\0'));
  Attr back;
  back.mask = NXMessageInterface::kHeaderFields;
  EXPECT_TRUE(handle_->GetAttributes(&back));
  EXPECT_EQ(back.unread, 1);

  PutOld(0x1001);  // needs only the removed flag
  Attr removed;
  removed.mask = NXMessageInterface::kAttachmentsRemoved;
  ASSERT_TRUE(handle_->SetAttributes(removed));
  EXPECT_EQ(File().substr(136, 4), U32(7));

  // Spoils the last letter of the 12-byte signature and keeps the rest. Reading and setting
  // attributes both fail, but with different codes.
  Put(std::string("QUILLOEMLFMX") + File().substr(12));
  EXPECT_FALSE(handle_->GetAttributes(&back));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_UNKNOWN_FORMAT_EML);
  EXPECT_FALSE(handle_->SetAttributes(removed));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_FILE_FMTILLGL_EML);
}

TEST_F(MessageTest, HeaderFieldsAreWrittenByteExactAndFlagsReachTheList) {
  Attr a;
  a.mask = NXMessageInterface::kHeaderFields;
  a.unread = 1;
  a.attachment = 1;
  a.protect = 1;
  a.date = plat::SYSTEMTIME{2023, 12, 0, 31, 23, 59, 58, 7};
  a.uniqueId = std::string(120, 'u');
  a.originKind = 4;
  ASSERT_TRUE(handle_->SetAttributes(a));
  std::string f = File();
  // The four flag bytes from offset 16 are unread, attachment, partial and protect.
  EXPECT_EQ(f.substr(16, 4), std::string("\x01\x01\x00\x01", 4));
  EXPECT_EQ(f.substr(20, 16), std::string(reinterpret_cast<const char*>(&a.date), 16));
  // The unique id has a fixed field of 100 bytes, from 36 to 135. The 120 given are cut to fill it
  // with no terminating zero, and the origin kind follows directly.
  EXPECT_EQ(f.substr(36, 100), std::string(100, 'u'));
  EXPECT_EQ(f.substr(136, 120), U32(4) + std::string(116, '\0'));
  // The second column is the unread flag and the third the partial flag, so a change to either has
  // to reach this file as well as the header.
  EXPECT_EQ(List(), "0000\t1\t0\r\n");

  Attr got;
  got.mask = NXMessageInterface::kAllFields;
  ASSERT_TRUE(handle_->GetAttributes(&got));
  EXPECT_EQ(got.uniqueId, std::string(100, 'u'));
  EXPECT_EQ(got.textSize, 0u);

  // The same unread value again: the list is not rewritten.
  const ino_t before = ListInode();
  Attr same;
  same.mask = NXMessageInterface::kUnread | NXMessageInterface::kUniqueId;
  same.unread = 1;
  same.uniqueId = "short";
  ASSERT_TRUE(handle_->SetAttributes(same));
  EXPECT_EQ(ListInode(), before);
  // Zeros follow the shorter id, so the longer one stored before does not show through.
  EXPECT_EQ(File().substr(36, 7), std::string("short\0\0", 7));
  // The mask alone decides what is written; the unread flag and id still set in the struct play no
  // part in this call.
  same.mask = NXMessageInterface::kPartial;
  same.partial = 1;
  ASSERT_TRUE(handle_->SetAttributes(same));
  EXPECT_EQ(List(), "0000\t1\t1\r\n");
}

TEST_F(MessageTest, TextAndHeaderFieldsAreReplacedInOneWrite) {
  Attr partial;
  partial.mask = NXMessageInterface::kPartial | NXMessageInterface::kProtect;
  partial.partial = 1;
  partial.protect = 1;
  ASSERT_TRUE(handle_->SetAttributes(partial));
  ASSERT_TRUE(handle_->Write("Subject: cut\r\n\r\n"));
  // A plain Write keeps the flags already in the header, so the message still counts as partial.
  ASSERT_EQ(List(), "0000\t0\t1\r\n");

  const std::string whole = "Subject: whole\r\n\r\n" + std::string(20000, 'w');
  Attr done;
  done.mask = NXMessageInterface::kUnread | NXMessageInterface::kPartial;
  done.unread = 1;
  // Room for one copy of the file and the list: a second write of the text
  // would not fit.
  plat::test::SetWriteBudget(256 + whole.size() + 64);
  EXPECT_TRUE(handle_->Write(whole, done));
  plat::test::SetWriteBudget(std::nullopt);
  const std::string f = File();
  EXPECT_EQ(f.substr(16, 4), std::string("\x01\x00\x00\x01", 4));  // unread, protect kept
  EXPECT_TRUE(f.substr(256) == whole);
  EXPECT_EQ(List(), "0000\t1\t0\r\n");

  // An older header is refused before anything is written.
  PutOld(0x1000);
  const std::string old = File();
  // The attributes given here hold neither field that version 0x1000 lacks, so they cannot serve
  // as an upgrade.
  EXPECT_FALSE(handle_->Write("lost", done));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_OLD_HEADER_FORMAT);
  EXPECT_TRUE(File() == old);
}

TEST_F(MessageTest, HeaderCacheFieldsAreCutAndStoredInTheFolder) {
  Attr a;
  a.mask = NXMessageInterface::kHeaderCacheFields;
  // The recipient is cut to 256 units without a mark. The short subject holds 30 units, and a
  // longer one gets an ellipsis as its 31st; exactly 30, as in the short sender, stays as it is.
  a.recipient = std::u16string(300, u'r');
  a.sender = u"sender@example.jp";
  a.shortSender = std::u16string(30, u's');
  a.shortSubject = std::u16string(31, u'件');
  a.listDate = plat::SYSTEMTIME{2024, 2, 0, 29, 1, 2, 3, 4};
  ASSERT_TRUE(handle_->SetAttributes(a));
  Attr got;
  got.mask = NXMessageInterface::kHeaderCacheFields;
  ASSERT_TRUE(handle_->GetAttributes(&got));
  EXPECT_EQ(got.recipient, std::u16string(256, u'r'));
  EXPECT_EQ(got.shortSender, std::u16string(30, u's'));
  EXPECT_EQ(got.shortSubject, std::u16string(30, u'件') + u"\u2026");
  EXPECT_EQ(got.listDate.wDay, 29);
  std::string cache = ReadHostFile(root_.Host("/S/TREE/01/00.fdb"));
  // The records start at 4000, the short subject lies 1096 bytes into its record, and 30 UTF-16
  // units take 60 bytes, so the ellipsis is at 5156.
  EXPECT_EQ(cache.substr(4000 + 1096 + 60, 4), std::string("\x26\x20\0\0", 4));  // U+2026 then zero
}

TEST_F(MessageTest, RemovingAttachmentsNeedsACompleteMessageWithSome) {
  // Nothing below refers to the stub by name; it just has to stay in scope. The library codec test
  // declares none.
  NXMessageCodecStub codec;
  Attr a;
  a.mask = NXMessageInterface::kAttachment | NXMessageInterface::kPartial;
  a.attachment = 1;
  a.partial = 1;
  ASSERT_TRUE(handle_->SetAttributes(a));
  NXMessage* m = set_.OpenMessage(id_);
  // The attachment flag is set, but a partial message is refused with the same code as one without
  // attachments.
  EXPECT_FALSE(m->RemoveAttachments());
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_ATTACHMENTS);
  a.partial = 0;
  ASSERT_TRUE(handle_->SetAttributes(a));
  ASSERT_TRUE(handle_->Write("From: a\r\n\r\nbody\r\n--attachment\r\nAAAA"));
  ASSERT_TRUE(m->RemoveAttachments());
  EXPECT_EQ(File().substr(256), "From: a\r\n\r\nbody");
  // Success clears the attachment flag at 17 and sets the removed flag at 140, which is why the
  // second call fails.
  EXPECT_EQ(File().substr(17, 1), std::string(1, '\0'));
  EXPECT_EQ(File()[140], 1);
  EXPECT_FALSE(m->RemoveAttachments());
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_NO_ATTACHMENTS);
  set_.ReleaseMessage(m);
}

TEST_F(MessageTest, AnEmailRecordIsComposedStoredAndCached) {
  NXMessageCodecStub codec;
  Email e;
  e.from = u"taro@example.jp";
  e.fromName = u"Taro";
  e.to = {u"Hanako <hanako@example.jp>", u"x@example.jp"};
  e.subject = u"hello";
  e.date = plat::SYSTEMTIME{2024, 5, 0, 6, 9, 30, 0, 0};  // local: 00:30 UTC
  e.attachments.emplace_back();
  ASSERT_TRUE(handle_->Write(&e));
  std::string text;
  ASSERT_TRUE(handle_->Read(&text));
  EXPECT_EQ(text.substr(0, 21), "From: taro@example.jp");
  Attr got;
  got.mask = NXMessageInterface::kAllFields;
  ASSERT_TRUE(handle_->GetAttributes(&got));
  EXPECT_EQ(got.originKind, 3u);
  EXPECT_EQ(got.attachment, 1);
  // The record's 09:30 is local time, and GetAttributes returns it in UTC.
  EXPECT_EQ(got.date.wHour, 0);
  EXPECT_EQ(got.date.wMinute, 30);
  // The first recipient alone is cached, reduced to its bare address.
  EXPECT_EQ(got.recipient, u"hanako@example.jp");
  EXPECT_EQ(got.sender, u"taro@example.jp");
  EXPECT_EQ(got.shortSender, u"Taro");
  EXPECT_EQ(got.listDate.wHour, 0);
  // The cast selects the record overload, since Write also takes text.
  EXPECT_FALSE(handle_->Write(static_cast<const Email*>(nullptr)));
  EXPECT_EQ(GetCorvaneError(), CRVN_INT_MISSING_ARGUMENT);
}

TEST_F(MessageTest, TheLibraryCodecComposesAndCachesARecord) {
  Email e;
  e.from = u"taro@example.jp";
  e.to = {u"hanako@example.jp"};
  e.subject = u"plain subject";
  e.textBody = u"body\r\n";
  e.date = plat::SYSTEMTIME{2024, 5, 0, 6, 9, 30, 0, 0};
  ASSERT_TRUE(handle_->Write(&e)) << std::hex << GetCorvaneError();
  std::string text;
  ASSERT_TRUE(handle_->Read(&text));
  EXPECT_NE(text.find("plain subject"), std::string::npos);
  Attr got;
  got.mask = NXMessageInterface::kRecipient | NXMessageInterface::kShortSubject | NXMessageInterface::kOriginKind;
  ASSERT_TRUE(handle_->GetAttributes(&got));
  EXPECT_EQ(got.recipient, u"hanako@example.jp");
  EXPECT_EQ(got.shortSubject, u"plain subject");
  EXPECT_EQ(got.originKind, 3u);
}

TEST_F(MessageTest, TheCacheIsRebuiltFromTheMessages) {
  NXMessageCodecStub codec;
  ASSERT_TRUE(handle_->Write("From: a@example.jp\r\nX-Name: A\r\nTo: B <b@example.jp>\r\nSubject: one\r\n"
                             "Date: 2024-01-01 09:00:00\r\n\r\n"));
  uint32_t second = 0;
  ASSERT_TRUE(owner_.CreateMessageIn(set_, 1, 100, &second));
  // Rebuild reaches messages through this callback, so the cache needs no knowledge of the set.
  struct Source : NXMessageHeader::MessageSource {
    NXMessageSet* set;
    NXMessage* OpenMessage(uint32_t id) override { return set->OpenMessage(id); }
  } source;
  source.set = &set_;
  NXMessageHeader& cache = owner_.Get(1)->cache;
  EXPECT_FALSE(cache.Rebuild({id_, second}, &source));  // the second is empty: no From
  EXPECT_EQ(GetCorvaneError(), 0x2000801u);
  {
    NXMessageInterface h(set_.OpenMessage(second));
    ASSERT_TRUE(h.Write("From: c@example.jp\r\nSubject: two\r\n\r\n"));
  }
  // The order of the ids becomes the order of the records, so the later message comes first.
  ASSERT_TRUE(cache.Rebuild({second, id_}, &source));
  std::vector<NXFolderMsgHeader> recs(2);
  ASSERT_TRUE(cache.ReadAll(recs.data(), 2));
  EXPECT_EQ(recs[0].messageId, second);
  EXPECT_EQ(NXRecordText(recs[1].recipient), u"b@example.jp");
  EXPECT_EQ(NXRecordText(recs[1].shortSubject), u"one");
  EXPECT_EQ(recs[1].date.wHour, 9);  // stored in UTC, read back in local time
  // Two records exactly: the failed rebuild left nothing extra behind.
  EXPECT_EQ(ReadHostFile(root_.Host("/S/TREE/01/00.fdb")).size(), 4000u + 2 * 1180);
}

TEST_F(MessageTest, DiskFullLeavesTheMessageAsItWas) {
  ASSERT_TRUE(handle_->Write(std::string(5000, 'x')));
  const std::string before = File();
  const std::string list = List();
  // Even 4000 is too little for the flag change: it fails like the text write, so it needs more
  // room than the 256-byte header alone.
  for (uint64_t budget : {0, 100, 4000}) {
    SCOPED_TRACE(budget);
    plat::test::SetWriteBudget(budget);
    EXPECT_FALSE(handle_->Write(std::string(6000, 'y')));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    Attr a;
    a.mask = NXMessageInterface::kUnread;
    a.unread = 1;
    // Set afresh, because the failed Write may have used up part of the budget.
    plat::test::SetWriteBudget(budget);
    EXPECT_FALSE(handle_->SetAttributes(a));
    EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
    EXPECT_TRUE(File() == before);
    EXPECT_EQ(List(), list);
    EXPECT_EQ(plat::GetFileAttributes(u"\\S\\DATA\\00\\00.eml_tmp"), plat::INVALID_FILE_ATTRIBUTES);
  }
  plat::test::SetWriteBudget(std::nullopt);
  // The write needs one 8192-byte block plus 512000 bytes free. One byte less fails, and the exact
  // amount is enough.
  plat::test::SetFreeSpace(8192 + 512000 - 1);  // 6000 bytes round to one block
  EXPECT_FALSE(handle_->Write(std::string(6000, 'y')));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_STG_DISK_FULL);
  plat::test::SetFreeSpace(8192 + 512000);
  EXPECT_TRUE(handle_->Write(std::string(6000, 'y')));
}

TEST_F(MessageTest, EmptyHandlesAndTimeConversions) {
  NXMessageInterface empty(nullptr);
  // A marker value: calls on an empty handle fail without touching the shared error, so it must
  // still be there at the end.
  SetCorvaneError(0x2000052);
  std::string text;
  Attr a;
  EXPECT_FALSE(empty.Read(&text));
  EXPECT_FALSE(empty.SeekToHead());
  EXPECT_FALSE(empty.Write("x"));
  EXPECT_FALSE(empty.GetAttributes(&a));
  EXPECT_EQ(empty.GetErrorInfo(), CRVN_SUCCESS);
  EXPECT_EQ(GetCorvaneError(), 0x2000052u);

  // Crosses a year: 03:00 on 1 January 2024 in Japan is 18:00 UTC on 31 December 2023.
  plat::SYSTEMTIME local{2024, 1, 1, 1, 3, 0, 0, 0};
  plat::SYSTEMTIME utc = NXMessageInterface::LocalTimeToSystemTime(local);
  EXPECT_EQ(utc.wYear, 2023);
  EXPECT_EQ(utc.wHour, 18);
  plat::SYSTEMTIME back = NXMessageInterface::SystemTimeToLocalTime(utc);
  EXPECT_EQ(back.wYear, 2024);
  EXPECT_EQ(back.wHour, 3);
}

}  // namespace
