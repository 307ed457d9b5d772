/*
 * Runs the compose page on which a mail is drawn by hand: it fills and reads back the recipient
 * and subject fields, drives the canvas tools and saves the drawing as a JPEG for the mail. The
 * mail itself lives in m_data; OnActivatePage copies it into the fields, and StoreFields copies
 * them back when the page is left, committed or sent. Tool commands change the canvas and, when
 * there is one, the pen state that the menu checks are taken from, then refresh the bar. The
 * recipient field is checked on losing the focus and, when m_validateOnExchange is set, on every
 * saving data exchange.
 */
#include "quillo/pads/NXTegakiComposePage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files/Files.h"
#include "platform/framework/WaitCursor.h"
#include "platform/memory/MemoryStatus.h"
#include "platform/time/Time.h"
#include "platform/windows/Clipboard.h"
#include "platform/windows/Cursor.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ContactAddressChooser.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXClipboardGuard.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXSetImageRotationDlg.h"
#include "quillo/message/NXToolPage.h"
#include "quillo/pads/CStateDisplayTegakiBar.h"
#include "quillo/pads/NXPenColorDlg.h"
#include "quillo/pads/NXTegakiPenState.h"

using namespace plat;

namespace {
constexpr UINT_PTR kRotateTimer = 1;
constexpr UINT kToFieldPopup = 180;
constexpr UINT kSubjectPopup = 162;
constexpr int kSubjectLimit = 128;
constexpr int kToFieldLimit = 29900;

std::vector<std::u16string> AddressesOf(NXAddressView& field) {
  CStringArray list;
  field.GetAddressList(list);
  std::vector<std::u16string> out;
  for (int i = 0; i < list.GetSize(); ++i) out.push_back(list.GetAt(i).str());
  return out;
}

// Digits and the minus sign are ASCII, so widening byte by byte gives the right UTF-16 text.
std::u16string Utf16Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// A failed memory query counts as too little memory, so the rotation is refused rather than tried
// blind. Exactly kRotateMemoryFloor bytes free is also too little.
bool EnoughMemoryToRotate() {
  MemoryStatus status{};
  return GlobalMemoryStatus(&status) && status.availPhys > kRotateMemoryFloor;
}
}  // namespace

BEGIN_MESSAGE_MAP(NXTegakiComposePage, NXBasePictureCanvasPage)
  ON_COMMAND(ID_NX_PEN, OnPen)
  ON_UPDATE_COMMAND_UI(ID_NX_PEN, OnUpdatePen)
  ON_COMMAND(ID_NX_ERASER, OnEraser)
  ON_UPDATE_COMMAND_UI(ID_NX_ERASER, OnUpdateEraser)
  ON_COMMAND(ID_NX_PENCOLOR, OnPenColour)
  ON_COMMAND_RANGE(ID_NX_PENWIDTH2, ID_NX_PENWIDTH10, OnPenWidth)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_PENWIDTH2, ID_NX_PENWIDTH10, OnUpdatePenWidth)
  ON_COMMAND(ID_NX_CLEARCANVAS, OnClear)
  ON_COMMAND(ID_NX_UNDOCANVAS, OnUndo)
  ON_UPDATE_COMMAND_UI(ID_NX_UNDOCANVAS, OnUpdateUndo)
  ON_COMMAND(ID_NX_REDOCANVAS, OnRedo)
  ON_UPDATE_COMMAND_UI(ID_NX_REDOCANVAS, OnUpdateRedo)
  ON_COMMAND(ID_NX_LOADPICTURE, OnLoadPicture)
  ON_COMMAND(ID_NX_SEND, OnSendFromPage)
  ON_COMMAND(ID_NX_ADDADDRESS, OnAddAddress)
  ON_UPDATE_COMMAND_UI(ID_NX_ADDADDRESS, OnUpdateAddAddress)
  ON_COMMAND(kCanvasCmdReplaceAddress, OnReplaceAddress)
  ON_COMMAND(kCanvasCmdAreaSelect, OnAreaSelect)
  ON_UPDATE_COMMAND_UI(kCanvasCmdAreaSelect, OnUpdateAreaSelect)
  ON_COMMAND(ID_EDIT_CUT, OnCut)
  ON_COMMAND(ID_EDIT_PASTE, OnPaste)
  ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
  ON_COMMAND(kCanvasCmdDeleteChar, OnDeleteChar)
  ON_UPDATE_COMMAND_UI(kCanvasCmdDeleteChar, OnUpdateDeleteChar)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_MESSAGE(WM_NX_FIELDWARNING, OnFieldWarning)
  ON_EN_KILLFOCUS(kCanvasPageToField, OnToFieldKillFocus)
