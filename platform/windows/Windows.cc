// Windows: the table, classes, creation and destruction, relations, text,
// data words and geometry. Focus, activation, visibility and painting live
// in WindowState.cc. Thread-safe through State::mu (WindowSystem_private.h).
#include "platform/windows/Windows.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/controls/SystemControls.h"
#include "platform/drawing/Metrics.h"
#include "platform/drawing/Screen.h"
#include "platform/drawing/Surface.h"
#include "platform/drawing/WindowDc.h"
#include "platform/errors/LastError.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/RecentByWindow.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/ScrollBar_private.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
namespace win {

// The state is made on the first call, and function-local static initialisation lets one thread
// build it while others wait. The clock listener calls S() again, so it relies on running later
// and not from inside this initialiser. Without a screen surface the size stays at the 480 by 800
// default.
State& S() {
  static State* state = [] {
    auto* s = new State;  // never destroyed: threads may outlive static destruction
    // A clock change can move a timer's due time past or before now, so waiting threads are woken
    // to work out their wait afresh.
    AddClockListener([] {
      std::lock_guard<std::mutex> lock(S().mu);
      WakeAllLocked();
    });
    if (Surface* screen = GetScreenSurface()) s->screen = SIZE{screen->width(), screen->height()};
    return s;
  }();
  return *state;
}

namespace {

// Holds the thread's strong reference to its queue; State::queues keeps only weak ones. The
// destructor runs as the thread ends and takes the thread's windows out of the table.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder();
};

thread_local QueueHolder t_holder;

// Picks the cache slot for a handle. CreateWindowExW puts the serial above the two low bits, so
// the shift drops the zeros and neighbouring serials fall into neighbouring slots. Serials 1 and
// 65 share slot 1 of the 64, and the later look-up takes it over.
State::FoundSlot& FoundSlotLocked(HWND hwnd) {
  return S().found[(reinterpret_cast<uintptr_t>(hwnd) >> 2) % S().found.size()];
}

// Call this last when a window goes: it frees the Window, so pointers to it are dead afterwards.
// The slot holds a raw pointer and must be emptied before the erase, or FindLocked would hand out
// freed memory. Moving the generation on makes the threads' own caches, used by OwnWindow, look
// again.
void EraseWindowLocked(HWND hwnd) {
  State::FoundSlot& slot = FoundSlotLocked(hwnd);
  if (slot.hwnd == hwnd) slot = State::FoundSlot{};
  S().windows.erase(hwnd);
  windowGeneration.fetch_add(1, std::memory_order_release);
}

// Windows of an ended thread go without messages, as nobody can handle them.
void ForgetWindowsOfLocked(Queue* q, std::vector<HWND>* gone) {
  State& s = S();
  // The handles are collected first, since erasing from the table while walking it would break the
  // iteration. The table entries stay until the last loop, so parents can still be found while the
  // links are undone.
  for (auto& [h, w] : s.windows)
    if (w->queue.get() == q) gone->push_back(h);
  for (HWND h : *gone) {
    auto it = s.windows.find(h);
    if (it == s.windows.end()) continue;
    Window* w = it->second.get();
    if (w->parent) {
      if (Window* p = FindLocked(w->parent)) std::erase(p->children, h);
    }
    std::erase(s.topLevels, h);
    NoteWindowLayoutChanged();
    if (s.capture == h) s.capture = nullptr;
    if (s.stylusTarget == h) s.stylusTarget = nullptr;
    if (s.lastActivated == h) s.lastActivated = nullptr;
  }
  for (HWND h : *gone) EraseWindowLocked(h);
}

// Runs at thread exit and undoes what CurrentQueue registered. The lock covers the whole change,
// so other threads see the queue either alive with its windows or dead without them.
QueueHolder::~QueueHolder() {
  if (!queue) return;
  State& s = S();
  std::vector<HWND> gone;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    queue->alive = false;
    // Senders wait for `done`. Marking each message done and waking its sender keeps them from
    // waiting for a thread that will not answer; a message that was not handled keeps its initial
    // result of 0.
    for (auto& sm : queue->sent) {
      sm->done = true;
      if (sm->from) sm->from->cv.notify_all();
    }
    queue->sent.clear();
    s.queues.erase(queue->tid);
    ForgetWindowsOfLocked(queue.get(), &gone);
  }
  // The session is told after the lock is released, from the list gathered while it was held.
  for (HWND h : gone) SessionWindowDestroyed(h);
}

}  // namespace

// Takes State::mu on a thread's first call, so never make that first call with the lock held: the
// mutex is not recursive. Later calls return the thread-local reference without locking. The
// kernel thread id is the key in State::queues and also the id reported by GetCurrentThreadId.
std::shared_ptr<Queue> CurrentQueue() {
  if (!t_holder.queue) {
    auto q = std::make_shared<Queue>();
    q->tid = static_cast<DWORD>(::syscall(SYS_gettid));
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    s.queues[q->tid] = q;
    t_holder.queue = q;
  }
  return t_holder.queue;
}

Queue* CurrentQueueRaw() {
  if (!t_holder.queue) CurrentQueue();
  return t_holder.queue.get();
}

// Lowers A to Z only, so "BUTTON" and "Button" share a key while accented letters stay distinct.
// Class and property names must pass through here before they are stored or looked up, or the same
// name would give two entries.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

namespace {
// 0 means not read yet; the fork handler in ThisProcess puts it back to 0 in the child.
std::atomic<pid_t> g_pid{0};
}  // namespace

// getpid is a system call, and every message checks its window's process.
pid_t ThisProcess() {
  // A forked child inherits the parent's kept id, which would make the parent's handles look
  // local, so the child handler clears it. If the handler could not be registered, `hooked` is
  // false and getpid is asked on each call.
  static const bool hooked = [] { return ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); }) == 0; }();
  pid_t pid = g_pid.load(std::memory_order_relaxed);
  if (pid == 0 || !hooked) {
    pid = ::getpid();
    g_pid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Compares the upper 32 bits of the handle with this process's id. That says where the window was
// made, not whether it still exists. A null handle has 0 there and is not local.
bool IsLocalHandle(HWND hwnd) {
  return (reinterpret_cast<uintptr_t>(hwnd) >> 32) == static_cast<uintptr_t>(ThisProcess());
}

// Looks in the handle's slot first and fills it from the table on a miss; handles that are not
// found are not remembered. Keeping raw pointers works because the table owns each Window through
// a unique_ptr, so a rehash moves the pointer and not the Window.
Window* FindLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  State::FoundSlot& slot = FoundSlotLocked(hwnd);
  if (slot.hwnd == hwnd) return slot.window;
  auto& m = S().windows;
  auto it = m.find(hwnd);
  if (it == m.end()) return nullptr;
  slot = State::FoundSlot{hwnd, it->second.get()};
  return slot.window;
}

