#include "quillo/message/NXBaseMessagePage.h"

#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "platform/htmledit/HtmlEditMessages.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXBaseMessagePage, NXMessagePage)

BEGIN_MESSAGE_MAP(NXBaseMessagePage, NXMessagePage)
  ON_COMMAND_RANGE(ID_NX_LINKACTION1, ID_NX_LINKACTION1, OnSaveToPhoneBook)
  ON_COMMAND_RANGE(ID_NX_LINKACTION2, ID_NX_LINKACTION2, OnSaveToPhoneBook)
  ON_WM_VSCROLL()
  ON_WM_SIZE()
  ON_WM_ACTIVATE()
  ON_WM_TIMER()
  ON_CONTROL(kBodyScrolledCode, kBodyId, OnBodyScrolled)
  ON_MESSAGE(WM_NX_RELAYOUT, OnRelayout)
  ON_MESSAGE(WM_NX_FOCUSNEIGHBOUR, OnFocusNeighbour)
  ON_MESSAGE(WM_NX_MSGBOXSTATE, OnMsgBoxState)
  ON_NOTIFY(kHtmlNotifyResolve, kBodyId, OnResolveImageSource)
  ON_NOTIFY(kHtmlNotifyContentId, kBodyId, OnGiveContentId)
  ON_MESSAGE(HCN_ERROR, OnHtmlError)
END_MESSAGE_MAP()

NXBaseMessagePage::NXBaseMessagePage(NXComposeData* data, NXMailRichEditCtrl* body, UINT templateId)
    : NXMessagePage(templateId, data), m_body(body) {}

NXBaseMessagePage::~NXBaseMessagePage() = default;

void NXBaseMessagePage::DoDataExchange(CDataExchange* dx) { NXMessagePage::DoDataExchange(dx); }
BOOL NXBaseMessagePage::OnInitDialog() { return NXMessagePage::OnInitDialog(); }
BOOL NXBaseMessagePage::PreTranslateMessage(MSG* msg) { return NXMessagePage::PreTranslateMessage(msg); }
BOOL NXBaseMessagePage::GetFocusRect(RECT*) { return FALSE; }
void NXBaseMessagePage::LoadFields() {}
void NXBaseMessagePage::LoadAttachments() {}
void NXBaseMessagePage::LoadBody(BOOL) {}
void NXBaseMessagePage::ClearFields() {}
void NXBaseMessagePage::ClearAttachments() {}
BOOL NXBaseMessagePage::ApplyFonts() { return TRUE; }
int NXBaseMessagePage::LineHeight() { return 1; }
void NXBaseMessagePage::ForceRelayout() {}
bool NXBaseMessagePage::CutAtCharacterLimit(std::u16string*, size_t) { return false; }
int NXBaseMessagePage::StackWindow(int y, CWnd*) { return y; }
NXAddressView* NXBaseMessagePage::GetFocusedAddressField() { return nullptr; }
NXFlexibleEdit* NXBaseMessagePage::GetFocusedEditField() { return nullptr; }
NXMailRichEditCtrl* NXBaseMessagePage::GetFocusedBody() { return nullptr; }
NXFlatButton* NXBaseMessagePage::GetFocusedLabel() { return nullptr; }
bool NXBaseMessagePage::IsAreaSelectionActive() { return false; }
int NXBaseMessagePage::GetFocusKind() { return kFocusNone; }
void NXBaseMessagePage::ScrollByLines(int) {}
bool NXBaseMessagePage::EnsureVisible(const RECT&, bool) { return false; }
int NXBaseMessagePage::HeaderLines() { return 0; }
void NXBaseMessagePage::UpdateScrollInfo() {}
int NXBaseMessagePage::LayOutHeaderRow(int y, CWnd*, CWnd*) { return y; }
void NXBaseMessagePage::MoveSplitBoundary(int) {}
CWnd* NXBaseMessagePage::HeaderReference() { return nullptr; }
int NXBaseMessagePage::BodyFirstVisibleLine() const { return 0; }
int NXBaseMessagePage::BodyVisibleLines() { return 0; }
int NXBaseMessagePage::BodyTop() const { return 0; }
void NXBaseMessagePage::ScrollChildren(int) {}
RECT NXBaseMessagePage::VisibleScreenRect() const { return RECT{}; }
void NXBaseMessagePage::PassAreaSelection(CWnd*) {}
CWnd* NXBaseMessagePage::FirstFieldOnScreen() { return nullptr; }
bool NXBaseMessagePage::IsOnScreen(CWnd*) { return false; }
void NXBaseMessagePage::OnSaveToPhoneBook(UINT) {}
void NXBaseMessagePage::OnUpdateSaveToPhoneBook(CCmdUI*) {}
void NXBaseMessagePage::OnCopy() {}
void NXBaseMessagePage::OnUpdateCopyCut(CCmdUI*) {}
void NXBaseMessagePage::OnSelectAll() {}
void NXBaseMessagePage::OnStartMarking() {}
void NXBaseMessagePage::OnEndAreaSelection() {}
void NXBaseMessagePage::OnReadSelection() {}
void NXBaseMessagePage::OnVScroll(UINT, UINT, CWnd*) {}
void NXBaseMessagePage::OnSize(UINT, int, int) {}
void NXBaseMessagePage::OnBodyScrolled() {}
void NXBaseMessagePage::OnActivate(UINT, CWnd*, BOOL) {}
void NXBaseMessagePage::OnTimer(UINT_PTR) {}
LRESULT NXBaseMessagePage::OnRelayout(WPARAM, LPARAM) { return 0; }
LRESULT NXBaseMessagePage::OnFocusNeighbour(WPARAM, LPARAM) { return 0; }
LRESULT NXBaseMessagePage::OnMsgBoxState(WPARAM, LPARAM) { return 0; }
