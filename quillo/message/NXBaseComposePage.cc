/*
 * Gives the pages for writing a mail their shared behaviour: the address, subject, attachment and
 * body fields, the commands that act on them, and the layout of their rows. StoreFields carries
 * the fields into NXComposeData, and leaving the page, committing it and sending all go through
 * it. The update handlers enable commands from the focus, the area selection and the limits on
 * counts and length. OnSize arranges the rows through LayOutRows before the base class handles the
 * new size. An address problem found while the focus moves waits in m_pendingWarning until a
 * posted message shows it.
 */
#include "quillo/message/NXBaseComposePage.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/framework/CommandBar.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ContactAddressChooser.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXClipboardGuard.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/pads/CInputPad.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

constexpr UINT kBodyChangeCode = 0x300;
constexpr uint32_t kAreaSelectOffText = 20027;
constexpr uint32_t kAreaSelectOnText = 20028;

std::vector<std::u16string> ToVector(const CStringArray& list) {
  std::vector<std::u16string> out;
  out.reserve(static_cast<size_t>(list.GetSize()));
  for (int i = 0; i < list.GetSize(); ++i) out.push_back(list.GetAt(i).str());
  return out;
}

// The size is passed along with the pointer, so the length comes from the source string and not
// from a search for a terminating zero.
CStringArray ToArray(const std::vector<std::u16string>& list) {
  CStringArray out;
  for (const auto& s : list) out.Add(CString(s.c_str(), static_cast<int>(s.size())));
  return out;
}

// The entries the field holds now (its own count waits for a parse).
int CountAddresses(NXAddressView* field) {
  CStringArray list;
  field->GetAddressList(list);
  return static_cast<int>(list.GetSize());
}

// An empty selection is a plain caret, where both ends are equal: 4 to 4 selects nothing, 4 to 7
// selects three characters.
bool HasSelection(CEdit* edit) {
  int start = 0, end = 0;
  edit->GetSel(start, end);
  return start != end;
}

}  // namespace

BEGIN_MESSAGE_MAP(NXBaseComposePage, NXBaseMessagePage)
  // The placeholder of the soft-key menu's submenu that the page's popup
  // fills when it opens: enabled, or the submenu would be greyed first.
  ON_UPDATE_COMMAND_UI(kPopupPlaceholderCommand, OnUpdateAlways)
  ON_COMMAND(ID_NX_ATTACH, OnAttach)
  ON_UPDATE_COMMAND_UI(ID_NX_ATTACH, OnUpdateAttach)
  ON_COMMAND(ID_NX_INSERTSIGNATURE, InsertSignature)
  ON_UPDATE_COMMAND_UI(ID_NX_INSERTSIGNATURE, OnUpdateInsertSignature)
  ON_COMMAND(ID_NX_ADDADDRESS, OnAddAddress)
  ON_UPDATE_COMMAND_UI(ID_NX_ADDADDRESS, OnUpdateAddAddress)
  ON_COMMAND(ID_NX_ADDRESSMENU, OnNothing)
  ON_UPDATE_COMMAND_UI(ID_NX_ADDRESSMENU, OnUpdateAddressMenu)
  ON_COMMAND(ID_NX_REMOVEATTACHMENT, OnRemoveAttachment)
  ON_UPDATE_COMMAND_UI(ID_NX_REMOVEATTACHMENT, OnUpdateRemoveAttachment)
  ON_COMMAND(ID_NX_DELETECHAR, OnDeleteChar)
  ON_UPDATE_COMMAND_UI(ID_NX_DELETECHAR, OnUpdateAlways)
  ON_COMMAND(ID_NX_DELETE, OnDeleteChar)
  ON_UPDATE_COMMAND_UI(ID_NX_DELETE, OnUpdateAlways)
  ON_COMMAND(ID_NX_AREASELECTMODE, OnAreaSelectMode)
  ON_UPDATE_COMMAND_UI(ID_NX_AREASELECTMODE, OnUpdateAreaSelectMode)
  ON_COMMAND(ID_NX_SEND, OnSendMail)
  ON_UPDATE_COMMAND_UI(ID_NX_SEND, OnUpdateAlways)
  ON_COMMAND(ID_NX_INSERTQUOTE, OnInsertQuote)
  ON_UPDATE_COMMAND_UI(ID_NX_INSERTQUOTE, OnUpdateInsertQuote)
  ON_COMMAND(ID_NX_PICTOGRAMPAD, OnPictogramPad)
  ON_UPDATE_COMMAND_UI(ID_NX_PICTOGRAMPAD, UpdatePictogramPad)
  ON_COMMAND(ID_NX_REPLACEADDRESS, OnReplaceAddress)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLACEADDRESS, OnUpdateAlways)
  ON_COMMAND(ID_NX_WEBPICTOGRAMPAD, OnWebPictogramPad)
  ON_UPDATE_COMMAND_UI(ID_NX_WEBPICTOGRAMPAD, OnUpdateWebPictogramPad)
  ON_COMMAND(ID_NX_FACEMARKPAD, OnFaceMarkPad)
  ON_UPDATE_COMMAND_UI(ID_NX_FACEMARKPAD, OnUpdateFaceMarkPad)
  ON_COMMAND(ID_EDIT_CUT, OnCut)
  ON_COMMAND(ID_EDIT_PASTE, OnPasteCommand)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
  ON_CONTROL_RANGE(EN_KILLFOCUS, kBccFieldId, kToFieldId, OnAddressKillFocus)
  ON_CONTROL(kBodyChangeCode, kBodyId, OnBodyChange)
  ON_WM_CONTEXTMENU()
  ON_WM_SIZE()
  ON_MESSAGE(WM_NX_AREASELECT, OnAreaSelect)
  ON_MESSAGE(WM_NX_FIELDWARNING, OnFieldWarning)
  ON_MESSAGE(WM_NX_PADINPUT, OnPadInput)
  ON_MESSAGE(WM_NX_HOOK, OnHook)
