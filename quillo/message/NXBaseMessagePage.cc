/*
 * Runs a mail page on which the header rows and the body scroll under one vertical bar that counts
 * in text lines. Moving forward first pushes the child windows up until the body fills the page
 * and then scrolls rows inside the body; moving back does the reverse. The body therefore leaves
 * its first row only once the header is off the page, and the bar position is always worked out
 * from where the windows stand. Size changes end in UpdateScrollInfo, which sets the bar, while
 * keys, drags and focus changes go through EnsureVisible, which turns a rectangle into a scroll
 * request for OnVScroll. Commands look up the focused control first and act on that field or on
 * the body.
 */
#include "quillo/message/NXBaseMessagePage.h"

#include <algorithm>

#include "platform/controls/Edit.h"
#include "platform/debug/DebugOutput.h"
#include "platform/framework/WaitCursor.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/windows/DialogTemplate.h"
#include "platform/windows/Input.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MailAddressText.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/PhoneBook.h"
#include "quillo/foundation/ScrollFunctions.h"
#include "quillo/pads/NXPictureCharSet.h"

using namespace plat;

namespace {

// The two timer ids belong to this page; OnTimer hands every other id to the base class.
constexpr UINT_PTR kDragTimer = 1;
constexpr UINT_PTR kCaretTimer = 2;
constexpr UINT kDragInterval = 100;
constexpr uint32_t kFontError = 20504;
constexpr uint32_t kNoAddressWarning = 20139;
constexpr UINT kCopy = 57634;
constexpr UINT kCut = 57635;
constexpr UINT kStartMarking = 40145;
constexpr UINT kEndAreaSelection = 40146;
constexpr UINT kNothing = 40100;
constexpr UINT kReadSelection = 40119;
// Counted in UTF-16 units. A longer address is cut to this length, not refused.
constexpr size_t kPhoneBookAddressLength = 64;

// Folds only A to Z, and only in the text, so the prefix must be passed in lower case: "TEL:123"
// matches "tel:", but a prefix "TEL:" would match nothing.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// True as well when a descendant of the window holds the focus, which matters for a body that is
// built from nested windows.
bool HasFocusIn(const CWnd& window) {
  CWnd* focus = CWnd::GetFocus();
  return window.m_hWnd && focus && (focus->m_hWnd == window.m_hWnd || window.IsChild(focus));
}

int Height(const RECT& r) { return r.bottom - r.top; }

// The child's outer rectangle in the parent's client coordinates. The top is negative once the
// child is scrolled above the page, and the scroll arithmetic relies on that sign.
RECT WindowRectIn(const CWnd& parent, const CWnd& child) {
  RECT r;
  child.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

// Builds the wParam of a WM_VSCROLL thumb message. The position travels in the high word and
// OnVScroll reads it back as a signed 16-bit number, so it has to lie in that range.
WPARAM ThumbRequest(WORD code, int position) {
  return MAKEWPARAM(code, static_cast<WORD>(static_cast<int16_t>(position)));
}

}  // namespace

IMPLEMENT_DYNAMIC(NXBaseMessagePage, NXMessagePage)

BEGIN_MESSAGE_MAP(NXBaseMessagePage, NXMessagePage)
  ON_COMMAND_RANGE(ID_NX_LINKACTION1, ID_NX_LINKACTION1, OnSaveToPhoneBook)
  ON_COMMAND_RANGE(ID_NX_LINKACTION2, ID_NX_LINKACTION2, OnSaveToPhoneBook)
  ON_UPDATE_COMMAND_UI(ID_NX_LINKACTION1, OnUpdateSaveToPhoneBook)
  ON_UPDATE_COMMAND_UI(ID_NX_LINKACTION2, OnUpdateSaveToPhoneBook)
  ON_COMMAND(kCopy, OnCopy)
  ON_UPDATE_COMMAND_UI(kCopy, OnUpdateCopyCut)
  ON_UPDATE_COMMAND_UI(kCut, OnUpdateCopyCut)
  ON_COMMAND(ID_NX_SELECTALL, OnSelectAll)
  ON_COMMAND(kStartMarking, OnStartMarking)
  ON_COMMAND(kEndAreaSelection, OnEndAreaSelection)
  ON_COMMAND(kNothing, OnNothing)
  ON_COMMAND(kReadSelection, OnReadSelection)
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

// Releases the table loaded in OnInitDialog. The body came in through the constructor and is not
// deleted here.
NXBaseMessagePage::~NXBaseMessagePage() {
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
}

// The body is bound through the pointer given to the constructor, so whoever creates the page
// decides which kind of control stands at kBodyId. The window handles used elsewhere in the page
// are valid only after this exchange.
void NXBaseMessagePage::DoDataExchange(CDataExchange* dx) {
  NXMessagePage::DoDataExchange(dx);
  DDX_Control(dx, kDateLabelId, m_dateLabel);
  DDX_Control(dx, kDateFieldId, m_dateField);
  DDX_Control(dx, kSenderLabelId, m_senderLabel);
  DDX_Control(dx, kSenderFieldId, m_senderField);
  DDX_Control(dx, kToButtonId, m_toButton);
  DDX_Control(dx, kToFieldId, m_toField);
  DDX_Control(dx, kCcButtonId, m_ccButton);
  DDX_Control(dx, kCcFieldId, m_ccField);
  DDX_Control(dx, kBccButtonId, m_bccButton);
  DDX_Control(dx, kBccFieldId, m_bccField);
  DDX_Control(dx, kSubjectLineId, m_subjectLine);
  DDX_Control(dx, kSubjectLabelId, m_subjectLabel);
  DDX_Control(dx, kSubjectFieldId, m_subjectField);
  DDX_Control(dx, kAttachLineId, m_attachLine);
  DDX_Control(dx, kAttachButtonId, m_attachButton);
  DDX_Control(dx, kAttachListId, m_attachList);
  DDX_Control(dx, kBodyLineId, m_bodyLine);
  DDX_Control(dx, kBodyId, *m_body);
}

// The order matters: the base class creates and binds the controls, then the fonts go in, then the
// content. Field heights follow from the font, so text loaded earlier would be measured with the
// wrong one.
BOOL NXBaseMessagePage::OnInitDialog() {
  NXMessagePage::OnInitDialog();
  m_accelerators = LoadAcceleratorsW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kMessagePageAccelerators));
  ApplyFonts();
  m_attachList.EnsureImageList();
  LoadFields();
  // Targets are window handles, hence set only now that the controls exist. Up and Down walk the
  // buttons as a column, with Up on the To button going round to the body; Right steps from a
  // button into its own field.
  m_toButton.SetArrowKeyTarget(VK_UP, m_body->m_hWnd);
  m_toButton.SetArrowKeyTarget(VK_DOWN, m_ccButton.m_hWnd);
  m_toButton.SetArrowKeyTarget(VK_RIGHT, m_toField.m_hWnd);
  m_ccButton.SetArrowKeyTarget(VK_UP, m_toButton.m_hWnd);
  m_ccButton.SetArrowKeyTarget(VK_DOWN, m_bccButton.m_hWnd);
  m_ccButton.SetArrowKeyTarget(VK_RIGHT, m_ccField.m_hWnd);
  m_bccButton.SetArrowKeyTarget(VK_UP, m_ccButton.m_hWnd);
  m_bccButton.SetArrowKeyTarget(VK_DOWN, m_subjectField.m_hWnd);
  m_bccButton.SetArrowKeyTarget(VK_RIGHT, m_bccField.m_hWnd);
  m_attachButton.SetArrowKeyTarget(VK_UP, m_subjectField.m_hWnd);
  m_attachButton.SetArrowKeyTarget(VK_DOWN, m_body->m_hWnd);
  // Pictogram glyphs in the body's size, both sets.
  if (MailFont* font = m_body->GetFont()) {
    GetPictureCharSet(font->Height());
    GetWebPictureCharSet(font->Height());
  }
  return TRUE;
}

