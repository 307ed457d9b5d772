/*
 * Lets a user edit two signature texts and pick one of them, starting from the caller's vector and
 * choice. The page keeps only the two pointers, so both objects must outlive the run of the sheet.
 * OnInitDialog reads through them and OnOK writes through them, while OnCancel ends the sheet and
 * leaves them as they were. The views turn the edit menu's commands into the control's own
 * clipboard messages.
 */
#include "quillo/settings/NXSetAccountSignPage.h"

#include <new>

#include "platform/framework/WinApp.h"
#include "platform/shell/Shell.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/settings/RuleMessages.h"

using namespace plat;

BEGIN_MESSAGE_MAP(NXSignatureView, NXComAreaSelectEdit)
  ON_WM_LBUTTONDOWN()
  ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
  ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
END_MESSAGE_MAP()

void NXSignatureView::OnLButtonDown(UINT flags, POINT pt) {
  if (IsActive()) return;  // the area selector owns the taps
  SHRGINFO info{sizeof(SHRGINFO), m_hWnd, pt, SHRG_RETURNCMD};
  // The gesture test comes before the base class sees the press; anything but a hold is passed on
  // as an ordinary tap.
  if (SHRecognizeGesture(&info) != GN_CONTEXTMENU) return NXComAreaSelectEdit::OnLButtonDown(flags, pt);
  POINT screen = pt;
  ClientToScreen(&screen);
  TrackEditContextMenu(m_hWnd, kEditMenuId, screen, 0, false);
}

void NXSignatureView::OnEditCopy() { SendMessage(WM_COPY); }
void NXSignatureView::OnEditPaste() { SendMessage(WM_PASTE); }

NXSetAccountSignPage::NXSetAccountSignPage(std::vector<std::u16string>* texts, int* choice)
    : NXScrollPage(kTemplateId), m_texts(texts), m_choice(choice) {}

void NXSetAccountSignPage::DoDataExchange(CDataExchange* pDX) {
  NXScrollPage::DoDataExchange(pDX);
  DDX_Control(pDX, kFirstViewId, m_firstView);
  DDX_Control(pDX, kSecondViewId, m_secondView);
}

BOOL NXSetAccountSignPage::OnInitDialog() {
  NXScrollPage::OnInitDialog();
  NXSignatureView* views[] = {&m_firstView, &m_secondView};
  for (size_t i = 0; i < 2; ++i) {
    views[i]->SetLimitText(kMaxChars);
    // With one text in the vector the second view stays empty. Texts past the second are not
    // shown, and OnOK drops them.
    if (i < m_texts->size()) views[i]->SetWindowText((*m_texts)[i].c_str());
    views[i]->UpdateScrollBars();
  }
  CheckRadioButton(kFirstChoiceId, kSecondChoiceId, *m_choice == 1 ? kSecondChoiceId : kFirstChoiceId);
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), kSignatureMenuBar);
  return TRUE;
}

void NXSetAccountSignPage::OnOK() {
  // After OK the vector has exactly two entries, so an empty signature is stored as an empty
  // string and the indexes keep their meaning.
  m_texts->clear();
  m_texts->push_back(GetWindowTextString(m_firstView.m_hWnd));
  m_texts->push_back(GetWindowTextString(m_secondView.m_hWnd));
  *m_choice = SendDlgItemMessage(kSecondChoiceId, BM_GETCHECK) == BST_CHECKED ? 1 : 0;
  NXScrollPage::OnOK();
}

void NXSetAccountSignPage::OnCancel() {
  if (CPropertySheet* sheet = GetSheet()) sheet->EndDialog(IDCANCEL);
}

bool NXSinglePropertySheet::AddSignaturePage(const std::u16string& accountName, std::vector<std::u16string>* texts,
                                             int* choice) {
  InstallTitleHook(u"署名：" + accountName);
  auto* page = new (std::nothrow) NXSetAccountSignPage(texts, choice);
  if (!page) {
    ShowLibraryError(kErrorNoSignaturePage, m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr);
    return false;
  }
  ReplaceOwnedPage(page);
  return true;
}
