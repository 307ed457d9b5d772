/*
 * Runs the exporter against a real message set in a temporary device root and checks the files it
 * leaves, the error codes and the order of listener calls. The fixture stores messages through
 * owner and set, keeps their handles alive and hands raw pointers to the exporter, while a
 * recorder turns the callbacks into one string to compare. The cases cover numbering around
 * existing files, refused settings, cancelling from inside a callback, and file faults.
 */
#include "corvane/store/NXMessageExporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/NXMessageInterface.h"
#include "corvane/store/NXMessageSet.h"
#include "corvane/store/NXMessageSetSimpleOwner.h"
#include "corvane/store/ServiceErrorCodes.h"
#include "platform/files/FileTestHooks.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

using plat::test::ReadHostFile;
using plat::test::WriteHostFile;

// Records the listener calls as text: "S3 1 2 E0".
struct Recorder : NXMessageExporter::Notification {
  void OnStart(uint32_t total) override { log += "S" + std::to_string(total); }
  void OnStep(uint32_t done) override {
    log += " " + std::to_string(done);
    // Cancels from inside the callback, on the thread of Fire, so the flag is set before the loop
    // looks at it for the next message. With cancelAt at 0 the run is never cancelled.
    if (cancelAt && done == cancelAt) exporter->Cancel();
  }
  void OnEnd(uint32_t cancelled) override { log += " E" + std::to_string(cancelled); }
  std::string log;
  uint32_t cancelAt = 0;
  NXMessageExporter* exporter = nullptr;
};

class ExporterTest : public plat::test::DeviceRootTest {
 protected:
  // The data must exist before Load can read it, and the output directory is made here because the
  // exporter creates none.
  void SetUp() override {
    ASSERT_TRUE(plat::CreateDirectory(u"\\S"));
    ASSERT_EQ(NXMessageSet::CreateData(u"\\S"), CRVN_SUCCESS);
    ASSERT_TRUE(owner_.CreateFolderFiles(1));
    ASSERT_EQ(set_.Load(u"\\S", &owner_), CRVN_SUCCESS);
    ASSERT_TRUE(plat::CreateDirectory(u"\\Out"));
    recorder_.exporter = &exporter_;
    exporter_.RegisterNotification(&recorder_);
  }
  // A stored message holding `text`; its handle stays with the fixture.
  NXMessageInterface* Add(const std::string& text) {
    uint32_t id = 0;
    // The message is created with the exact size of the text that is written to it below.
    EXPECT_TRUE(owner_.CreateMessageIn(set_, 1, static_cast<uint32_t>(text.size()), &id));
    handles_.push_back(std::make_unique<NXMessageInterface>(set_.OpenMessage(id)));
    EXPECT_TRUE(handles_.back()->Write(text));
    return handles_.back().get();
  }
  std::string Out(const std::string& name) { return ReadHostFile(root_.Host("\\Out\\" + name)); }
  std::vector<std::string> OutNames() {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(root_.Host("\\Out"))) names.push_back(e.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are destroyed in reverse order, so the handles go before the set they were opened
  // from, and the set before its owner.
  NXMessageSetSimpleOwner owner_{u"\\S"};
  NXMessageSet set_;
  std::vector<std::unique_ptr<NXMessageInterface>> handles_;
  NXMessageExporter exporter_;
  Recorder recorder_;
};

// With 0 and 2 taken, the three messages get 1, 3 and 4.
TEST_F(ExporterTest, NumbersSkipExistingFilesAndTextIsByteExact) {
  WriteHostFile(root_.Host("\\Out\\EML00000.eml"), "old 0");
  WriteHostFile(root_.Host("\\Out\\EML00002.eml"), "old 2");
  // The second text holds bytes above 0x7F, which must come through without any conversion; the
  // third is long, to go beyond a small buffer.
  const std::string texts[] = {"Subject: one\r\n\r\nbody 1\r\n", "Subject: \x93\xfa\x96\x7b\r\n\r\n\x82\xa0\r\n",
                               std::string("Subject: three\r\n\r\n") + std::string(70000, 'x')};
  std::vector<NXMessageInterface*> source;
  for (const auto& t : texts) source.push_back(Add(t));
  std::string seen;
  source[0]->Read(&seen);  // an earlier reader moved the shared position
  ASSERT_TRUE(exporter_.SetSource(source));
  ASSERT_TRUE(exporter_.SetDestination(u"\\Out"));
  ASSERT_TRUE(exporter_.Fire()) << std::hex << GetCorvaneError();
  EXPECT_EQ(recorder_.log, "S3 1 2 3 E0");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"EML00000.eml", "EML00001.eml", "EML00002.eml", "EML00003.eml",
                                                  "EML00004.eml"}));
  EXPECT_EQ(Out("EML00000.eml"), "old 0");
  EXPECT_EQ(Out("EML00002.eml"), "old 2");
  EXPECT_EQ(Out("EML00001.eml"), texts[0]);
  EXPECT_EQ(Out("EML00003.eml"), texts[1]);
  // Compared inside EXPECT_TRUE so that a failure does not print 70000 characters.
  EXPECT_TRUE(Out("EML00004.eml") == texts[2]);

  // A second run starts again from 0 and continues after the files there.
  recorder_.log.clear();
  // The counter is local to Fire, so this run probes 0 to 4, finds them all taken and writes 5.
  ASSERT_TRUE(exporter_.SetSource({source[1]}));
  ASSERT_TRUE(exporter_.SetDestination(u"\\Out\\"));  // already ends in a backslash
  ASSERT_TRUE(exporter_.Fire());
  EXPECT_EQ(Out("EML00005.eml"), texts[1]);
  // Two old files, three from the first run and one from the second.
  EXPECT_EQ(OutNames().size(), 6u);
}