namespace {
struct OwnWindowTag;
using OwnWindowObjects = RecentByWindow<OwnWindowTag, Window*, 32>;
}  // namespace

Window* OwnWindow(HWND hwnd) {
  // A window leaving the table moves the generation on; only its own
  // thread takes it out, so between two looks here it cannot go.
  const uint64_t generation = windowGeneration.load(std::memory_order_acquire);
  Window* w = nullptr;
  // Only windows that passed the ownership test below are kept, so a hit needs no second test.
  if (OwnWindowObjects::Find(hwnd, generation, &w)) return w;
  if (!hwnd || !IsLocalHandle(hwnd)) return nullptr;
  Queue* self = t_holder.queue.get();  // a thread without a queue has no windows
  if (!self) return nullptr;
  std::lock_guard<std::mutex> lock(S().mu);
  w = FindLocked(hwnd);
  // A window of another thread is refused even though it exists: that thread could free it as soon
  // as the lock is released.
  if (!w || w->queue.get() != self) return nullptr;
  // The generation is read again under the lock, where EraseWindowLocked changes it, so the number
  // kept belongs to the same table state as the pointer.
  OwnWindowObjects::Keep(hwnd, w, windowGeneration.load(std::memory_order_relaxed));
  return w;
}

// The extra bytes are whole words, each read and written atomically, so the
// owner may read a word while another thread writes under the lock.
bool ReadExtra(const Window* w, int index, size_t bytes, LONG_PTR* value) {
  // A negative index is refused before the cast would turn it into a huge number. With 12 extra
  // bytes, 8 bytes at index 4 end at 12 and pass, while 8 bytes at index 8 would end at 16 and
  // fail.
  if (index < 0 || static_cast<size_t>(index) + bytes > w->extraSize) return false;
  // The value may straddle two words. Index 4 with 8 bytes gives word 0 and offset 4, so bytes 4
  // to 11 come from both words. The second word is loaded only when it is needed, as it may lie
  // past the array.
  const size_t first = static_cast<size_t>(index) / 8, offset = static_cast<size_t>(index) % 8;
  uint64_t words[2]{};
  words[0] = std::atomic_ref<uint64_t>(w->extraWords[first]).load(std::memory_order_relaxed);
  if (offset + bytes > 8)
    words[1] = std::atomic_ref<uint64_t>(w->extraWords[first + 1]).load(std::memory_order_relaxed);
  if (bytes == sizeof(LONG_PTR)) {
    std::memcpy(value, reinterpret_cast<const uint8_t*>(words) + offset, sizeof(LONG_PTR));
  } else {
    // A 4-byte value is widened with its sign, so a stored 0xFFFFFFFF reads back as -1.
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(words) + offset, sizeof v);
    *value = v;
  }
  return true;
}

// Writes 4 or 8 bytes and hands back the previous value through `old`. The bounds rule is that of
// ReadExtra; on false neither the words nor `old` are touched, which lets callers retry with a
// smaller size.
bool WriteExtra(Window* w, int index, size_t bytes, LONG_PTR value, LONG_PTR* old) {
  if (index < 0 || static_cast<size_t>(index) + bytes > w->extraSize) return false;
  const size_t first = static_cast<size_t>(index) / 8, offset = static_cast<size_t>(index) % 8;
  // A whole aligned word is swapped in one atomic step, so the old value returned is exactly the
  // one replaced. This is the path SetWindowLongW uses without the lock for the owner's own
  // windows.
  if (offset == 0 && bytes == sizeof(LONG_PTR)) {
    *old = static_cast<LONG_PTR>(std::atomic_ref<uint64_t>(w->extraWords[first])
                                     .exchange(static_cast<uint64_t>(value), std::memory_order_relaxed));
    return true;
  }
  // A slot across or inside words: each word changes by compare and swap, so
  // the owner's whole-word write without the lock is never lost.
  uint8_t bytesOf[2 * 8]{};
  // The new bytes are laid out at the offset they will have across the two words, so the merge
  // below can copy them by position. The largest offset, 7, plus 8 bytes still fits in the 16.
  if (bytes == sizeof(LONG_PTR)) {
    std::memcpy(bytesOf + offset, &value, sizeof value);
  } else {
    const int32_t v = static_cast<int32_t>(value);
    std::memcpy(bytesOf + offset, &v, sizeof v);
  }
  uint8_t before[2 * 8]{};
  // Runs once for each word touched. Index 4 with 8 bytes gives offset 4 and end 12, so i = 0
  // replaces bytes 4 to 7 of the first word and i = 1 replaces bytes 0 to 3 of the next. The rest
  // of each word is kept.
  for (size_t i = 0; i * 8 < offset + bytes; ++i) {
    std::atomic_ref<uint64_t> word(w->extraWords[first + i]);
    uint64_t now = word.load(std::memory_order_relaxed), next;
    // A failed exchange reloads `now`, so the merge starts again from the fresh word. `before` is
    // refilled on each try and ends up with the bytes that the successful exchange replaced.
    do {
      uint8_t merged[8];
      std::memcpy(merged, &now, 8);
      std::memcpy(before + i * 8, merged, 8);
      for (size_t b = 0; b < 8; ++b)
        if (i * 8 + b >= offset && i * 8 + b < offset + bytes) merged[b] = bytesOf[i * 8 + b];
      std::memcpy(&next, merged, 8);
    } while (!word.compare_exchange_weak(now, next, std::memory_order_relaxed));
  }
  if (bytes == sizeof(LONG_PTR)) {
    std::memcpy(old, before + offset, sizeof(LONG_PTR));
  } else {
    // The old 4-byte value is sign-extended, the same as ReadExtra returns it.
    int32_t o;
    std::memcpy(&o, before + offset, sizeof o);
    *old = o;
  }
  return true;
}

