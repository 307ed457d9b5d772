/*
 * Shows one stored mail read-only and runs the commands that act on it. Loading fills the fields
 * from m_data, then the focus order is linked and a new layout forced; LayOut stacks the rows that
 * have content, cuts long ones unless everything is to be shown, and puts the body below them.
 * Commands that change the stored message close it first, and after an attachment is removed the
 * message is opened and shown again. The menu updates read the same state flags and area-selection
 * state that the commands depend on.
 */
#include "quillo/message/NXViewMessagePage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "corvane/mime/EmlCompose.h"
#include "corvane/store/NXPluginInfoInterface.h"
#include "platform/files/Files.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/WaitCursor.h"
#include "platform/modules/Modules.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/NXViewHeaderPage.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/HandOffs.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ResourceText.h"
#include "quillo/message/LinkedImage.h"
#include "quillo/settings/NXSetClassifyPage.h"

using namespace plat;

namespace {

constexpr uint32_t kLimitNotice = 20067;
constexpr uint32_t kAreaSelectOnText = 20027;
constexpr uint32_t kAreaSelectOffText = 20028;
constexpr uint32_t kDeleteQuestion = 20042;
constexpr uint32_t kDeleteProtectedQuestion = 20043;
constexpr UINT kLinkMenu = 157;
constexpr UINT kTextMenu = 158;
constexpr UINT kAddressMenu = 179;
constexpr UINT kAttachmentMenu = 154;
// This and the next constant are bits of the first word that GetMessageStateFlags fills in.
constexpr uint32_t kStateProtected = 1u << 2;
constexpr uint32_t kStatePartial = 1u << 3;
// OnUpdateRuleFromMail compares the number of existing rules with this: with 255 one more may be
// made, with 256 the command is disabled.
constexpr size_t kMaxRules = 256;
constexpr char16_t kOtherMenuTitle[] = u"その他";
constexpr char16_t kShortFormText[] = u"簡略表示";
constexpr char16_t kShowAllText[] = u"すべて表示";
constexpr char16_t kUnprotectText[] = u"保護解除";
constexpr char16_t kProtectText[] = u"保護";
constexpr char16_t kProtectUnknownText[] = u"保護状態不明";

int Height(const RECT& r) { return r.bottom - r.top; }

// The result is in the parent's client coordinates, so a row scrolled above the client area has a
// negative top; LayOut uses that to keep the scroll position.
RECT WindowRectIn(const CWnd& parent, const CWnd& child) {
  RECT r;
  child.GetWindowRect(&r);
  parent.ScreenToClient(&r);
  return r;
}

// Upper-case A to Z is folded in `text` but not in `prefix`, so the prefix must be given in lower
// case: "IMAGE:1" matches "image:".
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The result tells whether entries were dropped from the end, so that the caller can show one
// notice for several lists.
template <typename T>
bool KeepAtMost(std::vector<T>* list, size_t limit) {
  if (list->size() <= limit) return false;
  list->resize(limit);
  return true;
}

// The bare address of one entry ("name <a@b>" gives "a@b").
std::u16string BareAddress(const std::u16string& entry) {
  EmlCompose codec;
  std::u16string text = entry, address, name;
  if (codec.ParseAddress(text, &address, &name) && !address.empty()) return address;
  // An entry that does not parse, or parses to an empty address, comes back unchanged instead of
  // being dropped.
  return entry;
}

// The entries "name <a@b>" and "c@d" give "a@b, c@d"; an empty list gives an empty string.
std::u16string JoinBare(const std::vector<std::u16string>& list) {
  std::u16string joined;
  for (const auto& entry : list) {
    if (!joined.empty()) joined += u", ";
    joined += BareAddress(entry);
  }
  return joined;
}

}  // namespace

