#include "quillo/message/NXMessageSheet.h"

#include <utility>

#include "quillo/core/DataLayer.h"
#include "quillo/core/NXMainFrame.h"
#include "quillo/core/TransferRuns.h"
#include "quillo/core/WindowMessages.h"
#include "quillo/foundation/CloseDialogs.h"
#include "quillo/foundation/ErrorDisplay.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/foundation/NXLinkScanner.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXBaseComposePage.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessagePage.h"
#include "quillo/message/NXToolPage.h"
#include "quillo/message/NXViewToolPage.h"

using namespace plat;

IMPLEMENT_DYNAMIC(NXMessageSheet, CPropertySheet)

namespace {

bool IsSheetCommand(UINT id) {
  switch (id) {
    case ID_NX_TOTEXT:
    case ID_NX_TOHTML:
    case ID_NX_TOHANDWRITTEN:
    case ID_NX_APPLYPAGES:
    case ID_NX_SEND:
    case ID_NX_REPLY:
    case ID_NX_REPLYALL:
    case ID_NX_FORWARD:
    case ID_NX_RECEIVEREST:
      return true;
    default:
      return false;
  }
}

bool HasPictogram(const std::u16string& text) {
  for (char16_t c : text)
    if (IsPictureChar(c)) return true;
  return false;
}

}  // namespace

bool StoreInOutbox(NXComposeData* d) {
  if (d->newMessage) {
    if (!SaveComposeToFolder(kFolderOutbox, d)) return false;
    // A second save of this window must rewrite, not add a copy.
    d->newMessage = 0;
    d->stored = 1;
    d->inDrafts = 0;
    return true;
  }
  if (!UpdateSavedMessage(d)) return false;
  if (d->inDrafts) {
    if (!MoveBetweenDraftsAndOutbox(d->messageId, true)) return false;
    d->inDrafts = 0;
  }
  return true;
}

NXToolPage* NewTextToolPage(NXComposeData* data, bool compose) {
  if (compose) return new NXComposeToolPage(data, false);
  return new NXViewToolPage(data, false);
}

NXToolPage* NewHtmlToolPage(NXComposeData* data, bool compose) {
  if (compose) return new NXComposeToolPage(data, true);
  return new NXViewToolPage(data, true);
}

NXMessageSheet::NXMessageSheet(const char16_t* caption, CWnd* parent, UINT firstPage)
    : CPropertySheet(caption, parent, firstPage) {
  ClearComposeData(&m_data);
}

NXMessageSheet::~NXMessageSheet() {
  for (NXToolPage** slot : {&m_first, &m_second, &m_third}) {
    delete *slot;
    *slot = nullptr;
  }
  if (IsComposeMode(m_mode)) {
    DeleteTempFilesFolder(kTempSuffixEdit);
    DeleteTempFilesFolder(kTempSuffixTemplate);
  } else if (m_mode != kModeNone) {
    DeleteTempFilesFolder(kTempSuffixView);
  }
}

void NXMessageSheet::CreatePages(int mode) {
  const NXMessagePageMakers& makers = MessagePageMakers();
  auto fill = [this](NXToolPage*& slot, NXToolPage* page) {
    if (slot) RemoveToolPage(slot);
    slot = page;
  };
  switch (mode) {
    case kModeHandwrittenCompose:
      fill(m_first, makers.tegakiToolPage ? makers.tegakiToolPage(&m_data) : nullptr);
      fill(m_second, NewTextToolPage(&m_data, true));
      break;
    case kModeTextCompose:
      fill(m_second, NewTextToolPage(&m_data, true));
      m_data.pictureMail = 0;
      break;
    case kModeHtmlCompose:
      fill(m_third, NewHtmlToolPage(&m_data, true));
      m_data.pictureMail = 0;
      break;
    case kModePictureView:
      fill(m_first, makers.pictureViewToolPage ? makers.pictureViewToolPage(&m_data) : nullptr);
      fill(m_second, NewTextToolPage(&m_data, false));
      m_data.pictureMail = 1;
      break;
    case kModeTextView:
      fill(m_second, NewTextToolPage(&m_data, false));
      m_data.pictureMail = 0;
      break;
    case kModeHtmlView:
      fill(m_third, NewHtmlToolPage(&m_data, false));
      m_data.pictureMail = 0;
      break;
    default:
      return;
  }
  if (auto* text = dynamic_cast<NXComposeToolPage*>(m_second)) text->SelectMenuBar(mode == kModeTextCompose);
  AddToolPages(m_first, m_second, m_third);
  m_mode = mode;
}

