/*
 * Creates a hosted compose page inside a tab and, for HTML, surrounds it with twelve decoration
 * buttons, a state bar and a painted panel. WindowProc catches the buttons' notifications before
 * the message map: a tap either sends the cell's command to the page or opens a popup, and then
 * the focus goes back to the page. The enabled state of the buttons comes from m_format, whose
 * mask is reread on WM_NX_UPDATEDECORATIONBAR. LayoutHtml and OnPaint work out the same geometry
 * separately from LayoutOrigin and LandscapeRows, so a number changed in one has to change in the
 * other.
 */
#include "quillo/message/NXComposeToolPage.h"

#include <algorithm>

#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/Menu.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Metrics.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXBaseComposePage.h"
#include "quillo/message/NXBaseMessagePage.h"
#include "quillo/message/NXMessagePage.h"

using namespace plat;

namespace {

// A screen coordinate; LayoutOrigin converts it to the client's own before use.
constexpr int kPageTop = 52;
// Six buttons in a column end at 15 + 5 * 60 + 50 = 365, inside this height.
constexpr int kPanelHeightLandscape = 376;
// Differs from NXFormatState::kEnableAll in the bits from 16 up, so the first update with that
// full mask is not taken for "no change" by ApplyEnableMask.
constexpr uint32_t kInitialShownMask = 0xF3BF;

constexpr int kButtonW = 70;
constexpr int kButtonH = 50;
constexpr int kColumns = 6;

// Columns the landscape panel takes beyond its two when a column holds
// `rows` buttons.
int ExtraPanelColumns(int rows) { return (kColumns * 2 + rows - 1) / rows - 2; }

// Size popup items and the size index each stands for.
constexpr UINT kSize7 = 40160, kSize3 = 40161, kSize1 = 40162;
constexpr UINT kAlignLeft = 40171, kAlignCentre = 40172, kAlignRight = 40173;
constexpr UINT kScrollOn = 40157, kScrollOff = 40203;
constexpr UINT kSwingOn = 40170, kSwingOff = 40204;

constexpr int kPictureButton = 1193;
constexpr int kPreviewButton = 1202;
constexpr int kFocusBackButton = 1200;

// A bit of -1 gives false here, so cells without an enable bit have to be sorted out before the
// call.
bool HasBit(uint32_t mask, int bit) { return bit >= 0 && (mask >> bit) & 1u; }

}  // namespace

// The position in this table is also the index into m_buttons and m_popupOpen and fixes the place
// on screen: index 7 (id 1197) is row 1, column 1 in portrait. The picture, preview and focus-back
// ids must stay in it, because the code indexes m_buttons with GridIndex of them without testing
// for -1.
const std::array<NXComposeToolPage::GridCell, 12> NXComposeToolPage::kGrid = {{
    {1190, 40168, 0, 0},
    {1163, 0, 183, 1},
    {1196, 40163, 0, 7},
    {kPictureButton, 40175, 0, 17},
    {1194, 40174, 0, 16},
    {kPreviewButton, 40156, 0, -1},
    {1192, 0, 187, 8},
    {1197, 0, 186, 9},
    {1198, 0, 185, 14},
    {1199, 40158, 0, 12},
    {1195, 0, 184, -1},
    {kFocusBackButton, 0, 0, -1},
}};

BEGIN_MESSAGE_MAP(NXComposeToolPage, NXMessageToolPage)
  ON_WM_SIZE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

NXComposeToolPage::NXComposeToolPage(NXComposeData* data, bool html) {
  // Without a maker for this kind of page m_page stays null, which is why the other methods test
  // it before use.
  m_html = html;
  const NXMessagePageMakers& makers = MessagePageMakers();
  auto make = html ? makers.htmlCompose : makers.textCompose;
  if (make) m_page.reset(make(data));
}

// The page holds pointers to m_stateBar and m_format, so it goes first, while both still exist.
NXComposeToolPage::~NXComposeToolPage() { m_page.reset(); }

int NXComposeToolPage::GridIndex(int id) {
  for (size_t i = 0; i < kGrid.size(); ++i)
    if (kGrid[i].id == id) return static_cast<int>(i);
  return -1;
}

