// The tree view: the item tree, expanding, the caret selection, layout of
// the visible rows, painting with custom draw, stylus, keys and scrolling.
#include "platform/controls/TreeView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/controls/CommonControls_private.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"

namespace plat {

// Keeps one Tree per window, reached through window long 0, and drives it from TreeViewWndProc.
// Items are heap objects whose addresses serve as the handles callers hold, so a handle from a
// message is looked up in the live set before it is dereferenced. The open part of the tree is
// flattened into a list of rows, and layout, hit testing, painting, keys and scrolling work with
// row numbers in that list. A change of shape or expansion must mark the list dirty, mostly
// through Changed, which also refreshes the scroll bars and repaints. Selecting and expanding ask
// the parent window first and report afterwards, and each can trigger the other.
struct TreeItem {
  TreeItem* parent = nullptr;  // null for top-level items
  std::vector<TreeItem*> children;
  std::u16string text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  // A count claimed by the caller. A positive value lets an item show a button and be expanded
  // before it has real children, so a parent can fill the branch on demand.
  int cChildren = 0;
  LPARAM lParam = 0;
};

namespace {

constexpr int kTreeLabelMargin = 3;
constexpr int kButtonSide = 18;

struct Tree {
  HWND hwnd = nullptr;
  std::vector<TreeItem*> roots;
  // Owns the items, whether or not they are on a visible row, and doubles as the test of whether a
  // handle still means something.
  std::unordered_set<TreeItem*> live;
  TreeItem* caret = nullptr;
  TreeItem* dropHilite = nullptr;
  HIMAGELIST images = nullptr, stateImages = nullptr;
  HFONT font = nullptr;
  // Derived from the current font on first need and owned here, unlike font, which belongs to
  // whoever sent WM_SETFONT.
  HFONT boldFont = nullptr;
  int fontHeight = 0;
  int indent = -1;       // -1: from the image width
  int itemHeight = -1;   // -1: from the font and images
  // Index into visible of the row drawn at the top; scrollX beside it is in pixels, not columns.
  int topRow = 0;
  int scrollX = 0;
  // CLR_NONE stands for the system colour, which is looked up at each paint.
  COLORREF bk = CLR_NONE, text = CLR_NONE;
  bool updatingScroll = false;
  bool pressed = false;
  POINT pressPt{};
  TreeItem* pressItem = nullptr;
  std::vector<TreeItem*> visible;  // rows in order, rebuilt when dirty
  bool visibleDirty = true;
  // Frees from the live set, not by walking the roots: a TreeItem does not delete its children, so
  // the order does not matter, and the parent gets no TVN_DELETEITEMW for these items.
  ~Tree() {
    for (TreeItem* it : live) delete it;
    if (boldFont) DeleteObject(boldFont);
  }
};

Tree* TreeOf(HWND hwnd) { return reinterpret_cast<Tree*>(GetWindowLongW(hwnd, 0)); }
DWORD Style(const Tree* t) { return static_cast<DWORD>(GetWindowLongW(t->hwnd, GWL_STYLE)); }
HFONT FontOf(const Tree* t) { return t->font ? t->font : ctl::DefaultFont(); }
// Looks the handle up by address without reading through it, so a stale handle or a marker such as
// TVI_ROOT gives null.
TreeItem* Valid(const Tree* t, HTREEITEM h) { return (h && t->live.count(h)) ? h : nullptr; }

SIZE TreeImageSize(HIMAGELIST list) {
  int cx = 0, cy = 0;
  if (list) ImageList_GetIconSize(list, &cx, &cy);
  return SIZE{cx, cy};
}

// A positive itemHeight wins; zero or less falls back to the taller of font and image plus 4. With
// a 16 pixel font and 32 pixel images a row is 36.
int RowHeight(const Tree* t) {
  if (t->itemHeight > 0) return t->itemHeight;
  return std::max(t->fontHeight, static_cast<int>(TreeImageSize(t->images).cy)) + 4;
}
// Zero is a valid explicit indent here, unlike the row height. Without images the automatic value
// is 32 + 6 = 38.
int Indent(const Tree* t) { return t->indent >= 0 ? t->indent : std::max(32, static_cast<int>(TreeImageSize(t->images).cx)) + 6; }

bool HasChildren(const TreeItem* it) { return !it->children.empty() || it->cChildren > 0; }
bool Expanded(const TreeItem* it) { return (it->state & TVIS_EXPANDED) != 0; }

int Level(const TreeItem* it) {
  int level = 0;
  for (const TreeItem* p = it->parent; p; p = p->parent) ++level;
  return level;
}

std::vector<TreeItem*>& Siblings(Tree* t, TreeItem* it) { return it->parent ? it->parent->children : t->roots; }

// Walks the open items depth first with an explicit stack. Siblings are pushed in reverse so the
// first is popped first: roots A (open, children A1 and A2) and B give A, A1, A2, B. The result is
// the tree's own vector, so a rebuild changes what a held reference shows.
const std::vector<TreeItem*>& Visible(Tree* t) {
  if (!t->visibleDirty) return t->visible;
  t->visible.clear();
  std::vector<TreeItem*> stack(t->roots.rbegin(), t->roots.rend());
  while (!stack.empty()) {
    TreeItem* it = stack.back();
    stack.pop_back();
    t->visible.push_back(it);
    if (Expanded(it)) stack.insert(stack.end(), it->children.rbegin(), it->children.rend());
  }
  t->visibleDirty = false;
  return t->visible;
}

// A linear search. Gives -1 for null and for an item under a closed ancestor, so callers must test
// before using the result as an index.
int RowOf(Tree* t, const TreeItem* it) {
  const auto& v = Visible(t);
  auto pos = std::find(v.begin(), v.end(), it);
  return pos == v.end() ? -1 : static_cast<int>(pos - v.begin());
}

RECT Client(const Tree* t) {
  RECT c{};
  GetClientRect(t->hwnd, &c);
  return c;
}

// Counts whole rows only: a client height of 100 with rows of 36 gives 2. The minimum of 1 keeps
// page steps and the scroll limits meaningful in a tiny window.
int RowsPerPage(const Tree* t) { return std::max(1, static_cast<int>(Client(t).bottom) / RowHeight(t)); }

// Bold items are measured with the bold font, because the label rectangle used for painting and
// hit testing comes from this width.
int TextWidth(Tree* t, const TreeItem* it) {
  HFONT font = FontOf(t);
  if ((it->state & TVIS_BOLD)) {
    if (!t->boldFont) t->boldFont = ctl::BoldFontOf(font);
    font = t->boldFont;
  }
  return ctl::TextWidth(t->hwnd, font, it->text);
}

// Client coordinates of one row's pieces, from left to right. A missing piece is an empty
// rectangle, so PtInRect fails on it and the next piece starts at the same x.
struct Parts {
  RECT row{};
  RECT button{};  // the indent cell before the item
  RECT state{};
  RECT icon{};
  RECT label{};
};

// Top-level items get a button cell only with TVS_LINESATROOT; deeper items need just buttons or
// lines.
bool ButtonColumn(const Tree* t, const TreeItem* it) {
  DWORD style = Style(t);
  if (!(style & (TVS_HASBUTTONS | TVS_HASLINES))) return false;
  return it->parent || (style & TVS_LINESATROOT);
}

// The row is an index into the visible list, not a screen position, so rows above topRow get a
// negative y. The button cell lies one indent to the left of the item: at level 1 with root lines,
// an indent of 38 and no horizontal scroll, depth is 2, x is 76 and the cell spans 38 to 76.
Parts Layout(Tree* t, TreeItem* it, int row) {
  Parts p;
  int rh = RowHeight(t), ind = Indent(t);
  int y = (row - t->topRow) * rh;
  RECT c = Client(t);
  p.row = RECT{0, y, c.right, y + rh};
  int depth = Level(it) + ((Style(t) & TVS_LINESATROOT) && (Style(t) & (TVS_HASBUTTONS | TVS_HASLINES)) ? 1 : 0);
  int x = depth * ind - t->scrollX;
  p.button = ButtonColumn(t, it) ? RECT{x - ind, y, x, y + rh} : RECT{x, y, x, y + rh};
  int stateW = t->stateImages ? TreeImageSize(t->stateImages).cx : 0;
  p.state = RECT{x, y, x + stateW, y + rh};
  int imgW = t->images ? TreeImageSize(t->images).cx : 0;
  p.icon = RECT{p.state.right, y, p.state.right + imgW, y + rh};
  int lx = p.icon.right + (imgW ? 2 : 0);
  p.label = RECT{lx, y, lx + TextWidth(t, it) + 2 * kTreeLabelMargin, y + rh};
  return p;
}

// ---- Scrolling ----

int ContentWidth(Tree* t) {
  int w = 0;
  const auto& v = Visible(t);
  // Layout has already subtracted scrollX, so it is added back to get a width that does not depend
  // on the scroll position.
  for (size_t r = 0; r < v.size(); ++r) w = std::max(w, static_cast<int>(Layout(t, v[r], static_cast<int>(r)).label.right) + t->scrollX);
  return w;
}

// Brings both scroll positions into range and publishes them. Callers may store any value in
// topRow or scrollX first and rely on the clamp here: with 10 rows and 4 to a page, topRow ends at
// 6 or less.
void UpdateScroll(Tree* t) {
  // SetScrollInfo can show or hide a bar, which resizes the client area and sends WM_SIZE back
  // into this function. The flag stops that recursion.
  if (t->updatingScroll) return;
  t->updatingScroll = true;
  // The first pass may make a bar appear or vanish and so change the client size; the second
  // computes range, page and clamp again from the new size.
  for (int pass = 0; pass < 2; ++pass) {
    int rows = static_cast<int>(Visible(t).size());
    t->topRow = std::clamp(t->topRow, 0, std::max(0, rows - RowsPerPage(t)));
    RECT c = Client(t);
    int cw = ContentWidth(t);
    t->scrollX = std::clamp(t->scrollX, 0, std::max(0, cw - static_cast<int>(c.right)));
    // The scroll maximum is inclusive, hence rows - 1: 10 rows give the range 0 to 9.
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1),
                 static_cast<UINT>(RowsPerPage(t)), t->topRow, 0};
    SCROLLINFO h{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, cw - 1),
                 static_cast<UINT>(std::max(1, static_cast<int>(c.right))), t->scrollX, 0};
    SetScrollInfo(t->hwnd, SB_VERT, &v, TRUE);
    SetScrollInfo(t->hwnd, SB_HORZ, &h, TRUE);
  }
  t->updatingScroll = false;
}

