/*
 * An edit field for a list of mail addresses that treats an address as the unit of selection. The
 * text is split lazily into ranges, which are dropped whenever the text changes and rebuilt by
 * EnsureParsed; m_current is an index into them. Keys, taps and focus changes move that index,
 * then SelectCurrentAddress turns it into an edit selection and the highlight is repainted. In
 * view mode whole addresses are selected and the caret is hidden, except while the area mode
 * between Begin and End is active. Painting adds the pictograms to the edit's text and keeps the
 * caret out of the way.
 */
#include "quillo/foundation/NXAddressView.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/controls/Edit.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/GdiTypes.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/PictogramTextPainter.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

// Lines break between addresses (after a comma or semicolon and its blank):
// a name stays on the line of its "<address>". Only an entry longer than a
// line breaks inside, before its "<", never inside a name such as
// "鈴木 花子"; a bare address longer than a line breaks before its "@",
// so its two halves read as such; a bracketed one too wide is cut at the
// field's edge.
LineBreak BreaksBetweenAddresses(std::u16string_view s, size_t i) {
  // The question is whether a line may start at s[i]. A blank may not, so the blank after a comma
  // stays at the end of the line before: in "a@x, b@y" the break falls before "b".
  if (i == 0 || i >= s.size() || s[i] == u' ') return LineBreak::kNo;
  const char16_t before = s[i - 1];
  if (before == u',' || before == u';') return LineBreak::kYes;
  if (s[i] == u'@') {
    // Walks back to the start of this address. In "<a@x>" the walk stops at the "<", so no break;
    // in "a@x" it reaches the start of the text, so a break is allowed if the line is too long.
    size_t k = i;
    while (k > 0 && s[k - 1] != u',' && s[k - 1] != u';' && s[k - 1] != u'<') --k;
    return k > 0 && s[k - 1] == u'<' ? LineBreak::kNo : LineBreak::kIfLonger;
  }
  if (before != u' ') return LineBreak::kNo;
  // Skips the whole run of blanks to see what precedes it: a separator means a new entry starts
  // here, anything else means a blank inside an entry, where a break may come just before a "<".
  size_t k = i - 1;
  while (k > 0 && s[k - 1] == u' ') --k;
  if (k > 0 && (s[k - 1] == u',' || s[k - 1] == u';')) return LineBreak::kYes;
  return s[i] == u'<' ? LineBreak::kIfLonger : LineBreak::kNo;
}

// One mailbox: a line breaks before its "<address>" only, when it is longer.
LineBreak BreaksBeforeTheAddress(std::u16string_view s, size_t i) {
  return i > 0 && i < s.size() && s[i] == u'<' ? LineBreak::kIfLonger : LineBreak::kNo;
}

// The white space ValidateMailAddress trims: its offsets start after it.
bool IsTrimmedSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r') || c == u'\u3000'; }

}  // namespace

// Sends nothing for a null field or one without a parent. The parent has handled the code when
// this returns.
void NotifyFieldEdge(CWnd* field, int code) {
  if (CWnd* parent = field ? field->GetParent() : nullptr)
    parent->SendMessage(WM_NX_FIELDEDGE, static_cast<WPARAM>(code), 0);
}

// The _EX entries let their handlers return FALSE, which passes the focus notifications on to the
// parent as well.
BEGIN_MESSAGE_MAP(NXAddressView, NXFlexibleEdit)
  ON_WM_KEYDOWN()
  ON_CONTROL_REFLECT_EX(EN_SETFOCUS, OnReflectSetFocus)
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnReflectKillFocus)
  ON_CONTROL_REFLECT(EN_UPDATE, OnReflectUpdate)
  ON_CONTROL_REFLECT(EN_CHANGE, OnReflectChange)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_COMMAND(ID_EDIT_CUT, OnEditCut)
  ON_WM_PAINT()
END_MESSAGE_MAP()

// ---- Ranges and the current address ----

