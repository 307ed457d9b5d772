#include "platform/debug/DebugOutput.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug/DebugCapture.h"
#include "platform/text/CodePage.h"

namespace plat {
namespace {
std::mutex g_mutex;
bool g_capturing = false;
std::vector<std::string>* g_entries = nullptr;

void Emit(std::string_view utf8) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_capturing) {
    g_entries->emplace_back(utf8);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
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

}  // namespace plat
