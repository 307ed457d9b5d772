/*
 * Fills, paints and empties an icon list whose items and m_paths run in step: the path of item n
 * is entry n, and the label row holds an empty one. An item finds its picture in m_icons through
 * its iImage, so items are added and removed through the methods here and not straight in the
 * control. SetAttachments clears and refills the list, AddAttachment and DeleteAttachment change
 * one item, and AdjustHeight lays the view out again and posts the parent a WM_SIZE. Opening,
 * saving and removing act on the selected item.
 */
#include "quillo/foundation/NXAttachedFileListCtrl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFiles.h"
#include "platform/text/CaseFold.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

constexpr int kIconSize = 32;
constexpr int kIconGrowth = 128;
constexpr UINT kLabelText = 20162;
constexpr UINT kLabelBitmap = 305;
constexpr UINT kAskOpen = 20054;
constexpr UINT kOpenFailed = 20142;
constexpr UINT kSaved = 20059;
constexpr UINT kSaveFailed = 20060;
constexpr int kNameCapacity = 260;
// PaintItem and RemoveIcon skip a negative image. It is not -1, because a list control takes that
// as a request to ask its parent for the image.
constexpr int kNoImage = -2;
// Red and blue are equal, so the value is the same colour as a COLORREF and as a 32-bit pixel,
// whose byte orders differ. AddAttachment uses it as both.
constexpr COLORREF kMaskColour = 0x00FF00FF;
constexpr char16_t kStoredMessageNotice[] =
    u"このファイルは開くことが\r\nできません。\r\nファイルを保存して、\r\nインポートしてください。";
constexpr char16_t kBrowserDocumentNotice[] =
    u"このファイルは開くことが\r\nできません。\r\nファイルを保存してください。";
// A pictogram takes the cell of this character.
constexpr char16_t kPictureCell = u'\u3013';

bool ShiftOrCtrlDown() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0; }

// ".eml" in any case, and exactly three letters after the last dot.
bool IsStoredMessageName(std::u16string_view name) {
  // For "a.eml" the size is 5 and the dot at 1, which leaves 5 - 1 - 1 = 3 letters. "a.emlx"
  // leaves 4 and fails, and so does a name without a dot.
  auto dot = FindLastChar(name, u'.');
  if (!dot || name.size() - *dot - 1 != 3) return false;
  std::u16string_view ext = name.substr(*dot + 1);
  constexpr char16_t kEml[] = u"eml";
  for (size_t i = 0; i < 3; ++i) {
    char16_t c = ext[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kEml[i]) return false;
  }
  return true;
}

// Documents the desktop hands to the browser, which would run their scripts
// and fetch their remote pictures as the sender wrote them: they are saved,
// not opened.
bool HasBrowserExtension(std::u16string_view path) {
  constexpr std::u16string_view kBrowserDocuments[] = {u".htm",  u".html", u".shtml", u".xhtml", u".xht",
                                                      u".svg",  u".svgz", u".xml",   u".xsl",   u".xslt",
                                                      u".mht",  u".mhtml"};
  const std::u16string_view ext = OpeningExtension(path);
  return std::any_of(std::begin(kBrowserDocuments), std::end(kBrowserDocuments),
                     [&](std::u16string_view known) { return EqualNoCase(ext, known); });
}

