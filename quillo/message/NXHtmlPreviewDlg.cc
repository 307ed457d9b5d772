/*
 * Loads a record's HTML into the editing control and tells the control where the document's files
 * lie. The record is set before the dialog runs; OnInitDialog then hands over its inline file list
 * and the document, and last asks for the picture total, which the caller can read afterwards.
 * Resolve notices from the control arrive in OnNotify, which looks them up in that same list.
 */
#include "quillo/message/NXHtmlPreviewDlg.h"

#include <algorithm>

#include "platform/controls/Edit.h"
#include "platform/framework/WinApp.h"
#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/htmledit/NXHtmlFileList.h"
#include "platform/windows/Messages.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/MenuFunctions.h"

using namespace plat;

namespace {

constexpr int kPreviewTextLimit = 10240;

}  // namespace

IMPLEMENT_DYNAMIC(NXHtmlPreviewDlg, CDialog)

BEGIN_MESSAGE_MAP(NXHtmlPreviewDlg, CDialog)
  ON_WM_SIZE()
END_MESSAGE_MAP()

NXHtmlPreviewDlg::NXHtmlPreviewDlg(CWnd* parent) : CDialog(kHtmlPreviewTemplate, parent) {}

NXHtmlPreviewDlg::~NXHtmlPreviewDlg() = default;

BOOL NXHtmlPreviewDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CreateDialogMenuBar(m_hWnd, AfxGetResourceHandle(), m_templateMode ? kTemplatePreviewMenuBar : kPreviewMenuBar);
  if (!m_body.SubclassDlgItem(kHtmlBodyId, this)) return TRUE;
  m_body.SendMessage(EM_EXLIMITTEXT, 0, kPreviewTextLimit);
  m_body.SendMessage(HCM_SETVIEWMODE, 0);
  // The control shows only files of the document's own list.
  if (m_record) m_body.SendMessage(HCM_SETFILELISTS, reinterpret_cast<WPARAM>(&m_record->inlineFiles), 0);
  // The local string keeps the pointer valid for the whole SendMessage call; without a record an
  // empty document is loaded.
  const std::u16string html = m_record ? m_record->htmlBody : std::u16string();
  m_body.SendMessage(HCM_LOADDOCUMENT, reinterpret_cast<WPARAM>(html.c_str()), 0);
  m_body.SendMessage(HCM_GETPICTURESIZE, 0, reinterpret_cast<LPARAM>(&m_pictureTotal));
  RECT client{};
  GetClientRect(&client);
  // A size change before the control was subclassed did nothing in OnSize, so the body is fitted
  // by hand once.
  OnSize(0, client.right, client.bottom);
  return TRUE;
}

BOOL NXHtmlPreviewDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (!header || header->idFrom != kHtmlBodyId || header->code != kHtmlNotifyResolve)
    return CDialog::OnNotify(wParam, lParam, result);
  *result = 0;
  if (!m_record) return TRUE;
  auto* notify = reinterpret_cast<NXHtmlTextNotify*>(lParam);
  // The reference may fill the buffer with no terminator, so the search stops at
  // kHtmlNotifyTextUnits.
  char16_t* end = std::find(notify->text, notify->text + kHtmlNotifyTextUnits, u'\0');
  std::u16string reference(notify->text, end);
  // Content-ID references are looked up in lower case: cid:Pic1@A becomes cid:pic1@a. Others keep
  // their case.
  if (NXHtmlFileList::isCid(reference))
    for (char16_t& c : reference)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  auto it = m_record->inlineFiles.find(reference);
  if (it == m_record->inlineFiles.end()) return TRUE;
  const std::u16string& path = it->GetPath();
  // A path that does not fit is refused whole, never cut into another path.
  if (path.size() >= static_cast<size_t>(kHtmlNotifyTextUnits)) return TRUE;
  std::copy(path.begin(), path.end(), notify->text);
  notify->text[path.size()] = u'\0';
  return TRUE;
}

void NXHtmlPreviewDlg::OnSize(UINT, int cx, int cy) {
  if (m_body.GetSafeHwnd()) m_body.MoveWindow(0, 0, cx, cy, TRUE);
}