void NXMessageSheet::AddToolPages(NXToolPage* first, NXToolPage* second, NXToolPage* third) {
  for (NXToolPage* page : {first, third, second})
    if (page) AddPage(page);
}

void NXMessageSheet::RemoveToolPage(NXToolPage*& slot) {
  if (!slot) return;
  slot->DestroyPageMenuBar();
  if (GetPageIndex(slot) >= 0) RemovePage(slot);
  delete slot;
  slot = nullptr;
}

template <typename F>
bool NXMessageSheet::ForEachToolPage(F f) {
  for (NXToolPage* page : {m_first, m_second, m_third})
    if (page && !f(page)) return false;
  return true;
}

NXToolPage* NXMessageSheet::ActiveToolPage() const { return dynamic_cast<NXToolPage*>(GetActivePage()); }

INT_PTR NXMessageSheet::DoModal() {
  m_closing = false;
  return CPropertySheet::DoModal();
}

bool NXMessageSheet::SaveDraft() {
  if (m_data.newMessage) {
    if (!SaveComposeToFolder(kFolderDrafts, &m_data)) return false;
    m_data.newMessage = 0;
    m_data.stored = 1;
    m_data.inDrafts = 1;
    return true;
  }
  if (!UpdateSavedMessage(&m_data)) return false;
  if (!m_data.inDrafts) {
    // Saved as a draft, an outbox mail belongs in the drafts again.
    if (!MoveBetweenDraftsAndOutbox(m_data.messageId, false)) return false;
    m_data.inDrafts = 1;
  }
  return true;
}

// A draft keeps what was typed, a half-written address too: checking it
// belongs to sending, and a person who cannot finish it must not lose the
// mail.
bool NXMessageSheet::CommitPagesForDraft(bool mayStayOpen) {
  NXToolPage* active = ActiveToolPage();
  auto validate = [this](BOOL on) {
    ForEachToolPage([on](NXToolPage* p) {
      p->SetValidateOnExchange(on);
      return true;
    });
  };
  validate(FALSE);
  const bool ok = ForEachToolPage([active](NXToolPage* p) { return p->CommitPage(p == active) != FALSE; });
  validate(TRUE);
  if (!ok || !mayStayOpen) return ok;
  // Text the stored mail cannot hold (an address between other words and
  // brackets) would come back changed: the person puts it right first.
  const int list = AddressListTheStoreLoses(m_data);
  if (list == 0) return true;
  ShowWarning(m_hWnd, kAddressNotKeptWarning);
  if (auto* tool = dynamic_cast<NXMessageToolPage*>(active))
    if (auto* page = dynamic_cast<NXBaseComposePage*>(tool->HostedPage())) page->ShowAddressField(list - 1);
  return false;
}

bool NXMessageSheet::ApplyPages(bool mayStayOpen) {
  bool ok = CommitPagesForDraft(mayStayOpen);
  if (ok) ok = SaveDraft();
  if (m_data.pictureMail && m_first) m_first->DeleteTempImage();
  return ok;
}

