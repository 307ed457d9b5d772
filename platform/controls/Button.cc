// The button control; see Button.h.
#include "platform/controls/Button.h"

#include <algorithm>

#include "platform/controls/ControlState_private.h"
#include "platform/drawing/GdiFrames.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"

namespace plat {
namespace {

constexpr WPARAM kImageBitmap = 0;
constexpr WPARAM kImageIcon = 1;
constexpr int kTextGap = 8;  // between a check mark and its text

// State of one button window. tracking lasts from stylus down to up, while pushed follows whether
// the stylus is over the button, so a stylus that slid off leaves tracking set and pushed clear.
// The font, bitmap and icon are handles set by message and are not deleted here.
struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // drawn pressed
  bool tracking = false;  // stylus went down on it
  bool spaceDown = false;
  bool focused = false;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HICON icon = nullptr;
  HWND passTarget = nullptr;
};

DWORD TypeOf(HWND hwnd) { return ctl::StyleOf(hwnd) & BS_TYPEMASK; }

bool IsCheckType(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }
bool IsPushType(DWORD t) { return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON; }

// ---- Painting ----

void DrawOwner(HWND hwnd, ButtonState* s, HDC dc, UINT action) {
  // The record is filled from the state as it is now, so callers change pushed or focused before
  // they ask for the drawing. Without a parent nothing is drawn.
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = action;
  if (s->pushed) dis.itemState |= ODS_SELECTED;
  if (s->focused) dis.itemState |= ODS_FOCUS;
  if (!IsWindowEnabled(hwnd)) dis.itemState |= ODS_DISABLED;
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  GetClientRect(hwnd, &dis.rcItem);
  // The parent paints with its own objects; the context is put back after.
  int saved = SaveDC(dc);
  SelectObject(dc, ctl::FontOr(s->font));
  if (HWND parent = GetParent(hwnd))
    SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
  RestoreDC(dc, saved);
}

// Owner-drawn state changes are drawn at once, as the owner expects them.
void RedrawOwnerNow(HWND hwnd, ButtonState* s, UINT action) {
  // A hidden button needs no drawing now; WM_PAINT asks the parent for the whole of it later.
  if (!IsWindowVisible(hwnd)) return;
  HDC dc = GetDC(hwnd);
  if (!dc) return;
  DrawOwner(hwnd, s, dc, action);
  ReleaseDC(hwnd, dc);
}

SIZE BitmapSize(HBITMAP b) {
  BITMAP bm{};
  if (b) GetObject(b, sizeof bm, &bm);
  return SIZE{bm.bmWidth, bm.bmHeight};
}

// Draws the image when the style asks for one and one is set, otherwise the window text. Images
// keep their own size and are centred: with r from 0 to 100 across, a bitmap 40 wide starts at 30.
void DrawLabel(HWND hwnd, ButtonState* s, HDC dc, RECT r, unsigned format) {
  const DWORD style = ctl::StyleOf(hwnd);
  if ((style & BS_BITMAP) && s->bitmap) {
    SIZE sz = BitmapSize(s->bitmap);
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, s->bitmap);
    BitBlt(dc, (r.left + r.right - sz.cx) / 2, (r.top + r.bottom - sz.cy) / 2, sz.cx, sz.cy, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory context before that is deleted, as it can be selected into
    // only one context at a time and is used again at the next paint.
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  if ((style & BS_ICON) && s->icon) {
    ICONINFO ii{};
    SIZE sz{0, 0};
    if (GetIconInfo(s->icon, &ii)) {
      sz = BitmapSize(ii.hbmColor ? ii.hbmColor : ii.hbmMask);
      // GetIconInfo creates these bitmaps for its caller; kept, they would leak at every paint.
      if (ii.hbmColor) DeleteObject(ii.hbmColor);
      if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    DrawIcon(dc, (r.left + r.right - sz.cx) / 2, (r.top + r.bottom - sz.cy) / 2, s->icon);
    return;
  }
  std::u16string text = GetWindowTextString(hwnd);
  if (text.empty()) return;
  // DT_VCENTER works only together with DT_SINGLELINE, so wrapped text starts at the top of r
  // instead.
  if (style & BS_MULTILINE) format = (format & ~DT_SINGLELINE) | DT_WORDBREAK;
  if (!(style & BS_MULTILINE) && (format & DT_SINGLELINE)) format |= DT_VCENTER;
  HGDIOBJ oldFont = SelectObject(dc, ctl::FontOr(s->font));
  SetBkMode(dc, TRANSPARENT);
  // Comes after the caller has set its colour, so a disabled button is grey whatever its type or
  // pushed state.
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

void PaintPush(HWND hwnd, ButtonState* s, HDC dc, const RECT& r) {
  // The returned brush is not used: the fill below and the text colour further down depend on
  // pushed alone.
  ctl::ControlColors(hwnd, dc, WM_CTLCOLORBTN);
  FillRect(dc, &r, GetSysColorBrush(s->pushed ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
  FrameRect(dc, &r, frame);
  if (TypeOf(hwnd) == BS_DEFPUSHBUTTON) {
    RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    FrameRect(dc, &inner, frame);
  }
  SetTextColor(dc, GetSysColor(s->pushed ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  DrawLabel(hwnd, s, dc, r, DT_CENTER | DT_SINGLELINE);
  if (s->focused) {
    RECT focus{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
    DrawFocusRect(dc, &focus);
  }
}

void PaintCheck(HWND hwnd, ButtonState* s, HDC dc, const RECT& r, bool radio) {
  FillRect(dc, &r, ctl::ControlColors(hwnd, dc, WM_CTLCOLORSTATIC));
  const DWORD style = ctl::StyleOf(hwnd);
  // The mark is a square as high as the font but never higher than the client area. With a font
  // height of 16 in an area of 100 by 30 it spans 7 to 23 down and 0 to 16 across, and the text
  // starts at 24. With BS_LEFTTEXT it moves right by 84, and the text ends at 76.
  const int box = std::min<int>(ctl::FontHeight(s->font), r.bottom - r.top);
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  RECT mark{r.left, (r.top + r.bottom - box) / 2, r.left + box, (r.top + r.bottom - box) / 2 + box};
  if (leftText) OffsetRect(&mark, r.right - box - r.left, 0);
  unsigned state = radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
  if (s->check == BST_CHECKED) state |= DFCS_CHECKED;
  // The third state is shown as a greyed check mark, the same look a checked button has when
  // disabled.
  if (s->check == BST_INDETERMINATE) state |= DFCS_CHECKED | DFCS_INACTIVE;
  if (s->pushed) state |= DFCS_PUSHED;
  if (!IsWindowEnabled(hwnd)) state |= DFCS_INACTIVE;
  DrawFrameControl(dc, &mark, DFC_BUTTON, state);
  RECT text = r;
  if (leftText)
    text.right = mark.left - kTextGap;
  else
    text.left = mark.right + kTextGap;
  DrawLabel(hwnd, s, dc, text, DT_LEFT | DT_SINGLELINE);
  if (s->focused) {
    // Round the text only, as tight as it is drawn.
    std::u16string label = GetWindowTextString(hwnd);
    RECT calc{text.left, text.top, text.right, text.bottom};
    HGDIOBJ old = SelectObject(dc, ctl::FontOr(s->font));
    // DT_CALCRECT draws nothing and shrinks calc to the size of the text. Only its height and
    // right edge are used, since the label is centred vertically while calc starts at the top.
    DrawText(dc, label.c_str(), static_cast<int>(label.size()), &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    int h = calc.bottom - calc.top;
    RECT focus{text.left - 2, (r.top + r.bottom - h) / 2 - 1, std::min(text.right, calc.right) + 2,
               (r.top + r.bottom - h) / 2 + h + 1};
    if (!label.empty()) DrawFocusRect(dc, &focus);
  }
}

void PaintGroup(HWND hwnd, ButtonState* s, HDC dc, const RECT& r) {
  HBRUSH back = ctl::ControlColors(hwnd, dc, WM_CTLCOLORSTATIC);
  std::u16string text = GetWindowTextString(hwnd);
  HGDIOBJ oldFont = SelectObject(dc, ctl::FontOr(s->font));
  const int h = ctl::FontHeight(s->font);
  // The frame starts half a text height down, so that its top line runs behind the middle of the
  // title. With a font height of 16 it lies at 8.
  RECT box{r.left, r.top + h / 2, r.right, r.bottom};
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  if (!text.empty()) {
    RECT calc{r.left + 8, r.top, r.right - 8, r.top + h};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    // Wipes the frame line behind the title, two pixels wider on each side, but stops short of the
    // right corner when the title is long. The rest of the inside is not painted.
    RECT strip{calc.left - 2, r.top, std::min<int>(calc.right + 2, r.right - 6), r.top + h};
    FillRect(dc, &strip, back);
    SetBkMode(dc, TRANSPARENT);
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    RECT t{calc.left, r.top, strip.right, r.top + h};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
}

void Paint(HWND hwnd, ButtonState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT r{};
  GetClientRect(hwnd, &r);
  // Owner-drawn buttons and group boxes are picked out first, so BS_PUSHLIKE affects only the
  // types that would otherwise be drawn with a mark.
  const DWORD t = TypeOf(hwnd);
  const bool pushLike = (ctl::StyleOf(hwnd) & BS_PUSHLIKE) != 0;
  if (t == BS_OWNERDRAW)
    DrawOwner(hwnd, s, dc, ODA_DRAWENTIRE);
  else if (t == BS_GROUPBOX)
    PaintGroup(hwnd, s, dc, r);
  else if (IsPushType(t) || pushLike)
    PaintPush(hwnd, s, dc, r);
  else
    PaintCheck(hwnd, s, dc, r, IsRadioType(t));
  EndPaint(hwnd, &ps);
}

// ---- Behaviour ----

void SetPushed(HWND hwnd, ButtonState* s, bool pushed) {
  // Stylus moves and key repeats call this over and over; without the early return each would
  // repaint, or send an owner another WM_DRAWITEM.
  if (s->pushed == pushed) return;
  s->pushed = pushed;
  if (TypeOf(hwnd) == BS_OWNERDRAW)
    RedrawOwnerNow(hwnd, s, ODA_SELECT);
  else
    InvalidateRect(hwnd, nullptr, FALSE);
}

void SetCheck(HWND hwnd, ButtonState* s, UINT check) {
  const DWORD t = TypeOf(hwnd);
  if (!IsCheckType(t) && !IsRadioType(t)) return;
  // Only the three-state types can be indeterminate. For the others that value becomes checked, as
  // do values out of range for all types.
  if (check == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) check = BST_CHECKED;
  if (check > BST_INDETERMINATE) check = BST_CHECKED;
  // Done before the early return for an unchanged check, so the tab stop is put right even when
  // the mark already is.
  if (IsRadioType(t)) {
    // The checked radio button is where Tab enters its group.
    LONG_PTR style = GetWindowLongW(hwnd, GWL_STYLE);
    LONG_PTR want = check ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    if (want != style) SetWindowLongW(hwnd, GWL_STYLE, want);
  }
  if (s->check == check) return;
  s->check = check;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The automatic radio buttons of this one's group, itself included.
void UncheckGroupSiblings(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  HWND start = hwnd;
  // A group runs from a control with WS_GROUP to just before the next one. The walk goes back to
  // the start of this group, or to the first sibling when none has the style, and then forward.
  while (!(ctl::StyleOf(start) & WS_GROUP)) {
    HWND prev = GetWindow(start, GW_HWNDPREV);
    if (!prev) break;
    start = prev;
  }
  for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c != start && (ctl::StyleOf(c) & WS_GROUP)) break;
    if (c == hwnd) continue;
    // Other kinds of control may stand in the group and are skipped, since BM_SETCHECK could mean
    // something else to another class. The message also clears the sibling's tab stop through
    // SetCheck and sends its parent no BN_CLICKED.
    if ((ctl::StyleOf(c) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && GetClassNameString(c) == GetClassNameString(hwnd))
      SendMessageW(c, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The automatic types change their check first, so the parent sees the new state when BN_CLICKED
// arrives. The other types leave the change to the parent. The notification comes last because the
// parent may do anything in it, and s is not touched afterwards.
void Click(HWND hwnd, ButtonState* s) {
  switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, s, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Steps from unchecked to checked to indeterminate and round again, which relies on the states
    // being numbered 0 to 2.
    case BS_AUTO3STATE: SetCheck(hwnd, s, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
      SetCheck(hwnd, s, BST_CHECKED);
      UncheckGroupSiblings(hwnd);
      break;
    default: break;
  }
  ctl::NotifyParent(hwnd, BN_CLICKED);
}

// Tells the dialog manager what kind of button this is, which it needs to move the default button
// and to handle arrow keys among radio buttons.
LRESULT DlgCode(HWND hwnd) {
  const DWORD t = TypeOf(hwnd);
  if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (t == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  if (IsRadioType(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (t == BS_GROUPBOX) return DLGC_STATIC;
  return DLGC_BUTTON;
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT r{};
  GetClientRect(hwnd, &r);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  return PtInRect(&r, p);
}

void OnFocus(HWND hwnd, ButtonState* s, bool gained) {
  s->focused = gained;
  if (!gained) {
    // Losing the focus abandons a press in progress: the later key or stylus up finds its flag
    // cleared and does not click. tracking is cleared before the capture is released, so that
    // WM_CAPTURECHANGED finds nothing left to cancel.
    s->spaceDown = false;
    if (s->tracking) {
      s->tracking = false;
      if (GetCapture() == hwnd) ReleaseCapture();
    }
    SetPushed(hwnd, s, false);
  }
  if (TypeOf(hwnd) == BS_OWNERDRAW)
    RedrawOwnerNow(hwnd, s, ODA_FOCUS);
  else
    InvalidateRect(hwnd, nullptr, FALSE);
  if (ctl::StyleOf(hwnd) & BS_NOTIFY) ctl::NotifyParent(hwnd, gained ? BN_SETFOCUS : BN_KILLFOCUS);
}

}  // namespace

// Every press goes through SetPushed, and a completed one, by stylus or space, ends in Click.
// BM_CLICK takes the stylus path too.
LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* s = ctl::AttachState<ButtonState>(hwnd, msg);
  if (!s) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const DWORD type = TypeOf(hwnd);
  if (type == BS_GROUPBOX) {
    if (msg == WM_CREATE) SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    if (ctl::PassStylusThrough(hwnd, msg, wParam, lParam, &s->passTarget)) return 0;
  }
  switch (msg) {
    case WM_PAINT: Paint(hwnd, s); return 0;
    case WM_ERASEBKGND: return 1;  // the paint fills
    case WM_PAINTFILLSCLIENT:
      // The answer must match what Paint does: the push look fills the whole client area itself,
      // the check look fills it with the parent's brush and depends on that, and the other two
      // promise nothing.
      if (type == BS_OWNERDRAW || type == BS_GROUPBOX) return FALSE;
      if (IsPushType(type) || (ctl::StyleOf(hwnd) & BS_PUSHLIKE)) return TRUE;
      return ctl::CoversArea(ctl::ControlColors(hwnd, reinterpret_cast<HDC>(wParam), WM_CTLCOLORSTATIC));
    case WM_GETDLGCODE: return DlgCode(hwnd);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
    case WM_STYLECHANGED: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_SETFOCUS: OnFocus(hwnd, s, true); return 0;
    case WM_KILLFOCUS: OnFocus(hwnd, s, false); return 0;

    case WM_LBUTTONDBLCLK:
      // These buttons report the second tap of a double tap instead of starting a press. For the
      // others it counts as an ordinary press, so quick taps on a check box each toggle it.
      if (type == BS_OWNERDRAW || IsRadioType(type) || (ctl::StyleOf(hwnd) & BS_NOTIFY)) {
        ctl::NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // With the capture the button still gets the moves and the up when the stylus leaves it,
      // which lets a user slide off to cancel and back on to resume.
      SetCapture(hwnd);
      s->tracking = true;
      SetPushed(hwnd, s, true);
      return 0;
    case WM_MOUSEMOVE:
      if (s->tracking) SetPushed(hwnd, s, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP: {
      if (!s->tracking) return 0;
      s->tracking = false;
      // Worked out before the capture is released and pushed is cleared, as the test needs pushed.
      // The click itself comes after both, so the parent is notified with the button already drawn
      // up.
      const bool click = s->pushed && Inside(hwnd, lParam);
      if (GetCapture() == hwnd) ReleaseCapture();
      SetPushed(hwnd, s, false);
      if (click) Click(hwnd, s);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press ends without a click.
      if (s->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        s->tracking = false;
        SetPushed(hwnd, s, false);
      }
      return 0;
    case WM_KEYDOWN:
      // Space is ignored while the stylus holds the button. Key repeats change nothing, as the
      // button is already pushed.
      if (wParam == VK_SPACE && !s->tracking) {
        s->spaceDown = true;
        SetPushed(hwnd, s, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      // Needs the key to have gone down here: a space pressed in another control and let go after
      // the focus moved does not click.
      if (wParam == VK_SPACE && s->spaceDown) {
        s->spaceDown = false;
        SetPushed(hwnd, s, false);
        Click(hwnd, s);
        return 0;
      }
      break;
    case WM_CHAR:
      if (wParam == u' ') return 0;
      break;

    case BM_GETCHECK: return s->check;
    case BM_SETCHECK: SetCheck(hwnd, s, static_cast<UINT>(wParam)); return 0;
    case BM_GETSTATE:
      return s->check | (s->pushed ? BST_PUSHED : 0) | (s->focused ? BST_FOCUS : 0);
    // Changes only the look; neither tracking nor spaceDown is set, so no click follows from it.
    case BM_SETSTATE: SetPushed(hwnd, s, wParam != 0); return 0;
    case BM_SETSTYLE: {
      LONG_PTR style = GetWindowLongW(hwnd, GWL_STYLE);
      // Takes only the type bits of wParam and keeps the other styles, so a push button can become
      // the default one without losing, say, WS_GROUP.
      SetWindowLongW(hwnd, GWL_STYLE,
                     (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | static_cast<LONG_PTR>(wParam & BS_TYPEMASK));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd)) return 0;
      // Plays a tap at point 0,0, which lies inside a client area that is not empty. The button
      // therefore also takes the focus, as with a real tap.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case BM_SETIMAGE: {
      // Gives back the handle that was replaced, so the caller can free it. An image kind other
      // than the two known ones stores nothing and returns 0.
      LRESULT old = 0;
      if (wParam == kImageBitmap) {
        old = reinterpret_cast<LRESULT>(s->bitmap);
        s->bitmap = reinterpret_cast<HBITMAP>(lParam);
      } else if (wParam == kImageIcon) {
        old = reinterpret_cast<LRESULT>(s->icon);
        s->icon = reinterpret_cast<HICON>(lParam);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case BM_GETIMAGE:
      return wParam == kImageBitmap ? reinterpret_cast<LRESULT>(s->bitmap)
                                    : wParam == kImageIcon ? reinterpret_cast<LRESULT>(s->icon) : 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace plat
