// Timed and round receiving: which accounts take part in each, the timed
// receive's switch and interval (with the platform's receive timer set to
// match), and the main window's preview popup. A page the user never shows
// writes nothing. UI thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/EditCtrls.h"
#include "platform/framework/ListCtrls.h"
#include "quillo/foundation/NXScrollPage.h"

namespace plat {
class CWnd;
}

// A page with every account in a list that can be ticked.
class NXSetTargetAccountPage : public NXScrollPage {
 public:
  explicit NXSetTargetAccountPage(plat::UINT templateId);

  plat::CListCtrl m_accountList;

  // Fills the list with every account, ticking those named (exact case).
  void FillAccountChecks(const std::vector<std::u16string>& ticked);
  std::vector<std::u16string> TickedAccounts();
  bool GetScrollTargetRect(plat::RECT* out) override;
};

class NXSetRegularRecvPage : public NXSetTargetAccountPage {
 public:
  static constexpr plat::UINT kTemplateId = 129;
  static constexpr int kPeriodicId = 1121;
  static constexpr int kIntervalId = 1123;
  static constexpr int kListId = 1125;
  static constexpr int kDefaultInterval = 15;

  NXSetRegularRecvPage();

  plat::CButton m_periodicCheck;
  plat::CEdit m_intervalEdit;
  int m_periodic = 0;
  int m_interval = kDefaultInterval;  // minutes, 10 to 99
  std::vector<std::u16string> m_withoutPassword;
  int m_someTicked = 0;

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnPeriodicClicked();
  void OnItemChanged(plat::NMHDR* header, plat::LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  bool HasNoSavedPassword(const std::u16string& name) const;
};

class NXSetSysRoundRecvPage : public NXSetTargetAccountPage {
 public:
  static constexpr plat::UINT kTemplateId = 123;
  static constexpr int kListId = 1007;
  static constexpr int kPreviewId = 1032;

  NXSetSysRoundRecvPage();

  plat::CButton m_previewCheck;
  int m_previewAtStart = 1;

  plat::BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
};

// The pages come first so that they outlive the sheet's own destruction,
// which lets go of them.
struct NXRegularRecvPages {
  NXSetRegularRecvPage m_timedPage;
  NXSetSysRoundRecvPage m_roundPage;
};

class NXSetRegularRecvSheet : public NXRegularRecvPages, public plat::CPropertySheet {
 public:
  explicit NXSetRegularRecvSheet(plat::CWnd* parent);
};

// What the main window's receive-settings command opens; modal.
void RunRegularRecvSheet(plat::CWnd* parent);
