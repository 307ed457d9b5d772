// Dialogs from templates and the "Dialog" class's default handling. What a
// dialog keeps beyond its window words (font, base units, default id, the
// control that had the focus) lives in a table under its own mutex, dropped
// at WM_NCDESTROY.
#include "platform/windows/Dialog.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>
#include <mutex>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/errors/LastError.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Dialog_private.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

// The defaults also describe a dialog without an entry: defId 0 means no default button, base.cx 0
// makes MapDialogRect use the system font's units.
struct DialogInfo {
  HFONT font = nullptr;
  HFONT owned = nullptr;  // the template's font, deleted with the dialog
  SIZE base{};
  int defId = 0;
  HWND focus = nullptr;  // the control to give the focus to on activation
};

// Allocated once and not deleted, like the table below, so both stay usable while other static
// objects are destroyed at exit.
std::mutex& InfoMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::map<HWND, DialogInfo>& Infos() {
  static auto* infos = new std::map<HWND, DialogInfo>;
  return *infos;
}

// Returns a copy so that the lock is released before the caller sends messages: their handlers
// come back to this table, and std::mutex is not recursive.
DialogInfo InfoOf(HWND dialog) {
  std::lock_guard<std::mutex> lock(InfoMutex());
  auto it = Infos().find(dialog);
  return it == Infos().end() ? DialogInfo{} : it->second;
}

// Runs `change` under the lock, so it must not send messages or use the table itself. A missing
// entry is created, which is why callers must not pass a window that is already gone.
template <typename F>
void UpdateInfo(HWND dialog, F&& change) {
  std::lock_guard<std::mutex> lock(InfoMutex());
  change(Infos()[dialog]);
}

// Base units of a font: the average width of the Latin letters (rounded) and
// the character cell height.
SIZE BaseUnitsOf(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE extent{};
  GetTextExtentPoint32(dc, kLetters, 52, &extent);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Dividing by 26, adding 1 and halving rounds the mean of 52 letters: a width of 390 gives 15,
  // then 16 / 2 = 8 for a mean of 7.5.
  return SIZE{(extent.cx / 26 + 1) / 2, tm.tmHeight};
}

// Maps both edges instead of the size, so that neighbours in dialog units still touch in pixels.
// With base.cx 7, x 1 and cx 2 the edges are 7 / 4 = 1 and 21 / 4 = 5, a width of 4, where 2 units
// alone would give 3.
RECT MapWithBase(const SIZE& base, int x, int y, int cx, int cy) {
  auto mx = [&](int v) { return v * base.cx / 4; };
  auto my = [&](int v) { return v * base.cy / 8; };
  return RECT{mx(x), my(y), mx(x + cx), my(y + cy)};
}

