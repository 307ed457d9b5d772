// Per-thread message queues: posting, sending across threads with servicing
// while waiting, retrieval with filters, paint and timer generation, and
// dispatch. Thread-safe through State::mu.
#include "platform/windows/Messages.h"

#include <algorithm>

#include "platform/errors/LastError.h"
#include "platform/time/Time.h"
#include "platform/windows/Input.h"
#include "platform/windows/NonClient.h"
#include "platform/windows/WindowTestHooks.h"
#include "platform/windows/Windows.h"
#include "platform/windows/WindowSystem_private.h"

namespace plat {
using namespace win;

namespace win {

// Runs the oldest sent entry of q, or returns false when there is none. The caller holds the lock
// before and after, but it is dropped while the handler runs, so anything read from the queue
// earlier, iterators included, must be looked up again. The shared pointer keeps the entry alive
// once it is popped.
bool ServiceOneSentLocked(std::unique_lock<std::mutex>& lock, Queue* q) {
  if (q->sent.empty()) return false;
  auto sm = q->sent.front();
  q->sent.pop_front();
  // A count and not a flag, because a handler that waits in a send of its own can service another
  // entry here: two nested handlers make it 2, and InSendMessage stays TRUE until both have
  // returned.
  ++q->inSend;
  lock.unlock();
  LRESULT result = 0;
  if (sm->task)
    sm->task();
  else
    result = CallProc(sm->hwnd, sm->msg, sm->wParam, sm->lParam);
  // The result is stored before done, both under the lock, because the waiting sender tests done
  // under the same mutex and then reads the result.
  lock.lock();
  --q->inSend;
  sm->result = result;
  sm->done = true;
  // A null from means that nobody waits for the answer, as with SendNotifyMessageW or
  // RunOnWindowThread without wait.
  if (sm->from) sm->from->cv.notify_all();
  return true;
}

// Sends to a window of this process owned by another thread.
LRESULT SendAcrossThreads(const std::shared_ptr<Queue>& target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto self = CurrentQueue();
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  // The sender sleeps on the condition variable of its own queue, so one wait ends both when its
  // message is done and when another thread sends to it.
  sm->from = self;
  std::unique_lock<std::mutex> lock(S().mu);
  if (!target->alive) return 0;
  target->sent.push_back(sm);
  target->cv.notify_all();
  // Servicing incoming sends here prevents a deadlock: if A sends to B and B's handler sends back
  // to A, A runs that message in this loop and B can finish. Posted messages are left alone. The
  // loop tests done again after each serviced entry, since it may have been set while the lock was
  // off.
  while (!sm->done) {
    if (ServiceOneSentLocked(lock, self.get())) continue;
    self->cv.wait(lock);
  }
  return sm->result;
}

// Puts the task in the sent queue of the window's thread, so it runs ahead of that thread's posted
// messages. With wait, true means the task has run; without it, true from another thread means
// only that it was queued.
bool RunOnWindowThread(HWND hwnd, std::function<void()> task, bool wait) {
  auto self = CurrentQueue();
  std::shared_ptr<Queue> target;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    Window* w = FindLocked(hwnd);
    if (!w || !w->queue->alive) return false;
    target = w->queue;
  }
  // On the owning thread the task runs at once, even without wait. The lock is already released,
  // so the task may use functions that take it.
  if (target == self) {
    task();
    return true;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->task = std::move(task);
  if (wait) sm->from = self;
  std::unique_lock<std::mutex> lock(S().mu);
  // The lock was let go after the first test, so the thread may have ended in between; alive is
  // tested again in the same locked section as the push.
  if (!target->alive) return false;
  target->sent.push_back(sm);
  target->cv.notify_all();
  while (wait && !sm->done) {
    if (ServiceOneSentLocked(lock, self.get())) continue;
    self->cv.wait(lock);
  }
  return true;
}

}  // namespace win

namespace test {

// Looks only at the calling thread's timers. When there are none, it returns false and leaves *due
// untouched; due may be null.
bool NextTimerDue(uint32_t* due) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  // Times are compared by signed difference so that the 32-bit clock can wrap: 0x00000010 minus
  // 0xFFFFFFF0 is +32, so the first counts as later though its number is smaller. This holds while
  // the two lie less than 2^31 apart.
  const Timer* next = nullptr;
  for (const Timer& t : q->timers)
    if (!next || static_cast<int32_t>(t.due - next->due) < 0) next = &t;
  if (next && due) *due = next->due;
  return next != nullptr;
}

}  // namespace test

