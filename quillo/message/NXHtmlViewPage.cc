/*
 * Puts a mail's HTML into the control and keeps the record's inline files and attachments in step
 * with what the control displays. Each load runs in one order: PrepareRecord sorts the files, the
 * header fields are filled, and LoadDocument hands over the HTML, with LoadBody giving the control
 * the addresses of the two file lists. The control reports back through messages: attachments it
 * took inline, rows added, scrolling done, and focus reaching the edge of a field. Taking the HTML
 * out again, for a template or the browser, ends with HCM_RELEASEHTML.
 */
#include "quillo/message/NXHtmlViewPage.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Files.h"
#include "platform/framework/PropertySheets.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/time/Time.h"
#include "platform/windows/Messages.h"
#include "platform/windows/ScrollBar.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/FieldFunctions.h"
#include "quillo/foundation/HandOffs.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXToolPage.h"

using namespace plat;

// The map is searched before the base page's, so OnHtmlFieldEdge sees WM_NX_FIELDEDGE first and
// must itself pass on the codes it does not treat.
BEGIN_MESSAGE_MAP(NXHtmlViewPage, NXViewMessagePage)
  ON_CONTROL(EN_CHANGE, kBodyId, OnBodyChange)
  ON_CONTROL(kBodyScrolledCode, kBodyId, OnHtmlBodyScrolled)
  ON_COMMAND(ID_NX_EDITASNEW, OnEditAsNew)
  ON_COMMAND(ID_NX_OPENINBROWSER, OnOpenInBrowser)
  ON_COMMAND(ID_NX_SAVEASTEMPLATE, OnSaveAsTemplate)
  ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCopy)
  ON_WM_ACTIVATE()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(HCN_NOTICE, OnNotice)
  ON_MESSAGE(HCN_ITEMCLEARED, OnItemCleared)
  ON_MESSAGE(WM_NX_FIELDEDGE, OnHtmlFieldEdge)
END_MESSAGE_MAP()

NXHtmlViewPage::NXHtmlViewPage(NXComposeData* data) : NXViewMessagePage(data, &m_htmlBody, kHtmlPageTemplate) {
  m_bodyLimit = kHtmlViewBodyLimit;
  m_menuBarId = kHtmlViewMenu;
}

// The windows go while every member they report to is still there.
NXHtmlViewPage::~NXHtmlViewPage() {
  if (m_hWnd) DestroyWindow();
}

void NXHtmlViewPage::PrepareRecord() {
  // Counted before the inline files are moved over, so those are not in the number. With 2
  // attachments and 3 moved files the list holds 5 and the count stays 2.
  m_shownAttachments = m_data->attachments.size();
  std::vector<std::u16string> removed;
  TrimInlineFiles(kHtmlViewMaxFiles, &removed);
  for (auto& path : removed) m_data->attachments.push_back(std::move(path));
  // The moved files stand at the end, so the cut falls on them first: 250 attachments and 10 moved
  // files make 260, and the last 4 are dropped with a notice.
  if (m_data->attachments.size() > kHtmlViewMaxFiles) {
    m_data->attachments.resize(kHtmlViewMaxFiles);
    ShowNotice(m_hWnd, kTooManyFilesNotice);
  }
}

void NXHtmlViewPage::LoadDocument() {
  if (m_htmlBody.GetSafeHwnd())
    m_htmlBody.SendMessage(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(m_data->htmlBody.c_str()), 1);
}

BOOL NXHtmlViewPage::OnInitDialog() {
  // Comes before the base's initialisation, so that whatever is filled from the record there
  // already finds the moved files among the attachments.
  PrepareRecord();
  NXViewMessagePage::OnInitDialog();
  m_htmlBody.SendMessage(HCM_SETVIEWMODE, 1, 0);
  // The window's first message may still be writing its parts, which the
  // control reads as it lays the document out: it parses it meanwhile, and
  // lays it out taking each picture once its file is there. The mail is read
  // once the parts are all there, and only then does the control finish the
  // load with its notices.
  GiveBodyItsPlacedWidth();
  // Painting stays off while the document is incomplete; both ways out below must turn it on
  // again.
  m_htmlBody.SetRedraw(FALSE);
  LoadDocument();
  m_htmlBody.SendMessage(HCM_LAYOUTPENDING, reinterpret_cast<WPARAM>(&WaitForMessagePart), 0);
  auto* sheet = dynamic_cast<NXMessageSheet*>(GetSheet());
  // The order matters: if the parts fail, the short circuit leaves the mail unmarked. Without a
  // sheet there is nothing to mark and the load counts as good.
  if (!FinishMessageParts() || (sheet && !sheet->MarkPendingRead())) {
    m_htmlBody.ResetDocument();
    m_htmlBody.SetRedraw(TRUE);
    // Posted rather than sent, so the sheet acts on it only after this initialisation has
    // returned.
    PostToSheet(WM_COMMAND, MAKEWPARAM(IDOK, kSheetOkCode), 0);
    return TRUE;
  }
  m_htmlBody.SetRedraw(TRUE);
  return TRUE;
}

