/*
 * Runs a full-screen modal dialog in which the user walks through folders and chooses files, a
 * folder or a name to save under. The window's user data holds the object, and both window
 * procedures find it there. ShowFolder fills items_, to which the list's rows point; FillCell
 * makes texts and icons when the list asks for them. OnOK writes the choice into the caller's
 * request and result targets, and Close takes the dialog apart while its windows still exist.
 * SetResultTargets has to come before DoModal if a list of files is wanted back.
 */
#include "quillo/foundation/NXFileExplorerDlg.h"

#include <algorithm>
#include <cstdio>

#include "platform/controls/ListView.h"
#include "platform/drawing/Gdi.h"
#include "platform/drawing/GdiText.h"
#include "platform/drawing/SystemColors.h"
#include "platform/files/Files.h"
#include "platform/framework/WinApp.h"
#include "platform/locale/Locale.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/shell/MenuBar.h"
#include "platform/shell/Shell.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/ShellFiles.h"
#include "platform/shell/ShellScreen.h"
#include "platform/text/CaseFold.h"
#include "platform/windows/Controls.h"
#include "platform/windows/Cursor.h"
#include "platform/windows/Dialog.h"
#include "platform/windows/DialogManager.h"
#include "platform/windows/Input.h"
#include "platform/windows/Menu.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Modal.h"
#include "platform/windows/Windows.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXFolderNameDlg.h"
#include "quillo/foundation/ResourceText.h"

using namespace plat;

namespace {

constexpr UINT kTemplate = 102;
constexpr UINT kMenu = 140;
constexpr int kIdNewFolderButton = 1000;
constexpr int kIdTypeBox = 1001;
constexpr int kIdList = 1002;
constexpr int kIdFolderLabel = 1003;
constexpr int kIdTitleLabel = 1006;
constexpr int kIdNameField = 1052;
constexpr UINT kCmdUp = 40058;
constexpr UINT kCmdNewFolder = 40060;
constexpr UINT kCmdListView = 40061;
constexpr UINT kCmdDetailsView = 40062;
constexpr UINT kCmdSelectAll = 40064;
// Selection changes restart this timer, so a quick run of them refreshes the name field once, 200
// ms after the last.
constexpr UINT_PTR kNameTimer = 1;
constexpr UINT kNameTimerMs = 200;
constexpr int kMargin = 5;
constexpr size_t kPathLimit = 259;

constexpr uint32_t kMsgTooManyFiles = 20064;
constexpr uint32_t kMsgOverwrite = 20065;
constexpr uint32_t kMsgAllFilesPattern = 20185;
constexpr uint32_t kMsgNoName = 20212;

// In column order: name, size, type, date.
constexpr UINT kShellColumnTitles[4] = {8451, 8453, 8454, 8452};
constexpr UINT kShellDefaultFolder = 8809;
// Widths for small icons of 16 pixels; SetUpList scales them, so 32-pixel icons give 290, 130, 150
// and 240.
constexpr int kColumnWidths[4] = {145, 65, 75, 120};

// For comparing and for cache keys; what the user sees keeps its case.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) c = FoldCase(c);
  return s;
}

int CompareText(const std::u16string& a, const std::u16string& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The ideographic space U+3000 counts as blank too. A string of nothing but blanks comes back
// empty.
std::u16string Trim(const std::u16string& s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::u16string WindowText(HWND hwnd) { return GetWindowTextString(hwnd); }

bool IsFolder(const std::u16string& path) {
  if (path.empty()) return true;  // the root
  // The value for a missing file has the directory bit set as well, so it must be ruled out first.
  uint32_t a = GetFileAttributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Widens byte by byte, which is right for ASCII such as the digits made here and for nothing
// beyond it.
std::u16string Ascii(const char* s) {
  std::u16string w;
  while (*s) w += static_cast<char16_t>(*s++);
  return w;
}

bool Down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// index -1: every row.
void SetRowState(HWND list, int index, UINT state, UINT mask) {
  LVITEMW row{};
  row.state = state;
  row.stateMask = mask;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row));
}

}  // namespace

NXFileExplorerDlg::NXFileExplorerDlg(NXOpenFileName* request) : request_(request) {
  // May fail; null is checked wherever the strings are used, and the columns then have empty
  // titles.
  shellStrings_ = LoadLibrary(u"shellres.dll");
}

NXFileExplorerDlg::NXFileExplorerDlg() : NXFileExplorerDlg(nullptr) {}

NXFileExplorerDlg::~NXFileExplorerDlg() {
  if (labelFont_) DeleteObject(labelFont_);
  // While a menu bar exists the menu belongs to it and must not be destroyed here.
  if (menu_ && !menuBar_) DestroyMenu(menu_);
  if (images_) ImageList_Destroy(images_);
  if (shellStrings_) FreeLibrary(shellStrings_);
}

// Keeps the pointers, so the targets must live until DoModal returns. Either may be null. OnOK
// compares the maximum with the files chosen in a multi-select run.
void NXFileExplorerDlg::SetResultTargets(CString* folder, CStringArray* files, int maximum) {
  resultFolder_ = folder;
  resultFiles_ = files;
  maxFiles_ = maximum;
}

// Returns 1 when the user accepted, 2 on cancel, failure or a missing request, and 0 when the
// program asked its dialogs to close.
int NXFileExplorerDlg::DoModal(int mode) {
  if (!request_) return 2;
  mode_ = mode;
  ended_ = false;
  resources_ = AfxGetResourceHandle();
  INT_PTR r = DialogBoxParamW(resources_, MAKEINTRESOURCEW(kTemplate), request_->hwndOwner, &DialogProc,
                              reinterpret_cast<LPARAM>(this));
  hwnd_ = nullptr;
  return r < 0 ? 2 : static_cast<int>(r);
}