bool NXAddressView::HasFocus() const { return m_hWnd && ::plat::GetFocus() == m_hWnd; }

// Parses once and keeps the result until the ranges are dropped; without a window nothing is
// parsed and the flag stays off, so a later call tries again.
void NXAddressView::EnsureParsed() {
  if (m_parsed || !m_hWnd) return;
  CString text;
  GetWindowText(text);
  m_ranges.clear();
  // The whole text without its outer white space is the one range, commas included: "  a b  "
  // gives start 2 and length 3. Blank text gives no range.
  if (m_oneEntry) {
    const std::u16string_view all = text.str();
    const size_t first = all.find_first_not_of(u" \t\r\n");
    if (first != std::u16string_view::npos) {
      const size_t last = all.find_last_not_of(u" \t\r\n");
      m_ranges.push_back({static_cast<int>(first), static_cast<int>(last + 1 - first), 0});
    }
  } else {
    SplitAddressList(text.str(), m_ranges);
  }
  m_parsed = true;
}

// Call it after the window is attached, since PreSubclassWindow installs the list's break rule and
// would replace this one. Ranges already split at commas are dropped.
void NXAddressView::SetOneEntry() {
  m_oneEntry = true;
  DropRanges();
  SetEditLineBreakRule(m_hWnd, &BreaksBeforeTheAddress);
}

void NXAddressView::LimitCurrent() {
  EnsureParsed();
  // With 3 addresses an index of 5 becomes 2. An empty list gives 0, so index 0 does not prove
  // that a range exists.
  m_current = std::clamp(m_current, 0, std::max(0, GetAddressCount() - 1));
}

bool NXAddressView::SelectionEmpty() const {
  int start = 0, end = 0;
  GetSel(start, end);
  return start == end;
}

void NXAddressView::GetAddressList(CStringArray& list) {
  list.RemoveAll();
  EnsureParsed();
  CString text;
  GetWindowText(text);
  for (const NXAddressRange& r : m_ranges) {
    CString entry = text.Mid(r.start, r.length);
    // A line break inside an entry becomes one blank, so the caller gets the entry on one line.
    entry.Replace(u"\r\n", u" ");
    list.Add(entry);
  }
}

void NXAddressView::TrimText() {
  CString text;
  GetWindowText(text);
  CString trimmed = text;
  trimmed.TrimLeft();
  // Measured before the right trim, so it counts leading white space alone: "  a@x " goes from 6
  // characters to 4, and the ranges move left by 2.
  const int lead = text.GetLength() - trimmed.GetLength();
  trimmed.TrimRight();
  for (NXAddressRange& r : m_ranges) r.start -= lead;
  if (trimmed != text) SetWindowText(trimmed);  // drops the ranges and lays out again
}

void NXAddressView::Clear() {
  SetWindowText(u"");
  DropRanges();
  NXFlexibleEdit::OnReflectUpdate();
}

void NXAddressView::SetSel(int start, int end) {
  CEdit::SetSel(start, end);
  // Scrolling comes before the highlight, so that the highlight is painted where the lines end up.
  SendMessage(EM_SCROLLCARET);
  UpdateSelectionHighlight();
}

void NXAddressView::SelectCurrentAddress() {
  EnsureParsed();
  // An index outside the list leaves the selection as it is.
  if (m_current < 0 || m_current >= GetAddressCount()) return;
  const NXAddressRange& r = m_ranges[static_cast<size_t>(m_current)];
  SetSel(r.start, r.start + r.length);
}

void NXAddressView::PickAddressAtCaret() {
  EnsureParsed();
  int start = 0, end = 0;
  GetSel(start, end);
  start = std::min(start, end);
  int count = 0;
  // Counts the entries that start at or before the caret, which relies on the ranges being in text
  // order. With starts 0, 7 and 14 and the caret at 9 the count is 2, so index 1 is picked.
  for (const NXAddressRange& r : m_ranges) count += r.start <= start;
  if (count <= 1) {
    m_current = 0;
    return;
  }
  m_current = count - 1;
  // An entry starting at the very end of the text is empty; the one before it is picked instead.
  if (m_ranges[static_cast<size_t>(count - 1)].start >= GetWindowTextLength()) m_current = count - 2;
}

