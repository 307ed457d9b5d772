// The program's own file explorer: a full-screen dialog (template 102) with
// the current folder, a list of its folders and files, a name field, a
// file-type box and a soft-key bar. It chooses several files or one file to
// open, a file name to save to, or a folder, as the caller's request record
// says, and writes the choice back into that record. Derived dialogs (the
// template file dialog) construct it without a request.
//
// A plain class on the platform's dialog procedure, not a framework dialog.
// UI thread only; the dialog is modal.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/ImageList.h"
#include "platform/framework/Collections.h"
#include "platform/framework/String.h"
#include "platform/modules/Modules.h"
#include "platform/time/Time.h"
#include "platform/windows/WinTypes.h"

// The caller's request, laid out as the phone's open-file-name record
// (nineteen 32-bit words there). Texts are wide; the filter is pairs of a
// description and its patterns ("*.bmp;*.jpg"), each ended by a zero, the
// list ended by one more.
struct NXOpenFileName {
  uint32_t lStructSize;  // kOpenFileNameSize
  plat::HWND hwndOwner;
  plat::HINSTANCE hInstance;  // not used
  const char16_t* lpstrFilter;
  char16_t* lpstrCustomFilter;  // not used
  uint32_t nMaxCustFilter;      // not used
  uint32_t nFilterIndex;        // in: 1-based type to preselect (0: first); out on OK: the type chosen
  char16_t* lpstrFile;          // in: a default name or path; out: the choice
  uint32_t nMaxFile;            // characters, terminator included
  char16_t* lpstrFileTitle;     // not used
  uint32_t nMaxFileTitle;       // not used
  const char16_t* lpstrInitialDir;
  const char16_t* lpstrTitle;  // null or empty: the mode's own caption
  uint32_t Flags;              // kOfn*
  uint16_t nFileOffset;        // not used from here on
  uint16_t nFileExtension;
  const char16_t* lpstrDefExt;
  plat::LPARAM lCustData;
  void* lpfnHook;
  const char16_t* lpTemplateName;
};
inline constexpr uint32_t kOpenFileNameSize = 76;
inline constexpr uint32_t kOfnOverwritePrompt = 0x2;
inline constexpr uint32_t kOfnAllowMultiSelect = 0x200;
inline constexpr uint32_t kOfnChooseFolder = 0x400000;  // only folders are listed

class NXFileExplorerDlg {
 public:
  enum Mode { kOpen = 0, kSave = 1 };
  enum Kind { kFolder = 1, kFile = 2 };

  // One row of the list; its texts are made when the row is first shown.
  struct Item {
    int kind = kFile;
    std::u16string name;
    plat::FILETIME time{};  // a file's local last-write time; a folder's as listed
    uint64_t size = 0;      // files only
    int image = -1;         // -1 until asked
    std::u16string displayName, sizeText, typeText, dateText;
    bool textsMade[4] = {false, false, false, false};
  };

  explicit NXFileExplorerDlg(NXOpenFileName* request);
  NXFileExplorerDlg();
  virtual ~NXFileExplorerDlg();
  NXFileExplorerDlg(const NXFileExplorerDlg&) = delete;
  NXFileExplorerDlg& operator=(const NXFileExplorerDlg&) = delete;

  // Where several chosen files go: the folder shown, each file's full path,
  // and how many may be chosen (1 unless set).
  void SetResultTargets(plat::CString* folder, plat::CStringArray* files, int maximum);

  // 1 accepted, 2 cancelled (also without a request), 0 ended by the
  // close-dialogs request. Runs modally over the request's owner.
  int DoModal(int mode);

  const Item* GetItemEntry(int index) const;
  // The next selected row after `start` (-1: from the first), or -1.
  int GetNextSelected(int start) const;

  // Accept: writes the choice into the request and closes, or keeps the
  // dialog open with a warning or question answered No.
  virtual void OnOK();
  // The first selected row: a folder or a folder shortcut is shown.
  virtual void OpenSelectedFolder();

  // Ends the dialog with the result after storing the chosen type (OK only)
  // and freeing what the list and the type box held.
  void Close(int result);

  // Shows a folder (empty: the root). False, with nothing changed, when the
  // path is no existing folder.
  bool ShowFolder(const std::u16string& path, bool focus);

  // True when folder\name is a ".lnk" whose target is an existing folder;
  // `target` (may be null) gets that folder.
  static bool IsFolderShortcut(const std::u16string& folder, const std::u16string& name,
                               std::u16string* target = nullptr);
  // The size column's text: KB below 1024000 bytes, MB from there on.
  static std::u16string SizeText(uint64_t size);

  plat::HWND GetSafeHwnd() const { return hwnd_; }
  const std::u16string& CurrentFolder() const { return folder_; }

 protected:
  static plat::INT_PTR DialogProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                  plat::LPARAM lParam);
  static plat::LRESULT ListProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);

  plat::INT_PTR HandleMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
  void OnInitDialog();
  void OnCommand(plat::WORD id, plat::WORD code);
  plat::LRESULT OnListNotify(plat::NMHDR* header);
  void Layout();
  void FillTypeBox();
  void BuildPatterns();
  void SetUpList();
  void ShowFirstFolder();
  void FillCell(void* dispInfo);
  int GetIconIndex(const std::u16string& path);
  void AddItem(std::unique_ptr<Item> item);
  void FreeItems();
  void SortList();
  int Compare(const Item& a, const Item& b) const;
  void UpFolder();
  void SetView(bool details);
  void SelectAll();
  void UpdateNameField();
  // A selected file, not a folder or a shortcut to one.
  bool IsPlainFile(const Item* item) const;
  void NewFolder();
  std::u16string FolderFromLabel() const;
  std::u16string ItemPath(const Item& item) const;
  bool MultiSelect() const;

  NXOpenFileName* request_ = nullptr;
  int mode_ = kOpen;
  plat::CString* resultFolder_ = nullptr;
  plat::CStringArray* resultFiles_ = nullptr;
  int maxFiles_ = 1;

  plat::HWND hwnd_ = nullptr;
  plat::HWND menuBar_ = nullptr;
  plat::HWND list_ = nullptr;
  plat::HMENU menu_ = nullptr;
  plat::HFONT labelFont_ = nullptr;
  uint32_t showExt_ = 0;
  uint32_t viewAll_ = 0;
  int sortColumn_ = 0;  // 0 name, 1 type, 2 size, 3 date
  bool ascending_ = true;
  std::vector<std::u16string> patterns_;
  std::vector<std::u16string> typePatterns_;  // the data of each file-type entry
  plat::HIMAGELIST images_ = nullptr;
  std::vector<std::pair<std::u16string, int>> iconKeys_;
  std::vector<std::unique_ptr<Item>> items_;
  std::u16string folder_;
  std::u16string rootName_ = u"マイ デバイス";
  plat::WNDPROC listProc_ = nullptr;
  plat::HINSTANCE resources_ = nullptr;
  plat::HMODULE shellStrings_ = nullptr;
  bool ended_ = false;  // a second close (a request after OK) changes nothing
};
