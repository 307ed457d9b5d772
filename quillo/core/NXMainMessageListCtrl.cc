/*
 * Turns the rows that NXMessageListCtrl holds into what the user sees and does: cell text, icons,
 * bold rows, marks and opened messages. The control stores no items of its own, so it asks for
 * text and icons while it paints, and icon and boldness both rest on ReadState, which caches
 * message states by id. OnPaint lets the control paint first, then PaintOver adds the subject
 * cells and the icons of selected rows; m_painting tells the nested handlers that such a paint is
 * running. A press in OnLButtonDown marks a row, opens it through the click that follows, or
 * brings up the menu.
 */
#include "quillo/core/NXMainMessageListCtrl.h"

#include <algorithm>
#include <cstdio>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/shell/Shell.h"
#include "platform/windows/Windows.h"
#include "quillo/core/MessageSubjectPainter.h"
#include "quillo/foundation/ErrorDisplay.h"

using namespace plat;

namespace {

constexpr UINT kBitmapIcons = 302;
constexpr UINT kBitmapArrows = 304;
// Width of one image in both strips: icon 30 starts at pixel 960 of its bitmap.
constexpr int kCell = 32;
constexpr COLORREF kMaskColor = 0xFF00FF;
constexpr uint32_t kErrorNoHeader = 20484;
constexpr int kMaxSubject = 520;
// Negative, so that the image >= 0 test in PaintOver skips the drawing.
constexpr int kNoIcon = -1;

NXMessageOpenCalls g_openCalls;

// The whole value is matched, not single bits, so a combination without a case, such as 18, gets
// icon 0. The odd values listed here give icons 6 to 11 and 16 to 19, exactly the ranges
// IsBoldMessageRow tests; change the two together.
int ReceivedIcon(uint32_t flags) {
  switch (flags) {
    case 1: return 6;
    case 2: return 1;
    case 3: return 7;
    case 4: return 3;
    case 5: return 9;
    case 6: return 4;
    case 7: return 10;
    case 8: return 12;
    case 9: return 16;
    case 10: return 13;
    case 11: return 17;
    case 12: return 14;
    case 13: return 18;
    case 14: return 15;
    case 15: return 19;
    case 16: return 2;
    case 17: return 8;
    case 20: return 5;
    case 21: return 11;
    default: return 0;
  }
}

int PartialTrayIcon(uint32_t flags) {
  // The lower bound also keeps the unsigned flags - 8 from wrapping. Flags 10 picks entry 2, icon
  // 32.
  if (flags >= 8 && flags <= 15) {
    static constexpr int kIcons[] = {31, 35, 32, 36, 33, 37, 34, 38};
    return kIcons[flags - 8];
  }
  return 0;
}

// Icons 20 to 25 lie outside the bold ranges, so an outgoing message is drawn bold only when it is
// marked and its unread bit is set.
int SentIcon(uint32_t flags) {
  switch (flags) {
    case 2: return 21;
    case 4: return 23;
    case 6: return 24;
    case 16: return 22;
    case 20: return 25;
    default: return 20;
  }
}

}  // namespace

// The struct is copied, so the caller need not keep it. Both pointers are replaced together, and
// one left null makes OpenSelected skip that call.
void SetMessageOpenCalls(const NXMessageOpenCalls& calls) { g_openCalls = calls; }

int MessageIconIndex(bool marked, bool stateRead, uint32_t flags, uint32_t kind, uint32_t folderKind) {
  // The mark comes first: a marked row shows its mark even when its state could not be read. Flags
  // and kind count only after a successful read.
  if (marked) return kMarkedIcon;
  if (!stateRead) return kNoIcon;
  switch (kind) {
    case NXMessageInterface::kOriginOutgoing: return SentIcon(flags);
    case NXMessageInterface::kOriginReceived:
    case NXMessageInterface::kOriginImported:
      return folderKind == kFolderPartial ? PartialTrayIcon(flags) : ReceivedIcon(flags);
    case NXMessageInterface::kOriginWritten:
      // Bit 2 picks the second icon of each pair: a written message with flags 2 gets 29 in the
      // drafts folder and 27 elsewhere.
      if (folderKind == kFolderDrafts) return (flags & 2u) ? 29 : 28;
      return (flags & 2u) ? 27 : 26;
    default: return kNoIcon;
  }
}

bool IsBoldMessageRow(int icon, bool marked, bool unread, uint32_t folderKind) {
  if (folderKind != kFolderInbox && folderKind != kFolderSent && folderKind != kFolderUserInbox &&
      folderKind != kFolderUserSent)
    return false;
  // An unmarked row shows through its icon that it is unread. A marked row has icon 30, outside
  // both ranges, so the unread bit has to decide for it.
  if ((icon >= 6 && icon <= 11) || (icon >= 16 && icon <= 19)) return true;
  return marked && unread;
}

