// The password prompt of a transfer: the account's name, a masked field
// without input-method conversion, and a note when the SMTP password is
// asked. Shown on the UI thread, owned by the progress dialog.
#pragma once
#include "platform/framework/String.h"
#include "quillo/foundation/NXScrollDlg.h"

class NXPasswordDlg : public NXScrollDlg {
 public:
  explicit NXPasswordDlg(plat::CWnd* parent = nullptr);

  plat::CString m_password;  // at most 256 characters
  plat::CString m_prompt;
  bool m_showSmtpNote = false;

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  plat::LRESULT OnCloseDialogs(plat::WPARAM, plat::LPARAM);
  plat::BOOL OnHelpInfo(void* info);
  void OnSize(plat::UINT type, int cx, int cy);
  DECLARE_MESSAGE_MAP()
};
