// Framework wrappers of the image list and of the list, header, tree and tab
// controls: thin CWnd classes whose calls send the controls' messages
// (platform/controls). A CImageList owns its list and destroys it with
// itself; the controls never destroy the image lists given to them.
// UI thread only.
#pragma once
#include "platform/controls/Header.h"
#include "platform/controls/ListView.h"
#include "platform/controls/TabControl.h"
#include "platform/controls/TreeView.h"
#include "platform/drawing/ImageList.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"

namespace plat {

using DWORD_PTR = uintptr_t;

// Copying is deleted because two objects over one handle would both destroy the list. To pass
// ownership on, use Detach on one object and Attach on the other.
class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)
 public:
  // Null until a Create or Attach succeeds. Assigning it directly leaves the list held before
  // without an owner.
  HIMAGELIST m_hImageList = nullptr;

  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // A strip bitmap of the resource handle cut into cells `cx` wide; pixels
  // of `mask` (CLR_NONE: none) are transparent.
  BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST list);
  // Gives the list up without destroying it; from then on the caller has to destroy it.
  HIMAGELIST Detach();
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // Lends the handle where an HIMAGELIST is expected. The object keeps ownership, so the handle is
  // dead once the object is gone.
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  int GetImageCount() const;
  int Add(CBitmap* bitmap, CBitmap* mask);
  int Add(CBitmap* bitmap, COLORREF mask);
  int Add(HICON icon);
  BOOL Replace(int index, CBitmap* bitmap, CBitmap* mask);
  // Returns the image index, unlike the bitmap form with its BOOL: 0 is a success here and -1 the
  // failure, so don't test it as a truth value.
  int Replace(int index, HICON icon);
  // Later images move down by one, so image numbers stored in control items must be adjusted.
  // After removing image 1, the former image 3 is image 2.
  BOOL Remove(int index);
  HICON ExtractIcon(int index);
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style);
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const;
  BOOL GetImageSize(int* cx, int* cy) const;
};

class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const;
  int InsertItem(int index, HDITEMW* item);
  BOOL DeleteItem(int index);
  // The caller sets the item's mask first to name the fields wanted; for text it also supplies the
  // buffer and its capacity.
  BOOL GetItem(int index, HDITEMW* item) const;
  BOOL SetItem(int index, HDITEMW* item);
  BOOL GetItemRect(int index, RECT* rect) const;
  HIMAGELIST SetImageList(CImageList* list);  // the previous list
  HIMAGELIST GetImageList() const;
};

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  CListCtrl() = default;
  // Declared here and not in the other control wrappers because only this one has a member of its
  // own, m_header, whose window belongs to the list.
  ~CListCtrl() override;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Columns.
  int InsertColumn(int index, const LVCOLUMNW* column);
  // The -1 defaults mean "not given" for the width and the sub-item, as 0 is a legal value for
  // both.
  int InsertColumn(int index, const char16_t* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int index);
  BOOL GetColumn(int index, LVCOLUMNW* column) const;
  BOOL SetColumn(int index, const LVCOLUMNW* column);
  int GetColumnWidth(int index) const;
  BOOL SetColumnWidth(int index, int width);  // LVSCW_AUTOSIZE, LVSCW_AUTOSIZE_USEHEADER
  // Const, yet it hands out the mutable m_header. The pointer is good only as long as this object,
  // and callers must not delete it.
  CHeaderCtrl* GetHeaderCtrl() const;

  // Items.
  int GetItemCount() const;
  BOOL SetItemCount(int count);  // owner data: the number of rows
  // The default flag avoids repainting every row when the count changes. Rows whose data changed
  // under the same count need RedrawItems.
  BOOL SetItemCountEx(int count, DWORD flags = LVSICF_NOINVALIDATEALL);
  int InsertItem(const LVITEMW* item);
  // Use the returned index for later calls: in a sorting list the row may land elsewhere than
  // asked. -1 means failure.
  int InsertItem(int index, const char16_t* text);
  int InsertItem(int index, const char16_t* text, int image);
  int InsertItem(UINT mask, int index, const char16_t* text, UINT state, UINT stateMask, int image, LPARAM lParam);
  // Rows after the deleted one move up, so delete several from the bottom. After deleting row 2,
  // the former row 5 is row 4.
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  BOOL GetItem(LVITEMW* item) const;
  BOOL SetItem(const LVITEMW* item);
  // The mask decides which of the arguments are used; the others are ignored. Within the state,
  // only bits in stateMask change.
  BOOL SetItem(int index, int subItem, UINT mask, const char16_t* text, int image, UINT state, UINT stateMask,
               LPARAM lParam);
  // Copies at most capacity - 1 units and a terminator; the units copied.
  int GetItemText(int index, int subItem, char16_t* buffer, int capacity) const;
  // Returns the whole text whatever its length, so prefer it where the fixed buffer of the other
  // overload might cut the text.
  CString GetItemText(int index, int subItem) const;
  BOOL SetItemText(int index, int subItem, const char16_t* text);
  // The value is an integer wide enough for a pointer. The row stores just the number, so whatever
  // it points to stays the caller's to free.
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  UINT GetItemState(int index, UINT mask) const;
  // Bits outside the mask keep their value. LVIS_SELECTED for both state and mask selects the row;
  // state 0 with the same mask deselects it.
  BOOL SetItemState(int index, UINT state, UINT mask);  // index -1: every item
  BOOL GetCheck(int index) const;
  // The check mark is kept in the row's state image, so the list needs LVS_EX_CHECKBOXES for it to
  // show and work.
  BOOL SetCheck(int index, BOOL check = TRUE);
  // The search begins after `start`, so -1 includes row 0. To walk the selected rows, pass each
  // result back as `start` until -1 comes.
  int GetNextItem(int start, int flags) const;
  UINT GetSelectedCount() const;
  int GetSelectionMark() const;
  int SetSelectionMark(int index);

  // Geometry.
  BOOL GetItemRect(int index, RECT* rect, UINT code) const;
  BOOL GetSubItemRect(int index, int subItem, int code, RECT* rect) const;
  // The point is in client coordinates; -1 means no row was hit. Pass `flags` to learn which part
  // was hit.
  int HitTest(POINT pt, UINT* flags = nullptr) const;
  int HitTest(LVHITTESTINFO* info) const;
  int SubItemHitTest(LVHITTESTINFO* info) const;
  BOOL EnsureVisible(int index, BOOL partialOk);
  int GetTopIndex() const;
  int GetCountPerPage() const;
  // The -1 defaults stand for the control's present size and its present number of rows.
  SIZE ApproximateViewRect(SIZE size = SIZE{-1, -1}, int count = -1) const;
  BOOL GetViewRect(RECT* rect) const;
  BOOL GetItemPosition(int index, POINT* pt) const;
  BOOL GetOrigin(POINT* pt) const;
  BOOL Scroll(SIZE size);
  // Both ends are included. The rows are only marked for repainting, so call UpdateWindow if they
  // must appear at once.
  BOOL RedrawItems(int first, int last);
  BOOL Update(int index);
  BOOL Arrange(UINT code);

  // Looks.
  HIMAGELIST SetImageList(CImageList* list, int which);  // the previous list
  HIMAGELIST GetImageList(int which) const;
  // Replaces the whole set of extended styles. To add one, combine it with GetExtendedStyle()
  // first, or the others are lost.
  DWORD SetExtendedStyle(DWORD styles);
  DWORD GetExtendedStyle() const;
  COLORREF GetBkColor() const;
  BOOL SetBkColor(COLORREF color);
  COLORREF GetTextColor() const;
  BOOL SetTextColor(COLORREF color);
  COLORREF GetTextBkColor() const;
  BOOL SetTextBkColor(COLORREF color);
  int GetStringWidth(const char16_t* text) const;

  // The callback receives the item data of two rows, not their indexes, so set the data before
  // sorting. Row indexes held elsewhere are stale afterwards.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
  int FindItem(LVFINDINFOW* find, int start = -1) const;

 private:
  // The header over its handle only: not in the handle map, never destroyed
  // by this object (the list destroys its header).
  mutable CHeaderCtrl m_header;
};