// ---- Fonts ----

BOOL NXBaseMessagePage::ApplyFonts() {
  // On failure the user gets the error and everything below is skipped, so the controls keep their
  // fonts and the label column its width.
  if (!m_pageFont.CreateFromSystemSize(false, false)) {
    ShowLibraryError(kFontError, m_hWnd);
    return FALSE;
  }
  // Controls that a page's template lacks have no window and are passed over. The body is not in
  // the list because it renews its own fonts through UpdateFonts.
  CWnd* fields[] = {&m_dateField, &m_senderField, &m_toField, &m_ccField, &m_bccField, &m_subjectField, &m_attachList,
                    &m_dateLabel, &m_senderLabel, &m_toButton,  &m_ccButton, &m_bccButton, &m_subjectLabel,
                    &m_attachButton};
  for (CWnd* w : fields)
    if (w->m_hWnd) w->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_pageFont.GetSafeHandle()), TRUE);
  m_body->UpdateFonts();
  // The sender label's text, measured in the new font, sets the width of the label column for all
  // labelled rows. Without such a label the rectangle stays empty and the column gets width 0.
  RECT text{0, 0, 0, 0};
  if (m_senderLabel.m_hWnd) {
    CString label;
    m_senderLabel.GetWindowText(label);
    CClientDC dc(&m_senderLabel);
    CFont* old = dc.SelectObject(&m_pageFont);
    dc.DrawText(label.GetString(), label.GetLength(), &text, DT_CALCRECT | DT_NOPREFIX | DT_EDITCONTROL);
    // The old font has to go back into the device context before the context is released at the
    // end of the block.
    dc.SelectObject(old);
  }
  MoveSplitBoundary(text.right - text.left);
  return TRUE;
}

void NXBaseMessagePage::MoveSplitBoundary(int labelWidth) { m_labelWidth = std::max(labelWidth, 0); }

// The system text size can change while another window is in front, so it is compared when the
// page becomes active again. Row heights depend on the font, which is why new fonts are followed
// by the list height and a full layout.
void NXBaseMessagePage::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  NXMessagePage::OnActivate(state, other, minimized);
  if (state == WA_INACTIVE || minimized || !m_pageFont.GetSafeHandle() || !m_pageFont.IsSystemSizeChanged()) return;
  ApplyFonts();
  m_attachList.AdjustHeight();
  ForceRelayout();
}

// The height of one line in the page font is the unit of the scroll bar and of all line counts
// here. It is never below 1, because callers divide by it, even before the body has a window.
int NXBaseMessagePage::LineHeight() {
  if (!m_body->m_hWnd) return 1;
  RECT r{0, 0, 0, 0};
  CClientDC dc(m_body);
  CFont* old = m_pageFont.GetSafeHandle() ? dc.SelectObject(&m_pageFont) : nullptr;
  dc.DrawText(u"A", 1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_EDITCONTROL);
  if (old) dc.SelectObject(old);
  return std::max(1, Height(r));
}

// ---- Loading ----

void NXBaseMessagePage::LoadFields() {
  EnforceLimits();
  CWaitCursor wait;
  // A rich edit control reports none of these events until its mask asks for them; OnBodyScrolled
  // depends on the scroll one.
  m_body->SendMessage(EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_UPDATE | ENM_SCROLL);
  const NXComposeData& d = *m_data;
  // Auto-grow is off while the text changes and comes back on at the end. An early return between
  // the two calls would leave the field with it switched off.
  auto load = [](NXFlexibleEdit& field, const std::u16string& text) {
    field.SetAutoGrow(false);
    field.Expand();
    field.SetWindowText(text.c_str());
    field.SetAutoGrow(true);
  };
  // The old text is emptied before the new list goes in, so loading a second time does not start
  // from the entries of the first.
  auto loadList = [](NXAddressView& field, const std::vector<std::u16string>& list) {
    field.SetAutoGrow(false);
    field.Expand();
    CStringArray entries;
    for (const auto& e : list) entries.Add(e.c_str());
    field.SetWindowText(u"");
    field.SetAddressList(entries);
    field.SetAutoGrow(true);
  };
  load(m_dateField, d.dateDisplay);
  load(m_senderField, d.from);
  loadList(m_toField, d.to);
  loadList(m_ccField, d.cc);
  loadList(m_bccField, d.bcc);
  LoadAttachments();
  load(m_subjectField, d.subject);
  LoadBody(TRUE);
}