// Asked afresh on each call, so a turned screen is noticed at the next layout or paint. A square
// screen counts as landscape.
bool NXComposeToolPage::IsPortrait() {
  return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN);
}

BOOL NXComposeToolPage::OnInitDialog() {
  NXMessageToolPage::OnInitDialog();
  // LayoutHtml does nothing until m_created is true.
  if (m_page) m_created = m_page->Create(m_html ? kHtmlPageTemplate : kTextPageTemplate, this) != FALSE;
  if (m_html) {
    if (auto* page = dynamic_cast<NXBaseMessagePage*>(m_page.get())) page->SetDecorationBar(&m_stateBar, &m_format);
    m_stateBar.SetFormatState(&m_format);
    m_shownMask = kInitialShownMask;
    m_panelHighlighted = false;
    m_repaintArmed = true;
    // Only a focused button makes the focus-back button useful.
    if (m_buttons[GridIndex(kFocusBackButton)].GetSafeHwnd()) m_buttons[GridIndex(kFocusBackButton)].EnableWindow(FALSE);
    // The decoration buttons come first among the tab's windows; the mail
    // starts where the person types, as in text compose.
    if (m_created) {
      auto* page = dynamic_cast<NXBaseComposePage*>(m_page.get());
      if (HWND first = page ? page->StartFocusWindow() : nullptr) {
        ::plat::SetFocus(first);
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to the first tab stop.
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOL NXComposeToolPage::OnSetActive() {
  if (m_page) m_page->OnActivatePage();
  return NXMessageToolPage::OnSetActive();
}

// While m_checkOnLeave is set the page is asked on each leave, the first included, since
// OnDeactivatePage stands left of the &&. A refusal on that first leave is ignored; from the
// second on it keeps the tab active.
BOOL NXComposeToolPage::OnKillActive() {
  if (m_checkOnLeave && m_page) {
    const bool first = !m_leftOnce;
    m_leftOnce = true;
    if (!m_page->OnDeactivatePage() && !first) return FALSE;
  }
  return NXMessageToolPage::OnKillActive();
}

void NXComposeToolPage::SelectMenuBar(BOOL textOnly) {
  if (m_html || !m_page) return;
  if (auto select = MessagePageMakers().selectTextMenuBar) select(m_page.get(), textOnly);
}

// The sum starts with the picture's room, so attachments of 20000 bytes count as 101920. A total
// equal to the limit still fits, and a file whose size cannot be read adds nothing. Without a page
// window there is nothing to check and the answer is TRUE.
BOOL NXComposeToolPage::CheckPictureRoom() {
  auto* page = dynamic_cast<NXBaseComposePage*>(m_page.get());
  if (!page || !page->GetSafeHwnd()) return TRUE;
  uint64_t total = kPictureRoomBytes;
  NXAttachedFileListCtrl& list = page->AttachmentList();
  for (int i = 0; i < list.GetPathCount(); ++i) {
    uint64_t size = 0;
    if (GetFileSize(list.GetPath(i).str(), &size)) total += size;
  }
  if (total <= page->SizeLimit().Bytes()) return TRUE;
  ShowWarning(page->GetSafeHwnd(), page->SizeLimit().warning);
  return FALSE;
}

int NXComposeToolPage::FocusedButton() const {
  HWND focus = ::plat::GetFocus();
  // A button without a window has a null handle too and would match a null focus.
  if (!focus) return -1;
  for (size_t i = 0; i < kGrid.size(); ++i)
    if (m_buttons[i].GetSafeHwnd() == focus) return static_cast<int>(i);
  return -1;
}

// The index must be 0 to 11. A button hidden or disabled is passed over by arrow keys and by the
// search in OnFocusDecorationBar.
bool NXComposeToolPage::IsCellUsable(int index) const {
  const CBitmapButton& b = m_buttons[index];
  return b.GetSafeHwnd() && b.IsWindowEnabled() && b.IsWindowVisible();
}

void NXComposeToolPage::ApplyEnableMask(uint32_t mask) {
  // The comparison is with the mask last applied, not with the buttons themselves; code that
  // switches a button directly, as OnGridClicked does, must put it right itself.
  if (mask == m_shownMask) return;
  for (size_t i = 0; i < kGrid.size(); ++i) {
    // Cells with bit -1, the preview and focus-back buttons among them, are switched elsewhere and
    // left alone here.
    if (kGrid[i].enableBit < 0 || !m_buttons[i].GetSafeHwnd()) continue;
    const bool on = HasBit(mask, kGrid[i].enableBit);
    // A running picture or preview action keeps its button off.
    if (m_actionRunning && kGrid[i].id == kPictureButton) continue;
    m_buttons[i].EnableWindow(on ? TRUE : FALSE);
  }
  m_shownMask = mask;
}

LRESULT NXComposeToolPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_html) {
    switch (message) {
      case WM_NX_UPDATEDECORATIONBAR:
        ApplyEnableMask(m_format.GetEnableMask());
        return 0;
      case WM_NX_FOCUSDECORATIONBAR:
        OnFocusDecorationBar();
        return 0;
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const UINT code = HIWORD(wParam);
        // A nonzero lParam means that a control sent the command. Popup picks arrive with lParam 0
        // and go on to the base.
        if (lParam && id == kStateBarId && code == BN_CLICKED) {
          OnFocusDecorationBar();
          return 0;
        }
        const int index = lParam ? GridIndex(id) : -1;
        if (index >= 0) {
          if (code == BN_CLICKED) OnGridClicked(index);
          else if (code == BN_SETFOCUS || code == BN_KILLFOCUS) OnButtonFocus(code == BN_SETFOCUS);
          // Notifications of the grid buttons end here, whatever their code, so the base does not
          // see them.
          return 0;
        }
        break;
      }
      default:
        break;
    }
  }
  return NXMessageToolPage::WindowProc(message, wParam, lParam);
}

void NXComposeToolPage::OnGridClicked(int index) {
  const GridCell& cell = kGrid[index];
  NXMessagePage* page = m_page.get();
  if (!page || !page->GetSafeHwnd()) return;
  auto focusBack = MessagePageMakers().focusFromTabs;
  // This button only returns the focus, so it leaves before the command and popup handling.
  if (cell.id == kFocusBackButton) {
    if (focusBack) focusBack(page);
    RepaintPanel();
    return;
  }
  if (cell.menu) {
    TrackGridPopup(index);
  } else {
    // These two cells have no popup, so the guard is needed in this branch alone.
    const bool guarded = cell.id == kPictureButton || cell.id == kPreviewButton;
    CBitmapButton& picture = m_buttons[GridIndex(kPictureButton)];
    CBitmapButton& preview = m_buttons[GridIndex(kPreviewButton)];
    if (guarded) {
      // Both open windows of their own: a second tap must not start another.
      m_actionRunning = true;
      if (picture.GetSafeHwnd()) picture.EnableWindow(FALSE);
      if (preview.GetSafeHwnd()) preview.EnableWindow(FALSE);
    }
    // Sent, not posted: the call returns when the page has handled the command, so m_actionRunning
    // covers the whole action.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cell.command), 0), 0);
    if (guarded) {
      m_actionRunning = false;
      // The mask is read again because it may have changed during the action, when ApplyEnableMask
      // skipped the picture button but still recorded the new mask. The preview button has no bit
      // and simply comes back on.
      if (picture.GetSafeHwnd()) picture.EnableWindow(HasBit(m_format.GetEnableMask(), 17) ? TRUE : FALSE);
      if (preview.GetSafeHwnd()) preview.EnableWindow(TRUE);
    }
  }
  // m_page is read and tested again, as the command or popup above may have run for long and
  // closed the window.
  if (m_page && m_page->GetSafeHwnd() && focusBack) focusBack(m_page.get());
  RepaintPanel();
}

void NXComposeToolPage::TrackGridPopup(int index) {
  const GridCell& cell = kGrid[index];
  // TrackPopupMenuEx runs its own message loop, in which a second tap on the same button can
  // arrive.
  if (m_popupOpen[index]) return;
  CMenu menu;
  if (!menu.LoadMenu(cell.menu)) return;
  // The submenu belongs to `menu`, which therefore has to live until the popup has closed.
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  const uint32_t mask = m_format.GetEnableMask();
  // The three helpers each act in one direction only and otherwise leave the item as the menu
  // resource has it. With bit 8 clear, for example, enableWhen does not grey kScrollOn.
  auto check = [popup](UINT item, bool on) {
    if (on) popup->CheckMenuItem(item, MF_BYCOMMAND | MF_CHECKED);
  };
  auto enableWhen = [popup](UINT item, bool on) {
    if (on) popup->EnableMenuItem(item, MF_BYCOMMAND | MF_ENABLED);
  };
  auto greyUnless = [popup](UINT item, bool on) {
    if (!on) popup->EnableMenuItem(item, MF_BYCOMMAND | MF_GRAYED);
  };
  const int size = m_format.GetSize();
  const int align = m_format.GetAlignment();
  switch (cell.id) {
    case 1163:
      // A size other than 1, 3 or 7 leaves the popup without a check mark.
      check(kSize3, size == 3);
      check(kSize7, size == 7);
      check(kSize1, size == 1);
      break;
    case 1192:
      enableWhen(kScrollOn, HasBit(mask, 8));
      greyUnless(kScrollOff, HasBit(mask, 20));
      break;
    case 1197:
      enableWhen(kSwingOn, HasBit(mask, 9));
      greyUnless(kSwingOff, HasBit(mask, 21));
      break;
    case 1198:
      // The state's numbers are not in the popup's order: 2 is right and 3 is centre.
      check(kAlignLeft, align == 1);
      check(kAlignCentre, align == 3);
      check(kAlignRight, align == 2);
      break;
    default:
      break;
  }
  // The popup opens at its button, which the panel's layout moves (more
  // columns with the input panel up): in portrait above it, in landscape to
  // its left; it never covers the input panel or the soft keys.
  RECT button{};
  m_buttons[index].GetWindowRect(&button);
  const RECT visible = GetVisibleDesktop();
  // The excluded rectangle is the strip from the bottom of the visible desktop to the bottom of
  // the screen.
  TPMPARAMS below{sizeof(TPMPARAMS), {0, visible.bottom, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
  const bool portrait = IsPortrait();
  // Both cases anchor at the button's top left corner. The alignment decides which popup corner
  // lies there: the bottom left in portrait, the top right in landscape.
  const UINT flags = portrait ? TPM_LEFTALIGN | TPM_BOTTOMALIGN : TPM_RIGHTALIGN | TPM_TOPALIGN;
  m_popupOpen[index] = true;
  // No return-command flag is given, so the pick comes to this window as WM_COMMAND.
  TrackPopupMenuEx(popup->GetSafeHmenu(), flags, button.left, button.top, m_hWnd, &below);
  m_popupOpen[index] = false;
  PostMessage(WM_NULL);
}

void NXComposeToolPage::OnButtonFocus(bool set) {
  CBitmapButton& back = m_buttons[GridIndex(kFocusBackButton)];
  if (back.GetSafeHwnd()) {
    // Kill-focus comes before the next set-focus: ask where the focus went.
    const bool onButton = set || FocusedButton() >= 0;
    back.EnableWindow(onButton ? TRUE : FALSE);
  }
  // When MoveButtonFocus has disarmed the repaint, the old button's kill-focus does nothing and
  // the new button's set-focus only arms it again. A move between two buttons thus leaves the
  // highlighted panel unpainted, while focus entering or leaving the buttons repaints it.
  if (m_repaintArmed) {
    m_panelHighlighted = true;
    RepaintPanel();
  } else if (set) {
    m_repaintArmed = true;
  }
}

void NXComposeToolPage::OnFocusDecorationBar() {
  if (FocusedButton() >= 0) {
    m_panelHighlighted = true;
    return;
  }
  CBitmapButton& back = m_buttons[GridIndex(kFocusBackButton)];
  // Enabled before the search, so that this last cell can take the focus when no other is usable.
  if (back.GetSafeHwnd()) back.EnableWindow(TRUE);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const int index = row * kColumns + col;
      if (!IsCellUsable(index)) continue;
      m_buttons[index].SetFocus();
      RepaintPanel();
      m_repaintArmed = true;
      return;
    }
  }
}

bool NXComposeToolPage::MoveButtonFocus(UINT vk) {
  const int from = FocusedButton();
  if (from < 0) return false;
  // Index 1 shows the effect: with six buttons in a column, Right in landscape becomes Down and
  // leads to index 7, the button beside it.
  if (!IsPortrait()) {
    // The grid stands on its side: rows are columns.
    switch (vk) {
      case VK_RIGHT: vk = VK_DOWN; break;
      case VK_DOWN: vk = VK_RIGHT; break;
      case VK_LEFT: vk = VK_UP; break;
      case VK_UP: vk = VK_LEFT; break;
      default: break;
    }
  }
  const int row = from / kColumns;
  const int col = from % kColumns;
  int to = -1;
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
      // Adding 5 modulo 6 is a step back: from column 0, Left tries (0 + 5) % 6 = 5 first. The
      // loop stops after five tries, before it would reach the starting column again.
      const int step = vk == VK_RIGHT ? 1 : kColumns - 1;
      for (int n = 1; n < kColumns; ++n) {
        const int c = (col + step * n) % kColumns;
        if (IsCellUsable(row * kColumns + c)) {
          to = row * kColumns + c;
          break;
        }
      }
      break;
    }
    // Up and Down do not wrap, and an unusable target is not replaced by a neighbour.
    case VK_UP:
      if (row == 1 && IsCellUsable(col)) to = col;
      break;
    case VK_DOWN:
      if (row == 0 && IsCellUsable(kColumns + col)) to = kColumns + col;
      break;
    default:
      return false;
  }
  if (to >= 0 && to != from) {
    m_repaintArmed = false;
    m_buttons[to].SetFocus();
  }
  // True even when nothing moved, so that the arrow key is used up and does not reach the dialog's
  // own navigation.
  return true;
}

