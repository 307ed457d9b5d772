/*
 * Moves one account's settings between the page's fields and its controls, and checks them before
 * the page may be left. OnInitDialog loads the fields, fills the two combos and sets which
 * controls can be used. The check box handlers then only enable and disable controls, so the
 * fields keep their old values until OnKillActive reads the controls back. The destination stays
 * outside the data exchange and is looked up again by name before it is stored.
 */
#include "quillo/settings/NXSetAccountActionPage.h"

#include "platform/framework/WinApp.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/settings/Destinations.h"
#include "quillo/settings/FieldFocus.h"
#include "quillo/settings/SettingsMessages.h"

using namespace plat;

namespace {

constexpr UINT kDefaultLines = 10;
constexpr UINT kDefaultRemoveCount = 500;

// A count whose edit may be disabled: checked while in use, kept as typed
// while not (the settings' range repair deals with it), a default when
// disabled and empty.
void ExchangeCount(CDataExchange* pDX, CWnd& edit, int id, UINT& value, UINT low, UINT high, UINT fallback) {
  // Loading always takes this branch, as does saving while the edit is enabled. The range check
  // directly follows the exchange of the same control, because a failed check puts the focus on
  // the control last exchanged.
  if (!pDX->m_bSaveAndValidate || edit.IsWindowEnabled()) {
    DDX_Text(pDX, id, value);
    DDV_MinMaxUInt(pDX, value, low, high);
  } else if (edit.GetWindowTextLength() > 0) {
    // No range check here: 700 left in a disabled lines edit is stored as 700 although the limit
    // is 600. A refusal would hold the user on the page over a box that cannot be typed in.
    DDX_Text(pDX, id, value);
  } else {
    value = fallback;
  }
}

}  // namespace

BEGIN_MESSAGE_MAP(NXSetAccountActionPage, NXScrollPage)
  ON_BN_CLICKED(kPartialId, OnPartial)
  ON_BN_CLICKED(kRemoveOldId, OnRemoveOld)
  ON_BN_CLICKED(kAutoRetrievalId, OnAutoRetrieval)
  ON_BN_CLICKED(kRetryId, OnRetry)
  ON_EN_SETFOCUS(kLinesId, OnNumericFieldFocus)
  ON_EN_SETFOCUS(kRemoveCountId, OnNumericFieldFocus)
  ON_MESSAGE(WM_NX_CENTERNAMENOTICE, OnDestinationNotice)
  ON_COMMAND(ID_NX_BACK, OnBackCommand)
END_MESSAGE_MAP()

NXSetAccountActionPage::NXSetAccountActionPage() : NXScrollPage(kTemplateId) {}

void NXSetAccountActionPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kLeaveOnServerId, m_leaveOnServerCheck);
  DDX_Control(pDX, kPartialId, m_partialCheck);
  DDX_Control(pDX, kLinesId, m_linesEdit);
  DDX_Control(pDX, kSendAtOnceId, m_sendAtOnceCheck);
  DDX_Control(pDX, kRemoveOldId, m_removeOldCheck);
  DDX_Control(pDX, kRemoveCountId, m_removeCountEdit);
  DDX_Control(pDX, kDestinationId, m_destinationCombo);
  DDX_Control(pDX, kQuotationId, m_quotationCheck);
  DDX_Control(pDX, kAutoRetrievalId, m_autoRetrievalCheck);
  DDX_Control(pDX, kRetryId, m_retryCheck);
  DDX_Control(pDX, kRetryCountId, m_retryCountCombo);
  DDX_Check(pDX, kLeaveOnServerId, m_leaveOnServer);
  DDX_Check(pDX, kPartialId, m_partial);
  ExchangeCount(pDX, m_linesEdit, kLinesId, m_lines, 1, 600, kDefaultLines);
  DDX_Check(pDX, kSendAtOnceId, m_sendAtOnce);
  DDX_Check(pDX, kRemoveOldId, m_removeOld);
  ExchangeCount(pDX, m_removeCountEdit, kRemoveCountId, m_removeCount, 1, 500, kDefaultRemoveCount);
  DDX_Check(pDX, kQuotationId, m_quotation);
  DDX_Check(pDX, kAutoRetrievalId, m_autoRetrieval);
  DDX_Check(pDX, kRetryId, m_retry);
  DDX_CBString(pDX, kRetryCountId, m_retryCountText);
  // The destination's selection is the page's own (exact, case-sensitive
  // descriptions); the combo's prefix search would pick the wrong one.
}