// Saving needs a single name, so the save mode overrules the flag.
bool NXFileExplorerDlg::MultiSelect() const {
  return request_ && (request_->Flags & kOfnAllowMultiSelect) && mode_ != kSave;
}

// ---- Messages ----

INT_PTR NXFileExplorerDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongW(hwnd, DWL_USER, lParam);
    auto* self = reinterpret_cast<NXFileExplorerDlg*>(lParam);
    // Set before OnInitDialog, whose calls already send messages that come back through this
    // procedure.
    self->hwnd_ = hwnd;
    self->OnInitDialog();
    return FALSE;  // the list has the focus already
  }
  auto* self = reinterpret_cast<NXFileExplorerDlg*>(GetWindowLongW(hwnd, DWL_USER));
  // Messages that arrive before WM_INITDIALOG find no object yet and get the default treatment.
  if (!self || self->hwnd_ != hwnd) return FALSE;
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT NXFileExplorerDlg::ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<NXFileExplorerDlg*>(GetWindowLongW(GetParent(hwnd), DWL_USER));
  if (!self || !self->listProc_) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Tab and Enter must reach the list, not the dialog manager.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  // A letter typed comes as text, not as a key: "A" selects all all the same.
  if (message == WM_CHAR && (wParam == 'a' || wParam == 'A')) {
    self->SelectAll();
    return 0;
  }
  return CallWindowProcW(self->listProc_, hwnd, message, wParam, lParam);
}

INT_PTR NXFileExplorerDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsCloseDialogsRequest(message)) {
    Close(0);
    return TRUE;
  }
  switch (message) {
    case WM_SETTINGCHANGE:
      // The input panel may have come or gone. The style is cleared before Layout measures the
      // client area and fits the list above the panel.
      SetWindowLongW(hwnd_, GWL_STYLE, GetWindowLongW(hwnd_, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VSCROLL));
      Layout();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (!header || header->hwndFrom != list_) return FALSE;
      // A dialog procedure's own return value just says that the message was handled; the answer
      // for the list goes into DWL_MSGRESULT.
      SetWindowLongW(hwnd_, DWL_MSGRESULT, OnListNotify(header));
      return TRUE;
    }
    case WM_TIMER:
      if (wParam != kNameTimer) return FALSE;
      // Windows timers repeat, and one update is enough.
      KillTimer(hwnd_, kNameTimer);
      UpdateNameField();
      return TRUE;
    case WM_HELP: {
      PROCESS_INFORMATION info{};
      if (CreateProcessW(u"peghelp.exe", u"file:Quillo.htm#Main_Contents", nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, nullptr, &info)) {
        // Closing the handles does not end the help program; it only gives up this program's hold
        // on it.
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
      }
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      if (id != kIdFolderLabel && id != kIdTitleLabel) return FALSE;
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The text is drawn without a background of its own, so the returned brush shows through. It
      // is a system brush and is not to be deleted.
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_STATIC));
    }
    default:
      return FALSE;
  }
}

void NXFileExplorerDlg::OnCommand(WORD id, WORD code) {
  switch (id) {
    case IDOK:
      OnOK();
      break;
    case IDCANCEL:
      Close(2);
      break;
    case kIdNewFolderButton:
    case kCmdNewFolder:
      NewFolder();
      break;
    case kIdTypeBox:
      if (code == CBN_SELCHANGE) {
        BuildPatterns();
        // Reads the same folder again with the new patterns and leaves the focus in the type box.
        ShowFolder(folder_, false);
      }
      break;
    case kCmdUp:
      UpFolder();
      break;
    case kCmdListView:
      SetView(false);
      break;
    case kCmdDetailsView:
      SetView(true);
      break;
    case kCmdSelectAll:
      SelectAll();
      break;
    default:
      break;
  }
}

LRESULT NXFileExplorerDlg::OnListNotify(NMHDR* header) {
  switch (header->code) {
    case LVN_GETDISPINFOW:
      FillCell(header);
      return 0;
    case LVN_KEYDOWN: {
      WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
      // Backspace cancels like Escape; it does not go up a folder.
      if (key == VK_BACK || key == VK_ESCAPE) {
        Close(2);
      } else if (key == VK_TAB) {
        // ListProc claims all keys for the list, so the dialog manager does not move the focus and
        // it is done by hand: Tab to the name field, Shift+Tab to the type box.
        SetFocus(GetDlgItem(hwnd_, Down(VK_SHIFT) ? kIdTypeBox : kIdNameField));
      } else if (key == 'A') {
        SelectAll();
      }
      return 0;
    }
    case LVN_COLUMNCLICK: {
      // Maps a column to the sort key that Compare expects: a tap on column 1, the size, sorts by
      // key 2.
      static constexpr int kSortOfColumn[4] = {0, 2, 1, 3};  // name, size, type, date
      int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
      if (column < 0 || column > 3) return 0;
      int sort = kSortOfColumn[column];
      // The same column again turns the order round; another column starts ascending.
      ascending_ = sort == sortColumn_ ? !ascending_ : true;
      sortColumn_ = sort;
      SortList();
      return 0;
    }
    case LVN_ITEMCHANGED:
      SetTimer(hwnd_, kNameTimer, kNameTimerMs, nullptr);
      return 0;
    case NM_CLICK: {
      // A plain tap opens a folder. With Ctrl or Shift held, or with several rows selected, the
      // tap only serves the selection.
      UINT keys = reinterpret_cast<NMITEMACTIVATE*>(header)->uKeyFlags;
      if (!(keys & (LVKF_CONTROL | LVKF_SHIFT)) && SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0) < 2)
        OpenSelectedFolder();
      return 0;
    }
    case NM_DBLCLK:
      OpenSelectedFolder();
      return 0;
    case NM_RETURN:
      // Enter on a file chooses it as the done button does; on a folder it
      // opens the folder. The name field is brought up to the selection
      // first: saving reads it.
      if (IsPlainFile(GetItemEntry(GetNextSelected(-1)))) {
        // The update is done at once, so the delayed one is dropped.
        KillTimer(hwnd_, kNameTimer);
        UpdateNameField();
        OnOK();
      } else {
        OpenSelectedFolder();
      }
      return 0;
    default:
      return 0;
  }
}