// ---- Checking and changing the list ----

int NXAddressView::ValidateAddresses() {
  // Returns 0 when every entry passes, otherwise a code for the first entry that fails, with the
  // offending part selected. View mode answers 0 without checking or selecting anything.
  if (ViewMode()) return 0;
  EnsureParsed();
  CString text;
  GetWindowText(text);
  const std::u16string& all = text.str();
  for (const NXAddressRange& entry : m_ranges) {
    const int s = entry.start;
    if (s < 0 || s > static_cast<int>(all.size())) continue;
    const int n = std::min(entry.length, static_cast<int>(all.size()) - s);
    const std::u16string_view e(all.data() + s, static_cast<size_t>(n));
    NXAddressRange found;
    const int code = ValidateMailAddress(e, found);
    if (code == 0) continue;

    // The check's offsets count from the entry's first non-blank character.
    int lead = 0;
    while (lead < n && IsTrimmedSpace(e[static_cast<size_t>(lead)])) ++lead;
    int trail = n;
    while (trail > lead && IsTrimmedSpace(e[static_cast<size_t>(trail - 1)])) --trail;
    const int o = lead + found.start, l = found.length;
    int from = s, to = s + n, answer = code;
    // By default the whole entry is selected; the codes narrow that down. For code 3 it is what
    // follows the found part and the character after it: an entry of 9 characters at 10 with 5
    // found at its start gives 16 to 19.
    if (code == 3) {
      from = s + o + l + 1;
    } else if (code == 2) {
      if (found.start > 0 && e[static_cast<size_t>(o - 1)] == u'<') {
        from = s + o - 1, to = s + o;  // the closing '>' is missing
      } else if (o + l < n && e[static_cast<size_t>(o + l)] == u'>') {
        from = s + o + l, to = from + 1;  // the opening '<' is missing
      } else if (found.start == 0 && o + l < trail) {
        // The found part opens the entry and more than white space follows, so the rest is
        // selected and the answer becomes 3.
        from = s + o + l, answer = 3;
      } else if (found.start > 0) {
        // Text stands before the found part without a "<": that text is selected.
        to = s + o;
      }
    }
    SetSel(from, to);
    return answer;
  }
  // Reached after every entry has passed, so m_validatedText holds text that was checked in full.
  m_validatedText = text;
  LimitCurrent();
  return 0;
}

void NXAddressView::InsertAddress(const char16_t* address, bool append) {
  CString added(address ? address : u"");
  RemovePictograms(&added);
  CString text;
  GetWindowText(text);
  int start = 0, end = 0;
  GetSel(start, end);
  start = std::min(start, end);
  int at = 0;
  // At the end of the text the address is appended: "a@x;" and "b@y" give "a@x, b@y" with the new
  // address at 5.
  if (append || text.IsEmpty() || start >= text.GetLength()) {
    // One separator, however the text ended.
    text.TrimRight(u" ,;");
    if (!text.IsEmpty()) text += u", ";
    at = text.GetLength();
    text += added;
  } else {
    text.Insert(start, CString(u", ") + added);
    // Skips the ", " just inserted, so the selection covers the address alone.
    at = start + 2;
  }
  SetWindowText(text);
  SetSel(at, at + added.GetLength());
  // Runs after the selection is set, because a failing entry must end up selected instead of the
  // new address.
  ValidateAddresses();
}

void NXAddressView::SetAddressList(const CStringArray& addresses) {
  CString joined;
  for (int i = 0; i < addresses.GetSize(); ++i) {
    if (i) joined += u", ";
    joined += addresses.GetAt(i);
  }
  // Despite the name, addresses already in the field stay; the joined list goes behind them as one
  // piece of text.
  InsertAddress(joined, true);
  if (m_ranges.empty()) return;
  LimitCurrent();
  if (!IsActive()) SelectCurrentAddress();
}

