// Test support for the folder layer: a fresh store (TREE and DATA) under
// "\S" with its folder set and message set loaded, the root folder (id 0)
// and the four standard trays (ids 1 to 4), and a listener that records
// every event it hears in one shared journal.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXFolder.h"
#include "corvane/store/NXFolderSet.h"
#include "corvane/store/NXMessageSet.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace foldertest {

// Events as "<listener> F|M <id in hex>".
struct Journal {
  std::vector<std::string> lines;
};

class Recorder : public NXFolderInterface::Notify {
 public:
  Recorder(std::string name, Journal* journal) : name_(std::move(name)), journal_(journal) {}
  int OnFolderChanged(uint32_t id) override { return Add("F", id); }
  int OnMessageChanged(uint32_t id) override { return Add("M", id); }

 private:
  int Add(const char* kind, uint32_t id) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", id);
    journal_->lines.push_back(name_ + " " + kind + " " + hex);
    return 0;
  }
  std::string name_;
  Journal* journal_;
};

class StoreTest : public plat::test::DeviceRootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(folders_.CreateTreeRoot(u"\\S"), CRVN_SUCCESS);
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    Load();
    uint32_t id = 99;
    ASSERT_TRUE(folders_.CreateFolder(&id));
    ASSERT_EQ(id, 0u);
    top_ = folders_.OpenFolder(0);
    ASSERT_NE(top_, nullptr);
    for (uint32_t want = 1; want <= 4; ++want) {
      ASSERT_TRUE(top_->CreateFolder(u"std", &id)) << std::hex << GetCorvaneError();
      ASSERT_EQ(id, want);
    }
  }
  void TearDown() override {
    if (top_) folders_.ReleaseFolder(top_);
  }
  void Load() {
    ASSERT_EQ(folders_.LoadTree(u"\\S", &messages_), CRVN_SUCCESS);
    ASSERT_EQ(messages_.Load(u"\\S", &folders_), CRVN_SUCCESS);
  }

  // A user folder under `parent`; its id.
  uint32_t MakeFolder(NXFolder* parent, const std::u16string& name = u"f") {
    uint32_t id = 0;
    EXPECT_TRUE(parent->CreateFolder(name, &id)) << std::hex << GetCorvaneError();
    return id;
  }
  uint32_t MakeMessage(NXFolder* folder, uint8_t unread = 0, uint8_t partial = 0) {
    uint32_t id = 0xFFFFFFFF;
    EXPECT_TRUE(folder->CreateMessage(&id, 1000)) << std::hex << GetCorvaneError();
    if (unread || partial) {
      EXPECT_TRUE(folder->SetMessageFlags(id, unread, partial));
    }
    return id;
  }
  std::vector<uint32_t> Messages(NXFolder* folder) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(folder->GetMessageIds(&ids)) << std::hex << GetCorvaneError();
    return ids;
  }
  std::vector<uint32_t> Children(NXFolder* folder) {
    std::vector<uint32_t> ids;
    EXPECT_TRUE(folder->GetFolderIds(&ids));
    return ids;
  }
  static bool Exists(std::u16string_view p) { return plat::GetFileAttributes(p) != plat::INVALID_FILE_ATTRIBUTES; }
  bool FolderFilesExist(uint32_t id) {
    const std::u16string base = folders_.FolderBasePath(id);
    return Exists(base + u".fld") || Exists(base + u".msg") || Exists(base + u".fdb");
  }

  NXFolderSet folders_;
  NXMessageSet messages_;
  NXFolder* top_ = nullptr;  // the root folder, open for the whole test
};

}  // namespace foldertest
