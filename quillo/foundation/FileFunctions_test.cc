/*
 * Runs the file functions against a device root mapped to host folders, so that results can be
 * checked from both sides: through device paths and by looking at the host's files. Failures come
 * from missing paths and from a file marked busy.
 */
#include "quillo/foundation/FileFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::CString;
using plat::CStringArray;
using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

class FileFunctionsTest : public plat::test::DeviceRootTest {};

TEST_F(FileFunctionsTest, ListFileRoundTripsAndCutsLongLines) {
  CStringArray lines;
  lines.Add(u"\\My Documents\\\u5199\u771f.jpg");
  lines.Add(u"");
  lines.Add(u"b");
  ASSERT_TRUE(WriteLinesToFile(u"\\list.txt", lines));
  // Each of the two Japanese characters takes three bytes in UTF-8, and the empty entry appears as
  // a bare line feed.
  EXPECT_EQ(ReadHostFile(root_.Host("\\list.txt")), "\\My Documents\\\xE5\x86\x99\xE7\x9C\x9F.jpg\n\nb\n");
  CStringArray back;
  // An old entry shows that reading empties the list first: the count below is 3, not 4.
  back.Add(u"stale");
  ASSERT_TRUE(ReadLinesFromFile(u"\\list.txt", back));
  ASSERT_EQ(back.GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(back[i] == lines[i]) << i;

  ASSERT_TRUE(WriteLinesToFile(u"\\empty.txt", CStringArray()));
  EXPECT_EQ(ReadHostFile(root_.Host("\\empty.txt")), "");
  EXPECT_TRUE(ReadLinesFromFile(u"\\empty.txt", back));
  EXPECT_EQ(back.GetSize(), 0);

  // 300 characters come back as 261 and 39; a last line without its line
  // feed stays whole.
  WriteHostFile(root_.Host("\\long.txt"), std::string(300, 'x') + "\nlast");
  ASSERT_TRUE(ReadLinesFromFile(u"\\long.txt", back));
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back[0].GetLength(), 261);
  EXPECT_EQ(back[1].GetLength(), 39);
  EXPECT_TRUE(back[2] == u"last");

  EXPECT_FALSE(ReadLinesFromFile(u"\\missing.txt", back));
  EXPECT_FALSE(WriteLinesToFile(u"\\no folder\\list.txt", lines));
}

TEST_F(FileFunctionsTest, DeletesWhatItCanAndAnswersTheFirstFailure) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\T"));
  ASSERT_TRUE(plat::CreateDirectory(u"\\T\\sub"));
  for (const char* f : {"\\T\\a.txt", "\\T\\b.txt", "\\T\\sub\\c.txt"}) WriteHostFile(root_.Host(f), "x");
  // With a.txt busy its deletion fails, yet b.txt and the subfolder must still go.
  plat::test::SetFileBusy(u"\\T\\a.txt", -1);
  EXPECT_EQ(DeleteFolderContents(u"\\T"), kDeleteFileFailed);
  // The busy file is still there, so the folder is not emptied and must not be reported as
  // removed.
  EXPECT_FALSE(DeleteFolderTree(u"\\T"));
  EXPECT_TRUE(std::filesystem::exists(root_.Host("\\T\\a.txt")));
  EXPECT_FALSE(std::filesystem::exists(root_.Host("\\T\\b.txt")));
  EXPECT_FALSE(std::filesystem::exists(root_.Host("\\T\\sub")));
  // Once the fault is lifted the same call succeeds on what was left behind.
  plat::test::ResetFileFaults();
  EXPECT_TRUE(DeleteFolderTree(u"\\T"));
  EXPECT_FALSE(std::filesystem::exists(root_.Host("\\T")));
  EXPECT_EQ(DeleteFolderContents(u"\\Nowhere"), kDeleteOk);

  CString temp;
  GetTempFolderPath(temp);
  EXPECT_TRUE(temp == u"\\Temp\\");
  EXPECT_TRUE(std::filesystem::is_directory(root_.Host("\\Temp")));
}

TEST_F(FileFunctionsTest, RemovesPictograms) {
  // Two of the five characters, U+E000 and U+E095, are to go. U+E63E stays although it also lies
  // in the private use area.
  CString text(u"\uE000\u6674\uE095\u308C\uE63E");
  EXPECT_TRUE(RemovePictograms(&text));
  EXPECT_TRUE(text == u"\u6674\u308C\uE63E");  // web pictograms are not in the set
  // Nothing is left to remove, so the second pass answers false.
  EXPECT_FALSE(RemovePictograms(&text));
  EXPECT_FALSE(RemovePictograms(nullptr));
  CStringArray texts;
  texts.Add(u"a");
  texts.Add(u"b\uE001");
  // One changed entry out of two is enough for true; the repeat below finds none.
  EXPECT_TRUE(RemovePictogramsFromArray(texts));
  EXPECT_TRUE(texts[1] == u"b");
  EXPECT_FALSE(RemovePictogramsFromArray(texts));
}

}  // namespace