namespace {

// Which queue a window's messages go to; null (and last error) when gone.
std::shared_ptr<Queue> QueueOfLocked(HWND hwnd) {
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Returning a shared pointer keeps the queue alive after the caller lets go of the lock; the
  // Window pointer itself is used only under it.
  return w->queue;
}

// Time and stylus position are fixed when the message is made, not when it is taken out, and
// GetMessageTime and GetMessagePos report these values later.
MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  POINT pt = S().lastStylus;  // callers hold the lock
  return MSG{hwnd, msg, wParam, lParam, Now(), pt};
}

// Both ends are inclusive. Only the pair 0, 0 means no filter; 0 to 5 is an ordinary range, and lo
// above hi matches nothing.
bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// Climbs from hwnd through its parents only while the window has WS_CHILD, so a button in a panel
// in a dialog matches the dialog, while a window without that style does not match through its
// parent.
bool HwndMatchesLocked(HWND filter, HWND hwnd) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
  if (hwnd == filter) return true;
  Window* w = FindLocked(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == filter) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

// First window of the thread (front to back, parents before children) with
// an invalid region and visible.
HWND PaintCandidateLocked(Queue* q, HWND filter) {
  thread_local std::vector<HWND> stack;  // kept: every look for messages walks the windows
  stack.clear();
  auto& tops = S().topLevels;
  // Pushed last to first so that they pop first to last. With top-levels A and B and a child C of
  // A, the visiting order is A, C, B.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.push_back(*it);
  // Message-only and other windows not in the list have nothing to paint.
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    Window* w = FindLocked(h);
    // An invisible window hides its whole subtree, because its children are not pushed. A window
    // of another thread is still walked, since a child of it may belong to q.
    if (!w || !(w->style & WS_VISIBLE)) continue;
    // Nothing is cleared here, so the same window is found again on each look until its update
    // region is empty and ncDirty is off.
    if (w->queue.get() == q && (!w->update.empty() || w->ncDirty) && HwndMatchesLocked(filter, h)) return h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

// Picks the due timer with the earliest time, the first in the list on a tie. The pointer goes
// into q->timers, so it is good only while the lock is held and no timer is added or removed.
Timer* DueTimerLocked(Queue* q, HWND filter, uint32_t now) {
  Timer* best = nullptr;
  for (Timer& t : q->timers) {
    if (!Due(t.due, now) || !HwndMatchesLocked(filter, t.hwnd)) continue;
    if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
  }
  return best;
}

// The window keys and text go to when taken from the queue: its focus,
// else its active window, else the window they were typed to.
HWND KeyTargetOfQueueLocked(Queue* q, HWND typedTo) {
  // A stored handle may outlast its window, so each is looked up before it is used. A null answer
  // makes Retrieve drop the message.
  if (FindLocked(q->focus)) return q->focus;
  if (FindLocked(q->active)) return q->active;
  return FindLocked(typedTo) ? typedTo : nullptr;
}

// Key state and stylus activation when an input message leaves the queue.
void OnInputRetrievedLocked(const MSG& m) {
  // The key state changes as messages are taken out, not as input arrives, so it fits the message
  // about to be handled.
  State& s = S();
  if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
    // Bit 0x80 is down and bit 0x01 is the toggle, which flips only when the key was up, so
    // auto-repeat leaves it alone. From 0x00: down gives 0x81, a repeat 0x81, up 0x01, the next
    // down 0x80, up 0x00. The mask keeps the index within 0 to 255.
    uint8_t& k = s.syncKeys[m.wParam & 0xFF];
    if (m.message == WM_KEYDOWN) {
      if (!(k & 0x80)) k ^= 0x01;
      k |= 0x80;
    } else {
      k &= static_cast<uint8_t>(~0x80);
    }
  } else if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK || m.message == WM_NCLBUTTONDOWN ||
             m.message == WM_NCLBUTTONDBLCLK) {
    s.syncKeys[VK_LBUTTON] |= 0x80;
  } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
    s.syncKeys[VK_LBUTTON] &= static_cast<uint8_t>(~0x80);
  }
}