// Adds up window position and non-client insets along the parent chain until a top-level window,
// whose rectangle is already in screen coordinates. A top-level at (0, 26) with insets of 1 and a
// frameless child at (10, 20) give (11, 47). If a parent is gone, the sum so far is returned.
POINT ClientOriginLocked(const Window* w) {
  POINT p{w->rect.left + w->nc.left, w->rect.top + w->nc.top};
  if (w->style & WS_CHILD) {
    if (const Window* parent = FindLocked(w->parent)) {
      POINT o = ClientOriginLocked(parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  return p;
}

// Call after each change of rect or nc, or GetClientRect on the owner's thread keeps answering the
// old size. Both numbers go into one atomic word so that a reader without the lock cannot pair a
// new width with an old height. A client of 240 by 200 is stored as 240 << 32 | 200.
void NoteClientSizeLocked(Window* w) {
  NoteWindowLayoutChanged();
  const RECT c = ClientRectLocked(w);
  w->clientSize.store((static_cast<uint64_t>(static_cast<uint32_t>(c.right)) << 32) | static_cast<uint32_t>(c.bottom),
                      std::memory_order_relaxed);
}

// The size is cut off at 0: a window 10 wide with insets of 8 on both sides has a client width of
// 0, not -6.
RECT ClientRectLocked(const Window* w) {
  int cx = std::max(0, w->rect.right - w->rect.left - w->nc.left - w->nc.right);
  int cy = std::max(0, w->rect.bottom - w->rect.top - w->nc.top - w->nc.bottom);
  return RECT{0, 0, cx, cy};
}

// A child counts as visible only if each ancestor up to its top-level window has WS_VISIBLE as
// well. A child whose parent is no longer in the table counts as hidden.
bool IsVisibleLocked(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!(w->style & WS_CHILD)) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

// Climbs parents while the window is a child; owners are not followed. If a parent cannot be
// found, the topmost window reached is the answer. Null when the handle itself is not in this
// process's table.
HWND TopLevelLocked(HWND hwnd) {
  Window* w = FindLocked(hwnd);
  while (w && (w->style & WS_CHILD)) {
    Window* p = FindLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->hwnd : nullptr;
}

// The count wraps at 32 bits, so compare times with Due and not with `<`. For due 0xFFFFFFF0 and
// now 0x10 the difference is 32, so Due rightly says the time has come.
uint32_t Now() { return GetTickCount(); }

void WakeAllLocked() {
  for (auto& [tid, weak] : S().queues)
    if (auto q = weak.lock()) q->cv.notify_all();
}

// `toFocus` marks input whose target window is settled when the message is taken out, not here.
// The caller holds State::mu, which guards the queue's lists.
void PostLocked(Queue* q, const MSG& msg, bool input, bool toFocus) {
  q->posted.push_back(QueuedMessage{msg, input, toFocus});
  q->cv.notify_all();
}

// The procedure is read anew for each message, so one replaced through SetWindowLongW gets the
// next message. For other threads' windows it is copied out under the lock and called after the
// release, because a procedure may call back into functions that lock. A window that is gone
// answers 0.
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  if (const Window* own = OwnWindow(hwnd)) {
    proc = own->proc.load(std::memory_order_acquire);
  } else {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win

using namespace win;

namespace {

// For calls that must report a bad handle through the last error. Callers that treat a missing
// window as an ordinary answer, such as GetPropW and IsChild, use FindLocked instead.
Window* CheckedWindow(HWND hwnd) {
  Window* w = FindLocked(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

void RegisterBuiltinsLocked();

// Adds the built-in classes before looking, so they can be found though no one registered them.
// Returns null for an unknown name; the caller sets the error.
std::shared_ptr<WindowClass> FindClassLocked(std::u16string_view name) {
  RegisterBuiltinsLocked();
  auto& classes = S().classes;
  auto it = classes.find(Fold(name));
  return it == classes.end() ? nullptr : it->second;
}

}  // namespace

// Defined in Dialog.cc: the procedure of the built-in "Dialog" class.
namespace win {
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}

namespace {
// Adds the built-in classes that are absent from the table. The pass can run again after
// UnregisterClassW clears the flag, and the checks by name then leave existing entries alone, so
// windows and table go on sharing the same class object.
void RegisterBuiltinsLocked() {
  if (S().builtinsRegistered) return;
  S().builtinsRegistered = true;
  auto& classes = S().classes;
  static const char16_t kDialog[] = u"Dialog";
  if (!classes.count(Fold(kDialog))) {
    auto c = std::make_shared<WindowClass>();
    c->name = kDialog;
    c->proc = DialogClassProc;
    // Reserves the dialog's own data in each window's extra bytes, ahead of whatever the window's
    // user might keep.
    c->wndExtra = DLGWINDOWEXTRA;
    classes[Fold(kDialog)] = c;
  }
  if (!classes.count(Fold(kScrollBarClass))) {
    auto c = std::make_shared<WindowClass>();
    c->name = kScrollBarClass;
    c->proc = ScrollBarControlProc;
    c->style = CS_DBLCLKS;
    classes[Fold(kScrollBarClass)] = c;
  }
  for (const auto& sc : SystemControlClasses()) {
    if (classes.count(Fold(sc.name))) continue;
    auto c = std::make_shared<WindowClass>();
    c->name = sc.name;
    c->proc = sc.proc;
    c->style = sc.style;
    c->wndExtra = sc.wndExtra;
    classes[Fold(sc.name)] = c;
  }
}
}  // namespace

// Copies the description into the table under its folded name. The built-in classes go in first,
// so registering one of their names, in whatever letter case, fails with
// ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  RegisterBuiltinsLocked();
  auto key = Fold(wc->lpszClassName);
  if (S().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  // Negative sizes are taken as 0, since the window's extra size is later converted to an unsigned
  // count.
  c->clsExtra = std::max(0, wc->cbClsExtra);
  c->wndExtra = std::max(0, wc->cbWndExtra);
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  S().classes[key] = c;
  // With 20 classes in the table this gives 0xC014. The mask keeps the result between 0xC000 and
  // 0xFFFF, so it cannot be mistaken for 0, which means failure. FindClassLocked goes by name, not
  // by this number.
  return static_cast<ATOM>(0xC000 + (S().classes.size() & 0x3FFF));
}

BOOL UnregisterClassW(const char16_t* className, HINSTANCE) {
  if (!className) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  auto key = Fold(className);
  auto it = S().classes.find(key);
  if (it == S().classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Compares the class object and not its name. All of the process's windows are checked,
  // whichever thread made them.
  for (auto& [h, w] : S().windows)
    if (w->cls == it->second) {
      SetLastError(ERROR_ACCESS_DENIED);  // windows of the class still exist
      return FALSE;
    }
  S().classes.erase(it);
  S().builtinsRegistered = false;  // a built-in one comes back at the next look-up
  return TRUE;
}

// Also finds built-in classes. The last two members of the result come back null, so the caller
// cannot read the names from it.
BOOL GetClassInfoW(HINSTANCE, const char16_t* className, WNDCLASSW* out) {
  if (!className || !out) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *out = WNDCLASSW{c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon,
                   c->cursor, c->background, nullptr, nullptr};
  return TRUE;
}

// Tries this process's table first and asks the session only for handles made elsewhere. The block
// ends before RemoteInfo so that the lock is not held while another process is asked.
std::u16string GetClassNameString(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(hwnd)) return w->cls->name;
  }
  std::u16string cls;
  if (!IsLocalHandle(hwnd) && RemoteInfo(hwnd, &cls, nullptr, nullptr, nullptr)) return cls;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return {};
}

namespace {
// The capacity includes the terminator: "Dialog" into 4 characters gives "Dia" and returns 3. With
// no buffer or no room it writes nothing and returns 0.
int CopyOut(const std::u16string& s, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  int n = std::min<int>(static_cast<int>(s.size()), capacity - 1);
  std::copy(s.begin(), s.begin() + n, buffer);
  buffer[n] = 0;
  return n;
}
}  // namespace

int GetClassNameW(HWND hwnd, char16_t* buffer, int capacity) {
  std::u16string name = GetClassNameString(hwnd);
  if (name.empty()) return 0;
  return CopyOut(name, buffer, capacity);
}

// ---- Creation ----

namespace {
int ShowPlatformMessageBox(void* owner, std::u16string_view text, std::u16string_view caption, uint32_t flags) {
  // The views need not end in a zero, while MessageBoxW takes terminated strings, hence the
  // copies.
  std::u16string t(text), c(caption);
  return MessageBoxW(static_cast<HWND>(owner), t.c_str(), c.c_str(), flags);
}

// Once windows exist, the platform's message boxes and the screen's turns
// are the window layer's.
void AttachToPlatformOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetMessageBoxHandler(&ShowPlatformMessageBox);
    AddScreenRotationListener([](int width, int height) { SetScreenSize(width, height); });
  });
}
}  // namespace

// Builds the Window completely under the lock, puts it in the table, then sends the creation
// messages without the lock. Any of those messages may destroy the window, so later steps look it
// up again by handle and the function can still return null after it was made.
HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     void* createParam) {
  AttachToPlatformOnce();
  // Taken before the lock, because a thread's first call registers its queue under the same mutex.
  auto q = CurrentQueue();
  HWND hwnd = nullptr;
  // HWND_MESSAGE is a marker and not a window, so it is replaced by null before the parent
  // look-up. Such a window is kept out of topLevels and the session is not told of it.
  bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    auto cls = className ? FindClassLocked(className) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parentWindow = nullptr;
    if (parent) {
      parentWindow = FindLocked(parent);
      if (!parentWindow) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    } else if (style & WS_CHILD) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);  // a child needs its parent
      return nullptr;
    }
    auto w = std::make_unique<Window>();
    // The process id goes in the upper half and the serial, times four, in the lower. Process 1000
    // with serial 5 gives 1000 << 32 | 20. IsLocalHandle and FoundSlotLocked depend on this
    // layout. Serials start at 1.
    uintptr_t value = (static_cast<uintptr_t>(ThisProcess()) << 32) | (static_cast<uintptr_t>(s.nextSerial++) << 2);
    hwnd = reinterpret_cast<HWND>(value);
    w->hwnd = hwnd;
    w->cls = cls;
    w->proc = cls->proc;
    // The window starts hidden whatever the caller asked for; ShowWindow at the end makes it
    // visible through the usual path, once creation has succeeded.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->text = title ? title : u"";
    w->instance = instance;
    w->extraSize = static_cast<size_t>(std::max(0, cls->wndExtra));
    // Rounds up to whole words, so 30 bytes take 4 words, and the words start at zero. The array
    // must not be resized later, as the owner reads it without the lock.
    w->extraWords = std::make_unique<uint64_t[]>((w->extraSize + 7) / 8);
    w->queue = q;
    w->tid = q->tid;
    w->messageOnly = messageOnly;
    bool child = (style & WS_CHILD) != 0;
    if (child) {
      w->parent = parent;
      w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menuOrId));
    } else if (parentWindow) {
      // The owner is a top-level window: when a control is passed as parent, the window that
      // contains it becomes the owner.
      w->owner = TopLevelLocked(parent);
    }
    // Default and maximised top-level windows take the work area.
    RECT work{0, metrics::kTitleBar, s.screen.cx, s.screen.cy - metrics::kSoftKeyBar};
    // x alone decides: with CW_USEDEFAULT there, the given y is ignored. The width decides for the
    // height in the same way.
    if (x == CW_USEDEFAULT) {
      x = child ? 0 : work.left;
      y = child ? 0 : work.top;
    }
    if (width == CW_USEDEFAULT) {
      if (child) {
        width = height = 0;
      } else {
        // The default size reaches from the position to the far edge of the work area, so x = 20
        // on a screen 480 wide gives a width of 460.
        width = work.right - x;
        height = work.bottom - y;
      }
    }
    if (!child && (style & WS_MAXIMIZE)) {
      x = work.left;
      y = work.top;
      width = work.right - work.left;
      height = work.bottom - work.top;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    // First insets, taken from the style alone. RecalcNonClient below asks the window itself, once
    // WM_NCCREATE has been accepted.
    FrameInsets f = NonClientOf(style, exStyle);
    w->nc = RECT{f.left, f.top, f.right, f.bottom};
    NoteClientSizeLocked(w.get());
    if (style & WS_VSCROLL) w->vbar.max = 100;
    if (style & WS_HSCROLL) w->hbar.max = 100;
    // A new child goes behind its siblings, while a new top-level window goes to the front; both
    // lists run front first.
    if (child) {
      parentWindow->children.push_back(hwnd);
    } else if (!messageOnly) {
      s.topLevels.insert(s.topLevels.begin(), hwnd);
    }
    // From here other threads can find the window, so everything they may read had to be set
    // before. The unique_ptr `w` is empty after the move.
    s.windows[hwnd] = std::move(w);
  }
  if (!(style & WS_CHILD) && !messageOnly) SessionWindowCreated(hwnd);

  // Carries the position and size as worked out above, not the CW_USEDEFAULT markers. The height
  // comes before the width and y before x, as the structure is laid out.
  CREATESTRUCTW cs{createParam, instance, menuOrId, parent,
                   height, width, y, x, static_cast<LONG>(style), title, className, exStyle};
  // A zero answer refuses the window. DestroyWindow then clears it up with the usual messages,
  // except that the parent hears nothing, because `created` is still false.
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RecalcNonClient(hwnd);
  if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  RECT client{};
  POINT origin{};
  HWND notifyParent = nullptr;
  LONG_PTR id = 0;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w) return nullptr;  // destroyed during creation
    // From now on the parent is told of the destruction too; it gets its creation notice just
    // below.
    w->created = true;
    client = ClientRectLocked(w);
    origin = ClientOriginLocked(w);
    if (w->style & WS_CHILD) {
      if (Window* p = FindLocked(w->parent)) {
        // Takes the parent's client origin off, so a child's WM_MOVE carries parent client
        // coordinates. A top-level window's stay in screen coordinates.
        POINT po = ClientOriginLocked(p);
        origin.x -= po.x;
        origin.y -= po.y;
      }
      notifyParent = w->parent;
      id = w->id;
    }
  }
  // Sent even when nothing differs from the size at creation, so a procedure can lay itself out
  // here the first time. The values are packed as 16-bit words; in the WM_MOVE below, a position
  // of -5 travels as 0xFFFB and must be read back as signed.
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y)));
  if (notifyParent) SendMessageW(notifyParent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(WM_CREATE), static_cast<WORD>(id)),
                                 reinterpret_cast<LPARAM>(hwnd));
  if (style & WS_VISIBLE) {
    if (style & WS_MINIMIZE)
      ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else
      ShowWindow(hwnd, SW_SHOW);
  }
  // Handlers run by the size, move, notify and show steps may have destroyed the window.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Implemented in WindowState.cc.
