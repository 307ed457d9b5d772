// The folder index file (.fld) and the folder base's listeners.
#include "corvane/store/NXFolder.h"

#include <gtest/gtest.h>

#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/FolderErrorCodes.h"
#include "corvane/store/NXFolderEntry.h"
#include "corvane/store/NXFolderTestSupport_test.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"
#include "platform/text/CodePage.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// Each test works on one NXFolderEntry and the file \x.fld below the device root. LoadBytes plants
// raw bytes through the host path and Stored reads them back the same way, so the checks see the
// file's exact content as well as the records held in memory.
class FolderEntryTest : public plat::test::DeviceRootTest {
 protected:
  // Load's result is handed back unchanged, so a test can assert on the error code as well as on
  // the records.
  uint32_t LoadBytes(const std::string& bytes) {
    WriteHostFile(root_.Host("/x.fld"), bytes);
    return entry_.Load(u"\\x.fld");
  }
  std::string Stored() { return ReadHostFile(root_.Host("/x.fld")); }
  NXFolderEntry entry_;
};

TEST_F(FolderEntryTest, LoadsWellFormedLinesAndStopsAtTheFirstBadOne) {
  // Ids are read in lower-case hex too, and the third name is four double-byte characters of code
  // page 932, such as 83 74 for the first.
  ASSERT_EQ(LoadBytes("0001\tA\r\n0002\t\r\n00ff\t\x83\x74\x83\x48\x83\x8b\x83\x5f\r\n"), CRVN_SUCCESS);
  ASSERT_EQ(entry_.records().size(), 3u);
  EXPECT_EQ(entry_.records()[0].name, u"A");
  EXPECT_EQ(entry_.records()[1].id, 2u);
  EXPECT_EQ(entry_.records()[1].name, u"");
  EXPECT_EQ(entry_.records()[2].id, 0xFFu);
  EXPECT_EQ(entry_.records()[2].name, u"フォルダ");
  // A file of no bytes is a valid empty list, and loading it replaces the three records of the
  // load before.
  ASSERT_EQ(LoadBytes(""), CRVN_SUCCESS);
  EXPECT_TRUE(entry_.records().empty());

  struct Case {
    const char* what;
    std::string bytes;
    // Number of records that precede the bad line and stay in records() although Load fails.
    size_t kept;
  } cases[] = {
      {"non-hex id", "0001\tA\r\n00G1\tB\r\n", 1},
      {"last line without CR LF", "0001\tA\r\n0002\tB", 1},
      {"LF alone", "0001\tA\n", 0},
      {"no TAB after four digits", "00001\tA\r\n", 0},
      {"empty line", "0001\tA\r\n\r\n", 1},
      {"byte sequence the code page lacks", "0001\t\x81\r\n", 0},
  };
  // One entry_ serves all cases, so the count also proves that nothing is left from the case
  // before: "LF alone" must give 0 after a case that kept 1.
  for (const Case& c : cases) {
    EXPECT_EQ(LoadBytes(c.bytes), CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST) << c.what;
    EXPECT_EQ(entry_.records().size(), c.kept) << c.what;
  }
  EXPECT_EQ(entry_.Load(u"\\missing.fld"), CRVN_ERR_STG_REPLACE_NO_FILE_FLDLIST);
}

TEST_F(FolderEntryTest, ChangesRewriteTheWholeFileByteExact) {
  ASSERT_EQ(LoadBytes(""), CRVN_SUCCESS);
  // The id 0x1A must come out as four upper-case digits, "001A", and the two characters as 8E F3
  // 90 4D.
  ASSERT_EQ(entry_.Add(FolderEntryRec{1, 0x1A, u"受信"}), CRVN_SUCCESS);
  ASSERT_EQ(entry_.Add(FolderEntryRec{0, 2, u""}), CRVN_SUCCESS);
  EXPECT_EQ(Stored(), "001A\t\x8E\xF3\x90\x4D\r\n0002\t\r\n");
  // The record went in with 1 as its first value, yet the list holds it with mask 0.
  EXPECT_EQ(entry_.records()[0].mask, 0);

  // A mask of 0 is not an error. Only the name of the second call, B, appears in the bytes
  // compared after both.
  EXPECT_EQ(entry_.Update(2, FolderEntryRec{0, 2, u"ignored"}), CRVN_SUCCESS);
  EXPECT_EQ(entry_.Update(2, FolderEntryRec{1, 2, u"B"}), CRVN_SUCCESS);
  EXPECT_EQ(Stored(), "001A\t\x8E\xF3\x90\x4D\r\n0002\tB\r\n");
  // An unknown id is refused with the same code by Update and Remove.
  EXPECT_EQ(entry_.Update(7, FolderEntryRec{1, 7, u"x"}), CRVN_INT_NOT_A_CHILD);
  EXPECT_EQ(entry_.Remove(7), CRVN_INT_NOT_A_CHILD);
  EXPECT_EQ(entry_.Remove(0x1A), CRVN_SUCCESS);
  EXPECT_EQ(entry_.Remove(2), CRVN_SUCCESS);
  EXPECT_EQ(Stored(), "");
  // No "_tmp" sibling may remain once the rewrites are done.
  EXPECT_FALSE(plat::GetFileAttributes(u"\\x.fld_tmp") != plat::INVALID_FILE_ATTRIBUTES);
}