// A file whose first character (after a byte-order mark, blanks, and the
// zero bytes of UTF-16) is "<": markup, which the desktop takes by its
// content when the name says nothing it knows ("invoice", "a.dat").
bool StartsAsMarkup(std::u16string_view path) {
  std::FILE* f = WFopen(path, u"rb");
  if (!f) return false;
  unsigned char head[512];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // UTF-16 text that begins FF FE 3C 00 passes over the two mark bytes and answers true at 3C. A
  // file that begins "PK" answers false at the "P". Only the first 512 bytes are looked at.
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = head[i];
    if (c == '<') return true;
    const bool mark = c == 0xEF || c == 0xBB || c == 0xBF || c == 0xFE || c == 0xFF;
    if (!mark && c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return false;
}

// The part after the last "\", else after the last ":".
std::u16string_view FileNameOf(std::u16string_view path) {
  // "C:\docs\a.txt" and "C:a.txt" both give "a.txt". The colon counts only when there is no
  // backslash, and a path with neither is returned whole.
  auto cut = FindLastChar(path, u'\\');
  if (!cut) cut = FindLastChar(path, u':');
  return cut ? path.substr(*cut + 1) : path;
}

// Two units for a surrogate pair, else one. A lone surrogate also counts as one, so the paint loop
// moves on even over broken text.
size_t CharLength(std::u16string_view text, size_t i) {
  bool pair = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
              text[i + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

}  // namespace

std::optional<size_t> FindLastChar(std::u16string_view text, char16_t ch) {
  size_t at = text.rfind(ch);
  if (at == std::u16string_view::npos) return std::nullopt;
  return at;
}

BEGIN_MESSAGE_MAP(NXAttachedFileListCtrl, CListCtrl)
  ON_WM_PAINT()
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
  ON_WM_LBUTTONDOWN()
  ON_WM_SIZE()
  ON_NOTIFY_REFLECT(NM_CLICK, OnReflectClick)
  ON_NOTIFY_REFLECT(NM_RETURN, OnReflectReturn)
  ON_NOTIFY_REFLECT(NM_SETFOCUS, OnReflectSetFocus)
END_MESSAGE_MAP()

NXAttachedFileListCtrl::~NXAttachedFileListCtrl() {
  // The map holds one handle per key, so each icon is destroyed once. Callers of GetFileIcon must
  // not destroy what they get, as later items of the same type use it again.
  for (auto& entry : m_iconsByExtension)
    if (entry.second) DestroyIcon(entry.second);
}

void NXAttachedFileListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  if (!m_ellipsis.m_hWnd && m_ellipsis.Create(this)) m_ellipsis.Reposition();
}

// ---- Items ----

void NXAttachedFileListCtrl::EnsureImageList() {
  // An existing list of either kind stops here, the 1 x 1 label list included. That is why
  // RestoreIconList deletes the old list before it calls this.
  if (m_icons.GetSafeHandle()) return;
  if (m_icons.Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, 0, kIconGrowth)) SetImageList(&m_icons, LVSIL_SMALL);
}

void NXAttachedFileListCtrl::RestoreIconList() {
  // Detached first, so that the control never holds the handle of a deleted image list.
  SetImageList(nullptr, LVSIL_SMALL);
  m_icons.DeleteImageList();
  m_labelImages = false;
  EnsureImageList();
}

void NXAttachedFileListCtrl::SetAttachments(const CStringArray& paths, bool labelRow) {
  // Read before the window is hidden, since hiding can cost it the focus; it is given back once
  // the list is shown again.
  const bool hadFocus = GetFocus() == this;
  ShowWindow(SW_HIDE);
  DeleteAllAttachments();
  // A disabled list is switched on when it gets something to show. It is not switched off again
  // here when it ends up empty.
  if (!IsWindowEnabled() && (paths.GetSize() > 0 || labelRow)) EnableWindow(TRUE);
  if (labelRow) AddLabelRow(paths.GetSize());
  // Passes false for `adjust`, so the height is fitted once at the end and not once per file.
  for (int i = 0; i < paths.GetSize(); ++i) AddAttachment(paths.GetAt(i), -1, false);
  ShowWindow(SW_SHOW);
  if (hadFocus) SetFocus();
  if (paths.GetSize() > 0) AdjustHeight();
}