void NXMessageSheet::CloseWindow() {
  if (!m_hWnd) return;
  m_closing = true;
  // The sheet's own OK handling lets the shown page go and ends with IDOK.
  CPropertySheet::WindowProc(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
}

void NXMessageSheet::OnSheetOk() {
  if (!IsComposeMode(m_mode)) {
    CloseWindow();
    return;
  }
  const int answer = AskYesNoCancel(m_hWnd, kSaveDraftQuestion, true);
  if (answer == IDYES) {
    if (m_data.pictureMail && !AskYesNo(m_hWnd, kSendPictureQuestion, true)) return;
    if (!CommitPagesForDraft(true)) return;
    const bool saved = SaveDraft();
    if (m_data.pictureMail && m_first) m_first->DeleteTempImage();
    if (saved) CloseWindow();
  } else if (answer == IDNO) {
    ForEachToolPage([](NXToolPage* p) {
      p->SetCheckOnLeave(FALSE);
      return true;
    });
    CloseWindow();
  }
}

void NXMessageSheet::OnHook() {
  if (IsComposeMode(m_mode)) {
    if (NXToolPage* active = ActiveToolPage()) active->SetValidateOnExchange(FALSE);
    ApplyPages(false);
    // Stored once: leaving the pages must neither check nor store again,
    // and nothing may hold the program's close.
    ForEachToolPage([](NXToolPage* p) {
      p->SetCheckOnLeave(FALSE);
      return true;
    });
  }
  ForwardCloseDialogsRequest();
  CloseWindow();
}

void NXMessageSheet::OnSend() {
  NXToolPage* active = ActiveToolPage();
  if (active && !active->StoreFields(TRUE)) return;
  if (m_data.to.empty() && m_data.cc.empty() && m_data.bcc.empty()) {
    ShowWarning(m_hWnd, kNoRecipientWarning);
    if (active) active->FocusFirstField(TRUE);
    return;
  }
  if (m_data.pictureMail && m_first && !m_first->SaveTegakiImage()) return;
  if (!StoreInOutbox(&m_data)) return;
  if (IsSendImmediatelyEnabled()) m_data.sendAtOnce = 1;
  if (m_data.pictureMail && m_first) m_first->DeleteTempImage();
  CloseWindow();
}

void NXMessageSheet::OnShowNeighbour(bool previous) {
  if (IsComposeMode(m_mode) || m_mode == kModeNone) return;
  const UINT ask = previous ? WM_NX_PREVMESSAGE : WM_NX_NEXTMESSAGE;
  const uint32_t current = m_data.messageId;
  uint32_t neighbour = 0;
  // Message ids start at 0: only the answer tells whether there is one.
  if (!SendToMainWindow(ask, current, reinterpret_cast<LPARAM>(&neighbour))) {
    CloseWindow();
    return;
  }
  CloseCurrentMessage();
  OpenCurrentMessage(neighbour);
  DeleteTempFilesFolder(kTempSuffixView);
  ResetHtmlDocument();
  ClearComposeData(&m_data);
  const auto folder = static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0));
  LoadMessageForView(neighbour, &m_data, folder);
  const bool marked = SetMessageUnread(neighbour, false, folder);

  // The new tabs are made before the old ones go: the open-window bit stays.
  NXToolPage* old[3] = {std::exchange(m_first, nullptr), std::exchange(m_second, nullptr),
                        std::exchange(m_third, nullptr)};
  const int mode = m_data.pictureMail ? kModePictureView : m_data.htmlBody.empty() ? kModeTextView : kModeHtmlView;
  const NXMessagePageMakers& makers = MessagePageMakers();
  if (mode == kModePictureView && makers.pictureViewToolPage) m_first = makers.pictureViewToolPage(&m_data);
  if (mode != kModeHtmlView) m_second = NewTextToolPage(&m_data, false);
  else m_third = NewHtmlToolPage(&m_data, false);
  NXToolPage* shown = mode == kModePictureView && m_first ? m_first : mode == kModeHtmlView ? m_third : m_second;
  if (shown) shown->SetSkipNextLayout(TRUE);
  AddToolPages(m_first, m_second, m_third);
  for (NXToolPage*& page : old) RemoveToolPage(page);
  m_mode = mode;
  if (CTabCtrl* tab = GetTabControl()) tab->ShowWindow(SW_SHOW);
  if (shown) SetActivePage(shown);
  Relayout();

  if (marked)
    SendToMainWindow(ask, current, 0);
  else
    CloseWindow();
}