END_MESSAGE_MAP()

NXTegakiComposePage::NXTegakiComposePage(NXComposeData* data)
    : NXBasePictureCanvasPage(data, CanvasPageLook{true, kTegakiMenuBar, kToFieldPopup, kSubjectPopup}) {}

NXTegakiComposePage::~NXTegakiComposePage() = default;

// Prepares the mail data before the fields show it, so the order matters: the initial recipient is
// added before EnforceLimits cuts the list, and pictureMail is read before it is forced to 1.
BOOL NXTegakiComposePage::OnInitDialog() {
  NXBasePictureCanvasPage::OnInitDialog();
  NXComposeData& d = *m_data;
  if (d.handwrittenNotice) {
    // The signature InitComposeSender put in the body follows the notice.
    std::u16string body = kHandwrittenNotice;
    // Without an automatic signature the body becomes the notice alone.
    if (IsAutoSignatureEnabled()) body += u"\r\n" + d.textBody;
    d.textBody = body;
  }
  CreateMenuBar(m_look.menuBar);
  if (d.newMessage) {
    std::u16string initial;
    // The fields take it when the tab is shown.
    if (GetInitialMailto(&initial) && !initial.empty()) d.to.push_back(initial);
  }
  // Must come before the assignment below, which would otherwise make each mail look as if it had
  // arrived with a picture.
  if (d.pictureMail) LoadTegakiImage();
  // A picture mail always, even a reply that lost the original's picture.
  d.pictureMail = 1;
  EnforceLimits();
  // The links form the arrow-key order of the page: Left from the recipient field to its button,
  // Down through recipient, subject and canvas, Up from the subject to the button.
  // PreTranslateMessage handles some Up and Down presses first, for scrolling and area selection.
  m_toField.SetLeftFocusWnd(m_toButton.GetSafeHwnd());
  m_toField.SetDownFocusWnd(m_subjectField.GetSafeHwnd());
  m_toField.SetUpFocusWnd(m_canvas.GetSafeHwnd());
  m_subjectField.SetDownFocusWnd(m_canvas.GetSafeHwnd());
  m_subjectField.SetUpFocusWnd(m_toButton.GetSafeHwnd());
  m_toButton.SetMenuOnClick(true);
  return TRUE;
}

// Limits both the controls and the data. The edit limit restrains typing but not text set by the
// program, so the subject and the recipient list are cut in m_data too, before OnActivatePage puts
// them into the fields. Controls that do not exist yet are skipped.
void NXTegakiComposePage::EnforceLimits() {
  NXComposeData& d = *m_data;
  if (m_subjectField.GetSafeHwnd()) m_subjectField.SetLimitText(kSubjectLimit);
  if (m_toField.GetSafeHwnd()) m_toField.SetLimitText(kToFieldLimit);
  TruncateText(&d.subject, kSubjectLimit);
  TruncateStringArray(&d.to, kMaxToAddresses);
}

// Refills both fields from m_data, replacing what they held; edits survive a tab change only
// because OnDeactivatePage stored them first. Auto-growing is off during each refill and back on
// afterwards.
BOOL NXTegakiComposePage::OnActivatePage() {
  CreateMenuBar(m_look.menuBar);
  if (!m_toField.GetSafeHwnd()) return TRUE;
  const NXComposeData& d = *m_data;
  CStringArray to;
  for (const auto& s : d.to) to.Add(CString(s.c_str(), static_cast<int>(s.size())));
  m_toField.SetAutoGrow(false);
  m_toField.Clear();
  m_toField.SetAddressList(to);
  m_toField.SetAutoGrow(true);
  m_subjectField.SetAutoGrow(false);
  m_subjectField.SetWindowText(d.subject.c_str());
  m_subjectField.SetAutoGrow(true);
  return TRUE;
}