TEST_F(ExporterTest, SettingsAreChecked) {
  NXMessageExporter e;
  // Resets the shared error code, so the value checked next must come from this Fire.
  SetCorvaneError(0);
  EXPECT_FALSE(e.Fire());
  EXPECT_EQ(e.GetErrorInfo(), CRVN_ERR_EXP_NO_SOURCE);
  EXPECT_FALSE(e.SetSource({}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_EMPTY_SOURCE);
  NXMessageInterface* m = Add("a");
  EXPECT_FALSE(e.SetSource({m, nullptr, m}));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_NULL_MESSAGE);
  // The code moves on from no source to no destination, which proves that the list is no longer
  // empty.
  EXPECT_FALSE(e.Fire());  // the message before the null one was kept
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_NO_DESTINATION);
  EXPECT_FALSE(e.SetDestination(u""));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_EMPTY_DESTINATION);
  EXPECT_FALSE(e.RegisterNotification(nullptr));
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_NULL_LISTENER);
  ASSERT_TRUE(e.SetDestination(u"\\Out"));
  EXPECT_TRUE(e.Fire());  // no listener: nothing to call
  // One file only: the copy stopped at the null entry, so the second m was never added.
  EXPECT_EQ(OutNames(), std::vector<std::string>{"EML00000.eml"});
}

TEST_F(ExporterTest, CancelBeforeAndDuringARun) {
  std::vector<NXMessageInterface*> source = {Add("m1"), Add("m2"), Add("m3"), Add("m4")};
  ASSERT_TRUE(exporter_.SetSource(source));
  ASSERT_TRUE(exporter_.SetDestination(u"\\Out"));
  // The cancel arrives in OnStep(2), after the second file is closed, so m2 is complete and m3 is
  // never started.
  recorder_.cancelAt = 2;
  EXPECT_FALSE(exporter_.Fire());
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_CANCELLED);
  EXPECT_EQ(recorder_.log, "S4 1 2 E1");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"EML00000.eml", "EML00001.eml"}));
  EXPECT_EQ(Out("EML00001.eml"), "m2");

  // The flag stays set: a later run stops at once.
  recorder_.log.clear();
  EXPECT_FALSE(exporter_.Fire());
  // OnStart still comes, since the flag is first read inside the loop; no step follows.
  EXPECT_EQ(recorder_.log, "S4 E1");
  EXPECT_EQ(OutNames().size(), 2u);
}

TEST_F(ExporterTest, FileFaultsStopTheRunAndLeaveNoPartialFile) {
  std::vector<NXMessageInterface*> source = {Add("first"), Add(std::string(50000, 'y')), Add("third")};
  ASSERT_TRUE(exporter_.SetSource(source));
  ASSERT_TRUE(exporter_.SetDestination(u"\\Out"));
  // The 5 bytes of the first message fit the budget and the 50000 of the second do not, so the
  // second file fails and is deleted.
  plat::test::SetWriteBudget(20000);
  EXPECT_FALSE(exporter_.Fire());
  // Lifted before the next part, so that its failure can come only from the missing directory.
  plat::test::SetWriteBudget(std::nullopt);
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_DISK_FULL);
  // E0 because a fault is not a cancel; the third message is not tried.
  EXPECT_EQ(recorder_.log, "S3 1 E0");
  EXPECT_EQ(OutNames(), std::vector<std::string>{"EML00000.eml"});

  // A destination that is not there cannot take the file.
  recorder_.log.clear();
  // No file exists under this path, so the search for a free number ends at 0 and it is the open
  // that fails.
  ASSERT_TRUE(exporter_.SetDestination(u"\\Missing"));
  EXPECT_FALSE(exporter_.Fire());
  EXPECT_EQ(GetCorvaneError(), CRVN_ERR_EXP_FILE_CREATE);
  EXPECT_EQ(recorder_.log, "S3 E0");
}

}  // namespace
