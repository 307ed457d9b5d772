// Tests of module loading: the search order, the name rules and the failures.
#include "platform/modules/Modules.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
using AnswerFn = int (*)();

// Each test works in a device root with a \Windows folder and an unset search variable, and
// installs copies of one built test module under the names it needs.
class ModulesTest : public test::DeviceRootTest {
 protected:
  ModulesTest() {
    // A value inherited from the environment could lead bare names to other folders. The
    // destructor removes what a test has set.
    unsetenv("CORVANE_MODULE_PATH");
    CreateDirectory(u"\\Windows");
  }
  ~ModulesTest() override { unsetenv("CORVANE_MODULE_PATH"); }

  // Copies the test module to a device path and returns its host path.
  std::string Install(const std::string& devicePath) {
    std::string host = root_.Host(devicePath);
    fs::copy_file(TEST_MODULE_FILE, host, fs::copy_options::overwrite_existing);
    return host;
  }
  static bool Loaded(const std::string& host) {
    // RTLD_NOLOAD gives a handle only when the library is already in the process. That handle
    // counts as a load, so it is closed again; otherwise the check itself would keep the module
    // loaded.
    void* h = ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }
  static int Answer(HMODULE m) {
    auto fn = reinterpret_cast<AnswerFn>(GetProcAddress(m, u"ModuleAnswer"));
    // The module answers 42, so -1 stands clearly for a missing export.
    return fn ? fn() : -1;
  }
};

TEST_F(ModulesTest, FindsBareNamesWithTheDllSuffixWithoutCase) {
  std::string host = Install("\\Windows\\TestModule.dll");
  // Neither name matches the file exactly: one lacks the suffix, the other differs in case.
  for (const char16_t* name : {u"TestModule", u"testmodule.DLL"}) {
    HMODULE m = LoadLibrary(name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Answer(m), 42);
    EXPECT_TRUE(FreeLibrary(m));
  }
  // Both loads were paired with a free, so nothing may hold the module now.
  EXPECT_FALSE(Loaded(host));
}

TEST_F(ModulesTest, SearchPathComesFirstThenTheWindowsFolder) {
  fs::path first = root_.host() + "/host-a", second = root_.host() + "/host-b";
  fs::create_directories(first);
  fs::create_directories(second);
  fs::copy_file(TEST_MODULE_FILE, second / "Probe.dll");
  std::string inWindows = Install("\\Windows\\Probe.dll");
  // The leading and the doubled colon make empty entries, and the first folder holds no Probe.dll.
  // The search has to pass over all of these to reach the second folder.
  setenv("CORVANE_MODULE_PATH", (":" + first.string() + "::" + second.string()).c_str(), 1);

  HMODULE m = LoadLibrary(u"Probe");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Loaded((second / "Probe.dll").string()));
  EXPECT_FALSE(Loaded(inWindows));
  FreeLibrary(m);

  // The module was freed above, so the next load has to search again and now ends in the \Windows
  // folder.
  fs::remove(second / "Probe.dll");
  m = LoadLibrary(u"Probe");
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(Loaded(inWindows));
  FreeLibrary(m);
}

TEST_F(ModulesTest, DevicePathsAndCountedLoads) {
  CreateDirectory(u"\\Plugins");
  std::string host = Install("\\Plugins\\Plug.dll");
  HMODULE a = LoadLibrary(u"\\Plugins\\plug.dll");
  // The other slash and the other case still lead to the same file. dlopen then returns the same
  // handle and counts one more load.
  HMODULE b = LoadLibrary(u"/Plugins/Plug.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Answer(b), 42);  // still held by the second load
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_FALSE(Loaded(host));
  // A bare name is not looked for in any other device folder.
  EXPECT_EQ(LoadLibrary(u"Plug"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, Failures) {
  // A regular file that is no library stops the search with its own error, while the folder made
  // below is passed over as if absent.
  test::WriteHostFile(root_.Host("\\Windows\\Broken.dll"), "MZ not a library");
  fs::create_directories(root_.Host("\\Windows\\Folder.dll"));
  // The last path climbs above the device root, so it gets no host path and is refused as a name.
  const struct { const char16_t* name; uint32_t error; } cases[] = {
      {u"Missing", ERROR_MOD_NOT_FOUND},
      {u"Folder", ERROR_MOD_NOT_FOUND},
      {u"Broken", ERROR_BAD_EXE_FORMAT},
      {u"", ERROR_INVALID_NAME},
      {u"..", ERROR_INVALID_NAME},
      {u"\\Windows\\..\\..\\etc\\x.dll", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the case before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }

  Install("\\Windows\\TestModule.dll");
  HMODULE m = LoadLibrary(u"TestModule");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetProcAddress(m, u"NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // The length of 14 covers the 12 letters, the NUL and the "x". Cut at the NUL, the name would
  // match a real export, so it has to be refused whole.
  EXPECT_EQ(GetProcAddress(m, std::u16string_view(u"ModuleAnswer\0x", 14)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  FreeLibrary(m);
  EXPECT_EQ(GetProcAddress(nullptr, u"ModuleAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace plat