void NXAttachedFileListCtrl::AddLabelRow(int attachments) {
  // The empty path keeps m_paths in step with the items, and it is also how OpenSelected and
  // SaveSelectedAs recognise this row and do nothing.
  m_paths.InsertAt(0, CString());
  int image = kNoImage;
  // With files to follow, the 32 x 32 list stays and the row simply has no image. Only a row that
  // stands alone swaps the image list.
  if (attachments == 0) {
    // A 1 x 1 picture keeps the lone row as low as its text.
    if (!m_labelBitmap.GetSafeHandle()) m_labelBitmap.LoadBitmap(kLabelBitmap);
    SetImageList(nullptr, LVSIL_SMALL);
    m_icons.DeleteImageList();
    if (m_icons.Create(1, 1, ILC_COLOR32, 1, 1)) {
      m_labelImages = true;
      // The list was just created, so an index of 0 means that the bitmap went in as its first
      // image. Otherwise the row keeps kNoImage.
      if (m_labelBitmap.GetSafeHandle() && m_icons.Add(&m_labelBitmap, static_cast<CBitmap*>(nullptr)) == 0)
        image = 0;
      SetImageList(&m_icons, LVSIL_SMALL);
    }
  }
  std::u16string text = LoadResourceText(kLabelText);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = 0;
  item.pszText = text.data();
  item.iImage = image;
  InsertItem(&item);
  m_labelRow = 1;
}

