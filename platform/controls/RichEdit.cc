// The rich edit in plain-text mode: the edit engine with one position per
// line break, the rich edit's own messages, and the module gate.
#include <dlfcn.h>

#include <algorithm>

#include "platform/controls/Edit.h"
#include "platform/controls/Edit_private.h"
#include "platform/errors/LastError.h"
#include "platform/windows/Clipboard.h"

namespace plat {
namespace {

using editctl::EditControl;

constexpr LONG kRichMaxLimit = 0x7FFFFFFE;
constexpr LONG kRichDefaultExLimit = 65536;

// The class is usable while this process has the module loaded (its file
// carries the module's name as its soname, so the loader finds it by name).
bool ModuleLoaded() {
  void* h = ::dlopen("riched20.dll", RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return false;
  ::dlclose(h);
  return true;
}

// A pointer argument of the rich edit's form; the edit's form carries
// positions and packed points, which stay below 4 GiB.
bool IsPointer(uintptr_t v) { return v > 0xFFFFFFFFu; }

LRESULT RichMessage(EditControl* c, HWND, UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (msg) {
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lParam)) {
        r->cpMin = c->SelStart();
        r->cpMax = c->SelEnd();
      }
      return 0;
    case EM_EXSETSEL: {
      auto* r = reinterpret_cast<const CHARRANGE*>(lParam);
      if (!r) return 0;
      c->SetSel(r->cpMin, r->cpMax);
      return c->SelEnd();
    }
    case EM_EXLINEFROMCHAR: return c->LineOf(std::clamp<LPARAM>(lParam, 0, c->Length()));
    case EM_EXLIMITTEXT:
      c->SetLimit(lParam > 0 ? LONG(std::min<LPARAM>(lParam, kRichMaxLimit)) : kRichDefaultExLimit);
      return 0;
    case EM_PASTESPECIAL:
      // Plain text only: Unicode text, or the best format, which is it.
      if (wParam == CF_UNICODETEXT || wParam == 0) c->Paste();
      return 0;
    case EM_SETEVENTMASK: {
      const DWORD old = c->eventMask();
      c->SetEventMask(static_cast<DWORD>(lParam));
      return old;
    }
    case EM_GETEVENTMASK: return c->eventMask();
    case EM_GETTEXTRANGE: {
      auto* r = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!r || !r->lpstrText) return 0;
      const std::u16string_view text = c->Text();
      const LONG length = LONG(text.size());
      const LONG from = std::clamp<LONG>(r->chrg.cpMin, 0, length);
      const LONG to = r->chrg.cpMax < 0 ? length : std::clamp<LONG>(r->chrg.cpMax, from, length);
      std::copy(text.begin() + from, text.begin() + to, r->lpstrText);
      r->lpstrText[to - from] = 0;
      return to - from;
    }
    case EM_GETTEXTLENGTHEX: {
      const auto* q = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
      const std::u16string_view text = c->Text();
      // Without a request the length WM_GETTEXT gives.
      if (!q || (q->flags & GTL_USECRLF) || !(q->flags & GTL_NUMCHARS))
        return LRESULT(text.size() + size_t(std::count(text.begin(), text.end(), u'\r')));
      return LRESULT(text.size());
    }
    case EM_POSFROMCHAR: {
      if (IsPointer(wParam)) {
        auto* p = reinterpret_cast<POINTL*>(wParam);
        const POINT q = c->PosFromChar(int(std::clamp<LPARAM>(lParam, 0, c->Length())));
        p->x = q.x;
        p->y = q.y;
        return 0;
      }
      const intptr_t pos = intptr_t(wParam);
      if (pos < 0) return -1;
      // Past the last character: the position after it.
      const POINT q = c->PosFromChar(int(std::min<intptr_t>(pos, c->Length())));
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(q.x), static_cast<WORD>(q.y)));
    }
    case EM_CHARFROMPOS:
      if (IsPointer(uintptr_t(lParam))) {
        auto* p = reinterpret_cast<const POINTL*>(lParam);
        return c->CharFromPos(p->x, p->y, nullptr);
      }
      break;
    default: break;
  }
  *handled = false;
  return 0;
}

}  // namespace

LRESULT RichEditControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE && !ModuleLoaded()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return editctl::EditProc(hwnd, msg, wParam, lParam, true, RichMessage);
}

}  // namespace plat