HWND FirstTabItem(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// Tests the control's own style bits, not whether it shows on screen, so controls of a still
// hidden dialog qualify. The focus kept in the table may have been destroyed, hidden or disabled
// since.
bool UsableFocus(HWND dialog, HWND control) {
  if (!control || !IsWindow(control) || !IsChild(dialog, control)) return false;
  return (GetWindowLongW(control, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// Activation gives the focus back to the control that had it, else to the
// first tab stop, else to the dialog itself.
void RestoreFocus(HWND dialog) {
  HWND target = InfoOf(dialog).focus;
  if (!UsableFocus(dialog, target)) target = FirstTabItem(dialog);
  if (target && target != dialog) {
    // No select-all here: coming back to a window must not change the selection the user left in a
    // field.
    dlg::SetDialogFocus(dialog, target, false);
  } else if (GetFocus() != dialog) {
    SetFocus(dialog);
  }
}

// Fills the background around the children that fill their client areas
// when they paint, which they do right after the dialog: a page of labels
// and fields was otherwise filled twice over. The area left is cut into
// horizontal bands, one fill for each uncovered stretch of a band.
void FillAroundFilledChildren(HWND dialog, HDC dc, const RECT& client, HBRUSH brush) {
  std::vector<RECT> covered;
  if (!(GetWindowLongW(dialog, GWL_STYLE) & WS_CLIPCHILDREN)) {  // else out of the DC already
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      // Hidden children paint nothing and transparent ones need the background beneath them, so
      // neither may leave a hole in the fill.
      if (!(GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) || (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_TRANSPARENT))
        continue;
      if (!SendMessageW(c, WM_PAINTFILLSCLIENT, reinterpret_cast<WPARAM>(dc), 0)) continue;
      RECT r{};
      GetClientRect(c, &r);
      // The RECT is passed as two points, its top left and bottom right corners.
      MapWindowPoints(c, dialog, reinterpret_cast<POINT*>(&r), 2);
      r = RECT{std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
               std::min(r.bottom, client.bottom)};
      if (r.left < r.right && r.top < r.bottom) covered.push_back(r);
    }
  }
  if (covered.empty()) {
    FillRect(dc, &client, brush);
    return;
  }
  // Each top and bottom edge of a covered area becomes a band edge, so within a band an area
  // either spans the full height or is absent. The client's own edges close the first and last
  // band.
  std::vector<LONG> ys{client.top, client.bottom};
  for (const RECT& r : covered) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<std::pair<LONG, LONG>> spans;
  std::vector<RECT> gaps;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const LONG top = ys[i], bottom = ys[i + 1];
    spans.clear();
    for (const RECT& r : covered)
      if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    std::sort(spans.begin(), spans.end());
    LONG x = client.left;
    // Sweeps left to right, with x the end of what is covered so far. In a client of 0 to 100 the
    // spans 10-40 and 30-60 leave the gaps 0-10 and 60-100. The max keeps x from moving back when
    // one span lies inside an earlier one.
    for (const auto& [left, right] : spans) {
      if (left > x) gaps.push_back(RECT{x, top, left, bottom});
      x = std::max(x, right);
    }
    if (x < client.right) gaps.push_back(RECT{x, top, client.right, bottom});
  }
  FillRects(dc, gaps.data(), static_cast<int>(gaps.size()), brush);
}

LRESULT DefaultDialogHandling(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CLOSE:
      // Posted, not sent, so WM_CLOSE has returned before the command runs and perhaps destroys
      // the dialog.
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case WM_INITDIALOG: return TRUE;
    case DM_GETDEFID: {
      int id = InfoOf(hwnd).defId;
      // The flag in the high word marks a valid id; on a plain 0 the dialog manager falls back to
      // IDOK for the Enter key.
      return id ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      // Stored first, because UpdateDefaultLook reads the id back from the table.
      UpdateInfo(hwnd, [&](DialogInfo& d) { d.defId = static_cast<int>(wParam); });
      dlg::UpdateDefaultLook(hwnd, GetFocus());
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word means wParam is the control itself; otherwise wParam is a direction,
      // nonzero for the previous tab stop.
      if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        HWND focus = GetFocus();
        // With no starting control the search begins at the first tab stop, or at the last when
        // going back.
        if (!IsChild(hwnd, focus)) focus = nullptr;
        target = GetNextDlgTabItem(hwnd, focus, wParam != 0);
      }
      if (UsableFocus(hwnd, target)) dlg::SetDialogFocus(hwnd, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Saved only while the focus is still inside the dialog; otherwise the last control
        // recorded stays.
        if (focus && IsChild(hwnd, focus)) UpdateInfo(hwnd, [&](DialogInfo& d) { d.focus = focus; });
      } else if (!HIWORD(wParam)) {
        RestoreFocus(hwnd);
      }
      return 0;
    case WM_SETFOCUS: {
      // The dialog itself received the focus and hands it on to a control. Without a usable one it
      // keeps the focus.
      HWND target = InfoOf(hwnd).focus;
      if (!UsableFocus(hwnd, target)) target = FirstTabItem(hwnd);
      if (target) dlg::SetDialogFocus(hwnd, target, false);
      return 0;
    }
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The dialog asks itself for the brush, so its procedure can choose the colour by answering
      // WM_CTLCOLORDLG.
      auto brush = reinterpret_cast<HBRUSH>(SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) return DefWindowProcW(hwnd, msg, wParam, lParam);
      RECT c{};
      GetClientRect(hwnd, &c);
      FillAroundFilledChildren(hwnd, dc, c, brush);
      return 1;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(InfoOf(hwnd).font);
    case WM_SETFONT:
      // Runs under the table's lock, which works because BaseUnitsOf only measures text. `owned`
      // is left alone: the template's font is still deleted with the dialog, while a font set here
      // stays the sender's.
      UpdateInfo(hwnd, [&](DialogInfo& d) {
        d.font = reinterpret_cast<HFONT>(wParam);
        d.base = BaseUnitsOf(d.font);
      });
      return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void ForgetDialog(HWND hwnd) {
  std::lock_guard<std::mutex> lock(InfoMutex());
  auto it = Infos().find(hwnd);
  if (it == Infos().end()) return;
  if (it->second.owned) DeleteObject(it->second.owned);
  Infos().erase(it);
}

}  // namespace

namespace win {

// Offers each message to the dialog procedure first and uses the default handling when it answers
// 0. Messages sent while the window is being created arrive before DWL_DLGPROC is set and get the
// default handling alone.
LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongW(hwnd, DWL_DLGPROC));
  LRESULT result = 0;
  bool answered = false;
  if (proc) {
    // Cleared so that a procedure which answers TRUE without setting a result returns 0, not the
    // value left by an earlier message.
    SetWindowLongW(hwnd, DWL_MSGRESULT, 0);
    INT_PTR handled = proc(hwnd, msg, wParam, lParam);
    if (msg == WM_INITDIALOG) return handled;  // FALSE: the procedure set the focus itself
    if (handled) {
      answered = true;
      // These answer in the procedure's own result; the rest in DWL_MSGRESULT.
      if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)
        result = handled;
      else
        result = IsWindow(hwnd) ? GetWindowLongW(hwnd, DWL_MSGRESULT) : 0;
    }
  }
  if (!answered) result = DefaultDialogHandling(hwnd, msg, wParam, lParam);
  // Done last, since the procedure and the default handling may still use the entry or its font
  // during WM_NCDESTROY.
  if (msg == WM_NCDESTROY) ForgetDialog(hwnd);
  return result;
}

}  // namespace win