void NXAttachedFileListCtrl::AddAttachment(const char16_t* path, int index, bool adjust) {
  if (!path) return;
  // Must come before EnsureImageList, which would find the label's 1 x 1 list, take it as good
  // enough and leave the file icons to be added to it.
  if (m_labelImages) RestoreIconList();
  EnsureImageList();
  const int count = GetItemCount();
  // Both -1 and a position past the end append: with 3 items, -1 and 7 both become 3.
  if (index < 0 || index > count) index = count;
  // Every attachment owns one image, so that indexes stay in step; a type
  // the shell has no icon for gets an empty one.
  int image = -1;
  if (HICON icon = GetFileIcon(path)) image = m_icons.Add(icon);
  if (image < 0) {
    // Every pixel has the mask colour, so the whole image is transparent. It still takes up a
    // place in the image list as a real icon would.
    std::vector<uint32_t> bits(kIconSize * kIconSize, kMaskColour);
    CBitmap blank;
    if (blank.CreateBitmap(kIconSize, kIconSize, 1, 32, bits.data())) image = m_icons.Add(&blank, kMaskColour);
  }
  m_paths.InsertAt(index, CString(path));
  std::u16string name(FileNameOf(path));
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  item.iItem = index;
  item.pszText = name.data();
  // New images go to the end of m_icons wherever the item goes. A file inserted at index 0 before
  // three others, which use images 0 to 2, gets image 3.
  item.iImage = image < 0 ? kNoImage : m_icons.GetImageCount() - 1;
  const int at = InsertItem(&item);
  if (at >= 0) {
    // Item -1 stands for all items. Clearing them first leaves the new item as the only one
    // selected, which GetSelectedIndex relies on, as it returns the first.
    SetItemState(-1, 0, LVIS_SELECTED);
    SetItemState(at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  if (adjust) AdjustHeight();
}

HICON NXAttachedFileListCtrl::GetFileIcon(const char16_t* path) {
  std::u16string_view p(path ? path : u"");
  auto dot = FindLastChar(p, u'.');
  std::u16string ext(dot ? p.substr(*dot + 1) : std::u16string_view());
  // The key is the text after the last dot exactly as written, so "TXT" and "txt" are looked up
  // and stored separately. A path without a dot uses the empty key.
  auto found = m_iconsByExtension.find(ext);
  if (found != m_iconsByExtension.end()) return found->second;
  SHFILEINFO info{};
  // By name only: the icon follows the type, whether or not the file is there.
  if (!SHGetFileInfo(path, FILE_ATTRIBUTE_ARCHIVE, &info, sizeof info,
                     SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES))
    return nullptr;
  // Only a success is stored. A type for which the shell had no icon is asked for again the next
  // time.
  m_iconsByExtension[ext] = info.hIcon;
  return info.hIcon;
}

bool NXAttachedFileListCtrl::ContainsPath(const char16_t* path) const {
  if (!path) return false;
  std::u16string_view wanted(path);
  // Both sides are cut to 260 units before the comparison, so two longer paths that differ only
  // beyond that count as the same. Upper and lower case differ.
  wanted = wanted.substr(0, std::min<size_t>(wanted.size(), kNameCapacity));
  for (int i = 0; i < m_paths.GetSize(); ++i) {
    std::u16string_view held(m_paths.ElementAt(i).str());
    if (held.substr(0, std::min<size_t>(held.size(), kNameCapacity)) == wanted) return true;
  }
  return false;
}

CString NXAttachedFileListCtrl::GetPath(int index) const { return m_paths.GetAt(index); }

// ---- Selection ----

int NXAttachedFileListCtrl::GetSelectedIndex() const { return GetNextItem(-1, LVNI_SELECTED); }

void NXAttachedFileListCtrl::SelectItem(int index) {
  const int count = GetItemCount();
  if (count == 0) return;
  // The selection wraps round: with 3 items, -1 becomes 2 and 3 becomes 0. OnKeyDown uses this to
  // go from the last item to the first on the right arrow.
  if (index < 0) index = count - 1;
  if (index >= count) index = 0;
  SetItemState(-1, 0, LVIS_SELECTED);
  SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // PaintItem shows the selection only in a focused list, so without the focus there is no
  // highlight to move.
  if (GetFocus() == this) Invalidate(FALSE);
}

void NXAttachedFileListCtrl::SelectFirstVisibleItem() {
  CWnd* parent = GetParent();
  if (!parent || GetItemCount() == 0) return;
  RECT shown, client, visible;
  // The parent's client area is turned into this list's coordinates and cut with the list's own,
  // which leaves the part that is on view.
  parent->GetClientRect(&shown);
  parent->ClientToScreen(&shown);
  ScreenToClient(&shown);
  GetClientRect(&client);
  if (!IntersectRect(&visible, &shown, &client)) return;
  RECT first;
  GetItemRect(0, &first, LVIR_BOUNDS);
  // Tests one row height less a pixel below the visible top, which skips a row cut off there. With
  // rows of 20 and a visible top of 30, y is 49 and hits the row from 40 to 59; with a top of 40,
  // y is 59 and hits the same row.
  const int index = HitTest(POINT{visible.left, visible.top + (first.bottom - first.top) - 1});
  if (index >= 0) SelectItem(index);
}

void NXAttachedFileListCtrl::SelectLastItem() { SelectItem(GetItemCount() - 1); }

int NXAttachedFileListCtrl::GetRowCount() const {
  const int count = GetItemCount();
  if (count == 0) return 0;
  RECT first;
  // Also keeps a row of no height out of the division below.
  if (!GetItemRect(0, &first, LVIR_BOUNDS) || first.bottom <= first.top) return 0;
  // Rows, not items, since small icons can stand side by side: a view 60 high with rows of 20
  // gives 3.
  return ApproximateViewRect(SIZE{-1, -1}, count).cy / (first.bottom - first.top);
}

// ---- Removal ----

void NXAttachedFileListCtrl::RemoveIcon(int image) {
  // When nothing was removed the other indexes still hold, so the items must not be renumbered.
  if (image < 0 || !m_icons.Remove(image)) return;
  for (int i = 0; i < GetItemCount(); ++i) {
    LVITEMW item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    // Removing image 1 of 0, 1 and 2 makes the old image 2 the new 1, so the item that used 2 must
    // follow. Items without an image are negative and stay as they are.
    if (GetItem(&item) && item.iImage > image) {
      --item.iImage;
      SetItem(&item);
    }
  }
}

void NXAttachedFileListCtrl::DeleteAttachment(int index) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index;
  // The image index has to be read before DeleteItem, because it goes with the item. A bad index
  // ends here, before m_paths is touched.
  if (!GetItem(&item)) return;
  DeleteItem(index);
  m_paths.RemoveAt(index);
  RemoveIcon(item.iImage);
  // The label row can only be item 0, so deleting that item clears the mark in either case.
  if (index == 0) m_labelRow = 0;
  // The item that has the focus after the deletion is selected too, so that the commands still
  // have an item to work on.
  const int focused = GetNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0) SetItemState(focused, LVIS_SELECTED, LVIS_SELECTED);
}