void NXAddressView::ReplaceSelectedAddress(const char16_t* address) {
  EnsureParsed();
  // With no addresses there is nothing to replace, so the address is appended. Otherwise the
  // edit's selection is replaced, not the range at m_current; an empty selection makes this an
  // insertion without a separator.
  if (m_ranges.empty()) return InsertAddress(address, true);
  CString added(address ? address : u"");
  RemovePictograms(&added);
  CString text;
  GetWindowText(text);
  int start = 0, end = 0;
  GetSel(start, end);
  if (start > end) std::swap(start, end);
  text.Delete(start, end - start);
  text.Insert(start, added);
  SetWindowText(text);
  ValidateAddresses();
  SelectCurrentAddress();
  NXFlexibleEdit::OnReflectUpdate();
}

bool NXAddressView::GetSelectedText(const CEdit* edit, CString& text) {
  // When the answer is false, the caller's text is left untouched.
  if (!edit || !edit->m_hWnd) return false;
  int start = 0, end = 0;
  edit->GetSel(start, end);
  if (start > end) std::swap(start, end);
  if (start == end) return false;
  CString all;
  edit->GetWindowText(all);
  text = all.Mid(start, end - start);
  return true;
}

void NXAddressView::GetCharRangeInRect(int* first, int* last, RECT rect) const {
  RECT format;
  GetRect(&format);
  // Clipped to the area where the edit lays out text, so both corners are looked up inside it.
  IntersectRect(&rect, &rect, &format);
  // The low word is the character index, the high word the line. The range starts one character
  // earlier where possible: index 12 gives 11.
  const int topLeft = CharFromPos(POINT{rect.left, rect.top}) & 0xFFFF;
  *first = topLeft > 0 ? topLeft - 1 : 0;
  *last = CharFromPos(POINT{rect.right, rect.bottom}) & 0xFFFF;
}

// ---- Collapsing, caret moves and the area mode ----

void NXAddressView::CollapseToLines(int lines) {
  NXFlexibleEdit::CollapseToLines(lines);
  ValidateAddresses();
  // Needed although the check above also limits the index: it does not get that far in view mode
  // or when an entry fails.
  LimitCurrent();
  if (!IsActive()) SelectCurrentAddress();
}

void NXAddressView::MoveCaretToFirstVisibleLine() {
  NXFlexibleEdit::MoveCaretToFirstVisibleLine();
  if (ViewMode() && !IsActive()) {
    PickAddressAtCaret();
    SelectCurrentAddress();
  }
  // -1 means that no highlight is recorded, so the next line paints the new selection without
  // first repainting the old range, which the caret move may have scrolled away.
  m_paintedStart = m_paintedEnd = -1;
  UpdateSelectionHighlight();
}

void NXAddressView::MoveCaretToEnd() {
  NXFlexibleEdit::MoveCaretToEnd();
  if (ViewMode() && !IsActive()) {
    PickAddressAtCaret();
    SelectCurrentAddress();
  }
  m_paintedStart = m_paintedEnd = -1;
  UpdateSelectionHighlight();
}

void NXAddressView::Begin() {
  NXFlexibleEdit::Begin();
  // View fields hide their caret; the mode moves it, so it shows.
  if (ViewMode() && HasFocus() && !m_caretVisible) {
    ::plat::ShowCaret(m_hWnd);
    // The system counts hides and shows, so the flag must follow each call; an unpaired one would
    // leave the caret hidden or showing at the wrong time.
    m_caretVisible = true;
  }
}

