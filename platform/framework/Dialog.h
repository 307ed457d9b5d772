// CDialog: a dialog made from a template id found through the resource
// handle, as a window of the built-in class "Dialog", and the data exchange
// between its controls and its members.
//
// Creation order: the template's window and controls, the object attached
// (PreSubclassWindow), then WM_INITDIALOG reaches OnInitDialog, which fills
// the controls (UpdateData(FALSE)) and, with m_bFullScreen (the default),
// makes the dialog full screen with the input panel down; the default focus
// follows. DoModal runs the modal loop of the window layer with
// PreTranslateMessage walked from the message's window up to the dialog.
// A missing template fails in the call: DoModal -1, Create FALSE. Commands
// go to the dialog's maps, then (for a dialog that is not a child) to its
// owner and the application. UI thread only.
#pragma once
#include "platform/framework/Exceptions.h"
#include "platform/framework/String.h"
#include "platform/framework/Wnd.h"

namespace plat {

struct DialogTemplate;

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  explicit CDialog(const char16_t* templateName, CWnd* parent = nullptr);
  ~CDialog() override;

  // Modeless.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  BOOL Create(const char16_t* templateName, CWnd* parent = nullptr);
  BOOL CreateIndirect(const DialogTemplate& tmpl, CWnd* parent = nullptr);
  // Modal: the EndDialog result; -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  // UpdateData(TRUE), then EndDialog(IDOK); a failed exchange keeps it open.
  virtual void OnOK();
  virtual void OnCancel();

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  void NextDlgCtrl() const;
  void PrevDlgCtrl() const;
  void GotoDlgCtrl(CWnd* control);
  void SetDefID(UINT id);
  DWORD GetDefID() const;

  // Full screen with the input panel down (SHInitDialog); a derived class
  // that shows itself at its own size turns this off in its constructor.
  // Child dialogs (pages) are never made full screen.
  BOOL m_bFullScreen = TRUE;

  const char16_t* m_lpszTemplateName = nullptr;  // a name or MAKEINTRESOURCEW(id)
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The template through the resource handle; false when there is none.
  // A window that builds its template in memory (a property sheet) overrides it.
  virtual bool LoadTemplate(DialogTemplate* out) const;
  // The window handle to own the dialog: the parent, else the active window
  // when it is the main window or one it owns, else the main window.
  HWND OwnerHandle() const;

  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // IDOK and IDCANCEL reach OnOK and OnCancel.
  DECLARE_MESSAGE_MAP()

 private:
  BOOL CreateFrom(const DialogTemplate& tmpl, CWnd* parent, bool modal);
};

// ---- Data exchange ----
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  HWND m_hWndLastControl = nullptr;
  bool m_bEditLastControl = false;

  // Remembers the control the next DDV_ checks (and focuses on failure).
  HWND PrepareCtrl(int id);
  HWND PrepareEditCtrl(int id);
  // Puts the focus on the last control (an edit gets its text selected) and
  // ends the exchange as failed (throws CUserException, which UpdateData
  // catches).
  [[noreturn]] void Fail();
};

// Binds a control to a member object (subclassed on the first exchange).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, UINT& value);
void DDX_Text(CDataExchange* pDX, int id, long& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned long& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The group's first radio button is `id`; value the checked index or -1.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
void DDX_LBIndex(CDataExchange* pDX, int id, int& index);
void DDX_LBString(CDataExchange* pDX, int id, CString& value);
// At most `count` characters: on filling, the edit's own limit; on saving,
// a longer text shows the framework's box and fails the exchange.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);

}  // namespace plat
