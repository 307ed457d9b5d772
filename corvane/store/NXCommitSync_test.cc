// A commit's syncs: every file and folder synced, and a missing one fails
// the commit with its own error whichever thread met it.
#include "corvane/store/NXCommitSync.h"

#include <gtest/gtest.h>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

// Gets its device root from DeviceRootTest, so the paths below are device paths.
class NXCommitSyncTest : public plat::test::DeviceRootTest {};

TEST_F(NXCommitSyncTest, SyncsEverythingAndNamesWhatWasMissing) {
  ASSERT_TRUE(plat::CreateDirectory(u"\\D"));
  bool opened = false;
  for (const char16_t* name : {u"\\D\\a", u"\\D\\b", u"\\D\\c"})
    ASSERT_TRUE(plat::WriteWholeFile(name, {"data"}, &opened));
  // A null path adds nothing, and error 0 means Run must succeed.
  struct Case {
    const char16_t* missingFile;
    const char16_t* missingFolder;
    uint32_t error;
  };
  // Files are opened through StartFileSync on the calling thread, folders synced by whichever
  // thread drains them, so the cases cover both ways an error reaches Run.
  for (const Case& c : {Case{nullptr, nullptr, 0}, Case{u"\\D\\gone", nullptr, plat::ERROR_FILE_NOT_FOUND},
                        Case{nullptr, u"\\E\\", plat::ERROR_FILE_NOT_FOUND},
                        Case{u"\\E\\x", nullptr, plat::ERROR_FILE_NOT_FOUND}}) {
    NXCommitSync sync;
    for (const char16_t* name : {u"\\D\\a", u"\\D\\b", u"\\D\\c"}) sync.AddFile(name);
    sync.AddFolder(u"\\D\\");
    if (c.missingFile) sync.AddFile(c.missingFile);
    if (c.missingFolder) sync.AddFolder(c.missingFolder);
    // Cleared so that a code seen after a failed Run can't be one left by the setup or an earlier
    // case.
    plat::SetLastError(0);
    EXPECT_EQ(sync.Run(), c.error == 0);
    if (c.error) {
      EXPECT_EQ(plat::GetLastError(), c.error);
    }
  }
}

}  // namespace
