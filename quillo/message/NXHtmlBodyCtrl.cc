/*
 * Wraps an HTML editing control that is driven by window messages, both for reading and for
 * composing. The input handlers split on IsReadOnly() and on IsActive(), the state of the area
 * selector that the class combines with the control. Begin, StartMarking, Advance and End keep the
 * control's own area mode in step with that selector. A tap on a link is noted in OnLButtonDown
 * and answered in OnLButtonUp, which asks the parent for a context menu.
 */
#include "quillo/message/NXHtmlBodyCtrl.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/shell/Shell.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"

using namespace plat;

namespace {

// Folds only the text, and only ASCII letters, so the prefix must be given in lower case:
// "MAILTO:x" matches "mailto:".
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(NXHtmlBodyCtrl, NXMailRichEditCtrl)
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

int NXHtmlBodyCtrl::LinkKindOf(std::u16string_view text) {
  if (text.empty()) return kLinkNone;
  if (StartsWithNoCase(text, u"mailto:")) return kLinkMail;
  if (StartsWithNoCase(text, u"tel:")) return kLinkPhone;
  if (StartsWithNoCase(text, u"image:")) return kLinkImage;
  // Text with no known prefix counts as a web link.
  return kLinkWeb;
}

bool NXHtmlBodyCtrl::GetHtml(std::u16string* html, bool forMail) {
  // The preparation comes before the length is asked, and `forMail` goes only to this step, so the
  // order of the three messages matters.
  SendMessage(HCM_PREPAREHTML, forMail ? 1 : 0);
  const LRESULT length = SendMessage(HCM_GETHTMLLENGTH);
  if (length < 0) return false;
  // Straight into the caller's string, keeping its buffer; the control
  // writes the terminating zero too.
  html->resize(static_cast<size_t>(length));
  // The extra one is the terminating zero, which falls on the string's own terminator. A failure
  // here empties the string, while a negative length above leaves it as it was.
  if (SendMessage(HCM_GETHTML, html->size() + 1, reinterpret_cast<LPARAM>(html->data())) >= 0) return true;
  html->clear();
  return false;
}

bool NXHtmlBodyCtrl::GetCaretScreenRect(RECT* rect) {
  // In a read-only text the caret counts only while an area is being selected; otherwise `rect` is
  // left untouched.
  if (IsReadOnly() && !IsActive()) return false;
  POINT at{0, 0};
  SIZE size{0, 0};
  SendMessage(HCM_GETCARETPOS, 0, reinterpret_cast<LPARAM>(&at));
  SendMessage(HCM_GETCARETSIZE, 0, reinterpret_cast<LPARAM>(&size));
  *rect = RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
  ClientToScreen(rect);
  return true;
}

int NXHtmlBodyCtrl::GetLinkKind() {
  std::u16string text;
  GetLinkText(&text);
  return LinkKindOf(text);
}

void NXHtmlBodyCtrl::GetLinkText(std::u16string* text) {
  // Emptied first, so that each early return leaves an empty text, which LinkKindOf reports as
  // kLinkNone.
  text->clear();
  const LRESULT length = SendMessage(HCM_GETLINKTEXTLENGTH);
  if (length <= 0) return;
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, u'\0');
  if (SendMessage(HCM_GETLINKTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())) < 0) return;
  text->assign(buffer.data(), static_cast<size_t>(length));
}

void NXHtmlBodyCtrl::MoveCaretToFirstVisibleLine() {
  const auto line = SendMessage(EM_GETFIRSTVISIBLELINE);
  const auto first = static_cast<long>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line)));
  SetSel(first, first);
}

bool NXHtmlBodyCtrl::HasNoLink() {
  RECT link{-1, -1, -1, -1};
  // The 0 asks for the current link; OnKeyDown passes 1 to get the next one.
  return SendMessage(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(&link)) == 0;
}

void NXHtmlBodyCtrl::GetLinkRange(RECT* rect) {
  *rect = RECT{-1, -1, -1, -1};
  // Set again on failure, so callers can rely on left == -1 as the sign for no link.
  if (SendMessage(HCM_GETLINKRECT, 0, reinterpret_cast<LPARAM>(rect)) == 0) *rect = RECT{-1, -1, -1, -1};
}

bool NXHtmlBodyCtrl::ResetDocument() {
  SendMessage(HCM_RESETDOCUMENT);
  return true;
}

void NXHtmlBodyCtrl::StartMarking() {
  NXAreaSelector::StartMarking();
  // The last argument tells the control that marking has begun; Begin passes 0 there.
  SendMessage(HCM_AREASELECT, 1, 1);
}

