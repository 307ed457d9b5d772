/*
 * A rich edit that paints pictograms, links and the current link's frame over or instead of the
 * edit's own text, and steps from link to link with the cursor keys in view mode. WindowProc marks
 * the text copy m_lastText stale before the edit handles a changing message; SyncText then finds
 * the changed span, and ApplyChange brings the pictogram and link lists into line with it.
 * Painting and hit tests call EnsureText first, since their character positions index that copy.
 * After the selection moves, Synchronise must run, because it picks the current link anew and
 * repaints the old and the new one.
 */
#include "quillo/message/NXRichClickableView.h"

#include <algorithm>
#include <utility>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/controls/Edit.h"
#include "platform/windows/Caret.h"
#include "platform/windows/Controls.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Ime.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Input.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/PictogramTextPainter.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

// DT_NOPREFIX keeps an ampersand in a mail's text as it stands instead of underlining the letter
// after it.
constexpr UINT kRunFormat = DT_NOPREFIX | DT_EDITCONTROL | DT_SINGLELINE;

// Pictograms lie in the private-use codes; the set look-up runs only there.
bool IsPictureCode(char16_t c) { return c >= 0xE000 && c <= 0xE757 && (IsPictureChar(c) || IsWebPictureChar(c)); }
// Links never hold these, so a scan can start and stop at them.
bool IsLinkBoundary(char16_t c) { return c == u'\n' || c == u' ' || c == u'\t' || c == u'\u3000'; }

}  // namespace

BEGIN_MESSAGE_MAP(NXRichClickableView, NXMailRichEditCtrl)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_WM_SIZE()
  ON_WM_GETDLGCODE()
  ON_WM_CTLCOLOR_REFLECT()
  ON_CONTROL_REFLECT_EX(EN_SETFOCUS, OnReflectSetFocus)
  ON_CONTROL_REFLECT_EX(EN_KILLFOCUS, OnReflectKillFocus)
  ON_CONTROL_REFLECT_EX(EN_CHANGE, OnReflectChange)
  ON_CONTROL_REFLECT_EX(EN_UPDATE, OnReflectUpdate)
END_MESSAGE_MAP()

NXRichClickableView::NXRichClickableView() { m_backBrush.CreateSolidBrush(m_backColor); }

NXRichClickableView::~NXRichClickableView() = default;

// ---- Geometry ----

// Kept from the focus notifications: while the focus moves away the window
// still holds it, and the repaint then must not show a selection.
bool NXRichClickableView::HasFocus() const { return m_hWnd && m_hasFocus; }

POINT NXRichClickableView::PosFromChar(long index) const {
  POINTL at{0, 0};
  // The rich edit form of the message: wParam takes the point and lParam the index. The point is
  // relative to the client area, so a character scrolled off the top has a negative y, which
  // several callers test for.
  SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
  return POINT{at.x, at.y};
}

int NXRichClickableView::LineFromChar(long index) const {
  return static_cast<int>(SendMessage(EM_EXLINEFROMCHAR, 0, index));
}

long NXRichClickableView::LineIndex(int line) const {
  return static_cast<long>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line)));
}

void NXRichClickableView::VisibleRange(long* first, long* last) {
  RECT client;
  GetClientRect(&client);
  GetCharRangeInRect(first, last, client);
}

bool NXRichClickableView::LinkOnScreen(int index) {
  // Callers pass indexes such as -1 or one past the last link without a check of their own and
  // rely on getting false for them.
  if (!m_links.IsValidIndex(index)) return false;
  const auto& r = m_links.ranges[static_cast<size_t>(index)];
  RECT client;
  GetClientRect(&client);
  const POINT at = PosFromChar(r.start);
  // Only the link's first row counts, and it must fit entirely: a row cut off by the lower edge
  // makes the link count as off screen.
  return at.y >= 0 && at.y + m_lineHeight <= client.bottom;
}

bool NXRichClickableView::HasNoLink(int index) { return !LinkOnScreen(index); }

// Hiding counts: track it so that repeated hides need one show.
void NXRichClickableView::SetCaretShown(bool shown) {
  if (!m_hWnd || shown == !m_caretHidden) return;
  if (shown) ::plat::ShowCaret(m_hWnd);
  else ::plat::HideCaret(m_hWnd);
  m_caretHidden = !shown;
}

// ---- Links ----

void NXRichClickableView::ScanLinks() {
  // A body set through the window was read, and its links found, when the
  // edit reported the change.
  EnsureText();
  if (m_links.text != m_lastText) m_links.Scan(m_lastText);
  m_currentLink = LinkAtCaret();
}