END_MESSAGE_MAP()

NXBaseComposePage::NXBaseComposePage(NXComposeData* data, NXMailRichEditCtrl* body, UINT templateId)
    : NXBaseMessagePage(data, body, templateId),
      m_sizeLimit(ComposeSizeLimitFor(IsKAccountSelected())),
      m_composeOpen(kComposeWindowOpen) {}

NXBaseComposePage::~NXBaseComposePage() = default;

// The base class runs first because the code below takes the window handles of the controls. A
// handle taken before its window exists would be null, and the arrow key chain would have a gap
// there.
BOOL NXBaseComposePage::OnInitDialog() {
  NXBaseMessagePage::OnInitDialog();
  SetWindowText(kProgramDialogTitle);
  CreateMenuBar(m_menuBarId);

  // Nothing of a mail being written is only to be read.
  for (CWnd* w : {static_cast<CWnd*>(&m_dateLabel), static_cast<CWnd*>(&m_dateField),
                  static_cast<CWnd*>(&m_senderLabel), static_cast<CWnd*>(&m_senderField)})
    if (w->m_hWnd) w->ShowWindow(SW_HIDE);
  if (m_subjectLabel.m_hWnd) m_subjectLabel.EnableWindow(FALSE);

  // Index 0 is To, 1 is Cc and 2 is Bcc, the order AddressField, AddressButton and StoreFields
  // share.
  for (int i = 0; i < 3; ++i) {
    AddressField(i)->SetPickerCommand(ID_NX_ADDADDRESS);
    AddressButton(i)->SetMenuOnClick(true);
  }
  // The arrow keys form a ring through the rows. Going down leads from a field to the button of
  // the next row, and from the attachment list to the body; going up from To wraps round to the
  // body. Left leads from a field to the button of its own row. A row that is added or taken away
  // needs the links of both neighbours changed.
  const HWND body = m_body->GetSafeHwnd();
  m_toField.SetUpFocusWnd(body);
  m_toField.SetDownFocusWnd(m_ccButton.GetSafeHwnd());
  m_toField.SetLeftFocusWnd(m_toButton.GetSafeHwnd());
  m_ccField.SetUpFocusWnd(m_toButton.GetSafeHwnd());
  m_ccField.SetDownFocusWnd(m_bccButton.GetSafeHwnd());
  m_ccField.SetLeftFocusWnd(m_ccButton.GetSafeHwnd());
  m_bccField.SetUpFocusWnd(m_ccButton.GetSafeHwnd());
  m_bccField.SetDownFocusWnd(m_subjectField.GetSafeHwnd());
  m_bccField.SetLeftFocusWnd(m_bccButton.GetSafeHwnd());
  m_subjectField.SetUpFocusWnd(m_bccButton.GetSafeHwnd());
  m_subjectField.SetDownFocusWnd(m_attachButton.GetSafeHwnd());
  m_attachList.SetUpFocusWnd(m_subjectField.GetSafeHwnd());
  m_attachList.SetDownFocusWnd(body);
  m_attachList.SetLeftFocusWnd(m_attachButton.GetSafeHwnd());
  m_body->SetUpFocusWnd(m_attachButton.GetSafeHwnd());
  m_attachButton.SetArrowKeyTarget(VK_RIGHT, m_attachList.GetSafeHwnd());
  // FALSE tells the dialog manager that the focus is already set. With TRUE it would move the
  // focus to its own first control and away from the body.
  if (m_data->typingInBody && body) {
    ::plat::SetFocus(body);
    return FALSE;
  }
  return TRUE;
}

// ---- Operations the sheet and the tool page call ----

BOOL NXBaseComposePage::OnActivatePage() {
  if (!m_hWnd) return TRUE;
  CreateMenuBar(m_menuBarId);
  // Growing is off while the old text is taken out and the new text goes in, so the passing
  // contents do not reshape the field. The single ForceRelayout at the end settles the heights.
  m_toField.SetAutoGrow(false);
  m_toField.Clear();
  m_toField.SetAddressList(ToArray(m_data->to));
  m_toField.SetAutoGrow(true);
  m_subjectField.SetAutoGrow(false);
  m_subjectField.SetWindowText(m_data->subject.c_str());
  m_subjectField.SetAutoGrow(true);
  ForceRelayout();
  return TRUE;
}

// Leaving the page stores without the address checks, so a half-typed address does not hold the
// user on the page.
BOOL NXBaseComposePage::OnDeactivatePage() { return StoreFields(FALSE); }

void NXBaseComposePage::LoadPopupMenu() {
  // The menu is loaded once and then kept, so calling this again is harmless.
  if (!m_popupMenu.GetSafeHmenu()) m_popupMenu.LoadMenu(kTextComposePopupMenu);
}

