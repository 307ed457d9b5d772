/*
 * Shows a received picture mail on a read-only canvas and turns its menu commands and cursor keys
 * into actions. OnInitDialog cuts the shared record to its limits, loads the picture and then
 * locks the canvas and the fields. From then on the command handlers read message id, addresses
 * and picture path from that record when a command arrives. The update handlers mostly depend on
 * whether a field is in area selection, and PreTranslateMessage uses the same state to decide
 * whether Up and Down scroll, carry the selection to the other field or leave for the tabs.
 */
#include "quillo/message/NXPictureViewPage.h"

#include "platform/files/Files.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MailAddressText.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/pads/NXTegakiComposePage.h"
#include "quillo/settings/NXSetClassifyPage.h"

using namespace plat;

namespace {
constexpr UINT kAddressPopup = 179;
constexpr UINT kSubjectPopup = 158;
constexpr uint32_t kDeleteQuestion = 20042;
constexpr uint32_t kDeleteProtectedQuestion = 20043;
constexpr uint32_t kSavedNotice = 20059;
constexpr uint32_t kSaveFailed = 20060;
constexpr uint32_t kProtectedFlag = 0x1;
constexpr uint32_t kPartialFlag = 0x8;
constexpr size_t kSubjectMax = 65536;
constexpr size_t kListMax = 256;
constexpr size_t kBodyMax = 65535;
constexpr size_t kMaxRules = 256;

// The bare address of an address text ("name<a@b>" gives "a@b").
std::u16string BareAddress(const std::u16string& text) {
  NXAddressRange range{};
  FindMailAddress(text, 0, 0, range, false);
  // Without an address the whole text is returned, so a plain name still reaches the rule instead
  // of an empty string.
  if (range.length <= 0) return text;
  return text.substr(range.start, range.length);
}

std::u16string JoinBare(const std::vector<std::u16string>& list) {
  std::u16string out;
  for (const auto& s : list) {
    // The separator depends on what has been collected, not on the position: "A<a@b>" and "c@d"
    // give "a@b, c@d", and an empty first entry leaves no leading comma.
    if (!out.empty()) out += u", ";
    out += BareAddress(s);
  }
  return out;
}
}  // namespace

BEGIN_MESSAGE_MAP(NXPictureViewPage, NXBasePictureCanvasPage)
  ON_COMMAND(ID_NX_REPLY, OnReply)
  ON_COMMAND(ID_NX_REPLYALL, OnReplyAll)
  ON_COMMAND(ID_NX_FORWARD, OnForward)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLY, OnUpdateReply)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLYALL, OnUpdateReply)
  ON_COMMAND(ID_NX_DELETE, OnDelete)
  ON_COMMAND(ID_NX_PROTECT, OnProtect)
  ON_UPDATE_COMMAND_UI(ID_NX_PROTECT, OnUpdateProtect)
  ON_COMMAND(ID_NX_CLASSIFYFROMMAIL, OnClassifyFromMail)
  ON_UPDATE_COMMAND_UI(ID_NX_CLASSIFYFROMMAIL, OnUpdateClassifyFromMail)
  ON_UPDATE_COMMAND_UI(ID_NX_RECEIVEREST, OnUpdateReceiveRest)
  ON_COMMAND(ID_NX_SAVETEGAKIIMAGE, OnSavePicture)
  ON_COMMAND(kCanvasCmdAreaSelect, OnAreaSelect)
  ON_UPDATE_COMMAND_UI(kCanvasCmdAreaSelect, OnUpdateAreaSelect)
  ON_COMMAND(ID_NX_EDITASNEW, OnEditAsNew)
  ON_UPDATE_COMMAND_UI(ID_NX_EDITASNEW, OnUpdateEditAsNew)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnShowNeighbour)
END_MESSAGE_MAP()

NXPictureViewPage::NXPictureViewPage(NXComposeData* data)
    : NXBasePictureCanvasPage(data, CanvasPageLook{false, kPictureViewMenuBar, kAddressPopup, kSubjectPopup}) {}

NXPictureViewPage::~NXPictureViewPage() = default;

BOOL NXPictureViewPage::OnInitDialog() {
  NXBasePictureCanvasPage::OnInitDialog();
  EnforceLimits();
  CreateMenuBar(m_look.menuBar);
  LoadTegakiImage();
  m_canvas.SetReadOnly(1);
  m_addressField.SetReadOnly(TRUE);
  m_subjectField.SetReadOnly(TRUE);
  m_addressField.SetFocus();
  // FALSE tells the dialog manager that the focus was already set here; with TRUE it would move it
  // to its own default control.
  return FALSE;
}