// ---- Text changes ----

bool NXRichClickableView::IsPictogramAt(long index) const {
  // The binary search needs m_pictograms in ascending order, which ApplyChange preserves.
  return std::binary_search(m_pictograms.begin(), m_pictograms.end(), index);
}

void NXRichClickableView::BeforeTextChange(bool caretMarksEnd) {
  // Must run before the edit handles the message, as the selection saved here is the one from
  // before the change. The span is not trusted when the copy was already stale, because two
  // changes would then be measured as one; SyncText compares the whole text instead.
  m_spanKnown = caretMarksEnd && !m_textStale && m_hWnd;
  if (m_spanKnown) SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&m_spanSel));
  m_textStale = true;
}

bool NXRichClickableView::SyncChangedSpan() {
  CHARRANGE now{0, 0};
  SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&now));
  // If a selection remains after the change, the caret does not mark where the new text ends, so
  // the caller falls back to the full comparison.
  if (now.cpMin != now.cpMax) return false;
  GETTEXTLENGTHEX query{GTL_NUMCHARS, 1200};
  const long length = static_cast<long>(SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query)));
  const long before = static_cast<long>(m_lastText.size());
  // What changed ends at the caret and starts where the selection began or
  // at the caret, whichever is first.
  const long from = std::min<long>(m_spanSel.cpMin, now.cpMax);
  // Pasting "XYZ" over "cd" in "abcdef" moves the caret to 5 and makes the length 7: from is 2,
  // inserted 3 and removed 3 - (7 - 6) = 2. Backspace at 3 leaves the caret at 2 and the length at
  // 5: from is 2, inserted 0 and removed 1.
  const long inserted = now.cpMax - from;
  const long removed = inserted - (length - before);
  // Counts that do not fit the old text show that the change was not a single span ending at the
  // caret. Nothing has been altered yet, so the full comparison can still run.
  if (from < 0 || removed < 0 || from + removed > before) return false;
  std::u16string& fresh = m_readBuffer;
  // One unit more than the text, for the terminating null that EM_GETTEXTRANGE writes.
  fresh.resize(static_cast<size_t>(inserted) + 1);
  TEXTRANGEW range{{static_cast<LONG>(from), now.cpMax}, fresh.data()};
  if (SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)) != inserted) return false;
  fresh.resize(static_cast<size_t>(inserted));
  std::replace(fresh.begin(), fresh.end(), u'\r', u'\n');  // positions count a line break once
  if (inserted == 0 && removed == 0) return true;
  m_lastText.replace(static_cast<size_t>(from), static_cast<size_t>(removed), fresh);
  ApplyChange(from, removed, inserted);
  return true;
}

void NXRichClickableView::SyncText() {
  m_textStale = false;
  if (!m_hWnd) return;
  // A key's change: its span only, so a key costs the same in a long body.
  if (std::exchange(m_spanKnown, false) && SyncChangedSpan()) return;
  // One read of the window text into a buffer kept between reads; it grows
  // until the text fits. CR LF becomes LF in place.
  std::u16string& window = m_readBuffer;
  size_t capacity = std::max<size_t>(m_lastText.size() * 2 + 64, 256);
  size_t n = 0;
  for (;;) {
    if (window.size() < capacity) window.resize(capacity);
    n = static_cast<size_t>(
        SendMessage(WM_GETTEXT, static_cast<WPARAM>(window.size()), reinterpret_cast<LPARAM>(window.data())));
    // Room left over proves that the whole text came through. A 300-character body read into 256
    // units returns 255, so the buffer doubles to 512 and the text is read again.
    if (n + 2 < window.size()) break;
    capacity = window.size() * 2;
  }
  size_t length = 0;
  for (size_t i = 0; i < n; ++i) {
    // Only a CR followed by LF is dropped, which makes "a\r\nb" three characters long as the edit
    // counts them; a lone CR stays.
    if (window[i] == u'\r' && i + 1 < n && window[i + 1] == u'\n') continue;
    window[length++] = window[i];
  }
  const std::u16string_view text(window.data(), length);
  // The changed span: what lies between the common start and end.
  const size_t common = std::min(text.size(), m_lastText.size());
  size_t from = 0;
  while (from < common && text[from] == m_lastText[from]) ++from;
  if (from == common && text.size() == m_lastText.size()) return;
  // The walk back from the end stops at from, so the common end cannot overlap the common start.
  // Going from "abcabc" to "abc", from is 3 and the new end is 3 at once, which leaves three
  // characters removed and none inserted.
  size_t oldEnd = m_lastText.size(), newEnd = text.size();
  while (oldEnd > from && newEnd > from && text[newEnd - 1] == m_lastText[oldEnd - 1]) --oldEnd, --newEnd;
  m_lastText.assign(text);
  ApplyChange(static_cast<long>(from), static_cast<long>(oldEnd - from), static_cast<long>(newEnd - from));
}