void NXBaseComposePage::UpdatePopupMenu(CMenu* popup) {
  if (!popup) return;
  std::vector<std::u16string> texts;
  std::vector<UINT> ids;
  // Both lists are still empty here, so this class offers no items of its own for the submenu.
  InsertSubmenuItems(texts, ids, popup->GetSafeHmenu(), u"その他", 0);
}

// An inactive page, or one without a window, reports success and leaves the data as it stands.
// Just the active page writes its fields, and with the checks on.
BOOL NXBaseComposePage::CommitPage(BOOL active, NXToolPage* /*toolPage*/) {
  if (m_hWnd && active) return StoreFields(TRUE);
  return TRUE;
}

// Copies the fields into the compose data. The data exchange comes first; if it fails, the
// function returns FALSE before any of the copying below it. Without a window there is nothing to
// read, and that counts as success.
BOOL NXBaseComposePage::StoreFields(BOOL check) {
  if (!m_hWnd) return TRUE;
  const BOOL checkFields = m_checkFields;
  // DoDataExchange reads m_checkFields, so the wish of this one call is passed through the member.
  // It can turn the checks off but not on against the member's own setting. The old value is put
  // back before the result is looked at, so that a failed exchange does not leave the checks
  // changed for the next call.
  m_checkFields = checkFields && check;
  const BOOL exchanged = UpdateData(TRUE);
  m_checkFields = checkFields;
  if (!exchanged) return FALSE;

  NXComposeData& d = *m_data;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::u16string>& stored = i == 0 ? d.to : i == 1 ? d.cc : d.bcc;
    NXAddressView* field = AddressField(i);
    // An empty field (most often Cc and Bcc) is not parsed.
    if (!field->m_hWnd || field->GetWindowTextLength() == 0) {
      // The stored list must be emptied here, or addresses the user has deleted from the field
      // would stay in the mail.
      stored.clear();
      continue;
    }
    CStringArray list;
    field->GetAddressList(list);
    stored = ToVector(list);
  }
  // The list is rebuilt from the control in its order. Entries without a path are left out, so the
  // data can hold fewer attachments than the control has rows.
  d.attachments.clear();
  for (int i = 0; i < m_attachList.GetPathCount(); ++i) {
    CString path = m_attachList.GetPath(i);
    if (!path.IsEmpty()) d.attachments.push_back(path.str());
  }
  CString subject;
  m_subjectField.GetWindowText(subject);
  d.subject = SubjectFromField(subject.str());
  ReadBodyText(&d.textBody);
  return TRUE;
}

void NXBaseComposePage::FocusFirstField(BOOL focus) {
  // With TRUE as the last argument, WM_NEXTDLGCTL takes a window handle in place of a direction.
  // Going through the dialog manager, unlike a bare SetFocus, also keeps its record of the default
  // button right.
  if (focus && m_hWnd) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_toField.GetSafeHwnd()), TRUE);
}

// Follows the same rule as OnInitDialog: the body if the user was typing in it and it has a
// window, otherwise the To field.
HWND NXBaseComposePage::StartFocusWindow() {
  const HWND body = m_body->GetSafeHwnd();
  return m_data->typingInBody && body ? body : m_toField.GetSafeHwnd();
}

void NXBaseComposePage::ShowAddressField(int index) {
  NXAddressView* field = AddressField(index);
  if (!field->m_hWnd) return;
  field->SetFocus();
  RECT rect;
  if (GetFocusRect(&rect)) EnsureVisible(rect, false);
}

void NXBaseComposePage::FocusFromTabs() {
  if (!m_body->GetSafeHwnd()) return;
  m_body->SetFocus();
  m_body->MoveCaretToEnd();
}

// Says which rectangle must be in view for the current focus. The inactive To button and the first
// line of the To field are handled here, and everything else is left to the base class.
BOOL NXBaseComposePage::GetFocusRect(RECT* rect) {
  CWnd* focus = CWnd::GetFocus();
  // While an area selection runs in the To field, the button does not count as the first row and
  // the base class decides.
  const bool onToButton = focus && focus->m_hWnd == m_toButton.m_hWnd && !m_toField.IsActive();
  const bool onToFirstLine =
      focus && focus->m_hWnd == m_toField.m_hWnd && m_toField.LineFromChar(-1) == 0;
  if (onToButton || onToFirstLine) {
    // The first row, so that the page scrolls back to its very top.
    RECT button, field;
    m_toButton.GetWindowRect(&button);
    m_toField.GetWindowRect(&field);
    *rect = field;
    // The rectangle is the field widened to take in the button. With a button at left 0, top 10
    // and a field at left 60, top 12, the result starts at 0, 10 and keeps the field's right and
    // bottom.
    rect->left = button.left;
    if (button.top < rect->top) rect->top = button.top;
    return TRUE;
  }
  return NXBaseMessagePage::GetFocusRect(rect);
}

// Applies the limits both to the controls and to the stored data. The limit messages hold back
// what the user enters but do not shorten text that is already there, so the data has to be cut
// separately.
void NXBaseComposePage::EnforceLimits() {
  NXComposeData& d = *m_data;
  if (m_subjectField.m_hWnd) m_subjectField.SendMessage(EM_LIMITTEXT, kComposeSubjectLimit, 0);
  if (m_body->GetSafeHwnd()) m_body->SendMessage(EM_EXLIMITTEXT, 0, m_bodyLimit);
  CutAtCharacterLimit(&d.textBody, static_cast<size_t>(m_bodyLimit));
  for (int i = 0; i < 3; ++i)
    if (AddressField(i)->m_hWnd) AddressField(i)->SendMessage(EM_LIMITTEXT, kComposeAddressChars, 0);
  EnforceComposeLimits(&d);
}

