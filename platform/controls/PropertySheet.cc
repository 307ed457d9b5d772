// Property sheets: page descriptions, the sheet window, its layout, page
// activation with the pages' veto, OK and Cancel, pages added and removed
// while it runs.
#include "platform/controls/PropertySheet.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/CommonControls_private.h"
#include "platform/controls/TabControl.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Paint.h"

namespace plat {

// Runs a dialog window that shows one page at a time above a row of tabs. CreateSheet builds the
// window and its tabs, but a page's own dialog is made only when Activate first shows it.
// SheetProc finds the shared Sheet through a window property and turns tab notifications, buttons
// and PSM_ messages into calls that ask the pages by WM_NOTIFY. Page i and tab i must stay in
// step, with `active` pointing at the shown one. The sheet owns its pages: WM_NCDESTROY releases
// them and the Sheet, so no pointer to either may be used after that.
struct PropSheetPage {
  PROPSHEETPAGEW psp{};
  std::u16string title;
  // A copy of pResource, or the resource template once read (for the tab
  // title): the page is made from it without reading it again.
  DialogTemplate indirect;
  // True while `indirect` holds a template read from the resources; MakePage clears it when it
  // takes the template out.
  bool loaded = false;
  HWND hwnd = nullptr;
};

namespace {

constexpr char16_t kSheetProp[] = u"PropertySheet";

struct Sheet {
  HWND hwnd = nullptr;
  HWND tab = nullptr;
  std::vector<PropSheetPage*> pages;
  // Index into `pages` of the shown page, -1 while there is none.
  int active = -1;
  std::u16string title;
  HFONT titleFont = nullptr;
};

Sheet* SheetOf(HWND hwnd) { return static_cast<Sheet*>(GetPropW(hwnd, kSheetProp)); }

// The answer points into the page itself. A resource that is not found gives null and leaves
// `loaded` false, so the next call looks for it again.
const DialogTemplate* TemplateOf(PropSheetPage* page) {
  if (!page->loaded && !(page->psp.dwFlags & PSP_DLGINDIRECT))
    page->loaded = FindDialogTemplate(page->psp.hInstance, page->psp.pszTemplate, &page->indirect);
  return page->loaded || (page->psp.dwFlags & PSP_DLGINDIRECT) ? &page->indirect : nullptr;
}

// Without a title of its own the page is named by its template's caption, which reads the template
// long before the page is made. If there is no template either, the tab has no text.
std::u16string TabTitle(PropSheetPage* page) {
  if ((page->psp.dwFlags & PSP_USETITLE) && page->psp.pszTitle) return ctl::ReadText(page->psp.pszTitle);
  const DialogTemplate* tmpl = TemplateOf(page);
  return tmpl ? tmpl->caption : std::u16string();
}

// Zero without a title, so the page starts at the top. The 14 extra pixels hold the margin around
// the text and the 2-pixel line PaintTitle draws at the bottom.
int TitleHeight(Sheet* s) {
  if (s->title.empty()) return 0;
  return ctl::FontHeight(s->hwnd, s->titleFont) + 14;
}

RECT PageRect(Sheet* s) {
  RECT c{};
  GetClientRect(s->hwnd, &c);
  int tabH = s->tab ? TabRowHeight(s->tab) : 0;
  // The max keeps the height from going negative in a small window: a title of 30, a client height
  // of 40 and tabs of 24 would put the bottom at 16, so it becomes 30 and the page is empty.
  return RECT{0, TitleHeight(s), c.right, std::max(TitleHeight(s), static_cast<int>(c.bottom) - tabH)};
}

void Layout(Sheet* s) {
  RECT c{};
  GetClientRect(s->hwnd, &c);
  RECT page = PageRect(s);
  if (s->tab)
    SetWindowPos(s->tab, nullptr, 0, page.bottom, c.right, c.bottom - page.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  // Hidden pages are moved too, so they already fit when Activate shows them.
  for (PropSheetPage* p : s->pages)
    if (p->hwnd)
      SetWindowPos(p->hwnd, nullptr, page.left, page.top, page.right - page.left, page.bottom - page.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

// A page whose dialog is not made yet answers 0, which callers take as no objection. The message
// is sent, not posted, so the struct on the stack lives long enough.
LRESULT NotifyPage(Sheet* s, PropSheetPage* page, UINT code) {
  if (!page || !page->hwnd) return 0;
  PSHNOTIFY nm{};
  nm.hdr.hwndFrom = s->hwnd;
  nm.hdr.idFrom = 0;
  nm.hdr.code = code;
  return SendMessageW(page->hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

bool MakePage(Sheet* s, PropSheetPage* page) {
  if (page->hwnd) return true;
  if (!TemplateOf(page)) return false;
  // The page's callback may refuse creation by returning zero; nothing has been changed by then.
  if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback &&
      !page->psp.pfnCallback(nullptr, PSPCB_CREATE, &page->psp))
    return false;
  // A template read from the resources is not needed once the page is made.
  DialogTemplate tmpl = page->loaded ? std::move(page->indirect) : page->indirect;
  // The template has been moved out, so TemplateOf must not hand out the emptied one. A
  // PSP_DLGINDIRECT template was copied instead, as it cannot be read again.
  page->loaded = false;
  // A template written for a window of its own becomes a plain child without frame or caption.
  // Taking WS_VISIBLE away keeps the page hidden until it has accepted PSN_SETACTIVE.
  tmpl.style = (tmpl.style & ~(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE | WS_SYSMENU | DS_MODALFRAME)) |
               WS_CHILD | DS_CONTROL;
  tmpl.exStyle = (tmpl.exStyle & ~(WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE)) | WS_EX_CONTROLPARENT;
  tmpl.x = tmpl.y = 0;
  // The page's WM_INITDIALOG gets the address of the description kept in the page, which stays
  // valid as long as the page does.
  page->hwnd = CreateDialogIndirectParamW(page->psp.hInstance, &tmpl, s->hwnd, page->psp.pfnDlgProc,
                                          reinterpret_cast<LPARAM>(&page->psp));
  if (!page->hwnd) return false;
  RECT r = PageRect(s);
  SetWindowPos(page->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void FocusPage(Sheet* s, PropSheetPage* page) {
  HWND focus = GetFocus();
  if (focus && focus != s->hwnd && !IsChild(s->hwnd, focus)) return;  // the sheet is not in front
  // A page that put the focus on one of its controls as it was made or
  // shown keeps it.
  if (focus && IsChild(page->hwnd, focus)) return;
  // The first control that Tab can reach gets the focus; a page without one leaves it on the tabs.
  HWND first = GetNextDlgTabItem(page->hwnd, nullptr, FALSE);
  SetFocus(first ? first : s->tab);
}

// Shows page `index`; with `askOld` the shown page may refuse to be left.
bool Activate(Sheet* s, int index, bool askOld) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (index == s->active) return true;
  PropSheetPage* old = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
  // Any nonzero answer means the page will not be left. Callers pass askOld as false when the page
  // has been asked already, or when it has no say, as on removal.
  if (old && askOld && NotifyPage(s, old, PSN_KILLACTIVE)) return false;
  PropSheetPage* page = s->pages[static_cast<size_t>(index)];
  // The new page is made and asked before the old one is hidden, so a failure leaves the old page
  // on the screen.
  if (!MakePage(s, page)) return false;
  // The refusing page stays made but hidden, and the tab row is set back to the page still shown.
  if (NotifyPage(s, page, PSN_SETACTIVE) == -1) {
    if (s->tab) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->active), 0);
    return false;
  }
  if (old && old->hwnd) ShowWindow(old->hwnd, SW_HIDE);
  s->active = index;
  if (s->tab) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowWindow(page->hwnd, SW_SHOW);
  // Shown while the sheet may still be hidden: paint it whole when it shows.
  RedrawWindow(page->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  FocusPage(s, page);
  return true;
}

int IndexOf(Sheet* s, HPROPSHEETPAGE page) {
  auto pos = std::find(s->pages.begin(), s->pages.end(), page);
  return pos == s->pages.end() ? -1 : static_cast<int>(pos - s->pages.begin());
}

void AddTab(Sheet* s, int index, PropSheetPage* page) {
  if (!s->tab) return;
  std::u16string text = TabTitle(page);
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text.data();
  // `text` has to outlive this call, since the item only points at it.
  SendMessageW(s->tab, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

bool AddPage(Sheet* s, HPROPSHEETPAGE page) {
  // A page already in the list is refused, as it would otherwise be destroyed twice with the
  // sheet.
  if (!page || IndexOf(s, page) >= 0) return false;
  s->pages.push_back(page);
  AddTab(s, static_cast<int>(s->pages.size()) - 1, page);
  // The first page of an empty sheet is shown at once, since nothing else would choose it.
  if (s->active < 0) Activate(s, 0, false);
  return true;
}

bool RemovePage(Sheet* s, int index, HPROPSHEETPAGE page) {
  // A page handle wins over the index.
  if (page) index = IndexOf(s, page);
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return false;
  if (index == s->active) {
    // The following page takes over, or the one before when the last is removed. For a single page
    // this gives -1, and no page is shown.
    int next = index + 1 < static_cast<int>(s->pages.size()) ? index + 1 : index - 1;
    if (next < 0 || !Activate(s, next, false)) s->active = -1;
  }
  PropSheetPage* gone = s->pages[static_cast<size_t>(index)];
  s->pages.erase(s->pages.begin() + index);
  // With three pages and the middle one shown, index 2 was activated above; after the erase the
  // same page is at 1.
  if (s->active > index) --s->active;
  if (s->tab) {
    SendMessageW(s->tab, TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    if (s->active >= 0) SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->active), 0);
  }
  if (gone->hwnd) DestroyWindow(gone->hwnd);
  // Cleared so that DestroyPropertySheetPage does not deal with the window again. That call also
  // deletes the page, so the caller's handle is dead afterwards.
  gone->hwnd = nullptr;
  DestroyPropertySheetPage(gone);
  return true;
}

// Apply on every page made so far; false when one keeps the sheet open.
bool ApplyAll(Sheet* s) {
  for (size_t i = 0; i < s->pages.size(); ++i) {
    PropSheetPage* p = s->pages[i];
    // A page that was never shown has nothing to apply.
    if (!p->hwnd) continue;
    LRESULT r = NotifyPage(s, p, PSN_APPLY);
    // This answer brings the objecting page to the front, the other one below leaves the shown
    // page alone. Pages earlier in the list have applied by then and are not undone.
    if (r == PSNRET_INVALID) {
      Activate(s, static_cast<int>(i), false);
      return false;
    }
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  return true;
}

// The shown page must first agree to be left, then the pages apply; an objection at either point
// keeps the sheet open.
void OnOk(Sheet* s) {
  PropSheetPage* shown = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
  if (shown && NotifyPage(s, shown, PSN_KILLACTIVE)) return;
  if (!ApplyAll(s)) return;
  EndDialog(s->hwnd, IDOK);
}

void OnCancel(Sheet* s) {
  PropSheetPage* shown = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
  if (shown && NotifyPage(s, shown, PSN_QUERYCANCEL)) return;
  // Only the shown page could object to cancelling; from here on each page that was made is just
  // told to drop its changes.
  for (PropSheetPage* p : s->pages) NotifyPage(s, p, PSN_RESET);
  EndDialog(s->hwnd, IDCANCEL);
}

void PaintTitle(Sheet* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s->hwnd, &ps);
  RECT c{};
  GetClientRect(s->hwnd, &c);
  RECT band{0, 0, c.right, TitleHeight(s)};
  FillRect(dc, &band, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ old = SelectObject(dc, s->titleFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // Stops 2 pixels short of the band's end, where the line goes.
  RECT text{8, 0, c.right - 8, band.bottom - 2};
  DrawText(dc, s->title.c_str(), static_cast<int>(s->title.size()), &text,
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  RECT line{0, band.bottom - 2, c.right, band.bottom};
  FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
  // The title font must be out of the device context before it can be deleted with the sheet.
  SelectObject(dc, old);
  EndPaint(s->hwnd, &ps);
}

// A dialog procedure's return value only says whether the message was handled; the sender gets
// what is stored in DWL_MSGRESULT.
INT_PTR Answer(HWND hwnd, LRESULT result) {
  SetWindowLongW(hwnd, DWL_MSGRESULT, result);
  return TRUE;
}

INT_PTR SheetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // From here on SheetOf finds the state. Messages that come before WM_INITDIALOG find none and
    // are left to the default handling.
    SetPropW(hwnd, kSheetProp, reinterpret_cast<void*>(lParam));
    reinterpret_cast<Sheet*>(lParam)->hwnd = hwnd;
    // FALSE tells the dialog manager not to set the focus; FocusPage does that once a page is
    // shown.
    return FALSE;
  }
  Sheet* s = SheetOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_WINDOWPOSCHANGED: Layout(s); return FALSE;
    case WM_PAINT:
      if (s->title.empty()) return FALSE;
      PaintTitle(s);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        OnOk(s);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancel(s);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (!hdr || hdr->hwndFrom != s->tab) return FALSE;
      if (hdr->code == TCN_SELCHANGING) {
        PropSheetPage* shown = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
        // TRUE stops the tab control from changing its selection.
        return Answer(hwnd, shown && NotifyPage(s, shown, PSN_KILLACTIVE) ? TRUE : FALSE);
      }
      if (hdr->code == TCN_SELCHANGE) {
        int index = static_cast<int>(SendMessageW(s->tab, TCM_GETCURSEL, 0, 0));
        // The tab has moved already and the old page agreed at TCN_SELCHANGING, so it is not asked
        // twice. If the new page cannot be shown, the selection goes back.
        if (!Activate(s, index, false) && s->active >= 0)
          SendMessageW(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(s->active), 0);
        return Answer(hwnd, 0);
      }
      return FALSE;
    }
    case WM_INITMENUPOPUP: {
      PropSheetPage* shown = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
      // The menu's owner is the sheet, but the shown page knows the state of its commands, so it
      // gets the message and its answer is passed on.
      return Answer(hwnd, shown && shown->hwnd ? SendMessageW(shown->hwnd, msg, wParam, lParam) : 0);
    }
    case PSM_SETCURSEL: {
      int index = lParam ? IndexOf(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)) : static_cast<int>(wParam);
      return Answer(hwnd, Activate(s, index, true));
    }
    case PSM_ADDPAGE: return Answer(hwnd, AddPage(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_REMOVEPAGE:
      return Answer(hwnd, RemovePage(s, static_cast<int>(wParam), reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_GETTABCONTROL: return Answer(hwnd, reinterpret_cast<LRESULT>(s->tab));
    case PSM_GETCURRENTPAGEHWND:
      return Answer(hwnd, s->active >= 0 ? reinterpret_cast<LRESULT>(s->pages[static_cast<size_t>(s->active)]->hwnd) : 0);
    case PSM_ISDIALOGMESSAGE: return Answer(hwnd, PropSheetIsDialogMessage(hwnd, reinterpret_cast<MSG*>(lParam)));
    case PSM_PRESSBUTTON:
      if (wParam == PSBTN_OK) OnOk(s);
      else if (wParam == PSBTN_CANCEL) OnCancel(s);
      else if (wParam == PSBTN_APPLYNOW) ApplyAll(s);
      return Answer(hwnd, TRUE);
    case PSM_APPLY: return Answer(hwnd, ApplyAll(s));
    // These are accepted but change nothing here.
    case PSM_CHANGED:
    case PSM_UNCHANGED:
    case PSM_CANCELTOCLOSE: return Answer(hwnd, 0);
    case PSM_HWNDTOINDEX: {
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i]->hwnd && s->pages[i]->hwnd == reinterpret_cast<HWND>(wParam)) return Answer(hwnd, static_cast<LRESULT>(i));
      return Answer(hwnd, -1);
    }
    case PSM_INDEXTOHWND:
      return Answer(hwnd, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam]->hwnd) : 0);
    case PSM_PAGETOINDEX: return Answer(hwnd, IndexOf(s, reinterpret_cast<HPROPSHEETPAGE>(lParam)));
    case PSM_INDEXTOPAGE:
      return Answer(hwnd, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam]) : 0);
    case WM_NCDESTROY: {
      // Removed first, so a message sent from a page's release callback finds no Sheet that is
      // being taken apart.
      RemovePropW(hwnd, kSheetProp);
      for (PropSheetPage* p : s->pages) {
        // Child windows are gone by WM_NCDESTROY, so the handle is dropped before the page is
        // released.
        p->hwnd = nullptr;
        DestroyPropertySheetPage(p);
      }
      if (s->titleFont) DeleteObject(s->titleFont);
      delete s;
      return FALSE;
    }
    default: return FALSE;
  }
}

HWND CreateSheet(const PROPSHEETHEADERW* h) {
  auto* s = new Sheet;
  PFNPROPSHEETCALLBACK callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
  RECT area = GetWorkArea();
  std::u16string caption = ctl::ReadText(h->pszCaption);
  HWND hwnd = CreateDialogWindow(h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(s), caption.c_str(),
                                 WS_POPUP | WS_CLIPCHILDREN, area);
  if (!hwnd) {
    delete s;
    return nullptr;
  }
  SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | static_cast<LONG_PTR>(WS_EX_CAPTIONOKBTN));
  s->titleFont = ctl::BoldFontOf(ctl::DefaultFont());
  s->tab = CreateWindowExW(0, kTabControlClass, u"", WS_CHILD | WS_VISIBLE | TCS_BOTTOM, 0, 0, 0, 0, hwnd,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(kSheetTabControlId)), nullptr, nullptr);
  if (callback) callback(hwnd, PSCB_INITIALIZED, 0);
  // The first call may have destroyed the window, and the Sheet with it, so the title is asked for
  // only if the window still stands.
  if (callback && IsWindow(hwnd)) {
    std::vector<char16_t> buffer(kSheetTitleCapacity, 0);
    callback(hwnd, PSCB_GETTITLE, reinterpret_cast<LPARAM>(buffer.data()));
    // Ends the text even if the callback filled the whole buffer.
    buffer.back() = 0;
    s->title = buffer.data();
  }
  if (!IsWindow(hwnd)) return nullptr;
  for (UINT i = 0; i < h->nPages; ++i) {
    // With PSH_PROPSHEETPAGE the header holds descriptions, otherwise ready handles; either way
    // the sheet owns the pages from here. Null ones are skipped, so later pages move down by one.
    HPROPSHEETPAGE page = (h->dwFlags & PSH_PROPSHEETPAGE) ? CreatePropertySheetPageW(&h->ppsp[i]) : h->phpage[i];
    if (!page) continue;
    s->pages.push_back(page);
    AddTab(s, static_cast<int>(s->pages.size()) - 1, page);
  }
  Layout(s);
  // A start index past the end means the last page: 7 with three pages gives 2.
  int start = s->pages.empty() ? -1 : std::min(static_cast<int>(h->nStartPage), static_cast<int>(s->pages.size()) - 1);
  if (start >= 0 && !Activate(s, start, false)) {
    // The start page could not be made: the first one that can.
    for (int i = 0; i < static_cast<int>(s->pages.size()) && s->active < 0; ++i) Activate(s, i, false);
  }
  return hwnd;
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  if (!page) return nullptr;
  auto* p = new PropSheetPage;
  // A shallow copy: apart from the title and the template, copied below, pointers in it still
  // refer to the caller's data.
  p->psp = *page;
  if ((page->dwFlags & PSP_DLGINDIRECT) && page->pResource) p->indirect = *page->pResource;
  if ((page->dwFlags & PSP_USETITLE) && page->pszTitle) {
    p->title = ctl::ReadText(page->pszTitle);
    // Points at the page's own copy, so the caller's title need not outlive this call.
    p->psp.pszTitle = p->title.c_str();
  }
  return p;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
  // The release callback runs after the window is gone but before the delete, while the
  // description can still be read.
  if ((page->psp.dwFlags & PSP_USECALLBACK) && page->psp.pfnCallback)
    page->psp.pfnCallback(nullptr, PSPCB_RELEASE, &page->psp);
  delete page;
  return TRUE;
}

BOOL PropSheetIsDialogMessage(HWND sheet, MSG* msg) {
  Sheet* s = SheetOf(sheet);
  if (!s || !msg) return FALSE;
  // Only keyboard messages get dialog handling here; the rest go the usual way.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  PropSheetPage* shown = s->active >= 0 ? s->pages[static_cast<size_t>(s->active)] : nullptr;
  // Keys meant for the shown page go through the page's own dialog, so Tab and the like work among
  // its controls; others are handled for the sheet.
  if (shown && shown->hwnd && (msg->hwnd == shown->hwnd || IsChild(shown->hwnd, msg->hwnd)))
    return IsDialogMessageW(shown->hwnd, msg);
  return IsDialogMessageW(sheet, msg);
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header) return -1;
  HWND hwnd = CreateSheet(header);
  if (!hwnd) return -1;
  // A modeless sheet is returned still open, and frees its own state when its window is destroyed.
  if (header->dwFlags & PSH_MODELESS) {
    ShowWindow(hwnd, SW_SHOW);
    return reinterpret_cast<INT_PTR>(hwnd);
  }
  INT_PTR result = RunModalLoop(hwnd, [hwnd](MSG* msg) { return PropSheetIsDialogMessage(hwnd, msg) != FALSE; });
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  // A negative result becomes IDCANCEL, which keeps -1 for a sheet that could not be created.
  return result < 0 ? IDCANCEL : result;
}

}  // namespace plat