// Accepts a regular file owned by the effective user or by uid 0 that neither group nor others may
// write: mode 0755 passes, 0775 does not. A path without a host form or a failing stat is refused.
// stat follows symbolic links, so owner and mode are those of the target.
bool IsPluginFileSafe(const std::u16string& path) {
  const std::string host = HostPath(path);
  struct stat st;
  if (host.empty() || ::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reply, reply to all, forward and receiving the rest are mapped as ranges of one id because a
// range handler is given the id, which OnReplyOrForward needs to pass on.
BEGIN_MESSAGE_MAP(NXViewMessagePage, NXBaseMessagePage)
  ON_WM_SIZE()
  ON_WM_CONTEXTMENU()
  ON_COMMAND_RANGE(ID_NX_REPLY, ID_NX_REPLY, OnReplyOrForward)
  ON_COMMAND_RANGE(ID_NX_REPLYALL, ID_NX_REPLYALL, OnReplyOrForward)
  ON_COMMAND_RANGE(ID_NX_FORWARD, ID_NX_FORWARD, OnReplyOrForward)
  ON_COMMAND_RANGE(ID_NX_RECEIVEREST, ID_NX_RECEIVEREST, OnReplyOrForward)
  ON_COMMAND(ID_NX_DELETE, OnDelete)
  ON_COMMAND(ID_NX_PROTECT, OnProtect)
  ON_COMMAND(ID_NX_HEADERDISPLAY, OnToggleHeaderDisplay)
  ON_COMMAND(ID_NX_CLASSIFYFROMMAIL, OnRuleFromMail)
  ON_COMMAND(ID_NX_OPENATTACHMENT, OnOpenAttachment)
  ON_COMMAND(ID_NX_SAVEATTACHMENTAS, OnSaveAttachmentAs)
  ON_COMMAND(ID_NX_REMOVEATTACHMENTS, OnRemoveAttachments)
  ON_COMMAND(ID_NX_REMOVEONEATTACHMENT, OnRemoveOneAttachment)
  ON_COMMAND(ID_NX_VIEWHEADER, OnViewHeader)
  ON_COMMAND(ID_NX_AREASELECTMODE, OnAreaSelectMode)
  ON_COMMAND(ID_NX_OPENLINK, OnOpenLink)
  ON_COMMAND(ID_NX_BOOKMARKLINK, OnBookmarkLink)
  ON_COMMAND_RANGE(ID_NX_DIAL_FIRST, ID_NX_DIAL_LAST, OnDial)
  ON_COMMAND(ID_NX_SENDSHORTMESSAGE, OnSendShortMessage)
  ON_COMMAND(ID_NX_SAVELINKEDIMAGE, OnSaveLinkedImage)
  ON_COMMAND_RANGE(ID_NX_PLUGIN_FIRST, ID_NX_PLUGIN_LAST, OnPlugin)
  ON_COMMAND_RANGE(ID_NX_PIMBRIDGE, ID_NX_TASKBRIDGE, OnBuiltinPlugin)
  ON_MESSAGE(WM_NX_SHOWNEIGHBOURMESSAGE, OnShowNeighbour)
  ON_MESSAGE(WM_NX_AREASELECT, OnAreaSelect)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnFieldEdge)
  ON_UPDATE_COMMAND_UI(ID_NX_DELETE, OnUpdateEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLY, OnUpdateEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_REPLYALL, OnUpdateEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_FORWARD, OnUpdateEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_VIEWHEADER, OnUpdateEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_AREASELECTMODE, OnUpdateAreaSelectMode)
  ON_UPDATE_COMMAND_UI(ID_NX_HEADERDISPLAY, OnUpdateHeaderDisplay)
  ON_UPDATE_COMMAND_UI(ID_NX_PROTECT, OnUpdateProtect)
  ON_UPDATE_COMMAND_UI(ID_NX_RECEIVEREST, OnUpdateReceiveRest)
  ON_UPDATE_COMMAND_UI(ID_NX_OPENATTACHMENT, OnUpdateAttachmentItem)
  ON_UPDATE_COMMAND_UI(ID_NX_SAVEATTACHMENTAS, OnUpdateAttachmentItem)
  ON_UPDATE_COMMAND_UI(ID_NX_EDITASNEW, OnUpdateEditAsNew)
  ON_UPDATE_COMMAND_UI(ID_NX_CLASSIFYFROMMAIL, OnUpdateRuleFromMail)
  ON_UPDATE_COMMAND_UI(ID_NX_REMOVEATTACHMENTS, OnUpdateRemoveAttachments)
  ON_UPDATE_COMMAND_UI(ID_NX_REMOVEONEATTACHMENT, OnUpdateRemoveOneAttachment)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_PIMBRIDGE, ID_NX_TASKBRIDGE, OnUpdateBuiltinPlugin)
  ON_UPDATE_COMMAND_UI(ID_NX_OPENLINK, OnUpdateLinkCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_BOOKMARKLINK, OnUpdateLinkCommand)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_DIAL_FIRST, ID_NX_DIAL_LAST, OnUpdateLinkCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_SENDSHORTMESSAGE, OnUpdateLinkCommand)
  ON_UPDATE_COMMAND_UI(ID_NX_SAVELINKEDIMAGE, OnUpdateLinkCommand)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NX_PLUGIN_FIRST, ID_NX_PLUGIN_LAST, OnUpdateLinkCommand)
END_MESSAGE_MAP()

NXViewMessagePage::NXViewMessagePage(NXComposeData* data, NXMailRichEditCtrl* body, UINT templateId)
    : NXBaseMessagePage(data, body, templateId) {
  CWaitCursor wait;
  NXPluginInfoInterface scan;
  // The list is read once, when the page is made. Its order ties the menu ids from UpdatePopupMenu
  // to the entries that OnPlugin runs, so it must not change while those ids are in use.
  scan.GetPluginDlls(&m_plugins, u"");
}

NXViewMessagePage::~NXViewMessagePage() = default;

BOOL NXViewMessagePage::OnInitDialog() {
  NXBaseMessagePage::OnInitDialog();
  // The flag is set just when the bar was really made, so after a failure here OnActivatePage
  // tries again.
  m_barFromInit = CreateMenuBar(kViewMenuBar) != FALSE;
  // LayOut does not place the Bcc controls, so they are hidden and shrunk to nothing once, here.
  for (CWnd* w : {static_cast<CWnd*>(&m_bccButton), static_cast<CWnd*>(&m_bccField)}) {
    w->ShowWindow(SW_HIDE);
    w->MoveWindow(0, 0, 0, 0, FALSE);
  }
  for (NXFlexibleEdit* f : {static_cast<NXFlexibleEdit*>(&m_dateField), static_cast<NXFlexibleEdit*>(&m_senderField),
                            static_cast<NXFlexibleEdit*>(&m_toField), static_cast<NXFlexibleEdit*>(&m_ccField),
                            static_cast<NXFlexibleEdit*>(&m_subjectField)})
    f->SetReadOnly(TRUE);
  m_body->SetReadOnly(TRUE);
  m_attachList.SetViewMode(true);
  // These are the edit fields that LayOutLongRow may cut to a few lines. The date field is left
  // out because LayOut places it without shortening.
  for (NXFlexibleEdit* f : {static_cast<NXFlexibleEdit*>(&m_senderField), static_cast<NXFlexibleEdit*>(&m_toField),
                            static_cast<NXFlexibleEdit*>(&m_ccField), static_cast<NXFlexibleEdit*>(&m_subjectField)})
    f->CreateEllipsis();
  // A disabled window takes neither focus nor taps, so the To, Cc and attachment buttons serve as
  // plain labels on this page.
  for (CWnd* w : {static_cast<CWnd*>(&m_dateLabel), static_cast<CWnd*>(&m_senderLabel), static_cast<CWnd*>(&m_toButton),
                  static_cast<CWnd*>(&m_ccButton), static_cast<CWnd*>(&m_subjectLabel),
                  static_cast<CWnd*>(&m_attachButton)})
    w->EnableWindow(FALSE);
  for (NXFlexibleEdit* f : {static_cast<NXFlexibleEdit*>(&m_senderField), static_cast<NXFlexibleEdit*>(&m_toField),
                            static_cast<NXFlexibleEdit*>(&m_ccField)})
    f->SetMenuOnTap(true);
  m_senderField.SetOneEntry();
  LinkFieldNeighbours(TRUE);
  m_senderField.SetFocus();
  // FALSE tells the dialog manager that the focus has been set already; with TRUE it would move it
  // to the first control of the tab order.
  return FALSE;
}