BEGIN_MESSAGE_MAP(NXMainMessageListCtrl, NXMessageListCtrl)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_CONTEXTMENU()
  ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, OnGetDispInfo)
  ON_NOTIFY_REFLECT(NM_RETURN, OnReturn)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  // The main window hears these too.
  ON_NOTIFY_REFLECT_EX(NM_SETFOCUS, OnSetFocusNotify)
  ON_NOTIFY_REFLECT_EX(LVN_ITEMCHANGED, OnItemChanged)
END_MESSAGE_MAP()

NXMainMessageListCtrl::NXMainMessageListCtrl() = default;
NXMainMessageListCtrl::~NXMainMessageListCtrl() = default;

void NXMainMessageListCtrl::PreSubclassWindow() {
  // The base class calls the virtual SetupColumns from here, so the columns and image lists exist
  // before the font is made.
  NXMessageListCtrl::PreSubclassWindow();
  LOGFONT lf{};
  // A positive height asks for a cell height of 25, internal leading included; a negative one
  // would mean the character height.
  lf.lfHeight = 25;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::u16string_view face = u"ＭＳ Ｐゴシック";
  // The copy brings no terminator; the zeroed LOGFONT supplies it.
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  m_boldFont.DeleteObject();  // a window made again with the same object
  m_boldFont.CreateFontIndirect(&lf);
}

void NXMainMessageListCtrl::SetupColumns() {
  NXMessageListCtrl::SetupColumns();
  // This runs again when a window is made anew with the same object, and an image list must let go
  // of its old handle before Create.
  m_icons.DeleteImageList();
  m_arrows.DeleteImageList();
  if (m_icons.Create(kBitmapIcons, kCell, 0, kMaskColor)) SetImageList(&m_icons, LVSIL_SMALL);
  if (m_arrows.Create(kBitmapArrows, kCell, 0, kMaskColor)) {
    if (CHeaderCtrl* header = GetHeaderCtrl()) header->SetImageList(&m_arrows);
  }
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
}

// ---- Rows, icons and boldness ----

bool NXMainMessageListCtrl::ReadState(int index, uint32_t flags[2]) const {
  const NXMessageRow* r = GetRow(index);
  if (!r) return false;
  // A new generation makes every cached state doubtful, so the whole cache goes before the lookup.
  const uint32_t generation = MessageStatesGeneration();
  if (generation != m_statesGeneration) {
    m_states.clear();
    m_statesGeneration = generation;
  }
  auto found = m_states.find(r->row.messageId);
  if (found == m_states.end()) {
    std::array<uint32_t, 2> read{0, 0};
    bool ok = GetMessageStateFlags(r->row.messageId, m_folderId, read.data());
    // Outside a paint a failure is not remembered, and the next question tries again. During a
    // paint it is cached, because the same row is asked for its icon and its boldness several
    // times.
    if (!ok && !m_painting) return false;
    found = m_states.emplace(r->row.messageId, std::make_pair(ok, read)).first;
  }
  flags[0] = found->second.second[0];
  flags[1] = found->second.second[1];
  return found->second.first;
}

void NXMainMessageListCtrl::RedrawMessage(uint32_t messageId) {
  const int index = IndexOfId(messageId);
  if (index < 0 || !m_hWnd) return;
  // Only this id is dropped: ReadState fetches it afresh in the paint that follows, while the
  // other rows keep their cached states.
  m_states.erase(messageId);
  RedrawItems(index, index);
}

bool NXMainMessageListCtrl::IsMarked(int index) const {
  const NXMessageRow* r = GetRow(index);
  return r && r->marked;
}

// An index outside the rows counts as unmarked and unread from the store, which gives -1.
int NXMainMessageListCtrl::GetItemIcon(int index) const {
  uint32_t flags[2] = {0, 0};
  bool read = ReadState(index, flags);
  return MessageIconIndex(IsMarked(index), read, flags[0], flags[1], m_folderKind);
}

bool NXMainMessageListCtrl::IsItemBold(int index) const {
  uint32_t flags[2] = {0, 0};
  if (!ReadState(index, flags)) return false;
  bool marked = IsMarked(index);
  // The read has succeeded by now, hence the constant true. A marked unread inbox message gets
  // icon 30 here and turns bold through bit 1 of its flags.
  int icon = MessageIconIndex(marked, true, flags[0], flags[1], m_folderKind);
  return IsBoldMessageRow(icon, marked, (flags[0] & 1u) != 0, m_folderKind);
}