namespace win {
void HideForDestroy(HWND hwnd);
void RemoveQueuedForLocked(HWND hwnd);
}  // namespace win

namespace {

// Sends WM_DESTROY from the top down: a window hears it before its children, which all still exist
// then. The child list is copied after the message, so children destroyed or added by the handler
// are accounted for.
void SendDestroy(HWND hwnd) {
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(hwnd)) kids = w->children;
  }
  for (HWND k : kids) SendDestroy(k);
}

// The second pass goes bottom up: children are freed first, and WM_NCDESTROY is the last message a
// window gets while it is still in the table. Afterwards each reference to the handle is cleared
// before EraseWindowLocked frees the memory.
void SendNcDestroyAndFree(HWND hwnd) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(hwnd)) kids = w->children;
  }
  for (HWND k : kids) SendNcDestroyAndFree(k);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  bool topLevel = false;
  {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mu);
    Window* w = FindLocked(hwnd);
    if (!w) return;
    // Read now because the style is gone with the window, while the session is told only after the
    // lock is released.
    topLevel = !(w->style & WS_CHILD) && !w->messageOnly;
    if (w->parent)
      if (Window* p = FindLocked(w->parent)) std::erase(p->children, hwnd);
    std::erase(s.topLevels, hwnd);
    NoteWindowLayoutChanged();
    if (s.capture == hwnd) s.capture = nullptr;
    if (s.stylusTarget == hwnd) s.stylusTarget = nullptr;
    if (s.lastDownWindow == hwnd) s.lastDownWindow = nullptr;
    if (s.lastActivated == hwnd) s.lastActivated = nullptr;
    // The window keeps this queue alive; the raw pointer must not be used after the erase.
    Queue* q = w->queue.get();
    if (q->focus == hwnd) q->focus = nullptr;
    if (q->active == hwnd) q->active = nullptr;
    // Timers of the window are dropped with it, so none comes due for a handle that no longer
    // exists.
    std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    RemoveQueuedForLocked(hwnd);
    for (auto& [h, other] : s.windows)
      if (other->lastActivePopup == hwnd) other->lastActivePopup = nullptr;
    EraseWindowLocked(hwnd);
  }
  if (topLevel) SessionWindowDestroyed(hwnd);
}

}  // namespace

