#include "quillo/message/NXMessagePage.h"

#include <thread>
#include <utility>

#include "platform/debug/DebugOutput.h"
#include "platform/files/Files.h"
#include "quillo/core/DataLayer.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/MenuFunctions.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/message/NXToolPage.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXMessagePage, CDialog)

// The sheet's own switches and draft save, handed on as one range.
static_assert(ID_NX_TOHTML == ID_NX_TOTEXT + 1 && ID_NX_TOHANDWRITTEN == ID_NX_TOTEXT + 2 &&
              ID_NX_APPLYPAGES == ID_NX_TOTEXT + 3);

BEGIN_MESSAGE_MAP(NXMessagePage, CDialog)
  ON_WM_INITMENUPOPUP()
  ON_UPDATE_COMMAND_UI(ID_NX_TOTEXT, OnUpdateAlwaysEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_TOHTML, OnUpdateAlwaysEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_TOHANDWRITTEN, OnUpdateAlwaysEnabled)
  ON_UPDATE_COMMAND_UI(ID_NX_APPLYPAGES, OnUpdateAlwaysEnabled)
  ON_COMMAND(ID_NX_SEND, OnSend)
  ON_COMMAND_RANGE(ID_NX_TOTEXT, ID_NX_APPLYPAGES, OnSheetCommand)
END_MESSAGE_MAP()

NXMessagePage::NXMessagePage(UINT templateId, NXComposeData* data) : CDialog(templateId, nullptr), m_data(data) {}

NXMessagePage::~NXMessagePage() { DestroyMenuBar(); }

BOOL NXMessagePage::OnInitDialog() {
  CDialog::OnInitDialog();
  m_initialised = 1;
  return TRUE;
}

BOOL NXMessagePage::CreateMenuBar(UINT menuBarId) {
  DestroyMenuBar();
  auto bar = std::make_unique<CCommandBar>();
  if (!bar->CreateWithMenuBar(this, menuBarId)) return FALSE;
  m_menuBar = std::move(bar);
  m_popupMenuDue = true;
  m_menuBar->SetBarStyle(m_menuBar->GetBarStyle() | kPageMenuBarBarStyle);
  return TRUE;
}

BOOL NXMessagePage::DestroyMenuBar() {
  if (m_menuBar) {
    if (m_menuBar->GetSafeHwnd()) m_menuBar->DestroyWindow();
    m_menuBar.reset();
  }
  return TRUE;
}

CWnd* NXMessagePage::GetSheet() const {
  if (!m_hWnd) return nullptr;
  CWnd* toolPage = GetParent();
  return toolPage ? toolPage->GetParent() : nullptr;
}

LRESULT NXMessagePage::SendToSheet(UINT message, WPARAM wParam, LPARAM lParam) const {
  CWnd* sheet = GetSheet();
  return sheet ? sheet->SendMessage(message, wParam, lParam) : 0;
}

LRESULT NXMessagePage::PostToSheet(UINT message, WPARAM wParam, LPARAM lParam) const {
  CWnd* sheet = GetSheet();
  return sheet ? sheet->PostMessage(message, wParam, lParam) : 0;
}

void NXMessagePage::OnInitMenuPopup(CMenu* popup, UINT /*index*/, BOOL /*sysMenu*/) {
  OutputDebugString(u"NXBaseMessagePage::OnInitMenuPopup()\r\n");
  if (!popup) return;
  if (std::exchange(m_popupMenuDue, false)) LoadPopupMenu();
  CMenu* source = m_popupMenu.GetSafeHmenu() ? m_popupMenu.GetSubMenu(0) : nullptr;
  auto isPlaceholder = [](CMenu* m) { return m->GetMenuItemCount() > 0 && m->GetMenuItemID(0) == kPopupPlaceholderCommand; };
  if (isPlaceholder(popup)) {
    if (source) FillPopupFromMenu(*popup, *source);
  } else if (source) {
    // A placeholder one level down is filled now: left empty, the state
    // update below would grey its item and it could never open.
    for (int i = 0; i < popup->GetMenuItemCount(); ++i)
      if (CMenu* sub = popup->GetSubMenu(i); sub && isPlaceholder(sub)) FillPopupFromMenu(*sub, *source);
  }
  UpdatePopupMenu(popup);
  UpdateMenuItemStates(this, *popup);
}

void NXMessagePage::OnUpdateAlwaysEnabled(CCmdUI* ui) { ui->Enable(TRUE); }

// The soft-key menu's switches and draft save are the sheet's: posted, as a
// switch replaces this page.
void NXMessagePage::OnSheetCommand(UINT id) { PostToSheet(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }

void NXMessagePage::OnSend() {
  NXComposeData& d = *m_data;
  const bool sendAtOnce = IsSendImmediatelyEnabled();
  auto* sheet = dynamic_cast<NXMessageSheet*>(GetSheet());
  // The drawing lives on the canvas tab, whichever tab sends.
  NXToolPage* canvas = sheet ? sheet->FirstToolPage() : nullptr;
  if (d.pictureMail) {
    if (!sendAtOnce && !AskYesNo(m_hWnd, kSendPictureQuestion, false)) return;
    // Without its picture the mail must not be stored.
    if (!(canvas ? canvas->SaveTegakiImage() : SaveTegakiImage())) return;
  }
  if (!StoreInOutbox(&d)) return;
  if (sendAtOnce) d.sendAtOnce = 1;
  if (d.pictureMail && canvas) {
    canvas->DeleteTempImage();
  } else if (d.pictureMail && !m_tempImagePath.empty()) {
    // A moment for the system to let go of the picture's file. A real yield,
    // not a sleep on the shared clock: that clock may stand still.
    std::this_thread::yield();
    DeleteFile(m_tempImagePath.c_str());
  }
  if (sheet) sheet->CloseWindow();
}
