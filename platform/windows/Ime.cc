// Input contexts and the delivery of typed text; see Ime.h. Contexts live in
// a table under their own mutex, never held while the window lock is taken.
#include "platform/windows/Ime.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/Windows.h"

namespace plat {
namespace {

struct Context {
  DWORD conversion = kDefaultConversionMode;
  DWORD sentence = kDefaultSentenceMode;
  std::u16string result;  // the composed text being delivered
  // Compositions injected whose messages are still queued, by id: each
  // becomes the result as its start leaves the queue, so that a second one
  // typed before the first was handled does not take its place.
  std::deque<std::pair<LPARAM, std::u16string>> queued;
};

struct Imm {
  std::mutex mu;
  std::map<uintptr_t, Context> contexts;  // by handle value
  std::map<HWND, HIMC> attached;          // windows asked about; null: detached
  std::map<HIMC, HWND> defaults;          // the window a context was made for
  uintptr_t next = 0x1000;
  LPARAM nextComposition = 0;
};

Imm& I() {
  static auto* imm = new Imm;
  return *imm;
}

HIMC Handle(uintptr_t v) { return reinterpret_cast<HIMC>(v); }

// Forgets the windows that are gone and the contexts made for them.
void PruneLocked(Imm& m) {
  for (auto it = m.attached.begin(); it != m.attached.end();) {
    if (IsWindow(it->first)) {
      ++it;
      continue;
    }
    it = m.attached.erase(it);
  }
  for (auto it = m.defaults.begin(); it != m.defaults.end();) {
    if (IsWindow(it->second)) {
      ++it;
      continue;
    }
    bool inUse = false;
    for (auto& [w, h] : m.attached) inUse = inUse || h == it->first;
    if (inUse) {
      ++it;
      continue;
    }
    m.contexts.erase(reinterpret_cast<uintptr_t>(it->first));
    it = m.defaults.erase(it);
  }
}

// The window's context, made on first use.
HIMC ContextOfLocked(Imm& m, HWND hwnd) {
  auto it = m.attached.find(hwnd);
  if (it != m.attached.end()) return it->second;
  if (m.attached.size() >= 64) PruneLocked(m);
  HIMC h = Handle(m.next += 4);
  m.contexts[reinterpret_cast<uintptr_t>(h)] = Context{};
  m.defaults[h] = hwnd;
  m.attached[hwnd] = h;
  return h;
}

Context* FindLocked(Imm& m, HIMC himc) {
  auto it = m.contexts.find(reinterpret_cast<uintptr_t>(himc));
  return it == m.contexts.end() ? nullptr : &it->second;
}

bool Typable(char16_t c) { return (c >= 0x20 && c <= 0x7E) || c == u'\t' || c == u'\r' || c == 8; }

}  // namespace

HIMC ImmGetContext(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  return ContextOfLocked(m, hwnd);
}

BOOL ImmReleaseContext(HWND hwnd, HIMC) { return IsWindow(hwnd); }

HIMC ImmAssociateContext(HWND hwnd, HIMC himc) {
  if (!IsWindow(hwnd)) return nullptr;
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  HIMC old = ContextOfLocked(m, hwnd);
  if (himc && !FindLocked(m, himc)) return nullptr;
  m.attached[hwnd] = himc;
  return old;
}

BOOL ImmGetConversionStatus(HIMC himc, DWORD* conversion, DWORD* sentence) {
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  Context* c = FindLocked(m, himc);
  if (!c) return FALSE;
  if (conversion) *conversion = c->conversion;
  if (sentence) *sentence = c->sentence;
  return TRUE;
}

BOOL ImmSetConversionStatus(HIMC himc, DWORD conversion, DWORD sentence) {
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  Context* c = FindLocked(m, himc);
  if (!c) return FALSE;
  c->conversion = conversion;
  c->sentence = sentence;
  return TRUE;
}

LONG ImmGetCompositionStringW(HIMC himc, DWORD kind, void* buffer, DWORD bytes) {
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  Context* c = FindLocked(m, himc);
  if (!c || static_cast<LPARAM>(kind) != GCS_RESULTSTR) return IMM_ERROR_GENERAL;
  size_t need = c->result.size() * sizeof(char16_t);
  if (!buffer || bytes == 0) return static_cast<LONG>(need);
  size_t copy = std::min<size_t>(need, bytes / sizeof(char16_t) * sizeof(char16_t));
  std::memcpy(buffer, c->result.data(), copy);
  return static_cast<LONG>(copy);
}

namespace win {

std::vector<MSG> ImeMessagesForText(HWND target, std::u16string_view text, bool* dropped) {
  *dropped = false;
  std::vector<MSG> out;
  if (text.empty()) return out;
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  Context* c = FindLocked(m, ContextOfLocked(m, target));
  auto add = [&](UINT msg, WPARAM w, LPARAM l) { out.push_back(MSG{target, msg, w, l, 0, {}}); };
  if (c && (c->conversion & IME_CMODE_NATIVE)) {
    const LPARAM id = ++m.nextComposition;
    c->queued.emplace_back(id, std::u16string(text));
    add(WM_IME_STARTCOMPOSITION, 0, id);
    add(WM_IME_COMPOSITION, text.back(), GCS_RESULTSTR);
    for (char16_t u : text) add(WM_CHAR, u, 1);
    add(WM_IME_ENDCOMPOSITION, 0, 0);
    return out;
  }
  for (char16_t u : text) {
    if (Typable(u)) add(WM_CHAR, u, 1);
    else *dropped = true;
  }
  return out;
}

void OnCompositionRetrieved(LPARAM id) {
  if (!id) return;
  Imm& m = I();
  std::lock_guard<std::mutex> lock(m.mu);
  for (auto& [handle, c] : m.contexts) {
    auto it = std::find_if(c.queued.begin(), c.queued.end(), [id](const auto& q) { return q.first == id; });
    if (it == c.queued.end()) continue;
    c.result = std::move(it->second);
    c.queued.erase(c.queued.begin(), it + 1);  // older ones left the queue unread
    return;
  }
}

}  // namespace win
}  // namespace plat