void NXAddressView::End() {
  if (!IsActive()) return;
  if (ViewMode()) {
    // Comes before the selection below: the mode is still active there, and a repaint with the
    // flag set would hide and show the caret once more.
    if (HasFocus() && m_caretVisible) {
      ::plat::HideCaret(m_hWnd);
      m_caretVisible = false;
    }
    // A range selected in the area mode is kept; without one the field goes back to showing a
    // whole address.
    if (SelectionEmpty()) {
      PickAddressAtCaret();
      SelectCurrentAddress();
    }
  }
  NXFlexibleEdit::End();
  m_paintedStart = m_paintedEnd = -1;
  UpdateSelectionHighlight();
}

void NXAddressView::PreSubclassWindow() {
  NXFlexibleEdit::PreSubclassWindow();
  // Any rule chosen with SetOneEntry has to be set after this.
  SetEditLineBreakRule(m_hWnd, &BreaksBetweenAddresses);
}

BOOL NXAddressView::PreTranslateMessage(MSG* msg) {
  // For a key aimed at another window the caret is placed in advance: Up puts it at the start of
  // the last line, Right and Down at the start of the text.
  if (msg->message == WM_KEYDOWN && msg->hwnd != m_hWnd) {
    if (msg->wParam == VK_UP) {
      const int start = LineIndex(GetLineCount() - 1);
      SetSel(start, start);
    } else if (msg->wParam == VK_RIGHT || msg->wParam == VK_DOWN) {
      SetSel(0, 0);
    }
  }
  return NXFlexibleEdit::PreTranslateMessage(msg);
}

// ---- Messages ----

LRESULT NXAddressView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UNDO) Invalidate(TRUE);
  // Remembered for OnReflectChange, which turns drawing on again only if it had been switched off.
  if (message == WM_SETREDRAW) m_redrawOff = wParam == FALSE;
  const LRESULT result = NXFlexibleEdit::WindowProc(message, wParam, lParam);
  // The message may have destroyed the window, and the steps below need it.
  if (!m_hWnd) return result;
  switch (message) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_CUT:
    case WM_PASTE:
      // The ranges hold offsets into the old text, so they go before the base class lays out the
      // new one.
      DropRanges();
      NXFlexibleEdit::OnReflectUpdate();
      break;
    // 0 and -1 stand for the visible text; its pictogram cells are painted again after the
    // composition has drawn over the field.
    case WM_IME_COMPOSITION: PaintRange(0, -1, kInvalidateCells); break;
    default: break;
  }
  return result;
}

void NXAddressView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  if (IsActive()) {
    NXFlexibleEdit::OnKeyDown(vk, repeat, flags);
    // The base class moves the selection first, so the highlight is read from the result.
    UpdateSelectionHighlight();
    return;
  }
  if (vk == VK_RETURN) return NXFlexibleEdit::OnKeyDown(vk, repeat, flags);

  if (ViewMode()) {
    switch (vk) {
      case VK_LEFT:
      case VK_RIGHT:
        // With Shift or Ctrl held the key does nothing here.
        if (GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0) return;
        // Posted, so this key handler has finished before the parent changes the message.
        if (CWnd* parent = GetParent()) parent->PostMessage(WM_NX_SHOWNEIGHBOURMESSAGE, vk == VK_LEFT ? 1 : 0, 0);
        return;
      case VK_UP:
        if (m_current == 0) return LeaveTo(GetUpFocusWnd(), kFocusUp);
        m_current = std::max(0, m_current - 1);
        SelectCurrentAddress();
        NotifyFieldEdge(this, kFieldEdgeAddressUp);
        return;
      case VK_DOWN:
        EnsureParsed();
        // An empty list compares 0 with -1, so Down leaves the field at once.
        if (m_current >= GetAddressCount() - 1) return LeaveTo(GetDownFocusWnd(), kFocusDown);
        ++m_current;
        SelectCurrentAddress();
        if (SelectionEmpty()) {
          // An empty entry: the next field, and a real address when back.
          LeaveTo(GetDownFocusWnd(), kFocusDown);
          // m_current stands on the empty entry; picking at the caret steps back to the address
          // before it when that entry starts at the end of the text.
          PickAddressAtCaret();
          SelectCurrentAddress();
        } else {
          NotifyFieldEdge(this, kFieldEdgeAddressDown);
        }
        return;
      default: return;
    }
  }

  if (vk == VK_LEFT && m_leftFocus) {
    int start = 0, end = 0;
    GetSel(start, end);
    // Left moves to the neighbour just when the caret is at the very start with nothing selected;
    // otherwise it is an ordinary caret key.
    if (start == 0 && end == 0) {
      ::plat::SetFocus(m_leftFocus);
      return;
    }
  }
  NXFlexibleEdit::OnKeyDown(vk, repeat, flags);
  if (vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_HOME || vk == VK_END)
    UpdateSelectionHighlight();
}

