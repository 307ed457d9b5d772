// The modal dialog behind every user-started transfer: starts the worker
// from its initialisation, shows the operation's stage, the account, the
// count and a bar, lets the user cancel (the dialog stays until the worker
// ends) and ends itself on the worker's end command.
#pragma once
#include <string>
#include <string_view>

#include "platform/framework/BarCtrls.h"
#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/String.h"

class NXTransferThread;
class NXConnectionHolder;

class NXProgressDlg : public plat::CDialog {
 public:
  enum Mode : uint32_t {
    kImport = 0,
    kExport = 1,
    kSend = 2,
    kReceive = 3,
    kReceivePartial = 4,  // an account that receives first lines only
    kDownload = 5,        // chosen partly received messages in full
  };
  NXProgressDlg(NXTransferThread* worker, plat::CWnd* parent, uint32_t mode, std::u16string account = {},
                NXConnectionHolder* holder = nullptr);

  // The line naming the account ("アカウント名: ..."), also the first line of
  // a round receive's error boxes.
  static std::u16string AccountLine(std::u16string_view account);

  // The done count of the last progress message.
  uint32_t lastDone() const { return m_lastDone; }

  plat::BOOL OnInitDialog() override;
  void OnOK() override;      // Enter does nothing
  void OnCancel() override;  // asks the worker to stop; its end closes the dialog

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  plat::LRESULT WindowProc(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
  void OnCancelButton();
  void OnWorkDone();
  void OnWorkFailed();
  plat::LRESULT OnChgTitle(plat::WPARAM stage, plat::LPARAM);
  plat::LRESULT OnProgress(plat::WPARAM done, plat::LPARAM total);
  plat::LRESULT OnSubProgress(plat::WPARAM done, plat::LPARAM total);
  void OnTimer(plat::UINT_PTR id);
  void OnActivate(plat::UINT state, plat::CWnd* other, plat::BOOL minimized);
  void OnWindowPosChanged(plat::WINDOWPOS* wp);
  void OnSettingChange(plat::UINT flags, const char16_t* section);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void MoveBar(uint32_t done, uint32_t total);
  void SetStatus(const char16_t* text);
  const char16_t* OperationTitle() const;

  plat::CProgressCtrl m_bar;
  plat::CButton m_cancel;
  uint32_t m_mode;
  NXTransferThread* m_worker;
  std::u16string m_account;
  NXConnectionHolder* m_holder;
  bool m_cancelling = false;
  bool m_firstStageSeen = false;
  bool m_connectionChange = false;
  uint32_t m_lastDone = 0;
};