// To be called after the shape, expansion or metrics change. The dirty mark has to come first,
// since UpdateScroll already reads the row list.
void Changed(Tree* t) {
  t->visibleDirty = true;
  UpdateScroll(t);
  InvalidateRect(t->hwnd, nullptr, TRUE);
}

// Scrolls by the least amount that shows the row, and ignores -1 from RowOf. With 4 rows to a page
// and topRow 0, row 5 moves topRow to 2, so rows 2 to 5 show.
void EnsureRowVisible(Tree* t, int row) {
  if (row < 0) return;
  int old = t->topRow;
  if (row < t->topRow) t->topRow = row;
  else if (row >= t->topRow + RowsPerPage(t)) t->topRow = row - RowsPerPage(t) + 1;
  if (old != t->topRow) {
    UpdateScroll(t);
    InvalidateRect(t->hwnd, nullptr, TRUE);
  }
}

// ---- Notifications ----

void FillItem(const TreeItem* it, TVITEMW* out) {
  // A null item leaves the zeroed structure as it is, which tells the parent there is no such
  // item. The text is not passed, and the mask says so.
  if (!it) return;
  out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  out->hItem = const_cast<TreeItem*>(it);
  out->state = it->state;
  out->stateMask = 0xFFFF;
  out->lParam = it->lParam;
  out->iImage = it->image;
  out->iSelectedImage = it->selectedImage;
}