BOOL NXViewMessagePage::OnActivatePage() {
  // The sheet activates a tab as soon as it made it: the bar just made is
  // the same one.
  if (!std::exchange(m_barFromInit, false)) CreateMenuBar(kViewMenuBar);
  return TRUE;
}

void NXViewMessagePage::LoadPopupMenu() {
  // The old menu is destroyed before the object takes a new one, since m_menuBarId may have
  // changed in between.
  if (m_popupMenu.GetSafeHmenu()) m_popupMenu.DestroyMenu();
  m_popupMenu.LoadMenu(m_menuBarId);
}

void NXViewMessagePage::UpdatePopupMenu(CMenu* popup) {
  if (!popup || m_plugins.empty()) return;
  CWaitCursor wait;
  std::vector<std::u16string> texts;
  std::vector<UINT> ids;
  // Ids are given in list order, so the third plug-in gets ID_NX_PLUGIN_FIRST + 2. OnPlugin
  // subtracts the first id again to find the entry.
  UINT id = ID_NX_PLUGIN_FIRST;
  for (const auto& [name, path] : m_plugins) {
    if (texts.size() == kMaxPluginItems) break;
    texts.push_back(name);
    ids.push_back(id++);
  }
  InsertSubmenuItems(texts, ids, popup->GetSafeHmenu(), kOtherMenuTitle, 0);
}

// Nothing is cached: the main window is asked on each call.
uint32_t NXViewMessagePage::FolderId() const {
  return static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0));
}

// ---- Limits and loading ----

void NXViewMessagePage::EnforceLimits() {
  NXComposeData& d = *m_data;
  // The result is gathered with |=, which evaluates its right side even if `cut` is already true.
  // With a short-circuiting || the first cut would leave the later lists at full length.
  bool cut = CutAtCharacterLimit(&d.subject, kViewSubjectLimit);
  cut |= KeepAtMost(&d.to, kViewListLimit);
  cut |= KeepAtMost(&d.cc, kViewListLimit);
  cut |= KeepAtMost(&d.attachments, kViewListLimit);
  if (d.textBody.size() > kViewTextBodyLimit) cut |= CutAtCharacterLimit(&d.textBody, kViewTextBodyLimit);
  if (m_body->m_hWnd) m_body->SendMessage(EM_EXLIMITTEXT, 0, static_cast<LPARAM>(m_bodyLimit));
  // One notice stands for all the cuts. A long HTML body also brings it up, although it is just
  // measured here and not shortened.
  if (cut || d.partsCut || d.htmlBody.size() > kViewHtmlNoticeLength) ShowNotice(m_hWnd, kLimitNotice);
}

void NXViewMessagePage::ReloadContent() {
  if (!m_hWnd) return;
  // The limits come first because they cut m_data itself. The attachments are loaded before the
  // linking, which asks m_attachList for its item count, and the layout comes last, when the
  // contents are settled.
  EnforceLimits();
  LoadBody(FALSE);
  LoadAttachments();
  LinkFieldNeighbours(TRUE);
  ForceRelayout();
}

BOOL NXViewMessagePage::ShowMessage(uint32_t messageId) {
  DeleteTempFilesFolder(kTempSuffixView);
  m_body->ResetDocument();
  const uint32_t folder = FolderId();
  bool unread = true;
  // FALSE is returned if the message cannot be loaded or its unread mark cannot be cleared. The
  // fields have not been refilled then, but the temporary files are already deleted and the body
  // is reset.
  if (!LoadMessageForView(messageId, m_data, folder, &unread) ||
      (unread && !SetMessageUnread(messageId, false, folder)))
    return FALSE;
  // LinkFieldNeighbours may disable the Cc, subject and attachment rows for the new message. The
  // sender row is not among them, so the focus is moved there beforehand and cannot be left in a
  // disabled window.
  m_senderField.SetFocus();
  ClearFields();
  LoadFields();
  LinkFieldNeighbours(TRUE);
  ForceRelayout();
  return TRUE;
}

// Asks no question itself; the text view page's override asks first. The message is closed while
// the store changes it, then opened and shown again under the same id so that fields, links and
// layout match what is left.
void NXViewMessagePage::RemoveAttachments() {
  const uint32_t id = m_data->messageId;
  CloseCurrentMessage();
  RemoveMessageAttachments({id}, FolderId());
  OpenCurrentMessage(id);
  ShowMessage(id);
}

bool NXViewMessagePage::AskRemoveAllAttachments(size_t count) {
  const std::u16string text =
      FormatResourceText(LoadResourceText(kRemoveAllAttachmentsQuestion), plat::Utf8ToWide(std::to_string(count)));
  return AskYesNoText(m_hWnd, text, false);
}

// ---- Neighbours ----

CWnd* NXViewMessagePage::LastAddressRow() { return m_data->cc.empty() ? &m_toField : &m_ccField; }