void NXAttachedFileListCtrl::DeleteAllAttachments() {
  for (int n = GetItemCount(); n > 0; --n) {
    DeleteItem(0);
    m_paths.RemoveAt(0);
    // Taking image 0 each time needs no renumbering as in RemoveIcon, since all items go. The
    // check on the count covers a label row, which may have no image of its own.
    if (m_icons.GetSafeHandle() && m_icons.GetImageCount() > 0) m_icons.Remove(0);
  }
  m_paths.RemoveAll();
  m_labelRow = 0;
  if (m_labelImages) RestoreIconList();
}

int NXAttachedFileListCtrl::RemoveSelected() {
  const int index = GetSelectedIndex();
  if (index < 0) return -1;
  DeleteAttachment(index);
  AdjustHeight();
  return index;
}

// ---- Truncation and height ----

void NXAttachedFileListCtrl::TruncateToRows(int rows) {
  if (GetItemCount() == 0) return;
  RECT first;
  GetItemRect(0, &first, LVIR_BOUNDS);
  const int y = rows * (first.bottom - first.top);
  // The point lies 4 pixels inside the first row to be dropped: 2 rows of 20 give y = 40, and the
  // test at 44 hits the third row. No item there means that the list is short enough.
  const int cut = HitTest(POINT{first.left + 4, y + 4});
  if (cut < 0) return;
  // From the end backwards, so the indexes still to be deleted stay valid. The paths go too: the
  // dropped files come back only when the list is filled again.
  for (int i = GetItemCount() - 1; i >= cut; --i) DeleteAttachment(i);
  m_truncated = true;
  PlaceEllipsis();
  if (m_ellipsis.m_hWnd) m_ellipsis.ShowWindow(SW_SHOW);
}

void NXAttachedFileListCtrl::ResetTruncation() {
  // Clears the mark and hides the marker but brings no item back. SetAttachments does not do this
  // itself, so a list refilled after a cut needs this call as well.
  m_truncated = false;
  if (m_ellipsis.m_hWnd) m_ellipsis.ShowWindow(SW_HIDE);
}

void NXAttachedFileListCtrl::CalcWindowRect(RECT* clientRect, UINT adjustType) {
  if (adjustType != adjustBorder) return CListCtrl::CalcWindowRect(clientRect, adjustType);
  // Overwrites what the caller passed in: the left, top and width come from the window as it
  // stands, and only the bottom is worked out anew.
  GetWindowRect(clientRect);
  ScreenToClient(clientRect);
  // Counts at least one item, so an empty list still asks for the height of a row.
  const SIZE view = ApproximateViewRect(SIZE{-1, -1}, std::max(1, GetItemCount()));
  clientRect->bottom = clientRect->top + view.cy;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  // The content is wider than the page, so a horizontal scroll bar takes up height: a range of 0
  // to 199 is 200 wide and, with a page of 150, adds the bar.
  if (GetScrollInfo(SB_HORZ, &si, si.fMask) && si.nMax - si.nMin + 1 > static_cast<int>(si.nPage) && si.nPage > 0)
    clientRect->bottom += GetSystemMetrics(SM_CYHSCROLL);
}

