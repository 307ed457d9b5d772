// Shared by the framework tests: the bare control class "FwField" of the
// test templates, which remembers its edit limit in GWL_USERDATA.
#pragma once
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Windows.h"

namespace plat::test {

inline LRESULT FieldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == EM_LIMITTEXT) {
    SetWindowLongW(hwnd, GWL_USERDATA, static_cast<LONG_PTR>(wParam));
    return 0;
  }
  if (msg == WM_GETDLGCODE) return DLGC_WANTCHARS;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

inline void RegisterField() {
  WNDCLASSW existing{};
  if (GetClassInfoW(nullptr, u"FwField", &existing)) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = FieldProc;
  wc.lpszClassName = u"FwField";
  RegisterClassW(&wc);
}

}  // namespace plat::test
