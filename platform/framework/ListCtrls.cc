// The framework's image list and list, header, tree and tab control classes.
#include "platform/framework/ListCtrls.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/framework/WinApp.h"
#include "platform/resources/Resources.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"

namespace plat {

// Wraps image list handles and the header, list view, tree view and tab control windows. The
// control classes store no items: a call packs its arguments into message parameters or a zeroed
// struct, sends a message and casts the answer. Short overloads fill in a mask that tells the
// control which struct fields count, then pass on to the overload that sends. CImageList differs
// in that it owns its handle and destroys it in DeleteImageList and in its destructor, while the
// SetImageList methods hand that raw handle to a control without giving up ownership.
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

namespace {

// Carries a struct pointer or an item handle in an LPARAM. The pointed-to struct must live until
// SendMessage returns, which holds for the local structs used below.
template <typename T>
LPARAM L(T* p) {
  return reinterpret_cast<LPARAM>(p);
}
// Chosen for const pointers as the more specialised overload. It drops const because an LPARAM
// cannot express it.
template <typename T>
LPARAM L(const T* p) {
  return reinterpret_cast<LPARAM>(const_cast<T*>(p));
}
// The tree's state query takes the item handle in WPARAM, while the other messages here that send
// a bare handle take it in LPARAM through L.
WPARAM W(HTREEITEM item) { return reinterpret_cast<WPARAM>(item); }

// Maps a null wrapper to a null handle, so that callers can leave out the mask and the conversion
// operator is not applied to a null pointer.
HBITMAP Bits(CBitmap* bitmap) { return bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr; }

}  // namespace

// ---- CImageList ----

CImageList::~CImageList() { DeleteImageList(); }

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  // Releases the list already held, since overwriting the handle would leak it. If creation then
  // fails, the object is left empty and the old images are gone.
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}

// Builds the list from one bitmap resource that holds the images side by side. The caller gives
// the width of one image, and the bitmap's height becomes the height of all of them.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
  DeleteImageList();
  HBITMAP strip = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(bitmapId));
  if (!strip) return FALSE;
  SIZE size{};
  BITMAP info{};
  // If this call fails, info stays zero and the width test below rejects the strip.
  GetObject(strip, sizeof info, &info);
  size.cx = info.bmWidth;
  size.cy = info.bmHeight;
  // The test for a positive cx also guards the division below. A strip narrower than one image is
  // refused.
  bool ok = cx > 0 && size.cx >= cx;
  if (ok) {
    // A strip of 64 by 16 with cx 16 gives an initial size of 64 / 16 = 4 images of 16 by 16.
    // CLR_NONE stands for no transparent colour, and then no mask is allocated.
    m_hImageList = ImageList_Create(cx, size.cy, ILC_COLOR32 | (mask != CLR_NONE ? ILC_MASK : 0), size.cx / cx, grow);
    // The add calls return the index of the first new image, so 0 is success and only -1 is
    // failure. The comparison binds tighter than the && before it.
    ok = m_hImageList && (mask != CLR_NONE ? ImageList_AddMasked(m_hImageList, strip, mask)
                                           : ImageList_Add(m_hImageList, strip, nullptr)) >= 0;
  }
  // The image list has copied the pixels, so the strip is released on success and failure alike.
  DeleteObject(strip);
  // Drops a list that was created but not filled, so a FALSE result leaves an empty object.
  if (!ok) DeleteImageList();
  return ok;
}

// The result tells whether there was a list to destroy. Clearing the handle makes a second call,
// or the destructor after an explicit call, do nothing.
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  // Refuses to replace a list already held; call Detach or DeleteImageList first. After success
  // this object owns the handle and will destroy it.
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  // Ownership passes to the caller, who must destroy the list. The destructor then finds nothing
  // to free.
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
// Returns the index of the first image added, or -1. The bitmaps are copied, so the caller keeps
// them and still has to free them.
int CImageList::Add(CBitmap* bitmap, CBitmap* mask) { return ImageList_Add(m_hImageList, Bits(bitmap), Bits(mask)); }
// Pixels of the mask colour become transparent, which needs a list created with ILC_MASK.
int CImageList::Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, Bits(bitmap), mask); }
int CImageList::Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
BOOL CImageList::Replace(int index, CBitmap* bitmap, CBitmap* mask) {
  return ImageList_Replace(m_hImageList, index, Bits(bitmap), Bits(mask));
}
// An index of -1 appends the icon instead of replacing one, and the result is the index used.
int CImageList::Replace(int index, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, index, icon); }
// Images behind the removed one move down by one, so image indexes stored in control items may
// need adjusting. An index of -1 removes all images.
BOOL CImageList::Remove(int index) { return ImageList_Remove(m_hImageList, index); }
// Makes a new icon that the caller must release with DestroyIcon.
HICON CImageList::ExtractIcon(int index) { return ImageList_GetIcon(m_hImageList, index, ILD_NORMAL); }
BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) {
  return dc && ImageList_Draw(m_hImageList, index, *dc, pt.x, pt.y, style);
}
// Returns the previous colour. CLR_NONE makes the images draw transparently through their mask.
COLORREF CImageList::SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
BOOL CImageList::GetImageSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }

// ---- CHeaderCtrl ----

BOOL CHeaderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kHeaderClass, u"", style, rect, parent, id);
}
int CHeaderCtrl::GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
int CHeaderCtrl::InsertItem(int index, HDITEMW* item) {
  return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(index), L(item)));
}
BOOL CHeaderCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CHeaderCtrl::GetItem(int index, HDITEMW* item) const {
  // The caller sets item->mask first to say which fields it wants; for text it also supplies a
  // buffer and its size.
  return static_cast<BOOL>(SendMessage(HDM_GETITEMW, static_cast<WPARAM>(index), L(item)));
}
BOOL CHeaderCtrl::SetItem(int index, HDITEMW* item) {
  return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(index), L(item)));
}
BOOL CHeaderCtrl::GetItemRect(int index, RECT* rect) const {
  return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(index), L(rect)));
}
HIMAGELIST CHeaderCtrl::SetImageList(CImageList* list) {
  // A null list removes the images. The CImageList still owns the handle and must outlive the
  // control's use of it.
  return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}
HIMAGELIST CHeaderCtrl::GetImageList() const { return reinterpret_cast<HIMAGELIST>(SendMessage(HDM_GETIMAGELIST)); }

// ---- CListCtrl ----

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kListViewClass, u"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int index, const LVCOLUMNW* column) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), L(column)));
}
// Fills an LVCOLUMNW for the overload above. Text and format are sent in every case, while -1 for
// width or subItem leaves that field out of the mask.
int CListCtrl::InsertColumn(int index, const char16_t* heading, int format, int width, int subItem) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_FMT;
  // The text bit is set unconditionally, so a null heading is replaced by an empty string. The
  // const_cast is needed because the struct also serves for reading.
  col.pszText = const_cast<char16_t*>(heading ? heading : u"");
  col.fmt = format;
  // Since -1 means "not given" here, the LVSCW_AUTOSIZE width, also -1, has to be set afterwards
  // through SetColumnWidth.
  if (width != -1) {
    col.mask |= LVCF_WIDTH;
    col.cx = width;
  }
  if (subItem != -1) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = subItem;
  }
  return InsertColumn(index, &col);
}
BOOL CListCtrl::DeleteColumn(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index))); }
BOOL CListCtrl::GetColumn(int index, LVCOLUMNW* column) const {
  return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(index), L(column)));
}
BOOL CListCtrl::SetColumn(int index, const LVCOLUMNW* column) {
  return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(index), L(column)));
}
int CListCtrl::GetColumnWidth(int index) const {
  return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(index)));
}
BOOL CListCtrl::SetColumnWidth(int index, int width) {
  // The width travels in the low 16 bits, so LVSCW_AUTOSIZE (-1) goes out as 0xFFFF.
  return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(index), MAKELPARAM(static_cast<WORD>(width), 0)));
}
// The header window belongs to the list view and m_header only borrows its handle. Members are
// destroyed after this body, so the handle is cleared here to keep m_header's destructor from
// acting on a window it does not own.
CListCtrl::~CListCtrl() { m_header.m_hWnd = nullptr; }

CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  // The handle is fetched anew on each call. The returned pointer refers to a member of this
  // object, so it must not be deleted or kept beyond the object's life, and it is null when the
  // control has no header.
  m_header.m_hWnd = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  return m_header.m_hWnd ? &m_header : nullptr;
}