void NXAttachedFileListCtrl::AdjustHeight() {
  if (GetItemCount() > 0) {
    // Room for every row, then the view laid out again in it.
    RECT window;
    GetWindowRect(&window);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    // Twice the present height is only working room. The final height is left to the parent, which
    // is told by the message below.
    MoveWindow(window.left, window.top, window.right - window.left, 2 * (window.bottom - window.top), TRUE);
    const DWORD style = GetStyle();
    // Switching to large icons and back makes the control place its items afresh. The style read
    // before the switch tells whether auto-arrange was on, so that it ends up as it was.
    ModifyStyle(LVS_TYPEMASK, LVS_ICON | LVS_AUTOARRANGE);
    ModifyStyle(LVS_TYPEMASK | LVS_AUTOARRANGE, (style & LVS_AUTOARRANGE) | LVS_SMALLICON);
  }
  if (!m_notifyParentOnResize) return;
  if (CWnd* parent = GetParent()) {
    RECT client;
    parent->GetClientRect(&client);
    // Posted, so the parent does its layout after the current change to the list is complete. The
    // size is the parent's own, unchanged; the message serves only to start the layout.
    parent->PostMessage(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
}

void NXAttachedFileListCtrl::PlaceEllipsis() {
  if (m_ellipsis.m_hWnd) m_ellipsis.Reposition();
}

// ---- Opening and saving ----

void NXAttachedFileListCtrl::OpenSelected() {
  const int index = GetSelectedIndex();
  if (index < 0) return;
  const CString path = m_paths.GetAt(index);
  if (path.IsEmpty()) return;  // the label row
  const std::u16string name = GetItemText(index, 0).str();
  // The refusals come before the question, so the user is not asked about a file that will not be
  // opened.
  if (IsStoredMessageName(name)) {
    ShowNoticeText(m_hWnd, kStoredMessageNotice);
    return;
  }
  if (HasBrowserExtension(name) || HasBrowserExtension(path.str()) || StartsAsMarkup(path.str())) {
    ShowNoticeText(m_hWnd, kBrowserDocumentNotice);
    return;
  }
  if (!AskYesNoText(m_hWnd, FormatResourceText(LoadResourceText(kAskOpen), name), true)) return;
  SHELLEXECUTEINFO sei{};
  sei.cbSize = sizeof sei;
  // Keeps the shell from showing its own error box; the failure is reported once, by the message
  // below.
  sei.fMask = SEE_MASK_FLAG_NO_UI;
  sei.hwnd = m_hWnd;
  sei.lpVerb = u"Open";
  sei.lpFile = path.GetString();
  sei.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteEx(&sei)) ShowErrorText(m_hWnd, FormatResourceText(LoadResourceText(kOpenFailed), name));
}

void NXAttachedFileListCtrl::SaveSelectedAs() {
  const int index = GetSelectedIndex();
  if (index < 0) return;
  const CString source = m_paths.GetAt(index);
  if (source.IsEmpty()) return;  // the label row
  const CString name = GetItemText(index, 0);
  CString target;
  // No path chosen, so neither the success nor the failure message is shown.
  if (!SelectAttachmentSavePath(m_hWnd, &target, name)) return;
  // Copying a file onto itself would empty it: it is already there.
  const bool ok = target.CompareNoCase(source) == 0 || CopyFile(source.str(), target.str(), false);
  if (ok) {
    ShowNotice(m_hWnd, kSaved);
  } else {
    ShowError(m_hWnd, kSaveFailed);
  }
}

// ---- Focus and keys ----

void NXAttachedFileListCtrl::MoveFocusOut(HWND target, int direction) {
  CWnd* parent = GetParent();
  if (!parent) return;
  // The parent is asked even when there is no target, so it hears of the edge in either case. An
  // answer other than 0 leaves the focus where it is.
  if (parent->SendMessage(WM_NX_FIELDEDGE, static_cast<WPARAM>(direction), reinterpret_cast<LPARAM>(target)) == 0 &&
      target)
    ::SetFocus(target);
}

void NXAttachedFileListCtrl::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  const int i = GetSelectedIndex();
  const int count = GetItemCount();
  CWnd* parent = GetParent();
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT:
      // In view mode left and right never move the selection: they ask the parent for a
      // neighbouring message, with 1 for left and 0 for right. With Shift or Ctrl held the key
      // does nothing.
      if (m_viewMode) {
        if (!ShiftOrCtrlDown() && parent) parent->PostMessage(WM_NX_SHOWNEIGHBOURMESSAGE, vk == VK_LEFT ? 1 : 0, 0);
      } else if (vk == VK_RIGHT) {
        SelectItem(i + 1);
      } else if (i - 1 < 0) {
        if (m_leftFocus) ::SetFocus(m_leftFocus);
      } else {
        SelectItem(i - 1);
      }
      return;
    case VK_UP:
      // Covers the first item and also no selection at all, where the index is -1.
      if (i < 1) return MoveFocusOut(m_upFocus, kFocusUp);
      SelectItem(i - 1);
      // Here the selection has moved inside the list and the focus stays; 3 reports a step up and
      // 4, below, a step down.
      if (parent) parent->SendMessage(WM_NX_FIELDEDGE, 3, 0);
      return;
    case VK_DOWN:
      // An empty list gives -1 >= -1 and hands the focus on. Two items with none selected give -1
      // >= 1, which is false, and item 0 is selected.
      if (i >= count - 1) return MoveFocusOut(m_downFocus, kFocusDown);
      SelectItem(i + 1);
      if (parent) parent->SendMessage(WM_NX_FIELDEDGE, 4, 0);
      return;
    default:
      CListCtrl::OnKeyDown(vk, repeat, flags);
  }
}

