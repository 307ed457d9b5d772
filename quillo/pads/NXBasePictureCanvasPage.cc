/*
 * Runs a message page that shows one address row, a subject row and a square picture canvas in a
 * vertically scrolling dialog. The constructor reads the state words of a stored message, and
 * these later decide which address and which placeholder picture appear. OnInitDialog attaches the
 * controls before it fills them and sets their fonts, because the measured label width is what
 * OnSize needs to place the rows. Commands go to the focused field first; those the page handles
 * itself find their field through FocusedField, which also counts a row's button or label as its
 * field.
 */
#include "quillo/pads/NXBasePictureCanvasPage.h"

#include <algorithm>

#include "platform/drawing/Metrics.h"
#include "platform/drawing/SystemColors.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/MailAddressText.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/PhoneBook.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXBasePictureCanvasPage, NXMessagePage)

namespace {
constexpr uint32_t kFontError = 20504;
constexpr uint32_t kNoAddressWarning = 20139;
constexpr UINT kStartMarking = 40145;
constexpr UINT kEndMarking = 40146;
// The menu bars put up for wParam 1 and 2 of WM_NX_AREASELECT; other values lead back to the
// look's own bar.
constexpr UINT kAreaSelectBar = 176;
constexpr UINT kAreaMarkBar = 177;
// The longest address, in UTF-16 units, that SelectedAddress hands on to the contact functions.
constexpr size_t kContactAddressMax = 64;
}  // namespace

// Cut shares Copy's enabling rule, and both link actions share one. OnCmdMsg offers commands to
// the focused field before this map is searched.
BEGIN_MESSAGE_MAP(NXBasePictureCanvasPage, NXMessagePage)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_VSCROLL()
  ON_WM_ACTIVATE()
  ON_COMMAND(ID_NX_LINKACTION1, OnLinkAction1)
  ON_UPDATE_COMMAND_UI(ID_NX_LINKACTION1, OnUpdateLinkAction)
  ON_COMMAND(ID_NX_LINKACTION2, OnLinkAction2)
  ON_UPDATE_COMMAND_UI(ID_NX_LINKACTION2, OnUpdateLinkAction)
  ON_COMMAND(ID_EDIT_COPY, OnCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
  ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateCopy)
  ON_COMMAND(kStartMarking, OnStartMarking)
  ON_COMMAND(kEndMarking, OnEndMarking)
  ON_WM_CONTEXTMENU()
  ON_MESSAGE(WM_NX_AREASELECT, OnAreaSelectMessage)
END_MESSAGE_MAP()

NXBasePictureCanvasPage::NXBasePictureCanvasPage(NXComposeData* data, const CanvasPageLook& look)
    : NXMessagePage(kCanvasPageTemplate, data), m_look(look) {
  m_canvas.SetCanvasRect(m_canvasRect.left, m_canvasRect.top, m_canvasRect.right, m_canvasRect.bottom);
  // Only a stored message has state words to look up. If the lookup fails, both are zeroed, which
  // LoadFields treats as the case that shows the recipients.
  if (data && !data->newMessage) {
    const auto folder = static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0));
    if (!GetMessageStateFlags(data->messageId, folder, m_stateWords)) m_stateWords[0] = m_stateWords[1] = 0;
  }
}

NXBasePictureCanvasPage::~NXBasePictureCanvasPage() = default;

// The order matters: LoadFields and ApplyFonts work on the attached controls, and
// SetArrowKeyTarget is given window handles that exist only after the subclassing.
BOOL NXBasePictureCanvasPage::OnInitDialog() {
  NXMessagePage::OnInitDialog();
  m_toButton.SubclassDlgItem(kCanvasPageToButton, this);
  m_addressLabel.SubclassDlgItem(kCanvasPageAddressLabel, this);
  m_toField.SubclassDlgItem(kCanvasPageToField, this);
  m_addressField.SubclassDlgItem(kCanvasPageAddressField, this);
  m_line1.SubclassDlgItem(kCanvasPageLine1, this);
  m_subjectLabel.SubclassDlgItem(kCanvasPageSubjectLabel, this);
  m_subjectField.SubclassDlgItem(kCanvasPageSubjectField, this);
  m_line2.SubclassDlgItem(kCanvasPageLine2, this);
  m_canvas.SubclassDlgItem(kCanvasPageCanvas, this);
  // Goes with LoadFields, which puts the recipients in the address field when this word is 0. For
  // other values the label keeps the text it already has.
  if (m_stateWords[1] == 0) m_addressLabel.SetWindowText(u"宛先:");
  // A disabled label takes no mouse or keyboard input.
  m_addressLabel.EnableWindow(FALSE);
  m_subjectLabel.EnableWindow(FALSE);
  LoadFields();
  m_toButton.SetArrowKeyTarget(VK_DOWN, m_subjectField.GetSafeHwnd());
  m_toButton.SetArrowKeyTarget(VK_RIGHT, m_toField.GetSafeHwnd());
  ApplyFonts();
  // One address row is shown; the other takes no room.
  CWnd* const hidden[] = {m_look.toRow ? static_cast<CWnd*>(&m_addressLabel) : &m_toButton,
                          m_look.toRow ? static_cast<CWnd*>(&m_addressField) : &m_toField};
  for (CWnd* w : hidden) {
    w->ShowWindow(SW_HIDE);
    w->MoveWindow(0, 0, 0, 0, FALSE);
  }
  return TRUE;
}