BOOL NXTegakiComposePage::OnDeactivatePage() { return StoreFields(FALSE); }

void NXTegakiComposePage::LoadPopupMenu() {
  // The old menu has to go first: the object holds one menu handle, and loading over it would lose
  // the earlier one.
  if (m_popupMenu.GetSafeHmenu()) m_popupMenu.DestroyMenu();
  m_popupMenu.LoadMenu(kTegakiPopupMenu);
}

// Joins the folder and the time's parts without zero padding: year 2001, month 2, day 3, 4:05:06
// gives "200123456". Different times can therefore share a name, and it is the exclusive create in
// SaveTegakiImage that makes the file unique.
std::u16string NXTegakiComposePage::PictureNameFor(const SYSTEMTIME& t) {
  std::u16string name = kVolatileFolder;
  for (int part : {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond}) name += Utf16Number(part);
  return name;
}

// Writes the canvas to a new JPEG and makes it the mail's first handwritten image. FALSE means no
// file of this call is left behind. The picture of an earlier save is deleted at the start, so its
// path is invalid from then on, even if this save fails.
BOOL NXTegakiComposePage::SaveTegakiImage() {
  // What an earlier save left is this page's own.
  DeleteTempImage();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::u16string base = PictureNameFor(now);
  // The results are not checked, since creating a folder that exists fails as well; an unwritable
  // folder shows up at the first open below. The second call drops the last character of
  // kVolatileFolder, which PictureNameFor needs as the separator before the name.
  CreateDirectory(u"\\Application Data");
  CreateDirectory(std::u16string(kVolatileFolder).substr(0, std::u16string(kVolatileFolder).size() - 1));
  // The folder is shared and the name repeats within a second: the file is
  // made new, never taken over; a taken name gets "_2", "_3"...
  std::u16string path;
  // The "x" in the open mode makes it fail on an existing file, so testing and claiming a name are
  // one step. The empty file then holds the name until SaveJpeg fills it. After 999 taken names
  // the save gives up.
  for (int n = 1; n < 1000 && path.empty(); ++n) {
    const std::u16string candidate = n == 1 ? base + u".jpg" : base + u"_" + Utf16Number(n) + u".jpg";
    if (std::FILE* f = WFopen(candidate, u"wbx")) {
      std::fclose(f);
      path = candidate;
    } else if (GetFileAttributes(candidate) == INVALID_FILE_ATTRIBUTES) {
      return FALSE;  // not a taken name: the folder cannot be written
    }
  }
  if (path.empty()) return FALSE;
  if (!m_canvas.SaveJpeg(path.c_str())) {
    // Removes the empty or partly written file that claimed the name.
    DeleteFile(path);
    return FALSE;
  }
  // Set only after a successful save, as DeleteTempImage deletes whatever this path names.
  m_picturePath = path;
  m_tempImagePath = path;
  NXComposeData& d = *m_data;
  if (d.pictureMail && !d.handwrittenImages.empty()) d.handwrittenImages.erase(d.handwrittenImages.begin());
  if (d.handwrittenImages.empty()) d.handwrittenImages.resize(1);
  d.handwrittenImages[0] = path;
  return TRUE;
}

void NXTegakiComposePage::DeleteTempImage() {
  // A moment for the system to let go of the file; a real yield, as the
  // shared clock may stand still.
  std::this_thread::yield();
  // Only the file this page made, and only once.
  if (m_data->pictureMail && !m_picturePath.empty()) DeleteFile(m_picturePath);
  m_picturePath.clear();
  m_tempImagePath.clear();
}

// An uninitialised page has nothing to save and agrees. An inactive page saves only its picture,
// because its fields were stored when it was deactivated. On the active page the fields go first,
// so a rejected address stops the commit before the old picture is deleted and a new one written.
BOOL NXTegakiComposePage::CommitPage(BOOL active, NXToolPage*) {
  if (!IsInitialised()) return TRUE;
  if (!active) return SaveTegakiImage();
  if (!StoreFields(FALSE)) return FALSE;
  return SaveTegakiImage();
}

