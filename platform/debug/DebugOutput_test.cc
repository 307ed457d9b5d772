/*
 * Checks where debug text goes for the different kinds of CORVANE_DEBUG value, and that a live
 * DebugCapture comes before them. The sink is chosen at the first uncaptured write and then kept
 * for the process, so a test calls Use before writing to have it chosen again. Text bound for
 * stderr is observed by pointing descriptor 2 at a file for a moment.
 */
#include "platform/debug/DebugOutput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/debug/DebugCapture.h"
#include "platform/debug/DebugTestHooks.h"
#include "platform/testing/TestDeviceRoot.h"

namespace plat {
namespace {

// Each test sets CORVANE_DEBUG, lets the sink choose again, and restores both.
class DebugSinkTest : public test::DeviceRootTest {
 protected:
  // No value removes the variable, while an empty string sets it to nothing; the sink has to treat
  // both as silence.
  void Use(std::optional<std::string> value) {
    if (value) {
      setenv("CORVANE_DEBUG", value->c_str(), 1);
    } else {
      unsetenv("CORVANE_DEBUG");
    }
    test::ResetDebugSink();
  }
  // Runs before the base class is torn down, so a log file under the device root is closed while
  // that root still exists.
  ~DebugSinkTest() override {
    unsetenv("CORVANE_DEBUG");
    test::ResetDebugSink();
  }

  // Everything written to fd 2 while `write` runs.
  std::string StderrOf(void (*write)()) {
    std::string path = root_.host() + "/stderr.txt";
    // Text buffered earlier goes to the real stderr; the flush after write() likewise empties the
    // buffer before descriptor 2 is switched back.
    std::fflush(stderr);
    int saved = ::dup(2);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    write();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return test::ReadHostFile(path);
  }
};

void WriteTwoLines() {
  OutputDebugString(u"wide \u65E5\u672C\r\n");
  OutputDebugStringA("narrow\r\n");
}

TEST_F(DebugSinkTest, SilentUnlessTheVariableAsksForLines) {
  for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("0")}) {
    Use(value);
    EXPECT_EQ(StderrOf(WriteTwoLines), "") << value.value_or("(unset)");
  }
}

TEST_F(DebugSinkTest, OneSendsLinesToStderr) {
  Use("1");
  EXPECT_EQ(StderrOf(WriteTwoLines), "wide \xE6\x97\xA5\xE6\x9C\xAC\r\nnarrow\r\n");
}

TEST_F(DebugSinkTest, APathCollectsLinesAppendedToThatFile) {
  std::string path = root_.host() + "/debug.log";
  test::WriteHostFile(path, "earlier\n");
  Use(path);
  EXPECT_EQ(StderrOf(WriteTwoLines), "");
  // Lines are in the file at once, not when the program ends.
  EXPECT_EQ(test::ReadHostFile(path), "earlier\nwide \xE6\x97\xA5\xE6\x9C\xAC\r\nnarrow\r\n");
  // The file is opened once: renaming it away does not split the log.
  std::string moved = root_.host() + "/moved.log";
  // The open stream follows the file and not its name, so the next line lands in the moved file
  // and the old path is not created again.
  ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
  OutputDebugStringA("later\r\n");
  EXPECT_EQ(test::ReadHostFile(moved), "earlier\nwide \xE6\x97\xA5\xE6\x9C\xAC\r\nnarrow\r\nlater\r\n");
  EXPECT_FALSE(::access(path.c_str(), F_OK) == 0);
}

TEST_F(DebugSinkTest, APathThatCannotBeOpenedMeansSilence) {
  // Append mode creates a missing file but not missing folders, so the open fails, and the text
  // must not fall back to stderr.
  Use(root_.host() + "/no/such/folder/debug.log");
  EXPECT_EQ(StderrOf(WriteTwoLines), "");
}

TEST_F(DebugSinkTest, ACaptureTakesTheLinesWhateverTheVariableSays) {
  std::string path = root_.host() + "/debug.log";
  Use(path);
  {
    // The inner scope ends the capture before the next write. Captured text returns ahead of the
    // sink choice, so the file is first opened for "after".
    DebugCapture capture;
    OutputDebugStringA("captured\r\n");
    EXPECT_EQ(capture.Entries(), std::vector<std::string>{"captured\r\n"});
  }
  OutputDebugStringA("after\r\n");
  EXPECT_EQ(test::ReadHostFile(path), "after\r\n");
}

}  // namespace
}  // namespace plat
