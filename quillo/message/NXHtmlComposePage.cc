/*
 * Runs the page on which an HTML mail is written. The mail's data in m_data is loaded into the
 * HTML editing control, which holds the body while it is edited, and the document is taken back
 * into m_data when the page is stored. Format commands go to the control as messages and are noted
 * in m_format, if there is one, from which the commands' enabled state is read; the control's own
 * reports update the same state. Size limits are applied when a picture is inserted, when files
 * are attached and when the stored mail is checked, so the mail must be stored before CheckSizes
 * can judge it.
 */
#include "quillo/message/NXHtmlComposePage.h"

#include <algorithm>
#include <vector>

#include "platform/controls/Edit.h"
#include "platform/files/Files.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/NXCharFormat.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/FileFunctions.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/CStateDisplayDecorationBar.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXColorPaletteDlg.h"
#include "quillo/message/NXFormatState.h"
#include "quillo/message/NXHtmlPreviewDlg.h"
#include "quillo/message/NXTemplateFileDlg.h"
#include "quillo/message/NXToolPage.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

constexpr int kPadGlyphSize = 24;
constexpr char16_t kPictureTitle[] = u"画像ファイル選択";
constexpr char16_t kPictureFolder[] = u"\\My Documents\\マイ ピクチャ";
// Description and pattern are separated by a NUL. The written \0 at the end and the literal's own
// terminator together make the double NUL that closes such a filter list.
constexpr char16_t kPictureFilter[] = u"画像ファイル (*.jpg,*.gif)\0*.jpg;*.gif\0";
// LoadPopupMenu finds the submenu by this title, so it must match the menu resource exactly;
// otherwise nothing is removed there.
constexpr char16_t kDecorationMenu[] = u"文字装飾";

// The enable-mask bit of a command of the page.
int EnableBit(UINT id) {
  // Commands that share a bit are enabled and disabled together, such as the three sizes or the
  // three alignments. -1 means that the mask says nothing about the command, and OnUpdateByMask
  // then leaves it alone.
  switch (id) {
    case ID_NX_TEXTCOLOR: return 0;
    case ID_NX_SIZE7:
    case ID_NX_SIZE3:
    case ID_NX_SIZE1: return 1;
    case ID_NX_BLINK: return 7;
    case ID_NX_SCROLLON: return 8;
    case ID_NX_SWINGON: return 9;
    case ID_NX_BACKCOLOR: return 12;
    case ID_NX_ALIGNLEFT:
    case ID_NX_ALIGNCENTRE:
    case ID_NX_ALIGNRIGHT: return 14;
    case ID_NX_RULE: return 16;
    case ID_NX_INSERTPICTURE: return 17;
    case ID_NX_SCROLLOFF: return 20;
    case ID_NX_SWINGOFF: return 21;
    default: return -1;
  }
}

// Paragraph attribute 1: left-aligned, neither scrolling nor swinging.
constexpr int kPlainParagraph = 1;

// Left is 1, right is 2 and centre is 3. The same number goes to the control as a paragraph
// attribute and to m_format as the alignment, so the two must keep one numbering.
int AlignmentOf(UINT id) { return id == ID_NX_ALIGNLEFT ? 1 : id == ID_NX_ALIGNCENTRE ? 3 : 2; }

// *text is written only when RemovePictograms returns true; otherwise it stays as it was.
bool StripPictograms(std::u16string* text) {
  CString s(text->c_str());
  if (!RemovePictograms(&s)) return false;
  *text = s.str();
  return true;
}

// Moving to these fields or away from them tells the control.
bool IsFocusReportedField(int id) {
  return id == kBccFieldId || id == kCcFieldId || id == kSubjectFieldId || id == kToFieldId;
}

}  // namespace