// Must name the same four folder kinds as IsBoldMessageRow. Drawing asks this first, so other
// folders need no state read for the font.
bool NXMainMessageListCtrl::BoldFolder() const {
  return m_folderKind == kFolderInbox || m_folderKind == kFolderSent || m_folderKind == kFolderUserInbox ||
         m_folderKind == kFolderUserSent;
}

// ---- Sorting ----

void NXMainMessageListCtrl::OnSorted() {
  if (!GetHeaderCtrl()) {
    ShowLibraryError(kErrorNoHeader, GetParent() ? GetParent()->m_hWnd : nullptr);
    return;
  }
  // Through the list's columns, so that a width change, which writes the
  // column to the header again, keeps the arrow.
  const int sorted = static_cast<int>((m_sortState - 1) % 3);
  // States 1 to 3 sort columns 0 to 2 ascending, 4 to 6 the same columns descending. State 5 gives
  // (5 - 1) % 3 = 1, so the subject column gets image 1 and the other two get image 2.
  for (int c = 0; c < 3; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_IMAGE;
    column.fmt = LVCFMT_LEFT | LVCFMT_IMAGE | LVCFMT_BITMAP_ON_RIGHT;
    column.iImage = c != sorted ? 2 : m_sortState <= 3 ? 0 : 1;
    SetColumn(c, &column);
  }
}

// ---- Marks ----

void NXMainMessageListCtrl::ToggleMark(int index) {
  // SetMarked does not check the index, so callers make sure that the row exists.
  SetMarked(index, IsMarked(index) ? 0 : 1);
  RedrawItems(index, index);
}

// One selected row has its own mark flipped. Several rows all get m_nextMark, which then
// alternates: the first call marks them, the second clears them. OnItemChanged sets it back to 1
// when the selection changes.
void NXMainMessageListCtrl::ToggleMarks() {
  UINT selected = GetSelectedCount();
  if (selected == 1) {
    int i = FirstSelected();
    if (GetRow(i)) ToggleMark(i);
    UpdateWindow();
    return;
  }
  if (selected == 0) return;
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0 && i < GetRowCount(); i = GetNextItem(i, LVNI_SELECTED))
    SetMarked(i, m_nextMark);
  m_nextMark = m_nextMark ? 0 : 1;
  RedrawVisible();
}

void NXMainMessageListCtrl::SetAllMarks(uint32_t value) {
  // Values are reduced to 0 or 1 because SetMarked compares them exactly; a 2 on a row marked 1
  // would count that row twice.
  for (int i = 0; i < GetRowCount(); ++i) SetMarked(i, value ? 1 : 0);
  RedrawVisible();
}

void NXMainMessageListCtrl::SelectAll() { SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED); }

// ---- Opening ----

void NXMainMessageListCtrl::OpenSelected() {
  // Nothing opens while a window of this thread holds the mouse or the folder is not loaded yet.
  if (GetCapture() || !m_loaded) return;
  const NXMessageRow* r = GetRow(FirstSelected());
  if (!r) return;
  // The id is copied out because r points into the rows, which a refill frees.
  const uint32_t id = r->row.messageId;
  // A fatal error shown while the message opens closes the main window, and
  // this list may be gone with it when the call returns.
  const HWND self = m_hWnd;
  if (m_folderKind == kFolderDrafts || m_folderKind == kFolderOutbox) {
    if (g_openCalls.editStored) g_openCalls.editStored(id, m_folderKind == kFolderDrafts);
  } else if (g_openCalls.viewStored) {
    g_openCalls.viewStored(id);
  }
  // The object may be gone, so "this" is only compared as a pointer until the handle proves to be
  // still mapped to it. IsWindow alone would not do, since a handle can be used again for another
  // window.
  if (::plat::IsWindow(self) && CWnd::FromHandlePermanent(self) == this) SetFocus();
}

// ---- Input ----