// The list's resize notices to the page are held back while it is filled, and switched on again
// afterwards so that later changes do reach the page.
void NXBaseMessagePage::LoadAttachments() {
  CStringArray paths;
  for (const auto& p : m_data->attachments) paths.Add(p.c_str());
  m_attachList.SetNotifyParentOnResize(false);
  m_attachList.SetAttachments(paths, m_data->kindFlag != 0);
  m_attachList.SetNotifyParentOnResize(true);
}

// Takes the record's plain text; the flag passed by LoadFields has no effect in this version of
// the method.
void NXBaseMessagePage::LoadBody(BOOL) { m_body->SetWindowText(m_data->textBody.c_str()); }

// Empties the controls only. The record behind m_data keeps its contents, so a later LoadFields
// brings them back.
void NXBaseMessagePage::ClearFields() {
  for (NXFlexibleEdit* f : {static_cast<NXFlexibleEdit*>(&m_dateField), static_cast<NXFlexibleEdit*>(&m_senderField),
                            static_cast<NXFlexibleEdit*>(&m_toField), static_cast<NXFlexibleEdit*>(&m_ccField),
                            static_cast<NXFlexibleEdit*>(&m_bccField), static_cast<NXFlexibleEdit*>(&m_subjectField)}) {
    f->SetAutoGrow(false);
    f->Expand();
    f->SetWindowText(u"");
    f->SetAutoGrow(true);
  }
  ClearAttachments();
  m_body->SetWindowText(u"");
}

void NXBaseMessagePage::ClearAttachments() {
  m_attachList.SetNotifyParentOnResize(false);
  m_attachList.DeleteAllAttachments();
  m_attachList.SetNotifyParentOnResize(true);
}

// Cuts the text to at most limit UTF-16 units and tells whether anything was removed. A line break
// is not split: with limit 5, "abcd\r\nx" would end in a lone \r, so the cut moves to 4 and leaves
// "abcd". Text of exactly the limit stays as it is.
bool NXBaseMessagePage::CutAtCharacterLimit(std::u16string* text, size_t limit) {
  if (text->size() <= limit) return false;
  size_t cut = limit;
  if (cut > 0 && (*text)[cut - 1] == u'\r') --cut;
  text->resize(cut);
  return true;
}

// Gives the window the whole client size of the page, not just the space left below y. In a page
// 200 high, a window stacked at 60 reaches down to 260, and the part below the edge is reached by
// scrolling. The return value is where the next window would start.
int NXBaseMessagePage::StackWindow(int y, CWnd* window) {
  RECT client;
  GetClientRect(&client);
  window->MoveWindow(0, y, client.right, client.bottom, TRUE);
  return y + client.bottom;
}

// Places one row and returns the y of the next. With a client width of 240 and a label column of
// 50, the field starts at 50 and is 190 wide; without a label it takes the full width.
int NXBaseMessagePage::LayOutHeaderRow(int y, CWnd* field, CWnd* label) {
  RECT client;
  GetClientRect(&client);
  const int left = label ? m_labelWidth : 0;
  // The width is applied first with a dummy height of 1, because the height the field asks for
  // next depends on how its text wraps at that width.
  field->MoveWindow(left, y, std::max(1, int(client.right) - left), 1, FALSE);
  RECT wanted{0, 0, 0, 0};
  field->CalcWindowRect(&wanted, CWnd::adjustBorder);
  const int height = std::max(1, Height(wanted));
  field->MoveWindow(left, y, std::max(1, int(client.right) - left), height, TRUE);
  if (label) label->MoveWindow(0, y, left, height, TRUE);
  return y + height;
}