// ---- Initialisation and layout ----

void NXFileExplorerDlg::OnInitDialog() {
  list_ = GetDlgItem(hwnd_, kIdList);
  SHINITDLGINFO full{SHIDIM_FLAGS, hwnd_, SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN};
  // The dialog gets its full size here, before Layout measures it.
  SHInitDialog(&full);
  SHInitExtraControls();
  // The list's own procedure is kept, as ListProc passes on to it what it does not handle; Close
  // puts it back.
  listProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongW(list_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&NXFileExplorerDlg::ListProc)));

  // showExt_ decides in FillCell whether file names keep their extension, viewAll_ in ShowFolder
  // whether hidden entries are listed.
  RegQueryDword(HKEY_LOCAL_MACHINE, u"Explorer", u"ShowExt", &showExt_);
  RegQueryDword(HKEY_LOCAL_MACHINE, u"Explorer", u"ViewAll", &viewAll_);

  menu_ = LoadMenuW(resources_, MAKEINTRESOURCEW(kMenu));
  if (menu_) {
    auto setText = [&](UINT item, BOOL byPosition, const char16_t* text) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_TYPE;
      info.fType = MFT_STRING;
      info.dwTypeData = const_cast<char16_t*>(text);
      SetMenuItemInfoW(menu_, item, byPosition, &info);
    };
    HMENU popup = GetSubMenu(menu_, 1);
    setText(kCmdUp, FALSE, u"上へ");
    // A popup has no command id, so it is named by its position, 1, the same as in GetSubMenu
    // above.
    setText(1, TRUE, u"メニュー");
    if (popup) {
      auto setPopupText = [&](UINT item, const char16_t* text) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE;
        info.fType = MFT_STRING;
        info.dwTypeData = const_cast<char16_t*>(text);
        SetMenuItemInfoW(popup, item, FALSE, &info);
      };
      setPopupText(kCmdNewFolder, u"フォルダ作成...");
      setPopupText(kCmdListView, u"小さいアイコン");
      setPopupText(kCmdDetailsView, u"詳細");
      setPopupText(kCmdSelectAll, u"すべて選択");
      // SelectAll does nothing without multiple selection, so the command is not offered.
      if (!MultiSelect()) DeleteMenu(popup, kCmdSelectAll, MF_BYCOMMAND);
    }
    menuBar_ = CreateSoftKeyBar(hwnd_, menu_);
    if (popup) CheckMenuRadioItem(popup, kCmdListView, kCmdDetailsView, kCmdListView, MF_BYCOMMAND);
  }

  const char16_t* title = request_ ? request_->lpstrTitle : nullptr;
  std::u16string caption = title && *title ? title : (mode_ == kSave ? u"保存先選択" : u"ファイル選択");
  SetDlgItemTextW(hwnd_, kIdTitleLabel, caption.c_str());
  SetWindowTextW(hwnd_, caption.c_str());
  LOGFONT lf{};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  // Nine points in pixels: 12 at 96 dpi, 24 at 192. The minus sign asks for that character height
  // without the internal leading.
  lf.lfHeight = -(9 * GetDeviceCaps(nullptr, LOGPIXELSY) / 72);
  lf.lfWidth = 0;
  lf.lfWeight = FW_BOLD;
  // The same dialog object may run more than once.
  if (labelFont_) DeleteObject(labelFont_);
  labelFont_ = CreateFontIndirect(&lf);
  if (labelFont_) SendDlgItemMessageW(hwnd_, kIdFolderLabel, WM_SETFONT, reinterpret_cast<WPARAM>(labelFont_), 0);

  Layout();
  // The order matters: BuildPatterns reads the box's selection and typePatterns_, and
  // ShowFirstFolder later needs both the patterns and the list's images.
  FillTypeBox();
  BuildPatterns();
  SendDlgItemMessageW(hwnd_, kIdTypeBox, CB_SETEXTENDEDUI, TRUE, 0);
  SetUpList();

  HWND name = GetDlgItem(hwnd_, kIdNameField);
  // Choosing a folder locks the name and the type; saving leaves the name open for typing; opening
  // shows the selection in a read-only name.
  const uint32_t flags = request_ ? request_->Flags : 0;
  if (flags & kOfnChooseFolder) {
    SendMessageW(name, EM_SETREADONLY, TRUE, 0);
    EnableWindow(name, FALSE);
    EnableWindow(GetDlgItem(hwnd_, kIdTypeBox), FALSE);
  } else if (mode_ == kSave) {
    if (request_ && request_->lpstrFile) SetWindowTextW(name, request_->lpstrFile);
    EnableWindow(GetDlgItem(hwnd_, kIdTypeBox), FALSE);
  } else {
    SendMessageW(name, EM_SETREADONLY, TRUE, 0);
  }

  // Runs after the name field is filled, because it may replace a full path there with the file
  // name alone.
  ShowFirstFolder();

  SetFocus(list_);
  SetForegroundWindow(hwnd_);
  // The caption set above was for the time of setting up; from here on the caller's title stands
  // in the label and the window bears the program's own.
  SetWindowTextW(hwnd_, kProgramDialogTitle);
}

