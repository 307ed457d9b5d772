// The wait cursor for the length of a scope (nested scopes restore in turn).
#pragma once
#include "platform/windows/Cursor.h"

namespace plat {

class CWaitCursor {
 public:
  CWaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(previous_); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace plat