BOOL NXSetAccountActionPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSettingsMenuBar);
  for (const CONNMGR_DESTINATION_INFO& d : ListDestinations()) {
    int index = m_destinationCombo.AddString(d.szDescription);
    if (index >= 0 && m_destinationName == d.szDescription) m_destinationCombo.SetCurSel(index);
  }
  m_retryCountCombo.ResetContent();
  for (int count = 1; count <= 2; ++count) {
    CString text;
    text.Format(u"%d", count);
    m_retryCountCombo.AddString(text);
  }
  // The first data exchange ran before the combo held these entries, so the stored text is
  // selected again here; a text that matches neither falls back to the first entry, 1.
  if (m_retryCountCombo.SelectString(-1, m_retryCountText) < 0) m_retryCountCombo.SetCurSel(0);
  m_linesEdit.EnableWindow(m_partial != 0);
  m_removeCountEdit.EnableWindow(m_removeOld != 0);
  m_retryCheck.EnableWindow(m_autoRetrieval != 0);
  UpdateRetryCount();
  // Must follow the general enabling above, which could turn these controls on again. Disabled
  // boxes cannot be clicked, so the click handlers do not undo it.
  if (!m_carrierAccount) {
    m_autoRetrievalCheck.EnableWindow(FALSE);
    m_retryCheck.EnableWindow(FALSE);
    m_retryCountCombo.EnableWindow(FALSE);
  }
  // Posted, not sent, so that OnDestinationNotice shows its box after initialization instead of in
  // the middle of it.
  if (m_showDestinationWarning) PostMessage(WM_NX_CENTERNAMENOTICE, 0, 0);
  return TRUE;
}

BOOL NXSetAccountActionPage::RefuseDestination() {
  ShowWarning(m_hWnd, kMsgNoDestination);
  GotoDlgCtrl(&m_destinationCombo);
  return FALSE;
}

// FALSE keeps the page active. When the destination is refused, UpdateData has already stored the
// other fields; the id and name change together, only after the lookup succeeds.
BOOL NXSetAccountActionPage::OnKillActive() {
  if (!UpdateData(TRUE)) return FALSE;
  const int selected = m_destinationCombo.GetCurSel();
  if (selected < 0) return RefuseDestination();
  CString name;
  m_destinationCombo.GetLBText(selected, name);
  NXGuid id;
  // The destination may have gone since the page was filled.
  if (!FindDestinationByName(name.str(), &id)) return RefuseDestination();
  m_destinationId = ToPlatformGuid(id);
  m_destinationName = name;
  return NXScrollPage::OnKillActive();
}

// Both boxes are tested because disabling the retry box does not clear its tick: with retry ticked
// and automatic retrieval off, the count must be off.
void NXSetAccountActionPage::UpdateRetryCount() {
  m_retryCountCombo.EnableWindow(m_autoRetrievalCheck.GetCheck() == BST_CHECKED &&
                                 m_retryCheck.GetCheck() == BST_CHECKED);
}

void NXSetAccountActionPage::OnPartial() { m_linesEdit.EnableWindow(m_partialCheck.GetCheck() == BST_CHECKED); }

void NXSetAccountActionPage::OnRemoveOld() {
  m_removeCountEdit.EnableWindow(m_removeOldCheck.GetCheck() == BST_CHECKED);
}

void NXSetAccountActionPage::OnAutoRetrieval() {
  m_retryCheck.EnableWindow(m_autoRetrievalCheck.GetCheck() == BST_CHECKED);
  UpdateRetryCount();
}

void NXSetAccountActionPage::OnRetry() { UpdateRetryCount(); }

void NXSetAccountActionPage::OnNumericFieldFocus() { NotifyNumericFieldFocus(); }

LRESULT NXSetAccountActionPage::OnDestinationNotice(WPARAM, LPARAM) {
  ShowWarning(m_hWnd, kMsgNoDestination);
  GotoDlgCtrl(&m_destinationCombo);
  return 0;
}

void NXSetAccountActionPage::OnBackCommand() {
  if (AskYesNo(m_hWnd, kMsgDiscardChanges, false))
    if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}
