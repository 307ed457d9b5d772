// Internal state of the window layer: the window table, classes, per-thread
// queues and the input state. One mutex (State::mu) guards all of it; no
// window procedure is ever called while it is held.
#pragma once
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/windows/WinTypes.h"

namespace plat::win {

struct Queue;

struct WindowClass {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
};

// A scroll bar's state: a window's own bars, or the scroll-bar control's.
struct ScrollBarState {
  int min = 0, max = 0, page = 0, pos = 0, trackPos = 0;
  UINT disabled = 0;  // ESB_DISABLE_* arrows
  bool tracking = false;
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  // The window's own thread reads the procedure, style, id, user data and
  // extra words without the lock (OwnWindow); others change them only under it.
  std::atomic<WNDPROC> proc{nullptr};
  std::atomic<DWORD> style{0};
  std::atomic<DWORD> exStyle{0};
  std::u16string text;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // top-level windows only
  std::vector<HWND> children;  // z-order, front first
  RECT rect{};                 // window rectangle in the parent's client coordinates (top-level: screen)
  std::atomic<LONG_PTR> id{0};
  std::atomic<LONG_PTR> userData{0};
  HINSTANCE instance = nullptr;
  // The class's extra bytes, kept in whole words (ReadExtra); sized once
  // before the window is in the table.
  std::unique_ptr<uint64_t[]> extraWords;
  size_t extraSize = 0;
  std::map<std::u16string, void*> props;
  std::shared_ptr<Queue> queue;
  DWORD tid = 0;
  bool messageOnly = false;
  bool destroying = false;
  bool created = false;  // WM_CREATE succeeded
  HWND lastActivePopup = nullptr;
  // Non-client insets (left, top, right, bottom) from WM_NCCALCSIZE.
  RECT nc{};
  // The client size (cx in the high half, cy in the low) for the owner's
  // look without the lock; NoteClientSizeLocked after rect or nc change.
  std::atomic<uint64_t> clientSize{0};
  bool ncDirty = false;  // the frame waits for WM_NCPAINT
  ScrollBarState vbar, hbar;
  // Invalid region: rectangles in client coordinates (their union).
  std::vector<RECT> update;
  bool erase = false;
};

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> from;  // null: nobody waits
  std::function<void()> task;   // set: run this on the thread instead of a procedure
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint32_t due = 0;
};

struct QueuedMessage {
  MSG msg{};
  bool input = false;  // stylus or key input: activation and key state on retrieval
  // Keys and typed text: they go to the focus of the moment they are taken,
  // not of the moment they were typed, so once a window has moved the focus
  // on, the rest of a burst follows it.
  bool toFocus = false;
};

struct Queue {
  DWORD tid = 0;
  bool alive = true;
  std::condition_variable cv;
  std::deque<QueuedMessage> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  HWND focus = nullptr;
  HWND active = nullptr;
  int inSend = 0;  // depth of handling messages sent from other threads
  MSG last{};
  UINT_PTR nextThreadTimer = 0x7FFF;
  // Steady-clock milliseconds when the thread last left its queue; 0 while
  // it is in a retrieval (looking, or waiting). Read by other threads.
  std::atomic<int64_t> awaySinceMs{0};
};

// Moves on whenever a window leaves the table, so a thread may keep its
// last look-ups of its own windows outside the lock.
inline std::atomic<uint64_t> windowGeneration{1};

struct State {
  std::mutex mu;
  std::map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  bool builtinsRegistered = false;  // cleared when a class is unregistered
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  // Windows found last, by handle: most look-ups ask for a few windows over
  // and over. A slot is emptied when its window leaves `windows`.
  struct FoundSlot {
    HWND hwnd = nullptr;
    Window* window = nullptr;
  };
  std::array<FoundSlot, 64> found{};
  std::vector<HWND> topLevels;  // this process's, z-order front first
  std::map<DWORD, std::weak_ptr<Queue>> queues;
  uint32_t nextSerial = 1;
  SIZE screen{480, 800};
  HWND capture = nullptr;
  // Stylus tracking and double taps.
  HWND stylusTarget = nullptr;
  bool stylusDown = false;
  bool stylusNonClient = false;  // the down landed outside the client area
  HWND lastDownWindow = nullptr;
  uint32_t lastDownTime = 0;
  POINT lastDownPoint{};
  POINT lastStylus{};
  HWND lastActivated = nullptr;  // the top-level that input without focus goes to
  uint8_t asyncKeys[256] = {};
  uint8_t syncKeys[256] = {};
  std::u16string modulePath;
};