// Returns the parent's answer, which the asking codes treat as a refusal when nonzero. The parent
// can send messages back or delete items during this call, so item pointers held across it need
// checking against live.
LRESULT NotifyTree(Tree* t, UINT code, UINT action, const TreeItem* oldItem, const TreeItem* newItem, POINT pt = {}) {
  NMTREEVIEWW nm{};
  nm.action = action;
  FillItem(oldItem, &nm.itemOld);
  FillItem(newItem, &nm.itemNew);
  nm.ptDrag = pt;
  return ctl::Notify(t->hwnd, code, &nm.hdr);
}

// Declared early because Expand and Select call each other.
bool Select(Tree* t, TreeItem* it, UINT action);

// Returns true only when the item changed state. It gives false when the item is already in the
// wanted state, has nothing to open, the parent refuses, or the item vanished while the parent was
// being asked.
bool Expand(Tree* t, TreeItem* it, UINT code, UINT action = TVC_UNKNOWN) {
  if (!it) return false;
  bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !Expanded(it));
  if (expand == Expanded(it)) return false;
  if (expand && !HasChildren(it)) return false;
  UINT tvAction = expand ? TVE_EXPAND : TVE_COLLAPSE;
  if (NotifyTree(t, TVN_ITEMEXPANDINGW, tvAction, nullptr, it)) return false;
  if (!t->live.count(it)) return false;
  // TVIS_EXPANDEDONCE survives a later collapse, which clears TVIS_EXPANDED alone.
  if (expand) it->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else it->state &= ~TVIS_EXPANDED;
  Changed(t);
  // A caret hidden by the collapse moves to the collapsed item.
  if (!expand && t->caret && t->caret != it) {
    // Any ancestor counts, not just the direct parent. The walk stops once Select has run, since
    // its notifications may alter the tree. The parent can refuse that move, and the caret then
    // stays on the hidden item.
    for (TreeItem* p = t->caret->parent; p; p = p->parent)
      if (p == it) {
        Select(t, it, action);
        break;
      }
  }
  NotifyTree(t, TVN_ITEMEXPANDEDW, tvAction, nullptr, it);
  return true;
}

// A null item clears the selection. Choosing the current caret again succeeds without
// notifications; false means the parent refused.
bool Select(Tree* t, TreeItem* it, UINT action) {
  if (it == t->caret) return true;
  if (NotifyTree(t, TVN_SELCHANGINGW, action, t->caret, it)) return false;
  TreeItem* old = t->caret;
  // The old caret is checked again because the parent may have deleted it while handling
  // TVN_SELCHANGINGW.
  if (old && t->live.count(old)) old->state &= ~TVIS_SELECTED;
  t->caret = it;
  if (it) {
    it->state |= TVIS_SELECTED;
    // The ancestors must be open before RowOf can find the item. Opening does not come back to
    // Select, as only a collapse moves the caret. If the parent refuses an ancestor, RowOf gives
    // -1 and nothing scrolls.
    for (TreeItem* p = it->parent; p; p = p->parent)
      if (!Expanded(p)) Expand(t, p, TVE_EXPAND, action);
    EnsureRowVisible(t, RowOf(t, it));
  }
  InvalidateRect(t->hwnd, nullptr, TRUE);
  // Opening ancestors sent more notifications, so the old item is tested once more and reported as
  // absent if it is gone.
  NotifyTree(t, TVN_SELCHANGEDW, action, old && t->live.count(old) ? old : nullptr, it);
  return true;
}

// ---- Items ----

void StoreItem(TreeItem* it, const TVITEMW* in) {
  // Copies just the fields named in the mask; the others keep their values.
  if (in->mask & TVIF_TEXT) it->text = ctl::ReadText(in->pszText);
  if (in->mask & TVIF_IMAGE) it->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) it->selectedImage = in->iSelectedImage;
  if (in->mask & TVIF_PARAM) it->lParam = in->lParam;
  if (in->mask & TVIF_CHILDREN) it->cChildren = in->cChildren;
  if (in->mask & TVIF_STATE) {
    UINT mask = in->stateMask & ~TVIS_SELECTED;  // the caret moves only by selection
    // State bits outside the mask are kept. With TVIS_BOLD in stateMask and a state of 0, bold is
    // cleared and the expansion stays as it was.
    it->state = (it->state & ~mask) | (in->state & mask);
  }
}