// ---- Own operations ----

void NXBaseComposePage::AddAttachments() {
  // The room left is passed to the file selection. If the limit were 10 with 8 files listed, 2
  // more could be picked; with none left the selection does not open.
  const int room = kComposeMaxAttachments - m_attachList.GetPathCount();
  if (room <= 0) return;
  CStringArray picked;
  if (!SelectAttachmentFiles(m_hWnd, &picked, room)) return;
  std::vector<std::u16string> listed;
  for (int i = 0; i < m_attachList.GetPathCount(); ++i) listed.push_back(m_attachList.GetPath(i).str());
  // The plan weighs the picked files against those already listed and the size limit. A warning
  // refuses the whole pick, so the list is not left with half of it.
  const NXAttachmentPick pick = PlanAttachmentPick(listed, ToVector(picked), m_sizeLimit);
  if (pick.warning != 0) {
    ShowWarning(m_hWnd, pick.warning);
    return;
  }
  for (const auto& path : pick.add) m_attachList.AddAttachment(path.c_str(), -1, true);
  if (!pick.add.empty()) ForceRelayout();
}

void NXBaseComposePage::Paste() {
  NXAddressView* field = GetFocusedAddressField();
  if (!field) return;
  std::u16string text;
  {
    // The inner block ends the guard's life before the field is touched, so the clipboard is not
    // held while the address goes in and the field reacts.
    NXClipboardGuard clipboard(m_hWnd);
    if (!clipboard.GetText(text)) return;
  }
  field->InsertAddress(text.c_str(), true);
}

void NXBaseComposePage::UpdatePictogramPad(CCmdUI* ui) {
  ui->Enable(GetPictureCharSet(BodyGlyphSize()) && !IsAreaSelectionActive() && GetFocusKind() == kFocusBody);
}

// ---- Helpers ----

// The pads' glyphs are there when the set for the body's font loads.
int NXBaseComposePage::BodyGlyphSize() const {
  const MailFont* font = m_body->GetFont();
  return font ? font->Height() : 0;
}

// An index other than 0 or 1 gives the Bcc field, so callers have to stay within 0 to 2.
NXAddressView* NXBaseComposePage::AddressField(int index) {
  return index == 0 ? &m_toField : index == 1 ? &m_ccField : &m_bccField;
}

NXAddressButton* NXBaseComposePage::AddressButton(int index) {
  return index == 0 ? &m_toButton : index == 1 ? &m_ccButton : &m_bccButton;
}

std::u16string NXBaseComposePage::BodyText() {
  std::u16string text;
  ReadBodyText(&text);
  return text;
}

// Fills the string with the body's text, or leaves it empty when the body has no window or no
// text.
void NXBaseComposePage::ReadBodyText(std::u16string* text) {
  const HWND body = m_body->GetSafeHwnd();
  const int length = body ? GetWindowTextLengthW(body) : 0;
  text->resize(static_cast<size_t>(std::max(0, length)));
  // The body writes the terminating zero too.
  const int got = length > 0 ? GetWindowTextW(body, text->data(), length + 1) : 0;
  text->resize(static_cast<size_t>(std::max(0, got)));
}

// Setting the text loses the selection, so it is read before and put back last. The positions are
// character offsets, which still mean the same place as long as the text before them is unchanged,
// as when a quote is added at the end.
void NXBaseComposePage::ReplaceBodyText(const std::u16string& text) {
  long start = 0, end = 0;
  m_body->GetSel(start, end);
  m_body->SetWindowText(text.c_str());
  ForceRelayout();
  m_body->SetSel(start, end);
}

// Checks the field now but shows the result later. The message is posted so that the warning box
// opens after the current focus change or command has finished, not in the middle of it. The text
// waits in m_pendingWarning, which holds one problem at a time, and the message carries the
// field's window.
void NXBaseComposePage::CheckFieldLater(NXAddressView* field) {
  std::u16string problem = CheckComposeAddressField(field);
  if (problem.empty()) return;
  m_pendingWarning = std::move(problem);
  PostMessage(WM_NX_FIELDWARNING, 0, reinterpret_cast<LPARAM>(field->GetSafeHwnd()));
}

void NXBaseComposePage::OpenPad(int type) {
  CWnd* target = m_padTarget ? static_cast<CWnd*>(m_body) : &m_subjectField;
  CInputPad pad;
  const bool ok = pad.CreateInputPad(static_cast<CInputPad::e_pad_type>(type), this);
  // OnPadInput may have shortened the page while the pad was open. Its old place comes back before
  // the result is looked at, so it returns even when the pad reports failure.
  if (m_shortenedForPad) {
    m_shortenedForPad = false;
    MoveWindow(&m_placeBeforePad, TRUE);
  }
  if (ok) {
    CString input = pad.GetInputString();
    m_body->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(input.GetString()));
    m_body->SetFocus();
  }
  if (target->GetSafeHwnd()) target->SetFocus();
}

// ---- Data exchange and the close request ----