// Without a neighbour the field keeps the focus: the page would otherwise
// take it to no window at all, and the keys would reach nothing.
void NXAddressView::LeaveTo(HWND neighbour, int direction) {
  if (neighbour) MoveFocusToNeighbour(this, neighbour, direction);
}

BOOL NXAddressView::OnReflectSetFocus() {
  m_caretVisible = true;  // the edit shows its new caret
  // An existing selection is kept, and m_current with it.
  if (SelectionEmpty()) PickAddressAtCaret();
  ValidateAddresses();
  if (ViewMode() && !IsActive()) {
    SelectCurrentAddress();
    // The current entry is empty, as after a trailing separator, so the one before it is selected.
    if (SelectionEmpty()) {
      m_current = std::max(0, m_current - 1);
      SelectCurrentAddress();
    }
  }
  return FALSE;  // the page hears it too
}

BOOL NXAddressView::OnReflectKillFocus() {
  NXComAreaSelectEdit::OnReflectKillFocus();
  PaintRange(0, -1, kPaintText);  // without the highlight
  return FALSE;
}

void NXAddressView::OnReflectUpdate() {
  DropRanges();
  NXFlexibleEdit::OnReflectUpdate();
}

// Whoever switched drawing off around a change gets it back once it is done.
// Only then: switching it on shows the window, and a hidden field must stay
// hidden when its text changes.
void NXAddressView::OnReflectChange() {
  if (m_redrawOff) SetRedraw(TRUE);
}

void NXAddressView::OnLButtonDown(UINT flags, POINT pt) {
  const bool view = ViewMode();
  if (view && !HasFocus()) {
    // The caret goes to the tapped character before the focus arrives, because OnReflectSetFocus
    // picks the address from the caret.
    const int ch = CharFromPos(pt) & 0xFFFF;
    CEdit::SetSel(ch, ch);
    SetFocus();
  }
  if (IsActive()) {
    // Taps in the area mode must not open the menu, so the setting is off during the base class's
    // handling and put back afterwards.
    const bool menuOnTap = GetMenuOnTap();
    SetMenuOnTap(false);
    NXFlexibleEdit::OnLButtonDown(flags, pt);
    SetMenuOnTap(menuOnTap);
    return;
  }
  if (view) {
    NXFlexibleEdit::OnLButtonDown(flags, pt);
    if (SelectionEmpty()) {
      PickAddressAtCaret();
      SelectCurrentAddress();
    }
    return;
  }

  // Edit mode: the button-up selects the tapped address, unless it was the
  // selected one already (the caret stays where it fell) or a drag comes
  // first (the drag selects text as usual).
  NXAddressRange before{-1, 0, 0};
  if (HasFocus()) {
    EnsureParsed();
    if (m_current >= 0 && m_current < GetAddressCount()) before = m_ranges[static_cast<size_t>(m_current)];
  }
  // Read before the base class handles the press, which moves the caret and loses the old
  // selection.
  int selStart = 0, selEnd = 0;
  GetSel(selStart, selEnd);
  NXFlexibleEdit::OnLButtonDown(flags, pt);
  m_tapPending = false;
  // A held press leaves m_tapPending off, so releasing the button does not change the selection.
  if (WasHeld()) return;
  PickAddressAtCaret();
  bool sameAndSelected = false;
  // A start of -1 means there was no address to compare with. For a range at 5 of length 3, a tap
  // inside it keeps the caret where it fell if 5 to 8 was selected before.
  if (before.start >= 0 && m_current >= 0 && m_current < GetAddressCount()) {
    const NXAddressRange& now = m_ranges[static_cast<size_t>(m_current)];
    sameAndSelected = now.start == before.start && now.length == before.length && selStart == before.start &&
                      selEnd == before.start + before.length;
  }
  if (!sameAndSelected) m_tapPending = true;
}

