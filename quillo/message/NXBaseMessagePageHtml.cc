// The base message page's side of the HTML body: inline pictures by
// Content-ID, the control's fatal error, and saving as an HTML template.
#include "quillo/message/NXBaseMessagePage.h"

#include <algorithm>

#include "platform/htmledit/HtmlEditMessages.h"
#include "platform/time/Time.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXTemplateFileDlg.h"

using namespace plat;

namespace {

constexpr uint32_t kHtmlControlFailed = 0x5F00;

// The notification's text up to its terminator, never past its buffer.
std::u16string_view NotifyText(const NXHtmlTextNotify& n) {
  // With no terminator in the buffer, find returns the buffer's end and the view is the full
  // kHtmlNotifyTextUnits long. OnGiveContentId relies on that length to recognise a cut path.
  const char16_t* end = std::find(n.text, n.text + kHtmlNotifyTextUnits, u'\0');
  return {n.text, static_cast<size_t>(end - n.text)};
}

// A text that does not fit with its terminator is refused whole: a cut
// path would name another file.
bool SetNotifyText(NXHtmlTextNotify* n, std::u16string_view text) {
  // The test is >= because the terminator needs a unit of its own: the longest text accepted is
  // kHtmlNotifyTextUnits - 1.
  if (text.size() >= static_cast<size_t>(kHtmlNotifyTextUnits)) {
    n->text[0] = u'\0';
    return false;
  }
  std::copy(text.begin(), text.end(), n->text);
  n->text[text.size()] = u'\0';
  return true;
}

}  // namespace

// The reply goes into the buffer that brought the request. A reference that is no cid, or whose id
// is not in the record, stays there unchanged; a path too long for the buffer leaves an empty
// text.
void NXBaseMessagePage::OnResolveImageSource(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* n = reinterpret_cast<NXHtmlTextNotify*>(nm);
  const std::u16string_view reference = NotifyText(*n);
  if (!NXHtmlFileList::isCid(reference)) return;
  // The list is searched by the bare id, so the four characters of the prefix are dropped:
  // "cid:abc" looks up "abc".
  auto it = m_data->inlineFiles.find(reference.substr(4));
  if (it == m_data->inlineFiles.end()) return;
  SetNotifyText(n, it->GetPath());
}

void NXBaseMessagePage::OnGiveContentId(NMHDR* nm, LRESULT* result) {
  *result = 0;
  auto* n = reinterpret_cast<NXHtmlTextNotify*>(nm);
  const std::u16string path(NotifyText(*n));
  if (path.empty() || path.size() >= static_cast<size_t>(kHtmlNotifyTextUnits)) {
    // No terminator: the path was cut before it reached us.
    n->text[0] = u'\0';
    return;
  }
  std::u16string id;
  auto it = m_data->inlineFiles.findByPath(path);
  // A file already in the record keeps its id, so inserting it twice adds no second entry. A
  // prefix stored with the id is taken off because the reply below puts one on.
  if (it != m_data->inlineFiles.end()) {
    id = it->GetCid();
    if (NXHtmlFileList::isCid(id)) id.erase(0, 4);
  } else {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    std::u16string sender;
    GetCurrentSenderAddress(&sender);
    // The list's size grows with the push below, so two pictures added in a row pass different
    // arguments even within one tick.
    id = MakeContentId(now, GetTickCount(), static_cast<uint32_t>(m_data->inlineFiles.size()), sender);
    m_data->inlineFiles.push_back(id, u"", u"", path);
  }
  SetNotifyText(n, u"cid:" + id);
}

LRESULT NXBaseMessagePage::OnHtmlError(WPARAM, LPARAM) {
  ShowLibraryError(kHtmlControlFailed, m_hWnd);
  PostToSheet(WM_NX_HOOK);
  return 0;
}

void NXBaseMessagePage::TrimInlineFiles(size_t maximum, std::vector<std::u16string>* removed) {
  size_t position = 0;
  for (auto it = m_data->inlineFiles.begin(); it != m_data->inlineFiles.end(); ++position) {
    if (position < maximum && IsInlinePicture(it->GetPath())) {
      ++it;
      continue;
    }
    // The path is read before erase, which destroys the entry and returns the next one; the
    // iterator is therefore not advanced here.
    if (removed) removed->push_back(it->GetPath());
    it = m_data->inlineFiles.erase(it);
  }
}

// This works on the page's own record: the rewritten body and the dropped attachments stay that
// way even when the template is refused or the user cancels.
BOOL NXBaseMessagePage::SaveAsTemplate() {
  NXComposeData* d = m_data;
  d->htmlBody = TemplateHtml(d->htmlBody);
  bool fits = NXTemplateFileDlg::HtmlFits(d->htmlBody);
  int pictures = 0;
  // The base GetPictureSize leaves the count alone, so it has to start at 0 for pages that do not
  // override it.
  const uint64_t pictureBytes = GetPictureSize(&pictures);
  fits = fits && pictureBytes <= kMaxTemplatePictureBytes && static_cast<size_t>(pictures) <= kMaxTemplatePictures;
  // A template carries only melodies.
  std::erase_if(d->attachments, [](const std::u16string& path) { return !IsTemplateAttachment(path); });
  // Counted after the removal above, so attachments that a template cannot carry do not use up the
  // limit. The results gather in `fits`, and one warning covers them.
  fits = fits && d->attachments.size() <= kMaxTemplateAttachments;
  if (!fits) {
    ShowWarning(m_hWnd, kTemplateRefused);
    return FALSE;
  }
  NXTemplateFileDlg dialog;
  std::u16string path;
  if (dialog.Run(m_hWnd, kTemplateFolder, &path, true) != 1) return FALSE;
  switch (SaveTemplateFile(d, path)) {
    case TemplateSaveResult::kFailed:
      ShowError(m_hWnd, kFileNotSaved);
      return FALSE;
    case TemplateSaveResult::kTooLarge:
      ShowWarning(m_hWnd, kTemplateRefused);
      return TRUE;
    case TemplateSaveResult::kSaved:
      break;
  }
  ShowNotice(m_hWnd, kFileSaved);
  return TRUE;
}
