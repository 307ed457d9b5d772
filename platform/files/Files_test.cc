#include "platform/files/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/errors/LastError.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/MappedFile.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

class FilesTest : public test::DeviceRootTest {
 protected:
  void Write(std::u16string_view path, const std::string& bytes) {
    FILE* f = WFopen(path, u"wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::string Read(std::u16string_view path) {
    FILE* f = WFopen(path, u"rb");
    if (!f) return "<missing>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
};

// A file of the program's that exists readable to others (an older
// version's log, a copy) is private once it is opened for writing, whichever
// way it is written; the owner's bits and the hidden mark stay.
TEST_F(FilesTest, EveryWayOfWritingMakesAnExistingFileReadableToItsOwnerOnly) {
  struct Way {
    const char* name;
    std::function<bool(std::u16string_view)> write;
  } ways[] = {
      {"append (the log)", [](std::u16string_view p) {
         FILE* f = WFopen(p, u"ab");
         return f && std::fputs("x", f) >= 0 && std::fclose(f) == 0;
       }},
      {"rewrite", [](std::u16string_view p) {
         FILE* f = WFopen(p, u"wb");
         return f && std::fclose(f) == 0;
       }},
      {"update in place", [](std::u16string_view p) {
         FILE* f = WFopen(p, u"r+b");
         return f && std::fclose(f) == 0;
       }},
      {"whole file", [](std::u16string_view p) {
         bool opened = false;
         return WriteWholeFile(p, {"abc"}, &opened);
       }},
      {"overwrite", [](std::u16string_view p) {
         bool opened = false;
         return OverwriteFile(p, "abc", &opened);
       }},
      {"at an offset", [](std::u16string_view p) { return WriteFileAt(p, 1, "b"); }},
      {"file writer", [](std::u16string_view p) { return OpenFileWriter(p) != nullptr; }},
      {"mapped", [](std::u16string_view p) { return MappedFile::Open(p, MappedFile::Mode::kOpenExisting, 0) != nullptr; }},
      {"copied over", [this](std::u16string_view p) {
         Write(u"\\source.txt", "abc");
         return CopyFile(u"\\source.txt", p, false);
       }},
  };
  for (const Way& way : ways) {
    for (mode_t before : {0644, 0666 | S_ISVTX}) {
      SCOPED_TRACE(std::string(way.name) + " " + std::to_string(before));
      Write(u"\\file.txt", "abc");
      const std::string host = HostPath(u"\\file.txt");
      ASSERT_EQ(::chmod(host.c_str(), before), 0);
      ASSERT_TRUE(way.write(u"\\file.txt"));
      struct stat st{};
      ASSERT_EQ(::stat(host.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, (before & S_ISVTX) | 0600);
    }
  }
  // The registry's hive, written through a temporary file one may have left.
  const std::string hive = DeviceRoot() + "/.platform/registry/HKEY_CURRENT_USER.reg";
  ASSERT_EQ(RegSetDword(RegRoot::CurrentUser, u"Software\\T", u"v", 1), 0u);
  ASSERT_EQ(::chmod(hive.c_str(), 0644), 0);
  std::filesystem::copy_file(hive, hive + ".tmp");
  ASSERT_EQ(::chmod((hive + ".tmp").c_str(), 0644), 0);
  ASSERT_EQ(RegSetDword(RegRoot::CurrentUser, u"Software\\T", u"v", 2), 0u);
  struct stat st{};
  ASSERT_EQ(::stat(hive.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FilesTest, DevicePathsLiveBelowTheRootAndMatchWithoutCase) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
  Write(u"\\My Documents\\Mail.TXT", "hello");
  EXPECT_EQ(test::ReadHostFile(root_.Host("/My Documents/Mail.TXT")), "hello");
  EXPECT_EQ(Read(u"\\my documents\\mail.txt"), "hello");
  // Creating a name that differs only in case reaches the existing file.
  Write(u"\\MY DOCUMENTS\\mail.txt", "again");
  EXPECT_EQ(test::ReadHostFile(root_.Host("/My Documents/Mail.TXT")), "again");
  EXPECT_EQ(HostPath(u"\\a\\..\\b"), "");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// Every spelling of a device path reaches the same host path: separators
// either way, repeated or trailing, "." steps, names outside ASCII (with
// full-width Latin matched without case), and paths deeper than most.
TEST_F(FilesTest, SpellingsOfAPathResolveAlike) {
  ASSERT_TRUE(CreateDirectory(u"\\受信箱"));
  ASSERT_TRUE(CreateDirectory(u"\\受信箱\\ＡＢｃ"));
  Write(u"\\受信箱\\ＡＢｃ\\メール.txt", "x");
  const std::string host = root_.Host("/受信箱/ＡＢｃ/メール.txt");
  for (std::u16string_view path : {u"\\受信箱\\ＡＢｃ\\メール.txt", u"/受信箱/ａｂＣ/メール.TXT",
                                    u"\\\\受信箱\\.\\ａｂｃ\\\\メール.txt", u"受信箱/ＡＢＣ/./メール.txt/"}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(HostPath(path), host);
  }
  std::u16string deep;
  std::string hostDeep;
  for (int i = 0; i < 20; ++i) {
    deep += i % 2 ? u"\\d" : u"\\D";
    ASSERT_TRUE(CreateDirectory(deep)) << i;
    hostDeep += i % 2 ? "/d" : "/D";
  }
  Write(deep + u"\\F", "y");
  std::u16string lower = deep;
  std::replace(lower.begin(), lower.end(), u'D', u'd');
  EXPECT_EQ(HostPath(lower + u"\\f"), root_.Host(hostDeep + "/F"));
  EXPECT_EQ(HostPath(lower + u"\\..\\f"), "");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_EQ(HostPath(std::u16string_view(u"\\x\0y", 4)), "");
}

// Whole-file reads and writes: names without case, the write in pieces,
// a full disk part-way, and what the caller is told about the open.
TEST_F(FilesTest, WholeFileReadsAndWrites) {
  ASSERT_TRUE(CreateDirectory(u"\\W"));
  bool opened = false;
  const std::string big(100000, 'b');
  ASSERT_TRUE(WriteWholeFile(u"\\W\\Msg.eml_tmp", {"head", "", big}, &opened));
  EXPECT_TRUE(opened);
  std::string data = "stale";
  ASSERT_TRUE(ReadWholeFile(u"\\w\\MSG.EML_TMP", &data, &opened));
  EXPECT_TRUE(opened);
  EXPECT_EQ(data, "head" + big);
  // From an offset: the rest only, the whole size told; none at or past the end.
  const struct {
    uint64_t offset;
    std::string want;
  } tails[] = {{0, "head" + big}, {2, "ad" + big}, {4 + 99998, "bb"}, {100004, ""}, {200000, ""}};
  for (const auto& t : tails) {
    uint64_t size = 0;
    data = "stale";
    ASSERT_TRUE(ReadFileFrom(u"\\w\\msg.eml_tmp", t.offset, &data, &opened, &size)) << t.offset;
    EXPECT_EQ(data, t.want) << t.offset;
    EXPECT_EQ(size, 100004u);
  }
  EXPECT_FALSE(ReadFileFrom(u"\\W\\none", 1, &data, &opened));
  EXPECT_FALSE(opened);

  // The same name in another case is the same file, truncated.
  ASSERT_TRUE(WriteWholeFile(u"\\W\\msg.EML_tmp", {"x"}, &opened));
  EXPECT_EQ(test::ReadHostFile(root_.Host("/W/Msg.eml_tmp")), "x");

  EXPECT_FALSE(ReadWholeFile(u"\\W\\none", &data, &opened));
  EXPECT_FALSE(opened);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(WriteWholeFile(u"\\W\\no folder\\f", {"x"}, &opened));
  EXPECT_FALSE(opened);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  test::SetWriteBudget(5);
  EXPECT_FALSE(WriteWholeFile(u"\\W\\full", {"abc", "defgh"}, &opened));
  test::ResetFileFaults();
  EXPECT_TRUE(opened);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(test::ReadHostFile(root_.Host("/W/full")), "abcde");
}

// A file whose write-back the layer's thread starts reads as written, and
// every descriptor handed to that thread is closed: past its bound, and the
// few still waiting for it at a volume sync.
TEST_F(FilesTest, WholeFileWithWriteBackStarted) {
  auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  ASSERT_TRUE(CreateDirectory(u"\\B"));
  const auto before = openDescriptors();
  bool opened = false;
  const std::string body(20000, 'w');
  for (int i = 0; i < 402; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_TRUE(WriteWholeFile(u"\\B\\m" + std::u16string(n.begin(), n.end()), {n, body}, &opened, true));
  }
  for (int i = 0; i < 402; i += 57)
    EXPECT_EQ(test::ReadHostFile(root_.Host("/B/m" + std::to_string(i))), std::to_string(i) + body);
  ASSERT_TRUE(SyncVolume(u"\\B"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (openDescriptors() > before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LE(openDescriptors(), before);

  // A forked child (the thread stays with the parent) starts its own.
  const pid_t child = ::fork();
  if (child == 0) {
    const auto start = openDescriptors();
    for (int i = 0; i < 9; ++i) {
      const std::string n = "c" + std::to_string(i);
      if (!WriteWholeFile(u"\\B\\" + std::u16string(n.begin(), n.end()), {n}, &opened, true)) _exit(2);
    }
    // The thread takes them four or more at a time, as many as wait when it
    // runs: at least six are taken, up to three may be left for the sync.
    for (int tries = 0; openDescriptors() > start + 3 && tries < 2000; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (openDescriptors() > start + 3) _exit(4);
    if (!SyncVolume(u"\\B")) _exit(3);
    _exit(openDescriptors() <= start ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Writes at an offset: in place and past the end of a file found without
// case; a missing file is not made; a full disk cuts the write.
TEST_F(FilesTest, WritesAtAnOffset) {
  Write(u"\\At", "0123456789");
  EXPECT_TRUE(WriteFileAt(u"\\at", 2, "ab"));
  EXPECT_TRUE(WriteFileAt(u"\\AT", 10, "XY"));
  EXPECT_EQ(Read(u"\\At"), "01ab456789XY");
  EXPECT_FALSE(WriteFileAt(u"\\none", 0, "x"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(u"\\none"), "<missing>");
  test::SetWriteBudget(1);
  EXPECT_FALSE(WriteFileAt(u"\\At", 0, "zz"));
  test::ResetFileFaults();
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Read(u"\\At"), "z1ab456789XY");
}

// The shared change counters of a root that is gone leave memory when
// another root's counters are first used.
TEST_F(FilesTest, CountersOfARootThatIsGoneAreSwept) {
  auto segments_naming = [](const std::string& root) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
      if (e.path().filename().string().rfind("corvane-changes-", 0) != 0) continue;
      const std::string bytes = test::ReadHostFile(e.path().string());
      if (bytes.find(root + '\0') != std::string::npos) ++n;
    }
    return n;
  };
  if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no shared memory folder";
  const std::string gone = root_.Host("/gone");
  test::SetDeviceRoot(gone);
  const uint64_t before = ChangeCount(u"\\f");
  Write(u"\\f", "x");
  EXPECT_NE(ChangeCount(u"\\f"), before);
  EXPECT_EQ(segments_naming(gone), 1);
  std::filesystem::remove_all(gone);
  test::SetDeviceRoot(root_.Host("/kept"));
  ChangeCount(u"\\f");
  EXPECT_EQ(segments_naming(gone), 0);
}

// Names are matched through listings this process keeps; what another
// process adds, moves or deletes must show through them at once.
TEST_F(FilesTest, KeptListingsFollowOtherProcesses) {
  ASSERT_TRUE(CreateDirectory(u"\\D"));
  Write(u"\\D\\Kept", "k");
  EXPECT_EQ(Read(u"\\d\\kept"), "k");  // the folder's names are now kept
  EXPECT_EQ(Read(u"\\d\\other"), "<missing>");
  auto inChild = [](auto work) {
    pid_t pid = ::fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(inChild([] {
    FILE* f = WFopen(u"\\D\\Other", u"wb");
    return f && std::fputs("o", f) >= 0 && std::fclose(f) == 0 && MoveFile(u"\\D\\Kept", u"\\D\\Moved");
  }));
  EXPECT_EQ(Read(u"\\d\\other"), "o");
  EXPECT_EQ(Read(u"\\d\\moved"), "k");
  EXPECT_EQ(Read(u"\\d\\kept"), "<missing>");
  // A new name of another case reaches the other process's file.
  Write(u"\\D\\OTHER", "mine");
  EXPECT_EQ(test::ReadHostFile(root_.Host("/D/Other")), "mine");
  ASSERT_TRUE(inChild([] { return DeleteFile(u"\\D\\other"); }));
  Write(u"\\D\\OTHER", "new");
  EXPECT_EQ(test::ReadHostFile(root_.Host("/D/OTHER")), "new");

  // A folder just made is kept as empty; a name another process puts there
  // is still found in any case, and one it removes is gone.
  ASSERT_TRUE(CreateDirectory(u"\\D\\New"));
  ASSERT_TRUE(inChild([] {
    FILE* f = WFopen(u"\\D\\New\\Part.JPG", u"wb");
    return f && std::fputs("p", f) >= 0 && std::fclose(f) == 0;
  }));
  EXPECT_EQ(WFopen(u"\\d\\new\\part.jpg", u"wbx"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(u"\\d\\new\\part.jpg"), "p");
  ASSERT_TRUE(inChild([] { return DeleteFile(u"\\D\\New\\Part.JPG") && RemoveDirectory(u"\\D\\New"); }));
  EXPECT_EQ(Read(u"\\d\\new\\part.jpg"), "<missing>");
  EXPECT_TRUE(CreateDirectory(u"\\D\\NEW"));
  Write(u"\\d\\new\\a", "a");
  EXPECT_EQ(test::ReadHostFile(root_.Host("/D/NEW/a")), "a");
  // A file put there from outside this layer is still found when read.
  test::WriteHostFile(root_.Host("/D/NEW/Outside.txt"), "o");
  EXPECT_EQ(Read(u"\\d\\new\\outside.TXT"), "o");
}

TEST_F(FilesTest, MoveNeverReplacesButMoveReplaceDoes) {
  Write(u"\\a", "A");
  Write(u"\\b", "B");
  EXPECT_FALSE(MoveFile(u"\\a", u"\\b"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read(u"\\b"), "B");
  EXPECT_TRUE(MoveFileReplace(u"\\a", u"\\b"));
  EXPECT_EQ(Read(u"\\b"), "A");
  EXPECT_FALSE(MoveFile(u"\\a", u"\\c"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A source named in another case is still found.
  Write(u"\\Src", "S");
  EXPECT_TRUE(MoveFile(u"\\SRC", u"\\c"));
  EXPECT_EQ(Read(u"\\c"), "S");
  EXPECT_EQ(Read(u"\\src"), "<missing>");
}

// A file written over keeps its inode and ends where the new bytes end; an
// exchange swaps two names' files, both kept.
TEST_F(FilesTest, OverwriteKeepsTheFileAndExchangeSwapsTwo) {
  bool opened = false;
  ASSERT_TRUE(OverwriteFile(u"\\o", "long content", &opened));
  EXPECT_TRUE(opened);
  struct stat before, after;
  ASSERT_EQ(::stat(root_.Host("/o").c_str(), &before), 0);
  ASSERT_TRUE(OverwriteFile(u"\\O", "short", &opened));
  ASSERT_EQ(::stat(root_.Host("/o").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(Read(u"\\o"), "short");
  ASSERT_TRUE(OverwriteFile(u"\\o", "longer again", &opened));
  EXPECT_EQ(Read(u"\\o"), "longer again");
  EXPECT_FALSE(OverwriteFile(u"\\none\\o", "x", &opened));
  EXPECT_FALSE(opened);

  Write(u"\\p", "p");
  ASSERT_TRUE(ExchangeFiles(u"\\o", u"\\P"));
  EXPECT_EQ(Read(u"\\o"), "p");
  EXPECT_EQ(Read(u"\\p"), "longer again");
  EXPECT_FALSE(ExchangeFiles(u"\\o", u"\\none"));
  EXPECT_EQ(Read(u"\\o"), "p");
}

// A second name of a file shows its bytes and goes alone; the file cut
// through a writer reads cut by either name. Only the writer's own open
// counts as open only here.
TEST_F(FilesTest, HardLinksShareOneFile) {
  Write(u"\\Spare", "");
  std::unique_ptr<FileWriter> writer = OpenFileWriter(u"\\spare");
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(CreateDirectory(u"\\d"));
  ASSERT_TRUE(CreateHardLink(u"\\D\\part.jpg", u"\\SPARE"));
  ASSERT_TRUE(writer->WriteAt(0, "bytes"));
  EXPECT_EQ(Read(u"\\d\\part.jpg"), "bytes");
  EXPECT_FALSE(CreateHardLink(u"\\d\\PART.jpg", u"\\spare"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateHardLink(u"\\none\\part.jpg", u"\\spare"));
  test::SetFileBusy(u"\\d\\other.jpg", 1);
  EXPECT_FALSE(CreateHardLink(u"\\d\\other.jpg", u"\\spare"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

  FILE* reader = WFopen(u"\\d\\part.jpg", u"rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(writer->OpenOnlyHere());
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  std::fclose(reader);
  EXPECT_TRUE(writer->OpenOnlyHere());
  EXPECT_TRUE(DeleteFile(u"\\d\\part.jpg"));
  EXPECT_EQ(Read(u"\\spare"), "bytes");
  ASSERT_TRUE(writer->SetSize(0));
  EXPECT_EQ(Read(u"\\spare"), "");
}

TEST_F(FilesTest, DirectoriesAndTheirCodes) {
  EXPECT_TRUE(CreateDirectory(u"\\d"));
  EXPECT_FALSE(CreateDirectory(u"\\d"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(GetFileAttributes(u"\\d") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  Write(u"\\d\\x.msg", "1");
  EXPECT_FALSE(RemoveDirectory(u"\\d"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(DeleteFile(u"\\d"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a folder is not a file to delete";
  EXPECT_TRUE(DeleteFile(u"\\d\\x.msg"));
  EXPECT_TRUE(RemoveDirectory(u"\\d"));
  EXPECT_EQ(GetFileAttributes(u"\\d"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, HiddenAttributeOfFilesAndFolders) {
  ASSERT_TRUE(CreateDirectory(u"\\d"));
  Write(u"\\d\\x.txt", "1");
  for (const char16_t* path : {u"\\d", u"\\d\\x.txt"}) {
    EXPECT_EQ(GetFileAttributes(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributes(path) & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  }
  FindData found;
  FindHandle* find = FindFirstFile(u"\\d\\*.*", &found);
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);
  FindClose(find);
  ASSERT_TRUE(SetFileAttributes(u"\\d", 0));
  EXPECT_EQ(GetFileAttributes(u"\\d"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(SetFileAttributes(u"\\none", FILE_ATTRIBUTE_HIDDEN));
}

TEST_F(FilesTest, CreateNewFailsOnExistingFile) {
  Write(u"\\n", "old");
  EXPECT_EQ(WFopen(u"\\n", u"wbx"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(u"\\n"), "old");
}

TEST_F(FilesTest, FindListsMatchesWithoutDotsAndEndsWith18) {
  ASSERT_TRUE(CreateDirectory(u"\\f"));
  Write(u"\\f\\1.msg", "");
  Write(u"\\f\\2.MSG", "");
  Write(u"\\f\\3.fdb", "");
  FindData d;
  FindHandle* h = FindFirstFile(u"\\f\\*.msg", &d);
  ASSERT_NE(h, nullptr);
  std::vector<std::u16string> names{d.cFileName};
  while (FindNextFile(h, &d)) names.push_back(d.cFileName);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  FindClose(h);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"1.msg", u"2.MSG"}));
  EXPECT_EQ(FindFirstFile(u"\\f\\*.none", &d), nullptr);
  EXPECT_EQ(FindFirstFile(u"\\nowhere\\*", &d), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The platform's own folder below the root (locks, registry, session) is
// no device folder: not listed, not reached by a device path.
TEST_F(FilesTest, ThePlatformsOwnFolderIsNoDeviceFolder) {
  ASSERT_TRUE(CreateDirectory(u"\\My Documents"));
  std::filesystem::create_directories(root_.Host("/.platform/registry"));
  FindData d;
  FindHandle* h = FindFirstFile(u"\\*", &d);
  ASSERT_NE(h, nullptr);
  std::vector<std::u16string> names{d.cFileName};
  while (FindNextFile(h, &d)) names.push_back(d.cFileName);
  FindClose(h);
  EXPECT_EQ(std::count(names.begin(), names.end(), u".platform"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"My Documents"), 1);
  for (const char16_t* path : {u"\\.platform\\registry\\x.reg", u"\\.PLATFORM\\y", u"\\.platform"}) {
    FILE* f = WFopen(path, u"wb");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_FALSE(CreateDirectory(u"\\.platform\\z"));
  EXPECT_FALSE(std::filesystem::exists(root_.Host("/.platform/registry/x.reg")));
  EXPECT_FALSE(std::filesystem::exists(root_.Host("/.platform/z")));
}

TEST_F(FilesTest, InjectedFaults) {
  Write(u"\\f", "old");
  test::SetFileBusy(u"\\F", 2);
  EXPECT_FALSE(DeleteFile(u"\\f"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(ProbeExclusive(u"\\f"));
  EXPECT_TRUE(ProbeExclusive(u"\\f"));

  test::SetWriteBudget(4);
  FILE* f = WFopen(u"\\g", u"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("0123456789", 1, 10, f);
  EXPECT_NE(std::fclose(f), 0);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(CopyFile(u"\\f", u"\\h", false));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  test::SetWriteBudget(std::nullopt);

  uint64_t free_bytes = 0;
  test::SetFreeSpace(1234);
  EXPECT_TRUE(GetDiskFreeSpaceEx(u"\\f", &free_bytes, nullptr, nullptr));
  EXPECT_EQ(free_bytes, 1234u);
  test::SetFreeSpaceQueryFails(true);
  EXPECT_FALSE(GetStoreFreeSpace(&free_bytes));
}

TEST_F(FilesTest, FlushToDiskAndCopy) {
  FILE* f = WFopen(u"\\s", u"wb");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  EXPECT_TRUE(FlushToDisk(f));
  std::fclose(f);
  EXPECT_TRUE(CopyFile(u"\\s", u"\\t", true));
  EXPECT_FALSE(CopyFile(u"\\s", u"\\t", true));
  EXPECT_EQ(Read(u"\\t"), "data");
  uint64_t size = 0;
  EXPECT_TRUE(GetFileSize(u"\\t", &size));
  EXPECT_EQ(size, 4u);
}

// Room reserved for an appended file: blocks allocated ahead, while the
// size and the content stay what was written.
TEST_F(FilesTest, ReserveSpaceKeepsSizeAndContent) {
  FILE* f = WFopen(u"\\j", u"ab");
  ASSERT_NE(f, nullptr);
  std::fputs("data", f);
  ASSERT_TRUE(ReserveSpace(f, 64 * 1024));
  std::fputs("more", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(Read(u"\\j"), "datamore");
  struct stat st {};
  ASSERT_EQ(::stat(root_.Host("/j").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 8);
  EXPECT_GE(st.st_blocks * 512, 64 * 1024);
  EXPECT_FALSE(ReserveSpace(nullptr, 1));
}

}  // namespace
}  // namespace plat
