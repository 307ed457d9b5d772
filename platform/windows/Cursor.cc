/*
 * Keeps the current cursor in one atomic handle and passes each change on to the presenter as a
 * busy flag. Handles come from LoadCursorW and are only compared, not dereferenced.
 */
#include "platform/windows/Cursor.h"

#include <atomic>

#include "platform/display/Presenter.h"
#include "platform/errors/LastError.h"

namespace plat {

namespace {

// Handles of the two system cursors: addresses of two tags.
struct CursorTag {};
CursorTag g_arrow, g_wait;
HCURSOR Arrow() { return reinterpret_cast<HCURSOR>(&g_arrow); }
HCURSOR Wait() { return reinterpret_cast<HCURSOR>(&g_wait); }

std::atomic<HCURSOR> g_current{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE module, const char16_t* name) {
  if (!module && name == IDC_ARROW) return Arrow();
  if (!module && name == IDC_WAIT) return Wait();
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  // One exchange stores and reads, so concurrent callers each get the handle they really replaced.
  HCURSOR before = g_current.exchange(cursor);
  SetScreenBusy(cursor == Wait());
  return before;
}

HCURSOR GetCursor() { return g_current; }

}  // namespace plat