// Fits the controls to the client area and keeps their tops, so it can run again after a change of
// size or input panel.
void NXFileExplorerDlg::Layout() {
  RECT client{};
  GetClientRect(hwnd_, &client);
  auto rectOf = [&](int id, RECT* r) {
    HWND w = GetDlgItem(hwnd_, id);
    if (!w) return HWND{};
    GetWindowRect(w, r);
    // The two points are the rectangle's corners, turned from screen to client coordinates.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(r), 2);
    return w;
  };
  RECT r{};
  int newFolderLeft = client.right - kMargin;
  // In a client area 480 wide, a button of 60 starts at 480 - 5 - 60 = 415, and the name field
  // then ends 3 pixels before it, at 412.
  for (int id : {IDCANCEL, kIdNewFolderButton}) {
    if (HWND w = rectOf(id, &r)) {
      int width = r.right - r.left;
      MoveWindow(w, client.right - kMargin - width, r.top, width, r.bottom - r.top, TRUE);
      if (id == kIdNewFolderButton) newFolderLeft = client.right - kMargin - width;
    }
  }
  if (HWND w = rectOf(kIdNameField, &r))
    MoveWindow(w, r.left, r.top, std::max<int>(0, newFolderLeft - 3 - r.left), r.bottom - r.top, TRUE);
  for (int id : {kIdTypeBox, kIdFolderLabel}) {
    if (HWND w = rectOf(id, &r)) {
      // A combo box is moved with its dropped height.
      int height = id == kIdTypeBox ? 150 : r.bottom - r.top;
      MoveWindow(w, r.left, r.top, std::max<int>(0, client.right - kMargin - r.left), height, TRUE);
    }
  }
  if (HWND w = rectOf(kIdList, &r)) {
    int bottom = client.bottom;
    // The panel lies over the dialog, so the list ends at the panel's top edge, which is given in
    // screen coordinates.
    if (IsInputPanelShown()) {
      RECT panel = GetInputPanelRect();
      POINT top{panel.left, panel.top};
      ScreenToClient(hwnd_, &top);
      bottom = std::min<int>(bottom, top.y);
    }
    MoveWindow(w, 0, r.top, client.right, std::max<int>(0, bottom - r.top), TRUE);
  }
}

// Fills the box and typePatterns_ side by side, so that a row of the box is also the index of its
// pattern.
void NXFileExplorerDlg::FillTypeBox() {
  HWND box = GetDlgItem(hwnd_, kIdTypeBox);
  typePatterns_.clear();
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  const char16_t* filter = request_ ? request_->lpstrFilter : nullptr;
  if (filter && *filter) {
    // The filter is a run of zero-terminated pairs, description then pattern, closed by an empty
    // string.
    for (const char16_t* p = filter; *p;) {
      std::u16string description = p;
      p += description.size() + 1;
      std::u16string pattern = p;
      // A last description without a pattern stands before the closing zero; not stepping further
      // keeps the loop inside the buffer.
      if (*p) p += pattern.size() + 1;
      if (description.empty() || pattern.empty()) continue;
      LRESULT index = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(description.c_str()));
      if (index >= 0) typePatterns_.push_back(pattern);
    }
    uint32_t want = request_->nFilterIndex;
    // The caller counts from 1: index 2 selects row 1. Zero or a number past the end selects the
    // first row.
    size_t select = want >= 1 && want <= typePatterns_.size() ? want - 1 : 0;
    SendMessageW(box, CB_SETCURSEL, select, 0);
  } else {
    SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    // Keeps a row and a pattern even without a filter, so BuildPatterns needs no special case.
    typePatterns_.push_back(LoadResourceText(kMsgAllFilesPattern));
    SendMessageW(box, CB_SETCURSEL, 0, 0);
    EnableWindow(box, FALSE);
  }
}

void NXFileExplorerDlg::BuildPatterns() {
  patterns_.clear();
  LRESULT chosen = SendDlgItemMessageW(hwnd_, kIdTypeBox, CB_GETCURSEL, 0, 0);
  // Without a selection patterns_ stays empty, and ShowFolder then lists every kind of file.
  if (chosen < 0 || static_cast<size_t>(chosen) >= typePatterns_.size()) return;
  const std::u16string& text = typePatterns_[static_cast<size_t>(chosen)];
  // Empty pieces stay: they list nothing.
  size_t start = 0;
  for (;;) {
    // Both signs separate: "*.jpg;*.png,*.gif" gives three patterns, and "*.txt;" gives "*.txt"
    // and an empty one.
    size_t cut = text.find_first_of(u",;", start);
    patterns_.push_back(text.substr(start, cut == std::u16string::npos ? std::u16string::npos : cut - start));
    if (cut == std::u16string::npos) break;
    start = cut + 1;
  }
}