// Fills both address fields, whichever row is shown. Auto-grow is off while each field is filled
// from code and back on afterwards.
void NXBasePictureCanvasPage::LoadFields() {
  NXComposeData& d = *m_data;
  CStringArray to;
  for (const auto& s : d.to) to.Add(CString(s.c_str(), static_cast<int>(s.size())));
  m_toField.SetAutoGrow(false);
  m_toField.SetAddressList(to);
  m_toField.SetAutoGrow(true);
  m_addressField.SetAutoGrow(false);
  // State 0 shows the recipients, 1 and 4 the sender; for other values nothing is put in here.
  if (m_stateWords[1] == 0)
    m_addressField.SetAddressList(to);
  else if (m_stateWords[1] == 1 || m_stateWords[1] == 4)
    m_addressField.InsertAddress(d.from.c_str(), true);
  m_addressField.SetAutoGrow(true);
  m_subjectField.SetAutoGrow(false);
  m_subjectField.SetWindowText(d.subject.c_str());
  m_subjectField.SetAutoGrow(true);
}

// Used at start-up and again by OnActivate after a change of system text size. If the font cannot
// be made, the error is shown and the controls and m_labelWidth stay as they were.
void NXBasePictureCanvasPage::ApplyFonts() {
  if (!m_font.CreateFromSystemSize(false, false)) {
    ShowLibraryError(kFontError, m_hWnd);
    return;
  }
  for (CWnd* w : std::initializer_list<CWnd*>{&m_toField, &m_addressField, &m_subjectField, &m_toButton,
                                              &m_addressLabel, &m_subjectLabel})
    if (w->GetSafeHwnd()) w->SetFont(&m_font, TRUE);
  // The label column is as wide as "差出人:", as on the text pages: the
  // shorter labels ("宛先:", "件名:") keep a gap before their values.
  const RECT label = MeasureControlText(&m_subjectLabel, u"差出人:");
  // LayOutHeaderRow uses this width as the left edge of the fields, so a new value shows only
  // after the rows are laid out again.
  m_labelWidth = label.right - label.left;
}

// Gives a rectangle in screen coordinates, or FALSE with rect untouched when the focus is outside
// the page.
BOOL NXBasePictureCanvasPage::GetFocusRect(RECT* rect) {
  CWnd* focus = CWnd::GetFocus();
  if (!focus || !IsChild(focus)) return FALSE;
  // The second test is needed because FocusedField also answers for a button or label: with the To
  // button focused it returns m_toField, yet the button's own rectangle is wanted.
  if (NXFlexibleEdit* field = FocusedField(); field && CWnd::GetFocus() == field)
    if (field->GetCaretScreenRect(rect)) return TRUE;
  focus->GetWindowRect(rect);
  return TRUE;
}

void NXBasePictureCanvasPage::FocusAddressView() {
  if (m_addressField.GetSafeHwnd()) m_addressField.SetFocus();
}

void NXBasePictureCanvasPage::FocusToButton() {
  if (m_toButton.GetSafeHwnd()) m_toButton.SetFocus();
}

// Drops the first image only; the next one, if there is one, becomes the picture LoadTegakiImage
// shows.
void NXBasePictureCanvasPage::RemoveTegakiImage() {
  NXComposeData& d = *m_data;
  if (d.pictureMail && !d.handwrittenImages.empty()) d.handwrittenImages.erase(d.handwrittenImages.begin());
}