// The core of GetMessage and PeekMessage. With `wait` it blocks until a
// message matches.
thread_local void (*t_inputPump)() = nullptr;
thread_local bool t_pumping = false;
// How often a waiting thread with a pump looks at the screen's input.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// The pump never runs inside itself (it may send messages).
void RunInputPump() {
  // Called without S().mu held, since sending and posting from the pump take that lock.
  if (!t_inputPump || t_pumping) return;
  t_pumping = true;
  t_inputPump();
  t_pumping = false;
}

// While an input message is dispatched, the keys and characters its handler
// posts to its own thread come before the input still queued, so a window handing a key or
// character on to another has it handled before the next one typed.
thread_local bool t_retrievedInput = false;  // the last message taken was input
// Set by DispatchMessageW for the length of one handler and read by PostMessageW.
thread_local bool t_handlingInput = false;

// Real time that does not follow the shared clock, used to measure how long a thread has been away
// from its queue.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Marks the thread as with its queue for the life of one retrieval.
class AtTheQueue {
 public:
  // Zero stands for being at the queue. The field is atomic because TimeAwayFromMessages reads it
  // from other threads without the lock; relaxed order is enough, as no other data depends on it.
  explicit AtTheQueue(Queue* q) : q_(q) { q_->awaySinceMs.store(0, std::memory_order_relaxed); }
  // Leaving stamps the current time, at least 1, so that a stamp cannot be mistaken for the zero
  // that means present.
  ~AtTheQueue() { q_->awaySinceMs.store(std::max<int64_t>(1, SteadyMs()), std::memory_order_relaxed); }
  AtTheQueue(const AtTheQueue&) = delete;
  AtTheQueue& operator=(const AtTheQueue&) = delete;

 private:
  Queue* q_;
};

