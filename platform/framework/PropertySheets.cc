// CPropertySheet and CPropertyPage over the window layer's sheets.
#include "platform/framework/PropertySheets.h"

#include <algorithm>

#include "platform/framework/WinApp.h"
#include "platform/shell/ShellScreen.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"

namespace plat {

// Connects page and sheet objects to the window layer's property sheets and turns that layer's
// messages into overridable calls. DoModal builds a descriptor for each page, has PropertySheetW
// make the window, attaches the sheet object to it and runs the modal loop. A page is attached
// later, when PageProc gets WM_INITDIALOG for it, and from then on OnNotify answers the sheet on
// its behalf. The sheet's m_pages and a page's m_sheet refer to each other without ownership, so
// adding, removing and both destructors must keep the two in step.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The sheet whose window is being made: the framework callback attaches it.
thread_local CPropertySheet* t_creating_sheet = nullptr;

}  // namespace

// ---- CPropertyPage ----

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) { Init(MAKEINTRESOURCEW(templateId), captionId); }
CPropertyPage::CPropertyPage(const char16_t* templateName, UINT captionId) { Init(templateName, captionId); }

// Shared by both constructors. The resource handle is left unset here; DoModal or AddPage fills it
// in just before the descriptor is made.
void CPropertyPage::Init(const char16_t* templateName, UINT captionId) {
  m_lpszTemplateName = templateName;
  m_bFullScreen = FALSE;  // the sheet is; a page fills its part of it
  // The string is loaded first because the flag and title below depend on it. With no id, or a
  // string that comes out empty, PSP_USETITLE stays off and the tab uses the template's own
  // caption.
  if (captionId) m_caption.LoadString(captionId);
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = m_caption.IsEmpty() ? PSP_DEFAULT : PSP_USETITLE;
  // This points into m_caption's buffer, so m_caption must stay unchanged for as long as m_psp is
  // in use.
  m_psp.pszTitle = m_caption.IsEmpty() ? nullptr : static_cast<const char16_t*>(m_caption);
  m_psp.pszTemplate = templateName;
  m_psp.pfnDlgProc = &CPropertyPage::PageProc;
  // Carries the object to PageProc, which is static and has no other way to find it.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

// A page deleted before its sheet leaves the sheet's list, so the sheet
// never reaches it again (its owner may delete pages in any order).
CPropertyPage::~CPropertyPage() {
  // m_sheet is null if the page was removed or the sheet was destroyed first, and then there is no
  // list to leave.
  if (m_sheet) {
    auto& pages = m_sheet->m_pages;
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  }
}

// Needed only to attach the object: once SubclassWindow succeeds, the page's messages go through
// its window procedure and map. For WM_INITDIALOG, lParam is the page description, whose own
// lParam holds the object. Returning TRUE without attaching leaves the default focus handling in
// place.
INT_PTR CPropertyPage::PageProc(HWND hwnd, UINT msg, WPARAM, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return FALSE;
  auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
  auto* page = psp ? reinterpret_cast<CPropertyPage*>(psp->lParam) : nullptr;
  if (!page || page->m_hWnd) return TRUE;
  if (!page->SubclassWindow(hwnd)) return TRUE;
  return page->OnInitDialog();
}

// Activation number one directly follows the page's initialisation, so no refill is done. Later
// ones copy the members to the controls again, which shows values changed in the meantime.
BOOL CPropertyPage::OnSetActive() {
  if (m_firstSetActive) m_firstSetActive = false;
  else UpdateData(FALSE);
  return TRUE;
}
// Moves the controls' contents into the members; if that fails, the FALSE result keeps the user on
// the page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::OnReset() { OnCancel(); }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
void CPropertyPage::SetModified(BOOL changed) {
  // The page's window goes along so that the sheet knows which page changed. Without a parent
  // window the call does nothing.
  if (CWnd* sheet = GetParent()) sheet->SendMessage(changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd));
}
void CPropertyPage::CancelToClose() {
  if (CWnd* sheet = GetParent()) sheet->SendMessage(PSM_CANCELTOCLOSE);
}
CPropertySheet* CPropertyPage::GetSheet() const { return m_sheet; }

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Only notifications from the parent sheet are translated; those from the page's own controls,
  // and sheet codes not listed, go on to CDialog.
  if (hdr && hdr->hwndFrom == ::plat::GetParent(m_hWnd)) {
    switch (hdr->code) {
      // Refusal is coded differently per notification: -1 here, TRUE for PSN_KILLACTIVE and
      // PSN_QUERYCANCEL, and a PSNRET_ value for PSN_APPLY. An OnKillActive that returns FALSE
      // therefore becomes a TRUE result. The TRUE return value merely says that *pResult is set.
      case PSN_SETACTIVE: *pResult = OnSetActive() ? 0 : -1; return TRUE;
      case PSN_KILLACTIVE: *pResult = OnKillActive() ? FALSE : TRUE; return TRUE;
      case PSN_APPLY: *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE; return TRUE;
      case PSN_RESET: OnReset(); *pResult = 0; return TRUE;
      case PSN_QUERYCANCEL: *pResult = OnQueryCancel() ? FALSE : TRUE; return TRUE;
      default: break;
    }
  }
  return CDialog::OnNotify(wParam, lParam, pResult);
}