// Items are named by handles, not indexes, so a handle stays good when other items are inserted or
// sorted and dies only with its item.
class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert);
  HTREEITEM InsertItem(UINT mask, const char16_t* text, int image, int selectedImage, UINT state, UINT stateMask,
                       LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  HTREEITEM InsertItem(const char16_t* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(const char16_t* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  // Takes the whole branch with it, so handles kept to any descendant are dead as well.
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  BOOL Expand(HTREEITEM item, UINT code);

  BOOL GetItem(TVITEMW* item) const;
  BOOL SetItem(TVITEMW* item);
  BOOL SetItem(HTREEITEM item, UINT mask, const char16_t* text, int image, int selectedImage, UINT state,
               UINT stateMask, LPARAM lParam);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const char16_t* text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  BOOL SetItemState(HTREEITEM item, UINT state, UINT mask);
  BOOL ItemHasChildren(HTREEITEM item) const;

  // The code names the relation to follow, such as parent, child or next sibling; null means there
  // is no such item.
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
  HTREEITEM GetPrevVisibleItem(HTREEITEM item) const;
  HTREEITEM GetSelectedItem() const;
  HTREEITEM GetDropHilightItem() const;

  BOOL Select(HTREEITEM item, UINT code);
  // Selecting an item under a collapsed parent expands the parent to show it. Null clears the
  // selection.
  BOOL SelectItem(HTREEITEM item);
  BOOL SelectDropTarget(HTREEITEM item);
  BOOL SelectSetFirstVisible(HTREEITEM item);
  BOOL EnsureVisible(HTREEITEM item);
  BOOL SortChildren(HTREEITEM item);
  // The structure names the parent whose direct children are sorted; the callback compares their
  // item data.
  BOOL SortChildrenCB(const TVSORTCB* sort);

  HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* info) const;
  BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;
  UINT GetCount() const;
  // Counts the rows that fit in the window, not the items that are expanded; GetCount gives the
  // number of items.
  UINT GetVisibleCount() const;
  UINT GetIndent() const;
  void SetIndent(UINT indent);
  int GetItemHeight() const;
  int SetItemHeight(int height);
  HIMAGELIST SetImageList(CImageList* list, int which);  // the previous list
  HIMAGELIST GetImageList(int which) const;
  COLORREF SetBkColor(COLORREF color);
  COLORREF SetTextColor(COLORREF color);
};

// The control draws and selects tabs only. Showing the page that belongs to a tab is up to the
// owner.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetItemCount() const;
  int InsertItem(int index, TCITEMW* item);
  int InsertItem(int index, const char16_t* text);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  BOOL GetItem(int index, TCITEMW* item) const;
  BOOL SetItem(int index, TCITEMW* item);
  int GetCurSel() const;
  // Returns the previous selection. No TCN_SELCHANGE is sent for a change made this way, so the
  // caller must switch the page itself.
  int SetCurSel(int index);
  BOOL GetItemRect(int index, RECT* rect) const;
  int HitTest(TCHITTESTINFO* info) const;
  // Converts in place: `larger` TRUE turns a display area into the window rectangle needed around
  // it, FALSE turns a window rectangle into its display area.
  void AdjustRect(BOOL larger, RECT* rect);
  HIMAGELIST SetImageList(CImageList* list);  // the previous list
};

}  // namespace plat