// The order is: notify the parent, hide, destroy owned windows, WM_DESTROY downwards, then
// WM_NCDESTROY and freeing upwards. The parent and the owned windows are noted under the lock
// first, since the handlers run without it.
BOOL DestroyWindow(HWND hwnd) {
  auto q = CurrentQueue();
  HWND parent = nullptr;
  LONG_PTR id = 0;
  std::vector<HWND> owned;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = CheckedWindow(hwnd);
    if (!w) return FALSE;
    // Only the thread that made a window may destroy it. OwnWindow relies on this when it returns
    // a pointer without holding the lock.
    if (w->queue != q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler of WM_DESTROY may call DestroyWindow again on the same window; that call reports
    // success and the one already running finishes the work.
    if (w->destroying) return TRUE;
    w->destroying = true;
    if ((w->style & WS_CHILD) && w->created) {
      parent = w->parent;
      id = w->id;
    }
    // Collected here and destroyed later, because the nested DestroyWindow takes the lock itself
    // and changes the table.
    for (auto& [h, other] : S().windows)
      if (other->owner == hwnd && !other->destroying) owned.push_back(h);
  }
  if (parent)
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(WM_DESTROY), static_cast<WORD>(id)),
                 reinterpret_cast<LPARAM>(hwnd));
  HideForDestroy(hwnd);
  for (HWND o : owned) DestroyWindow(o);
  SendDestroy(hwnd);
  SendNcDestroyAndFree(hwnd);
  return TRUE;
}

