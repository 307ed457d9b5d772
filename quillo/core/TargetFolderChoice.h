// The main window's move and import targets and the import that follows:
// the one-page sheet with the target folder page, the new folder it may ask
// for created on the way, then for an import the file choice and the run
// behind the progress dialog. UI thread only.
#pragma once
#include <cstdint>

namespace plat {
class CWnd;
}

// The sheet titled `titleId` with the two choice texts; on OK *target is
// the chosen folder or the new one just created. False when cancelled or
// the new folder could not be made (its failure already shown).
bool ChooseTargetFolder(plat::CWnd* parent, uint32_t titleId, const char16_t* existingCaption,
                        const char16_t* newCaption, uint32_t* target, uint32_t preselectedId = 0);
// Move (20157) and import (20168) targets.
bool ChooseMoveTarget(plat::CWnd* parent, uint32_t* target, uint32_t preselectedId = 0);
bool ChooseImportTarget(plat::CWnd* parent, uint32_t* target, uint32_t preselectedId = 0);

// Asks for the .eml files (from the last import folder) and imports them
// into the folder behind the progress dialog; no files chosen: nothing,
// the last import folder unchanged. True when an import ran and succeeded.
bool ImportFilesIntoFolder(plat::CWnd* parent, uint32_t folderId);
// The import command whole: the target sheet, then ImportFilesIntoFolder.
bool RunImportCommand(plat::CWnd* parent, uint32_t preselectedId = 0);