void NXHtmlBodyCtrl::GetCaretPoint(POINT* pt) {
  *pt = POINT{0, 0};
  SendMessage(HCM_GETCARETPOS, 0, reinterpret_cast<LPARAM>(pt));
}

int NXHtmlBodyCtrl::DocumentHeight() { return m_hWnd ? static_cast<int>(SendMessage(HCM_GETDOCHEIGHT)) : 0; }

// Rounds up and adds one: a height of 100 with rows of 30 gives 4 + 1 = 5.
int NXHtmlBodyCtrl::ScrollRowCount(int rowHeight) {
  const int height = DocumentHeight();
  // One row more: the page's header may end inside a row, which would leave
  // the end a part row short; the view stops at its end anyway.
  return (height + rowHeight - 1) / std::max(1, rowHeight) + 1;
}

// A row scrolled partly out of view counts as passed: top 45 with rows of 30 gives row 2.
int NXHtmlBodyCtrl::FirstScrollRow(int rowHeight) {
  if (!m_hWnd) return 0;
  const auto top = static_cast<int>(SendMessage(HCM_GETVIEWTOP));
  return (top + rowHeight - 1) / std::max(1, rowHeight);
}

void NXHtmlBodyCtrl::ScrollRows(int rows, int rowHeight) {
  if (rows == 0 || !m_hWnd) return;
  const auto top = static_cast<int>(SendMessage(HCM_GETVIEWTOP));
  // Scrolling up stops at 0, so a negative top is not sent.
  SendMessage(HCM_SETVIEWTOP, static_cast<WPARAM>(static_cast<intptr_t>(std::max(0, top + rows * rowHeight))));
}

void NXHtmlBodyCtrl::Begin() {
  if (IsActive()) return;
  SendMessage(HCM_AREASELECT, 1, 0);
  NXAreaSelector::Begin();
}

void NXHtmlBodyCtrl::End() {
  // Tested before the base ends the selection, because the control needs the message only if an
  // area was active.
  if (IsActive()) SendMessage(HCM_AREASELECT, 0, 0);
  NXAreaSelector::End();
}

bool NXHtmlBodyCtrl::Advance() {
  if (IsActive()) {
    const bool wasMarking = IsMarking();
    NXAreaSelector::Advance();
    // The selector's own step to marking does not reach the control.
    if (!wasMarking && IsMarking()) SendMessage(HCM_AREASELECT, 1, 1);
    return true;
  }
  // Outside a selection an editable text does not use the step, and false tells the caller so.
  if (!IsReadOnly()) return false;
  long start = 0, end = 0;
  GetSel(start, end);
  POINT at{0, 0};
  if (start == end) {
    // GetSel found nothing selected, so the control's own range is asked too. If that is not empty
    // the menu opens at its end, otherwise at the caret.
    CHARRANGE range{0, 0};
    SendMessage(HCM_GETSELRANGE, 0, reinterpret_cast<LPARAM>(&range));
    if (range.cpMin == range.cpMax) {
      GetCaretPoint(&at);
    } else {
      POINTL end{0, 0};
      SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&end), range.cpMax);
      at = POINT{end.x, end.y};
    }
  } else {
    GetCaretPoint(&at);
  }
  SIZE caret{0, 0};
  SendMessage(HCM_GETCARETSIZE, 0, reinterpret_cast<LPARAM>(&caret));
  // The caret's height is added so that the menu opens below the line.
  PostContextMenuToParent(this, at.x, at.y + caret.cy, false);
  return true;
}

BOOL NXHtmlBodyCtrl::PreTranslateMessage(MSG* msg) {
  // Applies when the key goes to a child window inside the control while the first line is
  // visible: the caret is put at the start, and the key still goes on to the base.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_UP || msg->wParam == VK_DOWN) && msg->hwnd != m_hWnd &&
      m_hWnd && ::plat::IsChild(m_hWnd, msg->hwnd) && SendMessage(EM_GETFIRSTVISIBLELINE) == 0)
    SetSel(0, 0);
  return NXMailRichEditCtrl::PreTranslateMessage(msg);
}

void NXHtmlBodyCtrl::PreSubclassWindow() { NXMailRichEditCtrl::PreSubclassWindow(); }

UINT NXHtmlBodyCtrl::OnGetDlgCode() {
  UINT code = NXMailRichEditCtrl::OnGetDlgCode();
  // The message's lParam points to the key message being asked about and may be null. Claiming
  // Return keeps the dialog from using it for its default button.
  const MSG* m = GetCurrentMessage();
  const auto* asked = m ? reinterpret_cast<const MSG*>(m->lParam) : nullptr;
  if (IsReadOnly() && asked && (asked->message == WM_KEYDOWN || asked->message == WM_CHAR) &&
      asked->wParam == VK_RETURN)
    code |= static_cast<UINT>(DLGC_WANTMESSAGE);
  return code;
}

