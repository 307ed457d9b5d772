/*
 * Adds the rules for templates to a general file explorer and writes template files. Run keeps a
 * file request in request_ during the modal loop and turns the returned buffer into a path. When
 * saving, OnOK checks and completes the typed name before the base class sees it; when opening, it
 * leads to OpenSelectedFolder, which closes the dialog only after OpenTemplate has loaded the file
 * into m_record and the user has accepted the preview. SaveTemplateFile stands apart and works on
 * the record it is given.
 */
#include "quillo/message/NXTemplateFileDlg.h"

#include <algorithm>

#include "platform/files/Files.h"
#include "platform/framework/Wnd.h"
#include "platform/text/CodePage.h"
#include "platform/windows/Windows.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/HtmlMailRules.h"
#include "quillo/message/NXHtmlPreviewDlg.h"

using namespace plat;

namespace {

constexpr int kNameField = 1052;
constexpr size_t kNameLimit = 260;
// Description and pattern, each ended by a zero; the literal's own zero ends the list.
constexpr char16_t kFilter[] = u"テンプレートファイル (*.ruz)\0*.ruz\0";
constexpr char16_t kForbidden[] = u"\"*,./:;<=>?\\^`{|}";

// A file whose size cannot be read counts as 0 bytes, so a missing picture adds nothing to
// TrimTemplate's total.
uint64_t SizeOf(std::u16string_view path) {
  uint64_t size = 0;
  return GetFileSize(path, &size) ? size : 0;
}

}  // namespace

NXTemplateFileDlg::NXTemplateFileDlg() : m_record(std::make_unique<NXComposeData>()) {}

NXTemplateFileDlg::~NXTemplateFileDlg() = default;

int NXTemplateFileDlg::Run(HWND owner, const std::u16string& startFolder, std::u16string* path, bool save) {
  m_save = save;
  char16_t file[kNameLimit] = {};
  NXOpenFileName request{};
  request.lStructSize = kOpenFileNameSize;
  request.hwndOwner = owner;
  request.lpstrFilter = kFilter;
  request.lpstrFile = file;
  request.nMaxFile = kNameLimit;
  request.lpstrInitialDir = startFolder.c_str();
  request.lpstrTitle = save ? u"テンプレート保存" : u"テンプレート選択";
  request.Flags = save ? kOfnOverwritePrompt : 0;
  // Points at locals of this call, so it is valid only while DoModal runs and is cleared right
  // after.
  request_ = &request;
  const int result = DoModal(save ? kSave : kOpen);
  request_ = nullptr;
  // On any other result *path keeps what the caller had in it.
  if (result != 1) return result;
  path->assign(file);
  if (save && !EndsWithNoCase(*path, kTemplateExtension)) *path += kTemplateExtension;
  return result;
}