int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
BOOL CListCtrl::SetItemCount(int count) { return SetItemCountEx(count, 0); }
BOOL CListCtrl::SetItemCountEx(int count, DWORD flags) {
  // For a virtual list (LVS_OWNERDATA) this sets the number of items, and the flags control
  // repainting and scrolling. For an ordinary list it only reserves room and adds no items.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), static_cast<LPARAM>(flags)));
}
int CListCtrl::InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, L(item))); }
int CListCtrl::InsertItem(int index, const char16_t* text) {
  return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0);
}
int CListCtrl::InsertItem(int index, const char16_t* text, int image) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0);
}
// The other short forms end here. Values whose mask bit is missing are ignored, so the zeros they
// pass change nothing. The returned index may differ from the one asked for if the list sorts
// itself.
int CListCtrl::InsertItem(UINT mask, int index, const char16_t* text, UINT state, UINT stateMask, int image,
                          LPARAM lParam) {
  LVITEMW item{};
  item.mask = mask;
  item.iItem = index;
  item.pszText = const_cast<char16_t*>(text);
  item.state = state;
  item.stateMask = stateMask;
  item.iImage = image;
  item.lParam = lParam;
  return InsertItem(&item);
}
BOOL CListCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
BOOL CListCtrl::GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, L(item))); }
BOOL CListCtrl::SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, L(item))); }
// Sub-item 0 is the item itself. Only fields named in mask are applied, and of the state only the
// bits in stateMask.
BOOL CListCtrl::SetItem(int index, int subItem, UINT mask, const char16_t* text, int image, UINT state,
                        UINT stateMask, LPARAM lParam) {
  LVITEMW item{};
  item.mask = mask;
  item.iItem = index;
  item.iSubItem = subItem;
  item.pszText = const_cast<char16_t*>(text);
  item.iImage = image;
  item.state = state;
  item.stateMask = stateMask;
  item.lParam = lParam;
  return SetItem(&item);
}
int CListCtrl::GetItemText(int index, int subItem, char16_t* buffer, int capacity) const {
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = capacity;
  // The row goes in WPARAM, so iItem stays unset. The capacity counts the terminator, and the
  // result is the number of characters copied without it.
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), L(&item)));
}
CString CListCtrl::GetItemText(int index, int subItem) const {
  // Grows until the text fits, as the control copies only what fits.
  for (int capacity = 256; capacity <= (1 << 20); capacity *= 4) {
    // A fresh zeroed buffer for each round, so a read that writes nothing still leaves an empty,
    // terminated string.
    std::vector<char16_t> buffer(static_cast<size_t>(capacity), 0);
    int n = GetItemText(index, subItem, buffer.data(), capacity);
    // A completely filled buffer may mean the text was cut, so it is retried. A text of 255
    // characters fills the 256-slot buffer, 255 < 255 fails, and the next round uses 1024.
    if (n < capacity - 1) return CString(buffer.data());
  }
  // Reached when the text fills even the largest buffer of 1048576 characters; the result is then
  // empty, not shortened.
  return CString();
}
BOOL CListCtrl::SetItemText(int index, int subItem, const char16_t* text) {
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = const_cast<char16_t*>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), L(&item)));
}
DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // Returns 0 both for a failed read and for an item whose data is 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  // With only LVIF_PARAM in the mask, the null text and the zeros leave the rest of the item as it
  // was.
  return SetItem(index, 0, LVIF_PARAM, nullptr, 0, 0, 0, static_cast<LPARAM>(data));
}
UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}
// Changes only the bits set in mask. For example, state 0 with mask LVIS_SELECTED clears the
// selection and keeps the focus.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  // An index of -1 applies the change to all items; widening through intptr_t keeps the sign, so
  // the control sees -1.
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(static_cast<intptr_t>(index)), L(&item)));
}
// The state image number sits in bits 12 to 15, where 1 is an empty box and 2 a ticked one. A
// state of 0x2000 shifted by 12 gives 2, so it is checked; 0 means no box at all and counts as
// unchecked.
BOOL CListCtrl::GetCheck(int index) const { return (GetItemState(index, LVIS_STATEIMAGEMASK) >> 12) == 2; }
BOOL CListCtrl::SetCheck(int index, BOOL check) {
  // Puts the image number back in place: 2 becomes 0x2000 and 1 becomes 0x1000.
  return SetItemState(index, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
}
int CListCtrl::GetNextItem(int start, int flags) const {
  // The search leaves out start itself, so begin with -1 to include item 0 and pass each result
  // back in to go on. It returns -1 when nothing more matches.
  return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(static_cast<intptr_t>(start)), flags));
}
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
int CListCtrl::GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
int CListCtrl::SetSelectionMark(int index) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, index)); }

