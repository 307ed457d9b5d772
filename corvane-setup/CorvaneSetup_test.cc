// Tests of the installer hook, loaded and called the way the installer does:
// the built library is opened with dlopen and its four exports are called
// over tables of devices (OEM string) and firmware libraries (version text).
#include "corvane-setup/CorvaneSetup.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug/DebugCapture.h"
#include "platform/files/Files.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/msgbox/MessageBoxTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

namespace {

namespace fs = std::filesystem;

// The texts are spelled out here again, apart from the hook's own constants, so a changed text in
// the hook fails the tests.
const std::u16string kCaption = u"エラー";
const std::u16string kWrongModel = u"この端末にはインストールできません。";
const std::u16string kWrongVersion = u"この端末バージョンにはインストールできません。";
const std::string kBanner = "Install RT580KV LUMA5-Mail Special CAB! \r\n";
const std::string kExitLine = "Install_Exit \r\n";

// Never dereferenced here. It is a recognisable non-null value that ExpectBox looks for as the
// owner of the recorded box.
void* const kParent = reinterpret_cast<void*>(0x5eed);

// The firmware libraries the hook may meet: no file, a working one, one without GetRomVer, one
// that leaves its answer unterminated, and a file that is no library at all.
enum class Lib { kNone, kStandard, kNoExport, kFill, kBroken };

// Opens the hook anew for each test and calls it through pointers from dlsym. Device settings
// travel through environment variables, which belong to the whole process, so they are cleared
// both before and after a test.
class SetupHookTest : public plat::test::DeviceRootTest {
 protected:
  SetupHookTest() {
    for (const char* name : {"CORVANE_OEM_INFO", "CORVANE_FIRMWARE_VERSION", "CORVANE_MODULE_PATH"})
      unsetenv(name);
    plat::test::ClearRecordedMessageBoxes();
    // RTLD_NOW resolves all the library's references at once, so a missing one shows up here and
    // not in the middle of a call. RTLD_LOCAL keeps its symbols out of the global scope.
    hook_ = ::dlopen(HOOK_FILE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(hook_, nullptr) << ::dlerror();
    // ASSERT macros can't be used in a constructor, so a failed load leaves the four pointers null
    // and SetUp stops the test.
    if (!hook_) return;
    // decltype takes the signature from the header without referring to the function itself, so
    // the test needs no link to the hook.
    installInit_ = reinterpret_cast<decltype(&Install_Init)>(::dlsym(hook_, "Install_Init"));
    installExit_ = reinterpret_cast<decltype(&Install_Exit)>(::dlsym(hook_, "Install_Exit"));
    uninstallInit_ = reinterpret_cast<decltype(&Uninstall_Init)>(::dlsym(hook_, "Uninstall_Init"));
    uninstallExit_ = reinterpret_cast<decltype(&Uninstall_Exit)>(::dlsym(hook_, "Uninstall_Exit"));
  }
  ~SetupHookTest() override {
    if (hook_) ::dlclose(hook_);
    for (const char* name : {"CORVANE_OEM_INFO", "CORVANE_FIRMWARE_VERSION", "CORVANE_MODULE_PATH"})
      unsetenv(name);
  }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls a null pointer.
    ASSERT_TRUE(installInit_ && installExit_ && uninstallInit_ && uninstallExit_);
  }

  int InstallInit() { return installInit_(kParent, 1, 0, u"\\Program Files\\Quillo"); }
  int InstallExit() { return installExit_(kParent, u"\\Program Files\\Quillo", 0, 0, 0, 0, 0); }

  // Puts the firmware library of the kind into a fresh module folder (a new
  // file each time, so no earlier load can be mistaken for it) and returns
  // its host path; empty for kNone.
  std::string ProvideFirmprobe(Lib lib) {
    // The counter gives modules-1, modules-2 and so on, one folder for each row of a table.
    fs::path dir = root_.host() + "/modules-" + std::to_string(++folders_);
    fs::create_directories(dir);
    // Set for kNone too, so that this kind points at an empty folder and not at the one from an
    // earlier row.
    setenv("CORVANE_MODULE_PATH", dir.c_str(), 1);
    fs::path file = dir / "Firmprobe.dll";
    switch (lib) {
      case Lib::kNone: return {};
      case Lib::kStandard: fs::copy_file(FIRMPROBE_FILE, file); break;
      case Lib::kNoExport: fs::copy_file(FIRMPROBE_NO_EXPORT_FILE, file); break;
      case Lib::kFill: fs::copy_file(FIRMPROBE_FILL_FILE, file); break;
      // The file exists, but its 512 equal bytes form no library header, so loading fails at a
      // later point than with a missing file.
      case Lib::kBroken: plat::test::WriteHostFile(file, std::string(512, '\x7f')); break;
    }
    return file.string();
  }

  // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it.
  // A handle obtained this way adds a reference, which dlclose gives back; otherwise the check
  // itself would keep the library loaded.
  static bool StillLoaded(const std::string& hostPath) {
    void* h = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) ::dlclose(h);
    return h != nullptr;
  }