// Characters [from, from + removed) of the old text became [from, from +
// inserted) of the new one (already in m_lastText).
void NXRichClickableView::ApplyChange(long from, long removed, long inserted) {
  const long delta = inserted - removed;
  const std::u16string& text = m_lastText;

  // With pictograms at 1, 4 and 9 and two characters at 3 replaced by three, first points to 4 and
  // last to 9. The 4 is dropped, the 9 becomes 10, and new ones can lie only at 3 to 5, so the
  // list stays sorted. The shift comes before the erase, which would invalidate the iterators.
  auto first = std::lower_bound(m_pictograms.begin(), m_pictograms.end(), from);
  auto last = std::lower_bound(first, m_pictograms.end(), from + removed);
  for (auto it = last; it != m_pictograms.end(); ++it) *it += delta;
  std::vector<long> fresh;
  for (long k = from; k < from + inserted; ++k)
    if (IsPictureCode(text[static_cast<size_t>(k)])) fresh.push_back(k);
  first = m_pictograms.erase(first, last);
  m_pictograms.insert(first, fresh.begin(), fresh.end());

  // Links: the words around the change are scanned again.
  long begin = from, end = from + inserted;
  const long n = static_cast<long>(text.size());
  while (begin > 0 && !IsLinkBoundary(text[static_cast<size_t>(begin) - 1])) --begin;
  while (end < n && !IsLinkBoundary(text[static_cast<size_t>(end)])) ++end;
  const long oldEnd = end - delta;
  auto& ranges = m_links.ranges;
  auto isBefore = [](const NXLinkScanner::Range& r, long at) { return r.start + r.length <= at; };
  // Finds the first link that reaches past begin; one that ends exactly there is kept. This relies
  // on the ranges being sorted and not overlapping.
  auto gone = std::lower_bound(ranges.begin(), ranges.end(), begin, isBefore);
  auto kept = gone;
  while (kept != ranges.end() && kept->start < oldEnd) ++kept;
  const int goneFirst = static_cast<int>(gone - ranges.begin()), goneCount = static_cast<int>(kept - gone);
  for (auto it = kept; it != ranges.end(); ++it) it->start += static_cast<int>(delta);
  NXLinkScanner words;
  words.Scan(std::u16string_view(text).substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
  // The scanner saw only the cut-out words, so its positions count from begin and must be moved
  // into the whole text.
  for (auto& r : words.ranges) r.start += static_cast<int>(begin);
  gone = ranges.erase(gone, kept);
  ranges.insert(gone, words.ranges.begin(), words.ranges.end());
  // The scanner's copy is changed in the same way as m_lastText, so that ScanLinks finds them
  // equal and does not scan the whole body again.
  m_links.text.replace(static_cast<size_t>(from), static_cast<size_t>(removed), text, static_cast<size_t>(from),
                       static_cast<size_t>(inserted));
  // The current link keeps its place unless the change took it.
  if (m_currentLink >= goneFirst + goneCount) m_currentLink += static_cast<int>(words.ranges.size()) - goneCount;
  else if (m_currentLink >= goneFirst) m_currentLink = -1;
}

int NXRichClickableView::LinkAtCaret() {
  // There is a current link only in a read-only body without an area selection; the index -1
  // stands for none.
  if (!IsReadOnly() || IsActive() || m_links.ranges.empty()) return -1;
  long start = 0, end = 0;
  GetSel(start, end);
  if (start != end) return -1;
  int index = m_links.FindNearestRange(start);
  // The search's last middle may lie after the caret: step back to the
  // nearest link starting at or before it.
  while (index > 0 && m_links.ranges[static_cast<size_t>(index)].start > start) --index;
  const auto& r = m_links.ranges[static_cast<size_t>(index)];
  // A caret behind the found link prefers the next one. With links at 10 to 14 and 30 to 40 and
  // the caret at 20, the second is taken if it is on screen, otherwise the first.
  if (start >= r.start + r.length && LinkOnScreen(index + 1)) return index + 1;
  if (LinkOnScreen(index)) return index;
  if (LinkOnScreen(index - 1)) return index - 1;
  return -1;
}

int NXRichClickableView::LinkAtPoint(POINT pt, std::u16string* text) {
  text->clear();
  EnsureText();
  POINTL at{pt.x, pt.y};
  const auto ch = static_cast<int>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&at)));
  const int index = m_links.FindLinkAt(ch);
  if (index < 0) return 0;
  const auto& r = m_links.ranges[static_cast<size_t>(index)];
  *text = m_links.text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
  return r.type;
}

