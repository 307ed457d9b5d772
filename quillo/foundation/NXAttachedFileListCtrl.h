// The attachment list of the message pages: a small-icon list with one item
// per file (the shell's icon for its type, the file name painted by the
// list itself so that pictograms show as glyphs), the full path of every
// item, a height that follows its items, a cut-down form with a "..."
// marker, arrow keys that hand the focus to the neighbouring fields, and
// the page's attachment commands: open with the shell, save a copy, remove.
// Every tap asks the page for its context menu. UI thread only.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/framework/Collections.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/ListCtrls.h"
#include "quillo/foundation/NXEllipsisMarker.h"

// Position of the last `ch` in `text`, none when it does not occur.
std::optional<size_t> FindLastChar(std::u16string_view text, char16_t ch);

class NXAttachedFileListCtrl : public plat::CListCtrl {
 public:
  NXAttachedFileListCtrl() = default;
  ~NXAttachedFileListCtrl() override;

  // Gives the list its 32 x 32 icon list unless it has one.
  void EnsureImageList();
  // Empties the list and fills it again while hidden; with `labelRow` the
  // label row comes first (and is shown even without paths).
  void SetAttachments(const plat::CStringArray& paths, bool labelRow);
  // The grey label row as item 0, with an empty path.
  void AddLabelRow(int attachments);
  // `index` -1 appends. The new item is selected and focused.
  void AddAttachment(const char16_t* path, int index, bool adjust);
  // The shell's small icon for the path's extension, fetched once per
  // extension and owned by the list; null when the shell has none.
  plat::HICON GetFileIcon(const char16_t* path);
  bool ContainsPath(const char16_t* path) const;
  // The full path of an item (empty for the label row or a bad index).
  plat::CString GetPath(int index) const;
  int GetPathCount() const { return static_cast<int>(m_paths.GetSize()); }

  // The first selected item, -1 when none.
  int GetSelectedIndex() const;
  // Below 0: the last item; past the end: item 0.
  void SelectItem(int index);
  // The first item on the part of the list that the parent shows.
  void SelectFirstVisibleItem();
  void SelectLastItem();
  int GetRowCount() const;

  void DeleteAttachment(int index);
  void DeleteAllAttachments();
  // Removes the selected item and fits the height; its index, or -1.
  int RemoveSelected();

  // Keeps the first `rows` rows and shows the marker; a list with no more
  // rows than that stays as it is.
  void TruncateToRows(int rows);
  bool IsTruncated() const { return m_truncated; }
  void ResetTruncation();

  // Asks, then hands the selected file to the shell (a stored message is
  // refused: it is imported, not opened).
  void OpenSelected();
  // Copies the selected file where the user chooses.
  void SaveSelectedAs();

  // Lays the items out again and asks the parent to fit the list
  // (CalcWindowRect) when notifying is on.
  void AdjustHeight();
  // Asks the parent (WM_NX_FIELDEDGE) and moves the focus when it answers 0.
  void MoveFocusOut(plat::HWND target, int direction);

  void SetNotifyParentOnResize(bool on) { m_notifyParentOnResize = on; }
  void SetUpFocusWnd(plat::HWND wnd) { m_upFocus = wnd; }
  void SetDownFocusWnd(plat::HWND wnd) { m_downFocus = wnd; }
  void SetLeftFocusWnd(plat::HWND wnd) { m_leftFocus = wnd; }
  void SetViewMode(bool on) { m_viewMode = on; }
  bool IsViewMode() const { return m_viewMode; }
  bool HasLabelRow() const { return m_labelRow != 0; }

  // adjustBorder: the rectangle the items need, in client coordinates.
  void CalcWindowRect(plat::RECT* clientRect, plat::UINT adjustType = adjustBorder) override;
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

 protected:
  void PreSubclassWindow() override;

  void OnPaint();
  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  plat::UINT OnGetDlgCode();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnSize(plat::UINT type, int cx, int cy);
  void OnReflectClick(plat::NMHDR* nm, plat::LRESULT* result);
  void OnReflectReturn(plat::NMHDR* nm, plat::LRESULT* result);
  void OnReflectSetFocus(plat::NMHDR* nm, plat::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  void PaintItem(plat::CDC* dc, int index, bool focused);
  void PostContextMenu(plat::POINT clientPoint);
  void PlaceEllipsis();
  // Removes one image and moves the images of later items down.
  void RemoveIcon(int image);
  // Back from the label row's 1 x 1 list to the icon list.
  void RestoreIconList();

  plat::CImageList m_icons;
  plat::CStringArray m_paths;
  bool m_notifyParentOnResize = true;
  NXEllipsisMarker m_ellipsis;
  plat::POINT m_tapPoint{0, 0};
  bool m_truncated = false;
  bool m_viewMode = false;
  plat::HWND m_upFocus = nullptr;
  plat::HWND m_downFocus = nullptr;
  plat::HWND m_leftFocus = nullptr;
  int m_labelRow = 0;
  std::map<std::u16string, plat::HICON> m_iconsByExtension;
  plat::CBitmap m_labelBitmap;
  bool m_labelImages = false;  // m_icons holds only the label bitmap
};
