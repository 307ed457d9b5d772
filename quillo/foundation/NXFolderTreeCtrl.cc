/*
 * Shows mail folders as tree items and finds them again by what each item stores. InsertFolder
 * puts the folder id in the item's data and a picture index chosen by FolderImageForKind; searches
 * walk the items comparing one or the other. The selection queries take the id from the selected
 * item and ask the data layer for the current record, so name and kind are not read from the tree.
 * OnLButtonDown decides between menu, opening and closing before the base class handles the press.
 */
#include "quillo/foundation/NXFolderTreeCtrl.h"

#include "platform/shell/Shell.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"

using plat::TRUE;

namespace {

constexpr plat::UINT kFolderBitmap = 301;
constexpr int kImageWidth = 32;
// Pixels of this colour in the bitmap become transparent in the image list.
constexpr plat::COLORREF kMaskColour = 0x00FF00FF;

}  // namespace

// The index follows the bitmap, not the order of the kinds. FindSubfolderParent relies on inbox
// being 0 and sent being 1, so a change here must be matched there. Unknown kinds share the inbox
// picture.
int FolderImageForKind(uint32_t kind) {
  switch (kind) {
    case kFolderInbox: return 0;
    case kFolderSent: return 1;
    case kFolderDrafts: return 3;
    case kFolderOutbox: return 2;
    case kFolderPartial: return 5;
    case kFolderUserInbox:
    case kFolderUserSent: return 4;
    default: return 0;
  }
}

BEGIN_MESSAGE_MAP(NXFolderTreeCtrl, plat::CTreeCtrl)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

plat::BOOL NXFolderTreeCtrl::PreCreateWindow(plat::CREATESTRUCTW& cs) {
  // Keeps the selected folder marked while another window has the focus.
  cs.style |= plat::TVS_SHOWSELALWAYS;
  return plat::CTreeCtrl::PreCreateWindow(cs);
}

void NXFolderTreeCtrl::PreSubclassWindow() {
  plat::CTreeCtrl::PreSubclassWindow();
  CreateImageList();
}

void NXFolderTreeCtrl::CreateImageList() {
  // Dropping the old list first allows repeated calls. A tree control does not own its normal
  // image list, so images_ has to live as long as the window uses it.
  images_.DeleteImageList();
  if (images_.Create(kFolderBitmap, kImageWidth, 0, kMaskColour)) SetImageList(&images_, plat::TVSIL_NORMAL);
}

plat::HTREEITEM NXFolderTreeCtrl::InsertFolder(const NXFolderInfo* info, plat::HTREEITEM parent) {
  if (!info) return nullptr;
  plat::TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = nullptr;
  insert.item.mask = plat::TVIF_TEXT | plat::TVIF_IMAGE | plat::TVIF_SELECTEDIMAGE | plat::TVIF_STATE | plat::TVIF_PARAM;
  // PrepareItem may point the text elsewhere; this copy lives until the insert.
  std::u16string text = info->name;
  // The item only points into the local string. An override of PrepareItem that sets another
  // pointer must keep that buffer alive until InsertItem returns.
  insert.item.pszText = text.data();
  insert.item.lParam = info->folderId;
  // Both indices are set, as a separate selected picture would otherwise make the folder change
  // its look when selected.
  insert.item.iImage = insert.item.iSelectedImage = FolderImageForKind(info->kind);
  PrepareItem(&insert, info);
  return InsertItem(&insert);
}

void NXFolderTreeCtrl::PrepareItem(plat::TVINSERTSTRUCTW*, const NXFolderInfo*) {}

// The base tree has nothing to refresh and reports success; the tap handler ignores the result.
bool NXFolderTreeCtrl::UpdateFolder(uint32_t) { return true; }

// Looks at the top level only and does not enter subfolders; FindChildItem likewise covers just
// the direct children of one parent.
plat::HTREEITEM NXFolderTreeCtrl::FindTopLevelItem(uint32_t folderId) const {
  for (plat::HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item))
    if (GetItemData(item) == folderId) return item;
  return nullptr;
}

plat::HTREEITEM NXFolderTreeCtrl::FindChildItem(uint32_t folderId, plat::HTREEITEM parent) const {
  if (!parent) return nullptr;
  for (plat::HTREEITEM item = GetChildItem(parent); item; item = GetNextSiblingItem(item))
    if (GetItemData(item) == folderId) return item;
  return nullptr;
}

plat::HTREEITEM NXFolderTreeCtrl::FindSubfolderParent(uint32_t kind) const {
  // Items do not store their kind, so the parent is found by its picture: a user folder of the
  // sent family looks for image 1, which FolderImageForKind gives to the sent folder.
  int wanted = kind == kFolderUserInbox ? 0 : kind == kFolderUserSent ? 1 : -1;
  if (wanted < 0) return nullptr;
  for (plat::HTREEITEM item = GetRootItem(); item; item = GetNextSiblingItem(item)) {
    int image = 0, selected = 0;
    if (GetItemImage(item, image, selected) && image == wanted) return item;
  }
  return nullptr;
}