// UpdateData runs DoDataExchange, which may reject the recipient field; m_data then keeps its old
// recipients and subject. Without a window there is nothing to read, which counts as success.
BOOL NXTegakiComposePage::StoreFields(BOOL) {
  if (!m_hWnd) return TRUE;
  if (!UpdateData(TRUE)) return FALSE;
  m_data->to = AddressesOf(m_toField);
  CString subject;
  m_subjectField.GetWindowText(subject);
  m_data->subject = subject.str();
  return TRUE;
}

void NXTegakiComposePage::FocusFirstField(BOOL focus) {
  // With TRUE as the last parameter, WM_NEXTDLGCTL takes the handle of the control to focus. Going
  // through the dialog this way also keeps its default button in step, which a bare SetFocus would
  // not.
  if (focus && m_toField.GetSafeHwnd()) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_toField.GetSafeHwnd()), TRUE);
}

// The page keeps both pointers without owning them, so they must stay valid while it uses them.
// Either may be null; the tools then work on the canvas alone.
void NXTegakiComposePage::SetPenStateDisplay(CStateDisplayTegakiBar* bar, NXTegakiPenState* pen) {
  m_bar = bar;
  m_pen = pen;
}

// The way back from the tool buttons, the reverse of Down in the subject field in
// PreTranslateMessage: a page scrolled to its end goes up a page before the subject takes the
// focus.
void NXTegakiComposePage::FocusFromToolButtons() {
  if (HasScrollRange() && IsScrolledToEnd()) SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
  if (m_subjectField.GetSafeHwnd()) m_subjectField.SetFocus();
}

void NXTegakiComposePage::RefreshBar() {
  if (m_bar && m_bar->GetSafeHwnd()) m_bar->Refresh();
}

// ---- Drawing tools ----

void NXTegakiComposePage::OnPen() {
  m_canvas.SelectPen();
  if (m_pen) m_pen->mode = kPenModePen;
  RefreshBar();
}

void NXTegakiComposePage::OnEraser() {
  m_canvas.SelectEraser();
  if (m_pen) m_pen->mode = kPenModeEraser;
  RefreshBar();
}

void NXTegakiComposePage::OnPenColour() {
  NXPenColorDlg dlg(this);
  dlg.m_colour = m_pen ? m_pen->colour : m_canvas.penColor();
  dlg.DoModal();
  // The dialog's result is not looked at: OK also closes it, with no colour chosen, and only
  // m_chosen tells the two apart.
  if (!dlg.m_chosen) return;
  m_canvas.SetPenColor(dlg.m_colour);
  if (m_pen) m_pen->colour = dlg.m_colour;
  RefreshBar();
}

void NXTegakiComposePage::OnPenWidth(UINT id) {
  // An id in the mapped range that is neither the 2 nor the 10 command means 5. OnUpdatePenWidth
  // repeats this mapping, and the two must change together or the check mark lands on the wrong
  // width.
  const int width = id == ID_NX_PENWIDTH2 ? 2 : id == ID_NX_PENWIDTH10 ? 10 : 5;
  m_canvas.SetPenWidth(width);
  if (m_pen) m_pen->width = static_cast<uint32_t>(width);
  RefreshBar();
}

void NXTegakiComposePage::OnUpdatePen(CCmdUI* ui) { ui->SetCheck(m_pen && m_pen->mode == kPenModePen); }
void NXTegakiComposePage::OnUpdateEraser(CCmdUI* ui) { ui->SetCheck(m_pen && m_pen->mode == kPenModeEraser); }

void NXTegakiComposePage::OnUpdatePenWidth(CCmdUI* ui) {
  const uint32_t width = ui->m_nID == ID_NX_PENWIDTH2 ? 2 : ui->m_nID == ID_NX_PENWIDTH10 ? 10 : 5;
  ui->SetCheck(m_pen && m_pen->width == width);
}