BOOL NXComposeToolPage::PreTranslateMessage(MSG* msg) {
  if (m_html && msg->message == WM_KEYDOWN && FocusedButton() >= 0) {
    switch (msg->wParam) {
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN:
        if (MoveButtonFocus(static_cast<UINT>(msg->wParam))) return TRUE;
        break;
      default:
        break;
    }
  }
  return NXMessageToolPage::PreTranslateMessage(msg);
}

// Posting lets the caller finish its focus change first; OnPaint then asks where the focus is.
void NXComposeToolPage::RepaintPanel() {
  if (!m_hWnd) return;
  Invalidate(FALSE);
  PostMessage(WM_PAINT);
}

// With a client top at screen y 26 the origin is y 26. In landscape with a client height of 400 it
// rises to 400 - 376 = 24, and with less than 376 it stops at 0.
POINT NXComposeToolPage::LayoutOrigin(int height) {
  POINT origin{0, kPageTop};
  ScreenToClient(&origin);
  // The side panel needs its full height below the origin; where the title
  // and tab bars leave less, it moves up rather than lose its last row.
  if (!IsPortrait()) origin.y = std::min<LONG>(origin.y, std::max(0, height - kPanelHeightLandscape));
  return origin;
}

// A height of 250 with the origin at 0 leaves 185, so 185 / 60 + 1 = 4 buttons, the last ending at
// 245. The clamp keeps at least one row, which ExtraPanelColumns needs as its divisor.
int NXComposeToolPage::LandscapeRows(int height) {
  // A button's top margin, then a step of 60 per button of 50.
  const int room = height - LayoutOrigin(height).y - 15 - kButtonH;
  return std::clamp(room / 60 + 1, 1, kColumns);
}