BOOL NXAttachedFileListCtrl::PreTranslateMessage(MSG* msg) {
  // The key that brings the focus in from a neighbour picks the item
  // nearest to where it came from.
  if (msg->message == WM_KEYDOWN && msg->hwnd != m_hWnd) {
    if (msg->wParam == VK_UP) {
      SelectLastItem();
    } else if (msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN) {
      SelectItem(0);
    }
  }
  // The key itself is passed on unchanged; the lines above only choose the item.
  return CListCtrl::PreTranslateMessage(msg);
}

// Without this flag a dialog would use the arrows to move between its controls, and OnKeyDown
// would not get them.
UINT NXAttachedFileListCtrl::OnGetDlgCode() { return CListCtrl::OnGetDlgCode() | DLGC_WANTARROWS; }

// ---- Taps and notifications ----

void NXAttachedFileListCtrl::OnLButtonDown(UINT, POINT pt) {
  // Stored before Default, which can send the click notification before it returns; OnReflectClick
  // reads the point from here.
  m_tapPoint = pt;
  Invalidate(TRUE);
  Default();
}

void NXAttachedFileListCtrl::OnSize(UINT, int, int) {
  // The control takes its new size first, so the marker is placed against the finished layout.
  Default();
  PlaceEllipsis();
}

void NXAttachedFileListCtrl::OnReflectClick(NMHDR*, LRESULT*) {
  PostContextMenuToParent(this, m_tapPoint.x, m_tapPoint.y, false);
}

void NXAttachedFileListCtrl::OnReflectReturn(NMHDR*, LRESULT*) {
  POINT at{0, 0};
  const int index = GetSelectedIndex();
  RECT label;
  // A key press has no point of its own, so the menu opens at the lower right corner of the
  // selected label, or at 0, 0 with nothing selected.
  if (index >= 0 && GetItemRect(index, &label, LVIR_LABEL)) at = POINT{label.right, label.bottom};
  PostContextMenuToParent(this, at.x, at.y, false);
}