void NXAddressView::OnLButtonUp(UINT flags, POINT pt) {
  NXFlexibleEdit::OnLButtonUp(flags, pt);
  if (m_tapPending) {
    // The selection waits for the button-up because a drag in between clears the flag.
    m_tapPending = false;
    SelectCurrentAddress();
  }
  UpdateSelectionHighlight();
}

void NXAddressView::OnLButtonDblClk(UINT flags, POINT pt) {
  // Outside the area mode a double-click is swallowed, so it does not select a word.
  if (IsActive()) NXFlexibleEdit::OnLButtonDblClk(flags, pt);
}

void NXAddressView::OnMouseMove(UINT flags, POINT pt) {
  m_tapPending = false;
  // A view field selects whole addresses only; no drag selection.
  if (!ViewMode() || IsActive()) NXFlexibleEdit::OnMouseMove(flags, pt);
  UpdateSelectionHighlight();
}

// Sent as a message so that it passes through WindowProc, which drops the ranges.
void NXAddressView::OnEditCut() { SendMessage(WM_CUT); }

// ---- Painting ----

void NXAddressView::UpdateSelectionHighlight() {
  int start = 0, end = 0;
  GetSel(start, end);
  if (start > end) std::swap(start, end);
  if (start != m_paintedStart || end != m_paintedEnd) {
    // The recorded end is exclusive and PaintRange's last is inclusive, hence the -1. Going from
    // 0-5 to 5-9 repaints characters 0 to 4 without the highlight, then 5 to 8 with it.
    if (m_paintedStart >= 0 && m_paintedStart < m_paintedEnd) PaintRange(m_paintedStart, m_paintedEnd - 1, kPaintText);
    m_paintedStart = start;
    m_paintedEnd = end;
  }
  if (m_paintedStart < m_paintedEnd) PaintRange(m_paintedStart, m_paintedEnd - 1, kPaintText);
}

SIZE NXAddressView::CellSize(CDC* dc) const {
  CFont* old = dc->SelectObject(GetFont());
  const SIZE cell = PictogramCellSize(dc);
  // The caller's device context gets its old font back, so the measuring leaves no trace.
  if (old) dc->SelectObject(old);
  return cell;
}

void NXAddressView::InvalidatePictogramCells(int first, int last) {
  CString text;
  GetWindowText(text);
  // Empty text makes last -1, and the check below returns before a device context is opened.
  last = std::min(last, text.GetLength() - 1);
  first = std::max(first, 0);
  if (first > last) return;
  CClientDC dc(this);
  const SIZE cell = CellSize(&dc);
  for (int k = first; k <= last; ++k) {
    if (!IsPictogram(text[k])) continue;
    const POINT at = PosFromChar(static_cast<UINT>(k));
    const RECT r{at.x, at.y, at.x + cell.cx, at.y + cell.cy};
    // Cells scrolled above the field are skipped.
    if (r.bottom > 0) InvalidateRect(&r, FALSE);
  }
}

