// The small platform bridges: phone status, plug-in discovery, receive
// timer, dialing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "corvane/store/CorvaneError.h"
#include "corvane/store/Dialing.h"
#include "corvane/store/NXPluginInfoInterface.h"
#include "corvane/store/PhoneStatus.h"
#include "corvane/store/RecvTimer.h"
#include "corvane/store/RegistryValues.h"
#include "platform/debug/DebugCapture.h"
#include "platform/files/Files.h"
#include "platform/notify/NamedEvents.h"
#include "platform/notify/TimeNotifications.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

// Device folders are host folders under root_, so a library is "installed" by copying a file into
// the tree.
class BridgeTest : public plat::test::DeviceRootTest {
 protected:
  // Copies a test library into a device folder under a .dll name.
  void Install(const std::string& module, const std::string& deviceFolder, const std::string& dllName) {
    fs::create_directories(root_.Host(deviceFolder));
    // The test modules are host .so files; the copy takes the .dll name that the code under test
    // looks for. The mode 0700 set afterwards matters to the plug-in scan, which skips files that
    // others can write.
    fs::copy_file(std::string(CORVANE_STORE_TESTDATA) + "/" + module + ".so",
                  root_.Host(deviceFolder + "/" + dllName), fs::copy_options::overwrite_existing);
    ::chmod(root_.Host(deviceFolder + "/" + dllName).c_str(), 0700);
  }
};

TEST_F(BridgeTest, PhoneStatusFallsBackWithoutTheLibraryAndUsesItWhenPresent) {
  // The library handle is global to the process, so one loaded by an earlier test has to be
  // dropped before the fallbacks can be seen.
  FreePhoneStatusDLL();
  EXPECT_EQ(GetPhoneStatus(13), 0xFFFFFFFFu);
  EXPECT_EQ(SetPhoneStatus(13, 1), 0);
  char16_t buf[16] = u"x";
  EXPECT_EQ(GetPhoneStatus(10, buf), 0u);

  Install("test_phone_status", "/Windows", "VkPhoneStatus.dll");
  FreePhoneStatusDLL();  // the failed load left nothing; the next call loads
  EXPECT_EQ(SetPhoneStatus(13, 7), 1);
  EXPECT_EQ(GetPhoneStatus(13), 7u);
  EXPECT_EQ(SetPhoneStatus(22, u"text"), 1);
  // The test library returns the length of the text, 4 for "text".
  EXPECT_EQ(GetPhoneStatus(22, buf), 4u);
  EXPECT_EQ(std::u16string(buf), u"text");
  // Capturing starts after the load, so the only message expected is that of the first free; the
  // second finds no library and prints nothing.
  plat::DebugCapture capture;
  FreePhoneStatusDLL();
  FreePhoneStatusDLL();
  EXPECT_EQ(capture.Entries(), std::vector<std::string>{"FreeLibrary(PHONESTATUS_DLL)\r\n"});
}

TEST_F(BridgeTest, PluginScanKeepsMarkedLibrariesAndStopsAtADuplicateName) {
  std::map<std::u16string, std::u16string> plugins;
  NXPluginInfoInterface scan;
  EXPECT_FALSE(scan.GetPluginDlls(&plugins, u""));  // no PluginPath

  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"PluginPath", u"\\Plugins"));
  fs::create_directories(root_.Host("/Plugins"));
  ::chmod(root_.Host("/Plugins").c_str(), 0700);
  // A folder without plug-ins is a success with an empty map, unlike the missing PluginPath above.
  EXPECT_TRUE(scan.GetPluginDlls(&plugins, u""));  // empty folder
  EXPECT_TRUE(plugins.empty());

  // Of five entries two are kept: c.dll, d.dll and the directory dir.dll are passed over without
  // failing the scan. The map goes from the name a library reports to its device path.
  Install("test_plugin_alpha", "/Plugins", "a.dll");
  Install("test_plugin_beta", "/Plugins", "b.dll");
  Install("test_plugin_other_marker", "/Plugins", "c.dll");
  Install("test_plugin_no_info", "/Plugins", "d.dll");
  fs::create_directories(root_.Host("/Plugins/dir.dll"));
  EXPECT_TRUE(scan.GetPluginDlls(&plugins, u""));
  EXPECT_EQ(plugins, (std::map<std::u16string, std::u16string>{{u"Alpha", u"\\Plugins\\a.dll"},
                                                               {u"Beta", u"\\Plugins\\b.dll"}}));

  // A second library claiming "Alpha": false, the first one kept.
  plugins.clear();
  // The map was emptied first, so the clash comes from two files in this one scan and not from the
  // Alpha of the previous one.
  Install("test_plugin_alpha_again", "/Plugins", "e.dll");
  EXPECT_FALSE(scan.GetPluginDlls(&plugins, u""));
  EXPECT_EQ(plugins.count(u"Alpha"), 1u);
}

