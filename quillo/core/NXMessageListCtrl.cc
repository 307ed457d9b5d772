/*
 * Keeps the rows of one folder for a list control that stores only their number, and loads, sorts,
 * marks and collects them. The position in m_rows is the item index in the control, so selection,
 * which the control keeps by index, has to be carried across a sort or refill by message id, while
 * marks travel inside the rows. SetFolder chooses the folder, Refill loads it through FillRows,
 * and SortByColumn orders it and ends in OnSorted. m_markedCount must match the marked rows, since
 * the choice of messages to act on starts from it. Column widths are stored separately for each
 * screen orientation.
 */
#include "quillo/core/NXMessageListCtrl.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/framework/WaitCursor.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"

using namespace plat;

namespace {

constexpr uint32_t kTextSender = 20004;
constexpr uint32_t kTextSubject = 20005;
constexpr uint32_t kTextDate = 20003;
constexpr uint32_t kTextRecipient = 20006;
constexpr uint32_t kErrorRowAllocation = 20485;

int CompareText(const std::u16string& a, const std::u16string& b) { return CString(a).CompareNoCase(b.c_str()); }

// Compares from the largest unit down, and the first difference decides: 31 January against 1
// February of the same year gives -1 at the month, and the day is not looked at.
int CompareDate(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  // The weekday is left out: it follows from the rest, and a header may
  // carry a wrong one.
  const uint16_t SYSTEMTIME::*fields[] = {&SYSTEMTIME::wYear,   &SYSTEMTIME::wMonth,  &SYSTEMTIME::wDay,
                                          &SYSTEMTIME::wHour,   &SYSTEMTIME::wMinute, &SYSTEMTIME::wSecond,
                                          &SYSTEMTIME::wMilliseconds};
  for (auto field : fields) {
    if (a.*field != b.*field) return a.*field < b.*field ? -1 : 1;
  }
  return 0;
}

bool ValidSortState(uint32_t state) { return state >= 1 && state <= 6; }

}  // namespace

// A second choice of the same column turns the order round, a different column starts ascending:
// column 0 takes state 1 to 4 and 4 back to 1, while state 5 also goes to 1. A column other than 0
// and 1 counts as the date.
uint32_t NextSortState(uint32_t state, int column) {
  switch (column) {
    case 0: return state == 1 ? 4 : 1;
    case 1: return state == 2 ? 5 : 2;
    default: return state == 3 ? 6 : 3;
  }
}

// A strict order, as std::sort requires: a row does not go before itself.
bool RowGoesBefore(const NXListRow& a, const NXListRow& b, uint32_t state) {
  int order = 0;
  switch (state) {
    case 1:
    case 4: order = CompareText(a.displayName, b.displayName); break;
    case 2:
    case 5: order = CompareText(a.subject, b.subject); break;
    default: order = CompareDate(a.date, b.date); break;
  }
  // Turned round before the tie is broken, so rows with equal keys stay in ascending id order in
  // both directions.
  if (state >= 4) order = -order;
  if (order != 0) return order < 0;
  return a.messageId < b.messageId;
}

// The header is a child of the list and sends its notifications here, in the wide or the narrow
// form, so both codes are mapped.
BEGIN_MESSAGE_MAP(NXMessageListCtrl, CListCtrl)
  ON_NOTIFY(HDN_ENDTRACKW, 0, OnEndTrack)
  ON_NOTIFY(HDN_ENDTRACKA, 0, OnEndTrack)
  ON_NOTIFY(HDN_DIVIDERDBLCLICKW, 0, OnDividerDblClick)
  ON_NOTIFY(HDN_DIVIDERDBLCLICKA, 0, OnDividerDblClick)
END_MESSAGE_MAP()

NXMessageListCtrl::NXMessageListCtrl() = default;
NXMessageListCtrl::~NXMessageListCtrl() = default;

BOOL NXMessageListCtrl::Create(CWnd* parent, UINT id, const RECT& rect) {
  return CListCtrl::Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, rect, parent, id);
}