void NXFileExplorerDlg::SetUpList() {
  DWORD style = static_cast<DWORD>(GetWindowLongW(list_, GWL_STYLE));
  style = MultiSelect() ? (style & ~LVS_SINGLESEL) : (style | LVS_SINGLESEL);
  SetWindowLongW(list_, GWL_STYLE, style);
  const int scale = GetSystemMetrics(SM_CXSMICON);
  for (int i = 0; i < 4; ++i) {
    char16_t title[64] = {};
    if (shellStrings_)
      LoadStringW(reinterpret_cast<HINSTANCE>(shellStrings_), kShellColumnTitles[i], title, 64);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    column.cx = kColumnWidths[i] * scale / 16;
    column.pszText = title;
    column.iSubItem = i;
    SendMessageW(list_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  if (images_) ImageList_Destroy(images_);  // a dialog run again
  // iconKeys_ holds numbers into this list, so the two must start empty together; Close clears the
  // keys at the end of a run.
  images_ = ImageList_Create(scale, GetSystemMetrics(SM_CYSMICON), ILC_MASK | ILC_COLOR32, 8, 8);
  SHFILEINFO info{};
  // Image 0, the folder icon, whether or not \Windows is there.
  if (SHGetFileInfo(u"\\Windows", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                    SHGFI_ICON | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES)) {
    ImageList_AddIcon(images_, info.hIcon);
    DestroyIcon(info.hIcon);
  }
  // Set while the list has no rows yet.
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
  SetView(false);
}

// Tries in turn the initial folder, the caller's file as a folder, the folder around that file,
// the shell's default folder and the root. ShowFolder changes nothing when it refuses, so the next
// attempt starts clean.
void NXFileExplorerDlg::ShowFirstFolder() {
  const char16_t* initial = request_ ? request_->lpstrInitialDir : nullptr;
  if (initial && ShowFolder(initial, false)) return;
  std::u16string file = request_ && request_->lpstrFile ? request_->lpstrFile : u"";
  if (!file.empty()) {
    if (ShowFolder(file, false)) return;
    // "\Temp\a.txt" puts a.txt into the name field and opens "\Temp"; "\a.txt" leaves an empty
    // folder part, which is the root.
    size_t cut = file.rfind(u'\\');
    if (cut != std::u16string::npos) {
      SetDlgItemTextW(hwnd_, kIdNameField, file.substr(cut + 1).c_str());
      if (ShowFolder(file.substr(0, cut), false)) return;
    }
  }
  char16_t fallback[260] = {};
  if (shellStrings_ &&
      LoadStringW(reinterpret_cast<HINSTANCE>(shellStrings_), kShellDefaultFolder, fallback, 260) > 0 &&
      ShowFolder(fallback, false))
    return;
  // Cannot fail, since IsFolder accepts the empty path.
  ShowFolder(u"", false);
}

// ---- The list ----

bool NXFileExplorerDlg::ShowFolder(const std::u16string& requested, bool focus) {
  // Tested before anything is touched: on false the folder and its rows stay as they were.
  if (!IsFolder(requested)) return false;
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowWindow(list_, SW_HIDE);
  FreeItems();
  std::u16string path = requested;
  // Folder paths are kept without a closing backslash, so one can be put before each name. A lone
  // "\" becomes the empty path of the root.
  if (!path.empty() && path.back() == u'\\') path.pop_back();

  // Adds the entries that match the pattern and that `want` agrees to. Nothing found is no error
  // and adds no rows.
  auto list = [&](const std::u16string& pattern, auto&& want) {
    FindData found;
    FindHandle* find = FindFirstFile(path + u"\\" + pattern, &found);
    if (!find) return;
    do {
      // In a do-while loop `continue` goes to the condition, so the search still moves on to the
      // next entry.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !viewAll_) continue;
      bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      bool shortcut = !folder && IsFolderShortcut(path, found.cFileName);
      if (!want(folder, shortcut)) continue;
      auto item = std::make_unique<Item>();
      item->kind = folder ? kFolder : kFile;
      item->name = found.cFileName;
      if (folder) {
        item->time = found.ftLastWriteTime;
      } else {
        // Made local here, because FillCell prints the time as it stands.
        FileTimeToLocalFileTime(&found.ftLastWriteTime, &item->time);
        item->size = found.nFileSize;
      }
      AddItem(std::move(item));
    } while (FindNextFile(find, &found));
    FindClose(find);
  };
  if (request_ && (request_->Flags & kOfnChooseFolder)) {
    list(u"*.*", [](bool folder, bool) { return folder; });
  } else {
    const bool everything = patterns_.empty();
    // Patterns apply to files only: this pass takes folders and shortcuts to folders whatever
    // their names, so that the user can still walk on.
    list(u"*.*", [&](bool folder, bool shortcut) { return folder || shortcut || everything; });
    for (const std::u16string& pattern : patterns_) {
      if (pattern.empty()) continue;
      // Folders and their shortcuts are in the list from the first pass and must not come twice.
      list(pattern, [](bool folder, bool shortcut) { return !folder && !shortcut; });
    }
  }
  if (!items_.empty()) {
    SortList();
    // Gives the keyboard a place to start from without selecting anything.
    SetRowState(list_, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  }
  // ItemPath builds on folder_, so it must name the new folder before the list is shown and asks
  // FillCell for icons and types.
  folder_ = path;
  SetDlgItemTextW(hwnd_, kIdFolderLabel, path.empty() ? rootName_.c_str() : path.c_str());
  // The root has nothing above it.
  if (menuBar_) SendMessageW(menuBar_, TB_ENABLEBUTTON, kCmdUp, !path.empty());
  SetCursor(old);
  ShowWindow(list_, SW_SHOW);
  if (focus) SetFocus(list_);
  return true;
}

void NXFileExplorerDlg::AddItem(std::unique_ptr<Item> item) {
  LVITEMW row{};
  row.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  row.iItem = static_cast<int>(items_.size());
  // Text and image are asked for later through LVN_GETDISPINFOW, so a large folder opens without a
  // shell call for each file's icon and type.
  row.pszText = LPSTR_TEXTCALLBACKW;
  row.iImage = I_IMAGECALLBACK;
  // The row points at the heap object itself, whose address stays the same when items_ grows and
  // moves its pointers.
  row.lParam = reinterpret_cast<LPARAM>(item.get());
  items_.push_back(std::move(item));
  int index = static_cast<int>(SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
  if (index < 0) {
    // Without a row nothing would point to the entry, so it is dropped again.
    items_.pop_back();
    return;
  }
  // A folder shows its name and type only.
  const Item& added = *items_.back();
  for (int sub = 1; sub <= 3; ++sub) {
    if (added.kind == kFolder && sub != 2) continue;
    LVITEMW cell{};
    cell.iSubItem = sub;
    cell.pszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&cell));
  }
}

void NXFileExplorerDlg::FreeItems() {
  // The rows go first, since they hold pointers into items_.
  SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
  items_.clear();
}

const NXFileExplorerDlg::Item* NXFileExplorerDlg::GetItemEntry(int index) const {
  LVITEMW row{};
  row.mask = LVIF_PARAM;
  row.iItem = index;
  // Fails for -1, the answer of GetNextSelected when nothing is selected, so callers get null and
  // need no test of the index.
  if (!SendMessageW(list_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&row))) return nullptr;
  return reinterpret_cast<const Item*>(row.lParam);
}

int NXFileExplorerDlg::GetNextSelected(int start) const {
  // The search begins after `start`; -1 begins at the top, and -1 comes back when no selected row
  // follows.
  return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(start), LVNI_SELECTED));
}

