// Every file or folder choice of the program: four general functions that
// fill a request for the file explorer, run it and hand back the result,
// and one named function for each place in the program that asks.
// Each gives true when the user accepted; a cancelled save or folder choice
// leaves its output untouched. UI thread only.
#pragma once
#include "platform/framework/Collections.h"
#include "platform/framework/String.h"
#include "platform/windows/WinTypes.h"

// Filter lists: pairs of description and patterns, the list ended by an
// extra zero.
extern const char16_t kFilterAllFiles[];
extern const char16_t kFilterMailFiles[];
extern const char16_t kFilterPictures[];

// Several files to open: the folder shown and each chosen file's full path;
// more than `maximum` is refused inside the dialog.
bool ChooseOpenFiles(plat::HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                     plat::CString* folder, plat::CStringArray* files, int maximum);
// A path to save to; asks before overwriting; starts with `defaultName`
// (at most 259 characters).
bool ChooseSaveFile(plat::HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                    plat::CString* path, const char16_t* defaultName);
// A folder: the folder shown, followed by a backslash.
bool ChooseFolder(plat::HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                  plat::CString* folder);
// One file to open; with none selected the result is what the buffer held.
bool ChooseSingleFile(plat::HWND owner, const char16_t* title, const char16_t* initialFolder, const char16_t* filter,
                      plat::CString* path);

bool SelectAttachmentFiles(plat::HWND owner, plat::CStringArray* files, int maximum);
bool SelectPictureFile(plat::HWND owner, plat::CStringArray* files, int maximum);
// `folder` is where the choice starts and, when accepted, the folder shown.
bool SelectImportFiles(plat::HWND owner, plat::CString* folder, plat::CStringArray* files, int maximum);
bool SelectHandwrittenImageSavePath(plat::HWND owner, plat::CString* path, const char16_t* defaultName);
bool SelectAttachmentSavePath(plat::HWND owner, plat::CString* path, const char16_t* defaultName);
bool SelectPictureSavePath(plat::HWND owner, plat::CString* path, const char16_t* defaultName);
bool SelectExportFolder(plat::HWND owner, const char16_t* initialFolder, plat::CString* folder);