void NXTegakiComposePage::OnClear() {
  if (AskYesNo(m_hWnd, kClearCanvasQuestion, true)) m_canvas.Clear();
}

void NXTegakiComposePage::OnUndo() { m_canvas.Undo(); }
void NXTegakiComposePage::OnRedo() { m_canvas.Redo(); }
void NXTegakiComposePage::OnUpdateUndo(CCmdUI* ui) { ui->Enable(m_canvas.CanUndo()); }
void NXTegakiComposePage::OnUpdateRedo(CCmdUI* ui) { ui->Enable(m_canvas.CanRedo()); }

// Asks for an angle and reloads the picture from its file already rotated, so `path` must still
// exist. Cancelling, an angle of 0 or too little memory leaves the canvas as it is.
void NXTegakiComposePage::OfferRotation(const std::u16string& path) {
  NXSetImageRotationDlg dlg(this);
  if (dlg.DoModal() != 1 || dlg.m_angle == 0.0f) return;
  if (!EnoughMemoryToRotate()) {
    ShowError(m_hWnd, kNoMemoryToRotate);
    return;
  }
  m_canvas.LoadRotatedPicture(path.c_str(), dlg.m_angle);
}

void NXTegakiComposePage::OnLoadPicture() {
  if (m_canvas.IsModified() && !AskYesNo(m_hWnd, kLoadOverDrawingQuestion, true)) return;
  CStringArray files;
  if (!SelectPictureFile(m_hWnd, &files, 1) || files.GetSize() == 0) return;
  // Repaints what the closed file dialog covered before the load keeps the thread busy.
  UpdateWindow();
  const std::u16string path = files.GetAt(0).str();
  {
    // The block ends the wait cursor before the rotation dialog opens.
    CWaitCursor wait;
    if (!m_canvas.LoadPicture(path.c_str())) {
      ShowError(m_hWnd, kPictureUnreadable);
      return;
    }
  }
  // Paints the loaded picture at once, so that it can be seen behind the question about rotating
  // it.
  m_canvas.Invalidate(FALSE);
  m_canvas.UpdateWindow();
  OfferRotation(path);
}

void NXTegakiComposePage::OnSendFromPage() {
  // Has to come first: the recipient test below reads m_data, not the field. A cc or bcc recipient
  // alone is enough to send.
  if (!StoreFields(FALSE)) return;
  // A mail without a recipient would stay in the outbox for ever.
  const NXComposeData& d = *m_data;
  if (d.to.empty() && d.cc.empty() && d.bcc.empty()) {
    ShowWarning(m_hWnd, kNoRecipientWarning);
    FocusFirstField(TRUE);
    return;
  }
  OnSend();
}

// ---- Addresses ----

bool NXTegakiComposePage::ToFieldHasRoom() {
  m_toField.ValidateAddresses();
  return m_toField.GetAddressCount() < static_cast<int>(kMaxToAddresses);
}

void NXTegakiComposePage::OnAddAddress() {
  if (!ToFieldHasRoom()) return;
  std::u16string address;
  if (!ChooseContactAddress(m_hWnd, &address)) return;
  m_toField.InsertAddress(address.c_str(), true);
  m_pendingWarning = CheckAddressField();
}

void NXTegakiComposePage::OnUpdateAddAddress(CCmdUI* ui) {
  CWnd* focus = CWnd::GetFocus();
  const HWND f = focus ? focus->GetSafeHwnd() : nullptr;
  ui->Enable((f == m_toField.GetSafeHwnd() || f == m_toButton.GetSafeHwnd()) && ToFieldHasRoom());
}

// Replaces the selected address, or inserts a new one when the field lacks the focus or has no
// selection. Only inserting needs room, since a replacement takes the place of what was selected.
void NXTegakiComposePage::OnReplaceAddress() {
  int start = 0, end = 0;
  // Read before the chooser opens, as the chooser takes the focus; after a cancel the same range
  // is selected again.
  m_toField.GetSel(start, end);
  const bool replacing = CWnd::GetFocus() == &m_toField && start != end;
  if (!replacing && !ToFieldHasRoom()) return;
  std::u16string address;
  if (!ChooseContactAddress(m_hWnd, &address)) {
    if (replacing) m_toField.SetSel(start, end);
    return;
  }
  if (replacing)
    m_toField.ReplaceSelectedAddress(address.c_str());
  else
    m_toField.InsertAddress(address.c_str(), false);
  m_pendingWarning = CheckAddressField();
}