// Stored sizes of -1 match no real client area, so a comparison with them sees a change. The
// message is sent, not posted: the layout is done when this returns, and UpdateScrollInfo has
// stored the true size again.
void NXBaseMessagePage::ForceRelayout() {
  if (!m_hWnd) return;
  m_storedWidth = m_storedHeight = -1;
  RECT client;
  GetClientRect(&client);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

// Differs from ForceRelayout by the flag, which makes UpdateScrollInfo also bring the focused spot
// into view. The size message must be sent, since the flag is dropped right after the call.
LRESULT NXBaseMessagePage::OnRelayout(WPARAM, LPARAM) {
  m_relayout = TRUE;
  RECT client;
  GetClientRect(&client);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  m_relayout = FALSE;
  return 0;
}

LRESULT NXBaseMessagePage::OnMsgBoxState(WPARAM open, LPARAM) {
  m_msgBoxOpen = static_cast<BOOL>(open);
  return 0;
}

// ---- Focus ----

NXAddressView* NXBaseMessagePage::GetFocusedAddressField() {
  CWnd* focus = GetFocus();
  if (!focus) return nullptr;
  const HWND f = focus->m_hWnd;
  // A row's button or label stands for its field, so an address command works with the focus on
  // either of them.
  if (f == m_toField.m_hWnd || f == m_toButton.m_hWnd) return &m_toField;
  if (f == m_ccField.m_hWnd || f == m_ccButton.m_hWnd) return &m_ccField;
  if (f == m_bccField.m_hWnd || f == m_bccButton.m_hWnd) return &m_bccField;
  if (f == m_senderField.m_hWnd || f == m_senderLabel.m_hWnd) return &m_senderField;
  return nullptr;
}

// Unlike GetFocusedAddressField, this accepts only the edit fields themselves, including subject
// and date; a focused button or label gives null.
NXFlexibleEdit* NXBaseMessagePage::GetFocusedEditField() {
  CWnd* focus = GetFocus();
  if (!focus) return nullptr;
  for (NXFlexibleEdit* f : {static_cast<NXFlexibleEdit*>(&m_toField), static_cast<NXFlexibleEdit*>(&m_ccField),
                            static_cast<NXFlexibleEdit*>(&m_bccField), static_cast<NXFlexibleEdit*>(&m_senderField),
                            static_cast<NXFlexibleEdit*>(&m_subjectField), static_cast<NXFlexibleEdit*>(&m_dateField)})
    if (f->m_hWnd && f->m_hWnd == focus->m_hWnd) return f;
  return nullptr;
}

NXMailRichEditCtrl* NXBaseMessagePage::GetFocusedBody() { return HasFocusIn(*m_body) ? m_body : nullptr; }

NXFlatButton* NXBaseMessagePage::GetFocusedLabel() {
  CWnd* focus = GetFocus();
  if (!focus) return nullptr;
  for (NXFlatButton* b : {&m_dateLabel, &m_senderLabel, static_cast<NXFlatButton*>(&m_toButton),
                          static_cast<NXFlatButton*>(&m_ccButton), static_cast<NXFlatButton*>(&m_bccButton),
                          &m_subjectLabel, static_cast<NXFlatButton*>(&m_attachButton)})
    if (b->m_hWnd && b->m_hWnd == focus->m_hWnd) return b;
  return nullptr;
}

// A focused field answers before the body is asked. With the focus on a button, on the attachment
// list or outside the page, the answer is false.
bool NXBaseMessagePage::IsAreaSelectionActive() {
  if (NXFlexibleEdit* f = GetFocusedEditField()) return f->IsActive();
  if (NXMailRichEditCtrl* b = GetFocusedBody()) return b->IsActive();
  return false;
}

// The area variants exist only for the subject and the body; an address field gives the same kind
// in either state. The date field, the labels and the address buttons report kFocusNone.
int NXBaseMessagePage::GetFocusKind() {
  CWnd* focus = GetFocus();
  if (!focus) return kFocusNone;
  const HWND f = focus->m_hWnd;
  if (f == m_subjectField.m_hWnd) return m_subjectField.IsActive() ? kFocusSubjectArea : kFocusSubject;
  if (f == m_toField.m_hWnd || f == m_ccField.m_hWnd || f == m_bccField.m_hWnd || f == m_senderField.m_hWnd)
    return kFocusAddress;
  if (f == m_attachButton.m_hWnd) return kFocusAttachButton;
  if (f == m_attachList.m_hWnd) return kFocusAttachList;
  if (GetFocusedBody()) return m_body->IsActive() ? kFocusBodyArea : kFocusBody;
  return kFocusNone;
}

// Finds the rectangle that should stay in sight for the focused control: the caret in a field or
// in the body, the selected entry in the attachment list, otherwise the control itself. FALSE
// means the focus is outside the page or there is no caret to show. EnsureVisible compares the
// result with screen coordinates.
BOOL NXBaseMessagePage::GetFocusRect(RECT* rect) {
  CWnd* focus = GetFocus();
  if (!focus || !IsChild(focus)) return FALSE;
  if (NXFlexibleEdit* f = GetFocusedEditField()) return f->GetCaretScreenRect(rect) ? TRUE : FALSE;
  if (focus->m_hWnd == m_attachList.m_hWnd) {
    const int item = m_attachList.GetSelectedIndex();
    if (item >= 0 && m_attachList.GetItemRect(item, rect, LVIR_BOUNDS)) {
      // List item rectangles come in the list's client coordinates and have to be converted for
      // the callers.
      m_attachList.ClientToScreen(rect);
      return TRUE;
    }
    m_attachList.GetWindowRect(rect);
    return TRUE;
  }
  if (GetFocusedBody()) return m_body->GetCaretScreenRect(rect) ? TRUE : FALSE;
  if (NXFlatButton* label = GetFocusedLabel()) {
    label->GetFocusRect(rect);
    return TRUE;
  }
  focus->GetWindowRect(rect);
  return TRUE;
}

// Moves the focus one field back when wParam is 1 and forward for any other value. Fields that are
// hidden or disabled are left out of the order as it is built. The result is FALSE when the focus
// is on none of the listed windows, such as a button.
LRESULT NXBaseMessagePage::OnFocusNeighbour(WPARAM previous, LPARAM) {
  std::vector<CWnd*> order;
  if (m_dateField.IsWindowVisible()) order.push_back(&m_dateField);
  if (m_senderField.IsWindowEnabled()) order.push_back(&m_senderField);
  order.push_back(&m_toField);
  if (m_ccField.IsWindowEnabled()) order.push_back(&m_ccField);
  if (m_bccField.IsWindowVisible()) order.push_back(&m_bccField);
  if (m_subjectField.IsWindowEnabled()) order.push_back(&m_subjectField);
  order.push_back(m_body);
  CWnd* focus = GetFocus();
  if (!focus) return FALSE;
  auto at = std::find_if(order.begin(), order.end(), [&](CWnd* w) { return w->m_hWnd == focus->m_hWnd; });
  if (at == order.end()) return FALSE;
  const auto index = at - order.begin();
  // The ends hold and do not wrap: with To, Cc, Subject and body in the order, going forward from
  // the body gives min(4, 3) = 3, the body again.
  const auto next = previous == 1 ? std::max<ptrdiff_t>(index - 1, 0)
                                  : std::min<ptrdiff_t>(index + 1, static_cast<ptrdiff_t>(order.size()) - 1);
  CWnd* target = order[static_cast<size_t>(next)];
  // Has to come before SetFocus, because PassAreaSelection takes its source from the window that
  // has the focus now. Staying on the same field must not end and restart its selection.
  if (target != *at) PassAreaSelection(target);
  target->SetFocus();
  return TRUE;
}

namespace {
// Null for any window that is neither kind of control. A null pointer is fine too, since
// dynamic_cast passes it through, and FromHandlePermanent may return one.
NXAreaSelector* SelectorOf(CWnd* w) {
  if (auto* edit = dynamic_cast<NXFlexibleEdit*>(w)) return edit;
  if (auto* body = dynamic_cast<NXMailRichEditCtrl*>(w)) return body;
  return nullptr;
}
}  // namespace

// Hands a running area selection from the focused control to the next one. Nothing happens unless
// both can select areas and the focused one is doing so.
void NXBaseMessagePage::PassAreaSelection(CWnd* to) {
  CWnd* focus = GetFocus();
  NXAreaSelector* from = focus ? SelectorOf(CWnd::FromHandlePermanent(focus->m_hWnd)) : nullptr;
  NXAreaSelector* target = SelectorOf(to);
  if (!from || !target || !from->IsActive()) return;
  from->End();
  target->Begin();
}

RECT NXBaseMessagePage::VisibleScreenRect() const {
  RECT client;
  GetClientRect(&client);
  ClientToScreen(&client);
  return client;
}

// A field counts as on screen when at least one text line of it shows, or all of it if it is lower
// than a line. With lines of 16, a field 40 high of which 10 show does not count, while one 12
// high shown whole does.
bool NXBaseMessagePage::IsOnScreen(CWnd* window) {
  if (!window->m_hWnd || !window->IsWindowVisible() || !window->IsWindowEnabled()) return false;
  RECT r, shown;
  window->GetWindowRect(&r);
  const RECT visible = VisibleScreenRect();
  if (!IntersectRect(&shown, &r, &visible)) return false;
  return Height(shown) >= std::min(LineHeight(), Height(r));
}

// Goes through the fields from top to bottom and falls back to the body when no header row is far
// enough in view.
CWnd* NXBaseMessagePage::FirstFieldOnScreen() {
  for (CWnd* w : {static_cast<CWnd*>(&m_dateField), static_cast<CWnd*>(&m_senderField), static_cast<CWnd*>(&m_toField),
                  static_cast<CWnd*>(&m_ccField), static_cast<CWnd*>(&m_subjectField)})
    if (IsOnScreen(w)) return w;
  return m_body;
}

// ---- Scrolling ----

CWnd* NXBaseMessagePage::HeaderReference() {
  // The field returned marks the top of the header, from which all header distances are measured.
  // An empty date field does not qualify, even when it is visible.
  if (m_dateField.m_hWnd && m_dateField.IsWindowVisible() && m_dateField.GetWindowTextLength() > 0)
    return &m_dateField;
  // A page that hides the sender row (compose) starts with the To row; the
  // hidden field is not laid out and would leave the header's top uncounted.
  if (m_senderField.m_hWnd && !(m_senderField.GetStyle() & WS_VISIBLE)) return &m_toField;
  return &m_senderField;
}

// Counts scroll rows of the page's line height, which need not be the body's own text lines. 0
// also stands for a body without a window.
int NXBaseMessagePage::BodyFirstVisibleLine() { return m_body->m_hWnd ? m_body->FirstScrollRow(LineHeight()) : 0; }

int NXBaseMessagePage::BodyLineCount() { return m_body->ScrollRowCount(LineHeight()); }

int NXBaseMessagePage::BodyVisibleLines() {
  // A body taller than the page shows no more than the page does.
  RECT client, page;
  m_body->GetClientRect(&client);
  GetClientRect(&page);
  // Counts whole lines only: a body 260 high in a page of 200 with lines of 16 gives 200 / 16 =
  // 12.
  return std::min(Height(client), Height(page)) / LineHeight();
}

// The document height is rounded up to lines, so 100 pixels at 16 per line count as 7. A control
// that reports no height is measured by its row count instead.
int NXBaseMessagePage::BodyRangeLines() {
  const int lh = LineHeight();
  if (const int document = BodyDocumentHeight(); document > 0) return (document + lh - 1) / lh;
  return BodyLineCount();
}

int NXBaseMessagePage::BodyTop() const { return WindowRectIn(*this, *m_body).top; }

int NXBaseMessagePage::HeaderLines() {
  CWnd* reference = HeaderReference();
  if (!reference->m_hWnd) return 0;
  // A part line counts whole, so the range reaches the body's last line.
  const int lh = LineHeight();
  // Both windows move together when the children scroll, so this distance does not depend on the
  // scroll position. A header from -20 to a body top of 45 is 65 pixels, which at 16 per line
  // makes 5 lines.
  const int distance = BodyTop() - WindowRectIn(*this, *reference).top;
  return std::max(0, (distance + lh - 1) / lh);
}

// A positive dy moves the child windows down, which shows more of the header.
void NXBaseMessagePage::ScrollChildren(int dy) {
  if (dy != 0) ::ScrollChildren(m_hWnd, dy);
}

// Positive n goes back towards the start of the message, negative n on towards its end. The way is
// split between the body's rows and the child windows, and a call that uses up one part calls
// itself for the rest. The scroll bar is not updated here; that is left to the caller.
void NXBaseMessagePage::ScrollByLines(int n) {
  if (n == 0) return;
  const int lh = LineHeight();
  if (n > 0) {
    const int first = BodyFirstVisibleLine();
    if (first == 0) {
      const int back = -WindowRectIn(*this, *HeaderReference()).top;  // pixels to the header's top
      if (back <= 0) return;
      int dy = n * lh;
      // A rest smaller than a line is taken along, so that the header's top ends flush with the
      // page. With lines of 16 and n = 2, 50 hidden pixels move by 32, but 40 hidden pixels move
      // by the full 40 because only 8 would remain.
      if (dy > back || back - dy < lh) dy = back;
      ScrollChildren(dy);
    } else if (n > first) {
      // Rows of the body come back before any header does: with n = 3 and the body one row down,
      // one row goes here and the next call moves the header by two lines.
      m_body->ScrollRows(-first, lh);
      ScrollByLines(n - first);
    } else {
      m_body->ScrollRows(-n, lh);
    }
    return;
  }
  const int m = -n;
  // How far the children can still move up: until the body's top is at the
  // page's top, or, for a body taller than the page, its bottom at the
  // page's bottom.
  RECT client;
  GetClientRect(&client);
  const int room = std::max(BodyTop(), static_cast<int>(WindowRectIn(*this, *m_body).bottom - client.bottom));
  if (room > 0) {
    if (room - m * lh > 0) {
      ScrollChildren(-m * lh);
    } else {
      ScrollChildren(-room);
      // The pixels just moved are counted in lines, rounded up. With m = 5, room 40 and lines of
      // 16, the children move by 40, that counts as 3 lines, and the body scrolls the other 2.
      const int used = (room + lh - 1) / lh;
      if (m > used) ScrollByLines(-(m - used));
    }
  } else {
    m_body->ScrollRows(m, lh);
  }
}

// Works out the new position in lines, moves the content by the difference and then sets the bar.
// The last position is the range less the visible lines, so the end of the message stops at the
// bottom of the page.
void NXBaseMessagePage::OnVScroll(UINT code, UINT pos, CWnd* bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(SB_VERT, &si);
  const int p = si.nPos, low = si.nMin, high = si.nMax;
  const int v = BodyVisibleLines();
  const int last = std::max(low, high - v);
  int next = p;
  switch (code) {
    case SB_LINEUP: next = std::max(low, p - 1); break;
    case SB_LINEDOWN: next = std::min(p + 1, last); break;
    // A page step keeps one line of the old view: with 10 visible lines, position 20 goes up to 11
    // or down to 29.
    case SB_PAGEUP: next = std::max(low, p - v + 1); break;
    case SB_PAGEDOWN: next = std::min(p + v - 1, last); break;
    case SB_TOP: next = low; break;
    case SB_BOTTOM: next = last; break;
    case SB_THUMBPOSITION:
    // The clamp also serves EnsureVisible, which may ask for a position past the end.
    case SB_THUMBTRACK: next = std::clamp(static_cast<int>(static_cast<int16_t>(pos)), 0, std::max(0, last)); break;
    default: break;
  }
  if (next != p) {
    // ScrollByLines counts backwards as positive, hence old minus new.
    ScrollByLines(p - next);
    SetScrollPos(SB_VERT, next, TRUE);
  }
  NXMessagePage::OnVScroll(code, pos, bar);
}

// The body can scroll by itself, for instance when its caret moves. Once it has left its first row
// the header must be off the page, so the children are pulled up until the body's top meets the
// page's top, and the bar follows. During a layout the positions are not final and the notice is
// ignored.
void NXBaseMessagePage::OnBodyScrolled() {
  if (m_layoutInProgress) return;
  const int first = BodyFirstVisibleLine();
  if (first > 0 && BodyLineCount() > BodyVisibleLines()) {
    const int top = BodyTop();
    if (top > 0) ScrollChildren(-top);
  }
  SetScrollPos(SB_VERT, first + HeaderLines(), TRUE);
}

void NXBaseMessagePage::OnSize(UINT type, int cx, int cy) {
  NXMessagePage::OnSize(type, cx, cy);
  // The scroll data is read from the windows' places, so the base class handles the new size
  // first.
  UpdateScrollInfo();
}

// The header lines scrolled off while the body shows its first line, else
// all header lines and the body's.
int NXBaseMessagePage::ScrollPositionNow() {
  const int first = BodyFirstVisibleLine();
  // Only header lines that are gone completely count: a header top of -40 with lines of 16 gives
  // position 2.
  if (first == 0) return std::max(0, -WindowRectIn(*this, *HeaderReference()).top / LineHeight());
  return HeaderLines() + first;
}

// Gives the bottom edge in the page's client coordinates. False means that the last line begins
// above the body's top, so the value is not the end of something on view.
bool NXBaseMessagePage::BodyLastLineBottom(int* bottom) {
  // A body shown whole ends with its document: a picture's line is taller
  // than a line of text.
  if (const int document = BodyDocumentHeight(); document > 0) {
    *bottom = BodyTop() + document;
    return true;
  }
  const int lastLine = std::max(0, m_body->GetLineCount() - 1);
  const auto start = m_body->SendMessage(EM_LINEINDEX, static_cast<WPARAM>(lastLine));
  POINTL at{0, 0};
  // In the rich edit form of this message wParam points to the point to fill and lParam is the
  // character index.
  m_body->SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), start);
  *bottom = BodyTop() + at.y + LineHeight();
  return at.y >= 0;
}

