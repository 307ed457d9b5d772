// The message sheet's handwritten side: the switches between the canvas and
// text compose, the Up key on a canvas tab and the command line's picture.
#include "platform/controls/PropertySheet.h"
#include "quillo/core/NXComposeData.h"
#include "quillo/foundation/MessageBoxes.h"
#include "quillo/message/MessagePages.h"
#include "quillo/message/NXComposeToolPage.h"
#include "quillo/message/NXMessageSheet.h"
#include "quillo/pads/NXBasePictureCanvasPage.h"
#include "quillo/pads/NXCanvasToolPage.h"

using namespace plat;

NXToolPage* NewTextToolPage(NXComposeData* data, bool compose);

namespace {
NXBasePictureCanvasPage* CanvasPageOf(NXToolPage* tab) {
  auto* canvas = dynamic_cast<NXCanvasToolPage*>(tab);
  return canvas ? canvas->HostedPage() : nullptr;
}
}  // namespace

void NXMessageSheet::TakeAttachmentAsTegakiImage() {
  if (NXBasePictureCanvasPage* page = CanvasPageOf(m_first)) page->TakeAttachmentAsTegakiImage();
}

bool NXMessageSheet::LeaveCanvasForText() {
  if (!AskYesNo(m_hWnd, kHandwrittenToTextQuestion, true)) return false;
  if (NXBasePictureCanvasPage* page = CanvasPageOf(m_first)) page->RemoveTegakiImage();
  // Leaving the canvas tab stores its To and subject in the record.
  if (m_second) SetActivePage(m_second);
  RemoveToolPage(m_first);
  m_data.pictureMail = 0;
  return true;
}

void NXMessageSheet::OnToHandwritten() {
  if (m_mode != kModeTextCompose) return;
  if (!AskYesNo(m_hWnd, kToHandwrittenQuestion, true)) return;
  auto selectBar = [this] {
    if (auto* text = dynamic_cast<NXComposeToolPage*>(m_second)) text->SelectMenuBar(FALSE);
  };
  if (!m_first) {
    const NXMessagePageMakers& makers = MessagePageMakers();
    m_first = makers.tegakiToolPage ? makers.tegakiToolPage(&m_data) : nullptr;
  }
  if (!m_first) {
    m_mode = kModeHandwrittenCompose;
    selectBar();
    return;
  }
  m_data.handwrittenNotice = 0;
  // The text tab's fields go to the record before it is replaced, so that
  // the new tabs show the same addresses, subject and body.
  if (m_second) m_second->StoreFields(FALSE);
  AddPage(m_first);
  SetActivePage(m_first);
  RemoveToolPage(m_second);
  m_second = NewTextToolPage(&m_data, true);
  if (m_second) AddPage(m_second);
  SetActivePage(m_first);
  if (NXBasePictureCanvasPage* page = CanvasPageOf(m_first)) page->FocusToButton();
  if (CTabCtrl* tab = GetTabControl()) tab->ShowWindow(SW_SHOW);
  m_mode = kModeHandwrittenCompose;
  selectBar();
  Relayout();
}

void NXMessageSheet::FocusCanvasField() {
  NXBasePictureCanvasPage* page = CanvasPageOf(m_first);
  if (!page || !page->GetSafeHwnd()) return;
  if (m_mode == kModeHandwrittenCompose) {
    if (page->GetSubjectEdit()->GetSafeHwnd()) page->GetSubjectEdit()->SetFocus();
  } else if (m_mode == kModePictureView) {
    page->FocusAddressView();
  }
}