bool NXTemplateFileDlg::IsValidTemplateName(std::u16string_view name) {
  // The extension goes first because a dot is forbidden in the rest: "a.ruz" is checked as "a" and
  // passes, "a.b.ruz" as "a.b" and fails. An empty name passes.
  if (EndsWithNoCase(name, kTemplateExtension)) name.remove_suffix(std::char_traits<char16_t>::length(kTemplateExtension));
  for (char16_t c : name) {
    if (c < 32 || c == 127) return false;
    if (std::u16string_view(kForbidden).find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

void NXTemplateFileDlg::OnOK() {
  if (!m_save) {
    // The file is taken through its preview, never unseen.
    OpenSelectedFolder();
    return;
  }
  HWND field = GetDlgItem(hwnd_, kNameField);
  // Zero-filled, so a missing field gives an empty name, which is valid and goes to the base class
  // without an extension.
  char16_t buffer[kNameLimit] = {};
  if (field) GetWindowTextW(field, buffer, static_cast<int>(kNameLimit));
  std::u16string name(buffer);
  if (!IsValidTemplateName(name)) {
    ShowWarning(hwnd_, kTemplateBadName);
    return;
  }
  // The overwrite question must see the file that will be written.
  if (!name.empty() && !EndsWithNoCase(name, kTemplateExtension)) {
    name += kTemplateExtension;
    SetWindowTextW(field, name.c_str());
  }
  NXFileExplorerDlg::OnOK();
}

void NXTemplateFileDlg::OpenSelectedFolder() {
  if (m_save) {
    NXFileExplorerDlg::OpenSelectedFolder();
    return;
  }
  const Item* item = GetItemEntry(GetNextSelected(-1));
  if (!item) return;
  const std::u16string folder = FolderFromLabel();
  // Folders and shortcuts to folders are browsed by the base class; what follows handles files.
  if (item->kind == kFolder || IsFolderShortcut(folder, item->name)) {
    NXFileExplorerDlg::OpenSelectedFolder();
    return;
  }
  const std::u16string path = folder + u"\\" + item->name;
  if (item->kind != kFile) {
    ShowWarning(hwnd_, kTemplateUnreadable);
    return;
  }
  if (!OpenTemplate(path)) return;
  // Strictly less, to leave room for the closing zero: 259 characters fit in a buffer of 260.
  if (request_ && request_->lpstrFile && path.size() < request_->nMaxFile) {
    std::copy(path.begin(), path.end(), request_->lpstrFile);
    request_->lpstrFile[path.size()] = u'\0';
  }
  Close(1);
}

bool NXTemplateFileDlg::HtmlFits(const std::u16string& html) {
  // Handled first because WideCharToMultiByte returns 0 for a zero length, which the test below
  // takes for a failure. With no output buffer the call only counts the bytes.
  if (html.empty()) return true;
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, html.data(), static_cast<int>(html.size()), nullptr, 0, nullptr, nullptr);
  return bytes > 0 && static_cast<size_t>(bytes) <= kMaxTemplateHtmlBytes;
}

bool NXTemplateFileDlg::TrimTemplate(NXComposeData* record) {
  bool removed = false;
  NXHtmlFileList& files = record->inlineFiles;
  size_t looked = 0;
  uint64_t total = 0;
  for (auto it = files.begin(); it != files.end();) {
    // Tested before counting, so twenty entries get through. Entries removed for their type count
    // as well, but add nothing to the byte total.
    if (looked == kMaxTemplatePictures) {
      // The 21st and every one after it.
      while (it != files.end()) it = files.erase(it);
      removed = true;
      break;
    }
    ++looked;
    if (!IsInlinePicture(it->GetPath())) {
      it = files.erase(it);
      removed = true;
      continue;
    }
    total += SizeOf(it->GetPath());
    // The picture that passes the limit goes, and so does each one after it, even if a smaller one
    // would still fit. 40000 + 40000 + 12160 makes exactly 92160 and stays.
    if (total > kMaxTemplatePictureBytes) {
      while (it != files.end()) it = files.erase(it);
      removed = true;
      break;
    }
    ++it;
  }
  if (record->attachments.size() > kMaxTemplateAttachments) {
    record->attachments.resize(kMaxTemplateAttachments);
    removed = true;
  }
  return removed;
}

bool NXTemplateFileDlg::OpenTemplate(const std::u16string& path) {
  // A file far too large is refused before it is read into memory.
  uint64_t size = 0;
  if (GetFileSize(path, &size) && size > kMaxTemplateFileBytes) {
    ShowWarning(hwnd_, kTemplateTooLarge);
    return false;
  }
  // The record is shared by each attempt within one run of the dialog, so what a rejected template
  // left behind is cleared before the next load.
  ClearComposeData(m_record.get());
  if (!LoadHtmlTemplateIntoCompose(m_record.get(), path)) {
    ShowWarning(hwnd_, kTemplateUnreadable);
    return false;
  }
  // The size is read again after loading, and here an unreadable size refuses the file, while the
  // check above lets it through to the loader.
  if (!GetFileSize(path, &size) || size > kMaxTemplateFileBytes || !HtmlFits(m_record->htmlBody)) {
    ShowWarning(hwnd_, kTemplateTooLarge);
    return false;
  }
  if (TrimTemplate(m_record.get())) ShowWarning(hwnd_, kTemplateTrimmed);
  NXHtmlPreviewDlg preview(CWnd::FromHandle(hwnd_));
  preview.SetRecord(m_record.get());
  preview.SetTemplateMode(true);
  return preview.DoModal() == IDOK;
}

TemplateSaveResult SaveTemplateFile(NXComposeData* record, const std::u16string& path) {
  // Written beside the target first, so a refused or failed save leaves
  // the old template as it was.
  const std::u16string temp = path + u".part";
  // Removes a leftover from an earlier save. Each failing path below deletes the temporary file
  // too.
  DeleteFile(temp);
  if (!SaveComposeAsHtmlTemplate(record, temp)) {
    DeleteFile(temp);
    return TemplateSaveResult::kFailed;
  }
  uint64_t size = 0;
  if (!GetFileSize(temp, &size)) {
    DeleteFile(temp);
    return TemplateSaveResult::kFailed;
  }
  // Exactly 153600 bytes are still accepted.
  if (size > kMaxTemplateFileBytes) {
    DeleteFile(temp);
    return TemplateSaveResult::kTooLarge;
  }
  // The target is first touched here, after the new file has been written completely and its size
  // accepted.
  if (!MoveFileReplace(temp, path)) {
    DeleteFile(temp);
    return TemplateSaveResult::kFailed;
  }
  return TemplateSaveResult::kSaved;
}