// Brings the bar into line with the windows after a layout and, when m_relayout is set, corrects
// the view as well. The new client size is stored at the very end.
void NXBaseMessagePage::UpdateScrollInfo() {
  if (!m_body->m_hWnd) return;
  const int lh = LineHeight();
  // Restores the rule that a body scrolled past its first row starts exactly at the page's top. A
  // layout can have moved it either way, so unlike in OnBodyScrolled both signs are corrected.
  if (BodyFirstVisibleLine() > 0) {
    const int top = BodyTop();
    if (top != 0) ScrollChildren(-top);
  }
  const int position = ScrollPositionNow();
  const int visible = BodyVisibleLines();
  // Showing or hiding the bar changes the page's width, and a picture
  // scaled to the width changes the range: the layout that a change of the
  // bar causes keeps the bar (disabled when nothing scrolls), so that the two
  // do not chase each other.
  UINT mask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The counter is raised round SetScrollInfo, so it tells how deeply this method is nested in the
  // size messages that call sets off. The first nested pass sees 1 and may still show or hide the
  // bar; the next one sees 2 and may not.
  if (m_settingScrollInfo > 1) mask |= SIF_DISABLENOSCROLL;
  // The system lets the position reach the maximum less the page plus 1. With a page of visible +
  // 1 that is the maximum less the visible lines, the same end OnVScroll uses: 5 header and 30
  // body lines with 10 visible end at 25.
  SCROLLINFO si{sizeof(SCROLLINFO), mask, 0, HeaderLines() + BodyRangeLines(), static_cast<UINT>(visible + 1),
                position, 0};
  ++m_settingScrollInfo;
  SetScrollInfo(SB_VERT, &si, FALSE);
  --m_settingScrollInfo;

  // Without the flag the view stays where it is, so an ordinary size change does not pull it to
  // the caret.
  if (m_relayout) {
    RECT client;
    GetClientRect(&client);
    int lastBottom = 0;
    const bool lastOnScreen = BodyLastLineBottom(&lastBottom) && lastBottom <= client.bottom;
    if (lastOnScreen && lastBottom < client.bottom) {
      // Blank space below the body's last line: back by the whole lines
      // that fit into it, as far as the page can go.
      ScrollByLines((client.bottom - lastBottom) / lh);
      si.fMask = SIF_POS;
      si.nPos = ScrollPositionNow();
      SetScrollInfo(SB_VERT, &si, TRUE);
      // The focused field outranks the blank space: a short page (the input
      // panel up) may show the body's end while the field with the caret
      // stands above its top.
      RECT focus;
      if (GetFocusRect(&focus)) EnsureVisible(focus, false);
    } else {
      RECT rect;
      bool caretLine = false;
      if (!GetFocusRect(&rect)) {
        if (!m_body->GetCaretScreenRect(&rect)) rect = RECT{0, 0, 0, 0};
        const RECT visibleRect = VisibleScreenRect();
        // With the bottom capped at the page's edge, EnsureVisible cannot scroll forward for this
        // caret; it can only go back to one that lies above the page.
        rect.bottom = std::min(rect.bottom, visibleRect.bottom);
        caretLine = true;
      }
      // For the focused control the request is posted, so the scroll runs after this layout has
      // finished. For the body's caret without focus it is sent and takes effect at once.
      EnsureVisible(rect, !caretLine);
    }
  }
  RECT client;
  GetClientRect(&client);
  m_storedWidth = client.right;
  m_storedHeight = client.bottom;
}