// Some ranges below have the same first and last command. The range form is used because it passes
// the command id to the handler, and OnParagraph needs it to tell its four commands apart.
BEGIN_MESSAGE_MAP(NXHtmlComposePage, NXBaseComposePage)
  ON_COMMAND(ID_NX_BLINK, OnBlink)
  ON_COMMAND_RANGE(ID_NX_BOLD, ID_NX_STRIKEOUT, OnStyle)
  ON_COMMAND_RANGE(ID_NX_SIZE7, ID_NX_SIZE1, OnFontSize)
  ON_COMMAND(ID_NX_TEXTCOLOR, OnTextColor)
  ON_COMMAND(ID_NX_BACKCOLOR, OnBackColor)
  ON_COMMAND_RANGE(ID_NX_ALIGNLEFT, ID_NX_ALIGNRIGHT, OnAlign)
  ON_COMMAND_RANGE(ID_NX_SCROLLON, ID_NX_SCROLLON, OnParagraph)
  ON_COMMAND_RANGE(ID_NX_SCROLLOFF, ID_NX_SCROLLOFF, OnParagraph)
  ON_COMMAND_RANGE(ID_NX_SWINGON, ID_NX_SWINGON, OnParagraph)
  ON_COMMAND_RANGE(ID_NX_SWINGOFF, ID_NX_SWINGOFF, OnParagraph)
  ON_COMMAND(ID_NX_RULE, OnRule)
  ON_COMMAND(ID_NX_RESETFORMAT, OnResetFormat)
  ON_COMMAND(ID_NX_CLEARALL, OnClearAll)
  ON_COMMAND(ID_NX_PREVIEW, OnPreview)
  ON_COMMAND(ID_NX_INSERTPICTURE, OnInsertPicture)
  ON_COMMAND(ID_NX_TEMPLATE, OnTemplate)
  ON_COMMAND(ID_NX_SAVEASTEMPLATE, OnSaveAsTemplate)
  ON_COMMAND(ID_NX_FOCUSDECORATION, OnFocusDecoration)
  ON_UPDATE_COMMAND_UI(ID_NX_FOCUSDECORATION, OnUpdateFocusDecoration)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_SCROLLON, ID_NX_TEXTCOLOR, OnUpdateByMask)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_SWINGON, ID_NX_INSERTPICTURE, OnUpdateByMask)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_SCROLLOFF, ID_NX_SWINGOFF, OnUpdateByMask)
  ON_NOTIFY(kHtmlNotifyInsert, kBodyId, OnInsertCheck)
  ON_NOTIFY(kHtmlNotifyFormat, kBodyId, OnFormatReport)
  ON_MESSAGE(WM_NX_OPENINGSIZECHECK, OnOpeningSizeCheck)
END_MESSAGE_MAP()

NXHtmlComposePage::NXHtmlComposePage(NXComposeData* data)
    : NXBaseComposePage(data, &m_htmlBody, kHtmlPageTemplate) {
  m_bodyLimit = kHtmlComposeBodyLimit;
  m_menuBarId = kHtmlComposeMenuBar;
}

NXHtmlComposePage::~NXHtmlComposePage() = default;

BOOL NXHtmlComposePage::OnInitDialog() {
  // The pictures are trimmed and the pictograms removed before the base class runs, so whatever it
  // takes from m_data is already in its final form.
  TrimInlineFiles(kHtmlMailMaxPictures);
  StripPictograms(&m_data->subject);
  StripPictograms(&m_data->from);
  for (auto* list : {&m_data->to, &m_data->cc, &m_data->bcc})
    for (std::u16string& address : *list) StripPictograms(&address);
  NXBaseComposePage::OnInitDialog();
  // Either flag opens the typing line, but only signatureToHtml brings the signature with it. Both
  // are cleared afterwards, so a later page on the same data does not insert them a second time.
  if (m_data->typingLineFirst || m_data->signatureToHtml) {
    OpenTypingLine(m_data->signatureToHtml != 0);
    m_data->typingLineFirst = 0;
    m_data->signatureToHtml = 0;
  }
  // A forward of pictures over the limits is told at once, once the window
  // shows, not only when 送信 refuses it.
  if (!m_data->htmlBody.empty()) PostMessage(WM_NX_OPENINGSIZECHECK);
  return TRUE;
}

LRESULT NXHtmlComposePage::OnOpeningSizeCheck(WPARAM, LPARAM) {
  // The answer is dropped on purpose: CheckSizes shows the warning itself, and at opening there is
  // nothing to refuse.
  CheckSizes();
  return 0;
}

