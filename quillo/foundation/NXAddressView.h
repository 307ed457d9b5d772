// The To, Cc and Bcc field of the message pages: a growing edit whose text is
// a list of addresses separated by commas or semicolons. It keeps the list
// parsed into ranges (dropped on every change of the text), knows a current
// address, steps through and selects whole addresses, checks the list and
// puts the selection on the first bad part, adds addresses picked from the
// contacts, and paints its text itself so that pictograms show as glyphs and
// the selected address is highlighted.
//
// A read-only field (ES_READONLY, the view pages) is in view mode: Up and
// Down step whole addresses, Left and Right ask the page for the neighbouring
// message, and the caret stays hidden. Otherwise it is in edit mode (the
// compose pages). UI thread only.
#pragma once
#include <vector>

#include "platform/framework/Collections.h"
#include "platform/framework/String.h"
#include "quillo/foundation/MailAddressText.h"
#include "quillo/foundation/NXFlexibleEdit.h"

// Codes of the field's WM_NX_FIELDEDGE to its parent.
inline constexpr int kFieldEdgeAddressUp = 3;
inline constexpr int kFieldEdgeAddressDown = 4;

// Sends WM_NX_FIELDEDGE (wParam the code, lParam 0) to the field's parent.
void NotifyFieldEdge(plat::CWnd* field, int code);

class NXAddressView : public NXFlexibleEdit {
 public:
  NXAddressView() = default;

  void SetPickerCommand(int id) { m_pickerCommand = id; }
  int GetPickerCommand() const { return m_pickerCommand; }
  // The label button left of an editable field: Left at its start goes there.
  void SetLeftFocusWnd(plat::HWND wnd) { m_leftFocus = wnd; }
  // A field of one mailbox (the sender's): its whole text is one entry, so a
  // name that holds a comma, a semicolon or quotes shows as it is, neither
  // split nor broken into lines at them. REQUIRES: the window exists.
  void SetOneEntry();

  // The number of ranges held (0 after a change until the list is parsed
  // again).
  int GetAddressCount() const { return static_cast<int>(m_ranges.size()); }
  int GetCurrentAddress() const { return m_current; }
  // The text as it was at the last successful check.
  const plat::CString& GetValidatedText() const { return m_validatedText; }
  // One string per entry, each line break turned into a space.
  void GetAddressList(plat::CStringArray& list);

  // Cuts white space at both ends of the text.
  void TrimText();
  void Clear();
  // Selects, scrolls the caret into view and moves the highlight.
  void SetSel(int start, int end);
  // The current address's range becomes the selection (nothing when the
  // current address is no valid index).
  virtual void SelectCurrentAddress();
  // The current address from the selection start.
  void PickAddressAtCaret();
  // 0 when every entry is an address (always in view mode); otherwise the
  // first bad part is selected and the answer says what is wrong with it:
  // 1 no address, 2 stray text or an unbalanced angle bracket, 3 text after
  // the closing angle bracket or after a bare address.
  int ValidateAddresses();
  // Pictograms are removed from the address. Appended after the last entry
  // (one ", " between) with `append`, in an empty field or with the caret at
  // the end; otherwise inserted with ", " at the selection start. The new
  // address is selected and the list checked.
  void InsertAddress(const char16_t* address, bool append);
  // Appends the addresses joined with ", ".
  void SetAddressList(const plat::CStringArray& addresses);
  // The selected text is replaced by the address; appends when the field
  // holds no entry.
  void ReplaceSelectedAddress(const char16_t* address);

  // The selected text of any edit; false (text untouched) with no selection.
  static bool GetSelectedText(const plat::CEdit* edit, plat::CString& text);
  // The characters a rectangle (client coordinates) covers: from the one
  // before its top-left corner to the one at its bottom-right.
  void GetCharRangeInRect(int* first, int* last, plat::RECT rect) const;

  // Repaints what changed in the highlighted selection; runs after every
  // caret move.
  void UpdateSelectionHighlight();
  enum PaintMode { kPaintText = 0, kInvalidateCells = 1 };
  // Paints (or only invalidates the pictogram cells of) characters first to
  // last; 0 to -1 means the visible text.
  void PaintRange(int first, int last, PaintMode mode);

  void CollapseToLines(int lines) override;
  void MoveCaretToFirstVisibleLine() override;
  void MoveCaretToEnd() override;
  void Begin() override;
  void End() override;
  // A key that moves the focus into the field (the page passes it on before
  // it moves the focus): Up puts the caret on the last line, Right and Down
  // at the start.
  plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
  void PreSubclassWindow() override;

 protected:
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;

  void OnKeyDown(plat::UINT vk, plat::UINT repeat, plat::UINT flags);
  plat::BOOL OnReflectSetFocus();
  plat::BOOL OnReflectKillFocus();
  void OnReflectUpdate();
  void OnReflectChange();
  void OnLButtonDown(plat::UINT flags, plat::POINT pt);
  void OnLButtonUp(plat::UINT flags, plat::POINT pt);
  void OnLButtonDblClk(plat::UINT flags, plat::POINT pt);
  void OnMouseMove(plat::UINT flags, plat::POINT pt);
  void OnEditCut();
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  bool ViewMode() const { return IsReadOnly(); }
  // Up or Down past the first or last address.
  void LeaveTo(plat::HWND neighbour, int direction);
  bool HasFocus() const;
  void EnsureParsed();
  void DropRanges() {
    m_ranges.clear();
    m_parsed = false;
  }
  // The current address limited to the last range (0 with none).
  void LimitCurrent();
  bool SelectionEmpty() const;
  void InvalidatePictogramCells(int first, int last);
  // The size of U+3013 in the field's font: a pictogram's cell.
  plat::SIZE CellSize(plat::CDC* dc) const;
  void PaintText(plat::CDC* dc, const plat::CString& text, int first, int last);

  std::vector<NXAddressRange> m_ranges;
  // The ranges are those of the text (an empty list included, so an empty
  // field is not read and split again on every caret move and paint).
  bool m_parsed = false;
  int m_current = 0;
  int m_pickerCommand = 0;
  plat::CString m_validatedText;
  bool m_tapPending = false;
  plat::HWND m_leftFocus = nullptr;
  bool m_paintedOnce = false;
  bool m_cellsInvalidated = false;
  int m_glyphSize = 0;
  int m_paintedStart = -1;
  int m_paintedEnd = -1;
  bool m_caretVisible = true;
  bool m_redrawOff = false;  // WM_SETREDRAW FALSE came last
  bool m_oneEntry = false;
};