BOOL NXMessageListCtrl::PreCreateWindow(CREATESTRUCTW& cs) {
  // LVS_OWNERDATA has to be set at creation and cannot be added later. It makes the control ask
  // for text and icons rather than store them. LVS_SHOWSELALWAYS keeps the selection visible while
  // another window has the focus.
  cs.style |= static_cast<LONG>(LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDATA);
  return CListCtrl::PreCreateWindow(cs);
}

// The window layer's classes reach the object only once created: this is
// the first moment after the control's own creation.
void NXMessageListCtrl::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  // A virtual call: a derived class adds its image lists and styles to the columns at this point.
  SetupColumns();
}

// The widths are provisional until ApplyColumnWidths sets them, and FillRows replaces the first
// title to suit the folder.
void NXMessageListCtrl::SetupColumns() {
  InsertColumn(0, LoadResourceText(kTextSender).c_str(), LVCFMT_LEFT, 100);
  InsertColumn(1, LoadResourceText(kTextSubject).c_str(), LVCFMT_LEFT, 100);
  InsertColumn(2, LoadResourceText(kTextDate).c_str(), LVCFMT_LEFT, 100);
}

// Stores the choice only; the old rows stay on show until the next Refill.
void NXMessageListCtrl::SetFolder(uint32_t folderId, uint32_t folderKind) {
  m_folderId = folderId;
  m_folderKind = folderKind;
}

// The pointer stays good across a sort, which moves the owning pointers and not the rows, but not
// across Refill or Clear.
const NXMessageRow* NXMessageListCtrl::GetRow(int index) const {
  if (index < 0 || index >= GetRowCount()) return nullptr;
  return m_rows[static_cast<size_t>(index)].get();
}

int NXMessageListCtrl::IndexOfId(uint32_t messageId) const {
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i]->row.messageId == messageId) return static_cast<int>(i);
  }
  return -1;
}

// The index must be valid and the value 0 or 1. The count moves only on a real change, so setting
// the same mark twice does not count twice.
void NXMessageListCtrl::SetMarked(int index, uint32_t marked) {
  NXMessageRow* r = m_rows[static_cast<size_t>(index)].get();
  if (r->marked == marked) return;
  r->marked = marked;
  if (marked) ++m_markedCount;
  else --m_markedCount;
  m_marksChanged = true;
}

void NXMessageListCtrl::Clear() {
  // The control is emptied before the rows go, so that it does not ask for items that are no
  // longer there.
  DeleteAllItems();
  m_rows.clear();
  SetItemCountEx(0);
  m_markedCount = 0;
}

void NXMessageListCtrl::Refill(bool keepMarks) {
  // A box shown while the rows are read runs a message loop, where a posted
  // change may ask for a refill: it follows this one instead of rebuilding
  // the rows this one is filling.
  if (m_refilling) {
    // Requests that arrive during a fill merge into one, and marks survive only if all of them
    // keep marks: true followed by false gives false.
    m_refillAgainKeepsMarks = (m_refillAgain ? m_refillAgainKeepsMarks : true) && keepMarks;
    m_refillAgain = true;
    return;
  }
  m_refilling = true;
  FillRows(keepMarks);
  while (m_refillAgain) {
    // Cleared before the call, so that a request made during this fill is seen by the loop.
    m_refillAgain = false;
    FillRows(m_refillAgainKeepsMarks);
  }
  m_refilling = false;
}