// Each pass tries the sources in order of priority and returns the first match. After a sent
// message is serviced or session changes are written, the pass starts again, because the queue may
// have changed while the lock was off. False is returned only when wait is false.
bool Retrieve(MSG* out, HWND filter, UINT lo, UINT hi, UINT flags, bool wait) {
  // Cleared on entry so that only a message removed by this call can count as input; a peek that
  // leaves its message in place keeps it false.
  t_retrievedInput = false;
  auto q = CurrentQueue();
  const AtTheQueue atTheQueue(q.get());
  std::unique_lock<std::mutex> lock(S().mu);
  bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    // The sent queue is emptied before any posted message is considered, even for a peek and
    // whatever the filters are.
    if (ServiceOneSentLocked(lock, q.get())) continue;
    bool found = false;
    std::deque<QueuedMessage>::iterator it;
    HWND target = nullptr;
    for (auto i = q->posted.begin(); i != q->posted.end();) {
      if (!InRange(i->msg.message, lo, hi)) {
        ++i;
        continue;
      }
      // The target of such a message is chosen now and not when it was queued: a key typed before
      // the focus moved goes to the window that has the focus at retrieval.
      HWND h = i->toFocus ? KeyTargetOfQueueLocked(q.get(), i->msg.hwnd) : i->msg.hwnd;
      if (i->toFocus && !h) {
        i = q->posted.erase(i);  // typed with no window left to take it
        continue;
      }
      if (HwndMatchesLocked(filter, h)) {
        found = true;
        it = i;
        target = h;
        break;
      }
      ++i;
    }
    if (found) {
      // Copied before the erase invalidates the iterator. The target goes only into the copy, so a
      // message that was merely peeked has its target worked out afresh next time.
      QueuedMessage m = *it;
      m.msg.hwnd = target;
      if (remove) q->posted.erase(it);
      *out = m.msg;
      q->last = m.msg;
      // Key state and activation change only when input is really removed; otherwise repeated
      // peeks would apply the same key or tap several times.
      if (remove && m.input) {
        t_retrievedInput = true;
        OnInputRetrievedLocked(m.msg);
        if (m.msg.message == WM_LBUTTONDOWN || m.msg.message == WM_LBUTTONDBLCLK ||
            m.msg.message == WM_NCLBUTTONDOWN || m.msg.message == WM_NCLBUTTONDBLCLK) {
          // Tapping a window of an inactive top-level window activates it.
          HWND top = TopLevelLocked(m.msg.hwnd);
          Window* tw = FindLocked(top);
          if (tw && q->active != top && !(tw->style & WS_DISABLED)) {
            // The lock must be off because the window's procedure runs in this call and may take
            // it. Activation happens before the message is returned, so the window is already
            // active when its handler sees the tap; an answer of MA_NOACTIVATE prevents it.
            lock.unlock();
            if (SendMessageW(m.msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(1, static_cast<WORD>(m.msg.message))) !=
                MA_NOACTIVATE)
              SetActiveWindow(top);
            lock.lock();
          }
        }
      }
      return true;
    }
    // Quitting is a flag and not a queue entry, so messages posted even after PostQuitMessage
    // still come out first. The number range can hide it, the window filter cannot, and a peek
    // without removal leaves it set.
    if (q->quit && InRange(WM_QUIT, lo, hi)) {
      if (remove) q->quit = false;
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, Now(), S().lastStylus};
      q->last = *out;
      return true;
    }
    if (InRange(WM_PAINT, lo, hi)) {
      // WM_PAINT is made from the window's state and has no queue entry, so remove makes no
      // difference; painting is what stops it.
      if (HWND h = PaintCandidateLocked(q.get(), filter)) {
        *out = MSG{h, WM_PAINT, 0, 0, Now(), S().lastStylus};
        q->last = *out;
        return true;
      }
    }
    uint32_t now = Now();
    if (InRange(WM_TIMER, lo, hi)) {
      // The timer procedure travels in lParam, where DispatchMessageW picks it up.
      if (Timer* t = DueTimerLocked(q.get(), filter, now)) {
        *out = MSG{t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now, S().lastStylus};
        // The period restarts from the moment of retrieval. A 100 ms timer due at 1000 but taken
        // at 1350 is next due at 1450, and the periods missed in between are not made up.
        if (remove) t->due = now + t->elapse;
        q->last = *out;
        return true;
      }
    }
    // A peek ends here, so session changes, the input pump and sleeping below belong to waiting
    // calls only.
    if (!wait) return false;
    if (SessionChangesDue()) {
      lock.unlock();
      WriteSessionChanges();
      lock.lock();
      continue;
    }
    if (t_inputPump && !t_pumping) {
      // A changed length shows that messages came or went during the pump, and a new pass then
      // looks at them without sleeping first.
      const size_t before = q->posted.size();
      lock.unlock();
      RunInputPump();
      lock.lock();
      if (q->posted.size() != before) continue;
    }
    // Sleep until something arrives or the next timer is due; clock changes
    // wake every queue.
    const Timer* next = nullptr;
    // Every timer of the thread counts, including those the filters pass over; waking for one of
    // these only costs another pass.
    for (const Timer& t : q->timers)
      if (!next || static_cast<int32_t>(t.due - next->due) < 0) next = &t;
    // Upper limit for one sleep. A timer wait that comes to 500 ms of real time is slept in pieces
    // of at most 100 ms, or 10 ms with a pump, and worked out again after each.
    std::chrono::nanoseconds most = t_inputPump ? std::chrono::nanoseconds(kPumpInterval)
                                                : std::chrono::nanoseconds(std::chrono::milliseconds(100));
    if (next) {
      // A timer that is due but filtered out gives zero or less. Raising it to 1 keeps the
      // unsigned cast from turning -5 into 4294967291 and keeps the loop from spinning without a
      // pause.
      int32_t left = static_cast<int32_t>(next->due - now);
      auto real = RealDuration(static_cast<uint32_t>(std::max(left, 1)));
      q->cv.wait_for(lock, std::min<std::chrono::nanoseconds>(real, most));
    } else if (t_inputPump) {
      q->cv.wait_for(lock, most);
    } else {
      // With no timer and no pump there is no time limit, so whatever adds work to a queue must
      // notify its condition variable. A spurious wake only starts another pass.
      q->cv.wait(lock);
    }
  }
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (Window* w = FindLocked(hwnd)) {
      if (!w->queue->alive) return FALSE;
      Queue* q = w->queue.get();
      // Only keys and characters handed on: other posts keep their order.
      if (t_handlingInput && msg >= WM_KEYFIRST && msg <= WM_KEYLAST && q->tid == GetCurrentThreadId()) {
        // Goes in front of the first input entry but behind earlier posts. With P, K1, K2 queued,
        // where the K entries are input, posting X and then Y gives P, X, Y, K1, K2, because X is
        // not marked as input. With no input queued, the message lands at the end.
        auto firstInput = std::find_if(q->posted.begin(), q->posted.end(), [](const QueuedMessage& m) { return m.input; });
        q->posted.insert(firstInput, QueuedMessage{MakeMsg(hwnd, msg, wParam, lParam), false});
        q->cv.notify_all();
      } else {
        PostLocked(q, MakeMsg(hwnd, msg, wParam, lParam), false);
      }
      return TRUE;
    }
  }
  // Reached only after the locked block has closed, so the call to another process does not hold
  // up the threads of this one.
  if (!IsLocalHandle(hwnd)) return RemotePost(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Makes sure the calling thread has a queue, so that a thread can post to itself before it has
  // used any other message function.
  CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  auto it = S().queues.find(threadId);
  // The map does not keep queues alive: lock() gives null once the last owner has let go, which is
  // handled like an unknown thread id.
  auto q = it == S().queues.end() ? nullptr : it->second.lock();
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostLocked(q.get(), MakeMsg(nullptr, msg, wParam, lParam), false);
  return TRUE;
}

