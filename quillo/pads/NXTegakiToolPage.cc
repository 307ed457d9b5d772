/*
 * Runs the tool tab around the handwritten page, which it creates as a child dialog and drives
 * with WM_COMMAND messages. The page and the bar are both given the address of the same pen state,
 * so a change by the page is what the bar reads. The first activation asks for the focus on the To
 * button, and either the posted message or a layout fulfils that request, whichever comes first.
 * Arrow keys pressed outside the page move the focus between page, buttons and tabs.
 */
#include "quillo/pads/NXTegakiToolPage.h"

#include "platform/controls/PropertySheet.h"
#include "platform/framework/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/pads/NXTegakiComposePage.h"

using namespace plat;

namespace {
// Posted on the first activation of a tab laid out before it: the To button
// takes the focus once the sheet has placed its own.
constexpr UINT kFocusToButtonMessage = WM_APP + 0x100;

// One width menu at a time in the whole program.
bool g_widthMenuOpen = false;

// The bar's width icon tells the current width.
UINT WidthCommand(uint16_t icon) {
  // Widths 2 and 10 have two icons each. Any other icon counts as width 5, so the menu has an item
  // to check even for an icon not listed here.
  switch (icon) {
    case 329:
    case 410: return ID_NX_PENWIDTH2;
    case 328:
    case 413: return ID_NX_PENWIDTH10;
    default: return ID_NX_PENWIDTH5;
  }
}
}  // namespace

BEGIN_MESSAGE_MAP(NXTegakiToolPage, NXCanvasToolPage)
  ON_WM_SIZE()
  ON_BN_CLICKED(kPenButton, OnPen)
  ON_BN_CLICKED(kEraserButton, OnEraser)
  ON_BN_CLICKED(kWidthButton, OnWidthMenu)
  ON_BN_CLICKED(kColourButton, OnColour)
  ON_BN_CLICKED(kLoadPictureButton, OnLoadPicture)
  ON_MESSAGE(WM_NX_FOCUSTABS, OnFocusTabs)
  ON_MESSAGE(kFocusToButtonMessage, OnFocusToButton)
END_MESSAGE_MAP()

NXTegakiToolPage::NXTegakiToolPage(NXComposeData* data) { m_page = std::make_unique<NXTegakiComposePage>(data); }

// The page holds pointers to m_pen, a member of this class, and m_page is inherited. Left to the
// base destructor, the page would outlive the pen state it points to.
NXTegakiToolPage::~NXTegakiToolPage() { m_page.reset(); }

NXTegakiComposePage* NXTegakiToolPage::ComposePage() const { return static_cast<NXTegakiComposePage*>(m_page.get()); }

BOOL NXTegakiToolPage::OnInitDialog() {
  NXCanvasToolPage::OnInitDialog();
  // The result is kept because the other handlers test m_created before they activate, leave or
  // focus the page.
  m_created = m_page->Create(kCanvasPageTemplate, this) != FALSE;
  m_page->SetPenStateDisplay(&m_bar, &m_pen);
  m_bar.SetPenState(&m_pen);
  return TRUE;
}

BOOL NXTegakiToolPage::OnSetActive() {
  if (m_page && m_created) m_page->OnActivatePage();
  if (m_firstActivation) {
    m_firstActivation = false;
    m_focusToButton = true;
    PostMessage(kFocusToButtonMessage);
  }
  return NXCanvasToolPage::OnSetActive();
}

LRESULT NXTegakiToolPage::OnFocusToButton(WPARAM, LPARAM) {
  // A layout or a change of tab may have cleared the flag while the message was waiting; it then
  // does nothing.
  if (m_focusToButton && m_page && m_created && m_page->GetSafeHwnd()) {
    m_page->FocusToButton();
    m_focusToButton = false;
  }
  return 0;
}

BOOL NXTegakiToolPage::OnKillActive() {
  // Drops a focus request still waiting, so that it cannot pull the focus into a tab the user has
  // left.
  m_focusToButton = false;
  // A cleared m_checkOnLeave lets one change of tab pass without asking the page, then sets itself
  // again. Otherwise the page may refuse, and FALSE keeps this tab active.
  if (m_checkOnLeave) {
    if (m_page && m_created && !m_page->OnDeactivatePage()) return FALSE;
  } else {
    m_checkOnLeave = TRUE;
  }
  return NXCanvasToolPage::OnKillActive();
}

