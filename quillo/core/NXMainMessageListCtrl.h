// The main window's message list (control 1078): answers the control's text
// and icon requests from its rows, paints the subject column itself so that
// pictograms show as glyphs and a long subject ends in "...", shows unread
// mail in bold, marks items with a tap on their icon and opens a message
// with a tap, Enter or the right key. UI thread only.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/framework/GdiObjects.h"
#include "quillo/core/NXMessageListCtrl.h"

// Where the list opens a message: the message window's open functions once
// they exist; until then nothing happens.
struct NXMessageOpenCalls {
  void (*viewStored)(uint32_t messageId) = nullptr;
  void (*editStored)(uint32_t messageId, bool inDrafts) = nullptr;
};
void SetMessageOpenCalls(const NXMessageOpenCalls& calls);

// Index into the list's icon strip for a message, -1 for none (its state
// could not be read). `flags` and `kind` as GetMessageStateFlags gives them.
int MessageIconIndex(bool marked, bool stateRead, uint32_t flags, uint32_t kind, uint32_t folderKind);
// Unread rows are bold in the inbox, the sent folder and their user folders.
bool IsBoldMessageRow(int icon, bool marked, bool unread, uint32_t folderKind);

inline constexpr int kMarkedIcon = 30;

class NXMainMessageListCtrl : public NXMessageListCtrl {
 public:
  NXMainMessageListCtrl();
  ~NXMainMessageListCtrl() override;

  bool HasMarks() const { return m_markedCount > 0; }
  uint32_t GetMarkedCount() const { return m_markedCount; }
  bool IsMarked(int index) const;
  void ToggleMarks();
  void SetAllMarks(uint32_t value);
  void SelectAll();

  // False while the main window waits to load a newly chosen folder: the
  // list opens nothing then.
  void SetLoaded(bool loaded) { m_loaded = loaded; }
  bool IsLoaded() const { return m_loaded; }
  // The window the left key gives the focus to (the folder tree).
  void SetLeftNeighbour(plat::HWND window) { m_leftNeighbour = window; }

  // Opens the first selected message: drafts and outbox for editing,
  // others for viewing.
  void OpenSelected();

  // A message changed in the store: its row, when the list shows it, is
  // drawn again from the states as they are now.
  void RedrawMessage(uint32_t messageId);

  // The icon and boldness of an item as they are painted.
  int GetItemIcon(int index) const;
  bool IsItemBold(int index) const;

 protected:
  void PreSubclassWindow() override;
  void SetupColumns() override;
  void OnSorted() override;

  void OnPaint();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnKeyDown(plat::UINT key, plat::UINT repeat, plat::UINT flags);
  void OnContextMenu(plat::CWnd* window, plat::POINT pt);
  void OnGetDispInfo(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnReturn(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnClick(plat::NMHDR* hdr, plat::LRESULT* result);
  void OnCustomDraw(plat::NMHDR* hdr, plat::LRESULT* result);
  plat::BOOL OnSetFocusNotify(plat::NMHDR* hdr, plat::LRESULT* result);
  plat::BOOL OnItemChanged(plat::NMHDR* hdr, plat::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  bool ReadState(int index, uint32_t flags[2]) const;
  bool BoldFolder() const;
  void ToggleMark(int index);
  void PaintOver();
  void PaintSubject(plat::HDC dc, int index, bool focused);

  plat::CImageList m_icons;
  plat::CImageList m_arrows;
  uint32_t m_nextMark = 1;
  bool m_openOnClick = false;
  bool m_loaded = true;
  plat::CFont m_boldFont;
  plat::HWND m_leftNeighbour = nullptr;
  // The states read, by message id, kept while MessageStatesGeneration stays
  // the same, so that a repaint opens no message again. A failed read is
  // kept only until the paint that made it ends.
  mutable std::unordered_map<uint32_t, std::pair<bool, std::array<uint32_t, 2>>> m_states;
  mutable uint32_t m_statesGeneration = 0;
  bool m_painting = false;
};