// The base's handling, kept here: after it a hold cannot be told from a tap.
void NXHtmlBodyCtrl::OnLButtonDown(UINT flags, POINT pt) {
  m_tappedLink = RECT{-1, -1, -1, -1};
  OnTap();
  SHRGINFO info{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
  // A hold ends here, before Default, so the control does not handle the press and no link is
  // noted for the release.
  if (SHRecognizeGesture(&info) == GN_CONTEXTMENU) {
    PostContextMenuToParent(this, pt.x, pt.y, true);
    return;
  }
  Default();
  (void)flags;
  // The control makes the link under the stylus current.
  RECT link;
  // Asked after Default, since the press is what changes the current link.
  GetLinkRange(&link);
  if (IsReadOnly() && !IsActive() && link.left != -1 && PtInRect(&link, pt)) m_tappedLink = link;
}

void NXHtmlBodyCtrl::OnLButtonUp(UINT flags, POINT pt) {
  Default();
  (void)flags;
  // Taken and cleared in one step, so a noted link serves one release only. The menu opens if the
  // same link is still current and the stylus is still on it.
  const RECT down = std::exchange(m_tappedLink, RECT{-1, -1, -1, -1});
  if (down.left == -1 || !IsReadOnly() || IsActive()) return;
  RECT link;
  GetLinkRange(&link);
  if (EqualRect(&link, &down) && PtInRect(&link, pt)) PostContextMenuToParent(this, pt.x, pt.y, false);
}

void NXHtmlBodyCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  // First the keys for editing or an active selection; what follows the block is for plain
  // reading.
  if (!IsReadOnly() || IsActive()) {
    if (vk == VK_UP) {
      POINT caret{0, 0};
      GetCaretPoint(&caret);
      POINTL at{caret.x, caret.y};
      const auto ch = SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at));
      const auto line = SendMessage(HCM_LINEFROMCHAR, 0, ch);
      // Up on the first line leaves the control, unless Shift or marking shows that the key is
      // meant to select.
      if (line == 0 && !IsMarking() && !shift && m_upFocus) {
        MoveFocusToNeighbour(this, m_upFocus, kFocusUp);
        return;
      }
    }
    if (vk == VK_UP || vk == VK_DOWN) {
      // The selector is offered the key first, and the control gets it only when the selector
      // declines.
      if (!NXAreaSelector::OnKeyDown(vk)) Default();
      return;
    }
    NXMailRichEditCtrl::OnKeyDown(vk, repeat, flags);
    return;
  }
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if ((vk == VK_LEFT || vk == VK_RIGHT) && !shift && !ctrl) {
    // Posted, so this handler has returned before the parent acts; 1 stands for Left and 0 for
    // Right.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_NX_SHOWNEIGHBOURMESSAGE, vk == VK_LEFT ? 1 : 0, 0);
    return;
  }
  if (vk == VK_UP && m_scrollKeys) {
    RECT visible{};
    GetClientRect(&visible);
    const auto moved = static_cast<DWORD>(
        SendMessage(HCM_SCROLLLINES, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&visible)));
    // Equal halves: the first visible line did not change, so the top is reached.
    if (LOWORD(moved) == HIWORD(moved) && m_upFocus) MoveFocusToNeighbour(this, m_upFocus, kFocusUp);
    return;
  }
  if (vk == VK_DOWN) {
    // Down steps to the next link when it is on screen; past the last link,
    // or with the next one below the lines shown, it pages on as Page Down
    // does, so the text below is read and no link is jumped to.
    RECT next{-1, -1, -1, -1}, shown{};
    const bool hasNext = SendMessage(HCM_GETLINKRECT, 1, reinterpret_cast<LPARAM>(&next)) != 0;
    GetClientRect(&shown);
    // Only the link's top has to be in view; one that starts exactly at the bottom edge is not
    // shown.
    const bool nextShown = hasNext && next.top >= shown.top && next.top < shown.bottom;
    // With the view top at 300, 200 pixels shown and a height of 500 the end is reached, and Down
    // then goes to the selector or control instead of paging.
    const bool endShown = SendMessage(HCM_GETVIEWTOP) + (shown.bottom - shown.top) >= DocumentHeight();
    if (!nextShown && !endShown) {
      if (CWnd* parent = GetParent()) parent->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      return;
    }
    if (!NXAreaSelector::OnKeyDown(vk)) Default();
    return;
  }
  NXMailRichEditCtrl::OnKeyDown(vk, repeat, flags);
}