// Returns the warning text for the recipient field, empty when it is fine. States 1 and 3 give the
// "no address" text and other non-zero states the "bad address" one; the count is tested only once
// the addresses themselves are valid. The field's text is trimmed on the way, so the call can
// change it.
CString NXTegakiComposePage::CheckAddressField() {
  m_toField.TrimText();
  const int state = m_toField.ValidateAddresses();
  CString problem;
  if (state == 0) {
    if (m_toField.GetAddressCount() > static_cast<int>(kMaxToAddresses)) {
      problem = FormatResourceText(LoadResourceText(kTegakiTooManyAddresses), Utf16Number(kMaxToAddresses)).c_str();
    }
  } else if (state == 1 || state == 3) {
    problem = LoadResourceText(kNoAddressInField).c_str();
  } else {
    problem = LoadResourceText(kBadAddressText).c_str();
  }
  return problem;
}

// Adds the recipient check when data is being saved, not when it is being shown. Fail ends the
// exchange by an exception, which makes UpdateData return FALSE and so stops StoreFields.
void NXTegakiComposePage::DoDataExchange(CDataExchange* dx) {
  NXBasePictureCanvasPage::DoDataExchange(dx);
  if (!m_validateOnExchange || !dx->m_bSaveAndValidate || !m_toField.GetSafeHwnd()) return;
  const CString problem = CheckAddressField();
  if (problem.IsEmpty()) return;
  ShowWarningText(m_hWnd, problem.str());
  dx->PrepareCtrl(kCanvasPageToField);
  dx->Fail();
}

void NXTegakiComposePage::OnToFieldKillFocus() {
  // Taking the focus below takes it from the field again: the warning is
  // already waiting then.
  if (!m_pendingWarning.IsEmpty()) return;
  // Only a move to another control of this page is checked. When the focus leaves the page or the
  // program, a warning would get in the way of the switch.
  CWnd* next = CWnd::GetFocus();
  if (!next || !IsChild(next)) return;
  const CString problem = CheckAddressField();
  if (problem.IsEmpty()) return;
  // Must be set before SetFocus, whose focus change can call this handler again. The message is
  // posted, not sent, so the box opens after the current focus change is over.
  m_pendingWarning = problem;
  SetFocus();
  PostMessage(WM_NX_FIELDWARNING, 0, reinterpret_cast<LPARAM>(m_toField.GetSafeHwnd()));
}

// The text is cleared only after the box closes, so focus changes caused by the box meet the early
// return in OnToFieldKillFocus and start no second warning. The focus then returns to the field
// that was posted along.
LRESULT NXTegakiComposePage::OnFieldWarning(WPARAM, LPARAM lParam) {
  if (!m_pendingWarning.IsEmpty()) ShowWarningText(m_hWnd, m_pendingWarning.str());
  m_pendingWarning.Empty();
  if (lParam) ::plat::SetFocus(reinterpret_cast<HWND>(lParam));
  return 0;
}

// ---- Fields' editing commands ----

void NXTegakiComposePage::OnAreaSelect() {
  NXFlexibleEdit* f = FocusedField();
  if (!f) return;
  if (f->IsActive()) {
    f->End();
  } else {
    f->Begin();
    f->MoveCaretToFirstVisibleLine();
  }
  ScrollToTop();
}

void NXTegakiComposePage::OnUpdateAreaSelect(CCmdUI* ui) {
  NXFlexibleEdit* f = FocusedField();
  ui->SetText(LoadResourceText(f && f->IsActive() ? kAreaSelectEnd : kAreaSelectBegin).c_str());
  ui->Enable(f != nullptr);
}

void NXTegakiComposePage::OnCut() {
  NXFlexibleEdit* f = FocusedField();
  if (!f) return;
  if (f->IsActive()) f->End();
  f->SendMessage(WM_CUT);
}

