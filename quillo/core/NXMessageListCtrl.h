// The message list's base: a report-style owner-data list of the messages
// of one folder in three columns (other party, subject, date). It keeps the
// rows, the sort order (stored as SortColm), the column widths per screen
// orientation and the chosen messages. The rows come from the data layer's
// header cache in one call per refill; the control asks only for what it
// shows. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/ListCtrls.h"
#include "quillo/core/DataLayer.h"

// One row of the list: the header cache's row and the user's mark.
struct NXMessageRow {
  NXListRow row;
  uint32_t marked = 0;
};

// Sort states: 0 not yet read, 1-3 columns 0-2 ascending, 4-6 descending.
inline constexpr uint32_t kSortNone = 0;
inline constexpr uint32_t kSortDateAscending = 3;

// The state a choice of `column` (0-2) gives after `state`: the same column
// again turns the direction, another column starts ascending.
uint32_t NextSortState(uint32_t state, int column);
// Orders two rows for a sort state (1-6): true when `a` goes before `b`.
// Texts compare without case, dates field by field without the weekday;
// equal rows go by message id, ascending in every state.
bool RowGoesBefore(const NXListRow& a, const NXListRow& b, uint32_t state);

class NXMessageListCtrl : public plat::CListCtrl {
 public:
  NXMessageListCtrl();
  ~NXMessageListCtrl() override;

  // A visible child with the list's own styles.
  plat::BOOL Create(plat::CWnd* parent, plat::UINT id, const plat::RECT& rect);
  plat::BOOL PreCreateWindow(plat::CREATESTRUCTW& cs) override;
  void PreSubclassWindow() override;

  // The folder on show (kinds as NXFolderKind); the next refill reads it.
  void SetFolder(uint32_t folderId, uint32_t folderKind);
  uint32_t GetFolderId() const { return m_folderId; }
  uint32_t GetFolderKind() const { return m_folderKind; }

  // Fills the list from the store. With keepMarks the marks and the
  // selection follow their messages by id.
  void Refill(bool keepMarks);
  void Clear();

  // column 0-2: the user's choice (a header tap); -1: the stored order.
  virtual void SortByColumn(int column);
  uint32_t GetSortState() const { return m_sortState; }

  // 0 nothing, 1 one, 2 several: by the marks when there are any, else by
  // the selection.
  int GetChosenState() const;
  // The marked rows in list order, or the selected ones when none is marked.
  virtual void CollectChosenIds(std::vector<uint32_t>* ids, bool skipProtected);
  void CollectAllIds(std::vector<uint32_t>* ids, bool skipProtected);
  // The neighbour of the selected item (previous or next). With `out`, only
  // tells it; without, moves the selection there. False when there is none.
  // When the selected item is not `messageId` the selected item itself is
  // the answer.
  bool StepNeighbour(uint32_t messageId, bool previous, uint32_t* out);
  // When exactly one item is selected.
  bool GetSingleSelectedId(uint32_t* id) const;
  bool GetSingleSelectedSender(std::u16string* sender) const;
  void RedrawVisible();
  // Stored widths of the orientation (30 % of the width when none, written
  // back); nothing when already applied for it.
  void ApplyColumnWidths(bool portrait);

  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  // Null outside the rows.
  const NXMessageRow* GetRow(int index) const;

 protected:
  virtual void SetupColumns();
  // After a sort: the header shows it (the main list's arrows).
  virtual void OnSorted() {}
  int FirstSelected() const { return GetNextItem(-1, plat::LVNI_SELECTED); }
  int IndexOfId(uint32_t messageId) const;
  bool IsProtected(uint32_t messageId) const;
  void SetMarked(int index, uint32_t marked);
  bool IsPortraitApplied() const { return m_portrait; }
  void StoreColumnWidth(int column);
  void FillRows(bool keepMarks);

  void OnEndTrack(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnDividerDblClick(plat::NMHDR* hdr, plat::LRESULT* result);
  DECLARE_MESSAGE_MAP()

  std::vector<std::unique_ptr<NXMessageRow>> m_rows;
  uint32_t m_folderId = 0;
  uint32_t m_folderKind = 0;
  uint32_t m_sortState = kSortNone;
  uint32_t m_storedSortState = kSortNone;  // last written to SortColm
  bool m_widthsPending = true;
  bool m_portrait = true;
  uint32_t m_markedCount = 0;
  bool m_marksChanged = false;
  // A refill asked for while one runs (from a box's message loop) follows it.
  bool m_refilling = false;
  bool m_refillAgain = false;
  bool m_refillAgainKeepsMarks = true;
};