void NXBaseComposePage::DoDataExchange(CDataExchange* dx) {
  NXBaseMessagePage::DoDataExchange(dx);
  // The checks run when the fields are being read, not when they are being filled, and StoreFields
  // can turn them off for one call.
  if (!dx->m_bSaveAndValidate || !m_checkFields) return;
  for (int i = 0; i < 3; ++i) {
    NXAddressView* field = AddressField(i);
    // An empty field holds nothing to check.
    if (!field->m_hWnd || field->GetWindowTextLength() == 0) continue;
    const std::u16string problem = CheckComposeAddressField(field);
    if (problem.empty()) continue;
    ShowWarningText(m_hWnd, problem);
    // The check selected the bad part: focus without selecting everything.
    field->SetFocus();
    RECT rect;
    if (GetFocusRect(&rect)) EnsureVisible(rect, false);
    dx->m_hWndLastControl = nullptr;
    // Failing the exchange makes UpdateData return FALSE, which StoreFields hands on. That is how
    // a bad address stops sending or committing.
    dx->Fail();
  }
}

LRESULT NXBaseComposePage::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The request is posted on to this page, so the sheet is told after the current message is done.
  // The base class still gets the message itself.
  if (IsCloseDialogsRequest(message)) PostMessage(WM_NX_HOOK);
  return NXBaseMessagePage::DefWindowProc(message, wParam, lParam);
}

LRESULT NXBaseComposePage::OnHook(WPARAM, LPARAM) {
  // The sheet stores the draft and closes; storing here as well would save
  // a new mail twice.
  PostToSheet(WM_NX_HOOK);
  return 0;
}

// ---- Commands ----

void NXBaseComposePage::OnAttach() { AddAttachments(); }

void NXBaseComposePage::OnUpdateAttach(CCmdUI* ui) {
  ui->Enable(m_attachList.GetPathCount() < kComposeMaxAttachments && !IsAreaSelectionActive());
}

void NXBaseComposePage::OnUpdateInsertSignature(CCmdUI* ui) {
  ui->Enable(!IsAreaSelectionActive() && m_body->GetWindowTextLength() < m_bodyLimit);
}

void NXBaseComposePage::OnAddAddress() {
  NXAddressView* field = GetFocusedAddressField();
  // The limit is checked before the chooser opens, so the user does not pick an address that could
  // not be added. The count is taken from the field's text as it is now.
  if (!field || field == &m_senderField || CountAddresses(field) >= kComposeMaxAddresses) return;
  std::u16string address;
  CWnd* sheet = GetSheet();
  if (!ChooseContactAddress(sheet ? sheet->GetSafeHwnd() : m_hWnd, &address)) return;
  field->InsertAddress(address.c_str(), true);
  for (int i = 0; i < 3; ++i)
    if (AddressField(i) == field) AddressButton(i)->Invalidate();
  ForceRelayout();
  CheckFieldLater(field);
}

void NXBaseComposePage::OnUpdateAddAddress(CCmdUI* ui) {
  NXAddressView* field = GetFocusedAddressField();
  ui->Enable(field && field != &m_senderField && CountAddresses(field) < kComposeMaxAddresses &&
             !field->IsActive());
}

void NXBaseComposePage::OnUpdateAddressMenu(CCmdUI* ui) {
  NXAddressView* field = GetFocusedAddressField();
  ui->Enable(field && !field->IsActive() && HasSelection(field));
}

// Replaces the selected address, or adds one at the caret when nothing is selected. A full list
// still allows a replacement because the count does not rise; an insertion is refused there. The
// selection is saved before the chooser opens and restored even if the user cancels.
void NXBaseComposePage::OnReplaceAddress() {
  NXAddressView* field = GetFocusedAddressField();
  if (!field || field == &m_senderField) return;
  int start = 0, end = 0;
  field->GetSel(start, end);
  const bool selected = start != end;
  if (!selected && CountAddresses(field) >= kComposeMaxAddresses) return;
  std::u16string address;
  CWnd* sheet = GetSheet();
  const bool chosen = ChooseContactAddress(sheet ? sheet->GetSafeHwnd() : m_hWnd, &address);
  // The chooser took the focus and with it the selection.
  field->SetSel(start, end);
  if (!chosen) return;
  if (selected)
    field->ReplaceSelectedAddress(address.c_str());
  else
    field->InsertAddress(address.c_str(), false);
  ForceRelayout();
  CheckFieldLater(field);
}

void NXBaseComposePage::OnRemoveAttachment() {
  // The command is tested again here and not just in its update handler, since a command can
  // arrive without the menu having been refreshed.
  if (GetFocusKind() != kFocusAttachList || m_attachList.GetSelectedIndex() < 0) return;
  m_attachList.RemoveSelected();
  ForceRelayout();
}

void NXBaseComposePage::OnUpdateRemoveAttachment(CCmdUI* ui) {
  ui->Enable(GetFocusKind() == kFocusAttachList && m_attachList.GetSelectedIndex() >= 0);
}

// Ends any area selection mode and then sends the control a Delete key press and release, so the
// control deletes as it does for the real key. When no edit field has the focus the body is the
// target.
void NXBaseComposePage::OnDeleteChar() {
  CWnd* target = m_body;
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    field->End();
    target = field;
  } else {
    m_body->End();
  }
  target->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  target->SendMessage(WM_KEYUP, VK_DELETE, 0);
}