// In the root folder_ is empty, which gives "\name".
std::u16string NXFileExplorerDlg::ItemPath(const Item& item) const { return folder_ + u"\\" + item.name; }

std::u16string NXFileExplorerDlg::SizeText(uint64_t size) {
  // Up to 999 KB is shown in KB: 1536 bytes become 1.5 KB, while 1024000 bytes are already about
  // 0.98 MB.
  const bool kb = size < 1024000;
  char number[64];
  std::snprintf(number, sizeof number, "%f", static_cast<double>(size) / (kb ? 1024.0 : 1048576.0));
  char16_t formatted[64] = {};
  // Turns the plain decimal text into the form of the user's locale, with its digits and
  // separators.
  if (!GetNumberFormatW(Ascii(number).c_str(), formatted, 64)) return u"";
  return std::u16string(formatted) + (kb ? u" KB" : u" MB");
}

// Answers the list's request for one cell. Texts are made once and kept in the entry, so scrolling
// does not ask the shell again.
void NXFileExplorerDlg::FillCell(void* dispInfo) {
  auto* info = static_cast<NMLVDISPINFOW*>(dispInfo);
  auto* item = reinterpret_cast<Item*>(info->item.lParam);
  if (!item) item = const_cast<Item*>(GetItemEntry(info->item.iItem));
  if (!item) return;
  if (info->item.mask & LVIF_IMAGE) {
    // A negative number means not found yet, so a failed lookup is tried again at the next
    // request.
    if (item->image < 0) item->image = GetIconIndex(ItemPath(*item));
    info->item.iImage = item->image;
  }
  if (!(info->item.mask & LVIF_TEXT) || !info->item.pszText || info->item.cchTextMax <= 0) return;
  int sub = info->item.iSubItem;
  if (sub < 0 || sub > 3) return;
  std::u16string* text[4] = {&item->displayName, &item->sizeText, &item->typeText, &item->dateText};
  if (!item->textsMade[sub]) {
    // Marked before the work, so a text that cannot be had stays empty and is not asked for each
    // time the row is drawn.
    item->textsMade[sub] = true;
    switch (sub) {
      case 0:
        if (item->kind == kFile && !showExt_) {
          // Cut at the last dot: "a.tar.gz" shows as "a.tar". Without a dot substr takes the whole
          // name.
          size_t dot = item->name.rfind(u'.');
          item->displayName = item->name.substr(0, dot);
        } else {
          item->displayName = item->name;
        }
        break;
      case 1:
        if (item->kind == kFile) item->sizeText = SizeText(item->size);
        break;
      case 2: {
        SHFILEINFO shell{};
        if (SHGetFileInfo(ItemPath(*item).c_str(), 0, &shell, sizeof shell, SHGFI_TYPENAME))
          item->typeText = shell.szTypeName;
        break;
      }
      case 3:
        if (item->kind == kFile) {
          SYSTEMTIME st{};
          char16_t date[32] = {}, time[32] = {};
          if (FileTimeToSystemTime(&item->time, &st) && GetDateFormatW(&st, date, 32) &&
              GetTimeFormatW(&st, time, 32))
            item->dateText = std::u16string(date) + u" " + time;
        }
        break;
    }
  }
  const std::u16string& shown = *text[sub];
  // One place is kept for the terminator: a buffer of 8 takes 7 characters.
  size_t n = std::min<size_t>(shown.size(), static_cast<size_t>(info->item.cchTextMax - 1));
  shown.copy(info->item.pszText, n);
  info->item.pszText[n] = u'\0';
}

int NXFileExplorerDlg::GetIconIndex(const std::u16string& path) {
  uint32_t attributes = GetFileAttributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder with the temporary attribute is a storage card, which has an icon of its own; other
  // folders share image 0.
  const bool card = folder && (attributes & FILE_ATTRIBUTE_TEMPORARY);
  if (folder && !card) return 0;
  std::u16string upper = Upper(path);
  size_t dot = upper.rfind(u'.');
  std::u16string extension = dot == std::u16string::npos ? std::u16string() : upper.substr(dot);
  // Files of one extension share an image, so "a.txt" and "b.TXT" are looked up once under ".TXT".
  // The key for no extension is three backslashes, which neither an extension nor a path of the
  // list can equal.
  std::u16string key;
  // These show icons of their own: a card's, a program's, a shortcut's target's.
  if (card || extension == u".EXE" || extension == u".LNK") {
    key = upper;
  } else {
    key = extension.empty() ? u"\\\\\\" : extension;
  }
  for (const auto& [cached, index] : iconKeys_)
    if (cached == key) return index;
  SHFILEINFO info{};
  if (!SHGetFileInfo(path.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON)) return -1;
  int index = ImageList_AddIcon(images_, info.hIcon);
  // The image list has its own copy by now, and the handle is the caller's to destroy even when
  // adding failed.
  DestroyIcon(info.hIcon);
  if (index < 0) return -1;
  iconKeys_.emplace_back(std::move(key), index);
  return index;
}

