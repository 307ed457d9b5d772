#include "quillo/core/NXMainFolderTreeCtrl.h"

#include <algorithm>
#include <vector>

#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/MenuFunctions.h"

using plat::TRUE;

namespace {

constexpr plat::UINT kTopLevelMenu = 172;
constexpr plat::UINT kUserFolderMenu = 164;
constexpr plat::UINT kGoToInbox = 40148;
constexpr plat::UINT kGoToSent = 40149;
constexpr plat::COLORREF kCountColour = 0x00FF0000;
constexpr plat::COLORREF kWhite = 0x00FFFFFF;
constexpr int kNameHeight = 17;

bool IsUserFolder(uint32_t kind) { return kind == kFolderUserInbox || kind == kFolderUserSent; }

}  // namespace

std::u16string FolderItemText(const std::u16string& name, uint32_t unread, bool unreadBelow, bool expanded) {
  const bool mark = unreadBelow && !expanded;
  if (unread >= 1) {
    std::u16string text = name + u" (";
    for (char c : std::to_string(unread)) text += static_cast<char16_t>(c);
    text += u")";
    if (mark) text += u"[+]";
    return text;
  }
  return mark ? name + u" [+]" : name;
}

void InsertUserFolders(NXFolderTreeCtrl* tree, int folder, plat::HTREEITEM parent) {
  std::vector<NXFolderInfo> folders;
  if (!ListUserFolders(folder, &folders)) return;
  for (const NXFolderInfo& info : folders) tree->InsertFolder(&info, parent);
  tree->SortChildren(parent);
}

BEGIN_MESSAGE_MAP(NXMainFolderTreeCtrl, NXFolderTreeCtrl)
  ON_WM_KEYDOWN()
  ON_WM_PAINT()
  ON_WM_CONTEXTMENU()
  ON_NOTIFY_REFLECT(plat::NM_RETURN, OnReturn)
  ON_NOTIFY_REFLECT(plat::NM_CUSTOMDRAW, OnCustomDraw)
  ON_NOTIFY_REFLECT(plat::TVN_ITEMEXPANDED, OnItemExpanded)
  ON_COMMAND(kGoToInbox, OnGoToInbox)
  ON_COMMAND(kGoToSent, OnGoToSent)
END_MESSAGE_MAP()

void NXMainFolderTreeCtrl::PrepareItem(plat::TVINSERTSTRUCTW* insert, const NXFolderInfo* info) {
  plat::HTREEITEM item = insert->item.hItem;
  const bool expanded = item && (GetItemState(item, plat::TVIS_EXPANDED) & plat::TVIS_EXPANDED);
  std::u16string text = FolderItemText(info->name, info->unreadCount, info->hasUnreadSubfolder != 0, expanded);
  insert->item.mask |= plat::TVIF_STATE;
  insert->item.stateMask |= plat::TVIS_BOLD;
  if (text != info->name) {
    // Lives until the caller's insert or update has copied it.
    prepared_ = text;
    insert->item.mask |= plat::TVIF_TEXT;
    insert->item.pszText = prepared_.data();
    insert->item.state |= plat::TVIS_BOLD;
    bold_[info->folderId] = info->unreadCount;
  } else {
    insert->item.state &= ~plat::TVIS_BOLD;
    bold_.erase(info->folderId);
  }
}

bool NXMainFolderTreeCtrl::UpdateFolder(uint32_t folderId) {
  NXFolderInfo info;
  if (!GetFolderInfo(folderId, &info)) return false;
  plat::HTREEITEM item = nullptr;
  plat::HTREEITEM parent = nullptr;
  if (IsUserFolder(info.kind)) {
    parent = info.kind == kFolderUserInbox ? inbox_ : sent_;
    item = FindChildItem(folderId, parent);
  } else {
    item = FindTopLevelItem(folderId);
  }
  if (item) {
    plat::TVINSERTSTRUCTW update{};
    std::u16string name = info.name;
    update.item.hItem = item;
    update.item.mask = plat::TVIF_TEXT | plat::TVIF_STATE;
    update.item.pszText = name.data();
    PrepareItem(&update, &info);
    update.item.mask |= plat::TVIF_HANDLE;
    SetItem(&update.item);
  } else if (parent) {
    InsertFolder(&info, parent);
    SortChildren(parent);
    // The new folder may sort in above the selection and push it away.
    EnsureSelectionVisible();
  }
  return true;
}

void NXMainFolderTreeCtrl::Rebuild() {
  bold_.clear();
  DeleteAllItems();
  inbox_ = sent_ = nullptr;
  for (uint32_t kind = kFolderInbox; kind <= kFolderPartial; ++kind) {
    NXFolderInfo info;
    if (!GetSpecialFolderInfo(kind, &info)) continue;
    plat::HTREEITEM item = InsertFolder(&info, plat::TVI_ROOT);
    if (kind == kFolderInbox || kind == kFolderSent) {
      InsertUserFolders(this, static_cast<int>(kind), item);
      (kind == kFolderInbox ? inbox_ : sent_) = item;
    }
  }
  SelectItem(inbox_);
}

