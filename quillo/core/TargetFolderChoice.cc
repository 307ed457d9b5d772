/*
 * Asks for a target folder on a modal sheet and, for an import, then asks for files and hands
 * their paths to the transfer run. The move and import choosers differ only in title and texts and
 * share ChooseTargetFolder. The folder id passes through the caller's target variable, which
 * counts only after a true result.
 */
#include "quillo/core/TargetFolderChoice.h"

#include <string>
#include <vector>

#include "platform/framework/Collections.h"
#include "platform/framework/Wnd.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/foundation/FileSelection.h"
#include "quillo/foundation/NXSetTargetFolderPage.h"
#include "quillo/foundation/NXSinglePropertySheet.h"
#include "quillo/foundation/ProgramRegistry.h"
#include "quillo/foundation/ResourceText.h"

using namespace plat;

namespace {

constexpr uint32_t kMoveTitle = 20157;
constexpr uint32_t kImportTitle = 20168;
constexpr int kMaxImportFiles = 1000;
constexpr char16_t kDefaultFolder[] = u"\\My Documents";

}  // namespace

bool ChooseTargetFolder(CWnd* parent, uint32_t titleId, const char16_t* existingCaption, const char16_t* newCaption,
                        uint32_t* target, uint32_t preselectedId) {
  const std::u16string title = LoadResourceText(titleId);
  NXSetTargetFolderPage page;  // outlives the sheet, which lets go of its pages when it goes
  page.m_existingCaption = existingCaption;
  page.m_newCaption = newCaption;
  page.m_preselectedId = preselectedId;
  NXSinglePropertySheet sheet(title.c_str(), parent);
  sheet.AddPageWithTitle(title.c_str(), &page);
  // The page's fields are read only after OK, and a cancel leaves the caller's target untouched.
  if (sheet.DoModal() != IDOK) return false;
  if (page.m_existing) {
    *target = page.m_folderId;
    return true;
  }
  // The folder is made here, before an import asks for its files, so it stays even when that file
  // choice is cancelled.
  return CreateUserFolder(page.m_parentId, page.m_newName.str(), target);
}

bool ChooseMoveTarget(CWnd* parent, uint32_t* target, uint32_t preselectedId) {
  return ChooseTargetFolder(parent, kMoveTitle, u"既存のフォルダに移動する", u"フォルダを新規作成して移動する", target,
                            preselectedId);
}

bool ChooseImportTarget(CWnd* parent, uint32_t* target, uint32_t preselectedId) {
  return ChooseTargetFolder(parent, kImportTitle, u"既存のフォルダにインポートする",
                            u"フォルダを新規作成してインポートする", target, preselectedId);
}

bool ImportFilesIntoFolder(CWnd* parent, uint32_t folderId) {
  std::u16string start = kDefaultFolder;
  GetLastImportDir(&start);
  CString folder(start.c_str());
  CStringArray files;
  if (!SelectImportFiles(parent ? parent->GetSafeHwnd() : nullptr, &folder, &files, kMaxImportFiles)) return false;
  if (files.GetSize() < 1) return false;
  // Stored only once at least one file is chosen, so a cancelled choice cannot move the next start
  // folder.
  SetLastImportDir(folder.str());
  std::vector<std::u16string> paths;
  for (int i = 0; i < files.GetSize(); ++i) paths.push_back(files[i].str());
  return RunImportWithProgress(parent, folderId, paths);
}

bool RunImportCommand(CWnd* parent, uint32_t preselectedId) {
  uint32_t target = 0;
  // The && matters: after a cancelled sheet the target is still 0, and no import may run with it.
  return ChooseImportTarget(parent, &target, preselectedId) && ImportFilesIntoFolder(parent, target);
}
