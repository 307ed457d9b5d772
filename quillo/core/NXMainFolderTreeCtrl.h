// The main window's folder tree (control 1104): the folder texts carry the
// unread count ("受信箱 (3)"), "[+]" while a collapsed folder hides unread
// mail in its sub-folders, and such items are bold with the count drawn in
// blue. Left and right keys move between the main window's panes. Rebuilt on
// every account switch. UI thread only.
#pragma once
#include <map>
#include <string>

#include "quillo/foundation/NXFolderTreeCtrl.h"

namespace plat {
class CDC;
class CFont;
}  // namespace plat

// The item text of a folder: its name, the unread count and the "[+]" mark.
std::u16string FolderItemText(const std::u16string& name, uint32_t unread, bool unreadBelow, bool expanded);

// Inserts the user folders of the inbox (0) or the sent folder (1) under the
// parent item and sorts them by text.
void InsertUserFolders(NXFolderTreeCtrl* tree, int folder, plat::HTREEITEM parent);

class NXMainFolderTreeCtrl : public NXFolderTreeCtrl {
 public:
  NXMainFolderTreeCtrl() = default;

  // The windows that the left key (selector) and the right key and Enter
  // (message list) go to.
  void SetNeighbours(plat::HWND selector, plat::HWND list) {
    selector_ = selector;
    list_ = list;
  }
  // Empties the tree and fills it with the current account's folders; the
  // inbox ends up selected.
  void Rebuild();
  void RenameSelectedItem(const std::u16string& name);
  // Folder ids of the bold items and their unread counts.
  const std::map<uint32_t, uint32_t>& BoldFolders() const { return bold_; }
  // The item's text as painted, in the tree's client coordinates: a bold
  // item's name and count in the bold font. False when the item is not shown.
  bool GetDrawnTextRect(plat::HTREEITEM item, plat::RECT* r);

  void PrepareItem(plat::TVINSERTSTRUCTW* insert, const NXFolderInfo* info) override;
  bool UpdateFolder(uint32_t folderId) override;

 protected:
  void OnKeyDown(plat::UINT ch, plat::UINT repeat, plat::UINT flags);
  void OnPaint();
  void OnContextMenu(plat::CWnd* wnd, plat::POINT pt);
  void OnReturn(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnCustomDraw(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnItemExpanded(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnGoToInbox();
  void OnGoToSent();
  DECLARE_MESSAGE_MAP()

 private:
  void GoTo(plat::HTREEITEM item);
  // Where a bold item's name and count go, with the bold font selected in
  // the DC: the name gives way (ending in "...") so the count is whole.
  struct BoldLayout {
    plat::RECT item;      // the control's text rectangle
    plat::RECT name;      // the band of the name
    plat::POINT count;    // where the count starts
    plat::SIZE countSize;
    std::u16string nameText;
    std::u16string countText;
  };
  bool LayOutBoldItem(plat::CDC* dc, plat::HTREEITEM item, BoldLayout* out);
  void PaintBoldItem(plat::CDC* dc, plat::HTREEITEM item, bool selected);
  // Selects a bold copy of the tree's font (kept by the caller) into the
  // DC; the font it replaced.
  plat::CFont* SelectBoldFont(plat::CDC* dc, plat::CFont* bold);

  plat::HWND selector_ = nullptr;
  plat::HWND list_ = nullptr;
  std::map<uint32_t, uint32_t> bold_;
  plat::HTREEITEM inbox_ = nullptr;
  plat::HTREEITEM sent_ = nullptr;
  std::u16string prepared_;  // the decorated text of the item being prepared
};