// Links the rows by window handle for moving up and down, leaving out those without content. With
// Cc, subject and attachments the way down is sender, To, Cc, subject, attachments, body. With
// none of them it is sender, To, body. Run it again whenever the content that decides this
// changes; with `enableRows` the optional rows are also enabled or disabled to match.
void NXViewMessagePage::LinkFieldNeighbours(BOOL enableRows) {
  const NXComposeData& d = *m_data;
  const bool cc = !d.cc.empty(), subject = !d.subject.empty();
  // A nonzero kindFlag keeps the attachment row in the chain even if the list has no items.
  const bool attachments = m_attachList.GetItemCount() > 0 || d.kindFlag != 0;
  if (enableRows) {
    m_ccField.EnableWindow(cc);
    m_subjectField.EnableWindow(subject);
    m_attachList.EnableWindow(attachments);
  }
  const HWND body = m_body->m_hWnd;
  CWnd* last = LastAddressRow();
  m_dateField.SetUpFocusWnd(body);
  m_dateField.SetDownFocusWnd(m_senderField.m_hWnd);
  // Up from the sender leads to the body, not to the date; OnFieldEdge recognises the top of the
  // header by this pair.
  m_senderField.SetUpFocusWnd(body);
  m_senderField.SetDownFocusWnd(m_toField.m_hWnd);
  m_toField.SetUpFocusWnd(m_senderField.m_hWnd);
  if (cc) {
    m_toField.SetDownFocusWnd(m_ccField.m_hWnd);
    m_ccField.SetUpFocusWnd(m_toField.m_hWnd);
  }
  // The subject lies between the addresses and the attachments: the keys
  // pass through it on the way.
  const HWND afterSubject = attachments ? m_attachList.m_hWnd : body;
  // Each missing row is replaced by the one after it: without a subject this is the attachment
  // list, and without attachments too it is the body.
  const HWND afterAddresses = subject ? m_subjectField.m_hWnd : afterSubject;
  if (subject) {
    m_subjectField.SetUpFocusWnd(last->m_hWnd);
    m_subjectField.SetDownFocusWnd(afterSubject);
  }
  if (attachments) {
    m_attachList.SetDownFocusWnd(body);
    m_attachList.SetUpFocusWnd(subject ? m_subjectField.m_hWnd : last->m_hWnd);
  }
  // `last` is the Cc row if there is one and the To row otherwise, so a To row without a Cc row
  // below it gets its downward link here.
  static_cast<NXFlexibleEdit*>(last)->SetDownFocusWnd(afterAddresses);
  m_body->SetUpFocusWnd(attachments ? m_attachList.m_hWnd : subject ? m_subjectField.m_hWnd : last->m_hWnd);
}

// Finds the place for a focus that enters from below, so the rows are tried from the bottom up:
// the last link of the body, the last attachment, then the end of Cc or To. The subject is not
// tried, and the sender is the fallback. The search also changes the selection or caret in the row
// it picks.
CWnd* NXViewMessagePage::GetFocusWindow() {
  if (m_body->SelectLastLink()) return m_body;
  if (m_attachList.IsWindowEnabled()) {
    m_attachList.SelectLastItem();
    return &m_attachList;
  }
  if (m_ccField.IsWindowEnabled()) {
    m_ccField.MoveCaretToEnd();
    return &m_ccField;
  }
  if (m_toField.IsWindowEnabled()) {
    m_toField.MoveCaretToEnd();
    return &m_toField;
  }
  return &m_senderField;
}

void NXViewMessagePage::FocusFromTabs() {
  CWnd* target = GetFocusWindow();
  target->SetFocus();
  RECT rect;
  if (GetFocusRect(&rect)) EnsureVisible(rect, false);
}

// ---- Layout ----

void NXViewMessagePage::OnSize(UINT type, int cx, int cy) {
  // With a message box open, a size message that brings no new size does not move the rows; a real
  // change of size is laid out even then.
  if (!m_msgBoxOpen || cx != m_storedWidth || cy != m_storedHeight) LayOut();
  NXBaseMessagePage::OnSize(type, cx, cy);
}

int NXViewMessagePage::PlaceSeparator(int y, CWnd* line) {
  RECT client, r;
  GetClientRect(&client);
  line->GetWindowRect(&r);
  const int height = std::max(1, Height(r));
  line->MoveWindow(0, y, client.right, height, TRUE);
  line->ShowWindow(SW_SHOW);
  return y + height;
}

// Undoes the cut of an earlier layout by filling the row again from m_data, so that LayOutLongRow
// counts the lines of the whole content. A row that was not cut is left alone.
void NXViewMessagePage::RestoreRow(CWnd* field) {
  const NXComposeData& d = *m_data;
  if (field == &m_attachList) {
    if (!m_attachList.IsTruncated()) return;
    // The list is filled again below, so the selected index is kept and set afterwards; a negative
    // index means that nothing was selected.
    const int selected = m_attachList.GetSelectedIndex();
    m_attachList.ResetTruncation();
    LoadAttachments();
    if (selected >= 0) m_attachList.SelectItem(selected);
    return;
  }
  auto* edit = static_cast<NXFlexibleEdit*>(field);
  if (!edit->IsCollapsed()) return;
  edit->Expand();
  if (field == &m_subjectField) {
    m_subjectField.SetWindowText(d.subject.c_str());
  } else if (field == &m_senderField) {
    m_senderField.SetWindowText(d.from.c_str());
  } else {
    // The cast holds because To and Cc are the remaining rows that LayOut passes in; a new kind of
    // row needs its own branch above.
    auto* view = static_cast<NXAddressView*>(field);
    CStringArray entries;
    for (const auto& e : field == &m_toField ? d.to : d.cc) entries.Add(e.c_str());
    view->SetWindowText(u"");
    view->SetAddressList(entries);
  }
}