State& S();
// The calling thread's queue, made on first use.
std::shared_ptr<Queue> CurrentQueue();
// The same without taking a reference: the thread keeps it while it runs.
Queue* CurrentQueueRaw();
std::u16string Fold(std::u16string_view s);
bool IsLocalHandle(HWND hwnd);
pid_t ThisProcess();  // getpid, kept
Window* FindLocked(HWND hwnd);  // local windows only; null when gone
// A window of the calling thread, found without the lock (the last few are
// kept per thread); null when it is gone or another thread's. Only its
// owner frees a window, so the answer stays good on this thread until the
// thread destroys a window; read only its atomic fields.
Window* OwnWindow(HWND hwnd);
// The extra bytes' values (GetWindowLong/SetWindowLong at a byte index);
// false when [index, index + bytes) lies outside them. Reads of whole
// aligned words need no lock; the rest, and every write, hold it.
bool ReadExtra(const Window* w, int index, size_t bytes, LONG_PTR* value);
bool WriteExtra(Window* w, int index, size_t bytes, LONG_PTR value, LONG_PTR* old);
// Client rectangle origin in screen coordinates and client size.
POINT ClientOriginLocked(const Window* w);
RECT ClientRectLocked(const Window* w);  // (0, 0, cx, cy)
void NoteClientSizeLocked(Window* w);
bool IsVisibleLocked(const Window* w);
HWND TopLevelLocked(HWND hwnd);
uint32_t Now();
inline bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }
// Wakes every thread waiting in its queue (clock changes, new input).
void WakeAllLocked();
// Posts into a queue under the lock.
void PostLocked(Queue* q, const MSG& msg, bool input, bool toFocus = false);
// Calls the window's current procedure on this thread (no lock held).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Services one message sent from another thread, if any; the lock is
// released during the call. True when one was handled.
bool ServiceOneSentLocked(std::unique_lock<std::mutex>& lock, Queue* q);

// Session hooks (Session.cc).
void SessionWindowCreated(HWND hwnd);
void SessionWindowChanged(HWND hwnd);
void SessionWindowDestroyed(HWND hwnd);
void SessionNoteActivated(HWND hwnd);
// The session hears of this process's new, changed and destroyed top-level
// windows and of its activations when the process next waits for messages,
// or first talks to, answers or asks about another process: the first
// screen of a window does not wait for the files. SessionChangesDue is
// cheap, for every wait.
bool SessionChangesDue();
void WriteSessionChanges();
// Remote windows (another process of the session).
bool RemoteIsWindow(HWND hwnd);
bool RemoteInfo(HWND hwnd, std::u16string* className, std::u16string* title, DWORD* pid, DWORD* tid);
bool RemotePost(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RemoteSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool RemoteForeground(HWND hwnd, bool withPopups);
void EnumSessionTopLevels(std::vector<HWND>* out);  // other processes' top-level windows
HWND SessionForeground();
void SessionSetForeground(HWND hwnd);

// Runs the task on the window's thread (here when it is this thread), as a
// sent message is; with `wait`, returns after it ran. False when the window
// or its thread is gone.
bool RunOnWindowThread(HWND hwnd, std::function<void()> task, bool wait);

// A queued non-client stylus message whose hit code DispatchMessage asks
// the window for (WM_NCHITTEST).
inline constexpr WPARAM kHitPending = 0xFFFF;
// Non-client path (NonClient.cc). Asks the window for its client area
// (WM_NCCALCSIZE) and stores it; true when the client size changed.
bool RecalcNonClient(HWND hwnd);
// Marks the frame for repainting when the window has one.
void InvalidateNonClientLocked(Window* w);
// Adds a client-coordinate rectangle (null: the whole client area) to the
// window's invalid region, and to the children it covers unless the window
// clips its children.
void InvalidateLocked(Window* w, const RECT* rect, bool erase);
// Sends WM_NCPAINT when the frame waits for it (the paint dispatch).
void PaintNonClientIfDirty(HWND hwnd);
// The default handling of WM_NC* and scroll-bar messages; false when the
// message is none of them.
bool DefNonClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The shell's screen (platform/shell) follows the foreground window and its
// title: called after a window was activated or a top-level title changed,
// on the thread that did it.
using ShellListener = void (*)(HWND hwnd);
void SetShellListener(ShellListener listener);
void NotifyShell(HWND hwnd);
// The soft keys (VK_F1, VK_F2) go to the menu bar of the window in front,
// which the shell finds: input injection sends them there whichever window
// has the focus, and DefWindowProc passes on those posted to a window.
using SoftKeyBarFinder = HWND (*)(HWND owner);
void SetSoftKeyBarFinder(SoftKeyBarFinder finder);
// The bar shown for a top-level window, or null (no shell, no bar). Call
// without the state lock.
HWND FindSoftKeyBar(HWND top);
// The shell gives a message box its soft keys (the box's answers) as the
// box opens: called at its WM_INITDIALOG, on the box's thread.
using MessageBoxKeysMaker = void (*)(HWND box);
void SetMessageBoxKeysMaker(MessageBoxKeysMaker maker);

// Input method (Ime.cc): the start of an injected composition (its id in
// lParam) left the queue; its text is the result read while it is handled.
void OnCompositionRetrieved(LPARAM id);

// Messages (Messages.cc): whether the last key or stylus press this thread
// took was a key; a menu opened from the keys starts on its first item.
bool LastInputWasKey();

// Modal hook (Modal.cc): test driver answers.
void NotifyModalStarted(HWND hwnd);

}  // namespace plat::win