// Ignores case for a to z only; other characters compare by code unit, whatever the locale. A
// prefix sorts first: "Ab" comes before "abc", and "ab" equals "AB".
int CompareText(const std::u16string& a, const std::u16string& b) {
  auto fold = [](char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; };
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A null parent or TVI_ROOT means the top level. An unknown parent handle fails before anything is
// allocated.
HTREEITEM Insert(Tree* t, const TVINSERTSTRUCTW* ins) {
  if (!ins) return nullptr;
  TreeItem* parent = nullptr;
  if (ins->hParent && ins->hParent != TVI_ROOT) {
    parent = Valid(t, ins->hParent);
    if (!parent) return nullptr;
  }
  auto* it = new TreeItem;
  it->parent = parent;
  StoreItem(it, &ins->item);
  it->state &= ~TVIS_SELECTED;
  std::vector<TreeItem*>& list = parent ? parent->children : t->roots;
  // The end is the default, and also where the item goes when hInsertAfter is not one of the
  // siblings.
  size_t at = list.size();
  if (ins->hInsertAfter == TVI_FIRST) {
    at = 0;
  } else if (ins->hInsertAfter == TVI_SORT) {
    // Skips the texts that sort before or equal to the new one, so equal texts keep their order of
    // arrival. This finds the right place only in a list that is already sorted: "B" into "a", "c"
    // lands at index 1.
    at = 0;
    while (at < list.size() && CompareText(list[at]->text, it->text) <= 0) ++at;
  } else if (ins->hInsertAfter && ins->hInsertAfter != TVI_LAST) {
    auto pos = std::find(list.begin(), list.end(), ins->hInsertAfter);
    if (pos != list.end()) at = static_cast<size_t>(pos - list.begin()) + 1;
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), it);
  t->live.insert(it);
  Changed(t);
  return it;
}

// Works from the leaves up. Each item is still live and readable when TVN_DELETEITEMW goes out, so
// the parent can free what lParam refers to. The caller takes the top item out of its sibling
// list; the lists below die with their owners.
void DeleteSubtree(Tree* t, TreeItem* it) {
  for (TreeItem* child : it->children) DeleteSubtree(t, child);
  NotifyTree(t, TVN_DELETEITEMW, 0, it, nullptr);
  if (t->dropHilite == it) t->dropHilite = nullptr;
  t->live.erase(it);
  delete it;
}

bool Delete(Tree* t, HTREEITEM h) {
  // A null handle or TVI_ROOT empties the whole tree. The caret is dropped without selection
  // notifications.
  if (!h || h == TVI_ROOT) {
    t->caret = nullptr;
    std::vector<TreeItem*> roots;
    // The roots are moved out first, so a message the parent sends back during the deletions finds
    // an empty root list.
    roots.swap(t->roots);
    for (TreeItem* r : roots) DeleteSubtree(t, r);
    t->topRow = t->scrollX = 0;
    Changed(t);
    return true;
  }
  TreeItem* it = Valid(t, h);
  if (!it) return false;
  // The caret inside the deleted branch moves to a neighbour first.
  bool caretInside = false;
  for (TreeItem* p = t->caret; p; p = p->parent)
    if (p == it) caretInside = true;
  if (caretInside) {
    std::vector<TreeItem*>& sib = Siblings(t, it);
    auto pos = std::find(sib.begin(), sib.end(), it);
    // Prefers the next sibling, then the previous one, then the parent. For the last remaining
    // top-level item this is null, which clears the selection.
    TreeItem* next = (pos + 1 != sib.end()) ? *(pos + 1) : (pos != sib.begin() ? *(pos - 1) : it->parent);
    Select(t, next, TVC_UNKNOWN);
    // The selection handlers may have deleted this very item, and then the work is done.
    if (!t->live.count(it)) return true;
    if (t->caret == it || (t->caret && caretInside)) {
      // When the parent refused the move, the caret may still be inside the branch. It is then
      // cleared so it does not outlive its item.
      bool stillInside = false;
      for (TreeItem* p = t->caret; p; p = p->parent)
        if (p == it) stillInside = true;
      if (stillInside) t->caret = nullptr;
    }
  }
  // Looked up afresh, since the notifications above may have changed the sibling list.
  std::vector<TreeItem*>& sib = Siblings(t, it);
  sib.erase(std::remove(sib.begin(), sib.end(), it), sib.end());
  DeleteSubtree(t, it);
  Changed(t);
  return true;
}