void NXRichClickableView::Synchronise() {
  if (!m_hWnd) return;
  long start = 0, end = 0;
  GetSel(start, end);
  if (start > end) std::swap(start, end);
  // An unmoved selection skips the work. Callers that need the link chosen again at the same caret
  // first set m_selStart and m_selEnd to -1.
  if ((start != m_selStart || end != m_selEnd) && IsReadOnly()) {
    const int old = m_currentLink;
    m_currentLink = LinkAtCaret();
    if (old != m_currentLink) {
      RepaintLink(old);
      RepaintLink(m_currentLink);
    }
  }
  m_selStart = start;
  m_selEnd = end;
}

void NXRichClickableView::RepaintLink(int index) {
  if (!m_links.IsValidIndex(index)) return;
  const auto& r = m_links.ranges[static_cast<size_t>(index)];
  CClientDC dc(this);
  // PaintRange takes the last character inclusively, hence the minus one.
  PaintRange(&dc, r.start, r.start + r.length - 1);
}

bool NXRichClickableView::GetCaretScreenRect(RECT* rect) {
  if (!IsReadOnly() || !m_links.IsValidIndex(m_currentLink)) return NXMailRichEditCtrl::GetCaretScreenRect(rect);
  const auto& r = m_links.ranges[static_cast<size_t>(m_currentLink)];
  const POINT first = PosFromChar(r.start);
  // In a link that wraps, the last character can lie to the left of the first; the right edge is
  // then held one pixel past the left, so the rectangle keeps a width.
  const POINT last = PosFromChar(r.start + r.length - 1);
  *rect = RECT{first.x, first.y, std::max(last.x, first.x + 1), first.y + m_lineHeight};
  ClientToScreen(rect);
  return true;
}

int NXRichClickableView::GetLinkKind() {
  return m_links.IsValidIndex(m_currentLink) ? m_links.ranges[static_cast<size_t>(m_currentLink)].type : 0;
}

void NXRichClickableView::GetLinkText(std::u16string* text) {
  // Without a current link the caller's string is left as it was, unlike in LinkAtPoint, which
  // clears it.
  if (!m_links.IsValidIndex(m_currentLink)) return;
  const auto& r = m_links.ranges[static_cast<size_t>(m_currentLink)];
  *text = m_links.text.substr(static_cast<size_t>(r.start), static_cast<size_t>(r.length));
}

void NXRichClickableView::MoveCaretToFirstVisibleLine() {
  NXMailRichEditCtrl::MoveCaretToFirstVisibleLine();
  Synchronise();
  SetCaretShown(true);
  // No real selection equals -1, so the second Synchronise evaluates the link even if the caret
  // did not move.
  m_selStart = m_selEnd = -1;
  Synchronise();
}

void NXRichClickableView::KeepCaretInView() {
  const int firstVisible = static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE));
  RECT client;
  GetClientRect(&client);
  const int shown = m_lineHeight > 0 ? (client.bottom - client.top) / m_lineHeight : 0;
  const int lastLine = GetLineCount() - 1;
  if (LinkOnScreen(m_currentLink) && lastLine >= firstVisible && lastLine < firstVisible + shown) return;
  NXMailRichEditCtrl::MoveCaretToFirstVisibleLine();
  Synchronise();
}

void NXRichClickableView::GetLinkRange(long* first, long* last) {
  if (!m_links.IsValidIndex(m_currentLink)) return;
  const auto& r = m_links.ranges[static_cast<size_t>(m_currentLink)];
  *first = r.start;
  *last = r.start + r.length - 1;
}

void NXRichClickableView::GetLinkRange(RECT* rect) {
  *rect = RECT{-1, -1, -1, -1};
  int index = -1;
  if (HasFocus()) {
    index = m_currentLink;
  } else {
    // Without the focus the current link does not count; the link covering the first character of
    // the top visible line is taken instead. If there is none, the rectangle keeps its -1 values.
    const long firstVisible = LineIndex(static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)));
    index = m_links.FindLinkAt(static_cast<int>(firstVisible));
  }
  if (!m_links.IsValidIndex(index)) return;
  const POINT at = PosFromChar(m_links.ranges[static_cast<size_t>(index)].start);
  *rect = RECT{at.x, at.y, at.x + 1, at.y + m_lineHeight};
}