namespace dlg {

LRESULT DlgCode(HWND control, WPARAM key, MSG* msg) {
  return control ? SendMessageW(control, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(msg)) : 0;
}

bool IsPushButton(LRESULT code) { return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }

// Gives the default look to at most one direct child: the focused push button, else the button
// with the stored id. A focused push button deeper inside a page is the target too, so all direct
// buttons then lose the look.
void UpdateDefaultLook(HWND dialog, HWND focus) {
  HWND target = nullptr;
  if (focus && IsChild(dialog, focus) && IsPushButton(DlgCode(focus, 0, nullptr))) {
    target = focus;
  } else if (int id = InfoOf(dialog).defId) {
    target = GetDlgItem(dialog, id);
  }
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LRESULT code = DlgCode(c, 0, nullptr);
    if (!IsPushButton(code)) continue;
    bool want = c == target;
    // Only buttons whose look differs get the message, which spares the others a repaint.
    if (want != ((code & DLGC_DEFPUSHBUTTON) != 0))
      SendMessageW(c, BM_SETSTYLE, want ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// Selects, focuses, then records the control. In a hidden dialog SetFocus is skipped and the
// record alone remains, for RestoreFocus to use when the dialog is activated.
void SetDialogFocus(HWND dialog, HWND control, bool selectAll) {
  if (selectAll && (DlgCode(control, 0, nullptr) & DLGC_HASSETSEL)) SendMessageW(control, EM_SETSEL, 0, -1);
  if (IsWindowVisible(dialog)) {
    SetFocus(control);
  }
  UpdateInfo(dialog, [&](DialogInfo& d) { d.focus = control; });
  UpdateDefaultLook(dialog, control);
}

}  // namespace dlg

LONG GetDialogBaseUnits() {
  // Measured once, on the first call, with the system font.
  static const SIZE base = BaseUnitsOf(nullptr);
  return MAKELONG(static_cast<WORD>(base.cx), static_cast<WORD>(base.cy));
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || !IsWindow(dialog)) {
    SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE base = InfoOf(dialog).base;
  // No units stored: the window has no entry in the table.
  if (!base.cx) {
    LONG units = GetDialogBaseUnits();
    base = SIZE{LOWORD(static_cast<uintptr_t>(units)), HIWORD(static_cast<uintptr_t>(units))};
  }
  *rect = MapWithBase(base, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  return TRUE;
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam) {
  if (!tmpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A stale owner is dropped and a popup dialog is made without one; a child dialog needs its
  // parent and fails below.
  if (owner && !IsWindow(owner)) owner = nullptr;
  const bool child = (tmpl->style & WS_CHILD) != 0;
  if (child && !owner) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (owner && !child) owner = GetTopLevelWindow(owner);

  HFONT font = nullptr;
  if (tmpl->style & DS_SETFONT) {
    LOGFONT lf{};
    // Converts points to pixels at 192 per inch: 9 points give -24. The negative sign asks for the
    // character height rather than the cell height.
    lf.lfHeight = -static_cast<int32_t>(tmpl->pointSize) * 192 / 72;
    lf.lfWeight = tmpl->weight ? tmpl->weight : FW_NORMAL;
    lf.lfItalic = tmpl->italic ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of the array's size, so the zero from the initializer always ends the name.
    for (size_t i = 0; i < tmpl->faceName.size() && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = tmpl->faceName[i];
    font = CreateFontIndirect(&lf);
  }
  const SIZE base = BaseUnitsOf(font);

  // The template gives the client area; the frame comes on top.
  RECT r = MapWithBase(base, tmpl->x, tmpl->y, tmpl->cx, tmpl->cy);
  const DWORD style = tmpl->style & ~WS_VISIBLE;
  AdjustWindowRectEx(&r, style, FALSE, tmpl->exStyle);
  int width = r.right - r.left, height = r.bottom - r.top;
  // The frame pushes the top left corner outwards, so the client area, not the frame, lands at the
  // template's position: with a 3 pixel border, x 0 becomes -3.
  POINT pos{r.left, r.top};
  if (tmpl->style & DS_CENTER) {
    SIZE screen = GetScreenSize();
    pos = POINT{(screen.cx - width) / 2, (screen.cy - height) / 2};
    // A child window is placed in its parent's client coordinates, while the centre was worked out
    // in screen coordinates.
    if (child) ScreenToClient(owner, &pos);
  } else if (owner && !child && !(tmpl->style & DS_ABSALIGN)) {
    ClientToScreen(owner, &pos);
  }

  // DS_CONTROL marks a page whose controls join the tab order of the dialog around it; TabOrder
  // looks for this extended style.
  const DWORD exStyle = tmpl->exStyle | ((tmpl->style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  HWND dialog = CreateWindowExW(exStyle, u"Dialog", tmpl->caption.c_str(), style, pos.x, pos.y, width, height,
                                owner, nullptr, instance, nullptr);
  if (!dialog) {
    // Up to here this function owns the font. Once it is in the table, destroying the dialog
    // deletes it, so the later failure paths do not.
    if (font) DeleteObject(font);
    return nullptr;
  }
  UpdateInfo(dialog, [&](DialogInfo& d) {
    d.font = font;
    d.owned = font;
    d.base = base;
  });
  // Set after the table entry, so the procedure's first message already finds the font and base
  // units.
  SetWindowLongW(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  int defId = 0;
  for (const DialogItemTemplate& item : tmpl->items) {
    RECT cr = MapWithBase(base, item.x, item.y, item.cx, item.cy);
    // Items are forced to be children and lose WS_POPUP, whatever the template says. The id
    // travels in the menu argument, as is usual for child windows.
    HWND control = CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(),
                                   (item.style | WS_CHILD) & ~WS_POPUP, cr.left, cr.top, cr.right - cr.left,
                                   cr.bottom - cr.top, dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)),
                                   instance, nullptr);
    if (!control) {
      if (tmpl->style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The first control that reports itself as a default push button supplies the default id;
    // later ones are ignored.
    if (!defId && (dlg::DlgCode(control, 0, nullptr) & DLGC_DEFPUSHBUTTON)) defId = item.id;
  }
  // Messages sent while the controls were made can have destroyed the dialog. UpdateInfo would
  // then create an entry for a dead window.
  if (!IsWindow(dialog)) return nullptr;
  UpdateInfo(dialog, [&](DialogInfo& d) { d.defId = defId; });
  // Lets the procedure see the font too; the default handling stores the same font and units
  // again.
  if (font) SendMessageW(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  HWND first = FirstTabItem(dialog);
  LRESULT setFocus = SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  if (!IsWindow(dialog)) return nullptr;
  // A page made hidden inside another window is focused by its holder when
  // it shows (a sheet focuses the page it shows): choosing here would select
  // all of its first field's text.
  const bool hiddenPage = (tmpl->style & (WS_CHILD | DS_CONTROL | WS_VISIBLE)) == (WS_CHILD | DS_CONTROL);
  // Must come before ShowWindow: unless the procedure has already shown the dialog, this selects
  // the text and records the control, and activation then moves the focus there.
  if (setFocus && first && !hiddenPage) dlg::SetDialogFocus(dialog, first);
  if (tmpl->style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam) {
  DialogTemplate hidden;
  if (tmpl) {
    // Works on a copy because the caller's template is const.
    hidden = *tmpl;
    hidden.style &= ~WS_VISIBLE;  // the modal loop shows it
  }
  HWND dialog = CreateDialogIndirectParamW(instance, tmpl ? &hidden : nullptr, owner, proc, initParam);
  // A procedure that ends its dialog with -1 looks the same to the caller as a failed creation.
  if (!dialog) return -1;
  // Each message passes through the dialog manager first, which gives Tab, arrows, Enter and
  // Escape their meaning; a true answer means the message has been dealt with.
  INT_PTR result = RunModalLoop(dialog, [dialog](MSG* msg) { return IsDialogMessageW(dialog, msg) != FALSE; });
  // The loop's result is already held here, so the window can go; it may also have been destroyed
  // while the loop ran.
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

HWND CreateDialogParamW(HINSTANCE instance, const char16_t* name, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogTemplate tmpl;
  // The template is a local filled by the lookup and needed only during creation.
  if (!FindDialogTemplate(instance, name, &tmpl)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateDialogIndirectParamW(instance, &tmpl, owner, proc, initParam);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, const char16_t* name, HWND owner, DLGPROC proc, LPARAM initParam) {
  DialogTemplate tmpl;
  if (!FindDialogTemplate(instance, name, &tmpl)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // The local template outlives the whole modal loop, as this call returns only when the dialog
  // has ended.
  return DialogBoxIndirectParamW(instance, &tmpl, owner, proc, initParam);
}

}  // namespace plat