void NXMainFolderTreeCtrl::RenameSelectedItem(const std::u16string& name) {
  plat::HTREEITEM item = GetSelectedItem();
  if (!item) return;
  SetItemText(item, name.c_str());
  SortChildren(GetParentItem(item));
  // Sorted to its new place, it stays in sight.
  EnsureSelectionVisible();
}

void NXMainFolderTreeCtrl::GoTo(plat::HTREEITEM item) {
  if (item) SelectItem(item);
  if (list_) plat::SetFocus(list_);
}

void NXMainFolderTreeCtrl::OnGoToInbox() { GoTo(inbox_); }
void NXMainFolderTreeCtrl::OnGoToSent() { GoTo(sent_); }

void NXMainFolderTreeCtrl::OnKeyDown(plat::UINT ch, plat::UINT repeat, plat::UINT flags) {
  plat::HTREEITEM item = GetSelectedItem();
  uint32_t kind = 0;
  if (!item || !GetSelectedFolderKind(&kind)) {
    NXFolderTreeCtrl::OnKeyDown(ch, repeat, flags);
    return;
  }
  const bool expanded = (GetItemState(item, plat::TVIS_EXPANDED) & plat::TVIS_EXPANDED) != 0;
  const bool children = GetChildItem(item) != nullptr;
  switch (ch) {
    case plat::VK_LEFT:
      if (!IsUserFolder(kind) && !(children && expanded)) {
        if (selector_) plat::SetFocus(selector_);
        return;
      }
      break;
    case plat::VK_RIGHT:
      if (kind >= kFolderDrafts || !children || expanded) {
        if (list_) plat::SetFocus(list_);
        return;
      }
      break;
    case plat::VK_BACK:
      if (IsUserFolder(kind)) {
        SelectItem(GetParentItem(item));
        return;
      }
      break;
    default:
      break;
  }
  NXFolderTreeCtrl::OnKeyDown(ch, repeat, flags);
}

void NXMainFolderTreeCtrl::OnContextMenu(plat::CWnd*, plat::POINT pt) {
  SetFocus();
  // Owned by the main window: its command updates and handlers serve the
  // menu's folder commands, as for its menu bar.
  plat::CWnd* owner = GetParent();
  TrackContextMenu(owner ? owner->GetSafeHwnd() : GetSafeHwnd(),
                   IsSelectedTopLevelFolder() ? kTopLevelMenu : kUserFolderMenu, pt, 0);
}

void NXMainFolderTreeCtrl::OnReturn(plat::NMHDR*, plat::LRESULT* result) {
  if (list_) plat::SetFocus(list_);
  *result = 0;
}

void NXMainFolderTreeCtrl::OnItemExpanded(plat::NMHDR* hdr, plat::LRESULT* result) {
  auto* tv = reinterpret_cast<plat::NMTREEVIEWW*>(hdr);
  if (tv->itemNew.hItem) UpdateFolder(static_cast<uint32_t>(GetItemData(tv->itemNew.hItem)));
  *result = 0;
}

void NXMainFolderTreeCtrl::OnCustomDraw(plat::NMHDR* hdr, plat::LRESULT* result) {
  auto* cd = reinterpret_cast<plat::NMTVCUSTOMDRAW*>(hdr);
  switch (cd->nmcd.dwDrawStage) {
    case plat::CDDS_PREPAINT:
      *result = plat::CDRF_NOTIFYITEMDRAW;
      break;
    case plat::CDDS_ITEMPREPAINT: {
      auto* item = reinterpret_cast<plat::HTREEITEM>(cd->nmcd.dwItemSpec);
      // Bold items are painted again over the control's drawing (OnPaint).
      if (item && bold_.count(static_cast<uint32_t>(GetItemData(item)))) {
        cd->nmcd.uItemState = plat::CDIS_DEFAULT;
        cd->clrTextBk = kWhite;
      }
      *result = plat::CDRF_NOTIFYPOSTPAINT;
      break;
    }
    case plat::CDDS_ITEMPREPAINT | plat::CDDS_SUBITEM:
      *result = plat::CDRF_NEWFONT;
      break;
    default:
      *result = plat::CDRF_NOTIFYPOSTPAINT;
      break;
  }
}

plat::CFont* NXMainFolderTreeCtrl::SelectBoldFont(plat::CDC* dc, plat::CFont* bold) {
  plat::HFONT base = reinterpret_cast<plat::HFONT>(SendMessage(plat::WM_GETFONT));
  if (!base) base = static_cast<plat::HFONT>(plat::GetStockObject(plat::SYSTEM_FONT));
  plat::LOGFONT lf{};
  plat::GetObject(base, sizeof(lf), &lf);
  lf.lfWeight = plat::FW_BOLD;
  bold->CreateFontIndirect(&lf);
  return dc->SelectObject(bold);
}