void NXBaseComposePage::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }

// Switches the mode for the edit field with the focus, or else for the focused body. The menu is
// refreshed at once because the item's text depends on the new state.
void NXBaseComposePage::OnAreaSelectMode() {
  NXAreaSelector* selector = GetFocusedEditField();
  if (!selector) selector = GetFocusedBody();
  if (!selector) return;
  if (selector->IsActive())
    selector->End();
  else
    selector->Begin();
  RefreshMenu();
}

// The bar's keys and popups show the new state now, not at their next
// opening.
void NXBaseComposePage::RefreshMenu() {
  CCommandBar* bar = MenuBar();
  HMENU menu = bar ? bar->GetMenu() : nullptr;
  if (!menu) return;
  // Every popup as if it opened: a submenu is filled with the page's items
  // when its turn comes.
  std::function<void(CMenu*)> initAll = [&](CMenu* m) {
    for (int i = 0; i < m->GetMenuItemCount(); ++i)
      if (CMenu* popup = m->GetSubMenu(i)) {
        OnInitMenuPopup(popup, static_cast<UINT>(i), FALSE);
        initAll(popup);
      }
  };
  initAll(CMenu::FromHandle(menu));
  // The states are updated after the popups are filled; done earlier, newly inserted items would
  // be missed.
  UpdateMenuItemStates(this, menu);
}

void NXBaseComposePage::OnUpdateAreaSelectMode(CCmdUI* ui) {
  const bool on = IsAreaSelectionActive();
  ui->Enable(GetFocusedEditField() != nullptr || GetFocusedBody() != nullptr);
  ui->SetText(LoadResourceText(on ? kAreaSelectOnText : kAreaSelectOffText).c_str());
}

void NXBaseComposePage::OnSendMail() {
  if (!StoreFields(TRUE)) return;
  const NXComposeData& d = *m_data;
  // One recipient in any of the three lists is enough, so a mail with nothing but Bcc can be sent.
  // The test uses the lists StoreFields has just filled.
  if (d.to.empty() && d.cc.empty() && d.bcc.empty()) {
    ShowWarning(m_hWnd, kNoRecipientWarning);
    FocusFirstField(TRUE);
    return;
  }
  OnSend();
}

void NXBaseComposePage::OnInsertQuote() {
  // The quote goes after the present text and a blank line. If the whole exceeds the body limit,
  // the cut falls at the end, so the quote loses its tail before the user's own text is touched,
  // and a notice tells of it.
  std::u16string text = BodyText() + u"\r\n\r\n" + m_data->quotedText;
  if (CutAtCharacterLimit(&text, static_cast<size_t>(m_bodyLimit))) ShowNotice(m_hWnd, kQuoteCutNotice);
  ReplaceBodyText(text);
}

void NXBaseComposePage::OnUpdateInsertQuote(CCmdUI* ui) {
  ui->Enable(m_data->reply && !IsAreaSelectionActive() && m_body->GetWindowTextLength() < m_bodyLimit);
}

void NXBaseComposePage::OnPictogramPad() {
  // The HTML page offers this pad for the subject, the text page for the body.
  m_padTarget = GetFocusKind() == kFocusSubject ? 0 : 1;
  OpenPad(CInputPad::e_pad_picturechar);
}

void NXBaseComposePage::OnWebPictogramPad() {
  m_padTarget = GetFocusKind() == kFocusSubject ? 0 : 1;
  OpenPad(CInputPad::e_pad_webpictchar);
}

void NXBaseComposePage::OnUpdateWebPictogramPad(CCmdUI* ui) {
  const int kind = GetFocusKind();
  ui->Enable(GetWebPictureCharSet(BodyGlyphSize()) && !IsAreaSelectionActive() &&
             (kind == kFocusBody || kind == kFocusSubject));
}

void NXBaseComposePage::OnFaceMarkPad() {
  m_padTarget = GetFocusKind() == kFocusSubject ? 0 : 1;
  OpenPad(CInputPad::e_pad_facemark);
}

void NXBaseComposePage::OnUpdateFaceMarkPad(CCmdUI* ui) {
  const int kind = GetFocusKind();
  ui->Enable(!IsAreaSelectionActive() && (kind == kFocusBody || kind == kFocusSubject));
}

// Ends the area selection mode before cutting. Unlike OnDeleteChar it has no fallback to the body:
// with the focus elsewhere nothing is cut.
void NXBaseComposePage::OnCut() {
  CWnd* target = nullptr;
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    field->End();
    target = field;
  } else if (NXMailRichEditCtrl* body = GetFocusedBody()) {
    body->End();
    target = body;
  }
  if (target) target->SendMessage(WM_CUT);
}

void NXBaseComposePage::OnPasteCommand() { Paste(); }

void NXBaseComposePage::OnUpdatePaste(CCmdUI* ui) {
  const int kind = GetFocusKind();
  ui->Enable(IsClipboardFormatAvailable(CF_UNICODETEXT) && kind != kFocusAttachButton && kind != kFocusAttachList);
}

// ---- Notifications and messages ----