bool NXRichClickableView::IsEndVisible() {
  EnsureText();
  const auto length = static_cast<long>(m_lastText.size());
  RECT client;
  GetClientRect(&client);
  // An empty body would ask for character -1, so it asks for 0 instead. Only the top of the last
  // row has to be visible.
  const POINT at = PosFromChar(std::max(length - 1, 0L));
  return at.y >= 0 && at.y < client.bottom;
}

bool NXRichClickableView::SelectLastLink() {
  if (!IsReadOnly() || IsActive() || m_links.ranges.empty()) return false;
  m_currentLink = static_cast<int>(m_links.ranges.size()) - 1;
  const long start = m_links.ranges.back().start;
  SetSel(start, start);
  Synchronise();
  return true;
}

// ---- Area selection ----

void NXRichClickableView::End() {
  NXMailRichEditCtrl::End();
  if (IsReadOnly()) SetCaretShown(false);
  m_selStart = m_selEnd = -1;
  Synchronise();
}

bool NXRichClickableView::Advance() {
  if (IsActive()) return NXAreaSelector::Advance();
  long start = 0, end = 0;
  GetSel(start, end);
  if (!IsReadOnly() || start != end) return false;
  long at = start;
  // The menu opens just below the end of the current link or, without one, below the caret.
  if (m_links.IsValidIndex(m_currentLink)) {
    const auto& r = m_links.ranges[static_cast<size_t>(m_currentLink)];
    at = r.start + r.length;
  }
  POINT p = PosFromChar(at);
  PostContextMenuToParent(this, p.x, p.y + m_lineHeight, false);
  return true;
}

// ---- Messages ----

void NXRichClickableView::ReadOrientation() {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // A 480 by 800 screen gives 1, 800 by 480 gives -1 and a square one 0.
  const int orientation = w < h ? 1 : (w > h ? -1 : 0);
  if (orientation != m_orientation) m_orientationChanged = true;
  m_orientation = orientation;
}

int NXRichClickableView::OnCreate(CREATESTRUCTW* cs) {
  if (NXMailRichEditCtrl::OnCreate(cs) == -1) return -1;
  {
    CClientDC dc(this);
    m_bodyFont.CreateFromPointSize(&dc, false, false);
  }
  m_smallFont.CreateFromSystemSize(true, false);
  // Links need their underlined twin however the control was made.
  m_linkFont.CreateUnderline(false, false);
  m_lineHeight = m_bodyFont.Height();
  SetFont(&m_bodyFont, TRUE);
  return 0;
}

void NXRichClickableView::PreSubclassWindow() {
  NXMailRichEditCtrl::PreSubclassWindow();
  // A control attached to an existing window gets no WM_CREATE, so the fonts and the line height
  // are set here too. If a font fails, the rest of the setup is skipped.
  if (!m_bodyFont.CreateFromSystemSize(false, false) || !m_linkFont.CreateUnderline(false, false)) return;
  m_lineHeight = m_bodyFont.Height();
  SetFont(&m_bodyFont, TRUE);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // Set directly and not through ReadOrientation, so that the first reading is not reported as a
  // change of orientation.
  m_orientation = w < h ? 1 : (w > h ? -1 : 0);
}

BOOL NXRichClickableView::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_UP || msg->wParam == VK_DOWN) && msg->hwnd != m_hWnd &&
      SendMessage(EM_GETFIRSTVISIBLELINE) == 0) {
    // Up or Down meant for another window while the body stands at its top puts the caret at the
    // start, so that the choice of a link begins there.
    SetSel(0, 0);
    Synchronise();
  }
  return NXMailRichEditCtrl::PreTranslateMessage(msg);
}