void NXBasePictureCanvasPage::TakeAttachmentAsTegakiImage() {
  NXComposeData& d = *m_data;
  if (!d.pictureMail || d.attachments.empty()) return;
  // The entry is copied before it is erased. It goes to the end of the list while LoadTegakiImage
  // shows the front, so it is the picture shown only if the list was empty.
  d.handwrittenImages.push_back(d.attachments.front());
  d.attachments.erase(d.attachments.begin());
}

void NXBasePictureCanvasPage::LoadTegakiImage() {
  const NXComposeData& d = *m_data;
  if (!d.handwrittenImages.empty()) {
    m_canvas.LoadPicture(d.handwrittenImages.front().c_str());
    return;
  }
  // Without an image, bit 0x8 of the first state word picks between the two placeholder bitmaps.
  m_canvas.DrawBitmapResource((m_stateWords[0] & 0x8) ? kCanvasPartialBitmap : kCanvasNoPictureBitmap);
}

// Asks about the screen, not the page; a square screen counts as landscape.
bool NXBasePictureCanvasPage::IsPortrait() const {
  return GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN);
}

// ---- Scrolling ----

namespace {
struct ScrollState {
  int min = 0, max = 0, page = 0, pos = 0, track = 0;
};
// All values stay 0 when the scroll information cannot be read.
ScrollState ReadScroll(const CWnd* wnd) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ScrollState s;
  if (wnd->GetScrollInfo(SB_VERT, &si, SIF_ALL)) {
    s.min = si.nMin;
    s.max = si.nMax;
    s.page = static_cast<int>(si.nPage);
    s.pos = si.nPos;
    s.track = si.nTrackPos;
  }
  return s;
}
}  // namespace

// Tests where a line-down step would land. A page one larger than the maximum gives max - page =
// -1, so there is nothing to scroll.
bool NXBasePictureCanvasPage::HasScrollRange() const {
  const ScrollState s = ReadScroll(this);
  return std::min(s.max - s.page, s.pos + kCanvasScrollLine) >= 0;
}

// True when a line-down step would leave the position as it is, that is, when it already equals
// max - page.
bool NXBasePictureCanvasPage::IsScrolledToEnd() const {
  const ScrollState s = ReadScroll(this);
  return s.pos == std::min(s.max - s.page, s.pos + kCanvasScrollLine);
}

void NXBasePictureCanvasPage::ScrollToTop() {
  RECT rc{};
  // The rectangle itself is not used; the call only makes sure the focus is within the page.
  // OnVScroll then handles this like a thumb dragged to 0.
  if (GetFocusRect(&rc)) SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
}

void NXBasePictureCanvasPage::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  const ScrollState s = ReadScroll(this);
  // The position arrives as 16 bits and is read as signed, so 0xFFFF becomes -1 and is turned down
  // by the next >= 0 test below.
  const int p = static_cast<int>(static_cast<int16_t>(pos));
  int next = s.pos;
  switch (code) {
    case SB_LINEUP: next = std::max(s.pos - kCanvasScrollLine, s.min); break;
    case SB_LINEDOWN: next = std::min(s.max - s.page, s.pos + kCanvasScrollLine); break;
    // Page steps keep one unit of overlap: with a page of 100, paging down from 0 goes to 99 if
    // the range allows.
    case SB_PAGEUP: next = std::max(s.pos - s.page + 1, s.min); break;
    case SB_PAGEDOWN: next = std::min(s.max - s.page, s.pos + s.page - 1); break;
    case SB_TOP: next = s.min; break;
    case SB_BOTTOM: next = s.max; break;
    case SB_ENDSCROLL: break;
    case SB_THUMBPOSITION:
    // The inner max keeps the upper bound from falling below 0, since std::clamp requires its
    // bounds in order.
    case SB_THUMBTRACK: next = std::clamp(p, 0, std::max(0, s.max - s.page)); break;
    default: next = p; break;
  }
  // A negative target, as when the page exceeds the range, moves nothing. The offset is old minus
  // new: going from 30 to 10 shifts the content down by 20.
  if (next != s.pos && next >= 0) {
    ScrollWindow(0, s.pos - next);
    SetScrollPos(SB_VERT, next, TRUE);
  }
  CDialog::OnVScroll(code, pos, bar);
}