// A reply or a forward starts with an empty line above the quote for the
// person's text, then the signature on lines of its own: both in the body's
// plain format, left-aligned and still, whatever the quote's first line
// wears. The caret waits on the empty line.
void NXHtmlComposePage::OpenTypingLine(bool signature) {
  if (!m_htmlBody.GetSafeHwnd()) return;
  std::u16string text = u"\r\n";
  if (signature) {
    std::u16string lines;
    GetCurrentSignature(&lines);
    text += lines + u"\r\n";
  }
  CHARRANGE at{0, 0};
  m_htmlBody.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
  InsertPlainText(text);
  // The caret behind the inserted text gives its length as the control counts it, which need not
  // be text.size(). With the caret at 12 the range below is 0 to 11; with it at 0 the range stays
  // 0 to 0 instead of going negative.
  CHARRANGE after{};
  m_htmlBody.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&after));
  // Up to the last new line's end: the quote's first paragraph keeps its own.
  CHARRANGE lines{0, after.cpMax > 0 ? after.cpMax - 1 : 0};
  m_htmlBody.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&lines));
  m_htmlBody.SendMessage(HCM_SETPARAATTR, static_cast<WPARAM>(-1), kPlainParagraph);
  m_htmlBody.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
}

// Inserted at the caret in the body's plain format, not the format of the
// text the caret stands in.
void NXHtmlComposePage::InsertPlainText(const std::u16string& text) {
  // The format is set before the text goes in, because the inserted text takes the format in force
  // at the caret. Reversed, the text would wear the format of its surroundings.
  NXCharFormat plain;
  plain.SetDefaultFormat(static_cast<HFONT>(m_pageFont.GetSafeHandle()));
  SetCharFormat(NXCharFormat::kAllMask, &plain);
  m_htmlBody.SendMessage(HCM_INSERTTEXT, reinterpret_cast<WPARAM>(text.c_str()), 0);
}

void NXHtmlComposePage::LoadPopupMenu() {
  // A menu that is already loaded is kept, so the removal below is done once.
  if (m_popupMenu.GetSafeHmenu()) return;
  if (!m_popupMenu.LoadMenu(kHtmlComposePopupMenu)) return;
  // The body's own keys give these; the soft-key menu leaves them out.
  CMenu* top = m_popupMenu.GetSubMenu(0);
  if (!top) return;
  for (int i = 0; i < top->GetMenuItemCount(); ++i) {
    CString title;
    top->GetMenuString(i, title, MF_BYPOSITION);
    CMenu* sub = top->GetSubMenu(i);
    if (!sub || title.str() != kDecorationMenu) continue;
    // Removing by command id does not depend on the entries' positions, which shift with each
    // removal. The loop relies on the ids from bold to strikeout being consecutive.
    for (UINT id = ID_NX_BOLD; id <= ID_NX_STRIKEOUT; ++id) sub->RemoveMenu(id, MF_BYCOMMAND);
  }
}

void NXHtmlComposePage::LoadBody(BOOL /*first*/) {
  if (!m_htmlBody.GetSafeHwnd()) return;
  // A mail without HTML, such as one begun as text, is shown from its plain text, and the control
  // gets no file lists.
  if (m_data->htmlBody.empty()) {
    m_htmlBody.SetWindowText(m_data->textBody.c_str());
    return;
  }
  // The view mode and the file lists come before the document, so that the control has them when
  // loading starts. It gets the addresses of m_data's own lists, not copies, so those lists must
  // stay in place while the control uses them.
  m_htmlBody.SendMessage(HCM_SETVIEWMODE, 0, 0);
  m_htmlBody.SendMessage(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&m_data->inlineFiles),
                         reinterpret_cast<LPARAM>(&m_data->attachmentFiles));
  // While this is set, OnInsertCheck lets pictures through. Otherwise the pictures already in the
  // mail would be measured as new ones and could be refused. SendMessage returns only after the
  // load, so the flag covers just that time.
  m_loading = true;
  m_htmlBody.SendMessage(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(m_data->htmlBody.c_str()), 0);
  m_loading = false;
}

BOOL NXHtmlComposePage::CommitPage(BOOL active, NXToolPage* /*toolPage*/) {
  // This stores without the size check that StoreFields adds. A page that is not active, or has no
  // window, has nothing to store and answers TRUE.
  if (m_hWnd && active) return StoreFieldsAndHtml(TRUE);
  return TRUE;
}

// The sizes are checked after storing because CheckSizes reads m_data and not the control. With
// check FALSE the mail is stored whatever its size.
BOOL NXHtmlComposePage::StoreFields(BOOL check) {
  if (!StoreFieldsAndHtml(check)) return FALSE;
  return check ? CheckSizes() : TRUE;
}