void NXTegakiComposePage::OnPaste() {
  NXAddressView* field = FocusedAddressField();
  if (!field) return;
  std::u16string text;
  {
    // The guard's block ends before the insertion, so the clipboard is not held while the field
    // changes.
    NXClipboardGuard clipboard(m_hWnd);
    if (!clipboard.GetText(text)) return;
  }
  field->InsertAddress(text.c_str(), true);
}

void NXTegakiComposePage::OnUpdatePaste(CCmdUI* ui) { ui->Enable(IsClipboardFormatAvailable(CF_UNICODETEXT)); }

void NXTegakiComposePage::OnDeleteChar() {
  NXFlexibleEdit* f = FocusedField();
  if (!f) return;
  if (f->IsActive()) f->End();
  // Sent straight to the control, the key does not pass through the message loop and so skips
  // PreTranslateMessage.
  f->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  f->SendMessage(WM_KEYUP, VK_DELETE, 0);
}

void NXTegakiComposePage::OnUpdateDeleteChar(CCmdUI* ui) {
  NXFlexibleEdit* f = FocusedField();
  int start = 0, end = 0;
  if (f) f->GetSel(start, end);
  ui->Enable(f && start != end);
}

// ---- Window ----

void NXTegakiComposePage::OnPaint() {
  // The flag is cleared at once so that only the first paint starts the timer. The rotation
  // question waits for the timer because a modal dialog inside painting would hold up the picture
  // it asks about.
  if (m_data->pictureFromCommandLine) {
    m_data->pictureFromCommandLine = 0;
    SetTimer(kRotateTimer, 1);
    m_oldCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    m_waitCursor = true;
  }
  NXBasePictureCanvasPage::OnPaint();
}

void NXTegakiComposePage::OnTimer(UINT_PTR id) {
  if (id != kRotateTimer) {
    Default();
    return;
  }
  // Stopped before the dialog opens: its own message loop would otherwise deliver the timer again
  // and open a second one.
  KillTimer(kRotateTimer);
  if (m_waitCursor) {
    SetCursor(m_oldCursor);
    m_waitCursor = false;
  }
  if (!m_data->handwrittenImages.empty()) OfferRotation(m_data->handwrittenImages.front());
  FocusToButton();
}

// Handles the keys that scroll the page or carry area selection between fields; other keys go to
// the base class. The recipient field gets its own keys first.
BOOL NXTegakiComposePage::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN) return NXBasePictureCanvasPage::PreTranslateMessage(msg);
  const HWND to = m_toField.GetSafeHwnd();
  const HWND subject = m_subjectField.GetSafeHwnd();
  if (msg->hwnd == to && m_toField.PreTranslateMessage(msg)) return TRUE;
  if (msg->wParam == VK_UP && (msg->hwnd == to || msg->hwnd == subject)) {
    NXFlexibleEdit& field = msg->hwnd == to ? static_cast<NXFlexibleEdit&>(m_toField) : m_subjectField;
    if (!field.IsActive()) {
      // At the end of a scrolling page the first Up only scrolls; the focus moves with a later
      // press.
      if (HasScrollRange() && IsScrolledToEnd()) {
        SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
        return TRUE;
      }
    } else if (msg->hwnd == subject) {
      // Up during area selection in the subject carries the mode over: it ends here and begins
      // again at the start of the recipient field. The caret is set before Begin, so the new
      // selection starts from there.
      m_subjectField.End();
      m_toField.SetFocus();
      m_toField.SetSel(0, 0);
      m_toField.Begin();
      return TRUE;
    }
  }
  if (msg->wParam == VK_DOWN && msg->hwnd == subject) {
    if (!m_subjectField.IsActive()) {
      // Down scrolls first and leaves for the tabs only when there is nothing further down to
      // show.
      if (!HasScrollRange() || IsScrolledToEnd()) {
        if (CWnd* tool = GetParent()) tool->SendMessage(WM_NX_FOCUSTABS);
      } else {
        SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
      }
      return TRUE;
    }
  }
  return NXBasePictureCanvasPage::PreTranslateMessage(msg);
}