int NXFileExplorerDlg::Compare(const Item& a, const Item& b) const {
  // Folders stand before files in both directions, so this comes before `direction` is applied.
  if (a.kind != b.kind) return a.kind == kFolder ? -1 : 1;
  const int direction = ascending_ ? 1 : -1;
  const bool folders = a.kind == kFolder;
  switch (sortColumn_) {
    case 1: {  // type
      // By type and by size folders go by name, ascending even when the files run the other way.
      if (folders) return CompareText(Upper(a.name), Upper(b.name));
      auto extension = [](const std::u16string& name) {
        // For sorting, the extension starts at the first dot: "a.tar.gz" sorts under ".TAR.GZ".
        size_t dot = name.find(u'.');
        return dot == std::u16string::npos ? std::u16string() : Upper(name.substr(dot));
      };
      int c = CompareText(extension(a.name), extension(b.name));
      // Files of the same type follow by name.
      if (c == 0) c = CompareText(Upper(a.name), Upper(b.name));
      return direction * c;
    }
    case 2:  // size
      if (folders) return CompareText(Upper(a.name), Upper(b.name));
      return direction * (a.size < b.size ? -1 : (b.size < a.size ? 1 : 0));
    case 3: {  // date
      // Joins the two halves into one 64-bit number, so that a single comparison decides.
      uint64_t x = (uint64_t{a.time.dwHighDateTime} << 32) | a.time.dwLowDateTime;
      uint64_t y = (uint64_t{b.time.dwHighDateTime} << 32) | b.time.dwLowDateTime;
      return direction * (x < y ? -1 : (y < x ? 1 : 0));
    }
    default:
      return direction * CompareText(Upper(a.name), Upper(b.name));
  }
}

// The list hands Compare the rows' lParams, which are the entries. Rows move but items_ keeps its
// order, so after sorting an entry must be found through GetItemEntry, not by using the row as an
// index.
void NXFileExplorerDlg::SortList() {
  auto compare = [](LPARAM x, LPARAM y, LPARAM self) -> int {
    return reinterpret_cast<const NXFileExplorerDlg*>(self)->Compare(*reinterpret_cast<const Item*>(x),
                                                                     *reinterpret_cast<const Item*>(y));
  };
  SendMessageW(list_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
               reinterpret_cast<LPARAM>(static_cast<PFNLVCOMPARE>(compare)));
}

bool NXFileExplorerDlg::IsFolderShortcut(const std::u16string& folder, const std::u16string& name,
                                         std::u16string* target) {
  std::u16string path = folder + u"\\" + name;
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || Upper(path.substr(dot)) != u".LNK") return false;
  char16_t buffer[260] = {};
  if (!SHGetShortcutTarget(path.c_str(), buffer, 260)) return false;
  std::u16string to = buffer;
  // The target may be quoted and followed by arguments: from "\Temp" -x in that form, cutting at
  // the last quote and dropping the first leaves \Temp.
  size_t quote = to.rfind(u'"');
  if (quote != std::u16string::npos) to.resize(quote);
  if (!to.empty() && to.front() == u'"') to.erase(0, 1);
  // An empty target must be refused separately, as IsFolder would take it for the root.
  if (to.empty() || !IsFolder(to)) return false;
  if (target) *target = to;
  return true;
}

void NXFileExplorerDlg::OpenSelectedFolder() {
  int row = GetNextSelected(-1);
  const Item* item = row >= 0 ? GetItemEntry(row) : nullptr;
  if (!item) return;
  std::u16string target;
  if (item->kind == kFolder) {
    // ItemPath makes a string of its own, which matters because ShowFolder frees the entry it was
    // built from.
    ShowFolder(ItemPath(*item), true);
  } else if (IsFolderShortcut(folder_, item->name, &target)) {
    ShowFolder(target, true);
  }
}

void NXFileExplorerDlg::UpFolder() {
  if (folder_.empty()) return;
  // "\A\B" goes to "\A", and "\A" to the empty path, the root.
  size_t cut = folder_.rfind(u'\\');
  ShowFolder(cut == std::u16string::npos ? std::u16string() : folder_.substr(0, cut), true);
}

void NXFileExplorerDlg::SetView(bool details) {
  // Just the view bits are replaced; the selection style set in SetUpList stays.
  DWORD style = static_cast<DWORD>(GetWindowLongW(list_, GWL_STYLE)) & ~LVS_TYPEMASK;
  SetWindowLongW(list_, GWL_STYLE, style | (details ? LVS_REPORT : LVS_LIST));
  if (details) {
    const DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE;
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  }
  HMENU popup = menu_ ? GetSubMenu(menu_, 1) : nullptr;
  if (popup)
    CheckMenuRadioItem(popup, kCmdListView, kCmdDetailsView, details ? kCmdDetailsView : kCmdListView,
                       MF_BYCOMMAND);
}

void NXFileExplorerDlg::SelectAll() {
  if (!MultiSelect()) return;
  SetRowState(list_, -1, LVIS_SELECTED, LVIS_SELECTED);
}

bool NXFileExplorerDlg::IsPlainFile(const Item* item) const {
  // A shortcut to a folder is stored as a file but opens like a folder, so it does not count here.
  return item && item->kind == kFile && !IsFolderShortcut(folder_, item->name);
}

void NXFileExplorerDlg::UpdateNameField() {
  HWND name = GetDlgItem(hwnd_, kIdNameField);
  // With a folder or nothing selected the field is left alone, so a name typed for saving survives
  // a walk through the folders.
  if (SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0) < 2) {
    const Item* first = GetItemEntry(GetNextSelected(-1));
    if (IsPlainFile(first)) SetWindowTextW(name, first->name.c_str());
    return;
  }
  std::u16string names;
  for (int row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row)) {
    const Item* item = GetItemEntry(row);
    // Several files are shown quoted, each with a blank after it: "a.txt" "b.txt".
    if (IsPlainFile(item)) names += u"\"" + item->name + u"\" ";
  }
  SetWindowTextW(name, names.c_str());
}