void NXAddressView::PaintRange(int first, int last, PaintMode mode) {
  if (!m_hWnd) return;
  // A hidden field is painted in full when it shows.
  const bool draw = mode == kPaintText && IsWindowVisible();
  // 0 and -1 are replaced by the range of characters now visible; other values are taken as given.
  if ((draw || mode == kInvalidateCells) && first == 0 && last == -1) {
    RECT visible;
    GetVisibleTextRect(&visible);
    GetCharRangeInRect(&first, &last, visible);
  }
  const bool hideCaret = HasFocus() && m_caretVisible;
  // Drawing outside WM_PAINT over a visible caret would leave remains of it on the screen.
  if (hideCaret) ::plat::HideCaret(m_hWnd);
  if (mode == kInvalidateCells) {
    InvalidatePictogramCells(first, last);
  } else if (draw) {
    CString text;
    GetWindowText(text);
    CClientDC dc(this);
    PaintText(&dc, text, first, last);
  }
  if (!hideCaret) return;
  if (ViewMode() && !IsActive()) {
    m_caretVisible = false;  // a view field shows whole addresses, no caret
  } else {
    ::plat::ShowCaret(m_hWnd);
  }
}

void NXAddressView::OnPaint() {
  LOGFONT lf{};
  if (CFont* font = GetFont()) font->GetLogFont(&lf);
  // lfHeight is negative when it gives the character height, so -16 means a size of 16.
  m_glyphSize = std::abs(lf.lfHeight);

  const bool firstPaint = !std::exchange(m_paintedOnce, true);
  if (firstPaint && !ViewMode()) {
    // The edit paints its first frame itself; the invalidation then brings a second paint, which
    // takes the path below that adds pictograms.
    Default();
    Invalidate(FALSE);
    return;
  }
  if (!ViewMode() && !m_cellsInvalidated) {
    // The edit paints; the pictogram cells it painted get their glyphs in
    // the paint this brings at once.
    RECT update{0, 0, 0, 0};
    // Read before Default, because the edit's paint validates the region and leaves nothing to
    // query.
    const bool any = ::plat::GetUpdateRect(m_hWnd, &update, FALSE);
    Default();
    if (!any) return;
    int first = 0, last = -1;
    GetCharRangeInRect(&first, &last, update);
    InvalidatePictogramCells(first, last);
    // UpdateWindow sends the next WM_PAINT from inside this one; the flag steers that nested call
    // to the drawing code below instead of back into this branch.
    m_cellsInvalidated = true;
    UpdateWindow();
    // Reset here too: without invalidated cells no nested paint comes to clear it.
    m_cellsInvalidated = false;
    return;
  }
  m_cellsInvalidated = false;
  // Must precede CPaintDC, which takes the update region as its paint rectangle.
  if (firstPaint) Invalidate(FALSE);  // all of it, as the edit's paint and the full repaint after it did
  CPaintDC dc(this);
  if (firstPaint) {
    // A view field paints in full at once: its rows cover the lines; the
    // rest keeps the background the edit's own paint would fill.
    FillWithStaticBackground(m_hWnd, dc.GetSafeHdc(), dc.m_ps.rcPaint);
  }
  int first = 0, last = -1;
  GetCharRangeInRect(&first, &last, dc.m_ps.rcPaint);
  const bool hideCaret = HasFocus() && m_caretVisible;
  if (hideCaret) ::plat::HideCaret(m_hWnd);
  CString text;
  GetWindowText(text);
  PaintText(&dc, text, first, last);
  if (!hideCaret) return;
  if (ViewMode() && !IsActive()) {
    // The caret stays hidden and the flag records it, so later paints do not hide it a second
    // time.
    m_caretVisible = false;
  } else {
    ::plat::ShowCaret(m_hWnd);
  }
}

void NXAddressView::PaintText(CDC* dc, const CString& text, int first, int last) {
  RECT client;
  GetClientRect(&client);
  if (text.GetLength() == 0) {
    // Empty text has no rows to draw, so the whole client area is filled with the control's own
    // brush, or with the window colour when it has none.
    HBRUSH background = CtlColor(dc, CTLCOLOR_EDIT);
    if (!background) background = GetSysColorBrush(COLOR_WINDOW);
    ::plat::FillRect(*dc, &client, background);
    return;
  }
  PaintFieldText(dc, *this, std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())), HasFocus(),
                 IsPictogram, 0, m_glyphSize, first, last);
}
