// The message page: a child dialog of a tool page that shows or edits the
// message window's record and owns the soft-key menu bar shown while its
// tab is active. The view and compose pages derive from it. The record is
// the sheet's; the page never frees it. UI thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/framework/CommandBar.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Menu.h"
#include "platform/framework/PropertySheets.h"

struct NXComposeData;
class NXToolPage;

// Popup items whose first entry is this id are filled from the page's own
// popup menu when they open.
inline constexpr plat::UINT kPopupPlaceholderCommand = 40095;
inline constexpr plat::DWORD kPageMenuBarBarStyle = 2;

class NXMessagePage : public plat::CDialog {
  DECLARE_DYNAMIC(NXMessagePage)
 public:
  NXMessagePage(plat::UINT templateId, NXComposeData* data);
  ~NXMessagePage() override;

  plat::BOOL OnInitDialog() override;
  // Enter's default button must not end the page: the sheet alone closes.
  void OnOK() override {}
  // Back (Escape, which the dialog manager makes IDCANCEL) leaves the window
  // as the sheet's OK does: a view closes, a compose window asks about the draft.
  void OnCancel() override { PostToSheet(plat::WM_COMMAND, plat::MAKEWPARAM(plat::IDOK, plat::kSheetOkCode), 0); }

  // Own operations in this order; derived pages add theirs after them.
  virtual plat::BOOL OnActivatePage() { return plat::TRUE; }
  virtual plat::BOOL OnDeactivatePage() { return plat::TRUE; }  // plat::FALSE keeps the tab
  virtual void LoadPopupMenu() {}
  virtual void UpdatePopupMenu(plat::CMenu* /*popup*/) {}
  virtual plat::BOOL SaveTegakiImage() { return plat::TRUE; }
  // Stores what the page holds into the record before a save; plat::FALSE stops it.
  virtual plat::BOOL CommitPage(plat::BOOL /*active*/, NXToolPage* /*toolPage*/) { return plat::TRUE; }
  virtual void ReloadContent() {}
  virtual plat::BOOL StoreFields(plat::BOOL /*check*/) { return plat::TRUE; }
  virtual void FocusFirstField(plat::BOOL /*focus*/) {}
  virtual void SetValidateOnExchange(plat::BOOL /*validate*/) {}

  // Replaces the soft-key bar with the bar of this menu resource; FALSE
  // leaves the page without a bar.
  plat::BOOL CreateMenuBar(plat::UINT menuBarId);
  plat::BOOL DestroyMenuBar();
  plat::CCommandBar* MenuBar() const { return m_menuBar.get(); }

  // The sheet is the page's grandparent (page, tool page, sheet).
  plat::CWnd* GetSheet() const;
  plat::LRESULT SendToSheet(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0) const;
  plat::LRESULT PostToSheet(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0) const;

  NXComposeData* Data() const { return m_data; }
  bool IsInitialised() const { return m_initialised != 0; }

 protected:
  void OnInitMenuPopup(plat::CMenu* popup, plat::UINT index, plat::BOOL sysMenu);
  void OnUpdateAlwaysEnabled(plat::CCmdUI* ui);
  void OnSheetCommand(plat::UINT id);
  // Store in the outbox and close, for pages without their own send.
  void OnSend();
  DECLARE_MESSAGE_MAP()

  NXComposeData* m_data;
  plat::CMenu m_popupMenu;  // filled by LoadPopupMenu
  // A bar was made since the popup menu was loaded: it is loaded again
  // when a popup first needs it (most windows never open one).
  bool m_popupMenuDue = false;
  std::unique_ptr<plat::CCommandBar> m_menuBar;
  std::u16string m_tempImagePath;  // a handwritten picture written for sending
  uint32_t m_initialised = 0;
};