LRESULT NXRichClickableView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_UNDO:
      Invalidate(FALSE);
      break;
    case WM_IME_STARTCOMPOSITION:
      m_composing = true;
      break;
    case WM_IME_ENDCOMPOSITION:
      m_composing = false;
      break;
    case WM_IME_COMPOSITION:
      m_lastComposition = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
      break;
    default:
      break;
  }
  switch (message) {
    // Without EN_UPDATE (the event mask can leave it out) these changes
    // would go unseen: the text is read again when next needed, which can
    // be the change's own paint. An undo or a new text may change anything.
    case WM_SETTEXT:
    case WM_UNDO:
    case EM_UNDO:
      BeforeTextChange(false);
      break;
    case WM_CHAR:
      BeforeTextChange(wParam != 26);  // Ctrl+Z
      break;
    case WM_CUT:
    case WM_CLEAR:
    case WM_PASTE:
    case EM_PASTESPECIAL:
    case EM_REPLACESEL:
    case WM_IME_CHAR:
    case WM_IME_COMPOSITION:
      BeforeTextChange(true);
      break;
    case WM_KEYDOWN:
      // Delete, Shift+Insert and the Ctrl shortcuts change the text; other
      // keys only move.
      if (!IsReadOnly() && (wParam == VK_DELETE || wParam == VK_INSERT || GetKeyState(VK_CONTROL) < 0))
        BeforeTextChange(!(wParam == 'Z' && GetKeyState(VK_CONTROL) < 0));
      break;
    default:
      break;
  }
  // Taken before the base call because EN_UPDATE can reach OnReflectUpdate inside it; an unchanged
  // count afterwards means that no notification came.
  const int heard = m_updatesHeard;
  const LRESULT result = NXMailRichEditCtrl::WindowProc(message, wParam, lParam);
  switch (message) {
    case WM_SETTEXT:
    case WM_CHAR:
    case WM_CUT:
    case WM_CLEAR:
    case EM_PASTESPECIAL:
      // What EN_UPDATE read during the message needs no second read.
      if (heard == m_updatesHeard) OnReflectUpdate();
      break;
    default:
      break;
  }
  return result;
}

BOOL NXRichClickableView::OnEraseBkgnd(CDC*) { return FALSE; }

void NXRichClickableView::OnLButtonDown(UINT flags, POINT pt) {
  NXMailRichEditCtrl::OnLButtonDown(flags, pt);
  if (!m_hWnd) return;
  if (ViewMode()) SetCaretShown(false);
  // The link under the press is remembered as text, and OnLButtonUp opens the menu only if the
  // release finds the same text. Sliding off a link therefore cancels the tap.
  LinkAtPoint(pt, &m_tappedLink);
}

void NXRichClickableView::OnLButtonUp(UINT flags, POINT pt) {
  Default();
  (void)flags;
  Synchronise();
  if (IsActive()) return;
  long start = 0, end = 0;
  GetSel(start, end);
  if (start != end) return;
  EnsureText();
  const auto length = static_cast<long>(m_lastText.size());
  // EM_CHARFROMPOS answers with the nearest character even for a point below the text, so a tap in
  // the empty space there would otherwise hit a link in the last row.
  const int lastBottom = PosFromChar(std::max(length - 1, 0L)).y + m_lineHeight;
  if (pt.y >= lastBottom) return;
  std::u16string text;
  if (LinkAtPoint(pt, &text) == 0 || text != m_tappedLink) return;
  PostContextMenuToParent(this, pt.x, pt.y, false);
}

void NXRichClickableView::OnMouseMove(UINT, POINT) {
  Default();
  Synchronise();
}

void NXRichClickableView::OnKeyDown(UINT vk, UINT repeat, UINT flags) {
  long start = 0, end = 0;
  GetSel(start, end);
  const bool view = ViewMode() && start == end;
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  if (view && (vk == VK_LEFT || vk == VK_RIGHT) && !shift && !ctrl) {
    // Posted and not sent, so that this handler finishes before another message is shown.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_NX_SHOWNEIGHBOURMESSAGE, vk == VK_LEFT ? 1 : 0, 0);
  } else if (view && (vk == VK_UP || vk == VK_DOWN)) {
    // Up from link 0 gives -1, and Down from the last link gives one past the end. Neither is on
    // screen, so both fall through to the branches that move the focus or scroll.
    const int target = m_currentLink >= 0 ? m_currentLink + (vk == VK_UP ? -1 : 1) : LinkAtCaret();
    if (LinkOnScreen(target)) {
      long at = m_links.ranges[static_cast<size_t>(target)].start;
      long firstVisible = 0, lastVisible = 0;
      VisibleRange(&firstVisible, &lastVisible);
      if (PosFromChar(at).y < 0) at = firstVisible;
      SetSel(at, at);
      Synchronise();
    } else if (vk == VK_UP) {
      if (m_upFocus) MoveFocusToNeighbour(this, m_upFocus, kFocusUp);
    } else if (IsEndVisible()) {
      FocusToolButtons();
    } else {
      if (CWnd* parent = GetParent()) parent->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      KeepCaretInView();
    }
  } else {
    NXMailRichEditCtrl::OnKeyDown(vk, repeat, flags);
    if (!m_hWnd) return;
    if (vk == VK_END || vk == VK_HOME || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN)
      Synchronise();
  }
  if (m_hWnd && ViewMode()) SetCaretShown(false);
}

