/*
 * Paints the labels and turns their keys and taps into focus moves or commands for the parent
 * window. A derived button's message map is searched first: its handlers take the keys they need
 * and pass the rest to NXFlatButton, which gives the focus to the window registered for that key.
 * Commands are posted, so the label's handler has returned before the parent acts.
 */
#include "quillo/foundation/NXFlatButton.h"

#include "platform/controls/ListView.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Ime.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"

using namespace plat;

namespace {
// Red 128, green 128, blue 64: the caption of a label without the focus.
constexpr COLORREF kCaptionColor = 0x00408080;
}  // namespace

// ---- NXFlatButton ----

BEGIN_MESSAGE_MAP(NXFlatButton, CButton)
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED_REFLECT(OnReflectClicked)
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void NXFlatButton::SetArrowKeyTarget(uint32_t vk, HWND wnd) { m_keyTargets.emplace(vk, wnd); }

HWND NXFlatButton::FindArrowKeyTarget(uint32_t vk) const {
  auto it = m_keyTargets.find(vk);
  return it == m_keyTargets.end() ? nullptr : it->second;
}

void NXFlatButton::SetMenuOnClick(bool on) {
  m_menuOnClick = on;
  // Forgets an earlier tap, so a click without a new one opens the menu at the client origin.
  m_tapPoint = POINT{0, 0};
}

void NXFlatButton::GetFocusRect(RECT* rect) const {
  GetWindowRect(rect);
  // Measured up from the bottom edge: with the bottom at 100 and a height of 20, the top becomes
  // 80.
  if (m_focusRectHeight > 0) rect->top = rect->bottom - m_focusRectHeight;
}

void NXFlatButton::DrawItem(DRAWITEMSTRUCT* dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  const bool focused = (dis->itemState & ODS_FOCUS) != 0;
  const COLORREF back = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  dc->FillSolidRect(&dis->rcItem, back);
  CString caption;
  GetWindowText(caption);
  // The device context is the caller's; the font and colours set below are undone by RestoreDC.
  const int saved = dc->SaveDC();
  if (CFont* font = GetFont()) dc->SelectObject(font);
  dc->SetBkColor(back);
  dc->SetTextColor(focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kCaptionColor);
  RECT r = dis->rcItem;
  dc->DrawText(caption, &r, 0);
  dc->RestoreDC(saved);
}

// Without this the dialog manager would use the arrow keys to move between controls, and OnKeyDown
// would not see them.
UINT NXFlatButton::OnGetDlgCode() { return static_cast<UINT>(DLGC_WANTARROWS); }

void NXFlatButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (HWND target = FindArrowKeyTarget(vk)) {
    ::SetFocus(target);
    return;
  }
  CButton::OnKeyDown(vk, repeat, flags);
}

void NXFlatButton::OnLButtonDown(UINT flags, POINT pt) {
  CButton::OnLButtonDown(flags, pt);
  m_tapPoint = pt;
}

void NXFlatButton::OnReflectClicked() {
  // The click comes when the button is released, so the point is the one stored when it went down.
  if (m_menuOnClick) PostContextMenuToParent(this, m_tapPoint.x, m_tapPoint.y, false);
}

void NXFlatButton::OnKillFocus(CWnd* newWnd) {
  CButton::OnKillFocus(newWnd);
  m_focusRectHeight = 0;
}

void NXFlatButton::PostToParent(UINT command) const {
  if (HWND parent = ::GetParent(m_hWnd)) PostMessageW(parent, WM_COMMAND, command, 0);
}

// ---- NXAddressButton ----

BEGIN_MESSAGE_MAP(NXAddressButton, NXFlatButton)
  ON_WM_KEYDOWN()
  ON_BN_CLICKED_REFLECT(OnReflectClicked)
  ON_WM_CHAR()
END_MESSAGE_MAP()

void NXAddressButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_RETURN) return PostToParent(ID_NX_ADDADDRESS);
  NXFlatButton::OnKeyDown(vk, repeat, flags);
}

// Takes the place of the base handler, so SetMenuOnClick has no effect on this button.
void NXAddressButton::OnReflectClicked() { PostToParent(ID_NX_ADDADDRESS); }

void NXAddressButton::OnChar(UINT ch, UINT repeat, UINT flags) {
  // Backspace and Enter are not text for the address and stay here.
  if (ch != 8 && ch != u'\r') {
    // Posted to this button before the character is posted to the field, so the focus has moved by
    // the time the character arrives.
    PostMessage(WM_KEYDOWN, VK_RIGHT, 1);
    if (HWND field = FindArrowKeyTarget(VK_RIGHT)) {
      // Addresses are ASCII: the field takes the character and what follows
      // without kana conversion.
      if (HIMC himc = ImmGetContext(field)) {
        DWORD conversion = 0, sentence = 0;
        ImmGetConversionStatus(himc, &conversion, &sentence);
        // Only the conversion mode changes; the sentence mode is handed back as it was read.
        ImmSetConversionStatus(himc, IME_CMODE_ALPHANUMERIC, sentence);
        ImmReleaseContext(field, himc);
      }
      const MSG* current = GetCurrentMessage();
      // Keeps the repeat count and key data of the original message.
      PostMessageW(field, WM_CHAR, ch, current->lParam);
    }
  }
  NXFlatButton::OnChar(ch, repeat, flags);
}

// ---- NXAttachedFileButton ----

BEGIN_MESSAGE_MAP(NXAttachedFileButton, NXFlatButton)
  ON_WM_KEYDOWN()
  ON_BN_CLICKED_REFLECT(OnReflectClicked)
END_MESSAGE_MAP()

void NXAttachedFileButton::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (vk == VK_RETURN) return PostToParent(ID_NX_ATTACH);
  if (vk == VK_RIGHT) {
    HWND list = FindArrowKeyTarget(VK_RIGHT);
    // An empty list has no row to move to. With one or more files, the base handler moves the
    // focus there.
    if (list && IsWindow(list) && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) return PostToParent(ID_NX_ATTACH);
  }
  NXFlatButton::OnKeyDown(vk, repeat, flags);
}

void NXAttachedFileButton::OnReflectClicked() { PostToParent(ID_NX_ATTACH); }