// Sets the flag that Retrieve turns into WM_QUIT. A second call before that replaces the exit code
// and does not queue another quit.
void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  q->quit = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window of this thread (nearly every send) is called at once.
  if (const Window* own = OwnWindow(hwnd)) {
    // Read atomically because this path does not take S().mu.
    const WNDPROC proc = own->proc.load(std::memory_order_acquire);
    return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  Queue* self = CurrentQueueRaw();
  std::shared_ptr<Queue> target;
  bool here = false;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    // The procedure is only noted here and called after the block. The mutex is not recursive, so
    // a handler that posts or sets a timer would deadlock if it were called under the lock.
    if (Window* w = FindLocked(hwnd); w && w->queue.get() == self) {
      here = true;
      proc = w->proc;
    } else {
      target = QueueOfLocked(hwnd);
    }
  }
  if (here) return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
  // No window of this process has the handle: one from elsewhere is sent over the session, while a
  // null or stale local one gives 0.
  if (!target) {
    if (hwnd && !IsLocalHandle(hwnd)) return RemoteSend(hwnd, msg, wParam, lParam);
    return 0;
  }
  return SendAcrossThreads(target, hwnd, msg, wParam, lParam);
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto self = CurrentQueue();
  std::shared_ptr<Queue> target;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    target = QueueOfLocked(hwnd);
    if (!target) return FALSE;
    // The entry has no from, so no one is woken when it is done and its result is dropped. For a
    // window of the calling thread nothing is queued: the procedure runs below, before this
    // function returns, with the lock released.
    if (target != self) {
      auto sm = std::make_shared<SentMessage>();
      sm->hwnd = hwnd;
      sm->msg = msg;
      sm->wParam = wParam;
      sm->lParam = lParam;
      target->sent.push_back(sm);
      target->cv.notify_all();
      return TRUE;
    }
  }
  CallProc(hwnd, msg, wParam, lParam);
  return TRUE;
}