bool NXFolderTreeCtrl::SelectFolder(uint32_t folderId) {
  plat::HTREEITEM root = GetRootItem();
  // Selected before the search, so that a missing id leaves the root selected.
  SelectItem(root);
  // Depth first; climbing one level is enough for a two-level tree.
  for (plat::HTREEITEM item = root; item;) {
    if (GetItemData(item) == folderId) {
      SelectItem(item);
      return true;
    }
    if (plat::HTREEITEM child = GetChildItem(item)) {
      item = child;
    } else if (plat::HTREEITEM next = GetNextSiblingItem(item)) {
      item = next;
    } else {
      // With Inbox holding A and B, followed by Sent, the walk goes Inbox, A, B, then climbs to
      // Inbox and on to Sent. A last top-level item has no parent, which ends the loop.
      plat::HTREEITEM parent = GetParentItem(item);
      item = parent ? GetNextSiblingItem(parent) : nullptr;
    }
  }
  return false;
}

bool NXFolderTreeCtrl::GetSelectedFolderId(uint32_t* id) const {
  plat::HTREEITEM item = GetSelectedItem();
  if (!item) return false;
  *id = static_cast<uint32_t>(GetItemData(item));
  return true;
}

// The name ends up empty when nothing is selected or the record cannot be read.
void NXFolderTreeCtrl::GetSelectedFolderName(std::u16string* name) const {
  name->clear();
  uint32_t id = 0;
  NXFolderInfo info;
  if (GetSelectedFolderId(&id) && GetFolderInfo(id, &info)) *name = info.name;
}

bool NXFolderTreeCtrl::GetSelectedFolderKind(uint32_t* kind) const {
  uint32_t id = 0;
  NXFolderInfo info;
  if (!GetSelectedFolderId(&id) || !GetFolderInfo(id, &info)) return false;
  *kind = info.kind;
  return true;
}

bool NXFolderTreeCtrl::IsSelectedTopLevelFolder() const {
  uint32_t kind = 0;
  // Depends on the special kinds being numbered below kFolderUserInbox. A kind that cannot be read
  // counts as not top-level.
  return GetSelectedFolderKind(&kind) && kind < kFolderUserInbox;
}

void NXFolderTreeCtrl::EnsureSelectionVisible() {
  EnsureVisible(GetSelectedItem());
  // Making a deep or long item visible may scroll the tree sideways; this brings it back to the
  // left edge.
  SendMessage(plat::WM_HSCROLL, plat::SB_LEFT, 0);
}

void NXFolderTreeCtrl::OnLButtonDown(plat::UINT flags, plat::POINT pt) {
  plat::UINT hitFlags = 0;
  plat::HTREEITEM item = HitTest(pt, &hitFlags);
  plat::SHRGINFO gesture{sizeof(plat::SHRGINFO), GetSafeHwnd(), pt, plat::SHRG_RETURNCMD};
  if (plat::SHRecognizeGesture(&gesture) == plat::GN_CONTEXTMENU) {
    // HitTest can also return an item for a point beside its label, so the flags limit the menu to
    // the item itself. A hold returns in either case without opening or closing the folder.
    if (item && (hitFlags & plat::TVHT_ONITEM)) {
      Select(item, plat::TVGN_CARET);
      // The window layer's tree knows no tap-and-hold: the held folder asks
      // for its menu, as the phone's tree does.
      plat::POINT screen = pt;
      ClientToScreen(&screen);
      SendMessage(plat::WM_CONTEXTMENU, reinterpret_cast<plat::WPARAM>(GetSafeHwnd()),
                  plat::MAKELPARAM(static_cast<plat::WORD>(screen.x), static_cast<plat::WORD>(screen.y)));
    }
    return;
  }
  if (item) {
    uint32_t id = static_cast<uint32_t>(GetItemData(item));
    NXFolderInfo info;
    if (GetFolderInfo(id, &info) && info.kind < kFolderUserInbox) {
      const bool expanded = (GetItemState(item, plat::TVIS_EXPANDED) & plat::TVIS_EXPANDED) != 0;
      // A closed folder opens at the first tap. An open one closes only if it was already
      // selected; otherwise the tap merely selects it. UpdateFolder follows the change, so an
      // override sees the new state.
      if (!expanded) {
        Expand(item, plat::TVE_EXPAND);
        UpdateFolder(id);
      } else if (GetSelectedItem() == item) {
        Expand(item, plat::TVE_COLLAPSE);
        UpdateFolder(id);
      }
    }
    // Must come after the test above, which needs the selection as it was before this tap; done
    // earlier, a tap on any open folder would close it.
    SelectItem(item);
  }
  plat::CTreeCtrl::OnLButtonDown(flags, pt);
}