BOOL NXHtmlComposePage::StoreFieldsAndHtml(BOOL check) {
  // The base class goes first, since the object characters are removed from the textBody it has
  // stored.
  if (!NXBaseComposePage::StoreFields(check)) return FALSE;
  // The body's text stands a picture or a rule in by one object character;
  // the plain text of the mail (and of a switch to text mail) has none.
  std::erase(m_data->textBody, kHtmlObjectChar);
  // Taking the HTML names every picture again (Content-ID requests).
  m_data->inlineFiles.clear();
  // Into the buffer the previous HTML left, so that a send allocates none.
  if (!m_htmlBody.GetHtml(&m_htmlTaken, true)) return FALSE;
  m_data->htmlBody.swap(m_htmlTaken);
  return TRUE;
}

// An empty path or a file whose size cannot be read adds nothing to the total; it does not make
// the sum fail.
uint64_t NXHtmlComposePage::FilesSize(const std::u16string* paths, size_t count) {
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    uint64_t size = 0;
    if (!paths[i].empty() && GetFileSize(paths[i], &size)) total += size;
  }
  return total;
}

// While the attachment list has a window it is the current state, and m_data->attachments may lag
// behind it until the next store. The count takes in each path, even one whose size cannot be
// read.
uint64_t NXHtmlComposePage::AttachmentBytes(int* count) {
  std::vector<std::u16string> paths;
  if (m_attachList.GetSafeHwnd()) {
    for (int i = 0; i < m_attachList.GetPathCount(); ++i) paths.push_back(m_attachList.GetPath(i).str());
  } else {
    paths = m_data->attachments;
  }
  if (count) *count = static_cast<int>(paths.size());
  return FilesSize(paths.data(), paths.size());
}

BOOL NXHtmlComposePage::CheckSizes() {
  // While the dialogs are being closed no warning box may open, so the check passes at once.
  if (g_closingDialogs) return TRUE;
  uint64_t p = 0;
  for (const NXHtmlFile& f : m_data->inlineFiles) {
    if (f.GetPath().empty()) continue;
    // The same picture is checked at each send and page switch: its size
    // is read again only once the file may have changed.
    const uint64_t change = ChangeCount(f.GetPath());
    auto known = m_pictureSizes.find(f.GetPath());
    // A size is read for a path seen for the first time or when its change count differs from the
    // stored one. A failed read is kept as 0 under that count, and is tried again only after the
    // count moves.
    if (known == m_pictureSizes.end() || known->second.change != change) {
      uint64_t size = 0;
      if (!GetFileSize(f.GetPath(), &size)) size = 0;
      known = m_pictureSizes.insert_or_assign(f.GetPath(), KnownSize{change, size}).first;
    }
    p += known->second.bytes;
  }
  const uint64_t a = FilesSize(m_data->attachments.data(), m_data->attachments.size());
  // The HTML is counted by its size as sent, which HtmlSendBytes works out, and not by the length
  // of the string. Pictures and attachments are passed separately, as raw file sizes.
  if (HtmlMailFits(HtmlSendBytes(m_data->htmlBody), p, a, m_sizeLimit.Bytes())) return TRUE;
  ShowWarning(m_hWnd, kHtmlTooLarge);
  return FALSE;
}

int NXHtmlComposePage::BodyDocumentHeight() { return m_htmlBody.DocumentHeight(); }

// The control answers with the number of pictures and writes their bytes through the pointer.
// Without a window both are 0.
uint64_t NXHtmlComposePage::GetPictureSize(int* count) {
  uint64_t bytes = 0;
  const LRESULT n = m_htmlBody.GetSafeHwnd()
                        ? m_htmlBody.SendMessage(HCM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(&bytes))
                        : 0;
  if (count) *count = static_cast<int>(n);
  return bytes;
}