void NXComposeToolPage::OnPaint() {
  // Constructed before the early returns, because it validates the update region; without that
  // WM_PAINT would keep coming.
  CPaintDC dc(this);
  if (!m_html || !m_page) return;
  m_panelHighlighted = FocusedButton() >= 0;
  RECT rc{};
  GetClientRect(&rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  const POINT origin = LayoutOrigin(height);
  UINT id;
  int x, y, w, h;
  if (IsPortrait()) {
    id = m_panelHighlighted ? kPanelPortraitFocused : kPanelPortrait;
    x = origin.x;
    // The panel ends at height - 44, where the state bar begins, and starts 10 above the first
    // button row.
    y = height - 166;  // on the bar, which stands on the bottom edge
    w = 480;
    h = 122;
  } else {
    id = m_panelHighlighted ? kPanelLandscapeFocused : kPanelLandscape;
    // 212 is the panel's 164 plus the 48 of the state bar at the right edge.
    x = width - origin.x - 212;
    y = origin.y;
    w = 164;
    h = 376;
  }
  CBitmap panel;
  if (!panel.LoadBitmap(id)) return;
  CDC memory;
  if (!memory.CreateCompatibleDC(&dc)) return;
  CBitmap* old = memory.SelectObject(&panel);
  // The loop after this fills the widening from the far left. With two rows `extra` is 296: it
  // copies 164 pixels at x - 296, then the remaining 132 at x - 132.
  dc.BitBlt(x, y, w, h, &memory, 0, 0, SRCCOPY);
  // A panel widened for a short screen repeats its background leftwards.
  if (!IsPortrait())
    for (int extra = ExtraPanelColumns(LandscapeRows(height)) * 74; extra > 0; extra -= w)
      dc.BitBlt(x - extra, y, std::min(w, extra), h, &memory, 0, 0, SRCCOPY);
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back before both are destroyed.
  memory.SelectObject(old);
}

void NXComposeToolPage::OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) {
  if (!m_page || !HasClientSizeChanged()) return;
  // The default handling runs before the children are placed.
  Default();
  if (m_html) LayoutHtml();
  else PlaceHostedPage(kPageTop, true);
  StoreClientSize();
}