void NXMainMessageListCtrl::OnLButtonDown(UINT flags, POINT pt) {
  // With Shift or Control down, or away from a row, the press goes straight to the control, which
  // extends or changes the selection itself.
  LVHITTESTINFO hit{};
  hit.pt = pt;
  const int index = HitTest(&hit);
  if (!(flags & (MK_SHIFT | MK_CONTROL)) && index >= 0 && index < GetRowCount()) {
    // The window layer's list knows no tap-and-hold: a hold chooses the item
    // and asks for its menu, as the phone's list does.
    SHRGINFO gesture{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
    if (SHRecognizeGesture(&gesture) == GN_CONTEXTMENU) {
      // The hold ends in a menu, so a click must not open the message as well.
      m_openOnClick = false;
      SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
      SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      POINT screen = pt;
      ClientToScreen(&screen);
      // WM_CONTEXTMENU carries screen coordinates. It goes to this list, whose OnContextMenu
      // passes it on; returning without Default keeps the press from the control.
      SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                  MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      return;
    }
    if (hit.flags & LVHT_ONITEMICON) {
      ToggleMark(index);
    } else {
      // Opening waits for NM_CLICK, so that the control has selected the row by the time
      // OpenSelected looks for it.
      m_openOnClick = true;
    }
  }
  Default();
}

void NXMainMessageListCtrl::OnClick(NMHDR*, LRESULT* result) {
  *result = 0;
  // The flag is used up here: one press opens at most one message, and clicks that did not set it
  // do nothing.
  if (!m_openOnClick) return;
  m_openOnClick = false;
  OpenSelected();
}

void NXMainMessageListCtrl::OnReturn(NMHDR*, LRESULT* result) {
  *result = 0;
  OpenSelected();
}

// Left and right do not reach Default, where the control would scroll sideways.
void NXMainMessageListCtrl::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_LEFT) {
    if (m_leftNeighbour) ::plat::SetFocus(m_leftNeighbour);
    return;
  }
  if (key == VK_RIGHT) {
    OpenSelected();
    return;
  }
  Default();
}

BOOL NXMainMessageListCtrl::OnSetFocusNotify(NMHDR*, LRESULT* result) {
  *result = 0;
  // Gives the arrow keys a row to start from when the list is entered with nothing selected.
  if (GetRowCount() > 0 && FirstSelected() < 0) SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return FALSE;
}

BOOL NXMainMessageListCtrl::OnItemChanged(NMHDR* hdr, LRESULT* result) {
  auto* nm = reinterpret_cast<NMLISTVIEW*>(hdr);
  *result = 0;
  // The exclusive or leaves the selected bit set only when it differs between old and new state,
  // so a mere focus move keeps m_nextMark.
  if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED)) m_nextMark = 1;
  return FALSE;
}

void NXMainMessageListCtrl::OnContextMenu(CWnd*, POINT pt) {
  SetFocus();
  // The main window owns the list's pop-up menu.
  if (CWnd* parent = GetParent())
    parent->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

// ---- The control's requests ----

void NXMainMessageListCtrl::OnGetDispInfo(NMHDR* hdr, LRESULT* result) {
  auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
  *result = 0;
  LVITEMW& item = di->item;
  const NXMessageRow* r = GetRow(item.iItem);
  if (!r) return;
  // cchTextMax includes the terminator: with a buffer of 20, at most 19 units of text are copied
  // below.
  if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
    std::u16string text;
    switch (item.iSubItem) {
      case 0: text = r->row.displayName; break;
      case 1: text = r->row.subject; break;
      case 2: {
        char buf[32];
        const SYSTEMTIME& d = r->row.date;
        // Mail saved as a draft or to the outbox is stored without a date
        // until it is sent: its cell stays empty.
        if (d.wYear == 0 && d.wMonth == 0 && d.wDay == 0) break;
        // Gives for example "12/05 09:07 2024". Five digits in each field would make 29
        // characters, which still fit the buffer.
        std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d %04d", d.wMonth, d.wDay, d.wHour, d.wMinute, d.wYear);
        text.assign(buf, buf + std::char_traits<char>::length(buf));
        break;
      }
      default: break;
    }
    size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
    std::copy_n(text.begin(), n, item.pszText);
    item.pszText[n] = u'\0';
  }
  if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) item.iImage = GetItemIcon(item.iItem);
}

void NXMainMessageListCtrl::OnCustomDraw(NMHDR* hdr, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
  const bool bold = BoldFolder();
  // While the list paints itself in OnPaint, PaintOver draws the subject
  // cells afterwards: the list leaves their text out.
  if (!bold && !m_painting) {
    *result = CDRF_DODEFAULT;
    return;
  }
  // Each stage asks for the next: the list for its items, the item for its cells. A font selected
  // at the item stage has to be reported with CDRF_NEWFONT.
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; break;
    case CDDS_ITEMPREPAINT:
      if (bold && IsItemBold(static_cast<int>(cd->nmcd.dwItemSpec)) && m_boldFont.GetSafeHandle())
        SelectObject(cd->nmcd.hdc, m_boldFont.GetSafeHandle());
      *result = (bold ? CDRF_NEWFONT : CDRF_DODEFAULT) | CDRF_NOTIFYSUBITEMDRAW;
      break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
      if (m_painting && cd->iSubItem == 1)
        *result = CDRF_SKIPDEFAULT;
      else
        *result = bold ? CDRF_NEWFONT : CDRF_DODEFAULT;
      break;
    default: *result = CDRF_NOTIFYPOSTPAINT; break;
  }
}

