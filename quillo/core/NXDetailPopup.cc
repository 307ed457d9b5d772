/*
 * Shows a small draggable popup with the other party, subject and opening text of one message.
 * ShowMessage loads the record, DetailPreviewText drops leading greetings, and Layout gives the
 * subject's space to the preview when there is none. The child lines pass taps up to the popup,
 * which captures the stylus and moves within its parent's client area. Its place is looked up per
 * orientation, and the parent is told by message when a drag ends.
 */
#include "quillo/core/NXDetailPopup.h"

#include <algorithm>
#include <vector>

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/MessageSubjectPainter.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/pads/PictureCharCodes.h"

using namespace plat;

namespace {

constexpr UINT kFrameId = 9999;
// Shared by the popup and its three text lines, so they are reached through members and not by id.
constexpr UINT kLineId = 0xFFFF;
constexpr int kPenSolid = 0;
constexpr int kPenNone = 5;
constexpr UINT kOneLineFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
constexpr UINT kPreviewFormat = DT_EDITCONTROL | DT_NOPREFIX | DT_WORDBREAK;

// Words of the opening lines of business mail (salutations, thanks,
// addressees), looked for in this order.
constexpr std::u16string_view kGreetings[] = {u"世話", u"さま。", u"さま．", u"殿",
                                              u"様",   u"です。", u"です．", u"各位"};

bool IsBreak(char16_t ch) { return ch == u'\r' || ch == u'\n'; }

bool IsGreetingLine(std::u16string_view line) {
  // A match anywhere in the line is enough, not just at its end.
  return std::any_of(std::begin(kGreetings), std::end(kGreetings),
                     [&](std::u16string_view word) { return line.find(word) != std::u16string_view::npos; });
}

// The static controls answer taps themselves: hand the stylus to the popup
// so that it drags from anywhere on it.
bool ForwardTap(HWND child, UINT message, LPARAM lParam) {
  if (message != WM_LBUTTONDOWN) return false;
  HWND popup = GetParent(child);
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // The tap arrives in the child's coordinates, but the drag start is kept in the popup's. After
  // the popup has captured the stylus, moves reach it directly, so only the press is forwarded.
  MapWindowPoints(child, popup, &pt, 1);
  SendMessageW(popup, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  return true;
}

bool IsPopupPictogram(char16_t ch) { return GetPictureCharIndex(ch) >= 0 || GetWebPictureCharIndex(ch) >= 0; }

COLORREF Resolve(DWORD colorWord) {
  // With the flag set, the remaining bits are a system colour index, looked up at each call;
  // otherwise the word is the colour itself.
  if (colorWord & kSysColorFlag) return GetSysColor(static_cast<int>(colorWord & ~kSysColorFlag));
  return colorWord;
}

}  // namespace

// The lines of `text` as word-break drawing cuts them for `width`: after
// the last blank or between Japanese characters where the line-start rule
// allows, or inside a word wider than the line; a pictogram is as wide as
// the cell of U+3013 it is drawn over.
std::vector<std::u16string_view> WrapPreviewLines(HDC dc, std::u16string_view text, int width) {
  auto widthOf = [&](char16_t ch) {
    const char16_t shown = IsPopupPictogram(ch) ? u'\u3013' : ch;
    SIZE size{};
    GetTextExtentPoint32(dc, &shown, 1, &size);
    return static_cast<int>(size.cx);
  };
  auto wide = [](char16_t ch) { return ch >= 0x2E80; };
  std::vector<std::u16string_view> lines;
  size_t start = 0, lastBreak = 0;
  int x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Remembers the latest place where a new line could begin. In "ab cd" that is index 3, so the
    // blank stays on the upper line.
    if (i > start && text[i] != u' ' && (text[i - 1] == u' ' || wide(text[i - 1]) || wide(text[i])) &&
        MayStartLine(text[i]) && MayEndLine(text[i - 1]))
      lastBreak = i;
    const int w = widthOf(text[i]);
    // The second condition keeps at least one character on each line, so a width smaller than a
    // character still makes progress.
    if (x + w > width && i > start) {
      // A break at or before `start` belongs to an earlier line and no longer counts.
      size_t end = lastBreak > start ? lastBreak : i;
      if (end == i)
        end = CutBeforeLineStart(start, end, text.size(), [&](size_t k) { return !MayStartLine(text[k]); });
      lines.push_back(text.substr(start, end - start));
      start = end;
      x = 0;
      if (end > i) {
        // The cut lies past i, so the characters up to it are already in the finished line. The
        // loop's increment then resumes exactly at `end`.
        i = end - 1;
        continue;
      }
      // Characters between the break and i move to the new line, so their widths are counted
      // again. With "ab cd", 10 per character and a width of 40, 'd' overflows, "ab " is stored,
      // and x restarts at 10 for 'c'.
      for (size_t k = start; k < i; ++k) x += widthOf(text[k]);
    }
    x += w;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::u16string DetailPreviewText(std::u16string_view body, bool cut) {
  // Lines as [start, end); a run of breaks ends one line.
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t i = 0; i < body.size();) {
    while (i < body.size() && IsBreak(body[i])) ++i;
    // Reached after trailing breaks, which therefore add no empty line.
    if (i >= body.size()) break;
    size_t start = i;
    while (i < body.size() && !IsBreak(body[i])) ++i;
    lines.emplace_back(start, i);
  }
  size_t skipped = 0;
  while (skipped < lines.size() &&
         IsGreetingLine(body.substr(lines[skipped].first, lines[skipped].second - lines[skipped].first)))
    ++skipped;
  // The unfinished line where a cut text ends is no line of the mail's own:
  // greetings up to it are greetings throughout.
  const bool endsUnfinished = cut && !body.empty() && !IsBreak(body.back());
  // For a cut text with one greeting and an unfinished second line, skipped goes from 1 to 2, the
  // number of lines, so the whole text is kept.
  if (endsUnfinished && skipped > 0 && skipped + 1 == lines.size()) skipped = lines.size();
  // Right after the break that ends the last skipped line: so a CR LF
  // leaves the LF, and the preview starts with a blank.
  size_t from = 0;
  // If nothing but greetings was found, `from` stays 0 and they are shown after all. For
  // "A様\r\n本文" the greeting ends at 2, so copying starts at 3, the LF.
  if (skipped > 0 && skipped < lines.size()) from = lines[skipped - 1].second + 1;
  std::u16string out;
  out.reserve(body.size() - from);
  for (size_t i = from; i < body.size(); ++i) {
    if (body[i] == u'\r') continue;
    out.push_back(body[i] == u'\n' ? u' ' : body[i]);
  }
  return out;
}

POINT ClampDetailPopupPosition(POINT p, const RECT& client) {
  // A window shorter than the popup (the input panel up) keeps its top edge.
  p.x = std::max<LONG>(std::min<LONG>(p.x, client.right - kDetailPopupWidth), client.left);
  // The near edge is applied last, so it wins when both limits cannot be met.
  p.y = std::max<LONG>(std::min<LONG>(p.y, client.bottom - kDetailPopupHeight), client.top);
  return p;
}

LRESULT NXDetailPopup::Frame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (ForwardTap(m_hWnd, message, lParam)) return 0;
  return CStatic::WindowProc(message, wParam, lParam);
}