void NXMessageSheet::OnReceiveRest() {
  if (IsComposeMode(m_mode) || m_mode == kModeNone) return;
  const uint32_t id = m_data.messageId;
  if (!RunReceiveSelectedWithProgress(this, {id})) return;
  DeleteTempFilesFolder(kTempSuffixView);
  ResetHtmlDocument();
  const auto folder = static_cast<uint32_t>(SendToMainWindow(WM_NX_GETFOLDERID, 0, 0));
  bool unread = true;
  if (LoadMessageForView(id, &m_data, folder, &unread) && unread) SetMessageUnread(id, false, folder);
  if (m_mode == kModeTextView && !m_data.htmlBody.empty()) {
    m_third = NewHtmlToolPage(&m_data, false);
    AddPage(m_third);
    RemoveToolPage(m_second);
    SetActivePage(m_third);
    m_mode = kModeHtmlView;
    Relayout();
    return;
  }
  ForEachToolPage([](NXToolPage* p) {
    p->ReloadContent();
    return true;
  });
}

void NXMessageSheet::OnReplyOrForward(UINT command) {
  const uint32_t id = m_data.messageId;
  ResetHtmlDocument();
  if (command == ID_NX_FORWARD)
    ForwardMessage(this, id);
  else
    ReplyToMessage(this, id, command == ID_NX_REPLYALL);
  CloseWindow();
}

bool NXMessageSheet::RecordHasPictogram() const {
  const NXComposeData& d = m_data;
  if (HasPictogram(d.subject) || HasPictogram(d.textBody) || HasPictogram(d.from)) return true;
  for (const auto* list : {&d.to, &d.cc, &d.bcc})
    for (const std::u16string& s : *list)
      if (HasPictogram(s)) return true;
  return false;
}

void NXMessageSheet::OnToText() {
  if (m_mode == kModeHandwrittenCompose && !LeaveCanvasForText()) return;
  if (m_mode == kModeHtmlCompose) {
    if (!AskYesNo(m_hWnd, kHtmlToTextQuestion, true)) return;
    if (!m_second) m_second = NewTextToolPage(&m_data, true);
    if (m_second) {
      if (m_third) m_third->CommitPage(TRUE);
      AddPage(m_second);
      RemoveToolPage(m_third);
    }
    m_data.htmlBody.clear();
  }
  if (!m_second) return;
  SetActivePage(m_second);
  m_mode = kModeTextCompose;
  if (auto* text = dynamic_cast<NXComposeToolPage*>(m_second)) text->SelectMenuBar(TRUE);
  Relayout();
}

void NXMessageSheet::OnToHtml() {
  if (m_mode != kModeTextCompose || !m_second) return;
  m_second->CommitPage(TRUE);
  if (!AskYesNo(m_hWnd, RecordHasPictogram() ? kToHtmlPictogramQuestion : kToHtmlQuestion, true)) return;
  if (!m_third) m_third = NewHtmlToolPage(&m_data, true);
  AddPage(m_third);
  RemoveToolPage(m_second);
  SetActivePage(m_third);
  m_data.textBody.clear();
  m_mode = kModeHtmlCompose;
  Relayout();
}

void NXMessageSheet::Relayout() {
  if (!m_hWnd) return;
  RECT rc{};
  GetWindowRect(&rc);
  MoveWindow(&rc, TRUE);
  // The same rectangle sizes no tab: the shown one is laid out here, which
  // also places a page whose first layout a neighbour message skipped.
  if (NXToolPage* shown = ActiveToolPage()) shown->LayOutAgain();
}

