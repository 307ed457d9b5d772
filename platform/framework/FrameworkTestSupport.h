// Shared by the framework tests: the bare control class "FwField" of the
// test templates, which remembers its edit limit in GWL_USERDATA and keeps a
// check state as a button does.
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
  if (msg == BM_SETCHECK) {
    SetPropW(hwnd, u"check", reinterpret_cast<void*>(wParam));
    return 0;
  }
  if (msg == BM_GETCHECK) return reinterpret_cast<LRESULT>(GetPropW(hwnd, u"check"));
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