void NXDetailPopup::Line::Configure(int penStyle, int lineWidth, UINT textFormat) {
  m_penStyle = penStyle;
  m_lineWidth = lineWidth;
  m_textFormat = textFormat;
}

LRESULT NXDetailPopup::Line::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (ForwardTap(m_hWnd, message, lParam)) return 0;
  if (message == WM_PAINT) {
    CString text;
    GetWindowText(text);
    const std::u16string_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
    // Text without pictograms goes on to the base class, which paints it.
    if (std::any_of(view.begin(), view.end(), IsPopupPictogram)) {
      PaintWithPictograms(view);
      return 0;
    }
  }
  return NXStaticLine::WindowProc(message, wParam, lParam);
}

// Text drawing would show the font's missing-glyph box for a pictogram:
// the line draws its text itself, pictograms as their glyphs.
void NXDetailPopup::Line::PaintWithPictograms(std::u16string_view text) {
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  CBrush back(Resolve(m_backColor));
  FillRect(dc, &client, back);
  dc.SetBkColor(Resolve(m_backColor));
  dc.SetTextColor(Resolve(m_textColor));
  CFont* old = dc.SelectObject(GetFont());
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (m_textFormat & DT_SINGLELINE) {
    // Centres the line: a client height of 20 and a text height of 14 give a top of 3.
    const int top = (client.bottom - tm.tmHeight) / 2;
    DrawSubjectText(dc, text, RECT{client.left, top, client.right, top + tm.tmHeight});
  } else {
    int top = client.top;
    // Whole lines only, as the plain preview draws them.
    for (std::u16string_view line : WrapPreviewLines(dc, text, client.right - client.left)) {
      // With a height of 50 and lines of 14, three lines fit; a fourth would reach 56.
      if (top + tm.tmHeight > client.bottom) break;
      DrawSubjectText(dc, line, RECT{client.left, top, client.right, top + tm.tmHeight});
      top += tm.tmHeight;
    }
  }
  if (old) dc.SelectObject(old);
  CPen pen(m_penStyle, m_lineWidth, m_lineColor);
  CPen* oldPen = dc.SelectObject(&pen);
  // Keeps the stroke inside the client area: for a width of 1 it lies on the last row, bottom - 1.
  const int y = client.bottom - (m_lineWidth + 1) / 2;
  MoveToEx(dc, client.left, y, nullptr);
  LineTo(dc, client.right, y);
  // The pen must leave the device context before it is destroyed at the end of this function.
  dc.SelectObject(oldPen);
}