// Two objects on one file stand for a folder held open by two processes.
TEST_F(FolderEntryTest, AHeldListFollowsAndKeepsAnotherWritersChanges) {
  ASSERT_EQ(LoadBytes("0001\tA\r\n"), CRVN_SUCCESS);
  NXFolderEntry other;
  ASSERT_EQ(other.Load(u"\\x.fld"), CRVN_SUCCESS);
  ASSERT_EQ(other.Update(1, FolderEntryRec{1, 1, u"renamed"}), CRVN_SUCCESS);
  FolderEntryRec rec;
  // entry_ has not been loaded again, so Get itself has to notice the rewrite made through the
  // other object.
  ASSERT_TRUE(entry_.Get(1, &rec));
  EXPECT_EQ(rec.name, u"renamed");

  // The addition must build on the renamed record; writing from the list first loaded would bring
  // the name A back.
  ASSERT_EQ(entry_.Add(FolderEntryRec{0, 2, u"B"}), CRVN_SUCCESS);
  EXPECT_EQ(Stored(), "0001\trenamed\r\n0002\tB\r\n");
  std::vector<uint32_t> ids;
  ASSERT_TRUE(other.GetIds(&ids));
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
  ASSERT_EQ(other.Remove(1), CRVN_SUCCESS);
  // The removal is seen by the object that did not make it, and its Update must not put the record
  // back.
  EXPECT_FALSE(entry_.Exists(1));
  EXPECT_EQ(entry_.Update(1, FolderEntryRec{1, 1, u"x"}), CRVN_INT_NOT_A_CHILD);
  EXPECT_EQ(Stored(), "0002\tB\r\n");
}

TEST_F(FolderEntryTest, NameLimitOfOneLine) {
  const std::u16string fits(126, u'あ');  // 252 bytes in code page 932
  const std::u16string over = fits + u"a";
  struct Case {
    std::u16string name;
    bool storable;
  } cases[] = {
      {fits, true},      {over, false},        {u"", true},          {u"日本語 folder\t1", true},
      {u"caf\u00e9", false}, {u"a\r\nb", false}, {u"a\nb", false},       {std::u16string(u"a\0b", 3), false},
      {u"\xD800", false},
  };
  // The limit counts bytes, not characters: 126 two-byte characters make 252 and pass, one more
  // "a" makes 253 and fails. A TAB inside a name is allowed, but line ends, a NUL, a character the
  // code page lacks and a lone surrogate are not.
  for (const Case& c : cases) EXPECT_EQ(NXFolderEntry::IsStorableName(c.name), c.storable) << plat::WideToUtf8(c.name);

  ASSERT_EQ(LoadBytes(""), CRVN_SUCCESS);
  ASSERT_EQ(entry_.Add(FolderEntryRec{0, 3, fits}), CRVN_SUCCESS);
  // A second object reads the longest name back, so the writer's limit and the reader's limit are
  // held to the same value.
  NXFolderEntry again;
  ASSERT_EQ(again.Load(u"\\x.fld"), CRVN_SUCCESS);
  EXPECT_EQ(again.records().at(0).name, fits);
  // One byte more no longer fits the reader's line.
  EXPECT_EQ(LoadBytes("0003\t" + std::string(253, 'a') + "\r\n"), CRVN_ERR_STG_FILE_FMTILLGL_FLDLIST);
}

// Overrides nothing, so the tests reach the defaults of the base class.
class Folder : public NXFolder {
 public:
  Folder() : NXFolder(7, nullptr, nullptr, u"\\S\\TREE\\07") {}
};

TEST(FolderBaseTest, ListenersInOrderAndTheDefaultsFail) {
  foldertest::Journal journal;
  foldertest::Recorder a("a", &journal), b("b", &journal);
  Folder folder;
  // The last path component, 07, is cut off and the backslash before it is kept.
  EXPECT_EQ(folder.GetTreeDir(), u"\\S\\TREE\\");
  EXPECT_TRUE(folder.RegisterNotify(&a));
  EXPECT_TRUE(folder.RegisterNotify(&b));
  // A listener registered twice is called twice, at both of its places in the order.
  EXPECT_TRUE(folder.RegisterNotify(&a));
  folder.FireFolderChanged(0x12);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"a F 12", "b F 12", "a F 12"}));
  journal.lines.clear();
  // Only the first of the two registrations goes: a, b, a becomes b, a.
  EXPECT_TRUE(folder.UnregisterNotify(&a));
  folder.FireMessageChanged(5);
  EXPECT_EQ(journal.lines, (std::vector<std::string>{"b M 5", "a M 5"}));

  // A known value is put in the error word so that the checks below can tell if a refused call
  // changes it.
  SetCorvaneError(0x2000123);
  foldertest::Recorder stranger("c", &journal);
  EXPECT_FALSE(folder.UnregisterNotify(&stranger));
  EXPECT_EQ(folder.GetErrorInfo(), 0x2000123u);

  // Defaults refuse without touching the error word; a folder without lists
  // never claims to have taken a record.
  uint32_t id = 0;
  EXPECT_FALSE(folder.CreateMessage(&id));
  EXPECT_FALSE(folder.MoveFolder(1, &folder));
  EXPECT_NE(folder.AddFolderEntry(FolderEntryRec{}), CRVN_SUCCESS);
  EXPECT_NE(folder.AddMessageEntry(MessageEntryRec{}), CRVN_SUCCESS);
  EXPECT_EQ(folder.Load(u"", u"", u""), CRVN_SUCCESS);
  EXPECT_EQ(GetCorvaneError(), 0x2000123u);
}

}  // namespace
