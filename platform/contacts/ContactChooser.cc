// The contact chooser window: a heading and one row window per choice.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/contacts/Pim.h"
#include "platform/contacts/Pim_private.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/shell/MenuBar.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"

namespace plat {
namespace {

constexpr const char16_t* kChooserClass = u"MSContactChooser";
constexpr const char16_t* kRowClass = u"MSContactChooserRow";
constexpr int kHeadingHeight = 48;
constexpr int kRowHeight = 64;
constexpr int kMargin = 8;

struct Row {
  uint32_t oid;
  std::u16string name;
  std::u16string address;
  CEPROPID property;
};

struct Chooser {
  std::vector<Row> rows;
  std::u16string heading;
  std::vector<HWND> rowWindows;
  int focus = 0;
  int top = 0;  // the first row shown
  int chosen = -1;
  int tapped = -1;  // the row a tap selected; a second tap on it picks it
  bool again = false;  // the stylus went down on the tapped row
  HFONT font = nullptr;
  HFONT bold = nullptr;
};

Chooser* StateOf(HWND hwnd) { return reinterpret_cast<Chooser*>(GetWindowLongW(hwnd, GWL_USERDATA)); }

HFONT MakeFont(int weight) {
  LOGFONT lf{};
  lf.lfHeight = -24;
  lf.lfWeight = weight;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  return CreateFontIndirect(&lf);
}

// Rows wholly below the heading: the list scrolls by whole rows, so none
// ever lies half under the heading.
int FullRows(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, (static_cast<int>(client.bottom) - kHeadingHeight) / kRowHeight);
}

// Places the rows from the top row on, first moved so that the focused row is
// wholly in view when asked, and sets the scroll bar (in rows) to match.
void Layout(HWND hwnd, Chooser* c, bool followFocus = true) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int full = FullRows(hwnd);
  const int count = static_cast<int>(c->rows.size());
  if (followFocus) {
    if (c->focus < c->top) c->top = c->focus;
    if (c->focus >= c->top + full) c->top = c->focus - full + 1;
  }
  c->top = std::clamp(c->top, 0, std::max(0, count - full));
  for (int i = 0; i < count; ++i) {
    HWND row = c->rowWindows[static_cast<size_t>(i)];
    if (i < c->top) {
      ShowWindow(row, SW_HIDE);
      continue;
    }
    MoveWindow(row, 0, kHeadingHeight + (i - c->top) * kRowHeight, client.right, kRowHeight, TRUE);
    ShowWindow(row, SW_SHOWNA);
  }
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = std::max(0, count - 1);
  si.nPage = static_cast<UINT>(full);
  si.nPos = c->top;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// The scroll bar moves the rows and leaves the focus where it is.
void OnScroll(HWND hwnd, Chooser* c, WORD code) {
  const int page = std::max(1, FullRows(hwnd) - 1);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_TRACKPOS;
  GetScrollInfo(hwnd, SB_VERT, &si);
  switch (code) {
    case SB_LINEUP: --c->top; break;
    case SB_LINEDOWN: ++c->top; break;
    case SB_PAGEUP: c->top -= page; break;
    case SB_PAGEDOWN: c->top += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: c->top = si.nTrackPos; break;
    case SB_TOP: c->top = 0; break;
    case SB_BOTTOM: c->top = static_cast<int>(c->rows.size()); break;
    default: return;
  }
  Layout(hwnd, c, false);
}

void Focus(HWND hwnd, Chooser* c, int index) {
  if (c->rows.empty()) return;
  c->focus = std::clamp(index, 0, static_cast<int>(c->rows.size()) - 1);
  Layout(hwnd, c);
  SetFocus(c->rowWindows[static_cast<size_t>(c->focus)]);
}

void Choose(HWND hwnd, Chooser* c, int index) {
  if (index < 0 || static_cast<size_t>(index) >= c->rows.size()) return;
  c->chosen = index;
  EndDialog(hwnd, IDOK);
}

LRESULT ChooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Chooser* c = StateOf(hwnd);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
      if (c) {
        RECT band{0, 0, client.right, kHeadingHeight};
        FillRect(dc, &band, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(dc, c->bold);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        RECT text{kMargin, 0, client.right - kMargin, kHeadingHeight};
        DrawText(dc, c->heading.c_str(), static_cast<int>(c->heading.size()), &text,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (!c) break;
      if (LOWORD(wParam) == IDOK) Choose(hwnd, c, c->focus);
      else if (LOWORD(wParam) == IDCANCEL) EndDialog(hwnd, IDCANCEL);
      else Choose(hwnd, c, static_cast<int>(LOWORD(wParam)) - kChooserFirstRow);
      return 0;
    case WM_KEYDOWN:
      if (!c) break;
      if (wParam == VK_DOWN || wParam == VK_UP) c->tapped = -1;
      if (wParam == VK_DOWN) Focus(hwnd, c, c->focus + 1);
      else if (wParam == VK_UP) Focus(hwnd, c, c->focus - 1);
      else if (wParam == VK_RETURN) Choose(hwnd, c, c->focus);
      else if (wParam == VK_ESCAPE) EndDialog(hwnd, IDCANCEL);
      return 0;
    case WM_ACTIVATE:
      if (c && LOWORD(wParam) != WA_INACTIVE) Focus(hwnd, c, c->focus);
      return 0;
    case WM_VSCROLL:
      if (c) OnScroll(hwnd, c, LOWORD(wParam));
      return 0;
    case WM_SIZE:  // turned, or the input panel came or went: the rows stay where they were
      if (c) Layout(hwnd, c, false);
      return 0;
    case WM_CLOSE:
      EndDialog(hwnd, IDCANCEL);  // the caller destroys the window
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT RowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND parent = GetParent(hwnd);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Chooser* c = StateOf(parent);
      size_t index = static_cast<size_t>(GetDlgCtrlID(hwnd) - kChooserFirstRow);
      RECT r;
      GetClientRect(hwnd, &r);
      bool focused = GetFocus() == hwnd;
      FillRect(dc, &r, GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW));
      if (c && index < c->rows.size()) {
        const Row& row = c->rows[index];
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const unsigned flags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        HGDIOBJ old = SelectObject(dc, c->bold);
        RECT line{kMargin, 2, r.right - kMargin, kRowHeight / 2};
        DrawText(dc, row.name.c_str(), static_cast<int>(row.name.size()), &line, flags | DT_VCENTER);
        SelectObject(dc, c->font);
        line = {kMargin * 3, kRowHeight / 2, r.right - kMargin, kRowHeight - 2};
        DrawText(dc, row.address.c_str(), static_cast<int>(row.address.size()), &line, flags | DT_VCENTER);
        SelectObject(dc, old);
      }
      RECT rule{0, r.bottom - 1, r.right, r.bottom};
      FillRect(dc, &rule, GetSysColorBrush(COLOR_BTNSHADOW));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      if (msg == WM_SETFOCUS) {
        if (Chooser* c = StateOf(parent)) c->focus = GetDlgCtrlID(hwnd) - kChooserFirstRow;
      }
      return 0;
    // A tap selects the row, as the soft key 選択 invites; a second tap on
    // the selected row picks it.
    case WM_LBUTTONDOWN:
      if (Chooser* c = StateOf(parent)) {
        const int index = GetDlgCtrlID(hwnd) - kChooserFirstRow;
        c->again = c->tapped == index;
        c->tapped = index;
        SetFocus(hwnd);
      }
      return 0;
    case WM_LBUTTONUP:
      if (Chooser* c = StateOf(parent); c && c->again) {
        c->again = false;
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    case WM_KEYDOWN:
      return SendMessageW(parent, msg, wParam, lParam);
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Registered whenever missing, so a class taken away in between comes back.
void RegisterClasses() {
  WNDCLASSW existing{};
  WNDCLASSW wc{};
  wc.lpfnWndProc = ChooserProc;
  wc.lpszClassName = kChooserClass;
  if (!GetClassInfoW(nullptr, kChooserClass, &existing)) RegisterClassW(&wc);
  wc.lpfnWndProc = RowProc;
  wc.lpszClassName = kRowClass;
  if (!GetClassInfoW(nullptr, kRowClass, &existing)) RegisterClassW(&wc);
}

constexpr CEPROPID kEmailProps[] = {PIMPR_EMAIL1_ADDRESS, PIMPR_EMAIL2_ADDRESS, PIMPR_EMAIL3_ADDRESS};

}  // namespace

HRESULT ChooseContact(CHOOSECONTACT* choose) {
  if (!choose || choose->cbSize != sizeof(CHOOSECONTACT)) return E_INVALIDARG;
  if (choose->cRequiredProperties > 1 ||
      (choose->cRequiredProperties == 1 &&
       (!choose->rgpropidRequiredProperties || choose->rgpropidRequiredProperties[0] != PIMPR_ALL_EMAIL)))
    return E_INVALIDARG;
  const bool byAddress = choose->cRequiredProperties == 1;
  std::optional<pim::Restriction> restriction;
  if (choose->lpstrRestrictContacts && *choose->lpstrRestrictContacts) {
    restriction = pim::Restriction::Parse(choose->lpstrRestrictContacts);
    if (!restriction) return E_INVALIDARG;
  }
  ContactStore store;
  if (!store.Refresh()) return E_FAIL;

  auto state = std::make_unique<Chooser>();
  for (const auto& card : store.cards()) {
    if (restriction && !restriction->Matches(card)) continue;
    if (!byAddress) {
      state->rows.push_back({card.oid, pim::NameOf(card), {}, 0});
      continue;
    }
    for (size_t i = 0; i < card.emails.size() && i < std::size(kEmailProps); ++i)
      state->rows.push_back({card.oid, pim::NameOf(card), card.emails[i], kEmailProps[i]});
  }
  state->heading = choose->lpstrChoosePropertyText ? choose->lpstrChoosePropertyText : u"";
  state->font = MakeFont(FW_NORMAL);
  state->bold = MakeFont(FW_BOLD);

  RegisterClasses();
  RECT work = GetWorkArea();
  HWND hwnd = CreateWindowExW(0, kChooserClass, choose->lpstrTitle ? choose->lpstrTitle : u"", WS_POPUP | WS_VSCROLL, work.left,
                              work.top, work.right - work.left, work.bottom - work.top, choose->hwndOwner, nullptr,
                              nullptr, nullptr);
  HRESULT hr = E_FAIL;
  if (hwnd) {
    SetWindowLongW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
    for (size_t i = 0; i < state->rows.size(); ++i)
      state->rowWindows.push_back(CreateWindowExW(0, kRowClass, state->rows[i].name.c_str(), WS_CHILD | WS_VISIBLE,
                                                  0, 0, 0, 0, hwnd,
                                                  reinterpret_cast<HMENU>(static_cast<intptr_t>(kChooserFirstRow + i)),
                                                  nullptr, nullptr));
    Layout(hwnd, state.get());
    // Soft keys, so that a person can also choose or leave without keys.
    HMENU keys = CreateMenu();
    AppendMenuW(keys, MF_STRING, IDOK, u"選択");
    AppendMenuW(keys, MF_STRING, IDCANCEL, u"キャンセル");
    CreateSoftKeyBar(hwnd, keys);
    INT_PTR result = RunModalLoop(hwnd);
    hr = S_FALSE;
    if (result == IDOK && state->chosen >= 0) {
      const Row& row = state->rows[static_cast<size_t>(state->chosen)];
      choose->oidContactID = row.oid;
      if (choose->dwFlags & CCF_RETURNCONTACTNAME) choose->bstrContactName = SysAllocString(row.name.c_str());
      if ((choose->dwFlags & CCF_RETURNPROPERTYVALUE) && byAddress) {
        choose->propidSelected = row.property;
        choose->bstrPropertyValueSelected = SysAllocString(row.address.c_str());
      }
      hr = S_OK;
    }
    SetWindowLongW(hwnd, GWL_USERDATA, 0);
    DestroyWindow(hwnd);
  }
  DeleteObject(state->font);
  DeleteObject(state->bold);
  return hr;
}

}  // namespace plat
