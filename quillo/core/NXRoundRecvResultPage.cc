/*
 * Shows the outcome of a receive over several accounts, one line for each, with a count, a cancel
 * mark or an error mark. ShowRoundReceiveResults fills the page and runs it in a sheet;
 * OnInitDialog turns the results into texts, and each NXStaticResult measures its two texts and
 * divides its width between them. The page's OnSize places the lines in one column or two,
 * depending on the screen's orientation.
 */
#include "quillo/core/NXRoundRecvResultPage.h"

#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/framework/GdiObjects.h"
#include "platform/windows/Windows.h"
#include "platform/framework/WinApp.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/NXSinglePropertySheet.h"

using namespace plat;

namespace {

constexpr UINT kTemplateId = 132;
constexpr int kFirstLine = 1133;
constexpr uint32_t kCodeCancelled = 0x02002008;
constexpr uint32_t kCodeDownloadInterrupted = 0x0200201C;
constexpr UINT kNameFormat = DT_NOPREFIX | DT_END_ELLIPSIS;

SIZE Measure(CWnd* wnd, const char16_t* text, UINT format) {
  CClientDC dc(wnd);
  // A new device context starts with the system font, which would give the wrong widths. The old
  // font goes back before the context is released.
  CFont* old = dc.SelectObject(wnd->GetFont());
  RECT r{0, 0, 0, 0};
  DrawText(dc.GetSafeHdc(), text, -1, &r, format | DT_CALCRECT);
  if (old) dc.SelectObject(old);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

// ---- One line ----

BEGIN_MESSAGE_MAP(NXStaticResult, CWnd)
  ON_WM_SIZE()
  ON_WM_PAINT()
END_MESSAGE_MAP()

// The pixel between name and result shows the page's white, not the
// control's own face.
void NXStaticResult::OnPaint() {
  // Constructing the paint context also validates the area; without it WM_PAINT would keep coming.
  CPaintDC dc(this);
  RECT client;
  GetClientRect(&client);
  CBrush back(GetSysColor(COLOR_WINDOW));
  FillRect(dc, &client, back);
}

void NXStaticResult::SetTexts(const char16_t* name, const char16_t* result) {
  const RECT none{0, 0, 0, 0};
  m_name = std::make_unique<NXStaticLine>();
  m_result = std::make_unique<NXStaticLine>();
  for (auto* label : {m_name.get(), m_result.get()}) label->SetPenStyle(5);
  m_name->SetTextFormat(kNameFormat);
  m_result->SetTextFormat(DT_NOPREFIX);
  // Both labels start with an empty rectangle and get their place from Relayout, once the sizes
  // are known.
  m_name->Create(name, WS_CHILD | WS_VISIBLE, none, this, 0xFFFF);
  m_result->Create(result, WS_CHILD | WS_VISIBLE, none, this, 0xFFFF);
  m_nameSize = Measure(this, name, DT_NOPREFIX);  // its whole width, before any ellipsis
  m_resultSize = Measure(this, result, DT_NOPREFIX);
  Relayout();
}

void NXStaticResult::Relayout() {
  // A size message can come before SetTexts, and unused lines never get labels.
  if (!m_name || !m_result) return;
  RECT client;
  GetClientRect(&client);
  const int w = client.right, h = client.bottom;
  const int n = m_nameSize.cx, r = m_resultSize.cx;
  // When space is short the name gives way and the result stays whole. In a width of 200, a name
  // of 120 and a result of 50 put the result at 121 with 79 pixels; a name of 180 is cut to 150
  // and the result starts at 151.
  if (n + r <= w) {
    m_name->MoveWindow(0, 0, n, h);
    m_result->MoveWindow(n + 1, 0, w - n - 1, h);
  } else {
    m_name->MoveWindow(0, 0, w - r, h);
    m_result->MoveWindow(w - r + 1, 0, r - 1, h);
  }
}

void NXStaticResult::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Relayout();
}

// ---- The page ----

BEGIN_MESSAGE_MAP(NXRoundRecvResultPage, NXScrollPage)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXRoundRecvResultPage::NXRoundRecvResultPage() : NXScrollPage(kTemplateId) { m_fitToWidth = false; }

void NXRoundRecvResultPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  // The template must number its line controls consecutively from kFirstLine.
  for (int i = 0; i < kLines; ++i) DDX_Control(pDX, kFirstLine + i, m_lines[i]);
}

BOOL NXRoundRecvResultPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  // OK on the left soft key, as the title bar's ok.
  if (CPropertySheet* sheet = GetSheet()) CreateDialogMenuBar(sheet->m_hWnd, AfxGetResourceHandle(), kOkMenuBar);
  // Results beyond kLines are not shown.
  const int shown = static_cast<int>(std::min<size_t>(m_results.size(), kLines));
  for (int i = 0; i < shown; ++i) {
    const NXRoundRecvResult& r = m_results[i];
    CString name, result;
    name.Format(u"・%s", r.account.c_str());
    // A cancelled account that had already received messages shows their number; the cancel mark
    // is for a count below one.
    if (r.code == kCodeCancelled && r.count < 1)
      result = u":中止";
    else if (r.code == kCodeCancelled || r.code == 0 || r.code == kCodeDownloadInterrupted)
      result.Format(u":%d件", r.count);
    else
      result = u":エラー";
    m_lines[i].SetTexts(name.GetString(), result.GetString());
  }
  for (int i = shown; i < kLines; ++i) {
    m_lines[i].MoveWindow(0, 0, 0, 0);
    m_lines[i].ShowWindow(SW_HIDE);
  }
  // Makes the next OnSize place the lines even if the orientation has not changed, which otherwise
  // ends it early.
  m_layoutPending = true;
  return TRUE;
}

void NXRoundRecvResultPage::OnSize(UINT type, int cx, int cy) {
  NXScrollPage::OnSize(type, cx, cy);
  const int portrait = GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN) ? 1 : 0;
  if (!m_layoutPending && portrait == m_portrait) return;
  const int shown = static_cast<int>(std::min<size_t>(m_results.size(), kLines));
  for (int i = 0; i < shown; ++i) {
    RECT r;
    m_lines[i].GetWindowRect(&r);
    const int hgt = r.bottom - r.top;
    if (portrait) {
      // With 40 pixel lines and cx 480, the lines start at 20 and 80 and are 440 wide.
      m_lines[i].MoveWindow(20, i * hgt + (i + 1) * 20, cx - 40, hgt);
    } else {
      // Two lines share a row: indexes 0 and 1 give row 1, 2 and 3 give row 2. With cx 800 the
      // columns are 370 wide and start at 20 and 410.
      const int row = (i + 2) / 2;
      const int x = i % 2 == 0 ? 20 : (cx - 60) / 2 + 40;
      m_lines[i].MoveWindow(x, (row - 1) * hgt + row * 20, (cx - 60) / 2, hgt);
    }
    // Needed because a move that keeps the size sends the line no size message.
    m_lines[i].Relayout();
  }
  m_portrait = portrait;
  m_layoutPending = false;
}

void ShowRoundReceiveResults(CWnd* parent, const std::vector<NXRoundRecvResult>& results) {
  NXRoundRecvResultPage page;  // outlives the sheet, which lets go of its pages when it goes
  // Has to happen before DoModal, as OnInitDialog reads the results while the sheet opens.
  page.m_results = results;
  NXSinglePropertySheet sheet(u"まとめて受信結果", parent);
  sheet.AddPageWithTitle(u"まとめて受信結果", &page);
  sheet.DoModal();
}