void NXBaseComposePage::OnAddressKillFocus(UINT id) {
  // The message map covers a whole range of ids, so an id between the address fields that belongs
  // to another control is turned away before the cast below.
  if (id != kToFieldId && id != kCcFieldId && id != kBccFieldId) return;
  CWnd* next = CWnd::GetFocus();
  // Checked just when the focus goes to another control of this page. When it goes to another
  // window, such as the address chooser, a warning would get in the way.
  if (!next || !IsChild(next)) return;
  if (auto* field = static_cast<NXAddressView*>(GetDlgItem(static_cast<int>(id)))) CheckFieldLater(field);
}

void NXBaseComposePage::OnBodyChange() {
  const int lines = m_body->GetLineCount();
  const int document = BodyDocumentHeight();
  // Both values are compared because either can change alone: a tall picture can raise the height
  // without adding a line. When neither has changed, ordinary typing costs no layout.
  if (lines == m_lastLineCount && document == m_lastDocumentHeight) return;
  m_lastLineCount = lines;
  m_lastDocumentHeight = document;
  // A body that shrank above the page's bottom pulls the content down by
  // the gap, no further than the first header row back at the top.
  int end = 0;
  RECT client;
  GetClientRect(&client);
  if (lines < BodyVisibleLines() && BodyLastLineBottom(&end) && end < client.bottom) {
    RECT firstRow;
    m_toButton.GetWindowRect(&firstRow);
    ScreenToClient(&firstRow);
    // The first row's top is negative while the page is scrolled. With a client bottom of 300, a
    // body end of 260 and the first row at -25, the gap is 40 but the content moves by 25, which
    // puts the row exactly at 0.
    ScrollChildren(std::min(static_cast<int>(client.bottom) - end, std::max(0, -static_cast<int>(firstRow.top))));
  }
  // Laid out as after the body's first paint: the caret that made the body
  // grow (a new line, a picture) stays in view.
  SendMessage(WM_NX_RELAYOUT);
}

// The menu follows the control with the focus, not the window the message names. With the focus on
// another control no menu is shown.
void NXBaseComposePage::OnContextMenu(CWnd* /*wnd*/, POINT pt) {
  CWnd* focus = CWnd::GetFocus();
  if (!focus) return;
  UINT menu = 0;
  const HWND f = focus->m_hWnd;
  if (f == m_toField.m_hWnd || f == m_ccField.m_hWnd || f == m_bccField.m_hWnd)
    menu = kAddressContextMenu;
  else if (f == m_body->GetSafeHwnd() || f == m_subjectField.m_hWnd)
    menu = kBodyContextMenu;
  else if (f == m_toButton.m_hWnd || f == m_ccButton.m_hWnd || f == m_bccButton.m_hWnd)
    menu = kRowButtonContextMenu;
  else if (f == m_attachList.m_hWnd)
    menu = kAttachListContextMenu;
  if (menu == 0) return;
  // A menu opened from the keyboard comes with the point -1, -1. It is then placed at the lower
  // left of the focused part, or of the focused window if that part is not known.
  if (pt.x == -1 && pt.y == -1) {
    RECT rect;
    if (!GetFocusRect(&rect)) focus->GetWindowRect(&rect);
    pt = {rect.left, rect.bottom};
  }
  TrackEditContextMenu(m_hWnd, menu, pt, 0, false);
}

void NXBaseComposePage::OnSize(UINT type, int cx, int cy) {
  // A field that grew or shrank with its text asks for a layout at the same
  // size.
  const bool reshaped = cx != m_storedWidth || cy != m_storedHeight;
  // A message that brings the same size is dropped unless a relayout was asked for or a field's
  // height no longer fits its text.
  if (!reshaped && !m_relayout && !FieldWantsOtherHeight()) return;
  if (m_body->GetSafeHwnd() && m_toField.m_hWnd) LayOutRows();
  // A new shape (the first layout, a turn, the input panel) is settled as
  // after a change of the body: the range follows the content, blank space
  // below the end goes, and the focused field or the caret is brought into
  // sight.
  const BOOL relayout = m_relayout;
  // The flag is raised for the base class call alone and then put back, so a new shape does not
  // leave a lasting relayout request behind.
  if (reshaped) m_relayout = TRUE;
  NXBaseMessagePage::OnSize(type, cx, cy);
  m_relayout = relayout;
}

// Compares the height each field would take for its text with the height its window has. The
// wanted height is raised to at least 1; an empty result would otherwise differ from the window on
// each call and cause endless layouts.
bool NXBaseComposePage::FieldWantsOtherHeight() {
  for (NXFlexibleEdit* field : {static_cast<NXFlexibleEdit*>(&m_toField), static_cast<NXFlexibleEdit*>(&m_ccField),
                                static_cast<NXFlexibleEdit*>(&m_bccField),
                                static_cast<NXFlexibleEdit*>(&m_subjectField)}) {
    if (!field->m_hWnd) continue;
    RECT wanted, window;
    field->CalcWindowRect(&wanted, CWnd::adjustBorder);
    field->GetWindowRect(&window);
    if (std::max(1, static_cast<int>(wanted.bottom - wanted.top)) != window.bottom - window.top) return true;
  }
  return false;
}