void NXAttachedFileListCtrl::OnReflectSetFocus(NMHDR*, LRESULT*) {
  // A selection that is already there is kept, such as the item PreTranslateMessage has just
  // picked.
  if (GetSelectedIndex() < 0 && GetItemCount() > 0)
    SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// ---- Painting ----

void NXAttachedFileListCtrl::OnPaint() {
  // The control's own painting is not called: the background and every item are drawn here.
  CPaintDC dc(this);
  CFont* font = GetFont();
  CFont* old = font ? dc.SelectObject(font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  RECT client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, GetBkColor());
  const bool focused = ::GetFocus() == m_hWnd;
  for (int i = 0; i < GetItemCount(); ++i) PaintItem(&dc, i, focused);
  // The font belongs to the window, so it is taken out of the device context before that is
  // destroyed.
  if (old) dc.SelectObject(old);
}

void NXAttachedFileListCtrl::PaintItem(CDC* dc, int index, bool focused) {
  // Holds 260 units and the closing zero; a longer name is painted only up to there.
  char16_t text[kNameCapacity + 1] = {};
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
  item.iItem = index;
  item.stateMask = LVIS_SELECTED;
  item.pszText = text;
  item.cchTextMax = kNameCapacity + 1;
  if (!GetItem(&item)) return;
  RECT icon, bounds;
  GetItemRect(index, &icon, LVIR_ICON);
  GetItemRect(index, &bounds, LVIR_BOUNDS);

  const bool highlighted = focused && (item.state & LVIS_SELECTED);
  COLORREF textColour = GetSysColor(COLOR_WINDOWTEXT);
  if (highlighted) {
    dc->FillSolidRect(&bounds, GetSysColor(COLOR_HIGHLIGHT));
    textColour = GetSysColor(COLOR_HIGHLIGHTTEXT);
  } else {
    dc->FillSolidRect(&bounds, GetSysColor(COLOR_WINDOW));
    if (m_labelRow && index == 0) textColour = GetSysColor(COLOR_GRAYTEXT);
  }
  dc->SetTextColor(textColour);
  if (item.iImage >= 0 && m_icons.GetSafeHandle()) {
    int cx = 0, cy = 0;
    m_icons.GetImageSize(&cx, &cy);
    // Centres the image in height: 32 in a space of 40 starts 4 lower. An image taller than the
    // space starts at the top, as the difference is held at 0.
    POINT at{icon.left, icon.top + std::max(0, static_cast<int>(icon.bottom - icon.top) - cy) / 2};
    m_icons.Draw(dc, item.iImage, at, highlighted ? ILD_SELECTED : ILD_NORMAL);
  }

  // One character at a time, so that each pictogram can be painted as its glyph.
  TEXTMETRIC tm{};
  dc->GetTextMetrics(&tm);
  int pixelHeight = tm.tmHeight;
  if (CFont* font = GetFont()) {
    LOGFONT lf{};
    // A font height is negative when it gives the character height, hence the absolute value. A
    // height of 0 means a default size, and the measured text height is kept.
    if (GetObject(font->GetSafeHandle(), sizeof lf, &lf) && lf.lfHeight != 0) pixelHeight = std::abs(lf.lfHeight);
  }
  const std::u16string_view name(text);
  RECT clip = bounds;
  clip.left = icon.right;
  int x = clip.left + 4;
  const int y = clip.top;
  // Stops at the right edge, as nothing further would show. The step is a whole character, so a
  // surrogate pair is never split.
  for (size_t i = 0; i < name.size() && x < clip.right; i += CharLength(name, i)) {
    const char16_t ch = name[i];
    if (IsPictureChar(ch) || IsWebPictureChar(ch)) {
      const SIZE cell = dc->GetTextExtent(&kPictureCell, 1);
      RECT r{x, y, x + cell.cx, y + tm.tmHeight};
      if (!DrawPictureChar(dc->GetSafeHdc(), r, ch, pixelHeight, highlighted))
        dc->ExtTextOut(x, y, ETO_CLIPPED, &clip, &kPictureCell, 1, nullptr);
      x += cell.cx;
    } else {
      const UINT units = static_cast<UINT>(CharLength(name, i));
      dc->ExtTextOut(x, y, ETO_CLIPPED, &clip, name.data() + i, units, nullptr);
      x += dc->GetTextExtent(name.data() + i, static_cast<int>(units)).cx;
    }
  }
}