TEST_F(BridgeTest, PluginsAreNotLoadedFromFilesOrFoldersOthersCanWrite) {
  ASSERT_TRUE(SetRegistryValue(plat::HKEY_CURRENT_USER, kNXProgramKey, u"PluginPath", u"\\Plugins"));
  Install("test_plugin_alpha", "/Plugins", "a.dll");
  Install("test_plugin_beta", "/Plugins", "b.dll");
  ::chmod(root_.Host("/Plugins/b.dll").c_str(), 0722);
  ::chmod(root_.Host("/Plugins").c_str(), 0700);
  // Mode 0722 gives group and others write access to b.dll, which costs only that file: the scan
  // still succeeds with Alpha.
  std::map<std::u16string, std::u16string> plugins;
  NXPluginInfoInterface scan;
  EXPECT_TRUE(scan.GetPluginDlls(&plugins, u""));
  EXPECT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins.count(u"Alpha"), 1u);

  plugins.clear();
  ::chmod(root_.Host("/Plugins").c_str(), 0777);
  // A folder that others can write fails the whole scan, even though a.dll itself would pass.
  EXPECT_FALSE(scan.GetPluginDlls(&plugins, u""));
  EXPECT_TRUE(plugins.empty());
}

// Recognises the receive timer by its application path, looking at no more than 1000 handles.
// `last` gets the last match and stays as it was when there is none.
int RecvTimerCount(plat::TimeNotification* last = nullptr) {
  std::vector<uint32_t> handles;
  plat::GetTimeNotificationHandles(&handles, 1000);
  int count = 0;
  for (uint32_t h : handles) {
    plat::TimeNotification n;
    if (plat::GetTimeNotification(h, &n) && n.application == u"\\Windows\\NXRecvTimer.exe") {
      ++count;
      if (last) *last = n;
    }
  }
  return count;
}

TEST_F(BridgeTest, RecvTimerLeavesExactlyOneNotification) {
  // A notification of another program, set first to show that the timer calls remove only their
  // own.
  plat::TimeNotification other;
  other.application = u"\\Windows\\Other.exe";
  ASSERT_NE(plat::SetTimeNotification(other), 0u);

  ASSERT_EQ(SetRecvTimer(true, 15), 0);
  // The second call must replace the 15-minute timer, not add to it.
  ASSERT_EQ(SetRecvTimer(true, 30), 0);
  plat::TimeNotification n;
  EXPECT_EQ(RecvTimerCount(&n), 1);
  EXPECT_EQ(n.arguments, u"-t");
  EXPECT_EQ(n.type, plat::kNotifyTriggerTime);
  EXPECT_EQ(n.end.wYear, 0);
  // Starts about 30 minutes from now.
  plat::SYSTEMTIME now;
  plat::GetLocalTime(&now);
  plat::FILETIME a, b;
  plat::SystemTimeToFileTime(&now, &a);
  plat::SystemTimeToFileTime(&n.start, &b);
  // FILETIME counts units of 100 ns, 10,000,000 to the second, so 30 minutes come to 1800. The
  // unsigned difference is cast to signed before the division, so a start before `now` would show
  // as negative. The tolerance of 5 seconds covers the time between setting the timer and reading
  // the clock.
  const int64_t diff = static_cast<int64_t>((uint64_t(b.dwHighDateTime) << 32 | b.dwLowDateTime) -
                                            (uint64_t(a.dwHighDateTime) << 32 | a.dwLowDateTime)) / 10000000;
  EXPECT_NEAR(static_cast<double>(diff), 1800.0, 5.0);

  ASSERT_EQ(SetRecvTimer(false, 0), 0);
  EXPECT_EQ(RecvTimerCount(), 0);
  std::vector<uint32_t> handles;
  plat::GetTimeNotificationHandles(&handles, 100);
  EXPECT_EQ(handles.size(), 1u);  // the other program's stays

  // The switch stays on until it is turned off, so it is reset below to keep later timer calls
  // working.
  plat::test::SetTimeNotificationFails(true);
  EXPECT_EQ(SetRecvTimer(true, 5), static_cast<int>(CRVN_ERR_RECV_TIMER));
  plat::test::SetTimeNotificationFails(false);
}

TEST_F(BridgeTest, DialingWritesTheCommandAndWakesThePhone) {
  // Mode 0 dials the number as given, 2 puts 186 before it and 5 puts B186. Mode 9 stands for an
  // unlisted mode: the number is left out, yet the call still returns 0 and wakes the phone.
  struct Case {
    int mode;
    const char16_t* opt;
  } cases[] = {{0, u"tel:0312345678"}, {2, u"tel:1860312345678"}, {5, u"tel:B1860312345678"}, {9, u"tel:"}};
  for (const Case& c : cases) {
    ASSERT_EQ(ExecDialing(c.mode, u"0312345678"), 0);
    std::u16string v;
    ASSERT_TRUE(GetRegistryValue(plat::HKEY_CURRENT_USER, u"Software\\VARKEN\\VkPhoneLib", u"vkcprog_opt", &v));
    EXPECT_EQ(v, c.opt);
    // Taking the event also resets it, so the check after the loop cannot be met by a signal left
    // over from here.
    EXPECT_TRUE(plat::TakeNamedEvent(u"vkcprog_telto"));
  }
  // A number with a space, letters or a semicolon is refused with -1, and the phone is not woken.
  EXPECT_EQ(ExecDialing(0, u"03 -x; rm"), -1);
  EXPECT_FALSE(plat::TakeNamedEvent(u"vkcprog_telto"));
}

}  // namespace