void NXFileExplorerDlg::NewFolder() {
  NXSetFileSystemFolderNameDlg dialog;
  dialog.m_parentPath = folder_.c_str();
  if (dialog.DoModal() != IDOK) return;
  const std::u16string name = dialog.m_name.str();
  auto item = std::make_unique<Item>();
  item->kind = kFolder;
  item->name = name;
  // Looked up for its time alone, which sorting by date uses; if it is not found the row is added
  // all the same.
  FindData found;
  if (FindHandle* find = FindFirstFile(folder_ + u"\\" + name, &found)) {
    item->time = found.ftLastWriteTime;
    FindClose(find);
  }
  AddItem(std::move(item));
  SortList();
  int rows = static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
  // Sorting has moved the new row, so it is searched for by name and scrolled into view.
  for (int row = 0; row < rows; ++row) {
    const Item* entry = GetItemEntry(row);
    if (entry && entry->kind == kFolder && entry->name == name) {
      SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
      break;
    }
  }
}

// ---- Accepting and closing ----

std::u16string NXFileExplorerDlg::FolderFromLabel() const {
  // ShowFolder puts a display name into the label for the root; it is turned back into the empty
  // path here.
  std::u16string shown = WindowText(GetDlgItem(hwnd_, kIdFolderLabel));
  return shown == rootName_ ? std::u16string() : shown;
}

// Ends the dialog when the choice is complete. Where something is missing or declined it returns
// without Close, and the user can go on.
void NXFileExplorerDlg::OnOK() {
  if (!request_) return;
  const std::u16string folder = FolderFromLabel();
  const bool chooseFolder = (request_->Flags & kOfnChooseFolder) != 0;
  auto write = [&](const std::u16string& text) {
    if (!request_->lpstrFile || request_->nMaxFile == 0) return;
    // Cuts the text to the caller's buffer, with one place kept for the terminator.
    size_t n = std::min<size_t>(text.size(), request_->nMaxFile - 1);
    text.copy(request_->lpstrFile, n);
    request_->lpstrFile[n] = u'\0';
  };
  if (mode_ == kSave) {
    std::u16string name = Trim(WindowText(GetDlgItem(hwnd_, kIdNameField)));
    // "\Temp" and "a.txt" need 5 + 5 characters and 2 more for the backslash and the terminator,
    // 12 in all; with a smaller buffer the dialog stays open.
    if (name.size() > kPathLimit) name.resize(kPathLimit);
    // Folder, "\", name and the terminator must all fit.
    if (!request_->lpstrFile || request_->nMaxFile < folder.size() + name.size() + 2) return;
    if (name.empty() && !chooseFolder) {
      ShowWarning(hwnd_, kMsgNoName);
      return;
    }
    const std::u16string path = folder + u"\\" + name;
    // Written before the overwrite question, so the buffer counts as an answer only when DoModal
    // returned 1.
    write(path);
    if (!(request_->Flags & kOfnOverwritePrompt)) {
      Close(1);
      return;
    }
    uint32_t attributes = GetFileAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      Close(1);
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The user typed a folder's name: open it.
      ShowFolder(path, true);
      // The folder's path was already written above and is no file to save to; the dialog goes on
      // inside that folder.
      request_->lpstrFile[0] = u'\0';
    } else if (AskYesNoText(hwnd_, FormatResourceText(LoadResourceText(kMsgOverwrite), path), false)) {
      Close(1);
    }
    // After a No the dialog stays open for another name.
    return;
  }
  if (chooseFolder) {
    write(folder);
    Close(1);
    return;
  }
  if (request_->Flags & kOfnAllowMultiSelect) {
    // The buffer gets the folder alone; the files go to the result list with their full paths.
    write(folder);
    if (resultFolder_) *resultFolder_ = CString(folder);
    if (resultFiles_) resultFiles_->RemoveAll();
    int chosen = 0;
    for (int row = GetNextSelected(-1); row >= 0; row = GetNextSelected(row)) {
      const Item* item = GetItemEntry(row);
      // Selected folders are passed over and do not count towards the maximum.
      if (!item || item->kind != kFile) continue;
      ++chosen;
      if (resultFiles_) resultFiles_->Add(CString(folder + u"\\" + item->name));
    }
    if (chosen > maxFiles_) {
      ShowWarningText(hwnd_, FormatResourceText(LoadResourceText(kMsgTooManyFiles), Ascii(std::to_string(maxFiles_).c_str())));
      // With a maximum of 3 and 4 files chosen the caller gets none, not the first three, and the
      // selection stays to be corrected.
      if (resultFiles_) resultFiles_->RemoveAll();
      return;
    }
    Close(1);
    return;
  }
  const Item* first = GetItemEntry(GetNextSelected(-1));
  if (first && first->kind == kFile) write(folder + u"\\" + first->name);
  Close(1);
}

void NXFileExplorerDlg::Close(int result) {
  // A second call does nothing, so the result of the first stands.
  if (!hwnd_ || ended_) return;
  ended_ = true;
  if (result == 1 && request_ && request_->lpstrFilter && *request_->lpstrFilter) {
    LRESULT chosen = SendDlgItemMessageW(hwnd_, kIdTypeBox, CB_GETCURSEL, 0, 0);
    // Counted from 1 as the request expects, and read before the box is emptied below. After a
    // cancel the caller's index stays as it was.
    request_->nFilterIndex = static_cast<uint32_t>(chosen < 0 ? 0 : chosen) + 1;
  }
  KillTimer(hwnd_, kNameTimer);
  if (listProc_) {
    // The list gets its own procedure back before the entries and the dialog go.
    SetWindowLongW(list_, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(listProc_));
    listProc_ = nullptr;
  }
  SendDlgItemMessageW(hwnd_, kIdTypeBox, CB_RESETCONTENT, 0, 0);
  typePatterns_.clear();
  patterns_.clear();
  // Needs the list window to empty the rows, so it has to run before EndDialog.
  FreeItems();
  iconKeys_.clear();
  if (menuBar_) {
    DestroyWindow(menuBar_);
    menuBar_ = nullptr;
    menu_ = nullptr;  // the bar took the menu over
  }
  EndDialog(hwnd_, result);
}