void NXRichClickableView::OnSize(UINT, int, int) {
  Default();
  // After a resize the next paint goes through the edit once more and asks the parent for a new
  // layout.
  m_paintedOnce = false;
  ReadOrientation();
  // During an IME composition the selection belongs to the input in progress and is not set again.
  if (m_composing) return;
  long start = 0, end = 0;
  GetSel(start, end);
  SetSel(start, end);
  Synchronise();
}

// Without DLGC_HASSETSEL the dialog manager does not select the whole text when the focus arrives
// by Tab.
UINT NXRichClickableView::OnGetDlgCode() { return static_cast<UINT>(Default()) & ~DLGC_HASSETSEL; }

HBRUSH NXRichClickableView::CtlColor(CDC* dc, UINT) {
  dc->SetTextColor(m_textColor);
  dc->SetBkColor(m_backColor);
  return m_backBrush;
}

BOOL NXRichClickableView::OnReflectSetFocus() {
  m_caretHidden = false;  // the focus brings a new caret
  m_hasFocus = true;
  m_currentLink = LinkAtCaret();
  if (ViewMode()) {
    RepaintLink(m_currentLink);
    SetCaretShown(false);
  }
  // FALSE lets the parent receive the notification as well.
  return FALSE;
}

BOOL NXRichClickableView::OnReflectKillFocus() {
  // Cleared before anything is painted: PaintRange asks HasFocus, and the repaint below must show
  // neither selection nor frame.
  m_hasFocus = false;
  NXMailRichEditCtrl::OnReflectKillFocus();
  long start = 0, end = 0;
  GetSel(start, end);
  SetSel(start, end);
  Synchronise();
  // The link frame goes with the focus.
  CClientDC dc(this);
  long first = 0, last = 0;
  VisibleRange(&first, &last);
  PaintRange(&dc, first, last);
  return FALSE;
}

BOOL NXRichClickableView::OnReflectChange() {
  NXMailRichEditCtrl::OnReflectChange();
  ScrollBackBlankRows();
  return FALSE;
}

BOOL NXRichClickableView::OnReflectUpdate() {
  ++m_updatesHeard;
  m_textLF.clear();
  SyncText();
  // Scrolling back before the edit paints the change spares a second
  // paint of the whole body; the paint of the scroll itself is held.
  m_holdPaint = true;
  ScrollBackBlankRows();
  m_holdPaint = false;
  return FALSE;
}

// No blank rows below the text after it got shorter. The rows are counted
// in the edit's own pitch: counted in the shorter line height, the last
// rows would stay blank while typing at the end.
void NXRichClickableView::ScrollBackBlankRows() {
  // At the top there is nothing to scroll back, and no need to count the
  // lines of a text the edit has not laid out yet.
  const int firstVisible = static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE));
  if (firstVisible <= 0) return;
  RECT client;
  GetClientRect(&client);
  const int row = RowHeight();
  const int shown = row > 0 ? (client.bottom - client.top) / row : 0;
  const int below = GetLineCount() - firstVisible;
  if (below < shown) SendMessage(EM_LINESCROLL, 0, -std::min(firstVisible, shown - below));
}

int NXRichClickableView::RowHeight() const {
  if (SendMessage(EM_GETLINECOUNT) > 1) {
    // Both positions shift equally when the body is scrolled, so their difference is the row pitch
    // at any scroll position.
    const int pitch = PosFromChar(LineIndex(1)).y - PosFromChar(0).y;
    if (pitch > 0) return pitch;
  }
  return m_lineHeight;
}

// ---- Painting ----

void NXRichClickableView::InvalidatePictogramCells(long first, long last) {
  EnsureText();
  const auto from = std::lower_bound(m_pictograms.begin(), m_pictograms.end(), std::max(first, 0L));
  // last is inclusive, and the -1 that OnPaint starts with yields an empty range.
  const auto to = std::upper_bound(from, m_pictograms.end(), last);
  if (from == to) return;
  CClientDC dc(this);
  CFont* old = dc.SelectObject(&m_bodyFont);
  const SIZE cell = PictogramCellSize(&dc);
  if (old) dc.SelectObject(old);
  for (auto it = from; it != to; ++it) {
    const POINT at = PosFromChar(*it);
    const RECT r{at.x, at.y, at.x + cell.cx, at.y + cell.cy};
    InvalidateRect(&r, FALSE);
  }
}