std::chrono::milliseconds TimeAwayFromMessages(HWND hwnd) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    q = QueueOfLocked(hwnd);
  }
  // Zero covers both a thread that is at its queue and a window that is gone. Otherwise a stamp of
  // 5000 read at 7500 gives 2500 ms. The shared pointer keeps the queue alive for this read
  // outside the lock.
  const int64_t since = q ? q->awaySinceMs.load(std::memory_order_relaxed) : 0;
  return std::chrono::milliseconds(since == 0 ? 0 : std::max<int64_t>(0, SteadyMs() - since));
}

BOOL InSendMessage() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  return q->inSend > 0 ? TRUE : FALSE;
}

namespace {
thread_local bool t_lastInputWasKey = false;

// Called after Retrieve has released the lock, and only for messages really taken out, so a peek
// without removal changes nothing here.
void NoteTaken(const MSG& m) {
  if (m.message == WM_IME_STARTCOMPOSITION) win::OnCompositionRetrieved(m.lParam);
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) t_lastInputWasKey = true;
  else if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK)
    t_lastInputWasKey = false;
}
}  // namespace

bool win::LastInputWasKey() { return t_lastInputWasKey; }

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  MSG m{};
  // The result can be ignored: with wait set, Retrieve returns only once it has a message.
  Retrieve(&m, hwnd, filterMin, filterMax, PM_REMOVE, true);
  NoteTaken(m);
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  MSG m{};
  if (!Retrieve(&m, hwnd, filterMin, filterMax, removeFlags, false)) return FALSE;
  if (removeFlags & PM_REMOVE) NoteTaken(m);
  if (msg) *msg = m;
  return TRUE;
}

BOOL WaitMessage() {
  MSG m;
  // The message stays where it is for the next GetMessageW or PeekMessageW; the local copy is
  // discarded.
  Retrieve(&m, nullptr, 0, 0, PM_NOREMOVE, true);
  return TRUE;
}

DWORD MsgWaitForMessages(DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    WaitMessage();
    return WAIT_OBJECT_0;
  }
  // The sum may wrap past 2^32, so the deadline is tested through Due and not with a plain
  // comparison.
  uint32_t deadline = Now() + milliseconds;
  auto q = CurrentQueue();
  for (;;) {
    MSG m;
    // Needed here because the peek below returns before Retrieve reaches its own pump step.
    RunInputPump();
    if (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) return WAIT_OBJECT_0;
    // Written before the time-out is checked: a wait that ends at once
    // (a short one as the clock ticks) still tells the session.
    if (SessionChangesDue()) {
      WriteSessionChanges();
      continue;
    }
    uint32_t now = Now();
    if (Due(deadline, now)) return WAIT_TIMEOUT;
    std::unique_lock<std::mutex> lock(S().mu);
    // Something may have arrived between the peek and this lock. Testing under the mutex that the
    // wait releases means its notification cannot be missed.
    if (!q->posted.empty() || !q->sent.empty()) continue;
    // Unsigned subtraction stays right across a wrap: a deadline of 0x00000100 at time 0xFFFFFF00
    // leaves 0x200, or 512 ms. The Due test above has already ruled out a deadline in the past.
    auto real = RealDuration(deadline - now);
    std::chrono::nanoseconds most = t_inputPump ? std::chrono::nanoseconds(kPumpInterval)
                                                : std::chrono::nanoseconds(std::chrono::milliseconds(100));
    q->cv.wait_for(lock, std::min<std::chrono::nanoseconds>(real, most));
  }
}