// Called when the control is about to insert a picture. A *result of 0 lets it in and 1 refuses
// it.
void NXHtmlComposePage::OnInsertCheck(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (m_loading) return;
  auto* n = reinterpret_cast<NXHtmlTextNotify*>(nm);
  const char16_t* begin = n->text;
  // The search stops at the end of the fixed buffer, so a text without a terminator is not read
  // past it. In that case end is the buffer's end, and the path is refused below as possibly cut
  // short.
  const char16_t* end = std::find(begin, begin + kHtmlNotifyTextUnits, u'\0');
  const std::u16string path(begin, end);
  uint64_t size = 0;
  // These refusals are silent; only a broken limit, further down, shows a warning.
  if (end == n->text + kHtmlNotifyTextUnits || !ProbeExclusive(path) || !GetFileSize(path, &size)) {
    *result = 1;
    return;
  }
  int attachments = 0;
  const uint64_t attachmentBytes = AttachmentBytes(&attachments);
  int pictures = 0;
  const uint64_t pictureBytes = GetPictureSize(&pictures);
  // The new picture's size is passed apart from the totals, which cover only what the mail already
  // holds. The account kind changes which warning is shown, not the limit.
  const uint32_t warning =
      PictureInsertVerdict(size, pictureBytes, pictures, attachmentBytes, attachments, m_sizeLimit.Bytes(),
                           IsKAccountSelected() ? kPictureRoomWarningK : kPictureRoomWarning);
  if (warning == 0) return;
  ShowWarning(m_hWnd, warning);
  *result = 1;
}

void NXHtmlComposePage::OnFormatReport(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (!m_format) return;
  // The state takes the report first, so that the bar is updated from the new values.
  m_format->TakeReport(*reinterpret_cast<NXHtmlFormatNotify*>(nm));
  UpdateDecorationBar();
}

void NXHtmlComposePage::AddAttachments() {
  int pictures = 0;
  const uint64_t pictureBytes = GetPictureSize(&pictures);
  // Pictures in the body use up attachment places too: with 2 pictures and 3 listed files, five
  // fewer than kComposeMaxAttachments may be picked.
  const int room = kComposeMaxAttachments - pictures - m_attachList.GetPathCount();
  if (room <= 0) return;
  CStringArray picked;
  if (!SelectAttachmentFiles(m_hWnd, &picked, room)) return;
  std::vector<std::u16string> listed, chosen;
  for (int i = 0; i < m_attachList.GetPathCount(); ++i) listed.push_back(m_attachList.GetPath(i).str());
  for (int i = 0; i < picked.GetSize(); ++i) chosen.push_back(picked.GetAt(i).str());
  const uint32_t roomWarning = IsKAccountSelected() ? kPictureRoomWarningK : kPictureRoomWarning;
  const NXAttachmentPick pick =
      PlanAttachmentPick(listed, chosen, NXComposeSizeLimit{m_sizeLimit.megabytes, roomWarning});
  // A warning from the plan gives up the whole pick, so no file is added in part.
  if (pick.warning != 0) {
    ShowWarning(m_hWnd, pick.warning);
    return;
  }
  // The plan saw only the listed and the chosen files, so the pictures are brought in here. A
  // total equal to the limit still passes, as do kHtmlMailMaxItems - 1 items; one more of either
  // is refused.
  const uint64_t total = FilesSize(listed.data(), listed.size()) + pictureBytes + FilesSize(pick.add.data(), pick.add.size());
  const size_t items = listed.size() + static_cast<size_t>(pictures) + pick.add.size();
  if (total > m_sizeLimit.Bytes() || items > static_cast<size_t>(kHtmlMailMaxItems - 1)) {
    ShowWarning(m_hWnd, roomWarning);
    return;
  }
  for (const auto& path : pick.add) m_attachList.AddAttachment(path.c_str(), -1, true);
  if (!pick.add.empty()) ForceRelayout();
}

void NXHtmlComposePage::Paste() {
  // The body is pasted into by the control itself. The other fields are left to the base class.
  const int kind = GetFocusKind();
  if (kind == kFocusBody || kind == kFocusBodyArea) {
    m_htmlBody.End();
    m_htmlBody.SendMessage(WM_PASTE, 0, 0);
    return;
  }
  NXBaseComposePage::Paste();
}