  // Expects exactly one box of the hook with the text, or none.
  static void ExpectBox(const std::u16string* text) {
    auto boxes = plat::test::RecordedMessageBoxes();
    if (!text) {
      EXPECT_TRUE(boxes.empty());
    } else {
      // Must be fatal: the lines below read boxes[0].
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].owner, kParent);
      EXPECT_EQ(boxes[0].text, *text);
      EXPECT_EQ(boxes[0].caption, kCaption);
      EXPECT_EQ(boxes[0].flags, plat::MB_OK);
    }
    // Empties the record so the next row or call is judged on its own boxes.
    plat::test::ClearRecordedMessageBoxes();
  }

  void* hook_ = nullptr;
  // The four pointers are usable only while hook_ is open.
  decltype(&Install_Init) installInit_ = nullptr;
  decltype(&Install_Exit) installExit_ = nullptr;
  decltype(&Uninstall_Init) uninstallInit_ = nullptr;
  decltype(&Uninstall_Exit) uninstallExit_ = nullptr;
  int folders_ = 0;
};

TEST_F(SetupHookTest, InstallInitAdmitsOnlyTheTargetModel) {
  // The hook's buffer is 1024 bytes, or 512 UTF-16 units. 600 letters don't fit, so the query
  // fails.
  const std::string longModel(600, 'V');
  const struct {
    const char* name;
    const char* oem;  // null: no OEM setting, the query fails
    int result;
    // A failed query cancels without a box; a model that was read but doesn't match cancels with
    // one.
    bool refusedWithMessage;
  } rows[] = {
      {"target model", "VARKEN RT580KV", 0, false},
      {"no OEM information", nullptr, 1, false},
      {"OEM string too long to read", longModel.c_str(), 1, false},
      {"lower case", "varken rt580kv", 1, true},
      {"one letter in another case", "VARKEN RT580Kv", 1, true},
      {"trailing blank", "VARKEN RT580KV ", 1, true},
      {"leading blank", " VARKEN RT580KV", 1, true},
      {"double blank", "VARKEN  RT580KV", 1, true},
      {"trailing CR LF", "VARKEN RT580KV\r\n", 1, true},
      {"prefix only", "VARKEN RT580K", 1, true},
      {"longer model", "VARKEN RT580KVX", 1, true},
      {"empty OEM string", "", 1, true},
      {"other maker", "OTHER RT580KV", 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // An empty string and null are different cases: empty is a model that was read and refused
    // with a box, null makes the query fail silently.
    if (row.oem) {
      setenv("CORVANE_OEM_INFO", row.oem, 1);
    } else {
      unsetenv("CORVANE_OEM_INFO");
    }
    // Created anew for each row, so the entries compared below come from this row's call alone.
    plat::DebugCapture debug;
    EXPECT_EQ(InstallInit(), row.result);
    std::vector<std::string> lines = {kBanner};
    // Compares addresses, not text, which works because the row holds the very pointer
    // longModel.c_str() returned. Where the query fails, the hook returns after the banner and
    // writes no model line.
    if (row.oem && row.oem != longModel.c_str())
      lines.push_back(std::string("Install_Init OEM INFO ") + row.oem + "\r\n");
    EXPECT_EQ(debug.Entries(), lines);
    ExpectBox(row.refusedWithMessage ? &kWrongModel : nullptr);
  }
}

// The constructor has cleared CORVANE_OEM_INFO, so the model comes from the file. The line end
// after the model doesn't reach the hook, which would refuse it, but a blank before it does.
TEST_F(SetupHookTest, InstallInitReadsTheModelFromTheDeviceFile) {
  plat::CreateDirectory(u"\\Windows");
  plat::test::WriteHostFile(root_.Host("\\Windows\\OemInfo.txt"), "VARKEN RT580KV\r\n");
  EXPECT_EQ(InstallInit(), 0);
  plat::test::WriteHostFile(root_.Host("\\Windows\\OemInfo.txt"), "VARKEN RT580KV \r\n");
  EXPECT_EQ(InstallInit(), 1);
  // Expects exactly one box for both calls together, which also shows that the accepted model
  // raised none.
  ExpectBox(&kWrongModel);
}

TEST_F(SetupHookTest, InstallExitAdmitsOnlyTheAcceptedFirmwareVersions) {
  // 104 characters, more than the answer can hold: the row expects 63, which with the closing zero
  // make 64 units.
  const std::string longVersion = "2.02" + std::string(100, '9');
  // The hook looks for CR LF only in answers longer than five units. "2.02\r\n" has six, the pair
  // is found at index 4 and "2.02" remains. "2.0\r\n" has five and stays whole, so it is refused.
  // In "2.02\r\r\n" the first pair starts at index 5, so a CR stays behind and the version doesn't
  // match.
  const struct {
    const char* name;
    Lib lib;
    const char* version;  // the library's setting; null: unset (empty answer)
    int result;
    bool refusedWithMessage;
    // No value means the hook gave up before it had a version and wrote no version line. An empty
    // string means the line was written with nothing between the brackets.
    std::optional<std::string> shown;  // text of the version line, if any
  } rows[] = {
      {"2.02", Lib::kStandard, "2.02", 0, false, "2.02"},
      {"2.02a", Lib::kStandard, "2.02a", 0, false, "2.02a"},
      {"2.02 with CR LF", Lib::kStandard, "2.02\r\n", 0, false, "2.02"},
      {"2.02a with CR LF", Lib::kStandard, "2.02a\r\n", 0, false, "2.02a"},
      {"only the first CR LF ends it", Lib::kStandard, "2.02\r\nX\r\n", 0, false, "2.02"},
      {"CR LF after a lone CR", Lib::kStandard, "2.02\r\r\n", 1, true, "2.02\r"},
      {"CR LF after a lone LF", Lib::kStandard, "2.02a\nX\r\n", 1, true, "2.02a\nX"},
      {"lone CR", Lib::kStandard, "2.02a\r", 1, true, "2.02a\r"},
      {"lone LF", Lib::kStandard, "2.02a\n", 1, true, "2.02a\n"},
      {"trailing blank", Lib::kStandard, "2.02a ", 1, true, "2.02a "},
      {"blank before CR LF", Lib::kStandard, "2.02 \r\n", 1, true, "2.02 "},
      {"capital A", Lib::kStandard, "2.02A", 1, true, "2.02A"},
      {"five units are never cut", Lib::kStandard, "2.0\r\n", 1, true, "2.0\r\n"},
      {"other version", Lib::kStandard, "2.03", 1, true, "2.03"},
      {"prefix", Lib::kStandard, "2.0", 1, true, "2.0"},
      {"empty answer", Lib::kStandard, nullptr, 1, true, ""},
      {"longest answer the call allows", Lib::kStandard, longVersion.c_str(), 1, true,
       longVersion.substr(0, 63)},
      {"unterminated answer is bounded", Lib::kFill, "2.02", 1, true,
       "2.02" + std::string(59, 'x')},
      {"unterminated answer cut at CR LF", Lib::kFill, "2.02\r\n", 0, false, "2.02"},
      {"library missing", Lib::kNone, "2.02", 1, false, std::nullopt},
      {"library broken", Lib::kBroken, "2.02", 1, false, std::nullopt},
      {"GetRomVer missing", Lib::kNoExport, "2.02", 1, false, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string library = ProvideFirmprobe(row.lib);
    if (row.version) {
      setenv("CORVANE_FIRMWARE_VERSION", row.version, 1);
    } else {
      unsetenv("CORVANE_FIRMWARE_VERSION");
    }
    plat::DebugCapture debug;
    EXPECT_EQ(InstallExit(), row.result);
    std::vector<std::string> lines = {kExitLine};
    if (row.shown) lines.push_back(std::string("Install_Exit Version = [") + *row.shown + "]\r\n");
    EXPECT_EQ(debug.Entries(), lines);
    // A library that is missing, broken or without GetRomVer cancels silently; only a version that
    // was read and refused brings up the box.
    ExpectBox(row.refusedWithMessage ? &kWrongVersion : nullptr);
    // The hook has to release the library on each path, including the one where GetRomVer is
    // missing. kNone has no file to ask about.
    if (!library.empty()) {
      EXPECT_FALSE(StillLoaded(library));
    }
  }
}

// Install_Init looks at the model alone, so a missing firmware library comes to light only in
// Install_Exit. One capture spans both calls and so checks the order of their lines as well.
TEST_F(SetupHookTest, DeviceWithoutFirmwareLibraryPassesInitThenIsTurnedBackSilently) {
  setenv("CORVANE_OEM_INFO", "VARKEN RT580KV", 1);
  ProvideFirmprobe(Lib::kNone);
  plat::DebugCapture debug;
  EXPECT_EQ(InstallInit(), 0);
  EXPECT_EQ(InstallExit(), 1);
  EXPECT_EQ(debug.Entries(),
            (std::vector<std::string>{kBanner, "Install_Init OEM INFO VARKEN RT580KV\r\n",
                                      kExitLine}));
  ExpectBox(nullptr);
}

TEST_F(SetupHookTest, RemovalAlwaysProceedsAndDoesNothing) {
  // Whatever the device: no OEM information, no firmware library.
  plat::DebugCapture debug;
  EXPECT_EQ(uninstallInit_(kParent, u"\\Program Files\\Quillo"), 0);
  EXPECT_EQ(uninstallExit_(kParent), 0);
  // Null arguments are accepted too, since neither function looks at its parameters.
  EXPECT_EQ(uninstallInit_(nullptr, nullptr), 0);
  EXPECT_EQ(uninstallExit_(nullptr), 0);
  EXPECT_TRUE(debug.Entries().empty());
  ExpectBox(nullptr);
}

}  // namespace
