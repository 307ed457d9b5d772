#include "platform/debug/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug/DebugCapture.h"
#include "platform/debug/DebugTestHooks.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {
std::mutex g_mutex;
bool g_capturing = false;
std::vector<std::string>* g_entries = nullptr;

// The sink chosen from the environment; decided once, on the first line, so
// a program that never writes one never looks.
bool g_chosen = false;
std::FILE* g_sink = nullptr;  // stderr, the named file, or none
bool g_ownsSink = false;

void ChooseSink() {
  g_chosen = true;
  const char* env = std::getenv("CORVANE_DEBUG");
  if (!env || !*env || std::strcmp(env, "0") == 0) return;
  if (std::strcmp(env, "1") == 0) {
    g_sink = stderr;
    return;
  }
  g_sink = std::fopen(env, "ae");
  g_ownsSink = g_sink != nullptr;
}

void Emit(std::string_view utf8) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_capturing) {
    g_entries->emplace_back(utf8);
    return;
  }
  if (!g_chosen) ChooseSink();
  if (!g_sink) return;
  std::fwrite(utf8.data(), 1, utf8.size(), g_sink);
  // A line must reach the file even when the program dies right after it.
  std::fflush(g_sink);
}
}  // namespace

void OutputDebugString(std::u16string_view text) { Emit(WideToUtf8(text)); }
void OutputDebugStringA(std::string_view text) { Emit(text); }

DebugCapture::DebugCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries = new std::vector<std::string>();
  g_capturing = true;
}

DebugCapture::~DebugCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_capturing = false;
  delete g_entries;
  g_entries = nullptr;
}

std::vector<std::string> DebugCapture::Entries() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return *g_entries;
}

void DebugCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_entries->clear();
}

namespace test {
void ResetDebugSink() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_ownsSink) std::fclose(g_sink);
  g_sink = nullptr;
  g_ownsSink = false;
  g_chosen = false;
}
}  // namespace test

}  // namespace plat