BOOL NXMessageSheet::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  // The sheet's own commands come from its pages, which checked them; the
  // main window's rules for the same ids are about its list.
  if (code == CN_UPDATE_COMMAND_UI && IsSheetCommand(id) && extra && !info) {
    static_cast<CCmdUI*>(extra)->Enable(TRUE);
    return TRUE;
  }
  if (code == CN_COMMAND && IsSheetCommand(id) && !info) {
    switch (id) {
      case ID_NX_TOTEXT: OnToText(); break;
      case ID_NX_TOHTML: OnToHtml(); break;
      case ID_NX_TOHANDWRITTEN: OnToHandwritten(); break;
      case ID_NX_APPLYPAGES: ApplyPages(); break;
      case ID_NX_SEND: OnSend(); break;
      case ID_NX_RECEIVEREST: OnReceiveRest(); break;
      default: OnReplyOrForward(id); break;
    }
    return TRUE;
  }
  return CPropertySheet::OnCmdMsg(id, code, extra, info);
}

BOOL NXMessageSheet::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    NXToolPage* active = ActiveToolPage();
    auto focusTabs = [this] {
      if (CTabCtrl* tab = GetTabControl()) tab->SetFocus();
    };
    switch (msg->wParam) {
      case VK_LEFT:
        if (active && active == m_second && m_first) {
          SetActivePage(m_first);
          focusTabs();
        }
        return TRUE;
      case VK_RIGHT:
        if (active && active == m_first && m_second) {
          SetActivePage(m_second);
          focusTabs();
        }
        return TRUE;
      case VK_UP:
        if (active && active == m_first) FocusCanvasField();
        if (active && active == m_second) {
          auto* tool = dynamic_cast<NXMessageToolPage*>(active);
          auto focus = MessagePageMakers().focusFromTabs;
          if (tool && tool->HostedPage() && focus) focus(tool->HostedPage());
        }
        return TRUE;
      case VK_DOWN:
        return TRUE;
      case VK_ESCAPE:
        // Back on the tab row, as on a page: the sheet's OK, never a silent cancel.
        PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDOK), kSheetOkCode), 0);
        return TRUE;
      default:
        break;
    }
  }
  return CPropertySheet::PreTranslateMessage(msg);
}

LRESULT NXMessageSheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NX_GETSHEETMODE:
      return m_mode;
    case WM_NX_SHOWNEIGHBOURMESSAGE:
      OnShowNeighbour(wParam == 1);
      return 0;
    case WM_NX_HOOK:
      if (!m_closing) OnHook();
      return 0;
    case WM_NX_CLOSEDIALOGS:
      IsCloseDialogsRequest(message);
      // A window already closing lets the chain go on without it.
      if (IsComposeMode(m_mode) && !m_closing) {
        // Finishes in its own time: the draft first, then the chain goes on.
        g_errorsMuted = true;
        PostMessage(WM_NX_HOOK);
      }
      return 0;
    case WM_ERASEBKGND: {
      // The shown tab erases its own client area.
      CPropertyPage* page = GetActivePage();
      return EraseAroundChildren(m_hWnd, reinterpret_cast<HDC>(wParam), {page ? page->GetSafeHwnd() : nullptr},
                                 [&] { return CPropertySheet::WindowProc(message, wParam, lParam); });
    }
    case WM_INITMENUPOPUP: {
      CPropertyPage* page = GetActivePage();
      return page && page->m_hWnd ? page->SendMessage(message, wParam, lParam) : 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && !m_closing) {
        // Only the sheet's own OK (code 0x1000, no control) closes it.
        const bool plain = wParam == MAKEWPARAM(static_cast<WORD>(IDOK), 0) && lParam == 0;
        if (lParam == 0 && (plain || HIWORD(wParam) == kSheetOkCode)) OnSheetOk();
        return 0;
      }
      break;
    default:
      break;
  }
  return CPropertySheet::WindowProc(message, wParam, lParam);
}