void NXHtmlComposePage::InsertSignature() {
  if (!m_htmlBody.GetSafeHwnd()) return;
  CHARRANGE selection{};
  // The selection is remembered here and restored at the end, so that typing goes on where it was
  // and not behind the signature.
  m_htmlBody.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  std::u16string signature;
  GetCurrentSignature(&signature);
  InsertPlainText(u"\r\n" + signature);
  m_htmlBody.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

void NXHtmlComposePage::UpdatePictogramPad(CCmdUI* ui) {
  const bool on = GetPictureCharSet(kPadGlyphSize) && !IsAreaSelectionActive() && GetFocusKind() == kFocusSubject;
  if (on) m_padTarget = 0;
  ui->Enable(on);
}

void NXHtmlComposePage::FocusFromTabs() {
  if (!m_htmlBody.GetSafeHwnd()) return;
  m_htmlBody.SetFocus();
  // Back from a decoration button (a picture just inserted): the caret where
  // typing goes on is in view.
  RECT caret;
  if (GetFocusRect(&caret)) EnsureVisible(caret, false);
}

// The page keeps bare pointers, so both objects must outlive their use here or be replaced by
// null. Either may be null: the page then still formats the text, without a bar or a remembered
// state.
void NXHtmlComposePage::SetDecorationBar(CStateDisplayDecorationBar* bar, NXFormatState* state) {
  m_bar = bar;
  m_format = state;
}

void NXHtmlComposePage::UpdateDecorationBar() {
  if (m_bar && m_bar->GetSafeHwnd()) m_bar->Update();
  if (CWnd* tool = GetParent()) tool->SendMessage(WM_NX_UPDATEDECORATIONBAR);
}

// The mask names the properties to take from format; the rest of it is not meant to apply. A
// caller therefore fills in just what its mask covers.
void NXHtmlComposePage::SetCharFormat(uint32_t mask, NXCharFormat* format) {
  m_htmlBody.SendMessage(HCM_SETCHARFORMAT, mask, reinterpret_cast<LPARAM>(format));
}

// The setter is passed as a member pointer and is given 1, so a style is turned on here and not
// toggled. OnResetFormat is the way back to the default format.
void NXHtmlComposePage::SetStyle(uint32_t mask, void (NXCharFormat::*set)(int)) {
  NXCharFormat format;
  (format.*set)(1);
  SetCharFormat(mask, &format);
}

void NXHtmlComposePage::OnBlink() {
  SetStyle(NXCharFormat::kBlink, &NXCharFormat::SetBlink);
  if (m_format) m_format->SetBlink(1);
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnStyle(UINT id) {
  switch (id) {
    case ID_NX_BOLD:
      SetStyle(NXCharFormat::kBold, &NXCharFormat::SetBold);
      if (m_format) m_format->SetWeight(700);
      break;
    case ID_NX_ITALIC:
      SetStyle(NXCharFormat::kItalic, &NXCharFormat::SetItalic);
      if (m_format) m_format->SetItalic(1);
      break;
    case ID_NX_UNDERLINE:
      SetStyle(NXCharFormat::kUnderLine, &NXCharFormat::SetUnderLine);
      if (m_format) m_format->SetUnderline(1);
      break;
    // The message map sends only bold to strikeout here, so what is left after the three cases is
    // strikeout.
    default:
      SetStyle(NXCharFormat::kStrikeOut, &NXCharFormat::SetStrikeOut);
      if (m_format) m_format->SetStrikeOut(1);
      break;
  }
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnFontSize(UINT id) {
  // The map's range ends at ID_NX_SIZE1, which is why 1 is the last choice.
  const int size = id == ID_NX_SIZE7 ? 7 : id == ID_NX_SIZE3 ? 3 : 1;
  NXCharFormat format;
  format.SetFontSize(size);
  SetCharFormat(NXCharFormat::kSize, &format);
  if (m_format) m_format->SetSize(size);
  m_htmlBody.Invalidate();
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnTextColor() {
  // The chooser starts from the present colour. If it is cancelled, neither the control nor
  // m_format changes, but the focus still returns to the body.
  COLORREF color = m_format ? m_format->GetTextColor() : 0;
  if (ChooseHtmlColor(this, kTextColorTitle, &color)) {
    NXCharFormat format;
    format.SetColorRef(color);
    SetCharFormat(NXCharFormat::kColor, &format);
    if (m_format) m_format->SetTextColor(color);
    m_htmlBody.Invalidate();
  }
  FocusBodyAfterDialog();
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnBackColor() {
  COLORREF color = m_format ? m_format->GetBackColor() : NXFormatState::kWhite;
  if (ChooseHtmlColor(this, kBackColorTitle, &color)) {
    // The background goes by a message of its own and not as a character format, so no mask is
    // involved.
    m_htmlBody.SendMessage(HCM_SETBKCOLOR, color, 0);
    if (m_format) m_format->SetBackColor(color);
  }
  FocusBodyAfterDialog();
  UpdateDecorationBar();
}

void NXHtmlComposePage::FocusBodyAfterDialog() {
  // A dialog's end leaves the focus with the sheet; the user goes on typing.
  if (m_htmlBody.GetSafeHwnd()) m_htmlBody.SetFocus();
}

void NXHtmlComposePage::OnAlign(UINT id) {
  const int alignment = AlignmentOf(id);
  m_htmlBody.SendMessage(HCM_SETPARAATTR, static_cast<WPARAM>(-1), alignment);
  if (m_format) m_format->SetAlignment(alignment);
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnParagraph(UINT id) {
  const bool on = id == ID_NX_SCROLLON || id == ID_NX_SWINGON;
  // Attribute 4 is scrolling and 5 is swinging. ID_NX_SWINGOFF, for example, gives on false and
  // attribute 5: the control gets HCM_CLEARPARAATTR with 5, and m_format gets SetSwinging(0).
  const int attribute = id == ID_NX_SCROLLON || id == ID_NX_SCROLLOFF ? 4 : 5;
  m_htmlBody.SendMessage(on ? HCM_SETPARAATTR : HCM_CLEARPARAATTR, static_cast<WPARAM>(-1), attribute);
  if (!m_format) return;
  if (attribute == 4) m_format->SetScrolling(on ? 1 : 0);
  else m_format->SetSwinging(on ? 1 : 0);
}

void NXHtmlComposePage::OnRule() { m_htmlBody.SendMessage(HCM_INSERTRULE, 0, 0); }

// Only the character format goes back to the default. Alignment, scrolling, swinging and the
// background stay, which is why m_format gets ResetCharacter here and the full Reset in
// OnClearAll.
void NXHtmlComposePage::OnResetFormat() {
  NXCharFormat format;
  format.SetDefaultFormat(static_cast<HFONT>(m_pageFont.GetSafeHandle()));
  SetCharFormat(NXCharFormat::kAllMask, &format);
  if (m_format) m_format->ResetCharacter();
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnClearAll() {
  if (!AskYesNo(m_hWnd, kClearAllQuestion, true)) return;
  // The question promises the text goes with the decoration; as one
  // deletion it can be undone.
  m_htmlBody.SendMessage(EM_SETSEL, 0, -1);
  m_htmlBody.SendMessage(WM_CLEAR, 0, 0);
  // With the text gone, the character format, the paragraph attribute and the background are each
  // put back by a separate message. Attribute 1 is the same plain paragraph as kPlainParagraph.
  NXCharFormat format;
  format.SetDefaultFormat(static_cast<HFONT>(m_pageFont.GetSafeHandle()));
  SetCharFormat(NXCharFormat::kAllMask, &format);
  m_htmlBody.SendMessage(HCM_SETPARAATTR, static_cast<WPARAM>(-2), 1);
  m_htmlBody.SendMessage(HCM_SETBKCOLOR, NXFormatState::kWhite, 0);
  m_htmlBody.SendMessage(EM_SETSEL, 0, 0);
  if (m_format) m_format->Reset();
  UpdateDecorationBar();
}

void NXHtmlComposePage::OnPreview() {
  std::u16string html;
  if (m_htmlBody.GetHtml(&html, false)) {
    // The dialog is given the record and not the text, so the HTML has to be in m_data before it
    // opens.
    m_data->htmlBody = std::move(html);
    NXHtmlPreviewDlg preview(this);
    preview.SetRecord(m_data);
    preview.DoModal();
  }
  // Sent on each way out, also when the control gave no HTML and no preview was shown.
  m_htmlBody.SendMessage(HCM_RELEASEHTML, 0, 0);
  FocusBodyAfterDialog();
}

void NXHtmlComposePage::OnInsertPicture() {
  CString path;
  if (ChooseSingleFile(m_hWnd, kPictureTitle, kPictureFolder, kPictureFilter, &path) && !path.IsEmpty()) {
    // Text is selected to be decorated, and the selection is not shown
    // while a button has the focus: the picture goes in after it.
    CHARRANGE selection{};
    m_htmlBody.SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    // Both ends move to the later one: a selection from 4 to 9 becomes a caret at 9, so the
    // selected text is not replaced by the picture.
    selection.cpMin = selection.cpMax = std::max(selection.cpMin, selection.cpMax);
    m_htmlBody.SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    m_htmlBody.SendMessage(HCM_INSERTIMAGE, 0, reinterpret_cast<LPARAM>(path.GetString()));
  }
  FocusBodyAfterDialog();
}

void NXHtmlComposePage::OnTemplate() {
  // An empty body is replaced without asking, as there is no text to lose.
  if (m_htmlBody.GetWindowTextLength() > 0 && !AskYesNo(m_hWnd, kTemplateReplaceQuestion, true)) return;
  NXTemplateFileDlg dialog;
  std::u16string path;
  if (dialog.Run(m_hWnd, kTemplateFolder, &path, false) != 1 || !dialog.Record()) return;
  // The record is reached through the dialog, so the dialog must stay alive until everything has
  // been copied out of it.
  NXComposeData* chosen = dialog.Record();
  // Redrawing is off while the list is emptied and refilled, so the steps in between do not
  // flicker.
  m_attachList.SetRedraw(FALSE);
  m_attachList.DeleteAllAttachments();
  for (const std::u16string& a : chosen->attachments) m_attachList.AddAttachment(a.c_str(), -1, false);
  m_attachList.SetRedraw(TRUE);
  m_data->attachments = chosen->attachments;
  m_htmlBody.SetWindowText(u"");
  // The HTML and its pictures must be in m_data before LoadBody, which reads them from there.
  m_data->htmlBody = chosen->htmlBody;
  m_data->inlineFiles = chosen->inlineFiles;
  LoadBody(TRUE);
  ForceRelayout();
}

void NXHtmlComposePage::OnSaveAsTemplate() {
  // FALSE leaves out the size check, so a template may be stored without a size warning.
  StoreFields(FALSE);
  SaveAsTemplate();
  m_htmlBody.SendMessage(HCM_RELEASEHTML, 0, 0);
}

void NXHtmlComposePage::OnFocusDecoration() {
  if (CWnd* tool = GetParent()) tool->SendMessage(WM_NX_FOCUSDECORATIONBAR);
}

void NXHtmlComposePage::OnUpdateFocusDecoration(CCmdUI* ui) { ui->Enable(GetFocusKind() == kFocusBody); }

void NXHtmlComposePage::OnUpdateByMask(CCmdUI* ui) {
  const int bit = EnableBit(ui->m_nID);
  if (bit < 0) return;
  // Without a format state every bit counts as set. For ID_NX_RULE the bit is 16, so a mask of
  // 0x10000 enables the rule command and 0xFFFF disables it.
  const uint32_t mask = m_format ? m_format->GetEnableMask() : NXFormatState::kEnableAll;
  ui->Enable((mask >> bit) & 1u);
}

// As the callers use it, lost is 1 when a reported field loses the focus and 0 otherwise; input is
// 1 for buttons, commands and the attachment list, and 0 for the text fields.
void NXHtmlComposePage::SendFocusMove(int lost, int input) {
  if (m_htmlBody.GetSafeHwnd()) m_htmlBody.SendMessage(HCM_FOCUSMOVE, lost, input);
}

BOOL NXHtmlComposePage::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  // A nonzero lParam means that a control sent the command; a menu or accelerator sends 0. The
  // control is told of the move before the base class acts on the command, which may open a dialog
  // or change the focus.
  if (lParam) {
    if ((id >= kBccButtonId && id <= kCcButtonId) || id == kSubjectLabelId || id == kToButtonId ||
        id == kAttachButtonId)
      SendFocusMove(0, 1);
    else if (IsFocusReportedField(id) && code == EN_SETFOCUS)
      SendFocusMove(0, 0);
    else if (IsFocusReportedField(id) && code == EN_KILLFOCUS)
      SendFocusMove(1, 0);
  } else if (id == static_cast<int>(ID_NX_ATTACH) || id == static_cast<int>(ID_NX_REMOVEATTACHMENT)) {
    SendFocusMove(0, 1);
  }
  return NXBaseComposePage::OnCommand(wParam, lParam);
}

BOOL NXHtmlComposePage::PreTranslateMessage(MSG* msg) {
  // A message without a window gets id 0, which is meant to match no control. The messages are
  // only watched here: each one still goes on to the base class.
  const int id = msg->hwnd ? ::plat::GetDlgCtrlID(msg->hwnd) : 0;
  if (msg->message == WM_KEYUP && id == kAttachButtonId) SendFocusMove(0, 1);
  if ((msg->message == WM_LBUTTONDOWN || msg->message == WM_SETFOCUS) && id == kAttachListId) SendFocusMove(0, 1);
  return NXBaseComposePage::PreTranslateMessage(msg);
}