BOOL CListCtrl::GetItemRect(int index, RECT* rect, UINT code) const {
  if (!rect) return FALSE;
  // The rectangle is input as well as output: the message reads the wanted part of the item from
  // left and then overwrites it. It must be set again before each call.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), L(rect)));
}
BOOL CListCtrl::GetSubItemRect(int index, int subItem, int code, RECT* rect) const {
  if (!rect) return FALSE;
  // Here top carries the sub-item and left the wanted part; both are replaced by coordinates on
  // success.
  rect->top = subItem;
  rect->left = code;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), L(rect)));
}
int CListCtrl::HitTest(POINT pt, UINT* flags) const {
  // Starts with no flags and item -1, and the control fills in the rest. The point is in client
  // coordinates.
  LVHITTESTINFO info{pt, 0, -1, 0};
  int item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, L(info))); }
int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) const {
  return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, L(info)));
}
BOOL CListCtrl::EnsureVisible(int index, BOOL partialOk) {
  // With partialOk set, an item that is already partly visible is not scrolled further.
  return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk));
}
int CListCtrl::GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
int CListCtrl::GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
SIZE CListCtrl::ApproximateViewRect(SIZE size, int count) const {
  // A count of -1 stands for the current number of items. Width and height share one LPARAM as
  // 16-bit halves, and the answer is packed the same way.
  LRESULT r = SendMessage(LVM_APPROXIMATEVIEWRECT, static_cast<WPARAM>(static_cast<intptr_t>(count)),
                          MAKELPARAM(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
  return SIZE{LOWORD(static_cast<uintptr_t>(r)), HIWORD(static_cast<uintptr_t>(r))};
}
BOOL CListCtrl::GetViewRect(RECT* rect) const { return static_cast<BOOL>(SendMessage(LVM_GETVIEWRECT, 0, L(rect))); }
BOOL CListCtrl::GetItemPosition(int index, POINT* pt) const {
  return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(index), L(pt)));
}
BOOL CListCtrl::GetOrigin(POINT* pt) const { return static_cast<BOOL>(SendMessage(LVM_GETORIGIN, 0, L(pt))); }
BOOL CListCtrl::Scroll(SIZE size) {
  return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy));
}
BOOL CListCtrl::RedrawItems(int first, int last) {
  // Only marks the items for repainting; they are drawn when the window next handles WM_PAINT.
  return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
}
BOOL CListCtrl::Update(int index) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(index))); }
BOOL CListCtrl::Arrange(UINT code) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, code)); }

HIMAGELIST CListCtrl::SetImageList(CImageList* list, int which) {
  // Under the Win32 rules a list view destroys its image lists with itself unless it has
  // LVS_SHAREIMAGELISTS. As the CImageList also destroys its handle, the list view needs that
  // style or the CImageList must be detached.
  return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which),
                                                  reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}
HIMAGELIST CListCtrl::GetImageList(int which) const {
  return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}
DWORD CListCtrl::SetExtendedStyle(DWORD styles) {
  // A WPARAM of 0 means that all extended styles are replaced. To add one, combine it with
  // GetExtendedStyle first.
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(styles)));
}
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR)); }
BOOL CListCtrl::SetBkColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, color)); }
COLORREF CListCtrl::GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR)); }
BOOL CListCtrl::SetTextColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, color)); }
COLORREF CListCtrl::GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR)); }
BOOL CListCtrl::SetTextBkColor(COLORREF color) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, color)); }
int CListCtrl::GetStringWidth(const char16_t* text) const {
  return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, L(text)));
}
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
  // The compare function receives the lParam values of two items, not their indexes, with data as
  // its third argument. Item data must therefore be set before sorting.
  return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}
int CListCtrl::FindItem(LVFINDINFOW* find, int start) const {
  // The search begins after start, and -1 begins at the first item. The result is -1 if nothing
  // matches.
  return static_cast<int>(SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(static_cast<intptr_t>(start)), L(find)));
}

// ---- CTreeCtrl ----

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kTreeViewClass, u"", style, rect, parent, id);
}
HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTW* insert) {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, L(insert)));
}
// Fills the insert struct for the overload above. The mask decides which item fields count, while
// parent and after are used regardless of it.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, const char16_t* text, int image, int selectedImage, UINT state,
                                UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = mask;
  ins.item.pszText = const_cast<char16_t*>(text);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selectedImage;
  ins.item.state = state;
  ins.item.stateMask = stateMask;
  ins.item.lParam = lParam;
  return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(const char16_t* text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}