// Goes from cheap to dear: the thread's own cache, the table, then the session. A local handle
// missing from the table is gone, so the session is not asked about it.
BOOL IsWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  if (OwnWindow(hwnd)) return TRUE;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (FindLocked(hwnd)) return TRUE;
  }
  return !IsLocalHandle(hwnd) && RemoteIsWindow(hwnd);
}

// ---- Procedures and data words ----

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LONG_PTR GetWindowLongW(HWND hwnd, int index) {
  // The owner's look at its own style, id or data words (most looks) needs no lock.
  if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWL_ID || index == GWL_USERDATA ||
      (index >= 0 && index % 8 == 0)) {
    if (const Window* own = OwnWindow(hwnd)) {
      // GWL_ID and the others are named indexes; anything else that got here is an aligned byte
      // index into the extra data. If the 8-byte read does not fit, the locked path below decides.
      switch (index) {
        case GWL_STYLE: return static_cast<LONG_PTR>(own->style.load(std::memory_order_relaxed));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(own->exStyle.load(std::memory_order_relaxed));
        case GWL_ID: return own->id.load(std::memory_order_relaxed);
        case GWL_USERDATA: return own->userData.load(std::memory_order_relaxed);
        default: break;
      }
      LONG_PTR v = 0;
      if (ReadExtra(own, index, sizeof v, &v)) return v;
    }
  }
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->owner);
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userData;
    default: break;
  }
  // A 32-bit slot at the end of the extra bytes is allowed too.
  LONG_PTR v = 0;
  // With 12 extra bytes, index 8 fails as 8 bytes (ending at 16) and succeeds as 4 (ending at 12),
  // sign-extended.
  if (ReadExtra(w, index, sizeof(LONG_PTR), &v) || ReadExtra(w, index, sizeof(int32_t), &v)) return v;
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG_PTR SetWindowLongW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  // The owner's own id, data and whole data words change without the lock:
  // nothing follows such a change.
  if (index == GWL_ID || index == GWL_USERDATA || (index >= 0 && index % 8 == 0)) {
    if (Window* own = OwnWindow(hwnd)) {
      if (index == GWL_ID) return own->id.exchange(value, std::memory_order_relaxed);
      if (index == GWL_USERDATA) return own->userData.exchange(value, std::memory_order_relaxed);
      // When a whole word does not fit, nothing was written, and the locked path tries the 4-byte
      // slot or reports the error.
      if (WriteExtra(own, index, sizeof(LONG_PTR), value, &old)) return old;
    }
  }
  bool styleChanged = false;
  DWORD oldStyle = 0, newStyle = 0;
  int styleIndex = index;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = CheckedWindow(hwnd);
    if (!w) return 0;
    switch (index) {
      case GWL_WNDPROC:
        // Returns the procedure replaced, which a subclassing procedure needs to pass messages on
        // through CallWindowProcW.
        old = reinterpret_cast<LONG_PTR>(w->proc.exchange(reinterpret_cast<WNDPROC>(value)));
        return old;
      case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWL_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // A child has a parent and no owner, so nothing is changed for it; SetParent is the call
        // for that.
        if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWL_STYLE:
      case GWL_EXSTYLE: {
        std::atomic<DWORD>& field = index == GWL_STYLE ? w->style : w->exStyle;
        oldStyle = field;
        newStyle = static_cast<DWORD>(value);
        if (index == GWL_STYLE) {
          // Visibility and the child bit change only through their own calls.
          newStyle = (newStyle & ~(WS_VISIBLE | WS_CHILD)) | (oldStyle & (WS_VISIBLE | WS_CHILD));
        }
        // Setting the style to 0 on a visible child therefore stores WS_VISIBLE | WS_CHILD. The
        // old value returned is the full one, those bits included.
        field = newStyle;
        old = static_cast<LONG_PTR>(oldStyle);
        styleChanged = oldStyle != newStyle;
        if (styleChanged) NoteWindowLayoutChanged();  // clipping and transparency
        // The style cases alone leave the switch this way: their messages must be sent after the
        // lock is released. The others return from inside it.
        break;
      }
      case GWL_ID: return w->id.exchange(value);
      case GWL_USERDATA: return w->userData.exchange(value);
      default:
        if (WriteExtra(w, index, sizeof(LONG_PTR), value, &old) || WriteExtra(w, index, sizeof(int32_t), value, &old))
          return old;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
  }
  if (styleChanged) {
    struct STYLESTRUCT {
      DWORD oldStyle, newStyle;
    } ss{oldStyle, newStyle};
    SendMessageW(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(styleIndex), reinterpret_cast<LPARAM>(&ss));
    // The frame follows the style at once (a border or scroll bar added).
    if (RecalcNonClient(hwnd)) {
      // WM_SIZE follows only when the new frame changed the client size.
      RECT c{};
      GetClientRect(hwnd, &c);
      SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
  }
  return old;
}

// Names are matched without regard to ASCII case, and setting a name again replaces its value.
// Only the pointer is kept; freeing the data stays with the caller.
BOOL SetPropW(HWND hwnd, const char16_t* name, void* data) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return FALSE;
  w->props[Fold(name)] = data;
  return TRUE;
}

// Null means no window, no such property or a stored null alike, and the last error is not set for
// any of them.
void* GetPropW(HWND hwnd, const char16_t* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  auto it = w->props.find(Fold(name));
  return it == w->props.end() ? nullptr : it->second;
}

// Returns the stored pointer so that the caller can free what it points to; the window does not do
// so when it is destroyed.
void* RemovePropW(HWND hwnd, const char16_t* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  auto it = w->props.find(Fold(name));
  if (it == w->props.end()) return nullptr;
  void* v = it->second;
  w->props.erase(it);
  return v;
}

// ---- Text ----

BOOL SetWindowTextW(HWND hwnd, const char16_t* text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  // Terminated at once, so the caller finds an empty string if the look-up below fails.
  buffer[0] = 0;
  bool local;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) {
    // A procedure that answers more than fits still leaves a terminated text.
    LRESULT n = SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(capacity), reinterpret_cast<LPARAM>(buffer));
    // If the procedure answers 20 for a capacity of 8, n becomes 7 and the terminator goes in the
    // last place; a negative answer becomes 0.
    n = std::clamp<LRESULT>(n, 0, capacity - 1);
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  std::u16string title;
  if (!IsLocalHandle(hwnd) && RemoteInfo(hwnd, nullptr, &title, nullptr, nullptr)) return CopyOut(title, buffer, capacity);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