void NXHtmlViewPage::GiveBodyItsPlacedWidth() {
  auto* tool = dynamic_cast<NXMessageToolPage*>(GetParent());
  const int width = tool ? tool->HostedPageWidth() : 0;
  if (width <= 0 || !m_htmlBody.GetSafeHwnd()) return;
  RECT page{}, client{}, body{};
  GetWindowRect(&page);
  GetClientRect(&client);
  m_htmlBody.GetWindowRect(&body);
  ScreenToClient(&body);
  // The layout stacks the body over the page's whole client width.
  const int bodyWidth = width - (page.right - page.left - client.right);
  if (bodyWidth > 0)
    m_htmlBody.MoveWindow(body.left, body.top, bodyWidth, body.bottom - body.top, FALSE);
}

void NXHtmlViewPage::LoadBody(BOOL /*first*/) {
  if (!m_htmlBody.GetSafeHwnd()) return;
  m_htmlBody.SendMessage(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&m_data->inlineFiles),
                         reinterpret_cast<LPARAM>(&m_data->attachmentFiles));
}

void NXHtmlViewPage::ReloadContent() {
  if (m_htmlBody.GetSafeHwnd()) m_htmlBody.SetWindowText(u"");
  PrepareRecord();
  NXViewMessagePage::ReloadContent();
  LoadDocument();
}

uint64_t NXHtmlViewPage::GetPictureSize(int* count) {
  uint64_t bytes = 0;
  // One message gives both figures: the count is its return value, the bytes come back through
  // lParam. Before the window exists both are 0.
  const LRESULT n = m_htmlBody.GetSafeHwnd()
                        ? m_htmlBody.SendMessage(HCM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(&bytes))
                        : 0;
  if (count) *count = static_cast<int>(n);
  return bytes;
}

BOOL NXHtmlViewPage::ShowMessage(uint32_t messageId) {
  DeleteTempFilesFolder(kTempSuffixView);
  // The control lets go of the old document before the load below overwrites the record whose HTML
  // and lists it was given.
  m_htmlBody.ResetDocument();
  const uint32_t folder = FolderId();
  bool unread = true;
  if (!LoadMessageForView(messageId, m_data, folder, &unread) ||
      (unread && !SetMessageUnread(messageId, false, folder)))
    return FALSE;
  PrepareRecord();
  m_senderField.SetFocus();
  ClearFields();
  LoadFields();
  LinkFieldNeighbours(TRUE);
  ForceRelayout();
  LoadDocument();
  return TRUE;
}

void NXHtmlViewPage::RemoveAttachments() {
  // Files that PrepareRecord moved over do not count here. A kindFlag other than 0 leads to the
  // question even when the count is 0.
  if (m_data->kindFlag == 0 && m_shownAttachments == 0) {
    ShowWarning(m_hWnd, kNoAttachmentsToRemove);
    return;
  }
  if (AskRemoveAllAttachments(m_shownAttachments)) NXViewMessagePage::RemoveAttachments();
}

