/*
 * Checks the registry through its public calls, and looks at or overwrites the hive file itself
 * where those calls cannot show what happened on disk. Forked children play the other process; the
 * parent waits for each one before it reads, so results do not depend on timing. Steps within a
 * test build on each other: later ones count on the values, the cached parse or the file that
 * earlier ones left.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>
#include <unistd.h>

#include "platform/errors/LastError.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

// Three levels deep, so the first write under it also creates the two parent keys.
constexpr char16_t kKey[] = u"Software\\Varken\\Quillo";

class RegistryTest : public test::DeviceRootTest {};

TEST_F(RegistryTest, ValuesWrittenByOneProcessAreReadByAnother) {
  pid_t child = fork();
  if (child == 0) {
    bool ok = RegSetString(HKEY_CURRENT_USER, kKey, u"DataPath", u"\\My Documents\\Quillo") == ERROR_SUCCESS &&
              RegSetDword(HKEY_CURRENT_USER, kKey, u"paranoia", 1) == ERROR_SUCCESS;
    // _exit ends the child at once, without running the exit handlers and test teardown it
    // inherited from the parent.
    _exit(ok ? 0 : 1);
  }
  // Starts at -1 so that a failed waitpid cannot pass for a clean exit.
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  std::u16string text;
  uint32_t dword = 0;
  EXPECT_EQ(RegQueryString(HKEY_CURRENT_USER, u"software\\VARKEN\\quillo", u"datapath", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"\\My Documents\\Quillo");
  EXPECT_EQ(RegQueryDword(HKEY_CURRENT_USER, kKey, u"PARANOIA", &dword), ERROR_SUCCESS);
  EXPECT_EQ(dword, 1u);
  // The value is found but holds a string, so the typed query refuses it and leaves dword as it
  // was.
  EXPECT_EQ(RegQueryDword(HKEY_CURRENT_USER, kKey, u"DataPath", &dword), ERROR_INVALID_DATA);
  // Each root has its own file; the one for this root was never written and reads as empty.
  EXPECT_EQ(RegQueryString(HKEY_LOCAL_MACHINE, kKey, u"DataPath", &text), ERROR_FILE_NOT_FOUND);
}

// A process that has read the hive sees another's changes of the same
// length, one or several in a row.
TEST_F(RegistryTest, ReadsSeeAnotherProcessesLaterChange) {
  ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", u"AAAA"), ERROR_SUCCESS);
  std::u16string text;
  // Leaves the parse and its file stamp in this process's cache, which the children's writes must
  // then make stale.
  ASSERT_EQ(RegQueryString(HKEY_CURRENT_USER, kKey, u"LastAccount", &text), ERROR_SUCCESS);
  ASSERT_EQ(text, u"AAAA");
  // The text stays four letters long, so the file size never gives a change away. After several
  // renames the file system may hand out an earlier inode number again, which leaves the times to
  // tell.
  for (int writes : {1, 2, 3}) {
    pid_t child = fork();
    if (child == 0) {
      bool ok = true;
      // With writes at 3 the child sets BBBB, CCCC and DDDD, and the parent must see DDDD.
      for (char16_t c = u'B'; c < u'B' + writes; ++c)
        ok &= RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", std::u16string(4, c)) == ERROR_SUCCESS;
      _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(RegQueryString(HKEY_CURRENT_USER, kKey, u"LastAccount", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, std::u16string(4, static_cast<char16_t>(u'B' + writes - 1)));
  }
  // The delete saves the file without touching the cached parse, so the next query has to notice
  // this process's own change too.
  ASSERT_EQ(RegDeleteValue(HKEY_CURRENT_USER, kKey, u"LastAccount"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryString(HKEY_CURRENT_USER, kKey, u"LastAccount", &text), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesKeepTheirCaseAndAnyTextIsAName) {
  const std::u16string odd = u"mail.example.jp:995 \"quoted\"\\\n\u65E5";
  EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", u"A"), ERROR_SUCCESS);
  // Matches the existing value without case: the text is replaced, the first spelling of the name
  // stays.
  EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"lastaccount", u"B"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, odd, 7), ERROR_SUCCESS);
  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumValues(HKEY_CURRENT_USER, kKey, &values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, u"LastAccount");
  EXPECT_EQ(values[0].text, u"B");
  EXPECT_EQ(values[1].name, odd);
  EXPECT_EQ(values[1].dword, 7u);
}

TEST_F(RegistryTest, KeysEnumerateAndDeleteWithTheirSubtree) {
  bool created = false;
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts\\A1", &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, u"system\\inbox\\externalaccounts\\a1", &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  // A2 is never asked for by itself; it comes into being as the missing parent of Deep.
  RegSetString(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts\\A2\\Deep", u"x", u"y");
  std::vector<std::u16string> keys;
  EXPECT_EQ(RegEnumKeys(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts", &keys), ERROR_SUCCESS);
  // Deep is absent because only direct children are listed, with the parent path cut off.
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"A1", u"A2"}));
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts\\A2"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts\\A2\\Deep"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, u"System\\Inbox\\ExternalAccounts\\A1"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, u"System\\Inbox", u"none"), ERROR_FILE_NOT_FOUND);
}

// Every save replaces the hive file by a new one forced to disk; a write that
// changes nothing keeps the file, and a real change still replaces it.
TEST_F(RegistryTest, WritesThatChangeNothingLeaveTheFile) {
  const std::string hive = root_.host() + "/.platform/registry/HKEY_CURRENT_USER.reg";
  ASSERT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, u"NoRead", 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", u"a"), ERROR_SUCCESS);
  // A save writes a temporary file while the old hive still exists, so the two cannot share an
  // inode number, and a different number proves a replacement.
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(hive.c_str(), &st), 0);
    return st.st_ino;
  };
  const ino_t before = inode();
  // Starts true so that the false expected below must come from the call.
  bool created = true;
  EXPECT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, u"noread", 3), ERROR_SUCCESS);
  EXPECT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", u"a"), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, kKey, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  EXPECT_EQ(inode(), before);

  struct Change {
    const char* what;
    std::function<uint32_t()> write;
  };
  const Change changes[] = {
      {"new dword", [] { return RegSetDword(HKEY_CURRENT_USER, kKey, u"NoRead", 2); }},
      {"new text", [] { return RegSetString(HKEY_CURRENT_USER, kKey, u"LastAccount", u"b"); }},
      {"other type", [] { return RegSetString(HKEY_CURRENT_USER, kKey, u"NoRead", u""); }},
      {"new key", [] { return RegCreateKey(HKEY_CURRENT_USER, u"Software\\Varken\\Quillo\\accounts"); }},
  };
  for (const Change& c : changes) {
    const ino_t old = inode();
    EXPECT_EQ(c.write(), ERROR_SUCCESS) << c.what;
    EXPECT_NE(inode(), old) << c.what;
  }
  std::u16string text;
  EXPECT_EQ(RegQueryString(HKEY_CURRENT_USER, kKey, u"NoRead", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, u"Software\\Varken\\Quillo\\accounts"), ERROR_SUCCESS);
}

// A write skipped as unchanged judges by the file as it now is, not by this
// process's last read of it.
TEST_F(RegistryTest, AWriteBackAfterAnotherProcessesChangeIsKept) {
  ASSERT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, u"NoRead", 1), ERROR_SUCCESS);
  uint32_t n = 0;
  ASSERT_EQ(RegQueryDword(HKEY_CURRENT_USER, kKey, u"NoRead", &n), ERROR_SUCCESS);
  pid_t child = fork();
  if (child == 0) _exit(RegSetDword(HKEY_CURRENT_USER, kKey, u"NoRead", 2) == ERROR_SUCCESS ? 0 : 1);
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  // The last parse here still says 1 while the file says 2. Trusting it without a fresh stat would
  // skip this write and leave 2.
  ASSERT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, u"NoRead", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryDword(HKEY_CURRENT_USER, kKey, u"NoRead", &n), ERROR_SUCCESS);
  EXPECT_EQ(n, 1u);
}

// A hive with lines that do not read (garbled, or cut in a value) is not
// written over with only what could be read: the first write keeps its bytes
// beside it, once, and every value that reads stays. A hive that cannot be
// read at all is not written over.
TEST_F(RegistryTest, ADamagedHiveIsKeptBesideTheFirstWriteOverIt) {
  const std::string hive = root_.host() + "/.platform/registry/HKEY_CURRENT_USER.reg";
  ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"DataPath", u"\\Data\\"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(HKEY_CURRENT_USER, kKey, u"SortColm", 2), ERROR_SUCCESS);
  const std::string whole = test::ReadHostFile(hive);
  // A line that is no entry, a string without its closing quote, and a number with four of its
  // eight digits.
  for (const std::string& damaged : {whole + "\x01\xFFgarbage\n", whole + "\"LastSelectAccount\"=sz:\"acc",
                                     whole + "\"NoRead\"=dword:0000"}) {
    SCOPED_TRACE(damaged);
    test::WriteHostFile(hive, damaged);
    ::unlink((hive + ".damaged").c_str());
    // The old copy was just removed, so this round's copy gets the plain .damaged name again.
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"CmdArgs", u"x"), ERROR_SUCCESS);
    EXPECT_EQ(test::ReadHostFile(hive + ".damaged"), damaged);
    std::u16string text;
    EXPECT_EQ(RegQueryString(HKEY_CURRENT_USER, kKey, u"DataPath", &text), ERROR_SUCCESS);
    EXPECT_EQ(text, u"\\Data\\");
    // The first save wrote only entries that parse, so the hive is whole now and needs no second
    // copy.
    ASSERT_EQ(RegSetString(HKEY_CURRENT_USER, kKey, u"CmdArgs", u"y"), ERROR_SUCCESS);
    EXPECT_EQ(::access((hive + ".damaged2").c_str(), F_OK), -1) << "kept again";
    ASSERT_EQ(RegDeleteValue(HKEY_CURRENT_USER, kKey, u"CmdArgs"), ERROR_SUCCESS);
    // With CmdArgs gone, the remaining entries are written in their old order, byte for byte as
    // before the damage.
    EXPECT_EQ(test::ReadHostFile(hive), whole);
  }

  ::unlink(hive.c_str());
  // A folder in the hive's place can be opened but not read, so the write stops with the read
  // error before it saves.
  ASSERT_EQ(::mkdir(hive.c_str(), 0700), 0);
  EXPECT_NE(RegSetString(HKEY_CURRENT_USER, kKey, u"CmdArgs", u"x"), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  ::rmdir(hive.c_str());
}

}  // namespace
}  // namespace plat