// The page's own maps, then the sheet's own (not back to the pages), then
// the application.
BOOL CPropertyPage::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Other notification codes, and ids from 0xF000 up, are offered to the page alone.
  if ((nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || nID >= 0xF000) return FALSE;
  // The qualified call bypasses CPropertySheet::OnCmdMsg, which would ask the shown page a second
  // time.
  if (m_sheet && m_sheet->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CPropertySheet ----

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
  {WM_INITMENUPOPUP, 0, 0, 0, AFX_THUNK_(c.result = self->Default(); return TRUE;)},
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : m_pParentWnd(parent) {
  m_caption.LoadString(captionId);
  Init(selectPage);
}

CPropertySheet::CPropertySheet(const char16_t* caption, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), m_caption(caption ? caption : u"") {
  Init(selectPage);
}

void CPropertySheet::Init(UINT selectPage) {
  m_startPage = selectPage;
  m_psh.dwSize = sizeof m_psh;
  // Modeless makes PropertySheetW return the window handle instead of running a loop of its own;
  // DoModal supplies the loop.
  m_psh.dwFlags = PSH_USECALLBACK | PSH_MODELESS;
  m_psh.pfnCallback = &CPropertySheet::FrameworkCallback;
}

CPropertySheet::~CPropertySheet() {
  // m_tab merely borrows the control, which belongs to the sheet's window, so it lets go before
  // its own destructor runs.
  if (m_tab.m_hWnd) m_tab.Detach();
  // Pages may outlive the sheet; without this their destructors would reach into a destroyed
  // m_pages.
  for (CPropertyPage* p : m_pages) p->m_sheet = nullptr;
}

// The callback receives no object, so the sheet being made is taken from t_creating_sheet. The
// m_hWnd test keeps a sheet that already has its window from being attached again.
int CPropertySheet::FrameworkCallback(HWND hwnd, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && t_creating_sheet && !t_creating_sheet->m_hWnd) t_creating_sheet->SubclassWindow(hwnd);
  return 0;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  // A page can be in the list once; null and repeated additions are ignored.
  if (!page || std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end()) return;
  m_pages.push_back(page);
  page->m_sheet = this;
  // Before the sheet runs, listing the page is enough, since DoModal makes the descriptors. A
  // running sheet needs the descriptor made and handed over now.
  if (m_hWnd) {
    page->m_psp.hInstance = AfxGetResourceHandle();
    page->m_page = CreatePropertySheetPageW(&page->m_psp);
    SendMessage(PSM_ADDPAGE, 0, reinterpret_cast<LPARAM>(page->m_page));
  }
}

// A page that is not in the list gives index -1, which the other overload ignores.
void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return;
  CPropertyPage* page = m_pages[static_cast<size_t>(index)];
  // The window is told first, while the index still matches its own page order and m_page still
  // names the descriptor. Afterwards the page is reset to its unused state so that it can be added
  // again.
  if (m_hWnd && page->m_page) SendMessage(PSM_REMOVEPAGE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(page->m_page));
  page->m_page = nullptr;
  page->m_sheet = nullptr;
  page->m_firstSetActive = true;
  m_pages.erase(m_pages.begin() + index);
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(m_pages.size()); }
CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)] : nullptr;
}
int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto pos = std::find(m_pages.begin(), m_pages.end(), page);
  return pos == m_pages.end() ? -1 : static_cast<int>(pos - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

int CPropertySheet::GetActiveIndex() const {
  // Before the window exists this is the requested start page, which may lie outside the list;
  // GetActivePage then yields null.
  if (!m_hWnd) return static_cast<int>(m_startPage);
  // The shown page is found by its window. A null answer must not be compared, or it would match a
  // page whose window has not been made yet.
  HWND shown = reinterpret_cast<HWND>(SendMessage(PSM_GETCURRENTPAGEHWND));
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (shown && m_pages[i]->m_hWnd == shown) return static_cast<int>(i);
  return -1;
}

BOOL CPropertySheet::SetActivePage(int index) {
  if (index < 0 || index >= static_cast<int>(m_pages.size())) return FALSE;
  if (!m_hWnd) {
    m_startPage = static_cast<UINT>(index);
    return TRUE;
  }
  // The shown page may refuse to be left, in which case the result is FALSE and the selection
  // stays.
  return static_cast<BOOL>(SendMessage(PSM_SETCURSEL, static_cast<WPARAM>(index)));
}
BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

// The returned object belongs to the sheet and is reused between calls, so callers must not delete
// it. It is attached on demand, and again if the control's handle has changed, hence the
// const_cast. Without a window the result is null.
CTabCtrl* CPropertySheet::GetTabControl() const {
  HWND tab = m_hWnd ? reinterpret_cast<HWND>(SendMessage(PSM_GETTABCONTROL)) : nullptr;
  if (!tab) return nullptr;
  auto* self = const_cast<CPropertySheet*>(this);
  if (self->m_tab.m_hWnd != tab) {
    if (self->m_tab.m_hWnd) self->m_tab.Detach();
    self->m_tab.Attach(tab);
  }
  return &self->m_tab;
}

void CPropertySheet::SetTitle(const char16_t* caption) {
  m_caption = caption ? caption : u"";
  if (m_hWnd) SetWindowText(m_caption);
}

void CPropertySheet::EndDialog(int result) {
  if (m_hWnd) ::plat::EndDialog(m_hWnd, result);
}

BOOL CPropertySheet::PressButton(int button) {
  return m_hWnd && SendMessage(PSM_PRESSBUTTON, static_cast<WPARAM>(button));
}

INT_PTR CPropertySheet::DoModal() {
  // One object cannot run twice at the same time; -1 is also the answer when the window cannot be
  // made.
  if (m_hWnd) return -1;
  HINSTANCE resources = AfxGetResourceHandle();
  // m_psh.phpage points into this vector, so it has to live through the PropertySheetW call.
  std::vector<HPROPSHEETPAGE> handles;
  for (CPropertyPage* p : m_pages) {
    p->m_psp.hInstance = resources;
    p->m_page = CreatePropertySheetPageW(&p->m_psp);
    // Each run makes new page windows, so the first activation counts as the first again.
    p->m_firstSetActive = true;
    handles.push_back(p->m_page);
  }
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  // Without a parent window the application's main window becomes the owner, if there is one.
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  m_psh.hwndParent = owner;
  m_psh.hInstance = resources;
  m_psh.pszCaption = m_caption;
  m_psh.nPages = static_cast<UINT>(handles.size());
  m_psh.nStartPage = m_startPage;
  m_psh.phpage = handles.data();
  // The program may have changed the public m_psh, so the required flags are set again.
  // PSH_PROPSHEETPAGE is cleared because phpage holds handles; with it the array would be read as
  // page structures.
  m_psh.dwFlags = (m_psh.dwFlags | PSH_MODELESS | PSH_USECALLBACK) & ~PSH_PROPSHEETPAGE;

  // The former value is put back after the call, so making one sheet while another is being made
  // leaves the outer one's pointer intact.
  CPropertySheet* outer = t_creating_sheet;
  t_creating_sheet = this;
  HWND hwnd = reinterpret_cast<HWND>(PropertySheetW(&m_psh));
  t_creating_sheet = outer;
  // No sheet took over the descriptors, so they are destroyed here.
  if (!hwnd) {
    for (CPropertyPage* p : m_pages) {
      DestroyPropertySheetPage(p->m_page);
      p->m_page = nullptr;
    }
    return -1;
  }
  // Left shown and active as it was made: hidden here, its owner would be
  // activated only for the modal loop to activate the sheet again.
  if (!m_hWnd) SubclassWindow(hwnd);  // a replaced callback that did not chain
  SHINITDLGINFO info{SHIDIM_FLAGS, hwnd, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN};
  SHInitDialog(&info);
  AfxUpdateSoftKeysUI(this, hwnd, TRUE);
  // The loop's filter looks the sheet up by handle for each message instead of capturing the
  // object, and skips the soft-key update if nothing is attached any more. Key and mouse messages
  // refresh the soft keys before the message is offered to the PreTranslateMessage chain.
  INT_PTR result = RunModalLoop(hwnd, [hwnd](MSG* msg) {
    auto* self = static_cast<CPropertySheet*>(FromHandlePermanent(hwnd));
    if (self && ((msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ||
                 (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST)))
      AfxUpdateSoftKeysUI(self, hwnd, TRUE);
    return WalkPreTranslateTree(hwnd, msg) != FALSE;
  });
  // The tab control is about to go with the window, so the borrowed handle is given up first.
  if (m_tab.m_hWnd) m_tab.Detach();
  // Pages leave with the window; the sheet destroys their descriptions.
  for (CPropertyPage* p : m_pages) p->m_page = nullptr;
  if (IsWindow(hwnd)) ::plat::DestroyWindow(hwnd);
  // A negative loop result is reported as IDCANCEL, which leaves -1 to mean that the sheet never
  // opened.
  return result < 0 ? IDCANCEL : result;
}

// With IDOK being 1, a wParam of 0x00000001 and a zero lParam becomes 0x10000001. An OK from a
// real button has its window in lParam and passes unchanged.
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The caption OK button sends a plain IDOK without a control: the sheet's
  // OK carries its own code so that a program can tell it apart.
  if (message == WM_COMMAND && wParam == MAKEWPARAM(static_cast<WORD>(IDOK), 0) && lParam == 0)
    wParam = MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode);
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // OK and Cancel are the sheet's own: a page (a dialog) would take them as its,
  // and so would an owner that is a dialog or a page, leaving the sheet open.
  const bool okOrCancel = nID == static_cast<UINT>(IDOK) || nID == static_cast<UINT>(IDCANCEL);
  // The sheet's window procedure answers them, so its soft keys stay enabled.
  if (okOrCancel && nCode == CN_COMMAND && pHandlerInfo && !CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) {
    // A caller that passes pHandlerInfo is asking whether a handler exists, not running it. Naming
    // the sheet as target answers yes even though no map entry was found.
    pHandlerInfo->pTarget = this;
    return TRUE;
  }
  // With a null page, OK and Cancel skip straight to the sheet's own map.
  CPropertyPage* page = okOrCancel ? nullptr : GetActivePage();
  if (page)
    if (page->m_hWnd && page->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // OK and Cancel end here whether or not they were handled, as do other notification codes and
  // ids from 0xF000 up.
  if (okOrCancel || (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) || nID >= 0xF000) return FALSE;
  // The owner is read from m_psh, not m_pParentWnd, since DoModal may have chosen the main window.
  // Only an owner with a permanent object is asked, and through its virtual OnCmdMsg, so it
  // applies its own routing.
  if (CWnd* owner = FromHandlePermanent(m_psh.hwndParent))
    if (owner != this && owner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  CWinApp* app = AfxGetApp();
  return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
  // Lets the sheet handle dialog keys and page switching; TRUE means the message has been dealt
  // with and must not be dispatched again.
  return PropSheetIsDialogMessage(m_hWnd, msg);
}

}  // namespace plat