HTREEITEM Next(Tree* t, UINT code, HTREEITEM h) {
  TreeItem* it = Valid(t, h);
  // These codes concern the tree as a whole and ignore the handle; those in the second switch need
  // a valid item.
  switch (code) {
    case TVGN_ROOT: return t->roots.empty() ? nullptr : t->roots.front();
    case TVGN_CARET: return t->caret;
    case TVGN_DROPHILITE: return t->dropHilite;
    case TVGN_FIRSTVISIBLE: {
      const auto& v = Visible(t);
      return t->topRow < static_cast<int>(v.size()) ? v[static_cast<size_t>(t->topRow)] : nullptr;
    }
    case TVGN_LASTVISIBLE: {
      // The last row of the open tree, even when it is scrolled out of view.
      const auto& v = Visible(t);
      return v.empty() ? nullptr : v.back();
    }
    default: break;
  }
  if (!it) return nullptr;
  switch (code) {
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      std::vector<TreeItem*>& sib = Siblings(t, it);
      auto pos = std::find(sib.begin(), sib.end(), it);
      if (code == TVGN_NEXT) return (pos + 1 != sib.end()) ? *(pos + 1) : nullptr;
      return pos != sib.begin() ? *(pos - 1) : nullptr;
    }
    case TVGN_PARENT: return it->parent;
    case TVGN_CHILD: return it->children.empty() ? nullptr : it->children.front();
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      // Steps through the open rows whether or not they are on screen. An item under a closed
      // ancestor has no row and so no neighbour.
      int row = RowOf(t, it);
      if (row < 0) return nullptr;
      int to = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      const auto& v = Visible(t);
      return to >= 0 && to < static_cast<int>(v.size()) ? v[static_cast<size_t>(to)] : nullptr;
    }
    default: return nullptr;
  }
}

// Stable, so equal items keep their order. A comparer receives the two lParam values, not the
// items. Recursion reaches closed branches too. The row list is not marked dirty here, so callers
// must follow up with Changed.
void SortChildren(Tree* t, TreeItem* parent, bool recurse, PFNTVCOMPARE cmp, LPARAM data) {
  std::vector<TreeItem*>& list = parent ? parent->children : t->roots;
  if (cmp)
    std::stable_sort(list.begin(), list.end(), [&](TreeItem* a, TreeItem* b) { return cmp(a->lParam, b->lParam, data) < 0; });
  else
    std::stable_sort(list.begin(), list.end(), [](TreeItem* a, TreeItem* b) { return CompareText(a->text, b->text) < 0; });
  if (recurse)
    for (TreeItem* c : list) SortChildren(t, c, true, cmp, data);
}

UINT HitFlags(Tree* t, POINT pt, TreeItem** item) {
  *item = nullptr;
  RECT c = Client(t);
  UINT f = 0;
  // Outside the client area the flags combine, for example above and to the left, and no item is
  // returned.
  if (pt.y < 0) f |= TVHT_ABOVE;
  if (pt.y >= c.bottom) f |= TVHT_BELOW;
  if (pt.x < 0) f |= TVHT_TOLEFT;
  if (pt.x >= c.right) f |= TVHT_TORIGHT;
  if (f) return f;
  // With topRow 3 and rows of 36, y = 80 gives row 3 + 2 = 5.
  int row = t->topRow + pt.y / RowHeight(t);
  const auto& v = Visible(t);
  if (row >= static_cast<int>(v.size())) return TVHT_NOWHERE;
  TreeItem* it = v[static_cast<size_t>(row)];
  *item = it;
  Parts p = Layout(t, it, row);
  // Right of the label still returns the item, with a flag of its own, so callers must look at the
  // flags and not only at the item.
  if (pt.x >= p.label.right) return TVHT_ONITEMRIGHT;
  if (PtInRect(&p.label, pt)) return TVHT_ONITEMLABEL;
  if (PtInRect(&p.icon, pt)) return TVHT_ONITEMICON;
  if (PtInRect(&p.state, pt)) return TVHT_ONITEMSTATEICON;
  // The button cell counts as a button only when one would be drawn there; otherwise it is plain
  // indent.
  if (PtInRect(&p.button, pt) && HasChildren(it) && (Style(t) & TVS_HASBUTTONS)) return TVHT_ONITEMBUTTON;
  return TVHT_ONITEMINDENT;
}

// ---- Painting ----