void NXMessageListCtrl::FillRows(bool keepMarks) {
  // The optional holds the wait cursor until the function returns, and stays empty when the list's
  // top window is not the active one.
  std::optional<CWaitCursor> wait;
  CWnd* top = GetTopLevelParent();
  if (top && top->m_hWnd == ::plat::GetActiveWindow()) wait.emplace();

  // The first column names the sender for received mail, else the recipient.
  const bool received = m_folderKind == kFolderInbox || m_folderKind == kFolderPartial ||
                        m_folderKind == kFolderUserInbox;
  std::u16string title = LoadResourceText(received ? kTextSender : kTextRecipient);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = title.data();
  SetColumn(0, &column);

  // Keyed by id because positions change with the new rows. A row both marked and focused is
  // stored as 1 + 4 = 5; rows with none of the three are left out.
  std::map<uint32_t, uint32_t> restore;  // id -> 1 marked | 2 selected | 4 focused
  int firstSelected = -1;
  if (keepMarks) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
      const UINT state = GetItemState(static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED);
      uint32_t flags = m_rows[i]->marked ? 1u : 0u;
      if (state & LVIS_SELECTED) flags |= 2u;
      if (state & LVIS_FOCUSED) flags |= 4u;
      if (flags) restore[m_rows[i]->row.messageId] = flags;
    }
    // The old position serves further down when none of the selected messages comes back.
    firstSelected = FirstSelected();
  }

  DeleteAllItems();
  m_rows.clear();
  m_markedCount = 0;
  std::vector<uint32_t> ids;
  std::vector<NXListRow> rows;
  if (GetMessageIdsWithRepair(m_folderId, &ids)) {
    try {
      m_rows.reserve(ids.size());
      // The rows are allocated before their contents are loaded, so a shortage of memory is met
      // here and leaves an empty list with a count of 0.
      for (size_t i = 0; i < ids.size(); ++i) m_rows.push_back(std::make_unique<NXMessageRow>());
    } catch (const std::bad_alloc&) {
      m_rows.clear();
      ShowLibraryError(kErrorRowAllocation, GetParent() ? GetParent()->m_hWnd : nullptr);
      SetItemCountEx(0, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
      return;
    }
    // A false answer means a changed folder whose change is posted: the rows
    // read so far serve until that refill.
    LoadMessageListRows(m_folderId, ids, m_folderKind, &rows);
    for (size_t i = 0; i < ids.size(); ++i) {
      // Fewer rows than ids may come back. With 10 ids and 7 rows, the last three keep empty
      // contents but still get their ids, so they can be found and acted on.
      if (i < rows.size()) m_rows[i]->row = std::move(rows[i]);
      m_rows[i]->row.messageId = ids[i];
    }
  }
  // The count has to be set before item states, which the control accepts only for items it knows
  // of. The flags hold back repainting and scrolling until RedrawVisible at the end.
  SetItemCountEx(GetRowCount(), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
  // A column of -1 sorts by the current order and leaves the selection alone. It has to come
  // before the restoring below, which works with final positions.
  SortByColumn(-1);

  if (!keepMarks) {
    if (GetRowCount() > 0) SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    RedrawVisible();
    return;
  }
  int last = -1;
  int focused = -1;
  for (int i = 0; i < GetRowCount(); ++i) {
    auto found = restore.find(m_rows[static_cast<size_t>(i)]->row.messageId);
    if (found == restore.end()) continue;
    // Goes through SetMarked, which counts the marks up again from the 0 set above.
    if (found->second & 1u) SetMarked(i, 1);
    if (found->second & 2u) SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
    if (found->second & 4u) focused = i;
    last = i;
  }
  if (FirstSelected() < 0 && GetRowCount() > 0 && firstSelected >= 0) {
    // The selected messages are gone, so the row now at the old position takes over, or the last
    // one: old position 9 with 8 rows left gives 7.
    last = std::min(firstSelected, GetRowCount() - 1);
    SetItemState(last, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    // The keys move on from the focused item: it goes back to the row that
    // had it, or to the selection when that row is gone.
    if (focused < 0) focused = FirstSelected();
    if (focused >= 0) SetItemState(focused, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  if (last >= 0) EnsureVisible(last, FALSE);
  RedrawVisible();
}

// A negative column sorts again by the current order, reading the stored one if none is set yet;
// otherwise the user chose a column and the order moves on with NextSortState.
void NXMessageListCtrl::SortByColumn(int column) {
  if (column < 0) {
    if (m_sortState == kSortNone) {
      uint32_t stored = 0;
      if (GetSortColumn(&stored)) m_sortState = stored;
    }
    // A stored value outside 1 to 6 falls back to the date, ascending.
    if (!ValidSortState(m_sortState)) m_sortState = kSortDateAscending;
  } else {
    m_sortState = NextSortState(m_sortState, column);
  }
  // Each refill sorts: the registry is written only when the order changed.
  if (m_sortState != m_storedSortState && SetSortColumn(m_sortState)) m_storedSortState = m_sortState;

  uint32_t chosenId = 0;
  bool hadChoice = false;
  // The control would keep the same index selected, which names another message after the sort, so
  // the first selected id is noted and the selection cleared.
  if (column >= 0) {
    int selected = FirstSelected();
    if (selected >= 0 && selected < GetRowCount()) {
      chosenId = m_rows[static_cast<size_t>(selected)]->row.messageId;
      hadChoice = true;
    }
    SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }

  const uint32_t state = m_sortState;
  std::sort(m_rows.begin(), m_rows.end(),
            [state](const std::unique_ptr<NXMessageRow>& a, const std::unique_ptr<NXMessageRow>& b) {
              return RowGoesBefore(a->row, b->row, state);
            });

  if (column >= 0) {
    // Without an earlier selection the first row is chosen, so a sort by the user leaves a
    // selected row whenever the list has rows.
    int index = hadChoice ? IndexOfId(chosenId) : -1;
    if (index < 0 && GetRowCount() > 0) index = 0;
    if (index >= 0) {
      SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      EnsureVisible(index, FALSE);
    }
    RedrawVisible();
  }
  // Called after a refill's sort too, when m_sortState is settled, so that a derived class can
  // show the order in the header.
  OnSorted();
}

// Answers 0 for none, 1 for one and 2 for several. Marks outweigh the selection: one marked row
// among five selected ones gives 1.
int NXMessageListCtrl::GetChosenState() const {
  if (m_markedCount > 0) return m_markedCount == 1 ? 1 : 2;
  if (GetRowCount() == 0) return 0;
  UINT selected = GetSelectedCount();
  return selected == 0 ? 0 : selected == 1 ? 1 : 2;
}

bool NXMessageListCtrl::IsProtected(uint32_t messageId) const {
  uint32_t flags[2];
  // The flags are looked at only after a successful read, as the array starts without values; a
  // failed read answers false.
  return GetMessageStateFlags(messageId, m_folderId, flags) && (flags[0] & 4u);
}

void NXMessageListCtrl::CollectChosenIds(std::vector<uint32_t>* ids, bool skipProtected) {
  ids->clear();
  if (m_markedCount > 0) {
    uint32_t taken = 0;
    // The scan stops once the last marked row is found. Protected rows count as taken too, since
    // m_markedCount includes them.
    for (size_t i = 0; i < m_rows.size() && taken < m_markedCount; ++i) {
      if (!m_rows[i]->marked) continue;
      ++taken;
      uint32_t id = m_rows[i]->row.messageId;
      if (!skipProtected || !IsProtected(id)) ids->push_back(id);
    }
    return;
  }
  // Reached only without marks: the selected rows are then taken in display order.
  for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0 && i < GetRowCount(); i = GetNextItem(i, LVNI_SELECTED)) {
    uint32_t id = m_rows[static_cast<size_t>(i)]->row.messageId;
    if (!skipProtected || !IsProtected(id)) ids->push_back(id);
  }
}

void NXMessageListCtrl::CollectAllIds(std::vector<uint32_t>* ids, bool skipProtected) {
  ids->clear();
  for (const auto& r : m_rows) {
    if (!skipProtected || !IsProtected(r->row.messageId)) ids->push_back(r->row.messageId);
  }
}

// When another message is selected than the one given, that selection is the answer and nothing
// moves. Otherwise the neighbour is reported through out, or, when out is null, selected in the
// list. False means no valid selection or no row on that side.
bool NXMessageListCtrl::StepNeighbour(uint32_t messageId, bool previous, uint32_t* out) {
  int selected = FirstSelected();
  if (selected < 0 || selected >= GetRowCount()) return false;
  uint32_t selectedId = m_rows[static_cast<size_t>(selected)]->row.messageId;
  if (selectedId != messageId) {
    if (out) *out = selectedId;
    return true;
  }
  int neighbour = previous ? selected - 1 : selected + 1;
  if (neighbour < 0 || neighbour >= GetRowCount()) return false;
  if (out) {
    *out = m_rows[static_cast<size_t>(neighbour)]->row.messageId;
    return true;
  }
  SetItemState(selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SetItemState(neighbour, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  EnsureVisible(neighbour, FALSE);
  return true;
}

bool NXMessageListCtrl::GetSingleSelectedId(uint32_t* id) const {
  // Exactly one selected row is required; on false the output is left untouched.
  if (GetSelectedCount() != 1) return false;
  const NXMessageRow* r = GetRow(FirstSelected());
  if (!r) return false;
  *id = r->row.messageId;
  return true;
}

bool NXMessageListCtrl::GetSingleSelectedSender(std::u16string* sender) const {
  if (GetSelectedCount() != 1) return false;
  const NXMessageRow* r = GetRow(FirstSelected());
  if (!r) return false;
  *sender = r->row.displayName;
  return true;
}

void NXMessageListCtrl::RedrawVisible() {
  int top = GetTopIndex();
  // The page count covers whole rows, so the range ends at the partly visible one. UpdateWindow
  // then paints at once instead of waiting for the message loop.
  RedrawItems(top, top + GetCountPerPage());
  UpdateWindow();
}

void NXMessageListCtrl::ApplyColumnWidths(bool portrait) {
  // Without this, each call in an unchanged orientation would set the widths again;
  // m_widthsPending lets the first one through.
  if (!m_widthsPending && portrait == m_portrait) return;
  m_portrait = portrait;
  RECT r{};
  GetWindowRect(&r);
  // Thirty percent of the list's width: 480 pixels give 144 for a column.
  const uint32_t fallback = static_cast<uint32_t>((r.right - r.left) * 30 / 100);
  SetRedraw(FALSE);
  for (int c = 0; c < 3; ++c) {
    uint32_t width = 0;
    // The global functions read and write the stored widths, the CListCtrl ones those on screen. A
    // missing width is stored at once, so the next call finds it.
    if (!::GetColumnWidth(c, !portrait, &width)) {
      width = fallback;
      ::SetColumnWidth(c, !portrait, width);
    }
    CListCtrl::SetColumnWidth(c, static_cast<int>(width));
  }
  SetRedraw(TRUE);
  Invalidate();
  // The header is a window of its own, which invalidating the list does not repaint.
  if (CHeaderCtrl* header = GetHeaderCtrl()) header->Invalidate();
  m_widthsPending = false;
}

void NXMessageListCtrl::StoreColumnWidth(int column) {
  int width = CListCtrl::GetColumnWidth(column);
  // Stored under the orientation last applied, so a width set in portrait leaves the landscape one
  // as it was.
  if (width >= 0) ::SetColumnWidth(column, !m_portrait, static_cast<uint32_t>(width));
}

void NXMessageListCtrl::OnEndTrack(NMHDR* hdr, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHEADERW*>(hdr);
  *result = 0;
  // The header may report a change without a width or without item data; only a width for one of
  // the three columns is taken.
  if (!nm->pitem || !(nm->pitem->mask & HDI_WIDTH) || nm->iItem < 0 || nm->iItem > 2) return;
  // The width is set here first, because StoreColumnWidth reads it back from the control.
  CListCtrl::SetColumnWidth(nm->iItem, nm->pitem->cxy);
  StoreColumnWidth(nm->iItem);
  Invalidate();
  if (CHeaderCtrl* header = GetHeaderCtrl()) header->Invalidate();
}

void NXMessageListCtrl::OnDividerDblClick(NMHDR* hdr, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHEADERW*>(hdr);
  *result = 0;
  if (nm->iItem < 0 || nm->iItem > 2) return;
  // The control works out the width from the contents, and StoreColumnWidth then saves the
  // resulting pixels, not this special value.
  CListCtrl::SetColumnWidth(nm->iItem, LVSCW_AUTOSIZE);
  StoreColumnWidth(nm->iItem);
  Invalidate();
  if (CHeaderCtrl* header = GetHeaderCtrl()) header->Invalidate();
}