int GetWindowTextLengthW(HWND hwnd) {
  bool local;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string title;
  if (!IsLocalHandle(hwnd) && RemoteInfo(hwnd, nullptr, &title, nullptr, nullptr)) return static_cast<int>(title.size());
  return 0;
}

std::u16string GetWindowTextString(HWND hwnd) {
  // The length and the text are two separate calls. A text that shrinks in between is trimmed by
  // the final resize, and one that grows is cut to the length first told.
  int n = GetWindowTextLengthW(hwnd);
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  int got = GetWindowTextW(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// ---- Relations ----

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return nullptr;
  // One call serves both relations: the parent for a child, the owner for a top-level window, null
  // when there is none.
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

// Moves a window between the child lists and topLevels and adjusts WS_CHILD to match; a null
// parent makes it top-level. The rectangle keeps its numbers, which from then on count from the
// new parent's client origin. Null is returned on failure and also when there was no parent
// before.
HWND SetParent(HWND child, HWND newParent) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(child);
  if (!w) return nullptr;
  HWND old = w->parent;
  if (!(w->style & WS_CHILD)) {
    // A top-level window becomes a child of the new parent.
    if (!newParent) return nullptr;
  }
  Window* np = newParent ? CheckedWindow(newParent) : nullptr;
  if (newParent && !np) return nullptr;
  // Walks up from the new parent and refuses the window itself or one of its descendants. A loop
  // in the parent chain would make walks such as ClientOriginLocked go on for ever.
  for (HWND p = newParent; p; p = FindLocked(p) ? FindLocked(p)->parent : nullptr)
    if (p == child) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  // Nothing is altered before this point, so each refusal above leaves the window where it was.
  if (Window* op = FindLocked(old)) std::erase(op->children, child);
  std::erase(S().topLevels, child);
  if (np) {
    w->style |= WS_CHILD;
    w->parent = newParent;
    w->owner = nullptr;
    np->children.insert(np->children.begin(), child);
  } else {
    w->style &= ~WS_CHILD;
    w->parent = nullptr;
    S().topLevels.insert(S().topLevels.begin(), child);
  }
  NoteWindowLayoutChanged();
  return old;
}

// Null stands for the screen, which MapWindowPoints accepts as screen coordinates.
HWND GetDesktopWindow() { return nullptr; }

HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  // Points into the state, so it is valid only while the lock is held. Message-only windows are
  // not in the list when made and so get null for the sibling relations.
  const std::vector<HWND>* siblings = &S().topLevels;
  if (w->style & WS_CHILD) {
    Window* p = FindLocked(w->parent);
    if (!p) return nullptr;
    siblings = &p->children;
  }
  auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  if (it == siblings->end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return siblings->front();
    case GW_HWNDLAST: return siblings->back();
    case GW_HWNDNEXT: return it + 1 == siblings->end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == siblings->begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HWND GetTopLevelWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  return TopLevelLocked(hwnd);
}

// True at whatever depth below the parent, false for the window itself. The walk ends at the first
// top-level window, so owned windows do not count as children.
BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = FindLocked(w->parent);
  }
  return FALSE;
}

// Searches direct children only, front first, so of two with the same id the one in front is
// returned.
HWND GetDlgItem(HWND parent, int id) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* p = CheckedWindow(parent);
  if (!p) return nullptr;
  for (HWND c : p->children)
    if (Window* w = FindLocked(c); w && static_cast<int>(w->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  if (const Window* own = OwnWindow(hwnd))
    return (own->style.load(std::memory_order_relaxed) & WS_CHILD) ? static_cast<int>(own->id.load(std::memory_order_relaxed)) : 0;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// Works on a copy, so the callback may create and destroy windows: those destroyed meanwhile are
// skipped and new ones are not visited. This process's windows come before those of the others. A
// callback that returns false ends the walk.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    list = S().topLevels;
  }
  EnumSessionTopLevels(&list);
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

namespace {
bool EnumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(parent)) kids = w->children;
  }
  // Each child is reported before its own children, whose list is copied after the callback. If
  // the callback destroyed the child, the nested call finds no window and simply goes on.
  for (HWND k : kids) {
    if (!IsWindow(k)) continue;
    if (!proc(k, lParam)) return false;
    if (!EnumChildren(k, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  return EnumChildren(parent, proc, lParam) ? TRUE : FALSE;
}

// A null name matches anything. Class names are compared without regard to ASCII case, titles
// exactly. Local windows are tried front to back before those of other processes, and their stored
// text is compared, so no window procedure runs here.
HWND FindWindowW(const char16_t* className, const char16_t* title) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    for (HWND h : S().topLevels) {
      Window* w = FindLocked(h);
      if (!w) continue;
      if (className && Fold(w->cls->name) != Fold(className)) continue;
      if (title && w->text != title) continue;
      return h;
    }
  }
  EnumSessionTopLevels(&list);
  for (HWND h : list) {
    std::u16string cls, text;
    if (!RemoteInfo(h, &cls, &text, nullptr, nullptr)) continue;
    if (className && Fold(cls) != Fold(className)) continue;
    if (title && text != title) continue;
    return h;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

// The return value is the thread id, with 0 for an unknown window; the process id is written only
// on success.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(hwnd)) {
      if (processId) *processId = static_cast<DWORD>(ThisProcess());
      return w->tid;
    }
  }
  DWORD pid = 0, tid = 0;
  if (!IsLocalHandle(hwnd) && RemoteInfo(hwnd, nullptr, nullptr, &pid, &tid)) {
    if (processId) *processId = pid;
    return tid;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

// Gives the thread a queue if it has none yet, which takes the lock, so do not call this while
// holding State::mu.
DWORD GetCurrentThreadId() { return CurrentQueue()->tid; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(ThisProcess()); }

// ---- Geometry ----

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return FALSE;
  RECT r = w->rect;
  // A child's rectangle is stored relative to its parent's client area and is moved to the screen
  // here; a top-level window's already is in screen coordinates.
  if (w->style & WS_CHILD) {
    if (Window* p = FindLocked(w->parent)) {
      POINT o = ClientOriginLocked(p);
      r.left += o.x;
      r.right += o.x;
      r.top += o.y;
      r.bottom += o.y;
    }
  }
  *rect = r;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (const Window* own = OwnWindow(hwnd)) {
    // One load gives a matching width and height, unpacked the way NoteClientSizeLocked packed
    // them: the upper half is the width.
    const uint64_t size = own->clientSize.load(std::memory_order_relaxed);
    *rect = RECT{0, 0, static_cast<LONG>(size >> 32), static_cast<LONG>(static_cast<uint32_t>(size))};
    return TRUE;
  }
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return FALSE;
  *rect = ClientRectLocked(w);
  return TRUE;
}