void NXHtmlViewPage::OnBodyChange() {
  const int lines = BodyLineCount();
  if (lines <= m_lastLineCount) return;
  m_lastLineCount = lines;
  SCROLLINFO info{};
  // The present position is read first and set again with the new range, so that growth of the
  // body does not move the view.
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  GetScrollInfo(SB_VERT, &info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  info.nMax = lines + HeaderLines();
  // The last position a scroll bar reaches is nMax - nPage + 1. With 40 rows, 6 header lines and
  // 10 visible rows that is 46 - 11 + 1 = 36, which leaves exactly the last 10 in view.
  info.nPage = static_cast<UINT>(BodyVisibleLines() + 1);
  SetScrollInfo(SB_VERT, &info, TRUE);
}

void NXHtmlViewPage::OnHtmlBodyScrolled() {
  const int before = GetScrollPos(SB_VERT);
  OnBodyScrolled();
  if (GetScrollPos(SB_VERT) == before) return;
  RECT client;
  GetClientRect(&client);
  const int top = BodyTop();
  if (top <= 0 || top >= client.bottom) return;
  // The control scrolled itself while part of the header still shows: the
  // header follows by the share of its lines not yet scrolled.
  const int lines = HeaderLines();
  // Example: 6 header lines with 2 scrolled before leave 4. If the header starts at -30 and the
  // body at 60, the height is 90 and 90 * 4 / 6 = 60 is still to go. The minimum with top keeps
  // the body from passing the page's upper edge, and the check on lines comes before the division.
  const int notScrolled = lines - std::min(before, lines);
  if (lines <= 0 || notScrolled <= 0) return;
  RECT header;
  HeaderReference()->GetWindowRect(&header);
  ScreenToClient(&header);
  const int height = top - header.top;
  ScrollChildren(-std::min(top, height * notScrolled / lines));
}

LRESULT NXHtmlViewPage::OnHtmlFieldEdge(WPARAM code, LPARAM lParam) {
  if (code != 1) return OnFieldEdge(code, lParam);
  CWnd* target = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
  CWnd* focus = GetFocus();
  bool handled = false;
  // Three cases follow. From the sender field to the body, the page scrolls to the position just
  // past the header if the date field shows, else a page up. If the target already shows, nothing
  // scrolls and 0 is returned. Otherwise the page goes up first, and focus goes to a field then on
  // screen.
  if (focus && focus->m_hWnd == m_senderField.m_hWnd && target && target->m_hWnd == m_htmlBody.m_hWnd) {
    if (IsOnScreen(&m_dateField)) {
      SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(HeaderLines())));
      FirstFieldOnScreenForEdge()->SetFocus();
    } else {
      SendMessage(WM_VSCROLL, SB_PAGEUP);
    }
    handled = true;
  } else if (target && IsOnScreen(target)) {
    RECT place{};
    bool known = false;
    if (focus && focus->m_hWnd == m_htmlBody.m_hWnd) {
      // In the body the focused place is the current link; a left of -1 means there is none. The
      // range is in client coordinates and must become screen coordinates to be compared with the
      // visible rectangle.
      m_htmlBody.GetLinkRange(&place);
      known = place.left != -1;
      if (known) m_htmlBody.ClientToScreen(&place);
    } else {
      known = GetFocusRect(&place) != FALSE;
    }
    const RECT visible = VisibleScreenRect();
    RECT shown;
    // Focus moves only when its present place is unknown or wholly out of view; a partly visible
    // one keeps it.
    if (!known || !IntersectRect(&shown, &place, &visible)) FirstFieldOnScreenForEdge()->SetFocus();
    return 0;
  } else {
    SendMessage(WM_VSCROLL, SB_PAGEUP);
    handled = true;
  }
  if (handled) FirstFieldOnScreenForEdge()->SetFocus();
  return 1;
}

void NXHtmlViewPage::OnEditAsNew() {
  // A focused address field supplies its selected text; with none focused, the body's current link
  // is used.
  if (NXAddressView* field = GetFocusedAddressField()) {
    CString selected;
    NXAddressView::GetSelectedText(field, selected);
    ComposeTextMessage(this, selected.str());
    return;
  }
  std::u16string link;
  m_htmlBody.GetLinkText(&link);
  ComposeFromCommandLine(this, link, false);
}

void NXHtmlViewPage::OnSaveAsTemplate() {
  m_data->inlineFiles.clear();
  CString text;
  m_htmlBody.GetWindowText(text);
  m_data->textBody = text.str();
  std::u16string html;
  // The HTML goes into a local string first, so a failed read leaves the record's htmlBody as it
  // was and saves no template.
  if (m_htmlBody.GetHtml(&html, true)) {
    m_data->htmlBody = std::move(html);
    SaveAsTemplate();
  }
  m_htmlBody.SendMessage(HCM_RELEASEHTML, 0, 0);
}

void NXHtmlViewPage::OnUpdateCopy(CCmdUI* ui) {
  if (GetFocusKind() == kFocusBody || GetFocusKind() == kFocusBodyArea) {
    ui->Enable(m_htmlBody.SendMessage(HCM_CANCOPY, 0, 0) != 0);
    return;
  }
  OnUpdateCopyCut(ui);
}