BEGIN_MESSAGE_MAP(NXDetailPopup, CWnd)
  ON_WM_SETFOCUS()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_PAINT()
END_MESSAGE_MAP()

NXDetailPopup::NXDetailPopup() = default;
NXDetailPopup::~NXDetailPopup() = default;

BOOL NXDetailPopup::Create(CWnd* parent) {
  // Created without WS_VISIBLE: the popup stays hidden until ShowMessage has something to show.
  if (!CreateEx(0, u"Static", u"詳細", WS_CHILD, RECT{0, 0, kDetailPopupWidth, kDetailPopupHeight}, parent, kLineId))
    return FALSE;
  const int border = std::max(1, GetSystemMetrics(SM_CYBORDER));
  m_title.Configure(kPenNone, 1, kOneLineFormat);
  m_title.SetBackColor(kSysColorFlag | COLOR_ACTIVECAPTION);
  m_title.SetTextColor(kSysColorFlag | COLOR_CAPTIONTEXT);
  m_subject.Configure(kPenSolid, border, kOneLineFormat);
  m_subject.SetLineColor(GetSysColor(COLOR_WINDOWTEXT));
  m_subject.SetBackColor(kSysColorFlag | COLOR_BTNFACE);
  m_preview.Configure(kPenNone, 1, kPreviewFormat);
  const RECT none{0, 0, 0, 0};
  bool made = m_frame.Create(u"", WS_CHILD | WS_VISIBLE | WS_BORDER, none, this, kFrameId) &&
              m_title.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kLineId) &&
              m_subject.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kLineId) &&
              m_preview.Create(u"", WS_CHILD | WS_VISIBLE, none, this, kLineId);
  if (!made) {
    // Also removes the children that were made before the failure.
    DestroyWindow();
    return FALSE;
  }
  Layout(true);
  return TRUE;
}

void NXDetailPopup::Layout(bool withSubject) {
  RECT c{};
  GetClientRect(&c);
  const int w = c.right, h = c.bottom;
  int t = 0;
  {
    CClientDC dc(this);
    CFont* old = dc.SelectObject(GetFont());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    t = tm.tmHeight + tm.tmExternalLeading;
    if (old) dc.SelectObject(old);
  }
  // With a height of 200 and t at 16, the title starts at 10, the subject at 26 and the preview at
  // 42, with a height of 148. It ends at 190, as it also does without a subject.
  m_title.MoveWindow(10, 10, w - 20, t);
  if (withSubject) {
    m_subject.MoveWindow(10, t + 10, w - 20, t);
    m_preview.MoveWindow(10, 2 * t + 10, w - 20, h - 2 * t - 20);
  } else {
    // Shrunk to nothing instead of hidden, so the other branch brings it back just by placing it.
    m_subject.MoveWindow(0, 0, 0, 0);
    m_preview.MoveWindow(10, t + 10, w - 20, h - t - 20);
  }
  ::plat::SetWindowPos(m_frame.m_hWnd, HWND_BOTTOM, 5, 5, w - 10, h - 10, SWP_NOACTIVATE);
}