void NXMainFolderTreeCtrl::OnPaint() {
  Default();
  plat::CClientDC dc(this);
  plat::CFont bold;
  plat::CFont* old = SelectBoldFont(&dc, &bold);
  plat::HTREEITEM hilite = GetDropHilightItem();
  plat::HTREEITEM caret = GetSelectedItem();
  for (plat::HTREEITEM item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item)) {
    if (!(GetItemState(item, plat::TVIS_BOLD) & plat::TVIS_BOLD)) continue;
    bool selected = hilite ? item == hilite : item == caret;
    PaintBoldItem(&dc, item, selected);
  }
  dc.SelectObject(old);
}

bool NXMainFolderTreeCtrl::LayOutBoldItem(plat::CDC* dc, plat::HTREEITEM item, BoldLayout* out) {
  plat::CString text = GetItemText(item);
  std::u16string all(text.GetString());
  size_t blank = all.rfind(u' ');
  if (blank == std::u16string::npos) return false;
  out->nameText = all.substr(0, blank);
  out->countText = all.substr(blank + 1);
  plat::RECT& r = out->item;
  if (!GetItemRect(item, &r, TRUE)) return false;
  plat::RECT measured = r;
  dc->DrawText(out->nameText.c_str(), static_cast<int>(out->nameText.size()), &measured,
               plat::DT_CALCRECT | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
  out->countSize = dc->GetTextExtent(out->countText.c_str(), static_cast<int>(out->countText.size()));
  // The count is never cut at the tree's edge: the name gives way.
  plat::RECT client{};
  GetClientRect(&client);
  const int room = static_cast<int>(client.right - out->countSize.cx - 4);
  if (measured.right > room) measured.right = std::max<int>(measured.left, room);
  // A band of at least 17 pixels, centred in the row, holds the name.
  const int textHeight = measured.bottom - measured.top;
  const int band = std::max(kNameHeight, textHeight);
  plat::RECT& nameRect = out->name;
  nameRect = measured;
  nameRect.top = r.top + std::max(0, static_cast<int>(r.bottom - r.top) - band) / 2;
  nameRect.bottom = nameRect.top + band;
  nameRect.right += 4;
  out->count = plat::POINT{nameRect.right, nameRect.top + (band - textHeight) / 2};
  return true;
}

bool NXMainFolderTreeCtrl::GetDrawnTextRect(plat::HTREEITEM item, plat::RECT* r) {
  if (!item || !GetItemRect(item, r, TRUE)) return false;
  if (!(GetItemState(item, plat::TVIS_BOLD) & plat::TVIS_BOLD)) return true;
  plat::CClientDC dc(this);
  plat::CFont bold;
  plat::CFont* old = SelectBoldFont(&dc, &bold);
  BoldLayout layout;
  const bool laid = LayOutBoldItem(&dc, item, &layout);
  dc.SelectObject(old);
  if (!laid) return true;
  // The name may give way: the count's end is the text's end.
  r->right = layout.count.x + layout.countSize.cx;
  r->top = std::min(r->top, layout.name.top);
  r->bottom = std::max<int>(r->bottom, std::max<int>(layout.name.bottom, layout.count.y + layout.countSize.cy));
  return true;
}

void NXMainFolderTreeCtrl::PaintBoldItem(plat::CDC* dc, plat::HTREEITEM item, bool selected) {
  BoldLayout layout;
  if (!LayOutBoldItem(dc, item, &layout)) return;
  // The control's own text goes: the name and the count are drawn apart.
  dc->FillSolidRect(&layout.item, plat::GetSysColor(plat::COLOR_WINDOW));
  dc->SetBkMode(plat::OPAQUE);
  dc->SetBkColor(plat::GetSysColor(plat::COLOR_WINDOW));
  dc->SetTextColor(kCountColour);
  dc->TextOut(layout.count.x, layout.count.y, layout.countText.c_str(), static_cast<int>(layout.countText.size()));
  const plat::UINT format =
      plat::DT_SINGLELINE | plat::DT_CENTER | plat::DT_VCENTER | plat::DT_NOPREFIX | plat::DT_END_ELLIPSIS;
  const std::u16string& name = layout.nameText;
  plat::RECT& nameRect = layout.name;
  dc->SetBkMode(plat::TRANSPARENT);
  if (selected) {
    const bool focused = plat::GetFocus() == GetSafeHwnd();
    dc->FillSolidRect(&nameRect, plat::GetSysColor(focused ? plat::COLOR_HIGHLIGHT : plat::COLOR_BTNFACE));
    dc->SetTextColor(plat::GetSysColor(focused ? plat::COLOR_HIGHLIGHTTEXT : plat::COLOR_WINDOWTEXT));
    dc->DrawText(name.c_str(), static_cast<int>(name.size()), &nameRect, format);
    if (focused) dc->DrawFocusRect(&nameRect);
  } else {
    dc->SetTextColor(plat::GetSysColor(plat::COLOR_WINDOWTEXT));
    dc->DrawText(name.c_str(), static_cast<int>(name.size()), &nameRect, format);
  }
}