int NXViewMessagePage::LayOutLongRow(int y, CWnd* field, CWnd* label) {
  // The attachment list is not an NXFlexibleEdit, so `edit` is null for it and the list's own row
  // calls are used below.
  auto* edit = dynamic_cast<NXFlexibleEdit*>(field);
  // Growing is switched off while the row is refilled and measured, and on again once it has been
  // placed.
  if (edit) edit->SetAutoGrow(false);
  RestoreRow(field);
  // The lines are counted at the row's width and the row cut before it is
  // placed: a field grown to its whole list for a moment and cut back left
  // the rows under that moment's height unpainted.
  RECT client, now;
  GetClientRect(&client);
  now = WindowRectIn(*this, *field);
  const int left = label ? m_labelWidth : 0;
  // This move sets the width for the line count and nothing more: the row keeps its top and height
  // and is not repainted.
  field->MoveWindow(left, now.top, std::max(1, int(client.right) - left), std::max(1, Height(now)), FALSE);
  const int count = edit ? edit->GetLineCount() : m_attachList.GetRowCount();
  if (count > kShortRowLines) {
    // Set even when everything is shown, because OnUpdateHeaderDisplay needs it to offer the short
    // form again.
    m_rowsCanBeShortened = 1;
    if (!m_showAll) {
      if (edit)
        edit->CollapseToLines(kShortRowLines);
      else
        m_attachList.TruncateToRows(kShortRowLines);
    }
  }
  const int bottom = LayOutHeaderRow(y, field, label);
  if (edit) edit->SetAutoGrow(true);
  return bottom;
}

void NXViewMessagePage::LayOut() {
  if (!m_body->m_hWnd) return;
  CWaitCursor wait;
  m_layoutInProgress = TRUE;
  m_bodyTopAtLayout = BodyTop();
  // Cleared for each layout and set again by the first row with more than kShortRowLines lines, so
  // it drops back to 0 when a message without long rows is shown.
  m_rowsCanBeShortened = 0;
  const NXComposeData& d = *m_data;

  // Rows start where the header's first row is now: a scrolled header stays.
  int y = 0;
  if (m_storedWidth > 0 || m_storedWidth == -1) {
    CWnd* first = !d.dateDisplay.empty() ? static_cast<CWnd*>(&m_dateField) : static_cast<CWnd*>(&m_senderField);
    // With the first row at -40 the stacking starts at -40, which keeps a scrolled header in
    // place; a row at 12 gives 0. A stored width of 0 skips this and starts at the top.
    y = std::min(0, static_cast<int>(WindowRectIn(*this, *first).top));
  }
  const bool date = !d.dateDisplay.empty();
  for (CWnd* w : {static_cast<CWnd*>(&m_dateLabel), static_cast<CWnd*>(&m_dateField)})
    w->ShowWindow(date ? SW_SHOW : SW_HIDE);
  if (date) y = LayOutHeaderRow(y, &m_dateField, &m_dateLabel);
  y = LayOutLongRow(y, &m_senderField, &m_senderLabel);
  y = LayOutLongRow(y, &m_toField, &m_toButton);
  const bool cc = !d.cc.empty();
  for (CWnd* w : {static_cast<CWnd*>(&m_ccButton), static_cast<CWnd*>(&m_ccField)}) w->ShowWindow(cc ? SW_SHOW : SW_HIDE);
  if (cc) y = LayOutLongRow(y, &m_ccField, &m_ccButton);

  const bool subject = !d.subject.empty();
  for (CWnd* w : {static_cast<CWnd*>(&m_subjectLine), static_cast<CWnd*>(&m_subjectLabel),
                  static_cast<CWnd*>(&m_subjectField)})
    w->ShowWindow(subject ? SW_SHOW : SW_HIDE);
  if (subject) {
    y = PlaceSeparator(y, &m_subjectLine);
    y = LayOutLongRow(y, &m_subjectField, &m_subjectLabel);
  }

  // The row also appears for a nonzero kindFlag without attachments, matching the test in
  // LinkFieldNeighbours.
  const bool attachments = !d.attachments.empty() || d.kindFlag != 0;
  for (CWnd* w : {static_cast<CWnd*>(&m_attachLine), static_cast<CWnd*>(&m_attachButton),
                  static_cast<CWnd*>(&m_attachList)})
    w->ShowWindow(attachments ? SW_SHOW : SW_HIDE);
  if (attachments) {
    y = PlaceSeparator(y, &m_attachLine);
    y = LayOutLongRow(y, &m_attachList, &m_attachButton);
  }

  y = PlaceSeparator(y, &m_bodyLine);
  // The body comes last because its top is known only after the rows above have been measured and
  // perhaps cut.
  StackWindow(y, m_body);
  m_layoutInProgress = FALSE;
}

// ---- Commands ----