// Scrolls by as many lines as the screen rectangle lies outside the page and returns whether it
// asked for a scroll. With lines of 16, a bottom 30 pixels too low gives 31 / 16 + 1 = 2, and a
// top 10 pixels too high gives -11 / 16 - 1 = -1. A rectangle that already starts within a line of
// the page's top is not moved up, however tall it is.
bool NXBaseMessagePage::EnsureVisible(const RECT& rect, bool post) {
  const int lh = LineHeight();
  const RECT visible = VisibleScreenRect();
  int lines = 0;
  if (rect.bottom > visible.bottom && rect.top > visible.top + lh)
    lines = (rect.bottom - visible.bottom + 1) / lh + 1;
  else if (rect.top < visible.top && rect.bottom < visible.bottom - lh)
    lines = (rect.top - visible.top - 1) / lh - 1;
  if (lines == 0) return false;
  // A header field can come into view only while the body stands at its first row, so the body is
  // brought back first. This also puts the body's caret at its start, hence the test that the body
  // does not have the focus.
  if (lines < 0 && !GetFocusedBody()) {
    m_body->SetSel(0, 0);
    const int first = BodyFirstVisibleLine();
    if (first > 0) m_body->ScrollRows(-first, lh);
  }
  // Only the lower end is limited here; OnVScroll cuts a position beyond the last one.
  const int target = std::max(0, GetScrollPos(SB_VERT) + lines);
  if (post)
    PostMessage(WM_VSCROLL, ThumbRequest(SB_THUMBPOSITION, target));
  else
    SendMessage(WM_VSCROLL, ThumbRequest(SB_THUMBPOSITION, target));
  return true;
}

