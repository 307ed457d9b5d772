// Message queues, one per thread (made on first use): posting, sending,
// getting and peeking, translating and dispatching, quitting, and timers.
//
// Order in which a queue gives out messages: messages sent from other threads
// are handled first, inside GetMessage, PeekMessage, a wait in SendMessage
// or a modal loop (so a worker that sends to the UI thread is answered while
// the UI thread waits anywhere in the message system); then posted and input
// messages in order; then WM_QUIT; then WM_PAINT for a window with an invalid
// region; then WM_TIMER for a due timer. Timers and waits run on the shared
// clock (platform/time/Time.h). Thread-safe.
#pragma once
#include <chrono>

#include "platform/windows/WinTypes.h"

namespace plat {

// Posts to the window's thread (hwnd null: the calling thread). A window of
// another process gets it over the session socket. Messages that carry a
// text pointer (Session.h) cannot be posted to another process
// (ERROR_MESSAGE_SYNC_ONLY).
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Same thread: a direct call of the window's procedure. Another thread: the
// message waits in that thread's queue until it is serviced, and the caller,
// meanwhile, services messages sent to its own thread. Another process: the
// same over the session socket; a text pointer of a registered message is
// sent as a copy. 0 when the window is gone or its thread ended.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message without waiting (no result).
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// TRUE while the calling thread handles a message sent from another thread.
BOOL InSendMessage();

// Filters: hwnd null takes every message of the thread; a window takes that
// window's and its descendants' messages; (HWND)-1 only thread messages.
// A range 0, 0 takes every number. GetMessage answers 0 for WM_QUIT.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits until the queue has something to give out (sent messages are
// serviced meanwhile).
BOOL WaitMessage();
// Waits at most `milliseconds` of the shared clock (0xFFFFFFFF: forever) for
// a message; returns 0 when one is there, ERROR_TIMEOUT's WAIT value
// (0x102) when the time ran out.
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 0x102;
DWORD MsgWaitForMessages(DWORD milliseconds);
// The screen's input pump of the calling thread (the presenter's events into
// the queue): the thread's waits for messages call it, every few
// milliseconds while they wait, so a tap's lift or a key still arrives while
// a window waits in a loop of its own (hold recognition, tracking). Null
// removes it.
void SetInputPump(void (*pump)());
// How long the thread that owns `hwnd` has been away from its messages:
// busy since it last took one or looked for one; zero while it waits for
// one, and for a window that is gone. Real time, not the shared clock.
// Thread-safe: for a watch on a thread that may be stuck in a handler.
std::chrono::milliseconds TimeAwayFromMessages(HWND hwnd);
// QS_* bits of what the queue holds now.
DWORD GetQueueStatus(UINT flags);

// Posts WM_CHAR for a WM_KEYDOWN of a key that types a character: letters,
// digits, space, punctuation (the US layout's OEM keys), the number pad,
// Enter, Backspace, Escape, Tab; Shift gives the upper character, Control
// with a letter its control code (Ctrl+C: 3).
BOOL TranslateMessage(const MSG* msg);
// Calls the window's procedure (a WM_TIMER with a timer procedure in lParam
// calls that instead). 0 for thread messages.
LRESULT DispatchMessageW(const MSG* msg);
// The time and stylus position of the message last retrieved by this thread.
DWORD GetMessageTime();
DWORD GetMessagePos();

// Timers: one per window and id (a second SetTimer replaces the first and
// restarts it); hwnd null makes a thread timer with a fresh id. WM_TIMER is
// generated when the queue is otherwise empty, at most one per timer however
// late, and the period restarts when it is taken out of the queue.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMilliseconds, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Runs the calling thread's message loop until WM_QUIT; returns its code.
int RunMessageLoop();

}  // namespace plat