void NXDetailPopup::ShowMessage(uint32_t messageId, std::u16string_view otherParty) {
  NXComposeData record;
  // A failed load changes nothing, so the popup keeps the message it had.
  if (!LoadMessageHeaderOnly(messageId, &record, kDetailPreviewDecodeMode)) return;
  m_title.SetWindowText(std::u16string(otherParty).c_str());
  m_subject.SetWindowText(record.subject.c_str());
  // The decode mode is also used as the length limit here. A text of exactly that length counts as
  // cut too.
  const bool cut = record.textBody.size() >= static_cast<size_t>(kDetailPreviewDecodeMode);
  m_preview.SetWindowText(DetailPreviewText(record.textBody, cut).c_str());
  Layout(!record.subject.empty());
  // Shown without being activated, so the active window stays as it is.
  if (!IsWindowVisible()) ShowWindow(SW_SHOWNA);
  m_messageId = messageId;
}

RECT NXDetailPopup::ParentClient() const {
  RECT c{};
  if (CWnd* parent = GetParent()) parent->GetClientRect(&c);
  // All zero without a parent, which makes the clamp place the popup at 0,0.
  return c;
}

void NXDetailPopup::ApplyOrientation(bool portrait, POINT defaultPlace) {
  // Does nothing on repeated calls for the same orientation, so a place the user dragged to is
  // kept.
  if (!m_orientationPending && portrait == m_portrait) return;
  uint32_t x = 0, y = 0;
  POINT p = defaultPlace;
  // Stored coordinates are unsigned words that may hold negative values, hence the cast through
  // int32_t.
  if (GetPreviewSplitPos(!portrait, &x, &y)) p = POINT{static_cast<LONG>(static_cast<int32_t>(x)), static_cast<LONG>(static_cast<int32_t>(y))};
  p = ClampDetailPopupPosition(p, ParentClient());
  SetWindowPos(nullptr, p.x, p.y, kDetailPopupWidth, kDetailPopupHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  m_portrait = portrait;
  m_orientationPending = false;
}

void NXDetailPopup::MoveToDefault(POINT defaultPlace) {
  uint32_t x = 0, y = 0;
  // Leaves the popup alone while ApplyOrientation has yet to place it, or when a stored place
  // exists.
  if (m_orientationPending || GetPreviewSplitPos(!m_portrait, &x, &y)) return;
  const POINT p = ClampDetailPopupPosition(defaultPlace, ParentClient());
  SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NXDetailPopup::OnSetFocus(CWnd* old) {
  // Hands the focus straight back to the window that had it.
  if (old && old->m_hWnd) ::plat::SetFocus(old->m_hWnd);
}

void NXDetailPopup::OnLButtonDown(UINT, POINT pt) {
  m_dragging = true;
  m_dragStart = pt;
  // Capture keeps the moves coming when the stylus leaves the popup.
  SetCapture();
}

void NXDetailPopup::OnMouseMove(UINT, POINT pt) {
  if (!m_dragging) return;
  CWnd* parent = GetParent();
  if (!parent) return;
  RECT r{};
  GetWindowRect(&r);
  parent->ScreenToClient(&r);
  // The popup's present place plus the distance from the grabbed point: at 30, grabbed at 12 and
  // now at 20, it moves to 38. The grabbed point thus stays under the stylus.
  POINT p{r.left + pt.x - m_dragStart.x, r.top + pt.y - m_dragStart.y};
  p = ClampDetailPopupPosition(p, ParentClient());
  SetWindowPos(nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NXDetailPopup::OnLButtonUp(UINT, POINT) {
  m_dragging = false;
  ReleaseCapture();
  // Sent after a plain tap as well, and only once the drag state and the capture are gone.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_NX_DETAILPOPUPMOVED);
}

void NXDetailPopup::OnPaint() {
  CPaintDC dc(this);
  RECT c{};
  GetClientRect(&c);
  CBrush window(GetSysColor(COLOR_WINDOW));
  // Fills just the background; the child controls paint their own text and border.
  FillRect(dc, &c, window);
}