void NXPictureViewPage::EnforceLimits() {
  NXComposeData& d = *m_data;
  // The results are gathered with |= and not ||, so a cut in the subject does not keep the lists
  // after it from being cut. One notice then covers all the cuts, together with those already
  // marked in partsCut.
  bool cut = TruncateText(&d.subject, kSubjectMax);
  cut |= TruncateStringArray(&d.to, kListMax);
  cut |= TruncateStringArray(&d.cc, kListMax);
  cut |= TruncateStringArray(&d.attachments, kListMax);
  // A body of exactly 65535 units passes untouched; 65536 is the first size that is cut.
  if (d.textBody.size() >= kBodyMax + 1) cut |= TruncateText(&d.textBody, kBodyMax);
  if (cut || d.partsCut) ShowNotice(m_hWnd, kViewLimitsCutNotice);
}

BOOL NXPictureViewPage::OnActivatePage() {
  CreateMenuBar(m_look.menuBar);
  return TRUE;
}

void NXPictureViewPage::LoadPopupMenu() {
  // The member holds a single menu handle, so an earlier menu is destroyed before the next load
  // takes its place.
  if (m_popupMenu.GetSafeHmenu()) m_popupMenu.DestroyMenu();
  m_popupMenu.LoadMenu(kPictureViewPopup);
}

void NXPictureViewPage::UpdatePopupMenu(CMenu*) {
  // The "その他" sub-menu would list plug-ins; this page has none.
}

void NXPictureViewPage::ReloadContent() {
  // Before the window exists there is nothing to refresh, and OnInitDialog loads the picture
  // anyway.
  if (m_hWnd) LoadTegakiImage();
}

void NXPictureViewPage::FocusFromToolButtons() {
  if (!HasScrollRange()) {
    m_subjectField.SetFocus();
    return;
  }
  if (IsScrolledToEnd()) SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
  m_addressField.SetFocus();
}

uint32_t NXPictureViewPage::ShownFolder() const {
  return static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0));
}

bool NXPictureViewPage::AnyFieldSelecting() const {
  // IsActive means that an area selection is running in the field, not that the field has the
  // focus.
  return m_addressField.IsActive() || m_subjectField.IsActive() || m_toField.IsActive();
}

void NXPictureViewPage::OnReplyOrForward(UINT id) {
  const uint32_t message = m_data->messageId;
  if (id == ID_NX_FORWARD)
    ForwardMessage(this, message);
  else
    ReplyToMessage(this, message, id == ID_NX_REPLYALL);
  // The sheet closes last, because the reply and forward calls above are still handed this page.
  if (auto* sheet = dynamic_cast<NXMessageSheet*>(GetSheet())) sheet->CloseWindow();
}

void NXPictureViewPage::OnReply() { OnReplyOrForward(ID_NX_REPLY); }
void NXPictureViewPage::OnReplyAll() { OnReplyOrForward(ID_NX_REPLYALL); }
void NXPictureViewPage::OnForward() { OnReplyOrForward(ID_NX_FORWARD); }

void NXPictureViewPage::OnUpdateReply(CCmdUI* ui) { ui->Enable(!AnyFieldSelecting()); }

void NXPictureViewPage::OnDelete() {
  uint32_t flags[2] = {0, 0};
  // If the flags cannot be read, the command ends here without a question and nothing is deleted.
  if (!GetMessageStateFlags(m_data->messageId, ShownFolder(), flags)) return;
  if (!AskYesNo(m_hWnd, (flags[0] & kProtectedFlag) ? kDeleteProtectedQuestion : kDeleteQuestion, true)) return;
  // The message is closed before it is deleted, and the sheet is asked for a neighbour only when
  // both are done.
  CloseCurrentMessage();
  DeleteMessage(m_data->messageId);
  PostToSheet(WM_NX_SHOWNEIGHBOURMESSAGE, 0, 0);
}

void NXPictureViewPage::OnProtect() { ToggleMessageProtection(m_data->messageId, ShownFolder()); }

void NXPictureViewPage::OnUpdateProtect(CCmdUI* ui) {
  uint32_t flags[2] = {0, 0};
  if (!GetMessageStateFlags(m_data->messageId, ShownFolder(), flags)) {
    ui->SetText(u"保護状態不明");
    ui->Enable(FALSE);
    return;
  }
  // The label names what the command will do, not the present state: a protected mail offers to
  // lift the protection.
  ui->SetText((flags[0] & kProtectedFlag) ? u"保護解除" : u"保護");
  ui->Enable(TRUE);
}

void NXPictureViewPage::OnClassifyFromMail() {
  const NXComposeData& d = *m_data;
  CString subject;
  // The subject comes from the field on screen, while the addresses come from the record, reduced
  // to their bare form.
  m_subjectField.GetWindowText(subject);
  RunRuleFromMailSheet(this, {JoinBare(d.to), BareAddress(d.from), JoinBare(d.cc), subject.str(), u""});
}

void NXPictureViewPage::OnUpdateClassifyFromMail(CCmdUI* ui) {
  std::vector<std::u16string> names;
  GetClassifyRuleNames(&names);
  // With 255 rules one more still fits; at 256 the item is greyed.
  ui->Enable(names.size() < kMaxRules);
}

void NXPictureViewPage::OnUpdateReceiveRest(CCmdUI* ui) { ui->Enable((m_stateWords[0] & kPartialFlag) != 0); }