void NXBasePictureCanvasPage::OnSize(UINT type, int cx, int cy) {
  // The rows are laid out only when the size differs from the remembered one. OnActivate clears
  // that size to force a new layout after a font change.
  if (cx != m_clientWidth || cy != m_clientHeight) {
    // Rows stack from the top, each call returning the y for the next, with a one-pixel line after
    // each row.
    int y = LayOutHeaderRow(0, ShownRowField(), ShownRowLabel());
    if (m_line1.GetSafeHwnd()) {
      m_line1.MoveWindow(0, y, cx, 1, TRUE);
      y += 1;
    }
    y = LayOutHeaderRow(y, &m_subjectField, &m_subjectLabel);
    if (m_line2.GetSafeHwnd()) m_line2.MoveWindow(0, y, cx, 1, TRUE);
  }
  CDialog::OnSize(type, cx, cy);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // Line and thumb scrolling end at max - page, so below this limit the end lies at
  // kCanvasScrollMax - cy + kCanvasScrollLine, as long as cy is at least one scroll line.
  si.nMax = kCanvasScrollMax;
  // A page that nearly holds everything still scrolls a line's worth.
  si.nPage = cy + 1 < kCanvasScrollMax ? std::max(cy - kCanvasScrollLine, 0) : cy + 1;
  // Sizing returns the page to the top, matching the unscrolled kCanvasTop at which the canvas is
  // placed below.
  si.nPos = 0;
  SetScrollInfo(SB_VERT, &si, TRUE);
  m_clientWidth = cx;
  m_clientHeight = cy;
  // The bar just set may have narrowed the client area: a scroll bar wider
  // than the margin would cover the canvas's right edge, so it moves left.
  RECT client{};
  GetClientRect(&client);
  // The client width is read afresh, as cx dates from before the bar was set. With five pixels to
  // spare beside the canvas, left is at most 5; with none it is 0.
  const int room = std::max(static_cast<int>(client.right - client.left) - kCanvasSide, 0);
  const int left = std::min(IsPortrait() ? kCanvasLeftPortrait : kCanvasLeftLandscape, room);
  m_canvasRect = RECT{left, kCanvasTop, left + kCanvasSide, kCanvasTop + kCanvasSide};
  if (m_canvas.GetSafeHwnd())
    m_canvas.MoveWindow(left, kCanvasTop, kCanvasSide, kCanvasSide, TRUE);
}

void NXBasePictureCanvasPage::OnPaint() {
  // Made before the early return on purpose: constructing it validates the update region, without
  // which WM_PAINT would keep coming.
  CPaintDC dc(this);
  if (!m_canvas.GetSafeHwnd()) return;
  RECT r{};
  m_canvas.GetWindowRect(&r);
  ScreenToClient(&r);
  const COLORREF line = GetSysColor(COLOR_BTNSHADOW);
  // A one-pixel frame just outside the canvas. The top and bottom strips include the corners, so
  // the side strips span only the canvas height. Taking the rectangle from the window keeps the
  // frame with the canvas when it scrolls.
  const RECT sides[] = {{r.left - 1, r.top - 1, r.right + 1, r.top},
                        {r.left - 1, r.bottom, r.right + 1, r.bottom + 1},
                        {r.left - 1, r.top, r.left, r.bottom},
                        {r.right, r.top, r.right + 1, r.bottom}};
  for (const RECT& side : sides) dc.FillSolidRect(&side, line);
}

void NXBasePictureCanvasPage::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Nothing to do before the font exists, or when the page is being left or is minimized.
  if (!m_font.GetSafeHandle() || state == WA_INACTIVE || minimized) return;
  if (!m_font.IsSystemSizeChanged()) return;
  ApplyFonts();
  // ApplyFonts must come first, for its label width. Clearing the remembered size then makes
  // OnSize lay out the rows although the window has not changed; that also scrolls back to the
  // top.
  m_clientWidth = m_clientHeight = 0;
  RECT rc{};
  GetClientRect(&rc);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
}

// ---- Rows ----

int NXBasePictureCanvasPage::LayOutHeaderRow(int y, CWnd* field, CWnd* label) {
  // A missing field takes no room: the next row starts at the same y.
  if (!field || !field->GetSafeHwnd()) return y;
  RECT client{};
  GetClientRect(&client);
  const int x = m_labelWidth;
  RECT want{0, 0, std::max<int>(client.right - x, 1), 0};
  // The rectangle starts with no height, and the row takes the height this call gives it, at least
  // 1. The label gets the same height.
  field->CalcWindowRect(&want, CWnd::adjustBorder);
  const int height = std::max<int>(want.bottom - want.top, 1);
  field->MoveWindow(x, y, client.right - x, height, TRUE);
  if (label && label->GetSafeHwnd()) label->MoveWindow(0, y, x, height, TRUE);
  return y + height;
}