HTREEITEM CTreeCtrl::InsertItem(const char16_t* text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
  // Both image bits are set because an item without its own selected image would show image 0
  // while selected.
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, L(item))); }
// TVI_ROOT stands for the whole tree, so one message removes everything.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, L(item))); }
BOOL CTreeCtrl::GetItem(TVITEMW* item) const { return static_cast<BOOL>(SendMessage(TVM_GETITEMW, 0, L(item))); }
BOOL CTreeCtrl::SetItem(TVITEMW* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, L(item))); }
// The one setter behind text, data, image and state: each caller names its field in mask, and the
// other arguments are ignored.
BOOL CTreeCtrl::SetItem(HTREEITEM h, UINT mask, const char16_t* text, int image, int selectedImage, UINT state,
                        UINT stateMask, LPARAM lParam) {
  TVITEMW item{};
  item.mask = mask;
  item.hItem = h;
  item.pszText = const_cast<char16_t*>(text);
  item.iImage = image;
  item.iSelectedImage = selectedImage;
  item.state = state;
  item.stateMask = stateMask;
  item.lParam = lParam;
  return SetItem(&item);
}
// Reads with growing buffers like CListCtrl::GetItemText, but this message reports only success,
// so the length has to be measured in the buffer.
CString CTreeCtrl::GetItemText(HTREEITEM h) const {
  for (int capacity = 256; capacity <= (1 << 20); capacity *= 4) {
    std::vector<char16_t> buffer(static_cast<size_t>(capacity), 0);
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = h;
    item.pszText = buffer.data();
    item.cchTextMax = capacity;
    // A failed read, such as for an invalid item, ends the loop at once, since a larger buffer
    // would not help.
    if (!GetItem(&item)) return CString();
    // Text that fills the buffer may have been cut and is read again: 255 characters in 256 slots
    // lead to a second read with 1024.
    if (std::char_traits<char16_t>::length(buffer.data()) < static_cast<size_t>(capacity - 1)) return CString(buffer.data());
  }
  return CString();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM h, const char16_t* text) { return SetItem(h, TVIF_TEXT, text, 0, 0, 0, 0, 0); }
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM h) const {
  TVITEMW item{};
  item.mask = TVIF_PARAM;
  item.hItem = h;
  // As in the list view, 0 means either a failed read or stored data of 0.
  return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM h, DWORD_PTR data) {
  return SetItem(h, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(data));
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM h, int& image, int& selectedImage) const {
  TVITEMW item{};
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = h;
  // On failure the caller's two variables keep their earlier values, so check the result before
  // using them.
  if (!GetItem(&item)) return FALSE;
  image = item.iImage;
  selectedImage = item.iSelectedImage;
  return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM h, int image, int selectedImage) {
  return SetItem(h, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, selectedImage, 0, 0, 0);
}
UINT CTreeCtrl::GetItemState(HTREEITEM h, UINT mask) const {
  return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, W(h), static_cast<LPARAM>(mask)));
}
// State bits outside mask are left as they are.
BOOL CTreeCtrl::SetItemState(HTREEITEM h, UINT state, UINT mask) { return SetItem(h, TVIF_STATE, nullptr, 0, 0, state, mask, 0); }
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM h) const {
  TVITEMW item{};
  item.mask = TVIF_CHILDREN;
  item.hItem = h;
  // Reports the item's child flag, which a program can set before it inserts any children, so
  // GetChildItem may still return null after TRUE.
  return GetItem(&item) && item.cChildren;
}
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM h, UINT code) const {
  // The navigation methods below differ only in the code they send. Those that look for a
  // tree-wide item, such as the root or the selection, pass a null handle, and a null result means
  // there is no such item.
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, L(h)));
}
HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM h) const { return GetNextItem(h, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM h) const { return GetNextItem(h, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM h) const { return GetNextItem(h, TVGN_NEXTVISIBLE); }
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM h) const { return GetNextItem(h, TVGN_PREVIOUSVISIBLE); }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
BOOL CTreeCtrl::Select(HTREEITEM h, UINT code) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, code, L(h))); }
// A null item clears the selection.
BOOL CTreeCtrl::SelectItem(HTREEITEM h) { return Select(h, TVGN_CARET); }
// Only moves the drop highlight and leaves the selection alone. Pass null to remove the highlight
// when a drag ends.
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM h) { return Select(h, TVGN_DROPHILITE); }
BOOL CTreeCtrl::SelectSetFirstVisible(HTREEITEM h) { return Select(h, TVGN_FIRSTVISIBLE); }
BOOL CTreeCtrl::EnsureVisible(HTREEITEM h) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, L(h))); }
// Sorts only the direct children of h by their text; deeper levels need their own calls.
BOOL CTreeCtrl::SortChildren(HTREEITEM h) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, L(h))); }
BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* sort) {
  // The struct names the parent, the compare function and a value for it; as in the list view, the
  // function receives the items' lParam values.
  return static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, L(sort)));
}
HTREEITEM CTreeCtrl::HitTest(POINT pt, UINT* flags) const {
  TVHITTESTINFO info{pt, 0, nullptr};
  HTREEITEM item = HitTest(&info);
  // The flags tell which part of the item was hit, or on which side of the client area the point
  // fell.
  if (flags) *flags = info.flags;
  return item;
}
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, L(info)));
}
BOOL CTreeCtrl::GetItemRect(HTREEITEM h, RECT* rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  static_assert(sizeof(HTREEITEM) <= sizeof(RECT));
  // The message expects the item handle in the first bytes of the rectangle it will fill. Copying
  // the bytes avoids writing a handle through a pointer to another type, and the assertion ensures
  // that it fits.
  std::memcpy(rect, &h, sizeof h);
  // Fails when the item is hidden under a collapsed parent. The rectangle may then still hold the
  // handle's bytes, so do not use it without checking the result.
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), L(rect)));
}
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
// Counts how many items fit in the window, not how many the tree holds or shows.
UINT CTreeCtrl::GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT)); }
void CTreeCtrl::SetIndent(UINT indent) { SendMessage(TVM_SETINDENT, indent); }
int CTreeCtrl::GetItemHeight() const { return static_cast<int>(SendMessage(TVM_GETITEMHEIGHT)); }
// Returns the previous height. A height of -1 restores the default.
int CTreeCtrl::SetItemHeight(int height) { return static_cast<int>(SendMessage(TVM_SETITEMHEIGHT, static_cast<WPARAM>(height))); }
HIMAGELIST CTreeCtrl::SetImageList(CImageList* list, int which) {
  // Returns the previous list. A tree view does not destroy its image lists, so the CImageList
  // stays the owner and must outlive the control's use of it.
  return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(which),
                                                  reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}