void NXRichClickableView::OnPaint() {
  if (m_holdPaint) {
    // Constructing the paint DC validates the region; without it Windows would keep sending
    // WM_PAINT.
    CPaintDC held(this);  // the change's own paint follows at once
    return;
  }
  if (!m_paintedOnce) {
    Default();
    m_paintedOnce = true;
    Invalidate(FALSE);
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_NX_RELAYOUT);
    return;
  }
  if (!IsReadOnly() && !m_glyphCellsPending) {
    RECT update{0, 0, 0, 0};
    // The update region has to be read before Default, whose own painting validates it.
    const bool any = ::plat::GetUpdateRect(m_hWnd, &update, FALSE);
    Default();
    if (!any) return;
    long first = 0, last = -1;
    GetCharRangeInRect(&first, &last, update);
    InvalidatePictogramCells(first, last);
    // The edit has drawn the text by now. UpdateWindow re-enters OnPaint at once for the
    // invalidated pictogram cells, and the flag makes that inner call paint only them. If no cell
    // was invalidated, no paint comes and the flag is simply reset.
    m_glyphCellsPending = true;
    UpdateWindow();
    m_glyphCellsPending = false;
    return;
  }
  const bool cellsOnly = m_glyphCellsPending && !IsReadOnly();
  m_glyphCellsPending = false;
  CPaintDC dc(this);
  long first = 0, last = -1;
  GetCharRangeInRect(&first, &last, dc.m_ps.rcPaint);
  if (!cellsOnly) {
    PaintRange(&dc, first, last);
    return;
  }
  // Only pictogram cells were invalidated; the text around them is the
  // edit's own paint.
  EnsureText();
  for (auto it = std::lower_bound(m_pictograms.begin(), m_pictograms.end(), first);
       it != m_pictograms.end() && *it <= last; ++it)
    PaintRange(&dc, *it, *it);
}

void NXRichClickableView::PaintRange(CDC* dc, long first, long last) {
  if (!m_hWnd) return;
  const bool focused = HasFocus();
  const bool wasShown = !m_caretHidden;
  // A caret blinking while the text under it is redrawn would leave marks, so it is hidden for the
  // duration and comes back at the end only if it was shown before and this is not view mode.
  if (focused) SetCaretShown(false);

  EnsureText();
  long selStart = 0, selEnd = 0;
  GetSel(selStart, selEnd);
  if (selStart > selEnd) std::swap(selStart, selEnd);
  const bool readOnly = IsReadOnly();
  PaintedText source;
  source.text = m_lastText;
  source.posFromChar = [this](long k) { return PosFromChar(k); };
  source.lineFromChar = [this](long k) { return LineFromChar(k); };
  source.lineIndex = [this](int line) { return LineIndex(line); };
  source.lineCount = GetLineCount();
  source.isPictogram = [this](long k) { return IsPictogramAt(k); };
  source.stateOf = [&](long k) {
    // The selection wins over links and shows only with the focus. Links are marked only in a
    // read-only body, so while editing they look like plain text.
    if (focused && k >= selStart && k < selEnd) return TextRunState::kSelected;
    if (readOnly) {
      const int link = m_links.FindLinkAt(static_cast<int>(k));
      if (link >= 0) return link == m_currentLink ? TextRunState::kCurrentLink : TextRunState::kLink;
    }
    return TextRunState::kNormal;
  };
  TextPaintStyle style;
  style.font = &m_bodyFont;
  style.linkFont = &m_linkFont;
  style.format = kRunFormat;
  style.text = m_textColor;
  style.back = m_backColor;
  style.linkText = m_linkTextColor;
  style.linkBack = m_linkBackColor;
  style.highText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  style.highBack = GetSysColor(COLOR_HIGHLIGHT);
  style.lineHeight = m_lineHeight;
  style.rowCells = true;
  // The current link's frame while the control has the focus.
  if (readOnly && focused && m_links.IsValidIndex(m_currentLink)) {
    const auto& r = m_links.ranges[static_cast<size_t>(m_currentLink)];
    // Both frame ends are inclusive: a link at 4 with length 8 is framed from 4 to 11.
    style.frameFirst = r.start;
    style.frameLast = r.start + r.length - 1;
    style.frameColor = m_linkTextColor;
  }
  RECT client;
  GetClientRect(&client);
  PaintPictogramText(dc, client, source, style, first, last);

  if (focused && wasShown && !ViewMode()) SetCaretShown(true);
}
