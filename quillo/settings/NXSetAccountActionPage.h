// The third page of an account's sheet: the network destination, leaving
// mail on the server, partial retrieval, sending at once, removing old mail,
// quoting, and the carrier account's automatic retrieval. It refuses to be
// left without a destination that exists. UI thread only.
#pragma once
#include "platform/connmgr/ConnMgr.h"
#include "platform/framework/ButtonCtrls.h"
#include "platform/framework/ListBoxCtrls.h"
#include "quillo/foundation/NXComEdit.h"
#include "quillo/foundation/NXScrollPage.h"

class NXSetAccountActionPage : public NXScrollPage {
 public:
  static constexpr plat::UINT kTemplateId = 110;
  static constexpr int kLeaveOnServerId = 1034;
  static constexpr int kPartialId = 1037;
  static constexpr int kLinesId = 1059;
  static constexpr int kSendAtOnceId = 1039;
  static constexpr int kRemoveOldId = 1033;
  static constexpr int kRemoveCountId = 1051;
  static constexpr int kDestinationId = 1026;
  static constexpr int kQuotationId = 1110;
  static constexpr int kAutoRetrievalId = 1031;
  static constexpr int kRetryId = 1038;
  static constexpr int kRetryCountId = 1029;

  NXSetAccountActionPage();

  plat::CButton m_leaveOnServerCheck;
  plat::CButton m_partialCheck;
  NXComEdit m_linesEdit;
  plat::CButton m_sendAtOnceCheck;
  plat::CButton m_removeOldCheck;
  NXComEdit m_removeCountEdit;
  plat::CComboBox m_destinationCombo;
  plat::CButton m_quotationCheck;
  plat::CButton m_autoRetrievalCheck;
  plat::CButton m_retryCheck;
  plat::CComboBox m_retryCountCombo;

  int m_leaveOnServer = 0;
  int m_partial = 0;
  plat::UINT m_lines = 0;        // 1 to 600
  int m_sendAtOnce = 0;
  int m_removeOld = 0;
  plat::UINT m_removeCount = 1;  // 1 to 500
  plat::GUID m_destinationId{};
  int m_carrierAccount = 0;
  int m_quotation = 1;
  int m_autoRetrieval = 0;
  int m_retry = 0;
  plat::CString m_retryCountText;
  plat::CString m_destinationName;
  int m_showDestinationWarning = 0;  // after the page has started

  plat::BOOL OnInitDialog() override;
  plat::BOOL OnKillActive() override;

 protected:
  void DoDataExchange(plat::CDataExchange* pDX) override;
  void OnPartial();
  void OnRemoveOld();
  void OnAutoRetrieval();
  void OnRetry();
  void OnNumericFieldFocus();
  void OnBackCommand();
  plat::LRESULT OnDestinationNotice(plat::WPARAM wParam, plat::LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateRetryCount();
  plat::BOOL RefuseDestination();
};