void NXBaseComposePage::LayOutRows() {
  // The flag must be cleared again at the end, so an early return added in between would leave the
  // page marked as in layout. The body's top is noted before any row moves.
  m_layoutInProgress = TRUE;
  m_bodyTopAtLayout = BodyTop();
  RECT client;
  GetClientRect(&client);
  // Rows start where the first row is now, so a scrolled header stays; the
  // first layout starts at the top.
  int y = 0;
  if (m_storedWidth > 0 || m_storedWidth == -1) {
    RECT first;
    m_toButton.GetWindowRect(&first);
    ScreenToClient(&first);
    // The start is 0 or above the page's edge, not below it. A first row at -40 keeps the scroll
    // position, while one at 5 is moved up to 0.
    y = std::min(0, static_cast<int>(first.top));
  }
  // Places a separator across the full width at the current y and moves y past it. It keeps its
  // own height but takes at least 1, so that it does not vanish.
  auto line = [&](CWnd& separator) {
    RECT r;
    separator.GetWindowRect(&r);
    const int height = std::max(1, static_cast<int>(r.bottom - r.top));
    separator.MoveWindow(0, y, client.right, height, TRUE);
    y += height;
  };
  y = LayOutHeaderRow(y, &m_toField, &m_toButton);
  y = LayOutHeaderRow(y, &m_ccField, &m_ccButton);
  y = LayOutHeaderRow(y, &m_bccField, &m_bccButton);
  line(m_subjectLine);
  y = LayOutHeaderRow(y, &m_subjectField, &m_subjectLabel);
  line(m_attachLine);
  y = LayOutHeaderRow(y, &m_attachList, &m_attachButton);
  line(m_bodyLine);
  StackWindow(y, m_body);
  // A body whose document is taller than the page is shown whole; the page
  // scrolls it with the header.
  if (const int document = BodyDocumentHeight(); document > client.bottom)
    m_body->MoveWindow(0, y, client.right, document, TRUE);
  m_layoutInProgress = FALSE;
}

LRESULT NXBaseComposePage::OnAreaSelect(WPARAM state, LPARAM) {
  // States 1 and 2 each have their own menu bar; any other value brings back the page's normal
  // one.
  CreateMenuBar(state == 1 ? kAreaSelectMenuBar : state == 2 ? kAreaMarkMenuBar : m_menuBarId);
  return 0;
}

LRESULT NXBaseComposePage::OnFieldWarning(WPARAM, LPARAM field) {
  if (m_pendingWarning.empty()) return 0;
  // The text is taken out and cleared before the box opens. The box handles messages while it is
  // open, and a second posted warning then finds nothing to show instead of opening the same box
  // again.
  const std::u16string warning = std::move(m_pendingWarning);
  m_pendingWarning.clear();
  ShowWarningText(m_hWnd, warning);
  CWnd* wnd = CWnd::FromHandle(reinterpret_cast<HWND>(field));
  // The handle travelled in a posted message, so the field may no longer belong to the page when
  // it arrives.
  if (!wnd || !IsChild(wnd)) return 0;
  wnd->SetFocus();
  RECT rect;
  if (GetFocusRect(&rect)) EnsureVisible(rect, false);
  return 0;
}

// Puts what the pad sends at the caret of the target chosen when the pad was opened. Kind 1
// carries a single UTF-16 unit in the value itself, kind 2 a pointer to a string, and a null
// pointer is ignored.
LRESULT NXBaseComposePage::OnPadInput(WPARAM kind, LPARAM value) {
  CWnd* target = m_padTarget ? static_cast<CWnd*>(m_body) : &m_subjectField;
  if (!target->GetSafeHwnd()) return 0;
  if (kind == 1) {
    const char16_t text[2] = {static_cast<char16_t>(value), 0};
    target->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
  } else if (kind == 2 && value) {
    const CString* text = reinterpret_cast<const CString*>(value);
    target->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text->GetString()));
  }
  // The pad stands over the lower part of the page: what was chosen shows
  // at once. The page ends at the pad's top while the pad is open, as above
  // the input panel, and its new shape brings the caret's line into sight.
  RECT caret{}, pad{}, page{};
  const HWND padWindow = ::plat::GetActiveWindow();
  const bool caretKnown =
      m_padTarget ? m_body->GetCaretScreenRect(&caret) : m_subjectField.GetCaretScreenRect(&caret);
  CWnd* parent = GetParent();
  GetWindowRect(&page);
  // The page is shortened when a window other than its own top-level one is active, covers the
  // caret's line and leaves more than one line of the page visible above it. Once the page ends at
  // the pad's top, the last condition no longer holds, so further input does not shorten it again.
  if (caretKnown && parent && padWindow && padWindow != GetTopLevelParent()->GetSafeHwnd() &&
      ::GetWindowRect(padWindow, &pad) && caret.bottom > pad.top && pad.top > page.top + LineHeight() &&
      pad.top < page.bottom) {
    parent->ScreenToClient(&page);
    // The place is saved on the first shortening alone. Saving it a second time would record the
    // short page, and OpenPad would restore that.
    if (!m_shortenedForPad) m_placeBeforePad = page;
    m_shortenedForPad = true;
    POINT top{0, pad.top};
    parent->ScreenToClient(&top);
    // The pad's top is turned into the parent's coordinates, as MoveWindow needs. With the page's
    // top at 20 and the pad's at 200 there, the new height is 180.
    MoveWindow(page.left, page.top, page.right - page.left, top.y - page.top, TRUE);
    // The caret is asked for again because the move may have laid the page out anew, which makes
    // the earlier rectangle out of date.
    if (m_padTarget ? m_body->GetCaretScreenRect(&caret) : m_subjectField.GetCaretScreenRect(&caret))
      EnsureVisible(caret, false);
  }
  return 0;
}