void SetInputPump(void (*pump)()) { t_inputPump = pump; }

// Only looks: nothing is removed and no sent message is serviced. A pending quit is reported as a
// posted message, and a WM_CHAR from TranslateMessage as a key, since it is queued as input.
DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  DWORD bits = 0;
  for (auto& m : q->posted) {
    if (!m.input) bits |= QS_POSTMESSAGE;
    else if (m.msg.message >= WM_KEYFIRST && m.msg.message <= WM_KEYLAST) bits |= QS_KEY;
    else if (m.msg.message == WM_MOUSEMOVE) bits |= QS_MOUSEMOVE;
    else bits |= QS_MOUSEBUTTON;
  }
  if (q->quit) bits |= QS_POSTMESSAGE;
  if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
  if (PaintCandidateLocked(q.get(), nullptr)) bits |= QS_PAINT;
  if (DueTimerLocked(q.get(), nullptr, Now())) bits |= QS_TIMER;
  return bits & flags;
}

namespace {

// The character a key types (0: none), the US layout.
char16_t KeyCharacter(UINT vk, bool shift, bool control) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control is tested before Shift, so Ctrl+Shift+A gives 1 just as Ctrl+A does.
    if (control) return static_cast<char16_t>(vk - 'A' + 1);
    return static_cast<char16_t>(shift ? vk : vk - 'A' + 'a');
  }
  // Beyond the letters, a key held with Control types nothing, so Ctrl+Enter produces no WM_CHAR.
  if (control) return 0;
  // The digit is the index into the shifted row: Shift+2 takes entry 2, the @ sign.
  if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : static_cast<char16_t>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<char16_t>(u'0' + (vk - VK_NUMPAD0));
  struct Oem {
    UINT vk;
    char16_t plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {VK_OEM_1, u';', u':'},      {VK_OEM_PLUS, u'=', u'+'}, {VK_OEM_COMMA, u',', u'<'},
      {VK_OEM_MINUS, u'-', u'_'},  {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
      {VK_OEM_3, u'`', u'~'},      {VK_OEM_4, u'[', u'{'},    {VK_OEM_5, u'\\', u'|'},
      {VK_OEM_6, u']', u'}'},      {VK_OEM_7, u'\'', u'"'},   {VK_MULTIPLY, u'*', u'*'},
      {VK_ADD, u'+', u'+'},        {VK_SUBTRACT, u'-', u'-'}, {VK_DECIMAL, u'.', u'.'},
      {VK_DIVIDE, u'/', u'/'},
  };
  for (const Oem& k : kOem)
    if (k.vk == vk) return shift ? k.shifted : k.plain;
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    case VK_TAB: return u'\t';
    default: return 0;
  }
}

}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  // GetKeyState sets the high bit of its signed result for a key that is down, hence the test for
  // below zero.
  char16_t ch = KeyCharacter(static_cast<UINT>(msg->wParam), GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
  if (!ch) return FALSE;
  std::lock_guard<std::mutex> lock(S().mu);
  Window* w = FindLocked(msg->hwnd);
  if (!w) return FALSE;
  // The copy keeps the window, lParam, time and position of the key. It is queued as input, so its
  // handler can hand it on ahead of later keys. Typing a then b: with a's key taken and b's still
  // queued, the queue becomes the character a, then the key b.
  MSG c = *msg;
  c.message = WM_CHAR;
  c.wParam = ch;
  // The character comes next, before anything queued after the key.
  w->queue->posted.push_front(QueuedMessage{c, true});
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // Restores the flag on every return path. A handler may run a message loop of its own, and the
  // outer handler gets its value back afterwards. Clearing t_retrievedInput means one retrieval
  // marks one dispatch only.
  struct Handling {
    bool was = t_handlingInput;
    Handling() {
      t_handlingInput = t_retrievedInput;
      t_retrievedInput = false;
    }
    ~Handling() { t_handlingInput = was; }
  } handling;
  // Comes before the test for a null window, because thread timers have none and still need their
  // procedure called.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, Now());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) {
    // The frame first, then the client area when it is invalid.
    PaintNonClientIfDirty(msg->hwnd);
    // Looked up after the frame is painted, since the window or its update region may have changed
    // by then. A window with only a dirty frame gets no WM_PAINT.
    bool client;
    {
      std::lock_guard<std::mutex> lock(S().mu);
      Window* w = FindLocked(msg->hwnd);
      client = w && !w->update.empty();
    }
    return client ? CallProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam) : 0;
  }
  // A stylus message outside the client area: where it landed is the
  // window's answer to WM_NCHITTEST.
  if ((msg->message == WM_NCLBUTTONDOWN || msg->message == WM_NCLBUTTONDBLCLK || msg->message == WM_NCLBUTTONUP ||
       msg->message == WM_NCMOUSEMOVE) &&
      msg->wParam == kHitPending) {
    LRESULT hit = SendMessageW(msg->hwnd, WM_NCHITTEST, 0, msg->lParam);
    if (hit == HTCLIENT) {
      // The position is in screen coordinates and the client message needs client ones: with the
      // client area starting at 100, 50, a tap at 130, 70 arrives as 30, 20.
      POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
      ScreenToClient(msg->hwnd, &p);
      UINT client = msg->message == WM_NCLBUTTONDOWN     ? WM_LBUTTONDOWN
                    : msg->message == WM_NCLBUTTONDBLCLK ? WM_LBUTTONDBLCLK
                    : msg->message == WM_NCLBUTTONUP     ? WM_LBUTTONUP
                                                         : WM_MOUSEMOVE;
      return CallProc(msg->hwnd, client, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
    }
    return CallProc(msg->hwnd, msg->message, static_cast<WPARAM>(hit), msg->lParam);
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  return q->last.time;
}

// Retrieve records last for peeks too, so a message left in the queue also counts. x goes into the
// low word and y into the high one: 3, 2 gives 0x00020003.
DWORD GetMessagePos() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(q->last.pt.x), static_cast<WORD>(q->last.pt.y)));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  auto self = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  std::shared_ptr<Queue> q = self;
  if (hwnd) {
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer is kept in the queue of the window's owner, so WM_TIMER comes out on that thread
    // even when another one sets it.
    q = w->queue;
  } else {
    // The id passed in is ignored for a thread timer; the new one is the return value, which
    // KillTimer needs.
    id = ++q->nextThreadTimer;
  }
  // Periods below 10 ms are raised to 10, so 0 cannot make a timer that is due all the time.
  elapse = std::max<UINT>(elapse, 10);
  uint32_t due = Now() + elapse;
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = due;
      // Wakes the owner if it sleeps, so that it works out its wait again from the new due time.
      q->cv.notify_all();
      return hwnd ? 1 : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, elapse, proc, due});
  q->cv.notify_all();
  // Zero means failure, so a window timer whose id is 0 reports 1 instead.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto self = CurrentQueue();
  std::lock_guard<std::mutex> lock(S().mu);
  // A thread timer is looked for only in the caller's own queue, so the thread that set it has to
  // be the one that removes it.
  std::shared_ptr<Queue> q = self;
  if (hwnd) {
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = w->queue;
  }
  auto before = q->timers.size();
  std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // A WM_TIMER already taken out stays; none is generated after this.
  return q->timers.size() != before ? TRUE : FALSE;
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The loop ends with WM_QUIT still in msg, and its wParam is the code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

}  // namespace plat