// Goes from the wanted client rectangle to the window rectangle, so insets of 1 turn (0, 0, 100,
// 50) into (-1, -1, 101, 51). The unnamed menu argument has no effect.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  FrameInsets f = FrameOf(style, exStyle);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return FALSE;
  POINT o = ClientOriginLocked(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (!pt) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = CheckedWindow(hwnd);
  if (!w) return FALSE;
  POINT o = ClientOriginLocked(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

// A null window stands for the screen. With client origins (10, 30) and (4, 10), each point moves
// by (6, 20), and the same offset is returned as two 16-bit words. A return of 0 means either no
// offset or a bad handle, which also sets the last error.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  std::lock_guard<std::mutex> lock(S().mu);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = CheckedWindow(from);
    if (!w) return 0;
    a = ClientOriginLocked(w);
  }
  if (to) {
    Window* w = CheckedWindow(to);
    if (!w) return 0;
    b = ClientOriginLocked(w);
  }
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

namespace {
// The left and top edges belong to the rectangle, the right and bottom ones do not, so two windows
// side by side never both claim a point.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Deepest visible window at a point in the given window's parent coordinates.
HWND HitLocked(Window* w, POINT screen) {
  RECT wr = w->rect;
  POINT o{0, 0};
  if (w->style & WS_CHILD)
    if (Window* p = FindLocked(w->parent)) o = ClientOriginLocked(p);
  RECT sr{wr.left + o.x, wr.top + o.y, wr.right + o.x, wr.bottom + o.y};
  // Tested before the children, so a hidden window hides its whole subtree and parts of a child
  // outside its parent's window rectangle cannot be hit.
  if (!(w->style & WS_VISIBLE) || !Contains(sr, screen)) return nullptr;
  // Children run front first, so the first hit is the one on top. A point no child takes belongs
  // to the window itself.
  for (HWND c : w->children) {
    Window* cw = FindLocked(c);
    if (!cw) continue;
    if (HWND hit = HitLocked(cw, screen)) return hit;
  }
  return w->hwnd;
}
}  // namespace

namespace win {
HWND WindowFromPointLocked(POINT pt) {
  for (HWND h : S().topLevels) {
    Window* w = FindLocked(h);
    if (!w || w->messageOnly) continue;
    if (HWND hit = HitLocked(w, pt)) return hit;
  }
  return nullptr;
}
}  // namespace win

HWND WindowFromPoint(POINT pt) {
  std::lock_guard<std::mutex> lock(S().mu);
  return WindowFromPointLocked(pt);
}

// The point is in the parent's client coordinates, as are the children's rectangles, so nothing is
// converted. Looks one level deep and skips hidden children. Returns the parent when no child is
// there and null when the point is outside its client area.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard<std::mutex> lock(S().mu);
  Window* p = CheckedWindow(parent);
  if (!p) return nullptr;
  RECT client = ClientRectLocked(p);
  if (!Contains(client, pt)) return nullptr;
  for (HWND c : p->children) {
    Window* w = FindLocked(c);
    if (w && (w->style & WS_VISIBLE) && Contains(w->rect, pt)) return c;
  }
  return parent;
}

SIZE GetScreenSize() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().screen;
}

void SetScreenSize(int cx, int cy) {
  // Windows that covered the whole screen or the whole work area cover the
  // new one; one that filled the work area down to a band at its foot (the
  // shown input panel) fills the new one down to the same band.
  std::vector<std::pair<HWND, RECT>> resize;
  {
    // The new positions are only worked out under the lock; SetWindowPos comes after its release
    // because it sends messages.
    std::lock_guard<std::mutex> lock(S().mu);
    SIZE old = S().screen;
    S().screen = SIZE{cx, cy};
    NoteWindowLayoutChanged();
    const RECT oldFull{0, 0, old.cx, old.cy}, newFull{0, 0, cx, cy};
    const RECT oldWork{0, metrics::kTitleBar, old.cx, old.cy - metrics::kSoftKeyBar};
    const RECT newWork{0, metrics::kTitleBar, cx, cy - metrics::kSoftKeyBar};
    auto same = [](const RECT& a, const RECT& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (HWND h : S().topLevels) {
      Window* w = FindLocked(h);
      if (!w) continue;
      const RECT& r = w->rect;
      // How far the window stops short of the work area's foot. If that foot was 760 and the
      // window ended at 600, the band is 160; with the new foot at 440 the window ends at 280.
      // Where no height would be left, the window keeps its rectangle.
      const int band = oldWork.bottom - r.bottom;
      if (same(r, oldFull)) {
        resize.emplace_back(h, newFull);
      } else if (same(r, oldWork)) {
        resize.emplace_back(h, newWork);
      } else if (r.left == oldWork.left && r.top == oldWork.top && r.right == oldWork.right && band > 0 &&
                 r.bottom > r.top && newWork.bottom - band > newWork.top) {
        resize.emplace_back(h, RECT{newWork.left, newWork.top, newWork.right, newWork.bottom - band});
      }
    }
  }
  // SetWindowPos sends its messages to each window's own thread.
  for (auto& [h, r] : resize)
    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Listed afresh, because handlers run by the resizing may have made or destroyed windows. The
  // message goes to all top-level windows here, resized or not.
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    tops = S().topLevels;
  }
  for (HWND h : tops) SendMessageW(h, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
}

namespace test {
// Returns a copy in z-order; hidden windows are in it, message-only ones are not added at
// creation.
std::vector<HWND> LocalTopLevelWindows() {
  std::lock_guard<std::mutex> lock(S().mu);
  return S().topLevels;
}
}  // namespace test

}  // namespace plat
