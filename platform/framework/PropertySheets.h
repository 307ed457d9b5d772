// Property sheets of the framework: CPropertySheet over the window layer's
// sheet (platform/controls/PropertySheet.h) and CPropertyPage, a CDialog
// made as a page when its tab is first shown.
//
// A sheet runs modally (DoModal: IDOK or IDCANCEL), full screen with the
// caption OK button, its title line asked from m_psh.pfnCallback
// (PSCB_GETTITLE); the framework's callback there answers nothing but
// attaches the window, so a program may put its own callback in its place
// and chain to the one it replaced. Pages may be added, removed and
// activated (by index or page) while the sheet runs. OK arrives at the sheet
// as WM_COMMAND IDOK with code 0x1000 and no control window; the sheet's
// default handling then asks the shown page to let go (OnKillActive),
// applies every page made (OnApply, OnOK) and ends with IDOK. Commands go to
// the shown page first, then to the sheet, its owner and the application.
//
// A page answers the sheet through OnSetActive, OnKillActive (FALSE keeps
// the page: its data exchange failed), OnApply, OnQueryCancel and OnReset.
// UI thread only.
#pragma once
#include <vector>

#include "platform/controls/PropertySheet.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/ListCtrls.h"

namespace plat {

class CPropertySheet;

// The command code of the sheet's OK (the caption button).
inline constexpr WORD kSheetOkCode = 0x1000;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  explicit CPropertyPage(const char16_t* templateName, UINT captionId = 0);
  ~CPropertyPage() override;

  PROPSHEETPAGEW m_psp{};

  virtual BOOL OnSetActive();   // TRUE shows the page (refills it after the first time)
  virtual BOOL OnKillActive();  // FALSE keeps the page (UpdateData failed)
  virtual BOOL OnApply();       // calls OnOK; FALSE keeps the sheet open
  virtual BOOL OnQueryCancel();  // FALSE keeps the sheet open
  virtual void OnReset();       // calls OnCancel
  void OnOK() override;         // nothing: a page does not end the sheet
  void OnCancel() override;
  void SetModified(BOOL changed = TRUE);
  void CancelToClose();

  CPropertySheet* GetSheet() const;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  static INT_PTR PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  friend class CPropertySheet;
  void Init(const char16_t* templateName, UINT captionId);
  CString m_caption;
  bool m_firstSetActive = true;
  CPropertySheet* m_sheet = nullptr;
  HPROPSHEETPAGE m_page = nullptr;  // while it belongs to a running sheet
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
  friend class CPropertyPage;
 public:
  explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
  explicit CPropertySheet(const char16_t* caption, CWnd* parent = nullptr, UINT selectPage = 0);
  ~CPropertySheet() override;

  // The description the sheet is made from; pfnCallback holds the
  // framework's callback until a program replaces it.
  PROPSHEETHEADERW m_psh{};
  static int FrameworkCallback(HWND hwnd, UINT msg, LPARAM lParam);

  virtual INT_PTR DoModal();
  void EndDialog(int result);
  BOOL PressButton(int button);

  void AddPage(CPropertyPage* page);
  void RemovePage(CPropertyPage* page);
  void RemovePage(int index);
  int GetPageCount() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageIndex(CPropertyPage* page) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);
  CTabCtrl* GetTabControl() const;
  void SetTitle(const char16_t* caption);

  CWnd* m_pParentWnd = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  void Init(UINT selectPage);
  std::vector<CPropertyPage*> m_pages;
  // WM_INITMENUPOPUP goes to the shown page (the window layer's sheet sends
  // it there) instead of the framework's own update of the popup.
  DECLARE_MESSAGE_MAP()

  CString m_caption;
  UINT m_startPage = 0;
  CTabCtrl m_tab;
};

}  // namespace plat