void NXTegakiToolPage::OnSize(UINT, int, int) {
  LayOut();
  if (!m_page || !m_created || !m_page->GetSafeHwnd()) return;
  EnableButtons(true);
  m_bar.SetDrawingMode(1);
  if (m_focusToButton) {
    m_page->FocusToButton();
    m_focusToButton = false;
  }
}

void NXTegakiToolPage::OnPen() {
  if (m_page && m_page->GetSafeHwnd()) m_page->PostMessage(WM_COMMAND, ID_NX_PEN, 0);
}

void NXTegakiToolPage::OnEraser() {
  if (m_page && m_page->GetSafeHwnd()) m_page->PostMessage(WM_COMMAND, ID_NX_ERASER, 0);
}

void NXTegakiToolPage::OnColour() {
  // Sent rather than posted, so the command has finished before the focus returns to the button.
  if (m_page && m_page->GetSafeHwnd()) m_page->SendMessage(WM_COMMAND, ID_NX_PENCOLOR, 0);
  m_buttons[3].SetFocus();
}

void NXTegakiToolPage::OnLoadPicture() {
  if (m_bar.GetSafeHwnd()) m_bar.SetFocus();
  if (m_page && m_page->GetSafeHwnd()) m_page->SendMessage(WM_COMMAND, ID_NX_LOADPICTURE, 0);
  m_buttons[4].SetFocus();
}

void NXTegakiToolPage::OnWidthMenu() {
  CMenu menu;
  if (!menu.LoadMenu(kPenWidthMenu)) return;
  CMenu* popup = menu.GetSubMenu(0);
  // TrackPopupMenu handles messages while the menu is up, so this handler can be entered again;
  // the flag turns the second call away.
  if (!popup || g_widthMenuOpen) return;
  g_widthMenuOpen = true;
  popup->CheckMenuItem(WidthCommand(m_bar.GetWidthIcon()), MF_BYCOMMAND | MF_CHECKED);
  if (IsPortrait() || !ToolsBelowPage()) {
    const bool portrait = IsPortrait();
    // Fixed screen points: (168, 508) in portrait, (552, 155) in landscape with the tools beside
    // the page.
    popup->TrackPopupMenu(TPM_LEFTALIGN, portrait ? 168 : 552, portrait ? 508 : 155, this);
  } else {
    // The row below the page in landscape: just above its button.
    RECT button{};
    m_buttons[2].GetWindowRect(&button);
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN, button.left, button.top, this);
  }
  g_widthMenuOpen = false;
  PostMessage(WM_NULL);
}

LRESULT NXTegakiToolPage::OnFocusTabs(WPARAM, LPARAM) {
  FocusTabs();
  return 0;
}

void NXTegakiToolPage::FocusTabs() {
  CWnd* sheet = GetParent();
  if (!sheet) return;
  auto tab = reinterpret_cast<HWND>(sheet->SendMessage(PSM_GETTABCONTROL));
  if (tab) ::plat::SetFocus(tab);
}

bool NXTegakiToolPage::IsToolButton(HWND wnd) const {
  // A button not yet created has a null handle, which must not match a null window.
  for (const CBitmapButton& b : m_buttons)
    if (b.GetSafeHwnd() && b.GetSafeHwnd() == wnd) return true;
  return false;
}

BOOL NXTegakiToolPage::PreTranslateMessage(MSG* msg) {
  // The page is itself a child of this window, so its keys have to be excluded by name; they go on
  // to the base class.
  if (msg->message == WM_KEYDOWN && (msg->hwnd == m_hWnd || ::plat::IsChild(m_hWnd, msg->hwnd)) &&
      !(m_page && m_page->GetSafeHwnd() &&
        (msg->hwnd == m_page->GetSafeHwnd() || ::plat::IsChild(m_page->GetSafeHwnd(), msg->hwnd)))) {
    const bool onButton = IsToolButton(msg->hwnd);
    switch (msg->wParam) {
      case VK_UP:
        if (onButton) {
          if (m_page) m_page->FocusFromToolButtons();
        } else {
          m_buttons[0].SetFocus();
        }
        return TRUE;
      case VK_LEFT:
      case VK_RIGHT:
        // Swallowed, so the dialog's own arrow handling does not move the focus.
        return TRUE;
      case VK_DOWN:
        if (onButton) {
          FocusTabs();
          return TRUE;
        }
        break;
      default:
        break;
    }
  }
  return NXCanvasToolPage::PreTranslateMessage(msg);
}