void NXHtmlViewPage::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  NXViewMessagePage::OnActivate(state, other, minimized);
  // Runs after the base's handling, so the sender field ends up with the focus whatever was
  // focused there.
  if (state != WA_INACTIVE)
    m_senderField.SetFocus();
}

// The body and the fields, labels, rules and attachment list of the header
// all paint the whole of their client areas.
BOOL NXHtmlViewPage::OnEraseBkgnd(CDC* dc) {
  // Only direct children are gathered; leaving their areas out of the erase avoids flicker where
  // they paint over it anyway.
  std::vector<HWND> children;
  for (HWND child = ::plat::GetWindow(m_hWnd, GW_CHILD); child; child = ::plat::GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return static_cast<BOOL>(
      EraseAroundChildren(m_hWnd, dc ? dc->GetSafeHdc() : nullptr, children, [this] { return Default(); }));
}

LRESULT NXHtmlViewPage::OnNotice(WPARAM, LPARAM kind) {
  if (kind == 1) ShowNotice(m_hWnd, kPicturesAsAttachmentsNotice);
  // Parts the control shows inline were cleared from the attachments.
  auto& attachments = m_data->attachments;
  // Runs backwards because an erase shifts the entries behind it: in a list of a, empty, b, empty,
  // entries 3 and then 1 go and neither check is skipped.
  for (size_t i = attachments.size(); i-- > 0;) {
    if (!attachments[i].empty()) continue;
    attachments.erase(attachments.begin() + static_cast<std::ptrdiff_t>(i));
    if (m_shownAttachments > 0) --m_shownAttachments;
  }
  // Focus is moved off the attachment list before the list is emptied and filled again.
  m_senderField.SetFocus();
  ClearAttachments();
  LoadAttachments();
  ForceRelayout();
  return 0;
}

LRESULT NXHtmlViewPage::OnItemCleared(WPARAM, LPARAM index) {
  // The index comes from the control: anything outside the list is no entry.
  if (index >= 0 && static_cast<size_t>(index) < m_data->attachments.size())
    m_data->attachments[static_cast<size_t>(index)].clear();
  return 0;
}

std::u16string NXHtmlViewPage::OpenInBrowser() {
  DeleteTempFilesFolder(kTempSuffixBrowser);
  std::u16string folder;
  if (!GetTempFilesFolder(&folder, kTempSuffixBrowser)) return {};
  // The paths below add their own backslash, so a trailing one is taken off.
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  if (!CreateDirectory(folder) && GetLastError() != ERROR_ALREADY_EXISTS) return {};

  // Not the sender's HTML: the document as the view read it, which holds only
  // what decorated mail is made of (no script, event attributes, frames,
  // objects, forms, refresh or styles; links of the program's schemes; the
  // message's own pictures). Writing it may give a shown attachment a
  // Content-ID: the record's list stays as it was.
  NXHtmlFileList pictures = m_data->inlineFiles;
  std::u16string shown;
  const bool read = m_htmlBody.GetHtml(&shown, true);
  m_htmlBody.SendMessage(HCM_RELEASEHTML, 0, 0);
  // The swap puts the untouched copy back into the record and leaves the list with any new
  // Content-IDs in pictures, where RewriteForBrowser needs it. It happens before the result is
  // tested, so a failed read restores the record too.
  std::swap(pictures, m_data->inlineFiles);
  if (!read) return {};
  std::vector<NXBrowserFile> files;
  const std::u16string html = RewriteForBrowser(shown, pictures, &files);
  for (const NXBrowserFile& f : files) CopyFile(f.from, folder + u"\\" + f.name, false);

  SYSTEMTIME now{};
  GetLocalTime(&now);
  char name[64];
  // Zero padding gives 14 digits before the extension, so second 7 is written 07. The name is
  // plain ASCII, so widening it char by char below is exact.
  std::snprintf(name, sizeof name, "%04u%02u%02u%02u%02u%02u.html", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  const std::u16string path = folder + u"\\" + std::u16string(name, name + std::char_traits<char>::length(name));
  const std::string bytes = BrowserCopyBytes(html);
  std::FILE* out = WFopen(path, u"wb");
  if (!out) return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may reach the disk only then. A partial file is deleted, not opened.
  if (std::fclose(out) != 0 || !written) {
    DeleteFile(path);
    return {};
  }
  OpenWithShell(m_hWnd, path);
  return path;
}