void NXComposeToolPage::LayoutHtml() {
  if (!m_created || !m_page->GetSafeHwnd()) return;
  RECT rc{};
  GetClientRect(&rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  const POINT origin = LayoutOrigin(height);
  const int x0 = origin.x, y0 = origin.y;
  const bool portrait = IsPortrait();
  // In landscape a client too short for six buttons in a column (the input
  // panel up) gets more columns, the panel widening into the page, so that
  // every button stays on screen.
  const int rows = portrait ? kColumns : LandscapeRows(height);
  // Four rows need three columns for twelve buttons, one more than the panel's two, so it widens
  // by 74.
  const int extra = portrait ? 0 : ExtraPanelColumns(rows) * 74;
  // In portrait the origin sets only the page's top: the tab ends on the tab
  // bar, so the buttons and bar stack up from the client's bottom edge, not
  // from the origin's height above it, which left a strip under the bar.
  for (int i = 0; i < static_cast<int>(kGrid.size()); ++i) {
    CBitmapButton& b = m_buttons[i];
    // A missing button leaves its place empty, since positions come from the index.
    if (!b.GetSafeHwnd()) continue;
    const int row = i / kColumns, col = i % kColumns;
    int x, y;
    if (portrait) {
      x = x0 + 10 + 78 * col;
      y = height - 156 + 54 * row;
    } else {
      // With width 800, four rows and x0 at 0 the columns start at 524, 598 and 672. The last ends
      // at 742, 10 short of the state bar at 752; index 7 is the fourth button of the second
      // column.
      x = width - x0 - 202 - extra + 74 * (i / rows);
      y = y0 + 15 + 60 * (i % rows);
    }
    b.MoveWindow(x, y, kButtonW, kButtonH, TRUE);
    b.ShowWindow(SW_SHOW);
  }
  if (m_stateBar.GetSafeHwnd()) {
    if (portrait) m_stateBar.MoveWindow(x0, height - 44, width - x0, 44, TRUE);
    else m_stateBar.MoveWindow(width - x0 - 48, y0, 48, height - y0, TRUE);
    m_stateBar.ShowWindow(SW_SHOW);
  }
  // Works once: buttons and bar are placed, but the page keeps its position and the flag is
  // cleared.
  if (m_skipNextLayout) {
    m_skipNextLayout = FALSE;
    return;
  }
  // The page grows no wider than a 480 portrait or 800 landscape screen allows. At width 800 with
  // `extra` 74 it gets 514, exactly up to the widened panel; the lower bound of 1 keeps the width
  // positive in a narrow client.
  if (portrait)
    m_page->MoveWindow(x0, y0, std::min(width - x0, 480), height - y0 - 164, TRUE);
  else
    m_page->MoveWindow(x0, y0, std::max(1, std::min(width - x0, 800) - 212 - extra), height - y0, TRUE);
  m_page->ShowWindow(SW_SHOW);
  Invalidate(FALSE);
}