// ---- Keys and the mouse ----

BOOL NXBaseMessagePage::PreTranslateMessage(MSG* msg) {
  // The controls see the message before the accelerators do, so a key that one of them handles
  // itself never turns into a page command.
  for (CWnd* w : {static_cast<CWnd*>(&m_toField), static_cast<CWnd*>(&m_ccField), static_cast<CWnd*>(&m_bccField),
                  static_cast<CWnd*>(&m_attachList), static_cast<CWnd*>(m_body)})
    if (w->m_hWnd && w->PreTranslateMessage(msg)) return TRUE;
  if (m_accelerators && TranslateAcceleratorW(m_hWnd, m_accelerators, msg)) return TRUE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_PRIOR || msg->wParam == VK_NEXT)) {
    // The page keys move the whole message, header included, whichever control has the focus.
    SendMessage(WM_VSCROLL, msg->wParam == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN);
    return TRUE;
  }
  // Ctrl+Home and Ctrl+End go to the message's start and its end; in a body
  // being written the caret goes there first, and stays in sight where the
  // page is too short for both (the input panel up).
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_HOME || msg->wParam == VK_END) &&
      GetKeyState(VK_CONTROL) < 0 && (m_body->IsReadOnly() || GetFocusedBody())) {
    if (!m_body->IsReadOnly()) m_body->SendMessage(WM_KEYDOWN, msg->wParam, msg->lParam);
    SendMessage(WM_VSCROLL, msg->wParam == VK_HOME ? SB_TOP : SB_BOTTOM);
    RECT caret;
    if (!m_body->IsReadOnly() && GetFocusRect(&caret)) EnsureVisible(caret, false);
    return TRUE;
  }
  if (msg->message == WM_MOUSEWHEEL) {
    // The wheel scrolls the page, no matter which child the message was meant for.
    HandleMouseWheelScroll(msg, m_hWnd, 1);
    return TRUE;
  }
  const BOOL result = NXMessagePage::PreTranslateMessage(msg);
  // The base class may have handled a message that closed the page; without a window there is
  // nothing left to scroll.
  if (!m_hWnd) return result;
  if (msg->message == WM_MOUSEMOVE) {
    POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    ::ClientToScreen(msg->hwnd, &pt);
    m_lastMousePoint = pt;
    RECT rect;
    // While a selection is dragged through the header, the caret may leave the page. If that led
    // to a scroll, the timer repeats the mouse move, so the selection goes on growing with the
    // pointer held still.
    if (BodyFirstVisibleLine() == 0 && GetFocusRect(&rect) && EnsureVisible(rect, false))
      SetTimer(kDragTimer, kDragInterval);
  } else if (msg->message == WM_KEYDOWN) {
    // The dialog's handling hands keys on to the focused field and reports
    // them as taken; the caret they move still has to come into view.
    SetTimer(kCaretTimer, 0);
  }
  return result;
}

