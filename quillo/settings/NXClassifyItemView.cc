#include "quillo/settings/NXClassifyItemView.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/framework/WinApp.h"
#include "platform/windows/Paint.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/ScrollFunctions.h"

using namespace plat;

namespace {
constexpr char16_t kClassName[] = u"NXClassifyItemView";
constexpr char16_t kWindowName[] = u"振り分け設定表示欄";
constexpr char16_t kLabels[] = u"対象       :\n振り分け先:\nヘッダー    :\nキーワード :";
constexpr UINT kClassStyles = 11;  // CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS
constexpr UINT kFolderTextFormat = 0x8804;  // DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS
constexpr int kNoLine = 5;
constexpr int kLeft = 125;
constexpr int kTop = 5;

bool RegisterViewClass() {
  WNDCLASSW wc{};
  if (GetClassInfoW(AfxGetInstanceHandle(), kClassName, &wc)) return true;
  wc.style = kClassStyles;
  wc.lpfnWndProc = AfxWndProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = kClassName;
  return RegisterClassW(&wc) != 0;
}

// Lines are clipped, not wrapped: the labels line up with the values.
HWND MakeStatic(HWND parent, const char16_t* text, int x, int y, int cx, int cy) {
  return CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, x, y, cx, cy, parent, nullptr,
                         AfxGetInstanceHandle(), nullptr);
}
}  // namespace

BEGIN_MESSAGE_MAP(NXClassifyItemView, CWnd)
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

NXClassifyItemView::NXClassifyItemView() = default;
NXClassifyItemView::~NXClassifyItemView() {
  if (m_hWnd) DestroyWindow();
}

BOOL NXClassifyItemView::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!RegisterViewClass()) return FALSE;
  if (!CWnd::Create(kClassName, kWindowName, style, rect, parent, id)) return FALSE;
  {
    // No font is set on the view: its text is the system font's.
    HDC dc = plat::GetDC(m_hWnd);
    HGDIOBJ old = plat::SelectObject(dc, plat::GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm{};
    plat::GetTextMetrics(dc, &tm);
    plat::SelectObject(dc, old);
    plat::ReleaseDC(m_hWnd, dc);
    m_lineHeight = tm.tmHeight + tm.tmExternalLeading;
  }
  RECT client{};
  GetClientRect(&client);
  const int cx = client.right - client.left;
  const int d = m_lineHeight;
  m_labels = MakeStatic(m_hWnd, kLabels, 5, kTop, 120, 4 * d);
  m_target = MakeStatic(m_hWnd, u"", kLeft, kTop, cx - 130, d);
  m_folderLine.SetPenStyle(kNoLine);
  m_folderLine.SetTextFormat(kFolderTextFormat);
  // The folder line and the keyword field are made as wide as the layout
  // makes every value (cx - 130), so that showing a rule moves nothing.
  const RECT folderRect{kLeft, d + kTop, kLeft + cx - 130, 2 * d + kTop};
  if (!m_folderLine.Create(u"", WS_CHILD | WS_VISIBLE, folderRect, this, 0xFFFF)) return FALSE;
  m_header = MakeStatic(m_hWnd, u"", kLeft, 2 * d + kTop, cx - 130, d);
  const RECT keywordRect{kLeft, 3 * d + kTop, kLeft + cx - 130, 4 * d + kTop};
  if (!m_labels || !m_target || !m_header ||
      !m_keywordEdit.Create(ES_MULTILINE | ES_READONLY | WS_CHILD | WS_VISIBLE, keywordRect, this, 0))
    return FALSE;
  m_keywordEdit.SetAutoGrow(true);
  m_keywordEdit.SendMessage(WM_SETFONT, parent->SendMessage(WM_GETFONT), TRUE);
  // Laid out when the page places the view (a new size) and when it shows
  // a rule; the children stand where a layout would put them until then.
  return TRUE;
}

void NXClassifyItemView::SetItem(const std::u16string& target, const std::u16string& folder,
                                 const std::u16string& header, const std::u16string& keyword) {
  if (!m_hWnd) return;
  if (m_shownSet && m_scrollOffset == 0 && m_shown[0] == target && m_shown[1] == folder && m_shown[2] == header &&
      m_shown[3] == keyword)
    return;  // already shown, from the top and laid out
  m_shown[0] = target;
  m_shown[1] = folder;
  m_shown[2] = header;
  m_shown[3] = keyword;
  m_shownSet = true;
  // Back to the top first: the children are placed from an unscrolled view.
  if (m_scrollOffset != 0) {
    ScrollChildren(m_hWnd, -m_scrollOffset);  // the offset is how far they went up, below 0
    m_scrollOffset = 0;
    // The bar goes back with them, or the next scroll starts from its old place.
    plat::SetScrollPos(m_hWnd, SB_VERT, 0, FALSE);
  }
  plat::SetWindowTextW(m_target, target.c_str());
  m_folderLine.SetWindowText(folder.c_str());
  plat::SetWindowTextW(m_header, header.c_str());
  m_keywordEdit.SetWindowText(keyword.c_str());
  Layout();
}

void NXClassifyItemView::SetFolderGrey(bool grey) {
  m_folderGrey = grey;
  m_folderLine.SetTextColor(kSysColorFlag | static_cast<DWORD>(grey ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  if (m_folderLine.m_hWnd) m_folderLine.Invalidate();
}

std::u16string NXClassifyItemView::targetText() const { return GetWindowTextString(m_target); }
std::u16string NXClassifyItemView::folderText() const { return GetWindowTextString(m_folderLine.m_hWnd); }
std::u16string NXClassifyItemView::headerText() const { return GetWindowTextString(m_header); }
std::u16string NXClassifyItemView::keywordText() const { return GetWindowTextString(m_keywordEdit.m_hWnd); }

void NXClassifyItemView::Layout() {
  if (!m_keywordEdit.m_hWnd) return;
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left - 130;
  auto resize = [&](HWND child) {
    RECT r{};
    plat::GetWindowRect(child, &r);
    if (r.right - r.left == width) return;  // nothing would move
    ScreenToClient(&r);
    plat::MoveWindow(child, r.left, r.top, width, r.bottom - r.top, TRUE);
  };
  resize(m_target);
  resize(m_folderLine.m_hWnd);
  resize(m_header);
  resize(m_keywordEdit.m_hWnd);
  m_keywordEdit.ResizeToFit();
  UpdateScrollRange(&m_scrollOffset, m_hWnd, SIZE_RESTORED, client.right - client.left,
                    client.bottom - client.top, kTop);
}

void NXClassifyItemView::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

void NXClassifyItemView::OnVScroll(UINT code, UINT pos, CWnd*) {
  HandleVerticalScroll(&m_scrollOffset, m_hWnd, code, static_cast<int>(pos));
}

HBRUSH NXClassifyItemView::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (wnd && (wnd->m_hWnd == m_folderLine.m_hWnd || wnd->m_hWnd == m_keywordEdit.m_hWnd)) {
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(plat::GetStockObject(WHITE_BRUSH));
  }
  return CWnd::OnCtlColor(dc, wnd, ctlColor);
}
