/*
 * Runs the file explorer dialog for every kind of choice the program offers. A general function
 * builds a Request, whose record points at its own file buffer, and runs the dialog modally on it.
 * Save, folder and single-file choices are read back from that buffer, while a multiple choice is
 * delivered through targets given to the dialog beforehand. The named functions at the end add
 * only a title, a starting folder and a filter.
 */
#include "quillo/foundation/FileSelection.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/NXFileExplorerDlg.h"

using namespace plat;

// The written zero ends the last pattern and the literal's own terminator supplies the extra zero
// that ends the list.
const char16_t kFilterAllFiles[] = u"All files (*.*)\0*.*\0";
const char16_t kFilterMailFiles[] = u"EMLファイル (*.eml)\0*.eml\0";
// The first pair covers all the picture types at once; each later pair narrows the list to one
// type, with both spellings for JPEG.
const char16_t kFilterPictures[] =
    u"画像ファイル (*.bmp,*.jpg,*.gif,*png)\0*.bmp;*.jpg;*.jpeg;*.gif;*.png\0"
    u" *.bmp\0*.bmp\0 *.jpg\0*.jpg;*.jpeg\0 *.gif\0*.gif\0 *.png\0*.png\0";

namespace {

constexpr uint32_t kFileBufferSize = 260;
constexpr uint32_t kErrorSaveDialog = 0x501E;
constexpr uint32_t kErrorSingleFileDialog = 0x501F;

const char16_t kMyDocuments[] = u"\\My Documents";
const char16_t kMyPictures[] = u"\\My Documents\\マイ ピクチャ";

// One request: the record, its zeroed file buffer and the dialog.
struct Request {
  // Zeroed, so fields the constructor does not set stay null or 0.
  NXOpenFileName record{};
  char16_t file[kFileBufferSize] = {};

  // Only pointers are stored: the title, folder and filter must outlive the dialog. The record
  // also points into this object's buffer, so a copied Request would still refer to the
  // original's.
  Request(HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter, uint32_t flags) {
    record.lStructSize = kOpenFileNameSize;
    record.hwndOwner = owner;
    record.lpstrFilter = filter;
    record.lpstrFile = file;
    record.nMaxFile = kFileBufferSize;
    record.lpstrInitialDir = initialFolder;
    record.lpstrTitle = title;
    record.Flags = flags;
  }
};

}  // namespace

bool ChooseOpenFiles(HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                     CString* folder, CStringArray* files, int maximum) {
  Request request(owner, title, initialFolder, filter, kOfnAllowMultiSelect);
  // The nothrow form gives null when memory runs out, which ends here as a plain false, as if the
  // user had cancelled.
  std::unique_ptr<NXFileExplorerDlg> dialog(new (std::nothrow) NXFileExplorerDlg(&request.record));
  if (!dialog) return false;
  // The targets must be in place before the modal run; request.file is not read afterwards in this
  // function.
  dialog->SetResultTargets(folder, files, maximum);
  return dialog->DoModal(NXFileExplorerDlg::kOpen) == 1;
}

bool ChooseSaveFile(HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                    CString* path, const char16_t* defaultName) {
  Request request(owner, title, initialFolder, filter, kOfnOverwritePrompt);
  if (defaultName) {
    std::u16string_view name(defaultName);
    // Cut to 259 characters so that the last element of the zeroed buffer remains as terminator;
    // the copy below adds none.
    name = name.substr(0, kFileBufferSize - 1);
    std::copy(name.begin(), name.end(), request.file);
  }
  std::unique_ptr<NXFileExplorerDlg> dialog(new (std::nothrow) NXFileExplorerDlg(&request.record));
  if (!dialog) {
    ShowLibraryError(kErrorSaveDialog, owner);
    return false;
  }
  // Any result but 1 counts as not accepted, and the caller's path is left alone.
  if (dialog->DoModal(NXFileExplorerDlg::kSave) != 1) return false;
  if (path) *path = CString(request.file);
  return true;
}

bool ChooseFolder(HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                  CString* folder) {
  // The flag makes this a folder choice; the dialog itself runs in its save mode, and the folder
  // comes back in the file buffer.
  Request request(owner, title, initialFolder, filter, kOfnChooseFolder);
  std::unique_ptr<NXFileExplorerDlg> dialog(new (std::nothrow) NXFileExplorerDlg(&request.record));
  if (!dialog) return false;
  if (dialog->DoModal(NXFileExplorerDlg::kSave) != 1) return false;
  if (folder) *folder = CString(request.file);
  return true;
}

bool ChooseSingleFile(HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                      CString* path) {
  // No flags, so there is neither multiple selection nor an overwrite prompt, and the result comes
  // from the buffer instead of a list.
  Request request(owner, title, initialFolder, filter, 0);
  std::unique_ptr<NXFileExplorerDlg> dialog(new (std::nothrow) NXFileExplorerDlg(&request.record));
  if (!dialog) {
    ShowLibraryError(kErrorSingleFileDialog, owner);
    return false;
  }
  if (dialog->DoModal(NXFileExplorerDlg::kOpen) != 1) return false;
  if (path) *path = CString(request.file);
  return true;
}

bool SelectAttachmentFiles(HWND owner, CStringArray* files, int maximum) {
  // The dialog's folder result is taken and dropped: the entries in files are already full paths.
  CString folder;
  return ChooseOpenFiles(owner, u"添付ファイル選択", kMyDocuments, kFilterAllFiles, &folder, files, maximum);
}

bool SelectPictureFile(HWND owner, CStringArray* files, int maximum) {
  CString folder;
  return ChooseOpenFiles(owner, u"画像選択", kMyPictures, kFilterPictures, &folder, files, maximum);
}

bool SelectImportFiles(HWND owner, CString* folder, CStringArray* files, int maximum) {
  // A copy of the starting folder, empty when the caller gave none. It must live until the dialog
  // ends, because the request holds a pointer to its text.
  CString start = folder ? *folder : CString();
  CString shown;
  // The new folder goes to a separate string first, so a cancelled choice cannot alter the
  // caller's.
  if (!ChooseOpenFiles(owner, u"インポート元選択", start, kFilterMailFiles, &shown, files, maximum)) return false;
  if (folder) *folder = shown;
  return true;
}

bool SelectHandwrittenImageSavePath(HWND owner, CString* path, const char16_t* defaultName) {
  return ChooseSaveFile(owner, u"手書き画像保存先選択", kMyDocuments, kFilterAllFiles, path, defaultName);
}

bool SelectAttachmentSavePath(HWND owner, CString* path, const char16_t* defaultName) {
  return ChooseSaveFile(owner, u"添付ファイル保存先選択", kMyDocuments, kFilterAllFiles, path, defaultName);
}

bool SelectPictureSavePath(HWND owner, CString* path, const char16_t* defaultName) {
  return ChooseSaveFile(owner, u"画像ファイル保存", kMyPictures, kFilterAllFiles, path, defaultName);
}

bool SelectExportFolder(HWND owner, const char16_t* initialFolder, CString* folder) {
  // Unlike the other destination choices, the starting folder is left to the caller here.
  return ChooseFolder(owner, u"エクスポート先選択", initialFolder, kFilterAllFiles, folder);
}