// Both timers work once and are stopped before anything else is done. A drag goes on because the
// move posted here passes through PreTranslateMessage, which sets the timer again if it had to
// scroll.
void NXBaseMessagePage::OnTimer(UINT_PTR id) {
  if (id == kDragTimer) {
    KillTimer(kDragTimer);
    CWnd* focus = GetFocus();
    if (!focus) return;
    POINT pt = m_lastMousePoint;
    // The point was kept in screen coordinates, since the page may have scrolled since; the posted
    // message needs those of the focused window.
    focus->ScreenToClient(&pt);
    WPARAM keys = 0;  // the stylus is the only button
    if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    focus->PostMessage(WM_MOUSEMOVE, keys, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  } else if (id == kCaretTimer) {
    // Timer messages come only when the queue holds nothing more urgent, so the key has reached
    // its control and the caret has moved by now.
    KillTimer(kCaretTimer);
    RECT rect;
    if (GetFocusRect(&rect)) EnsureVisible(rect, false);
  } else {
    NXMessagePage::OnTimer(id);
  }
}

// ---- Commands ----

void NXBaseMessagePage::OnSaveToPhoneBook(UINT id) {
  // The second link action adds to an existing contact, the first creates a new one; both commands
  // share this handler.
  const bool existing = id == ID_NX_LINKACTION2;
  // Stores the first address found in the text, or warns when there is none. The focus then goes
  // back to the control the command came from, provided its window still exists.
  auto saveAddress = [&](std::u16string_view text, CWnd* back) {
    NXAddressRange range;
    FindMailAddress(text, 0, 0, range, false);
    if (range.found) {
      const std::u16string address(text.substr(static_cast<size_t>(range.start),
                                                std::min<size_t>(static_cast<size_t>(range.length),
                                                                 kPhoneBookAddressLength)));
      if (existing) AddMailAddressToContact(m_hWnd, address);
      else SaveMailAddressToNewContact(m_hWnd, address);
    } else {
      ShowWarning(m_hWnd, kNoAddressWarning);
    }
    if (back->m_hWnd) back->SetFocus();
  };
  if (NXAddressView* field = GetFocusedAddressField()) {
    CString selected;
    NXAddressView::GetSelectedText(field, selected);
    saveAddress(std::u16string_view(selected.GetString(), static_cast<size_t>(selected.GetLength())), field);
    return;
  }
  if (!GetFocusedBody()) return;
  std::u16string link;
  m_body->GetLinkText(&link);
  // The kinds differ in what is stored: 1 a mail address, 2 the link as it stands, 3 a phone
  // number. Any other kind leaves without touching the focus.
  switch (m_body->GetLinkKind()) {
    case 1: {
      std::u16string_view text(link);
      if (StartsWithNoCase(text, u"mailto:")) text.remove_prefix(7);
      saveAddress(text, m_body);
      // Returns directly because saveAddress has already given the focus back.
      return;
    }
    case 2:
      SaveUrlToContact(m_hWnd, link, existing ? 1 : 0);
      break;
    case 3: {
      std::u16string_view number(link);
      // The scheme is taken off if present, so both "TEL:123" and "123" are stored as "123".
      if (StartsWithNoCase(number, u"tel:")) number.remove_prefix(4);
      SavePhoneNumberToContact(m_hWnd, number, existing ? 1 : 0);
      break;
    }
    default:
      return;
  }
  m_body->SetFocus();
}

// Mirrors the choices of OnSaveToPhoneBook: in an address row the selected text must contain an
// address, in the body the link must be of kind 1 to 3.
void NXBaseMessagePage::OnUpdateSaveToPhoneBook(CCmdUI* ui) {
  if (NXAddressView* field = GetFocusedAddressField()) {
    CString selected;
    bool found = false;
    // During an area selection the command stays disabled, and the text is not even searched.
    if (!field->IsActive() && NXAddressView::GetSelectedText(field, selected)) {
      NXAddressRange range;
      FindMailAddress(std::u16string_view(selected.GetString(), static_cast<size_t>(selected.GetLength())), 0, 0,
                      range, false);
      found = range.found != 0;
    }
    ui->Enable(found);
    return;
  }
  const int kind = m_body->GetLinkKind();
  ui->Enable(GetFocusedBody() && kind >= 1 && kind <= 3);
}

// A running area selection is ended before the copy message goes out. With the focus on a button
// or on the attachment list nothing is copied.
void NXBaseMessagePage::OnCopy() {
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    field->End();
    field->SendMessage(WM_COPY);
  } else if (GetFocusedBody()) {
    m_body->End();
    m_body->SendMessage(WM_COPY);
  }
}

// Serves copy and cut alike. An empty selection is a caret, with start equal to end, and disables
// both.
void NXBaseMessagePage::OnUpdateCopyCut(CCmdUI* ui) {
  int start = 0, end = 0;
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    field->GetSel(start, end);
  } else {
    long s = 0, e = 0;
    m_body->GetSel(s, e);
    start = static_cast<int>(s), end = static_cast<int>(e);
  }
  ui->Enable(start != end);
}

void NXBaseMessagePage::OnSelectAll() {
  // The date field is left out on purpose of the test: with the focus there, as with any control
  // that is not an edit field, the body's text is selected.
  if (NXFlexibleEdit* field = GetFocusedEditField(); field && field != &m_dateField) {
    field->SetSel(0, -1);
    // Selecting to the end can put the caret outside the page, so it is brought back into view.
    RECT rect;
    if (GetFocusRect(&rect)) EnsureVisible(rect, false);
  } else {
    m_body->SetSel(0, -1);
  }
}

// Marking starts only inside an area selection that is already running; otherwise the command does
// nothing.
void NXBaseMessagePage::OnStartMarking() {
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    if (field->IsActive()) field->StartMarking();
  } else if (GetFocusedBody() && m_body->IsActive()) {
    // The qualified call runs the selector's own part, the next one the version the body's class
    // resolves to; both are made, in this order.
    m_body->NXAreaSelector::StartMarking();
    m_body->StartMarking();
  }
}

// Ends the selection of the focused control only, and only if one is running.
void NXBaseMessagePage::OnEndAreaSelection() {
  if (NXFlexibleEdit* field = GetFocusedEditField()) {
    if (field->IsActive()) field->End();
  } else if (GetFocusedBody() && m_body->IsActive()) {
    m_body->End();
  }
}

void NXBaseMessagePage::OnReadSelection() {
  // The selection is read; what to do with it is not settled.
  if (NXAddressView* field = GetFocusedAddressField()) {
    CString selected;
    NXAddressView::GetSelectedText(field, selected);
  }
}