void NXPictureViewPage::OnSavePicture() {
  const NXComposeData& d = *m_data;
  if (d.handwrittenImages.empty()) return;
  const std::u16string& source = d.handwrittenImages.front();
  // The proposed file name is what follows the last backslash or, without one, the last colon:
  // "E:pic.jpg" gives "pic.jpg". A source with neither is used whole.
  size_t cut = source.rfind(u'\\');
  if (cut == std::u16string::npos) cut = source.rfind(u':');
  const std::u16string name = cut == std::u16string::npos ? source : source.substr(cut + 1);
  CString target;
  if (!SelectHandwrittenImageSavePath(m_hWnd, &target, name.c_str())) return;
  if (CopyFile(source, target.str(), false))
    ShowNotice(m_hWnd, kSavedNotice);
  else
    ShowError(m_hWnd, kSaveFailed);
}

void NXPictureViewPage::OnAreaSelect() {
  // When no selection is running, the focus first goes to a field that can hold one: the address,
  // or the subject if the address is disabled or empty. FocusedField below then has a field to
  // start on.
  if (!AnyFieldSelecting()) {
    if (m_addressField.IsWindowEnabled() && m_addressField.GetWindowTextLength() > 0) {
      m_addressField.SetFocus();
      m_addressField.MoveCaretToFirstVisibleLine();
    } else {
      m_subjectField.SetFocus();
    }
  }
  if (NXFlexibleEdit* f = FocusedField()) {
    if (f->IsActive()) {
      f->End();
    } else {
      f->Begin();
      f->MoveCaretToFirstVisibleLine();
    }
  }
  ScrollToTop();
}

void NXPictureViewPage::OnUpdateAreaSelect(CCmdUI* ui) {
  ui->Enable(TRUE);
  ui->SetText(LoadResourceText(AnyFieldSelecting() ? kAreaSelectEnd : kAreaSelectBegin).c_str());
}

void NXPictureViewPage::OnEditAsNew() {
  std::u16string address;
  CWnd* focus = CWnd::GetFocus();
  // Selected text counts only while the address row has the focus; in other cases the new mail
  // starts with an empty address.
  if (focus == &m_addressField || focus == &m_addressLabel) {
    CString text;
    if (NXAddressView::GetSelectedText(&m_addressField, text)) address = text.str();
  }
  ComposeTextMessage(this, address);
}

void NXPictureViewPage::OnUpdateEditAsNew(CCmdUI* ui) {
  if (AnyFieldSelecting()) {
    ui->Enable(FALSE);
    return;
  }
  if (CWnd::GetFocus() == &m_addressField) {
    CString text;
    // The length stays 0 when nothing is selected or the selection holds no address, and the item
    // is then disabled.
    NXAddressRange range{};
    if (NXAddressView::GetSelectedText(&m_addressField, text)) FindMailAddress(text.str(), 0, 0, range, false);
    ui->Enable(range.length > 0);
    return;
  }
  ui->Enable(TRUE);
}

LRESULT NXPictureViewPage::OnShowNeighbour(WPARAM wParam, LPARAM) {
  PostToSheet(WM_NX_SHOWNEIGHBOURMESSAGE, wParam, 0);
  return 0;
}

BOOL NXPictureViewPage::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return NXBasePictureCanvasPage::PreTranslateMessage(msg);
  CWnd* focus = CWnd::GetFocus();
  const bool textFocus = focus == &m_addressField || focus == &m_subjectField;
  if (msg->wParam == VK_UP) {
    if (!m_subjectField.IsActive()) {
      // With nothing to scroll the key is swallowed here and does not reach the base class.
      if (!HasScrollRange()) return TRUE;
      if (IsScrolledToEnd()) {
        SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
        return TRUE;
      }
    } else if (m_addressField.GetWindowTextLength() > 0) {
      // Up during a selection in the subject ends it there and starts a new one at the beginning
      // of the address, so only one of the two fields is selecting.
      m_subjectField.End();
      m_addressField.SetFocus();
      m_addressField.SetSel(0, 0);
      m_addressField.Begin();
      return TRUE;
    }
  } else if (msg->wParam == VK_DOWN && textFocus) {
    auto* field = static_cast<NXFlexibleEdit*>(focus == &m_addressField ? static_cast<NXFlexibleEdit*>(&m_addressField)
                                                                        : &m_subjectField);
    if (!field->IsActive()) {
      // At the end of the page Down leaves it: the parent tool page answers this message by
      // focusing the tab control. Before the end it scrolls one page.
      if (!HasScrollRange() || IsScrolledToEnd()) {
        if (CWnd* tool = GetParent()) tool->SendMessage(WM_NX_FOCUSTABS);
      } else {
        SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      }
      return TRUE;
    }
    if (m_subjectField.GetWindowTextLength() > 0) {
      field->End();
      m_subjectField.SetFocus();
      m_subjectField.Begin();
      return TRUE;
    }
  }
  return NXBasePictureCanvasPage::PreTranslateMessage(msg);
}