void NXViewMessagePage::OnReplyOrForward(UINT id) {
  // The sheet answers these for every view page and then closes.
  SendToSheet(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

void NXViewMessagePage::OnDelete() {
  const uint32_t id = m_data->messageId;
  uint32_t flags[2] = {0, 0};
  // If the state cannot be read nothing is deleted, as it would be unknown which of the two
  // questions to ask.
  if (!GetMessageStateFlags(id, FolderId(), flags)) return;
  if (!AskYesNo(m_hWnd, (flags[0] & kStateProtected) ? kDeleteProtectedQuestion : kDeleteQuestion, false)) return;
  CloseCurrentMessage();
  DeleteMessage(id);
  // Posted, not sent, so this handler has returned before the sheet acts on it.
  PostToSheet(WM_NX_SHOWNEIGHBOURMESSAGE, 0, 0);
}

void NXViewMessagePage::OnProtect() { ToggleMessageProtection(m_data->messageId, FolderId()); }

void NXViewMessagePage::OnToggleHeaderDisplay() {
  m_showAll = !m_showAll;
  // The rows change their height under a page scrolled into them (a long
  // list selected): the page goes back to its top, where the rows are, and
  // is drawn whole, so they stand above the body at once.
  SendMessage(WM_VSCROLL, SB_TOP);
  ForceRelayout();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void NXViewMessagePage::OnRuleFromMail() {
  CString sender;
  m_senderField.GetWindowText(sender);
  CString subject;
  m_subjectField.GetWindowText(subject);
  // The position in the list is what carries the meaning: To, sender, Cc, subject and an empty
  // fifth value. Changing the order here means changing what RunRuleFromMailSheet receives in each
  // place.
  const std::vector<std::u16string> values = {
      JoinBare(m_data->to), BareAddress(std::u16string(sender.GetString(), static_cast<size_t>(sender.GetLength()))),
      JoinBare(m_data->cc), std::u16string(subject.GetString(), static_cast<size_t>(subject.GetLength())), u""};
  RunRuleFromMailSheet(this, values);
}

void NXViewMessagePage::OnOpenAttachment() { m_attachList.OpenSelected(); }
void NXViewMessagePage::OnSaveAttachmentAs() { m_attachList.SaveSelectedAs(); }
void NXViewMessagePage::OnRemoveAttachments() { RemoveAttachments(); }

// The attachment chosen in the list, and only it, after a question that
// names it.
void NXViewMessagePage::OnRemoveOneAttachment() {
  const int row = m_attachList.GetSelectedIndex();
  // Row 0 is a label when HasLabelRow says so, and then 1 is the first row that can be removed.
  // Without a label it is 0, and the negative index of an empty selection is refused in both
  // cases.
  if (row < (m_attachList.HasLabelRow() ? 1 : 0)) return;
  // Path and name are copied out of the list before the message is closed and shown again.
  const CString path = m_attachList.GetPath(row);
  if (path.IsEmpty()) return;
  const CString name = m_attachList.GetItemText(row, 0);
  if (!AskYesNoText(m_hWnd, FormatResourceText(LoadResourceText(kRemoveOneAttachmentQuestion), name.str()), false))
    return;
  const uint32_t id = m_data->messageId;
  CloseCurrentMessage();
  RemoveMessageAttachment(id, FolderId(), path.str());
  OpenCurrentMessage(id);
  ShowMessage(id);
  // Shown again from within the list's own tap: the whole page is drawn
  // anew, or rows that moved meanwhile keep their old pixels.
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void NXViewMessagePage::OnViewHeader() {
  const std::u16string title = LoadResourceText(kViewHeaderTitleMessage);
  NXViewHeaderPage page;  // outlives the sheet, which lets go of it when destroyed
  page.m_messageId = m_data->messageId;
  NXSinglePropertySheet sheet(title.c_str(), this);
  sheet.AddPageWithTitle(CString(title.c_str()), &page);
  sheet.DoModal();
}

void NXViewMessagePage::OnAreaSelectMode() {
  // Starting a selection moves the focus to a field that is on screen first, because the selector
  // below is chosen by the focus. When one is already active this is skipped, so that the focus
  // still leads to the selector to be ended.
  if (!IsAreaSelectionActive()) {
    CWnd* first = FirstFieldOnScreen();
    first->SetFocus();
    if (auto* edit = dynamic_cast<NXFlexibleEdit*>(first))
      edit->MoveCaretToFirstVisibleLine();
    else
      m_body->MoveCaretToFirstVisibleLine();
  }
  // A focused edit field selects within itself; with the focus elsewhere the body does.
  NXAreaSelector* selector = GetFocusedEditField();
  if (!selector) selector = m_body;
  if (selector->IsActive()) {
    selector->End();
  } else {
    selector->Begin();
    if (NXFlexibleEdit* edit = GetFocusedEditField())
      edit->MoveCaretToFirstVisibleLine();
    else
      m_body->MoveCaretToFirstVisibleLine();
  }
  RECT rect;
  if (GetFocusRect(&rect)) EnsureVisible(rect, false);
}

void NXViewMessagePage::OnOpenLink() {
  std::u16string link;
  m_body->GetLinkText(&link);
  if (!link.empty()) OpenWithShell(m_hWnd, link);
}

void NXViewMessagePage::OnBookmarkLink() {
  std::u16string link;
  m_body->GetLinkText(&link);
  if (!link.empty()) AddBookmark(m_hWnd, link);
}

void NXViewMessagePage::OnDial(UINT id) {
  std::u16string link;
  m_body->GetLinkText(&link);
  // The distance from the first dial id is handed over as a number: the first command passes 0,
  // the next one 1.
  if (!link.empty()) DialNumber(link, static_cast<int>(id - ID_NX_DIAL_FIRST));
}

void NXViewMessagePage::OnSendShortMessage() {
  std::u16string link;
  m_body->GetLinkText(&link);
  if (!link.empty()) SendToShortMessageApp(link);
}

void NXViewMessagePage::OnSaveLinkedImage() {
  std::u16string link;
  m_body->GetLinkText(&link);
  // Links that do not start with "image:", in upper or lower case, are ignored, and so is an empty
  // one.
  if (!StartsWithNoCase(link, u"image:")) return;
  // The link comes from a received mail: only this message's own parts.
  SaveLinkedImage(m_hWnd, link);
}

void NXViewMessagePage::RunPlugin(const std::u16string& path) {
  // The file may have changed since the folder was read: check it again.
  if (!IsPluginFileSafe(path)) return;
  std::u16string selection;
  // Nothing of the plug-in is loaded yet; the selected text is collected here for the record
  // passed to it.
  m_body->GetSelectedText(&selection);
  HMODULE module = LoadLibrary(path);
  if (!module) return;
  if (auto run = reinterpret_cast<NXExecutePlugInFn>(GetProcAddress(module, u"ExecutePlugIn"))) {
    // The record is a local built from subject, text body and selection, so it is valid for the
    // plug-in just until `run` returns.
    NXPluginRecord record{m_data->subject, m_data->textBody, selection};
    try {
      run(m_hWnd, &record);
    } catch (CException* e) {
      // Framework exceptions are thrown as pointers and must be deleted by whoever catches them.
      // It happens here, before FreeLibrary, because code the exception needs may lie in the
      // plug-in's module.
      e->Delete();
    }
  }
  FreeLibrary(module);
}

void NXViewMessagePage::OnPlugin(UINT id) {
  const size_t index = id - ID_NX_PLUGIN_FIRST;
  // Both limits are tested: the list may be shorter than the id range, and entries beyond
  // kMaxPluginItems never got a menu item.
  if (index >= m_plugins.size() || index >= kMaxPluginItems) return;
  RunPlugin(std::next(m_plugins.begin(), static_cast<ptrdiff_t>(index))->second);
}

void NXViewMessagePage::OnBuiltinPlugin(UINT id) { RunPlugin(id == ID_NX_PIMBRIDGE ? kPimBridgePath : kTaskBridgePath); }

LRESULT NXViewMessagePage::OnShowNeighbour(WPARAM previous, LPARAM) {
  PostToSheet(WM_NX_SHOWNEIGHBOURMESSAGE, previous, 0);
  return 0;
}

LRESULT NXViewMessagePage::OnAreaSelect(WPARAM step, LPARAM) {
  // The bar made in OnInitDialog is being replaced. If the flag stayed set, the next
  // OnActivatePage would take the new bar for that one and keep it.
  m_barFromInit = false;
  // Steps 1 and 2 have their own bars; any other value brings the normal view bar back.
  CreateMenuBar(step == 1 ? kAreaSelectMenuBar : step == 2 ? kAreaMarkMenuBar : kViewMenuBar);
  return 0;
}

// The subject is tried last, so it is chosen only when none of the other rows nor the body is on
// screen. If nothing is, the body is returned, so the result is never null.
CWnd* NXViewMessagePage::FirstFieldOnScreenForEdge() {
  for (CWnd* w : {static_cast<CWnd*>(&m_senderField), static_cast<CWnd*>(&m_toField), static_cast<CWnd*>(&m_ccField),
                  static_cast<CWnd*>(&m_attachList), static_cast<CWnd*>(m_body), static_cast<CWnd*>(&m_subjectField)})
    if (IsOnScreen(w)) return w;
  return m_body;
}

// Decides what happens when the focus is about to leave a field. Code 1 goes up and code 2 down
// towards the window in lParam, scrolling when that window is not on screen. Codes 3 and 4 page up
// or down if the focus rectangle sticks out of the visible area. The result is 1 when code 1 or 2
// scrolled and the focus was settled here, otherwise 0.
LRESULT NXViewMessagePage::OnFieldEdge(WPARAM code, LPARAM lParam) {
  CWnd* target = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
  const bool targetIsBody = target && target->m_hWnd == m_body->m_hWnd;
  bool handled = false;
  if (code == 1) {
    CWnd* focus = GetFocus();
    if (focus && focus->m_hWnd == m_senderField.m_hWnd && targetIsBody) {
      // Going up from the sender leads to the body. With the date on screen the header's start is
      // already in view, so the page jumps down by the header's lines; otherwise it pages up to
      // show what is above.
      if (IsOnScreen(&m_dateField)) {
        SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(HeaderLines())));
        FirstFieldOnScreenForEdge()->SetFocus();
      } else {
        SendMessage(WM_VSCROLL, SB_PAGEUP);
      }
      handled = true;
    } else if (target && !IsOnScreen(target)) {
      SendMessage(WM_VSCROLL, SB_PAGEUP);
      handled = true;
    }
  } else if (code == 2) {
    const bool onScreen = target && IsOnScreen(target);
    // A visible row other than the body needs no scrolling, so 0 is returned and the focus is not
    // touched here.
    if (onScreen && !targetIsBody) return 0;
    // A body without a link on screen has nothing to take the focus: page.
    if ((targetIsBody && m_body->HasNoLink()) || !onScreen) {
      // At the end of the body the tool page is told as well; its OnFocusTabs moves the focus to
      // the sheet's tabs in two sheet modes and does nothing in others.
      if (m_body->IsEndVisible()) {
        if (CWnd* toolPage = GetParent()) toolPage->PostMessage(WM_NX_FOCUSTABS);
      }
      SendMessage(WM_VSCROLL, SB_PAGEDOWN);
      handled = true;
    }
  } else if (code == 3 || code == 4) {
    RECT rect;
    const RECT visible = VisibleScreenRect();
    // With 100 to 500 visible, a focus rectangle from 480 to 520 makes the page scroll and one
    // from 450 to 490 does not.
    if (GetFocusRect(&rect) && (rect.top < visible.top || rect.bottom > visible.bottom))
      SendMessage(WM_VSCROLL, code == 3 ? SB_PAGEUP : SB_PAGEDOWN);
    return 0;
  }
  if (!handled) return 0;
  RECT caret;
  const RECT visible = VisibleScreenRect();
  RECT shown;
  // After scrolling, a focus rectangle with no part left in view would leave the keys working on
  // something unseen, so the focus goes to a row that is on screen.
  if (!GetFocusRect(&caret) || !IntersectRect(&shown, &caret, &visible)) FirstFieldOnScreenForEdge()->SetFocus();
  return 1;
}

void NXViewMessagePage::OnContextMenu(CWnd* wnd, POINT pt) {
  CWnd* focus = GetFocus();
  if (!focus || !wnd) return;
  // A request that names the page itself is taken as meant for the focused control. One for
  // another control than the focused one is dropped, since the commands work on the focus and its
  // selection.
  CWnd* target = wnd->m_hWnd == m_hWnd ? focus : wnd;
  if (target->m_hWnd != focus->m_hWnd) return;
  const HWND t = target->m_hWnd;
  UINT menu = 0;
  int variant = 0;
  if (t == m_body->m_hWnd) {
    // Link kinds 1, 2, 3 and 6 share one menu and differ in the variant passed along; the numbers
    // do not run in parallel, as kind 1 has variant 1 and kind 2 has variant 0. Other kinds get
    // the plain text menu.
    switch (m_body->GetLinkKind()) {
      case 1: menu = kLinkMenu, variant = 1; break;
      case 2: menu = kLinkMenu, variant = 0; break;
      case 3: menu = kLinkMenu, variant = 2; break;
      case 6: menu = kLinkMenu, variant = 3; break;
      default: menu = kTextMenu; break;
    }
  } else if (GetFocusedAddressField()) {
    menu = kAddressMenu;
  } else if (t == m_subjectField.m_hWnd || t == m_dateField.m_hWnd) {
    menu = kTextMenu;
  } else if (t == m_attachList.m_hWnd) {
    menu = kAttachmentMenu;
  }
  if (menu) TrackContextMenu(m_hWnd, menu, pt, variant);
}

// ---- Command updates ----

void NXViewMessagePage::OnUpdateEnabled(CCmdUI* ui) { ui->Enable(!IsAreaSelectionActive()); }

void NXViewMessagePage::OnUpdateAreaSelectMode(CCmdUI* ui) {
  // Stays enabled during an area selection, unlike most commands here, because the same command
  // ends it.
  ui->Enable(TRUE);
  ui->SetText(LoadResourceText(IsAreaSelectionActive() ? kAreaSelectOffText : kAreaSelectOnText).c_str());
}

void NXViewMessagePage::OnUpdateHeaderDisplay(CCmdUI* ui) {
  // The text names what the command would do next. If no row is long it shows the short-form text,
  // and the line below disables it.
  ui->SetText(!m_rowsCanBeShortened || m_showAll ? kShortFormText : kShowAllText);
  ui->Enable(m_rowsCanBeShortened && !IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateProtect(CCmdUI* ui) {
  uint32_t flags[2] = {0, 0};
  // Without readable flags neither text would be true, so the item says that the state is unknown
  // and is disabled.
  if (!GetMessageStateFlags(m_data->messageId, FolderId(), flags)) {
    ui->SetText(kProtectUnknownText);
    ui->Enable(FALSE);
    return;
  }
  ui->SetText((flags[0] & kStateProtected) ? kUnprotectText : kProtectText);
  ui->Enable(!IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateReceiveRest(CCmdUI* ui) {
  uint32_t flags[2] = {0, 0};
  // Flags that cannot be read count as not partial, which disables the command.
  const bool partial = GetMessageStateFlags(m_data->messageId, FolderId(), flags) && (flags[0] & kStatePartial);
  ui->Enable(partial && !IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateAttachmentItem(CCmdUI* ui) {
  const int selected = m_attachList.GetSelectedIndex();
  // A nonzero kindFlag makes row 0 no attachment to open or save, so the selection must be at
  // least 1 then. With nothing selected the index is negative and fails either way.
  const int first = m_data->kindFlag ? 1 : 0;
  ui->Enable(GetFocusKind() == kFocusAttachList && selected >= first);
}

void NXViewMessagePage::OnUpdateEditAsNew(CCmdUI* ui) {
  bool enable = !IsAreaSelectionActive();
  CWnd* focus = GetFocus();
  NXAddressView* field = GetFocusedAddressField();
  // With the focus in an address field the selected text becomes the address of the new mail, so
  // FindMailAddress must find one in it. Elsewhere it is enough that no area selection is active.
  if (enable && field && focus && focus->m_hWnd == field->m_hWnd) {
    CString selected;
    NXAddressRange range;
    if (NXAddressView::GetSelectedText(field, selected))
      FindMailAddress(std::u16string_view(selected.GetString(), static_cast<size_t>(selected.GetLength())), 0, 0,
                      range, false);
    enable = range.found != 0;
  }
  ui->Enable(enable);
}

void NXViewMessagePage::OnUpdateRuleFromMail(CCmdUI* ui) {
  std::vector<NXClassifyRule> rules;
  // The rules are fetched again at each update, so a rule added or deleted meanwhile is counted.
  GetClassifyRules(&rules);
  ui->Enable(rules.size() < kMaxRules && !IsAreaSelectionActive());
}

// Flags that cannot be read give false, so a message in an unknown state counts as incomplete and
// its attachments cannot be removed.
bool NXViewMessagePage::IsCompletelyReceived() {
  uint32_t flags[2] = {0, 0};
  return GetMessageStateFlags(m_data->messageId, FolderId(), flags) && !(flags[0] & kStatePartial);
}

void NXViewMessagePage::OnUpdateRemoveAttachments(CCmdUI* ui) {
  // Removal is offered for a complete message with listed attachments and a kindFlag of 0.
  ui->Enable(IsCompletelyReceived() && m_data->kindFlag == 0 && m_attachList.GetItemCount() > 0 &&
             !IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateRemoveOneAttachment(CCmdUI* ui) {
  const int row = m_attachList.GetSelectedIndex();
  // Uses the same lowest row as OnRemoveOneAttachment, so the label row never enables the command;
  // the list must also have the focus.
  ui->Enable(GetFocusKind() == kFocusAttachList && row >= (m_attachList.HasLabelRow() ? 1 : 0) &&
             m_data->kindFlag == 0 && IsCompletelyReceived() && !IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateBuiltinPlugin(CCmdUI* ui) {
  // The file is checked, never loaded, for the menu.
  ui->Enable(IsPluginFileSafe(ui->m_nID == ID_NX_PIMBRIDGE ? kPimBridgePath : kTaskBridgePath) &&
             !IsAreaSelectionActive());
}

void NXViewMessagePage::OnUpdateLinkCommand(CCmdUI* ui) { ui->Enable(!IsAreaSelectionActive()); }