HIMAGELIST CTreeCtrl::GetImageList(int which) const {
  return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(which)));
}
COLORREF CTreeCtrl::SetBkColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, color)); }
COLORREF CTreeCtrl::SetTextColor(COLORREF color) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, color)); }

// ---- CTabCtrl ----

BOOL CTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(kTabControlClass, u"", style, rect, parent, id);
}
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::InsertItem(int index, TCITEMW* item) {
  return static_cast<int>(SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), L(item)));
}
int CTabCtrl::InsertItem(int index, const char16_t* text) {
  // Only the text is marked as valid, so the tab gets no image and its data stays 0.
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<char16_t*>(text);
  return InsertItem(index, &item);
}
BOOL CTabCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
BOOL CTabCtrl::GetItem(int index, TCITEMW* item) const {
  return static_cast<BOOL>(SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), L(item)));
}
BOOL CTabCtrl::SetItem(int index, TCITEMW* item) {
  return static_cast<BOOL>(SendMessage(TCM_SETITEMW, static_cast<WPARAM>(index), L(item)));
}
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
// Returns the tab selected before, or -1. The control sends no TCN_SELCHANGE for this, so the
// caller must switch the visible page itself.
int CTabCtrl::SetCurSel(int index) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index))); }
BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
  return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), L(rect)));
}
int CTabCtrl::HitTest(TCHITTESTINFO* info) const { return static_cast<int>(SendMessage(TCM_HITTEST, 0, L(info))); }
// Changes rect in place. TRUE turns a wanted display area into the window size that surrounds it,
// and FALSE turns a window rectangle into the area left below the tabs.
void CTabCtrl::AdjustRect(BOOL larger, RECT* rect) { SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), L(rect)); }
HIMAGELIST CTabCtrl::SetImageList(CImageList* list) {
  // Null removes the images, and the previous handle is returned. The tab control does not take
  // ownership of the list.
  return reinterpret_cast<HIMAGELIST>(SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr)));
}

}  // namespace plat