// ---- Painting ----

void NXMainMessageListCtrl::OnPaint() {
  m_painting = true;
  // The control's paint has to come first: it draws the rows and validates the window, and
  // PaintOver then draws on top through a client DC.
  Default();
  PaintOver();
  m_painting = false;
  // States that were read stay for the next paint; failures go, so that the next paint tries them
  // again.
  std::erase_if(m_states, [](const auto& state) { return !state.second.first; });
}

void NXMainMessageListCtrl::PaintOver() {
  if (GetRowCount() == 0) return;
  CClientDC dc(this);
  RECT client{};
  GetClientRect(&client);
  int headerBottom = 0;
  if (CHeaderCtrl* header = GetHeaderCtrl()) {
    RECT hr{};
    header->GetWindowRect(&hr);
    headerBottom = hr.bottom - hr.top;
  }
  // The header lies inside the client area. With a header 24 pixels high, drawing is limited to y
  // 24 and below, so a row cannot paint over it.
  IntersectClipRect(dc, 0, headerBottom, client.right, client.bottom);
  const bool focused = ::plat::GetFocus() == m_hWnd;
  const int top = GetTopIndex();
  // GetCountPerPage counts whole rows, so adding it to top takes in one partly visible row: top 5
  // with 8 per page reaches row 13, or the last row if that comes sooner.
  const int last = std::min(GetRowCount() - 1, top + GetCountPerPage());
  for (int i = top; i <= last; ++i) {
    RECT subject{};
    if (!GetSubItemRect(i, 1, LVIR_BOUNDS, &subject)) continue;
    if (GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) {
      // Icons never show the selection colour.
      RECT icon{};
      if (GetItemRect(i, &icon, LVIR_ICON)) {
        // A narrow first column may end inside the icon's rectangle; nothing is drawn when no
        // width is left.
        icon.right = std::min(icon.right, subject.left);
        if (icon.right > icon.left) {
          CBrush window(GetSysColor(COLOR_WINDOW));
          FillRect(dc, &icon, window);
          int image = GetItemIcon(i);
          if (image >= 0 && m_icons.GetSafeHandle()) {
            RECT item{};
            GetItemRect(i, &item, LVIR_BOUNDS);
            ImageList_Draw(m_icons, image, dc, icon.left, item.top + 2, ILD_TRANSPARENT);
          }
        }
      }
    }
    // Comes after the icon, so that the cell's background covers whatever part of the icon reaches
    // into it.
    PaintSubject(dc, i, focused);
  }
}

// The index must name an existing row, as the row is used without a check; the loop in PaintOver
// keeps to that.
void NXMainMessageListCtrl::PaintSubject(HDC dc, int index, bool focused) {
  RECT cell{};
  GetSubItemRect(index, 1, LVIR_BOUNDS, &cell);
  const bool selected = (GetItemState(index, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  COLORREF back = GetSysColor(COLOR_WINDOW), fore = GetSysColor(COLOR_WINDOWTEXT);
  if (selected && focused) {
    back = GetSysColor(COLOR_HIGHLIGHT);
    fore = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else if (selected) {
    back = GetSysColor(COLOR_BTNFACE);
  }
  // The whole cell is filled, margins included, because the control left this cell out and the
  // text covers just the inner area.
  CBrush brush(back);
  FillRect(dc, &cell, brush);
  HFONT font = BoldFolder() && IsItemBold(index) && m_boldFont.GetSafeHandle()
                   ? static_cast<HFONT>(m_boldFont.GetSafeHandle())
                   : static_cast<HFONT>(reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  ::plat::SetTextColor(dc, fore);
  ::plat::SetBkColor(dc, back);  // behind the subject's pictograms
  ::plat::SetBkMode(dc, TRANSPARENT);
  std::u16string text = GetRow(index)->row.subject.substr(0, kMaxSubject);
  // A cell from x 100 to 200 leaves 112 to 188 for the text.
  RECT area{cell.left + 12, cell.top + 2, cell.right - 12, cell.bottom};
  DrawSubjectText(dc, text, area);
  // A font must not stay selected in a DC when it is deleted, so the earlier one goes back.
  if (oldFont) SelectObject(dc, oldFont);
}