void PaintButton(HDC dc, const RECT& cell, bool expanded) {
  int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  // Centred in the cell: for a cell from 0 to 38, cx is 19, the box spans 10 to 28 and the bar 14
  // to 24. The horizontal bar alone is a minus; the vertical one turns it into a plus for a closed
  // item.
  RECT box{cx - kButtonSide / 2, cy - kButtonSide / 2, cx + kButtonSide / 2, cy + kButtonSide / 2};
  FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT bar{box.left + 4, cy - 1, box.right - 4, cy + 1};
  FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
  if (!expanded) {
    RECT vbar{cx - 1, box.top + 4, cx + 1, box.bottom - 4};
    FillRect(dc, &vbar, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
}

void Paint(Tree* t) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(t->hwnd, &ps);
  RECT c = Client(t);
  COLORREF bk = t->bk != CLR_NONE ? t->bk : GetSysColor(COLOR_WINDOW);
  COLORREF fg = t->text != CLR_NONE ? t->text : GetSysColor(COLOR_WINDOWTEXT);
  HBRUSH back = CreateSolidBrush(bk);
  FillRect(dc, &ps.rcPaint, back);
  HFONT font = FontOf(t);
  if (!t->boldFont) t->boldFont = ctl::BoldFontOf(font);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const bool focused = GetFocus() == t->hwnd;
  // Without the focus the selection shows only under TVS_SHOWSELALWAYS, and then in the greyer
  // colours chosen below.
  const bool showSel = focused || (Style(t) & TVS_SHOWSELALWAYS);
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = c;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.clrText = fg;
  cd.clrTextBk = bk;
  // The parent's answer steers the rest: it can replace all item drawing, ask to be told of each
  // item, or ask for a call at the end.
  LRESULT pre = ctl::Notify(t->hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  if (!(pre & CDRF_SKIPDEFAULT)) {
    const auto& v = Visible(t);
    int rh = RowHeight(t);
    // Takes in a partly visible last row: a height of 100 with rows of 36 adds 2 to topRow, so
    // three rows are drawn.
    int last = std::min(static_cast<int>(v.size()) - 1, t->topRow + static_cast<int>(c.bottom) / rh);
    for (int row = t->topRow; row <= last; ++row) {
      TreeItem* it = v[static_cast<size_t>(row)];
      Parts p = Layout(t, it, row);
      if (p.row.bottom <= ps.rcPaint.top || p.row.top >= ps.rcPaint.bottom) continue;
      // While a drop target is set it takes the highlight away from the caret.
      bool highlighted = it == t->dropHilite || (it == t->caret && !t->dropHilite);
      SelectObject(dc, (it->state & TVIS_BOLD) ? t->boldFont : font);
      // A copy for each row, so colours the parent sets for one item do not carry over to the
      // next.
      NMTVCUSTOMDRAW icd = cd;
      icd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      icd.nmcd.rc = p.row;
      icd.nmcd.dwItemSpec = reinterpret_cast<uintptr_t>(it);
      icd.nmcd.lItemlParam = it->lParam;
      icd.nmcd.uItemState = (highlighted ? CDIS_SELECTED : 0) | (it == t->caret && focused ? CDIS_FOCUS : 0);
      icd.iLevel = Level(it);
      LRESULT answer = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        answer = ctl::Notify(t->hwnd, NM_CUSTOMDRAW, &icd.nmcd.hdr);
        if (answer & CDRF_SKIPDEFAULT) continue;
      }
      // Read back after the notification, so the parent can add or remove the highlight by editing
      // uItemState.
      bool selected = (icd.nmcd.uItemState & CDIS_SELECTED) && showSel;
      if ((Style(t) & TVS_HASBUTTONS) && HasChildren(it) && ButtonColumn(t, it)) PaintButton(dc, p.button, Expanded(it));
      // The state image number is one-based in the bits above 12, with 0 for none: 0x2000 gives 2,
      // which draws image 1.
      if (t->stateImages && (it->state & TVIS_STATEIMAGEMASK))
        ImageList_Draw(t->stateImages, static_cast<int>((it->state & TVIS_STATEIMAGEMASK) >> 12) - 1, dc, p.state.left,
                       p.state.top + (RowHeight(t) - TreeImageSize(t->stateImages).cy) / 2, ILD_TRANSPARENT);
      if (t->images) {
        int image = it == t->caret ? it->selectedImage : it->image;
        ImageList_Draw(t->images, image, dc, p.icon.left, p.icon.top + (rh - TreeImageSize(t->images).cy) / 2,
                       ILD_TRANSPARENT);
      }
      COLORREF textBack = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : icd.clrTextBk;
      COLORREF textFore = selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT) : icd.clrText;
      // The window background is already filled, so the label gets its own fill only when its
      // colour differs or it is selected. Selection colours override the ones the parent chose.
      if (selected || textBack != bk) {
        HBRUSH lb = CreateSolidBrush(textBack);
        FillRect(dc, &p.label, lb);
        DeleteObject(lb);
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, textFore);
      RECT text{p.label.left + kTreeLabelMargin, p.label.top, p.label.right, p.label.bottom};
      DrawText(dc, it->text.c_str(), static_cast<int>(it->text.size()), &text,
               DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (selected && focused && it == t->caret) DrawFocusRect(dc, &p.label);
      SelectObject(dc, font);
      // The call after an item depends on the answer for that item, not on the answer for the
      // whole control.
      if (answer & CDRF_NOTIFYPOSTPAINT) {
        icd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        ctl::Notify(t->hwnd, NM_CUSTOMDRAW, &icd.nmcd.hdr);
      }
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
      ctl::Notify(t->hwnd, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(back);
  EndPaint(t->hwnd, &ps);
}

// ---- Input ----

bool OnKey(Tree* t, UINT vk) {
  NMTVKEYDOWN kd{};
  kd.wVKey = static_cast<WORD>(vk);
  ctl::Notify(t->hwnd, TVN_KEYDOWN, &kd.hdr);
  if (!IsWindow(t->hwnd)) return true;
  TreeItem* cur = t->caret;
  const auto& v = Visible(t);
  // True means the key was used; false passes it on to DefWindowProcW. An empty tree uses only
  // Return.
  if (v.empty()) return vk == VK_RETURN ? (ctl::Notify(t->hwnd, NM_RETURN), true) : false;
  int row = cur ? RowOf(t, cur) : -1;
  TreeItem* to = nullptr;
  switch (vk) {
    // A row of -1 means there is no caret on a visible row. Up then goes to the first row, and
    // Down gets there too, through row + 1 = 0.
    case VK_UP: to = row > 0 ? v[static_cast<size_t>(row - 1)] : (row < 0 ? v.front() : nullptr); break;
    case VK_DOWN: to = row + 1 < static_cast<int>(v.size()) ? v[static_cast<size_t>(row + 1)] : nullptr; break;
    case VK_HOME: to = v.front(); break;
    case VK_END: to = v.back(); break;
    // Pages keep one row of overlap: with 4 rows to a page, row 10 goes up to 7, and Page Down
    // takes it to 13. Both ends are clamped to the list.
    case VK_PRIOR: to = v[static_cast<size_t>(std::max(0, row - RowsPerPage(t) + 1))]; break;
    case VK_NEXT: to = v[static_cast<size_t>(std::min(static_cast<int>(v.size()) - 1, std::max(0, row) + RowsPerPage(t) - 1))]; break;
    case VK_LEFT:
      if (!cur) return true;
      // Left closes an open item first and goes to the parent on the next press. Right mirrors
      // this: it opens, then enters the first child.
      if (Expanded(cur) && HasChildren(cur)) Expand(t, cur, TVE_COLLAPSE, TVC_BYKEYBOARD);
      else to = cur->parent;
      break;
    case VK_RIGHT:
      if (!cur) return true;
      if (!Expanded(cur) && HasChildren(cur)) Expand(t, cur, TVE_EXPAND, TVC_BYKEYBOARD);
      else if (!cur->children.empty()) to = cur->children.front();
      break;
    case VK_BACK: if (cur) to = cur->parent; break;
    case VK_RETURN: ctl::Notify(t->hwnd, NM_RETURN); return true;
    default: return false;
  }
  if (to) Select(t, to, TVC_BYKEYBOARD);
  return true;
}

// Works out an unclamped position and leaves the limits to UpdateScroll, so stepping past either
// end is harmless.
void Scroll(Tree* t, int bar, WORD code, int thumb) {
  if (bar == SB_VERT) {
    int top = t->topRow;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= RowsPerPage(t); break;
      case SB_PAGEDOWN: top += RowsPerPage(t); break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = thumb; break;
      case SB_TOP: top = 0; break;
      // Just larger than a real row count; the clamp turns it into the last page.
      case SB_BOTTOM: top = 1 << 28; break;
      default: return;
    }
    t->topRow = top;
  } else {
    int x = t->scrollX;
    int page = Client(t).right;
    switch (code) {
      case SB_LINELEFT: x -= 32; break;
      case SB_LINERIGHT: x += 32; break;
      case SB_PAGELEFT: x -= page; break;
      case SB_PAGERIGHT: x += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: x = thumb; break;
      case SB_LEFT: x = 0; break;
      case SB_RIGHT: x = 1 << 28; break;
      default: return;
    }
    t->scrollX = x;
  }
  UpdateScroll(t);
  InvalidateRect(t->hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT TreeViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Tree* t = TreeOf(hwnd);
  // Without a Tree, before WM_NCCREATE or after WM_NCDESTROY, messages take the default path, so
  // the cases below can use t freely.
  if (!t && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_NCCREATE: {
      auto* created = new Tree;
      created->hwnd = hwnd;
      SetWindowLongW(hwnd, 0, reinterpret_cast<LONG_PTR>(created));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
      // The row height depends on this, so it must be measured before the scroll range is
      // computed.
      t->fontHeight = ctl::FontHeight(hwnd, FontOf(t));
      UpdateScroll(t);
      return 0;
    case WM_NCDESTROY:
      // Cleared before the delete, so a message that still arrives finds no Tree.
      SetWindowLongW(hwnd, 0, 0);
      delete t;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wParam);
      t->fontHeight = ctl::FontHeight(hwnd, FontOf(t));
      // The bold font was derived from the old font; it is rebuilt when next needed.
      if (t->boldFont) DeleteObject(t->boldFont);
      t->boldFont = nullptr;
      Changed(t);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(t->font);
    case WM_SIZE: UpdateScroll(t); return 0;
    case WM_STYLECHANGED: Changed(t); return 0;
    // Reports the erase as done because Paint fills the background itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(t); return 0;
    // Keeps a dialog from taking the arrow keys to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      ctl::Notify(hwnd, NM_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      ctl::Notify(hwnd, NM_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      if (OnKey(t, static_cast<UINT>(wParam))) return 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CHAR: return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // Moving the focus runs other handlers, which may destroy this window and free t with it.
      // The test uses hwnd for that reason.
      if (!IsWindow(hwnd)) return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      TreeItem* it = nullptr;
      UINT flags = HitFlags(t, pt, &it);
      // A hit on the button toggles without selecting. The indent and the space right of the label
      // do neither.
      if (it && flags == TVHT_ONITEMBUTTON) Expand(t, it, TVE_TOGGLE, TVC_BYMOUSE);
      else if (it && (flags & TVHT_ONITEM)) Select(t, it, TVC_BYMOUSE);
      t->pressed = true;
      t->pressPt = pt;
      SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONUP:
      if (t->pressed) {
        // Cleared before the capture is released, which sends WM_CAPTURECHANGED back here.
        // NM_CLICK goes out only for a press that began in this window and kept the capture.
        t->pressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        ctl::Notify(hwnd, NM_CLICK);
      }
      return 0;
    case WM_CAPTURECHANGED: t->pressed = false; return 0;
    case WM_VSCROLL: Scroll(t, SB_VERT, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))); return 0;
    case WM_HSCROLL: Scroll(t, SB_HORZ, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))); return 0;

    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(t, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: return Delete(t, reinterpret_cast<HTREEITEM>(lParam));
    // The mask keeps the action bits, so extra flags in wParam have no effect.
    case TVM_EXPAND: return Expand(t, Valid(t, reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam) & TVE_TOGGLE);
    case TVM_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      HTREEITEM h = nullptr;
      // The caller passes the handle in the first bytes of the rectangle, so it has to be read
      // before the answer overwrites it. A nonzero wParam asks for the label alone. An item with
      // no row fails, while one scrolled out of view still gets coordinates.
      std::memcpy(&h, r, sizeof h);
      TreeItem* it = Valid(t, h);
      int row = it ? RowOf(t, it) : -1;
      if (row < 0) return FALSE;
      Parts p = Layout(t, it, row);
      *r = wParam ? p.label : p.row;
      return TRUE;
    }
    case TVM_GETCOUNT: return static_cast<LRESULT>(t->live.size());
    case TVM_GETINDENT: return Indent(t);
    // Negative values become 0, so this message cannot bring back the automatic indent.
    case TVM_SETINDENT: t->indent = std::max(0, static_cast<int>(wParam)); Changed(t); return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t->stateImages : t->images);
    case TVM_SETIMAGELIST: {
      // Only the pointer is swapped. The old list goes back to the caller, and the tree destroys
      // neither.
      HIMAGELIST& slot = wParam == TVSIL_STATE ? t->stateImages : t->images;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      Changed(t);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(Next(t, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      TreeItem* it = Valid(t, h);
      // A null handle is allowed and clears the selection or the drop target; an unknown one is
      // refused.
      if (h && !it) return FALSE;
      switch (wParam) {
        case TVGN_CARET: return Select(t, it, TVC_UNKNOWN);
        case TVGN_DROPHILITE: t->dropHilite = it; InvalidateRect(hwnd, nullptr, TRUE); return TRUE;
        case TVGN_FIRSTVISIBLE: {
          int row = it ? RowOf(t, it) : -1;
          if (row < 0) return FALSE;
          // The clamp may place the item below the top: with 10 rows and 4 to a page, asking for
          // row 8 gives topRow 6.
          t->topRow = row;
          UpdateScroll(t);
          InvalidateRect(hwnd, nullptr, TRUE);
          return TRUE;
        }
        default: return FALSE;
      }
    }
    case TVM_GETVISIBLECOUNT: return RowsPerPage(t);
    case TVM_HITTEST: {
      auto* ht = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!ht) return 0;
      TreeItem* it = nullptr;
      ht->flags = HitFlags(t, ht->pt, &it);
      ht->hItem = it;
      return reinterpret_cast<LRESULT>(it);
    }
    case TVM_SORTCHILDREN: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      TreeItem* parent = (h && h != TVI_ROOT) ? Valid(t, h) : nullptr;
      // Null also stands for the top level, so an unknown handle must fail here or the roots would
      // be sorted in its place.
      if (h && h != TVI_ROOT && !parent) return FALSE;
      SortChildren(t, parent, wParam != 0, nullptr, 0);
      Changed(t);
      return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
      auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
      if (!sort) return FALSE;
      TreeItem* parent = (sort->hParent && sort->hParent != TVI_ROOT) ? Valid(t, sort->hParent) : nullptr;
      if (sort->hParent && sort->hParent != TVI_ROOT && !parent) return FALSE;
      // A null lpfnCompare falls back to comparing the texts.
      SortChildren(t, parent, wParam != 0, sort->lpfnCompare, sort->lParam);
      Changed(t);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      TreeItem* it = Valid(t, reinterpret_cast<HTREEITEM>(lParam));
      if (!it) return FALSE;
      for (TreeItem* p = it->parent; p; p = p->parent)
        if (!Expanded(p)) Expand(t, p, TVE_EXPAND);
      EnsureRowVisible(t, RowOf(t, it));
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      int old = RowHeight(t);
      // Stored as given: -1 or 0 returns to the automatic height, as RowHeight accepts only
      // positive values.
      t->itemHeight = static_cast<int>(static_cast<intptr_t>(wParam));
      Changed(t);
      return old;
    }
    case TVM_GETITEMHEIGHT: return RowHeight(t);
    case TVM_SETBKCOLOR: {
      COLORREF old = t->bk;
      // Passing CLR_NONE returns to the system colour.
      t->bk = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(t->bk);
    case TVM_SETTEXTCOLOR: {
      COLORREF old = t->text;
      t->text = static_cast<COLORREF>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(t->text);
    case TVM_GETITEMSTATE: {
      TreeItem* it = Valid(t, reinterpret_cast<HTREEITEM>(wParam));
      return it ? static_cast<LRESULT>(it->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW: {
      auto* out = reinterpret_cast<TVITEMW*>(lParam);
      TreeItem* it = out ? Valid(t, out->hItem) : nullptr;
      if (!it) return FALSE;
      if (out->mask & TVIF_TEXT) ctl::CopyText(it->text, out->pszText, out->cchTextMax);
      if (out->mask & TVIF_IMAGE) out->iImage = it->image;
      if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = it->selectedImage;
      if (out->mask & TVIF_PARAM) out->lParam = it->lParam;
      if (out->mask & TVIF_STATE) out->state = it->state & out->stateMask;
      // Reports 0 or 1, not the stored number: an item set with cChildren 5 comes back as 1.
      if (out->mask & TVIF_CHILDREN) out->cChildren = HasChildren(it) ? 1 : 0;
      return TRUE;
    }
    case TVM_SETITEMW: {
      auto* in = reinterpret_cast<const TVITEMW*>(lParam);
      TreeItem* it = in ? Valid(t, in->hItem) : nullptr;
      if (!it) return FALSE;
      bool wasExpanded = Expanded(it);
      StoreItem(it, in);
      // StoreItem can flip TVIS_EXPANDED directly, without the expanding notifications. The row
      // list must then be marked before UpdateScroll reads it; a text change alone alters only the
      // width.
      if (Expanded(it) != wasExpanded) t->visibleDirty = true;
      UpdateScroll(t);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