// Measures the text in the control's current font without drawing it, so fonts must be set before
// the call. A given string replaces the control's own text; with no window or no device context
// the result is empty.
RECT NXBasePictureCanvasPage::MeasureControlText(CWnd* control, const char16_t* shown) {
  RECT rc{0, 0, 0, 0};
  if (!control || !control->GetSafeHwnd()) return rc;
  CString text;
  if (shown) text = shown;
  else control->GetWindowText(text);
  CDC* dc = control->GetDC();
  if (!dc) return rc;
  CFont* old = dc->SelectObject(control->GetFont());
  dc->DrawText(text, &rc, DT_CALCRECT | DT_NOPREFIX | DT_EDITCONTROL);
  // The old font goes back before the context is released, so that the control's font is not left
  // selected in it.
  dc->SelectObject(old);
  control->ReleaseDC(dc);
  return rc;
}

// Measures one letter in the page's font; 0 means no device context was available.
int NXBasePictureCanvasPage::GetLineHeight() {
  RECT client{};
  m_addressField.GetClientRect(&client);
  RECT rc{0, 0, client.right, 0};
  CDC* dc = GetDC();
  if (!dc) return 0;
  CFont* old = dc->SelectObject(&m_font);
  dc->DrawText(u"A", 1, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  dc->SelectObject(old);
  ReleaseDC(dc);
  return rc.bottom - rc.top;
}

// Returns true only if something was cut. For "ab\r\ncd" and n = 3 the last kept character would
// be the CR, so the result is "ab".
bool NXBasePictureCanvasPage::TruncateText(std::u16string* s, size_t n) {
  if (s->size() <= n) return false;
  // Cut before a CR whose LF would be lost.
  s->resize(n > 0 && (*s)[n - 1] == u'\r' ? n - 1 : n);
  return true;
}

bool NXBasePictureCanvasPage::TruncateStringArray(std::vector<std::u16string>* a, size_t n) {
  if (a->size() <= n) return false;
  a->resize(n);
  return true;
}

// ---- Focus and commands ----

NXFlexibleEdit* NXBasePictureCanvasPage::FocusedField() const {
  // A row's button or label stands for its field, so commands still work on the row when one of
  // those has the focus.
  CWnd* focus = CWnd::GetFocus();
  if (!focus) return nullptr;
  const HWND f = focus->GetSafeHwnd();
  auto* self = const_cast<NXBasePictureCanvasPage*>(this);
  if (f == m_toField.GetSafeHwnd() || f == m_toButton.GetSafeHwnd()) return &self->m_toField;
  if (f == m_addressField.GetSafeHwnd() || f == m_addressLabel.GetSafeHwnd()) return &self->m_addressField;
  if (f == m_subjectField.GetSafeHwnd()) return &self->m_subjectField;
  return nullptr;
}

NXAddressView* NXBasePictureCanvasPage::FocusedAddressField() const {
  NXFlexibleEdit* f = FocusedField();
  // Only these two may be cast to NXAddressView; the subject field gives null.
  if (f == &m_toField || f == &m_addressField) return static_cast<NXAddressView*>(f);
  return nullptr;
}

// Moves the selection mode from the reporting field to the focused one. False means nothing was
// moved, and OnAreaSelectMessage then puts the normal menu bar back.
bool NXBasePictureCanvasPage::PassAreaSelectionToFocus(HWND reporter) {
  NXFlexibleEdit* focused = FocusedField();
  if (!focused || focused->GetSafeHwnd() == reporter) return false;
  for (NXFlexibleEdit* f : std::initializer_list<NXFlexibleEdit*>{&m_toField, &m_addressField, &m_subjectField}) {
    if (f->GetSafeHwnd() != reporter) continue;
    // A field that is not in the mode has nothing to pass on, and one that is already marking
    // keeps it.
    if (!f->IsActive() || f->IsMarking()) return false;
    f->End();
    focused->Begin();
    return true;
  }
  return false;
}

void NXBasePictureCanvasPage::OnContextMenu(CWnd*, POINT pt) {
  // Only for the focused field.
  CWnd* focus = CWnd::GetFocus();
  // 0 stands for no menu, either because the focus is elsewhere or because the look names none.
  UINT menuId = 0;
  if (focus == ShownRowField()) menuId = m_look.rowPopup;
  else if (focus == &m_subjectField) menuId = m_look.subjectPopup;
  if (!menuId) return;
  CMenu menu;
  if (!menu.LoadMenu(menuId)) return;
  // The page owns the popup, so a chosen command comes back through OnCmdMsg and reaches the
  // focused field first.
  if (CMenu* popup = menu.GetSubMenu(0)) popup->TrackPopupMenu(TPM_LEFTALIGN, pt.x, pt.y, this);
}

// For values other than 1 and 2, lParam is the reporting field's window. The normal bar returns
// only if the mode was not handed to another field.
LRESULT NXBasePictureCanvasPage::OnAreaSelectMessage(WPARAM wParam, LPARAM lParam) {
  if (wParam == 1)
    CreateMenuBar(kAreaSelectBar);
  else if (wParam == 2)
    CreateMenuBar(kAreaMarkBar);
  else if (!PassAreaSelectionToFocus(reinterpret_cast<HWND>(lParam)))
    CreateMenuBar(m_look.menuBar);
  return 0;
}

BOOL NXBasePictureCanvasPage::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  // The focused field first: its own edit commands.
  CWnd* focus = CWnd::GetFocus();
  // The page itself is excluded because it would call itself without end. The permanent-map test
  // admits only controls with a lasting object of their own, not temporary wrappers, which have no
  // handlers of the control's class.
  if (focus && focus != this && IsChild(focus) && CWnd::FromHandlePermanent(focus->GetSafeHwnd()) == focus &&
      focus->OnCmdMsg(id, code, extra, info))
    return TRUE;
  return NXMessagePage::OnCmdMsg(id, code, extra, info);
}

BOOL NXBasePictureCanvasPage::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }

void NXBasePictureCanvasPage::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

void NXBasePictureCanvasPage::OnCopy() {
  NXFlexibleEdit* f = FocusedField();
  if (!f) return;
  // Selection mode is ended before the field is asked to copy.
  if (f->IsActive()) f->End();
  f->SendMessage(WM_COPY);
}

void NXBasePictureCanvasPage::OnUpdateCopy(CCmdUI* ui) {
  NXFlexibleEdit* f = FocusedField();
  int start = 0, end = 0;
  if (f) f->GetSel(start, end);
  // Enabled only for a selection that is not empty; without a field both ends stay 0.
  ui->Enable(f && start != end);
}

void NXBasePictureCanvasPage::OnStartMarking() {
  NXFlexibleEdit* f = FocusedField();
  // Marking can start only once the field is in selection mode.
  if (f && f->IsActive()) f->StartMarking();
}

void NXBasePictureCanvasPage::OnEndMarking() {
  NXFlexibleEdit* f = FocusedField();
  if (f && f->IsActive()) f->End();
}

// Finds a mail address within the selected text of the focused address field, cut to
// kContactAddressMax: an address of 80 units gives its first 64. On false, *address is left alone.
bool NXBasePictureCanvasPage::SelectedAddress(std::u16string* address) const {
  NXAddressView* f = FocusedAddressField();
  CString text;
  if (!f || !NXAddressView::GetSelectedText(f, text)) return false;
  const std::u16string s = text.str();
  NXAddressRange range{};
  FindMailAddress(s, 0, 0, range, false);
  if (range.length <= 0) return false;
  *address = s.substr(range.start, std::min<size_t>(range.length, kContactAddressMax));
  return true;
}

void NXBasePictureCanvasPage::LinkAction(bool newContact) {
  std::u16string address;
  // Searched again here rather than relying on the menu state, so a command that arrives without a
  // usable selection ends in a warning.
  if (!SelectedAddress(&address)) {
    ShowWarning(m_hWnd, kNoAddressWarning);
    return;
  }
  if (newContact)
    SaveMailAddressToNewContact(m_hWnd, address);
  else
    AddMailAddressToContact(m_hWnd, address);
}

void NXBasePictureCanvasPage::OnLinkAction1() { LinkAction(true); }
void NXBasePictureCanvasPage::OnLinkAction2() { LinkAction(false); }

void NXBasePictureCanvasPage::OnUpdateLinkAction(CCmdUI* ui) {
  std::u16string address;
  // Runs the same search as LinkAction, so the items are enabled just when an address is found.
  ui->Enable(SelectedAddress(&address));
}
